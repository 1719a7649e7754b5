// Pose array entries: counted per object, refreshed by version.
#include "platform/scene/pose_array.h"

namespace munch {

// Gives each tracked object one counted slot across parallel arrays and reuses freed slots before
// growing them, so an id stays fixed until its last Untrack.
PoseId PoseArray::Track(Object& o) {
    auto [it, added] = index_.try_emplace(&o, kNoPose);
    if (!added) {
        ++refs_[it->second];
        return it->second;
    }
    PoseId id;
    if (!free_.empty()) {
        id = free_.back();
        free_.pop_back();
    } else {
        id = PoseId(objects_.size());
        poses_.emplace_back();
        objects_.push_back(nullptr);
        refs_.push_back(0);
    }
    // Version 0 matches no real transform version, which starts at 1, so a reused slot is
    // rewritten by its first Refresh.
    poses_[id] = WorldPose{};
    objects_[id] = &o;
    refs_[id] = 1;
    it->second = id;
    return id;
}

void PoseArray::Untrack(PoseId id) {
    if (!valid(id) || --refs_[id] != 0) return;
    index_.erase(objects_[id]);
    objects_[id] = nullptr;
    free_.push_back(id);
}

}  // namespace munch
