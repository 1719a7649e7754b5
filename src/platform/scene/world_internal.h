// The scene module's way into a World's engine internals (private to src/platform/scene and its
// tests): what objects, components, the loader, the copier and the dump call on the world. Game
// code and other modules use world.h only.
#pragma once

#include <memory>
#include <string>

#include "platform/scene/coroutine_scheduler.h"
#include "platform/scene/world.h"

namespace munch::detail {

class WorldInternal {
  public:
    explicit WorldInternal(World& world) : w_(world) {}

    CoroutineScheduler& scheduler() { return w_.scheduler(); }
    // Component hooks: a component joined its object (OnAttach; Awake follows when it is due).
    void OnComponentAdded(Component& c) { w_.OnComponentAdded(c); }
    void OnObjectActivated(Object& o) { w_.OnObjectActivated(o); }
    void OnObjectDeactivated(Object& o) { w_.OnObjectDeactivated(o); }
    void RegisterRoot(Object* o) { w_.RegisterRoot(o); }
    void UnregisterRoot(Object* o) { w_.UnregisterRoot(o); }
    // A detached object, not yet in the scene.
    std::unique_ptr<Object> NewObject(std::string name) { return w_.NewObject(std::move(name)); }
    // Takes ownership of a detached object.
    void Adopt(std::unique_ptr<Object> o) { w_.Adopt(std::move(o)); }
    // Awake of a behaviour whose object is active: now, or at the end of the activation batch.
    void AwakeBehaviour(Behaviour& b) { w_.AwakeBehaviour(b); }
    // Makes a behaviour due for Start at the next step 1 or 11.
    void QueueStart(Behaviour& b) { w_.QueueStart(b); }
    // Its object was shown or it was enabled: the update passes look at it again.
    void MarkRunnable(Behaviour& b) { w_.MarkRunnable(b); }
    // Activation batches: Awakes of objects activated inside a batch run when the outermost batch
    // ends, in creation order, so a whole subtree (or a whole scene file) exists before the first.
    void BeginActivation() { w_.BeginActivation(); }
    void EndActivation() { w_.EndActivation(); }
    // Puts a component on an object without any hook; the loader and the copier set its fields, then
    // call OnComponentAdded.
    Component* AttachQuiet(Object& o, std::unique_ptr<Component> c, const TypeInfo* type) {
        return w_.AttachQuiet(o, std::move(c), type);
    }
    // Takes a component out of every list before it is destroyed: stops its sequences, OnDetach.
    void ForgetComponent(Component& c) { w_.ForgetComponent(c); }
    // Marks a detached object tree as a loaded template (kept across scene loads).
    void MarkTemplate(Object& root, const std::string& file) { w_.MarkTemplate(root, file); }
    // The template file whose detached tree holds `o`, or nullptr.
    static const std::string* TemplateFileOf(const World& world, const Object& o) {
        return world.TemplateFileOf(o);
    }
    // Places a detached tree (already adopted) under `parent` or at the scene root, then activates
    // it: Awakes of its behaviours run before this returns when it ends up active. With
    // `position`/`rotation`, the root gets that world pose before it is activated.
    void PlaceInScene(Object& root, Object* parent, const vec3* position = nullptr,
                      const quat* rotation = nullptr) {
        w_.PlaceInScene(root, parent, position, rotation);
    }

  private:
    World& w_;
};

// The internals of `world`.
inline WorldInternal Internals(World& world) {
    return WorldInternal(world);
}

}  // namespace munch::detail
