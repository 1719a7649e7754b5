// Hierarchical grid step. Items are counting-sorted into a dense grid per level spanning the cells
// the level's items occupy, so that a row of a query rectangle is one contiguous run of items and
// nothing is visited twice. Pair keys are (lo << 32 | hi), sorted, then set-differenced.
#include "platform/physics/trigger_world.h"

#include <algorithm>
#include <bit>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace munch {

namespace {

// floor() for cell coordinates; std::floor is a slow library sequence without SSE4.1. Clamped first
// so that far-away or non-finite positions cannot overflow the conversion.
inline int32_t FloorToInt(float v) {
    v = std::clamp(v, -1.0e9f, 1.0e9f);
    const int32_t i = int32_t(v);
    return i - (float(i) > v);
}

inline uint64_t PairKey(VolumeId a, VolumeId b) {
    return a < b ? (uint64_t(a) << 32 | b) : (uint64_t(b) << 32 | a);
}

inline bool AabbOverlap(const vec3& alo, const vec3& ahi, const vec3& blo, const vec3& bhi) {
    return (alo.x <= bhi.x) & (blo.x <= ahi.x) & (alo.y <= bhi.y) & (blo.y <= ahi.y) & (alo.z <= bhi.z) &
           (blo.z <= ahi.z);
}

}  // namespace

TriggerWorld::TriggerWorld(TriggerWorldConfig config) : cfg_(config) {
    cfg_.levels = std::clamp(cfg_.levels, 1, 16);
    if (!(cfg_.baseCell > 0.0f)) cfg_.baseCell = TriggerWorldConfig{}.baseCell;
    levels_.resize(cfg_.levels);
}

VolumeId TriggerWorld::Add(const ShapeDesc& shape, bool isTrigger) {
    VolumeId id;
    if (!free_.empty()) {
        id = free_.back();
        free_.pop_back();
    } else {
        id = VolumeId(vols_.size());
        vols_.emplace_back();
        shapes_.emplace_back();
        live_.push_back(0);
        inOrder_.push_back(0);
        // Room for two overlapping pairs per volume in both pair lists, taken here (a load or a
        // spawn) so that a crowded moment in play does not grow them inside a frame.
        if (current_.capacity() < 2 * vols_.size()) {
            current_.reserve(4 * vols_.size());
            previous_.reserve(4 * vols_.size());
        }
    }
    Volume& v = vols_[id];
    v = Volume{};
    v.used = true;
    v.desc = shape;
    v.trigger = isTrigger;
    UpdateLive(id);
    return id;
}

void TriggerWorld::Remove(VolumeId id) {
    if (!valid(id)) return;
    vols_[id].used = false;
    UpdateLive(id);
    pendingFree_.push_back(id);
}

void TriggerWorld::SetShape(VolumeId id, const ShapeDesc& shape) {
    vols_[id].desc = shape;
    Replace(id);
}

void TriggerWorld::UpdateLive(VolumeId id) {
    const Volume& v = vols_[id];
    const uint8_t live =
        uint8_t((v.used && v.enabled && v.posed ? kTakesPart : 0) | (v.trigger ? kIsTrigger : 0));
    takingPart_ += uint32_t(live & kTakesPart) - uint32_t(live_[id] & kTakesPart);
    live_[id] = live;
}

bool TriggerWorld::SetPose(VolumeId id, const mat4& m) {
    const vec3 scale(glm::length(vec3(m[0])), glm::length(vec3(m[1])), glm::length(vec3(m[2])));
    glm::mat3 r(1.0f);
    for (int i = 0; i < 3; ++i) {
        if (scale[i] > 0.0f) r[i] = vec3(m[i]) / scale[i];
    }
    if (glm::determinant(r) < 0.0f) r[2] = -r[2];
    return SetPose(id, vec3(m[3]), glm::quat_cast(r), scale);
}

bool TriggerWorld::Overlapping(VolumeId a, VolumeId b) const {
    return std::binary_search(current_.begin(), current_.end(), PairKey(a, b));
}

inline void TriggerWorld::Candidate(const Item& a, const Item& b) {
    if (!((a.trigger | b.trigger) & AabbOverlap(a.lo, a.hi, b.lo, b.hi))) return;
    Narrow(a.id, b.id);
}

// Inlined into every sweep and grid loop (a call there costs more than the test that usually fails).
[[gnu::always_inline]] inline void TriggerWorld::Narrow(VolumeId a, VolumeId b) {
    if (ShapesOverlap(shapes_[a], shapes_[b])) current_.push_back(PairKey(a, b));
}

[[gnu::always_inline]] inline void TriggerWorld::QueryLevel(uint32_t ia, int level, bool laterOnly) {
    const Item& a = sorted_[ia];
    const Level& lv = levels_[level];
    const float inv = lv.inv, m = lv.maxExt * 0.5f;
    auto cellOf = [](float v, int32_t origin, uint32_t size) {
        return std::clamp(FloorToInt(v) - origin, 0, int32_t(size) - 1);
    };
    const int32_t x0 = cellOf((a.lo.x - m) * inv, lv.minX, lv.w),
                  x1 = cellOf((a.hi.x + m) * inv, lv.minX, lv.w);
    int32_t z0 = cellOf((a.lo.z - m) * inv, lv.minZ, lv.h);
    const int32_t z1 = cellOf((a.hi.z + m) * inv, lv.minZ, lv.h);
    // Items are sorted row by row, so on its own level the later items start in its own row.
    if (laterOnly) z0 = std::max(z0, a.cz);
    for (int32_t cz = z0; cz <= z1; ++cz) {
        const uint32_t row = lv.base + uint32_t(cz) * lv.w;
        uint32_t ib = bucketStart_[row + uint32_t(x0)];
        const uint32_t end = bucketStart_[row + uint32_t(x1) + 1];
        if (laterOnly) ib = std::max(ib, ia + 1);
        for (; ib < end; ++ib) Candidate(a, sorted_[ib]);
    }
}

void TriggerWorld::Step() {
    previous_.swap(current_);
    current_.clear();
    if (takingPart_ <= kSweepLimit) {
        SweepSmall();
    } else {
        GatherItems();
        GridPairs();
    }
    FinishStep();
}

void TriggerWorld::GatherItems() {
    items_.clear();
    overflow_.clear();
    const int L = cfg_.levels;
    for (Level& lv : levels_) lv = Level{};

    // Each volume goes to the first level whose cell covers its x-z footprint.
    const float topCell = cfg_.baseCell * float(1u << (L - 1));
    for (VolumeId id = 0; id < live_.size(); ++id) {
        const uint8_t live = live_[id];
        if (!(live & kTakesPart)) continue;
        Item it;
        it.lo = shapes_[id].lo;
        it.hi = shapes_[id].hi;
        it.id = id;
        it.trigger = (live & kIsTrigger) ? 1 : 0;
        const float ext = std::max(it.hi.x - it.lo.x, it.hi.z - it.lo.z);
        int level = 0;
        float cell = cfg_.baseCell;
        while (level < L && cell < ext) {
            cell *= 2.0f;
            ++level;
        }
        if (level == L || !(ext <= topCell)) {
            it.cx = it.cz = 0;
            it.level = -1;
            overflow_.push_back(uint32_t(items_.size()));
        } else {
            it.cx = FloorToInt((it.lo.x + it.hi.x) * 0.5f / cell);
            it.cz = FloorToInt((it.lo.z + it.hi.z) * 0.5f / cell);
            it.level = int8_t(level);
            Level& lv = levels_[level];
            if (lv.count++ == 0) {
                lv.minX = lv.maxX = it.cx;
                lv.minZ = lv.maxZ = it.cz;
            }
            lv.minX = std::min(lv.minX, it.cx);
            lv.maxX = std::max(lv.maxX, it.cx);
            lv.minZ = std::min(lv.minZ, it.cz);
            lv.maxZ = std::max(lv.maxZ, it.cz);
            lv.maxExt = std::max(lv.maxExt, ext);
        }
        items_.push_back(it);
    }
}

// Few volumes: sort by the low x bound and sweep, which beats building grids for a handful. Each pair
// is tested with the volume of the lower low x first (the narrow tests are not symmetric to the last
// bit); a NaN low x overlaps nothing and stays out of the sweep.
void TriggerWorld::SweepSmall() {
    // Last step's order first (volumes that left are dropped), then the newcomers in id order; the
    // insertion sort then moves only the volumes that passed another one. It is stable, so equal
    // bounds keep their order from step to step.
    const WorldShape* shapes = shapes_.data();
    const uint8_t* live = live_.data();
    size_t n = 0;
    {
        SweepKey* keys = sweep_.data();
        const size_t kept = sweep_.size();
        for (size_t k = 0; k < kept; ++k) {
            const VolumeId id = keys[k].id;
            const float x = shapes[id].lo.x;
            if ((live[id] & kTakesPart) && x == x) {
                keys[n++] = {x, id};
            } else {
                inOrder_[id] = 0;
            }
        }
    }
    sweep_.resize(n);
    for (VolumeId id = 0; n < takingPart_ && id < live_.size(); ++id) {
        if (!(live[id] & kTakesPart) || inOrder_[id]) continue;
        const float x = shapes[id].lo.x;
        if (x != x) continue;
        sweep_.push_back({x, id});
        inOrder_[id] = 1;
    }
    n = sweep_.size();
    SweepKey* keys = sweep_.data();
    for (size_t i = 1; i < n; ++i) {
        if (!(keys[i].x < keys[i - 1].x)) continue;
        const SweepKey k = keys[i];
        size_t j = i;
        do {
            keys[j] = keys[j - 1];
            --j;
        } while (j > 0 && k.x < keys[j - 1].x);
        keys[j] = k;
    }

    constexpr size_t kPad = 4;
    for (std::vector<float>& b : sweepBounds_) b.resize(n + kPad);
    float *lox = sweepBounds_[0].data(), *hix = sweepBounds_[1].data(), *loy = sweepBounds_[2].data(),
          *hiy = sweepBounds_[3].data(), *loz = sweepBounds_[4].data(), *hiz = sweepBounds_[5].data();
    for (size_t i = 0; i < n; ++i) {
        const WorldShape& s = shapes[keys[i].id];
        lox[i] = s.lo.x;
        hix[i] = s.hi.x;
        loy[i] = s.lo.y;
        hiy[i] = s.hi.y;
        loz[i] = s.lo.z;
        hiz[i] = s.hi.z;
    }
    for (size_t i = n; i < n + kPad; ++i) lox[i] = hix[i] = loy[i] = hiy[i] = loz[i] = hiz[i] = NAN;

    // Box b (after a) is a candidate while b's low x is at most a's high x; the rest of the test is
    // the one of AabbOverlap with a.lo.x <= b.lo.x already known: x and z here, four boxes at a time.
    if (sweepHits_.size() < n * (n - 1) / 2) sweepHits_.resize(n * (n - 1) / 2);  // every pair at most
    SweepHit* hits = sweepHits_.data();
    size_t hitCount = 0;
    for (size_t i = 0; i < n; ++i) {
        const float ahix = hix[i];
        if (!(lox[i + 1] <= ahix)) continue;  // nothing after it starts before it ends
#if defined(__SSE2__)
        const __m128 vhix = _mm_set1_ps(ahix), vlox = _mm_set1_ps(lox[i]), vloz = _mm_set1_ps(loz[i]),
                     vhiz = _mm_set1_ps(hiz[i]);
        for (size_t j = i + 1;; j += 4) {
            const __m128 inRun = _mm_cmple_ps(_mm_loadu_ps(lox + j), vhix);
            __m128 m = _mm_and_ps(inRun, _mm_cmple_ps(vlox, _mm_loadu_ps(hix + j)));
            m = _mm_and_ps(m, _mm_cmple_ps(vloz, _mm_loadu_ps(hiz + j)));
            m = _mm_and_ps(m, _mm_cmple_ps(_mm_loadu_ps(loz + j), vhiz));
            for (unsigned bits = unsigned(_mm_movemask_ps(m)); bits != 0; bits &= bits - 1)
                hits[hitCount++] = {uint32_t(i), uint32_t(j) + uint32_t(std::countr_zero(bits))};
            if (_mm_movemask_ps(inRun) != 0xf) break;
        }
#else
        const float alox = lox[i], aloz = loz[i], ahiz = hiz[i];
        for (size_t b = i + 1; lox[b] <= ahix; ++b) {
            if ((alox <= hix[b]) & (aloz <= hiz[b]) & (loz[b] <= ahiz))
                hits[hitCount++] = {uint32_t(i), uint32_t(b)};
        }
#endif
    }
    // Then y (where volumes on one floor all overlap), the trigger flags and the exact test.
    for (size_t h = 0; h < hitCount; ++h) {
        const uint32_t a = hits[h].a, b = hits[h].b;
        if (!((loy[a] <= hiy[b]) & (loy[b] <= hiy[a]))) continue;
        const VolumeId ia = keys[a].id, ib = keys[b].id;
        if ((live[ia] | live[ib]) & kIsTrigger) Narrow(ia, ib);
    }
}

void TriggerWorld::GridPairs() {
    const int L = cfg_.levels;
    // Counting sort of the gridded items into a dense grid per level over the items' cells. The
    // window is capped at a few cells per item; an item outside it is clamped to the edge cell, which
    // stays correct because queries clamp the same monotone way.
    uint32_t total = 0;
    for (int k = 0; k < L; ++k) {
        Level& lv = levels_[k];
        lv.inv = 1.0f / (cfg_.baseCell * float(1u << k));
        lv.base = total;
        lv.w = lv.h = 0;
        if (!lv.count) continue;
        const uint32_t cap = std::max(1024u, lv.count * 16u);
        lv.w = uint32_t(std::min<int64_t>(int64_t(lv.maxX) - lv.minX + 1, cap));
        lv.h =
            uint32_t(std::min<int64_t>(int64_t(lv.maxZ) - lv.minZ + 1, std::max<uint32_t>(1u, cap / lv.w)));
        total += lv.w * lv.h;
    }
    bucketStart_.assign(total + 1, 0u);
    for (Item& it : items_) {
        if (it.level < 0) continue;
        const Level& lv = levels_[it.level];
        it.cx = std::clamp<int32_t>(it.cx - lv.minX, 0, int32_t(lv.w) - 1);
        it.cz = std::clamp<int32_t>(it.cz - lv.minZ, 0, int32_t(lv.h) - 1);
        ++bucketStart_[lv.base + uint32_t(it.cz) * lv.w + uint32_t(it.cx) + 1];
    }
    for (uint32_t b = 0; b < total; ++b) bucketStart_[b + 1] += bucketStart_[b];
    cursor_.assign(bucketStart_.begin(), bucketStart_.end() - 1);
    sorted_.resize(items_.size() - overflow_.size());
    for (const Item& it : items_) {
        if (it.level < 0) continue;
        const Level& lv = levels_[it.level];
        sorted_[cursor_[lv.base + uint32_t(it.cz) * lv.w + uint32_t(it.cx)]++] = it;
    }

    // Every pair of levels (i <= j) is joined once. Within a level each item queries its own grid and
    // keeps later items only; across levels the side with the cheaper estimated sweep queries the
    // other's grid (a few big volumes query the fine grid rather than many small ones the coarse one).
    for (int i = 0; i < L; ++i) {
        if (!levels_[i].count) continue;
        for (int j = i; j < L; ++j) {
            if (!levels_[j].count) continue;
            const Level& li = levels_[i];
            const Level& lj = levels_[j];
            const float ci = cfg_.baseCell * float(1u << i), cj = cfg_.baseCell * float(1u << j);
            const float upCost = float(li.count) * ((li.maxExt + lj.maxExt) / cj + 1.0f);
            const float downCost = float(lj.count) * ((li.maxExt + lj.maxExt) / ci + 1.0f);
            const bool up = i == j || upCost <= downCost;
            const int from = up ? i : j, to = up ? j : i;
            const Level& lf = levels_[from];
            const uint32_t first = bucketStart_[lf.base], last = bucketStart_[lf.base + lf.w * lf.h];
            for (uint32_t ia = first; ia < last; ++ia) QueryLevel(ia, to, i == j);
        }
    }
    // Overflow items meet everything.
    for (size_t k = 0; k < overflow_.size(); ++k) {
        const Item& o = items_[overflow_[k]];
        for (const Item& b : sorted_) Candidate(o, b);
        for (size_t l = k + 1; l < overflow_.size(); ++l) Candidate(o, items_[overflow_[l]]);
    }
}

// Pair keys come out in grid order. While ids fit in 16 bits, a key fits in 32 and four byte-wide
// counting passes sort them several times faster than a comparison sort.
void TriggerWorld::SortPairs() {
    if (vols_.size() > 0xffff || current_.size() < 384) {  // the passes' fixed cost beats few keys
        std::sort(current_.begin(), current_.end());
        return;
    }
    const size_t n = current_.size();
    radixA_.resize(n);
    radixB_.resize(n);
    for (size_t i = 0; i < n; ++i)
        radixA_[i] = uint32_t(current_[i] >> 32) << 16 | uint32_t(current_[i] & 0xffff);
    uint32_t count[256];
    for (int shift = 0; shift < 32; shift += 8) {
        std::fill(std::begin(count), std::end(count), 0u);
        for (uint32_t k : radixA_) ++count[(k >> shift) & 0xff];
        uint32_t sum = 0;
        for (uint32_t& c : count) {
            const uint32_t t = c;
            c = sum;
            sum += t;
        }
        for (uint32_t k : radixA_) radixB_[count[(k >> shift) & 0xff]++] = k;
        radixA_.swap(radixB_);
    }
    for (size_t i = 0; i < n; ++i) current_[i] = uint64_t(radixA_[i] >> 16) << 32 | (radixA_[i] & 0xffff);
}

void TriggerWorld::FinishStep() {
    SortPairs();
    enters_.clear();
    auto p = previous_.begin();
    for (uint64_t key : current_) {
        while (p != previous_.end() && *p < key) ++p;
        if (p != previous_.end() && *p == key) continue;
        enters_.push_back(TriggerPair{VolumeId(key >> 32), VolumeId(key & 0xffffffffu)});
    }

    free_.insert(free_.end(), pendingFree_.begin(), pendingFree_.end());
    pendingFree_.clear();
}

}  // namespace munch
