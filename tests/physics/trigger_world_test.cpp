// Trigger world: enter events over a volume's life, and the broadphase against an all-pairs check on
// scenes mixing tiny, grown and huge volumes, for the hierarchical grid and a single-level grid, and
// for the small sweep on moving, tied, NaN and infinite layouts.
#include "platform/physics/trigger_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <set>

namespace munch {
namespace {

ShapeDesc Sphere(float r) {
    ShapeDesc d;
    d.radius = r;
    return d;
}

std::vector<std::pair<VolumeId, VolumeId>> Enters(const TriggerWorld& w) {
    std::vector<std::pair<VolumeId, VolumeId>> out;
    for (const TriggerPair& p : w.enters()) out.emplace_back(p.a, p.b);
    return out;
}

using Pairs = std::vector<std::pair<VolumeId, VolumeId>>;

TEST(TriggerWorld, EnterOncePerEntry) {
    TriggerWorld w;
    const VolumeId a = w.Add(Sphere(0.5f), true);
    const VolumeId b = w.Add(Sphere(0.5f), true);
    w.SetPose(a, vec3(0), quat(1, 0, 0, 0), vec3(1));
    const quat id(1, 0, 0, 0);
    struct Row {
        float bx;
        Pairs enters;
    };
    const Row rows[] = {
        {3.0f, {}},        // apart
        {0.9f, {{a, b}}},  // enters
        {0.5f, {}},        // stays
        {0.8f, {}},        // still inside
        {1.2f, {}},        // leaves
        {0.2f, {{a, b}}},  // enters again
    };
    for (const Row& r : rows) {
        w.SetPose(b, vec3(r.bx, 0, 0), id, vec3(1));
        w.Step();
        EXPECT_EQ(Enters(w), r.enters) << "b at x=" << r.bx;
        EXPECT_EQ(w.Overlapping(a, b), r.bx < 1.0f);
    }
}

TEST(TriggerWorld, DisabledRemovedAndSolidVolumesTakeNoPart) {
    TriggerWorld w;
    const quat id(1, 0, 0, 0);
    const VolumeId a = w.Add(Sphere(1), true);
    const VolumeId b = w.Add(Sphere(1), true);
    const VolumeId solid1 = w.Add(Sphere(1), false);
    const VolumeId solid2 = w.Add(Sphere(1), false);
    for (VolumeId v : {a, b, solid1, solid2}) w.SetPose(v, vec3(0), id, vec3(1));
    w.SetEnabled(b, false);
    w.Step();
    // Two solid volumes never pair; a trigger pairs with either.
    EXPECT_EQ(Enters(w), (Pairs{{a, solid1}, {a, solid2}}));

    w.SetEnabled(b, true);
    w.Step();
    EXPECT_EQ(Enters(w), (Pairs{{a, b}, {b, solid1}, {b, solid2}}));

    // Disabling and enabling while overlapping is a new entry.
    w.SetEnabled(b, false);
    w.Step();
    EXPECT_TRUE(Enters(w).empty());
    EXPECT_FALSE(w.Overlapping(a, b));
    w.SetEnabled(b, true);
    w.Step();
    EXPECT_EQ(Enters(w), (Pairs{{a, b}, {b, solid1}, {b, solid2}}));

    // A removed volume's id is not handed out again before a step has forgotten its pairs.
    w.Remove(b);
    const VolumeId c = w.Add(Sphere(1), true);
    EXPECT_NE(c, b);
    w.SetPose(c, vec3(0), id, vec3(1));
    w.Step();
    EXPECT_EQ(Enters(w), (Pairs{{a, c}, {solid1, c}, {solid2, c}}));
    EXPECT_FALSE(w.valid(b));
    EXPECT_EQ(w.size(), 4u);
    const VolumeId d = w.Add(Sphere(1), true);
    EXPECT_EQ(d, b);  // now reusable
    w.SetPose(d, vec3(0), id, vec3(1));
    w.Step();
    EXPECT_EQ(Enters(w), (Pairs{{a, d}, {d, solid1}, {d, solid2}, {d, c}}));
    EXPECT_TRUE(w.Overlapping(a, d));
}

TEST(TriggerWorld, ReportsRaisedScale) {
    TriggerWorld w;
    const VolumeId a = w.Add(Sphere(0.25f), true);
    EXPECT_FALSE(w.SetPose(a, vec3(0), quat(1, 0, 0, 0), vec3(1, 1, 3)));
    EXPECT_TRUE(w.SetPose(a, vec3(0), quat(1, 0, 0, 0), vec3(1, 1, 0)));
    EXPECT_TRUE(w.SetPose(a, vec3(0), quat(1, 0, 0, 0), vec3(-1, 1, 1)));
    // A matrix with a collapsed axis is raised too.
    mat4 m(1.0f);
    m[1] = vec4(0);
    EXPECT_TRUE(w.SetPose(a, m));
}

// Every pair of volumes taking part that a broadphase must report: at least one trigger, bounds
// overlapping (NaN bounds overlap nothing), and the exact test.
std::set<std::pair<VolumeId, VolumeId>> AllPairs(const TriggerWorld& w, const std::vector<VolumeId>& ids,
                                                 const std::vector<bool>& part,
                                                 const std::vector<bool>& trig) {
    std::set<std::pair<VolumeId, VolumeId>> out;
    for (size_t i = 0; i < ids.size(); ++i)
        for (size_t j = i + 1; j < ids.size(); ++j) {
            if (!part[i] || !part[j] || (!trig[i] && !trig[j])) continue;
            const WorldShape &s = w.shape(ids[i]), &t = w.shape(ids[j]);
            const bool boxes = s.lo.x <= t.hi.x && t.lo.x <= s.hi.x && s.lo.y <= t.hi.y && t.lo.y <= s.hi.y &&
                               s.lo.z <= t.hi.z && t.lo.z <= s.hi.z;
            if (boxes && ShapesOverlap(s, t)) out.emplace(std::min(ids[i], ids[j]), std::max(ids[i], ids[j]));
        }
    return out;
}

// Up to 96 volumes the trigger world sorts them by low x (keeping last step's order) and sweeps; the
// rows give layouts that stress the order: moving crowds, equal low bounds, NaN and infinite bounds,
// and a crowd growing past the sweep's limit and back (the kept order is then stale).
TEST(TriggerWorld, SmallSweepMatchesAllPairs) {
    struct Layout {
        const char* name;
        int count;
        // Pose of volume i at frame f; part = whether it takes part this frame.
        std::function<void(int i, int f, vec3& pos, vec3& scale, bool& part)> place;
    };
    const float nan = std::nanf(""), inf = INFINITY;
    auto wander = [](int i, int f) {
        const float a = float(i) * 2.39996f, r = 4.0f * std::sqrt(float(i % 50) / 50.0f);
        return vec3(r * std::cos(a) + 0.15f * float(f) * std::sin(float(i)), 0.05f * float(i % 3),
                    r * std::sin(a) + 0.15f * float(f) * std::cos(float(i)));
    };
    const Layout layouts[] = {
        {"moving crowd", 90,
         [&](int i, int f, vec3& p, vec3& s, bool& part) {
             p = wander(i, f);
             s = vec3(0.5f + float((i * 7) % 10) * 0.15f);
             part = (i + f) % 11 != 0;  // a few leave and come back each frame
         }},
        {"equal low x", 60,
         [&](int i, int f, vec3& p, vec3& s, bool& part) {
             // Three columns of equal spheres along z: whole runs share one low x bound.
             p = vec3(float(i % 3) * 0.45f, 0, float(i / 3) * 0.35f + (f % 2 ? 0.1f : 0.0f));
             s = vec3(1);
             part = true;
         }},
        {"NaN among them", 70,
         [&](int i, int f, vec3& p, vec3& s, bool& part) {
             p = wander(i, f);
             if (i % 7 == 3) p.x = nan;
             if (i % 13 == 5) p.z = nan;
             if (i == 20 + f) p = vec3(nan);
             s = vec3(1.2f);
             part = true;
         }},
        {"infinite bounds", 50,
         [&](int i, int f, vec3& p, vec3& s, bool& part) {
             p = wander(i, f);
             s = vec3(1);
             if (i == 3) s = vec3(inf);          // a sphere with bounds -inf..inf: meets everything
             if (i == 9) p = vec3(inf, 0, 0);    // at +inf on x
             if (i == 10) p = vec3(-inf, 0, 1);  // at -inf on x
             if (i == 11) p = vec3(0, 0, inf);   // at +inf on z
             part = true;
         }},
        {"past the sweep's limit and back", 130,
         [&](int i, int f, vec3& p, vec3& s, bool& part) {
             p = wander(i, f);
             s = vec3(0.8f);
             part = i < (f == 1 || f == 2 ? 130 : 80);
         }},
    };
    for (const Layout& l : layouts) {
        TriggerWorld w;
        std::vector<VolumeId> ids;
        std::vector<bool> trig, part(size_t(l.count), true);
        for (int i = 0; i < l.count; ++i) {
            ShapeDesc d;
            d.kind = ShapeKind(i % 3);
            d.radius = 0.3f;
            d.height = 1.0f;
            d.size = vec3(0.5f, 1.0f, 0.7f);
            d.center = i % 4 == 0 ? vec3(0, 0.5f, 0) : vec3(0);
            trig.push_back(i % 6 != 0);
            ids.push_back(w.Add(d, trig.back()));
        }
        std::set<std::pair<VolumeId, VolumeId>> previous;
        for (int f = 0; f < 5; ++f) {
            for (int i = 0; i < l.count; ++i) {
                vec3 p, s;
                bool takesPart;
                l.place(i, f, p, s, takesPart);
                part[size_t(i)] = takesPart;
                w.SetEnabled(ids[size_t(i)], takesPart);
                w.SetPose(ids[size_t(i)], p, glm::angleAxis(0.1f * float(i + f), vec3(0, 1, 0)), s);
            }
            w.Step();
            const auto expected = AllPairs(w, ids, part, trig);
            const std::string where = std::string(l.name) + ", frame " + std::to_string(f);
            ASSERT_GT(expected.size(), 10u) << where;
            EXPECT_EQ(w.overlapCount(), expected.size()) << where;
            for (const auto& [a, b] : expected)
                EXPECT_TRUE(w.Overlapping(a, b)) << where << ": " << a << "," << b;
            Pairs expectedEnters;
            for (const auto& p : expected)
                if (!previous.count(p)) expectedEnters.push_back(p);
            EXPECT_EQ(Enters(w), expectedEnters) << where;
            previous = expected;
        }
    }
}

struct GridConfigCase {
    const char* name;
    TriggerWorldConfig cfg;
};

class BroadphaseMatchesAllPairs : public testing::TestWithParam<GridConfigCase> {};

TEST_P(BroadphaseMatchesAllPairs, OnMixedScenes) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> pos(-8, 8), unit(0, 1), ang(-180, 180);
    TriggerWorld w(GetParam().cfg);
    std::vector<VolumeId> ids;
    for (int i = 0; i < 400; ++i) {
        ShapeDesc d;
        d.kind = ShapeKind(i % 3);
        const float u = unit(rng);
        // Mostly small, some grown, a few huge (like the ground), some far below (swallowed, pulled up).
        const float size = u < 0.8f    ? 0.1f + 0.3f * unit(rng)
                           : u < 0.97f ? 0.6f + 1.5f * unit(rng)
                                       : 8.0f + 20.0f * unit(rng);
        d.radius = size;
        d.height = size * (2.0f + 3.0f * unit(rng));
        d.axis = i % 3;
        d.size = vec3(size * 2) * vec3(0.5f + unit(rng), 0.5f + unit(rng), 0.5f + unit(rng));
        const VolumeId v = w.Add(d, i % 5 != 0);
        ids.push_back(v);
    }
    std::set<std::pair<VolumeId, VolumeId>> previous;
    std::vector<vec3> where(ids.size()), euler(ids.size()), scale(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        where[i] = vec3(pos(rng), pos(rng) * 0.1f, pos(rng));
        euler[i] = vec3(ang(rng), ang(rng), ang(rng));
        scale[i] = vec3(0.5f + unit(rng), 0.5f + unit(rng), 0.5f + unit(rng));
    }
    for (int frame = 0; frame < 4; ++frame) {
        // Small moves after the first frame: most pairs stay, so the enter difference is exercised.
        for (size_t i = 0; i < ids.size(); ++i) {
            if (frame > 0) {
                where[i] += vec3(unit(rng) - 0.5f, 0, unit(rng) - 0.5f) * 0.4f;
                euler[i] += vec3(unit(rng) - 0.5f) * 20.0f;
                scale[i] *= 0.95f + 0.1f * unit(rng);
            }
            w.SetPose(ids[i], where[i], glm::quat(glm::radians(euler[i])), scale[i]);
        }
        if (frame > 0) w.SetEnabled(ids[frame - 1], true);
        w.SetEnabled(ids[frame], false);
        w.Step();
        std::set<std::pair<VolumeId, VolumeId>> expected;
        size_t expectedCount = 0;
        for (size_t i = 0; i < ids.size(); ++i)
            for (size_t j = i + 1; j < ids.size(); ++j) {
                if (int(i) == frame || int(j) == frame) continue;
                if (i % 5 == 0 && j % 5 == 0) continue;
                if (ShapesOverlap(w.shape(ids[i]), w.shape(ids[j]))) {
                    ++expectedCount;
                    EXPECT_TRUE(w.Overlapping(ids[i], ids[j]))
                        << "frame " << frame << " missing " << i << "," << j;
                    expected.emplace(std::min(ids[i], ids[j]), std::max(ids[i], ids[j]));
                }
            }
        EXPECT_EQ(w.overlapCount(), expectedCount) << "frame " << frame;
        ASSERT_GT(expectedCount, 100u);
        // Enters: exactly the overlaps not present in the previous frame, sorted, each once.
        const Pairs enters = Enters(w);
        EXPECT_TRUE(std::is_sorted(enters.begin(), enters.end()));
        EXPECT_EQ(std::adjacent_find(enters.begin(), enters.end()), enters.end());
        Pairs expectedEnters;
        for (const auto& p : expected)
            if (!previous.count(p)) expectedEnters.push_back(p);
        EXPECT_EQ(enters, expectedEnters) << "frame " << frame;
        previous = expected;
    }
}

INSTANTIATE_TEST_SUITE_P(Grids, BroadphaseMatchesAllPairs,
                         testing::Values(GridConfigCase{"hierarchical", {0.6f, 6}},
                                         GridConfigCase{"single level", {0.6f, 1}},
                                         GridConfigCase{"coarse", {2.0f, 3}}),
                         [](const auto& info) {
                             return std::string(info.param.name == std::string("hierarchical")
                                                    ? "Hierarchical"
                                                : info.param.name == std::string("coarse") ? "Coarse"
                                                                                           : "SingleLevel");
                         });

}  // namespace
}  // namespace munch
