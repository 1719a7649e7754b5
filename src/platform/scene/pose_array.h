// The world poses of the objects that per-frame passes read by the hundred (the trigger volumes), in
// one contiguous array owned by the World. An entry is rewritten only when
// its object's transformVersion has moved since, and from the object's own getters (position(),
// rotation(), lossyScale()), so a pass reading the entry gets the bits the object would give it.
// Several passes tracking one object share its entry (counted): each refresh serves them all. The
// rotation is read only for passes that ask for it (a sphere at its object's origin needs none).
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/math.h"
#include "platform/scene/object.h"

namespace munch {

using PoseId = uint32_t;
inline constexpr PoseId kNoPose = 0xffffffffu;

struct WorldPose {
    vec3 position{0.0f};           // Object::position()
    quat rotation{1, 0, 0, 0};     // Object::rotation()
    vec3 scale{1.0f};              // Object::lossyScale()
    uint64_t version = 0;          // the object's transformVersion() they were read at (0: never)
    uint64_t rotationVersion = 0;  // the version `rotation` was read at (may lag behind `version`)
};

class PoseArray {
  public:
    // The entry of `o` (made on the first call, shared by later ones); each Track needs an Untrack.
    // Not read yet: the first Refresh fills it.
    PoseId Track(Object& o);
    void Untrack(PoseId id);

    // Brings the entry up to its object's current transform; true when it was rewritten. A hidden
    // object's entry is brought up too (the caller decides whom to refresh). Without `rotation` the
    // entry's rotation may be left behind (rotationVersion says as of when it holds).
    inline bool Refresh(PoseId id, bool rotation = true);
    const WorldPose& pose(PoseId id) const { return poses_[id]; }
    Object& object(PoseId id) const { return *objects_[id]; }

    // Tracked objects.
    size_t size() const { return index_.size(); }
    bool valid(PoseId id) const { return id < objects_.size() && objects_[id] != nullptr; }

  private:
    std::vector<WorldPose> poses_;
    std::vector<Object*> objects_;  // nullptr for free entries
    std::vector<uint32_t> refs_;
    std::vector<PoseId> free_;
    std::unordered_map<const Object*, PoseId> index_;  // used at Track and Untrack only
};

// Inline: the physics step calls it for every live volume.
inline bool PoseArray::Refresh(PoseId id, bool rotation) {
    const Object& o = *objects_[id];
    const uint64_t v = o.transformVersion();
    WorldPose& p = poses_[id];
    const bool moved = p.version != v;
    if (moved) p.position = o.position();
    if (rotation && p.rotationVersion != v) {
        p.rotation = o.rotation();
        p.rotationVersion = v;
    }
    if (moved) {
        p.scale = o.lossyScale();
        p.version = v;
    }
    return moved;
}

}  // namespace munch
