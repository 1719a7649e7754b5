// Scene objects: a name, a tag, an active flag, a place in the hierarchy, a transform and components.
// Objects are created by the World and owned by it. Removal is requested at once and carried out after
// the frame (the object leaves the hierarchy and is deactivated); its memory is freed only when the
// scene unloads, so an Object* held by game code never dangles inside a scene: test alive() instead.
// World transforms are computed lazily from the local ones and cached until something above changes.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"
#include "platform/scene/registry.h"

namespace munch {

class Component;
class Object;
class World;
struct TypeInfo;

// Writes some objects' local poses later than the frame that decided them (an animator whose model
// nobody has looked at since). Such an object calls it before any read of its pose, so a read never
// sees old data, and before each write of one of its channels (0 position, 1 rotation, 2 scale).
class PoseSource {
  public:
    virtual void BringPoseUpToDate() = 0;
    virtual void PoseOverwritten(Object& o, int channel) = 0;

  protected:
    ~PoseSource() = default;
};

class Object {
  public:
    Object(World& world, std::string name);
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // --- identity ---
    World& world() const { return *world_; }
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }
    // Creation rank in the world; deterministic orders (trigger dispatch, dumps) sort by it.
    uint64_t serial() const { return serial_; }
    // False once the object's removal has been carried out (or it was never placed in a scene).
    bool alive() const { return alive_; }
    // Slash-joined names from the root, "#k" on a sibling sharing an earlier sibling's name.
    std::string path() const;
    // In the scene (under a scene root); false for templates, removed objects and objects being built.
    bool inScene() const { return inScene_; }

    // --- activation ---
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    // Showing an object runs the creation call of behaviours that never had it; hiding stops the timed
    // sequences of every behaviour on it and below it.
    void SetActive(bool active);

    // --- hierarchy ---
    Object* parent() const { return parent_; }
    const std::vector<Object*>& children() const { return children_; }
    size_t childCount() const { return children_.size(); }
    Object* child(size_t i) const { return children_[i]; }
    // Re-parents (nullptr = scene root). keepWorldPose keeps world position, rotation and scale.
    void SetParent(Object* parent, bool keepWorldPose = true);
    // The first descendant (depth first, in child order) with this name, or nullptr.
    Object* FindChild(std::string_view name) const;
    bool IsDescendantOf(const Object* ancestor) const;

    // --- transform (local) ---
    const vec3& localPosition() const {
        BringPoseUpToDate();
        return localPosition_;
    }
    const quat& localRotation() const {
        BringPoseUpToDate();
        return localRotation_;
    }
    const vec3& localScale() const {
        BringPoseUpToDate();
        return localScale_;
    }
    void setLocalPosition(const vec3& p);
    void setLocalRotation(const quat& q);
    void setLocalScale(const vec3& s);
    vec3 localEulerAngles() const;  // degrees
    void setLocalEulerAngles(const vec3& degrees);

    // --- transform (world) ---
    inline vec3 position() const;
    // The same bits as position(), computing only the translation of a dirty matrix (kept for later
    // position reads until the local position or the parent's matrix changes): for a read between
    // two writes, where a rebuilt matrix would be thrown away. position() rebuilds the whole matrix,
    // for readers that go on to need it (rotation and scale reads do not).
    vec3 positionBetweenWrites() const;
    void setPosition(const vec3& worldPosition);
    quat rotation() const;
    void setRotation(const quat& worldRotation);
    vec3 eulerAngles() const;  // degrees
    void setEulerAngles(const vec3& degrees);
    vec3 lossyScale() const;  // world scale, ignoring shear
    inline const mat4& localToWorld() const;
    mat4 worldToLocal() const;
    vec3 forward() const;  // world +z of this object
    vec3 right() const;    // world +x
    vec3 up() const;       // world +y
    vec3 TransformPoint(const vec3& local) const;
    vec3 InverseTransformPoint(const vec3& world) const;
    // Turns so that forward points at `target` (world), with `worldUp` as the up hint.
    void LookAt(const vec3& target, const vec3& worldUp = vec3(0, 1, 0));
    // Bumped whenever the world transform changes; systems compare it to skip unchanged objects.
    inline uint64_t transformVersion() const;

    // --- components ---
    template <class T>
    T* Get() const;
    template <class T>
    T* GetInParent() const;  // this object or the nearest ancestor
    template <class T>
    void GetAll(std::vector<T*>& out) const;
    template <class T>
    T* AddComponent();
    Component* AddComponent(const TypeInfo& type);
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    // Bumped whenever a component is added or removed; systems compare it to keep a looked-up
    // component without a search per frame.
    uint32_t componentsVersion() const { return componentsVersion_; }
    // Detaches and destroys a component now (the swallow removes a victim's body this way).
    void RemoveComponent(Component* c);

    // --- a pose written late (see PoseSource) ---
    // Until `source` brings it up to date or clears the mark; the world transform is marked dirty, so
    // world reads (which rebuild it) bring the pose up to date too.
    void MarkPoseStale(PoseSource* source);
    void ClearPoseStale() { stalePose_ = nullptr; }
    PoseSource* stalePose() const { return stalePose_; }

    // Objects marked this way are kept, with their children, when another scene is loaded.
    bool keepOnLoad() const { return keepOnLoad_; }
    void setKeepOnLoad(bool keep) { keepOnLoad_ = keep; }

  private:
    friend class World;
    friend class Component;
    inline void MarkTransformDirty();
    void BringPoseUpToDate() const {
        if (stalePose_ != nullptr) stalePose_->BringPoseUpToDate();
    }
    void MarkTransformDirtyBelow();  // this clean object and its clean descendants
    void LeaveParentsCleanList();    // before the parent link changes
    // Appends a child, with room in cleanKids_ for every child so that a cache rebuild in a frame
    // never grows that list.
    void AddChild(Object* child);
    void RecomputeLocalToWorld() const;      // the cache is dirty: rebuild it (and the parents')
    inline bool FreshPositionValid() const;  // the dirty matrix's translation column is up to date
    inline bool MatrixIsIdentity() const;    // the clean cache has the identity's bits (object.cpp)
    // Recomputes activeInHierarchy from the parent's (or, for a root, from being in the scene) and
    // tells the World about each change, then descends; `force` descends even without a change.
    void RefreshActiveInHierarchy(bool parentActive, bool force = false);
    void SetInScene(bool inScene);  // this object and its subtree
    Component* FindComponent(const TypeInfo& type) const;
    // Puts a new component on this object: sets its owner and type, runs OnAttach and, for a
    // behaviour on an active object, its creation call.
    Component* AttachNew(std::unique_ptr<Component> c, const TypeInfo* type);

    World* world_;
    std::string name_;
    std::string tag_;
    uint64_t serial_ = 0;
    bool alive_ = true;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool keepOnLoad_ = false;
    bool removalRequested_ = false;
    bool freeOnRemoval_ = false;  // DestroyAndFree: its memory is reused after the removal
    bool inScene_ = false;        // under a scene root (false for templates and objects being built)
    bool templateObj_ = false;    // part of a loaded template: kept across scene loads
    Object* parent_ = nullptr;
    std::vector<Object*> children_;
    vec3 localPosition_{0.0f};
    quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    vec3 localScale_{1.0f};
    PoseSource* stalePose_ = nullptr;  // while set, the world transform is dirty
    mutable mat4 localToWorld_{1.0f};
    mutable bool worldDirty_ = true;
    // The local matrix's rotation columns before the translation's zero products and the scale (the
    // local rotation's alone), as of a rotation stamp (0: never); packed rebuilds only.
    mutable float rotationPart_[12] = {};
    mutable uint64_t rotationPartStamp_ = 0;
    // The local matrix as of a count of local pose changes; packed rebuilds only.
    mutable float localMatrix_[16] = {};
    mutable uint64_t localMatrixVersion_ = 0;
    uint64_t localPoseVersion_ = 1;
    // A dirty matrix's translation column (computed alone by positionBetweenWrites) is up to date
    // while the parent is freshParent_, clean, at this version. A local position write, a late pose
    // mark and every mark of the cache set freshParent_ to this object (never a parent): none kept.
    mutable const Object* freshParent_ = this;
    mutable uint64_t freshParentVersion_ = 0;
    // Whether the clean cache had the identity's bits, as of a transform version (0: never).
    mutable uint64_t identityVersion_ = 0;
    mutable bool identityMatrix_ = false;
    mutable uint64_t transformVersion_ = 1;
    // The children whose cache was rebuilt since this object's last mark (each once: listedClean_),
    // so a move marks those instead of visiting every child (an eater keeps its swallowed, hidden
    // victims as children, whose caches stay dirty). Entries may have been dirtied since by their own
    // writes; marking them again does nothing.
    mutable std::vector<Object*> cleanKids_;
    mutable bool listedClean_ = false;  // in parent_->cleanKids_
    // World rotation as of a rotation key: the largest rotation stamp along the chain. A stamp is a
    // fresh number from one increasing counter whenever the local rotation or the parent changes, so
    // the key moves exactly when a rotation the world rotation is made of may have; moves alone keep
    // it (agents and volumes ask for the rotation of objects that move every frame).
    mutable quat worldRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    mutable uint64_t rotationKey_ = 0;
    mutable vec3 forward_{0.0f, 0.0f, 1.0f};  // worldRotation_ * +z as of forwardKey_ (0: never)
    mutable uint64_t forwardKey_ = 0;
    uint64_t rotationStamp_;
    void NewRotationStamp();
    // Inverse matrix as of a transformVersion (0: never computed): children ask their parents.
    mutable mat4 worldToLocal_{1.0f};
    mutable uint64_t inverseVersion_ = 0;
    std::vector<std::unique_ptr<Component>> components_;
    uint32_t componentsVersion_ = 1;
};

}  // namespace munch

#include "platform/scene/object_inl.h"
