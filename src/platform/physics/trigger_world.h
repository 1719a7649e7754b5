// The trigger world: volumes with world poses in, sorted enter pairs out, no allocation per step once
// the arrays have grown to the volume count. Broadphase: up to kSweepLimit volumes a sweep over the
// low x bound (last step's order repaired by an insertion sort); above, a hierarchical loose grid
// over x-z (cells 0.8, 1.6, 3.2, ... each volume, by its centre, on the first level whose cell is at
// least its footprint), each volume querying its own and coarser levels; huge ones (the ground) meet
// all. Enters are the set difference of this step's sorted pair keys against the last step's.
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
    inline bool SetPose(VolumeId id, const vec3& position, const quat& rotation, vec3 scale);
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
    inline void Replace(VolumeId id);
    void GatherItems();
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
    uint32_t takingPart_ = 0;  // ids with kTakesPart: picks the sweep or the grid before gathering
    void UpdateLive(VolumeId id);
    std::vector<VolumeId> free_, pendingFree_;

    // Per-step scratch, kept between steps so that their capacity is reused.
    std::vector<Item> items_, sorted_;
    struct SweepKey {
        float x;
        VolumeId id;
    };
    // The small sweep's order of the last step (by low x bound), repaired by an insertion sort: the
    // volumes move little between steps. inOrder_ (by id) marks the ids it holds.
    std::vector<SweepKey> sweep_;
    std::vector<uint8_t> inOrder_;
    // The bounds in sweep order, one array per bound, so the sweep tests four boxes at once; padded
    // past the end with NaN, which fails every test.
    std::vector<float> sweepBounds_[6];  // lo x, hi x, lo y, hi y, lo z, hi z
    // Pairs of sweep positions whose x and z bounds overlap, in sweep order: the box loop makes no
    // call, so its values stay in registers, and the rest of the test follows in a second loop.
    struct SweepHit {
        uint32_t a, b;
    };
    std::vector<SweepHit> sweepHits_;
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

// Inline, with the placing: the physics step poses nearly every live volume every step.
inline bool TriggerWorld::SetPose(VolumeId id, const vec3& position, const quat& rotation, vec3 scale) {
    Volume& v = vols_[id];
    const bool raised = SanitizeScale(scale);
    v.pos = position;
    v.rot = rotation;
    v.scale = scale;
    if (!v.posed) {
        v.posed = true;
        UpdateLive(id);
    }
    Replace(id);
    return raised;
}

inline void TriggerWorld::Replace(VolumeId id) {
    const Volume& v = vols_[id];
    if (v.posed) PlaceShape(v.desc, v.pos, v.rot, v.scale, shapes_[id]);
}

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
