// The trigger world: volumes with world poses in, sorted enter pairs out, no allocation per step once
// the arrays have grown to the volume count. Broadphase: a hierarchical loose grid over x-z (cells
// 0.8, 1.6, 3.2, ... each volume, by its centre, on the first level whose cell is at least its
// footprint), each volume querying its own and coarser levels; huge ones (the ground) meet all.
// Enters are the set difference of this step's sorted pair keys against the last step's.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/physics/shapes.h"

namespace munch {

using VolumeId = uint32_t;
inline constexpr VolumeId kNoVolume = 0xffffffffu;

struct TriggerPair {
    VolumeId a, b;  // a < b
};

struct TriggerWorldConfig {
    float baseCell = 0.8f;  // cell edge of the finest level, world units (0.6 measured 12% slower)
    int levels = 6;         // level k has cells baseCell * 2^k; bigger volumes are tested against all
};

class TriggerWorld {
  public:
    explicit TriggerWorld(TriggerWorldConfig config = {});

    // A volume takes part once it is enabled and has a pose. Pairs need at least one trigger volume.
    VolumeId Add(const ShapeDesc& shape, bool isTrigger);
    // Its pairs vanish at the next step; the id is not reused before that step has run.
    void Remove(VolumeId id);
    void SetShape(VolumeId id, const ShapeDesc& shape);
    inline void SetTrigger(VolumeId id, bool isTrigger);
    inline void SetEnabled(VolumeId id, bool enabled);
    // World pose. Returns true when the scale had a zero or negative axis and was raised.
    bool SetPose(VolumeId id, const vec3& position, const quat& rotation, vec3 scale);
    // Pose from a matrix without shear (scale = column lengths; a reflection is ignored).
    bool SetPose(VolumeId id, const mat4& localToWorld);

    // Computes this step's overlaps and the pairs that began to overlap since the last step.
    void Step();
    // Pairs that began to overlap in the last Step, sorted by (a, b).
    std::span<const TriggerPair> enters() const { return enters_; }
    // Every overlapping pair of the last Step, sorted.
    size_t overlapCount() const { return current_.size(); }
    bool Overlapping(VolumeId a, VolumeId b) const;

    const WorldShape& shape(VolumeId id) const { return shapes_[id]; }
    bool valid(VolumeId id) const { return id < vols_.size() && vols_[id].used; }
    size_t size() const { return vols_.size() - free_.size() - pendingFree_.size(); }

  private:
    struct Volume {
        ShapeDesc desc;
        vec3 pos{0.0f};
        quat rot{1, 0, 0, 0};
        vec3 scale{1.0f};
        bool used = false, enabled = true, posed = false, trigger = true;
    };
    // One active volume of the current step, in the order the grid sorted it.
    struct Item {
        vec3 lo, hi;
        int32_t cx, cz;
        VolumeId id;
        uint8_t trigger;
        int8_t level;  // -1: overflow
    };
    void Replace(VolumeId id);
    void Candidate(const Item& a, const Item& b);
    void Narrow(VolumeId a, VolumeId b);
    // Tests sorted_[ia] against the items of `level` whose cells its bounds can reach.
    void QueryLevel(uint32_t ia, int level, bool laterOnly);
    void SweepSmall();
    void GridPairs();
    void FinishStep();
    void SortPairs();
    static constexpr size_t kSweepLimit = 96;  // up to this many volumes a sorted sweep is faster

    TriggerWorldConfig cfg_;
    std::vector<Volume> vols_;
    std::vector<WorldShape> shapes_;  // by id, apart from vols_ so the narrow phase reads only these
    std::vector<uint8_t> live_;       // by id: kTakesPart | kIsTrigger, so the gather skips vols_
    static constexpr uint8_t kTakesPart = 1, kIsTrigger = 2;
    void UpdateLive(VolumeId id);
    std::vector<VolumeId> free_, pendingFree_;

    // Per-step scratch, kept between steps so that their capacity is reused.
    std::vector<Item> items_, sorted_;
    struct SweepKey {
        float x;
        uint32_t index;
    };
    std::vector<SweepKey> sweep_;
    // The items in sweep order with only what the sweep reads, so its inner loop walks one array.
    struct SweepBox {
        float lox, hix, loy, hiy, loz, hiz;
        VolumeId id;
        uint32_t trigger;
    };
    std::vector<SweepBox> sweepBoxes_;
    // Per level: population, bounds of its items' cells, widest footprint, and its dense grid window.
    struct Level {
        uint32_t count = 0, base = 0, w = 0, h = 0;
        int32_t minX = 0, maxX = 0, minZ = 0, maxZ = 0;
        float maxExt = 0.0f;
        float inv = 1.0f;  // 1 / cell edge
    };
    std::vector<Level> levels_;
    std::vector<uint32_t> bucketStart_, cursor_;  // prefix sums over every level's cells, concatenated
    std::vector<uint32_t> overflow_;              // indices into items_
    std::vector<uint64_t> current_, previous_;
    std::vector<uint32_t> radixA_, radixB_;
    std::vector<TriggerPair> enters_;
};

// Called for every live volume every step: a write of the value already there changes nothing.
inline void TriggerWorld::SetTrigger(VolumeId id, bool isTrigger) {
    if (vols_[id].trigger == isTrigger) return;
    vols_[id].trigger = isTrigger;
    UpdateLive(id);
}

inline void TriggerWorld::SetEnabled(VolumeId id, bool enabled) {
    if (vols_[id].enabled == enabled) return;
    vols_[id].enabled = enabled;
    UpdateLive(id);
}

}  // namespace munch
