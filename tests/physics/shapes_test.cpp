// Exact shape tests: table cases at known distances, and the segment-box distance checked against a
// dense sampling of the segment.
#include "platform/physics/shapes.h"

#include <gtest/gtest.h>

#include <random>

namespace munch {
namespace {

// Checks the exact shape code by building shapes at chosen poses and comparing each answer with a
// known or independently computed one. Shapes reach the queries through this helper, which cleans
// the scale, turns Euler degrees into a quaternion and hands the result to PlaceShape. Two tests
// run tables of hand-picked distances, one checks the scale repair itself, and the random ones
// compare a direct result with dense sampling or with the general segment distance.
WorldShape Place(const ShapeDesc& d, vec3 pos = vec3(0), vec3 eulerDeg = vec3(0), vec3 scale = vec3(1)) {
    // Works on the by-value copy, so the caller's scale stays as it was. It must come before
    // PlaceShape so that zero, negative or NaN axes are already raised when the shape is built.
    SanitizeScale(scale);
    const quat q = glm::quat(glm::radians(eulerDeg));
    return PlaceShape(d, pos, q, scale);
}

ShapeDesc Sphere(float r, vec3 c = vec3(0)) {
    ShapeDesc d;
    d.kind = ShapeKind::Sphere;
    d.radius = r;
    d.center = c;
    return d;
}
ShapeDesc Capsule(float r, float h, int axis = 1) {
    ShapeDesc d;
    d.kind = ShapeKind::Capsule;
    d.radius = r;
    d.height = h;
    d.axis = axis;
    return d;
}
// The size holds full edge lengths, so a size of 2 reaches 1 from the centre on each axis.
ShapeDesc Box(vec3 size) {
    ShapeDesc d;
    d.kind = ShapeKind::Box;
    d.size = size;
    return d;
}

// Scale, euler and point share one type, so a row with them in the wrong order still compiles;
// scale comes first.
struct PointCase {
    const char* name;
    ShapeDesc shape;
    vec3 scale, euler, point;
    bool inside;
};

TEST(ShapeContains, PointTable) {
    // Spheres take the largest axis scale: 0.25 * 3 = 0.75, which holds z 0.7 but not 0.8. The cap
    // corner point is sqrt(0.45² + 0.45²) = 0.64 from the segment end at y 1, beyond the radius
    // 0.5. A box turned 45 degrees reaches sqrt(2) = 1.414 along x, so 1.4 is inside.
    const PointCase cases[] = {
        {"stretched sphere reaches z 0.7", Sphere(0.25f), {1, 1, 3}, {0, 0, 0}, {0, 0, 0.7f}, true},
        {"stretched sphere stops before z 0.8", Sphere(0.25f), {1, 1, 3}, {0, 0, 0}, {0, 0, 0.8f}, false},
        {"zero z scale keeps the largest axis", Sphere(0.25f), {1, 1, 0}, {0, 0, 0}, {0.24f, 0, 0}, true},
        {"offset centre is scaled", Sphere(0.1f, {0, 0, 1}), {1, 1, 2}, {0, 0, 0}, {0, 0, 2.1f}, true},
        {"offset centre is scaled (outside)",
         Sphere(0.1f, {0, 0, 1}),
         {1, 1, 2},
         {0, 0, 0},
         {0, 0, 1.0f},
         false},
        {"capsule tip", Capsule(0.5f, 3), {1, 1, 1}, {0, 0, 0}, {0, 1.49f, 0}, true},
        {"capsule beyond tip", Capsule(0.5f, 3), {1, 1, 1}, {0, 0, 0}, {0, 1.51f, 0}, false},
        {"capsule side", Capsule(0.5f, 3), {1, 1, 1}, {0, 0, 0}, {0.49f, 1.0f, 0}, true},
        {"capsule rounded cap corner", Capsule(0.5f, 3), {1, 1, 1}, {0, 0, 0}, {0.45f, 1.45f, 0}, false},
        {"capsule lying on z after 90 about x", Capsule(0.5f, 3), {1, 1, 1}, {90, 0, 0}, {0, 0, 1.4f}, true},
        {"capsule shorter than its diameter is a sphere",
         Capsule(0.5f, 0.2f),
         {1, 1, 1},
         {0, 0, 0},
         {0, 0.49f, 0},
         true},
        {"box corner", Box({2, 2, 2}), {1, 1, 1}, {0, 0, 0}, {0.99f, 0.99f, 0.99f}, true},
        {"box rotated 45 about y loses its corner",
         Box({2, 2, 2}),
         {1, 1, 1},
         {0, 45, 0},
         {0.99f, 0, 0.99f},
         false},
        {"box rotated 45 about y reaches along x", Box({2, 2, 2}), {1, 1, 1}, {0, 45, 0}, {1.4f, 0, 0}, true},
        {"box scaled", Box({1, 1, 1}), {4, 1, 1}, {0, 0, 0}, {1.9f, 0, 0}, true},
    };
    for (const PointCase& c : cases) {
        const WorldShape s = Place(c.shape, vec3(0), c.euler, c.scale);
        EXPECT_EQ(ShapeContains(s, c.point), c.inside) << c.name;
    }
}

TEST(SanitizeScale, RaisesZeroNegativeAndNaN) {
    vec3 s(1, 0, -2);
    // The return value tells whether some axis was raised; the argument itself is changed in
    // place.
    EXPECT_TRUE(SanitizeScale(s));
    EXPECT_EQ(s, vec3(1, kMinAxisScale, kMinAxisScale));
    vec3 n(std::nanf(""), 2, 3);
    EXPECT_TRUE(SanitizeScale(n));
    // Only x is compared, as it is the axis that held NaN. An unrepaired NaN would fail here,
    // since NaN equals nothing.
    EXPECT_EQ(n.x, kMinAxisScale);
    vec3 ok(0.5f, 1, 2);
    EXPECT_FALSE(SanitizeScale(ok));
    // A negatively scaled mouth becomes a flat disc, not a mirrored full-size one.
    const WorldShape box = Place(Box({1, 1, 1}), vec3(0), vec3(0), vec3(1, 1, -3));
    // With the depth mirrored to 3 the box would reach z 1.5 and hold this point; raised to the
    // minimum scale it is too thin.
    EXPECT_FALSE(ShapeContains(box, vec3(0, 0, 0.1f)));
    EXPECT_TRUE(ShapeContains(box, vec3(0.4f, 0, 0)));
}

// Rows carry no scale, so both shapes are placed at unit scale. Each shape is followed by its
// position, then its angles in degrees.
struct PairCase {
    const char* name;
    ShapeDesc s;
    vec3 sPos, sEuler;
    ShapeDesc t;
    vec3 tPos, tEuler;
    bool overlap;
};

TEST(ShapesOverlap, PairTable) {
    // Rows come mostly in pairs just either side of contact. Crossed capsules have radii summing
    // to 0.4, so a gap of 0.39 overlaps and 0.41 does not. The turned box adds 1.414 to the
    // other's 1, giving a reach of 2.414 between 2.35 and 2.45. Spheres exactly 2 apart count as
    // overlapping, so contact is inclusive.
    const PairCase cases[] = {
        {"spheres touching", Sphere(1), {0, 0, 0}, {}, Sphere(1), {2, 0, 0}, {}, true},
        {"spheres apart", Sphere(1), {0, 0, 0}, {}, Sphere(1), {2.01f, 0, 0}, {}, false},
        {"sphere at capsule side", Sphere(0.5f), {1.0f, 0.5f, 0}, {}, Capsule(0.5f, 3), {0, 0, 0}, {}, true},
        {"sphere near capsule cap corner",
         Sphere(0.3f),
         {0.7f, 1.7f, 0},
         {},
         Capsule(0.5f, 3),
         {0, 0, 0},
         {},
         false},
        {"crossed capsules",
         Capsule(0.2f, 4, 0),
         {0, 0, 0},
         {},
         Capsule(0.2f, 4, 2),
         {0, 0.39f, 0},
         {},
         true},
        {"crossed capsules apart",
         Capsule(0.2f, 4, 0),
         {0, 0, 0},
         {},
         Capsule(0.2f, 4, 2),
         {0, 0.41f, 0},
         {},
         false},
        {"parallel capsules", Capsule(0.5f, 4), {0, 0, 0}, {}, Capsule(0.5f, 4), {0.99f, 1, 0}, {}, true},
        {"sphere at box face", Sphere(0.5f), {1.49f, 0, 0}, {}, Box({2, 2, 2}), {0, 0, 0}, {}, true},
        {"sphere off box corner", Sphere(0.5f), {1.3f, 1.3f, 1.3f}, {}, Box({2, 2, 2}), {0, 0, 0}, {}, false},
        {"sphere inside box", Sphere(0.1f), {0, 0, 0}, {}, Box({2, 2, 2}), {0, 0, 0}, {}, true},
        {"capsule through box without endpoints inside",
         Capsule(0.01f, 10, 0),
         {0, 0.9f, 0},
         {},
         Box({2, 2, 2}),
         {0, 0, 0},
         {},
         true},
        {"capsule passing a box corner diagonally",
         Capsule(0.1f, 10, 0),
         {0, 0, 0},
         {0, 45, 0},
         Box({2, 2, 2}),
         {0, 0, 1.6f},
         {},
         true},
        {"capsule past a box corner diagonally",
         Capsule(0.1f, 10, 0),
         {0, 0, 0},
         {0, 45, 0},
         Box({2, 2, 2}),
         {0, 0, 2.5f},
         {},
         false},
        {"boxes face to face", Box({2, 2, 2}), {0, 0, 0}, {}, Box({2, 2, 2}), {1.99f, 0, 0}, {}, true},
        {"boxes apart", Box({2, 2, 2}), {0, 0, 0}, {}, Box({2, 2, 2}), {2.01f, 0, 0}, {}, false},
        {"box corner into rotated box",
         Box({2, 2, 2}),
         {0, 0, 0},
         {},
         Box({2, 2, 2}),
         {2.35f, 0, 0},
         {0, 45, 0},
         true},
        {"box corner short of rotated box",
         Box({2, 2, 2}),
         {0, 0, 0},
         {},
         Box({2, 2, 2}),
         {2.45f, 0, 0},
         {0, 45, 0},
         false},
        // Separated only along an edge-edge cross axis: the face axes all overlap.
        {"edge-edge separation",
         Box({2, 2, 2}),
         {0, 0, 0},
         {0, 45, 0},
         Box({2, 2, 2}),
         {1.1f, 1.8f, 2.0f},
         {45, 0, 0},
         false},
        {"edge-edge contact",
         Box({2, 2, 2}),
         {0, 0, 0},
         {0, 45, 0},
         Box({2, 2, 2}),
         {1.0f, 1.6f, 1.7f},
         {45, 0, 0},
         true},
    };
    for (const PairCase& c : cases) {
        const WorldShape s = Place(c.s, c.sPos, c.sEuler), t = Place(c.t, c.tPos, c.tEuler);
        EXPECT_EQ(ShapesOverlap(s, t), c.overlap) << c.name;
        // The answer must not depend on argument order, even when the two kinds differ.
        EXPECT_EQ(ShapesOverlap(t, s), c.overlap) << c.name << " (swapped)";
    }
}

TEST(SegmentBoxDistSq, MatchesDenseSampling) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-3, 3), sz(0.2f, 3), ang(0, 360);
    for (int trial = 0; trial < 300; ++trial) {
        const WorldShape box =
            Place(Box({sz(rng), sz(rng), sz(rng)}), {u(rng), u(rng), u(rng)}, {ang(rng), ang(rng), ang(rng)});
        const vec3 p0(u(rng), u(rng), u(rng)), p1(u(rng), u(rng), u(rng));
        const float exact = SegmentBoxDistSq(p0, p1, box);
        float sampled = INFINITY;
        // Both ends are included, giving 2001 samples. A segment is at most 6 * sqrt(3) = 10.4
        // long, so samples lie about 0.0052 apart at worst.
        for (int k = 0; k <= 2000; ++k) {
            const vec3 p = glm::mix(p0, p1, float(k) / 2000.0f);
            // A segment with equal ends is a point, so this reuses the function under test for the
            // simpler point-to-box distance.
            sampled = std::min(sampled, SegmentBoxDistSq(p, p, box));
        }
        // The exact minimum is never above a sample and never far below the densest one.
        ASSERT_LE(exact, sampled * (1.0f + 1e-5f) + 1e-6f) << trial;
        // Roots are taken so the slack is a length. The closest point is within half a step, about
        // 0.0026, of some sample, and distance changes no faster than position, so 0.005 leaves
        // room for rounding. Fewer samples would need a larger slack.
        ASSERT_GE(std::sqrt(exact), std::sqrt(sampled) - 0.005f) << trial;
    }
}

}  // namespace
}  // namespace munch

namespace munch {
namespace {

// The sphere shortcuts agree with the general segment-pair distance on random placements.
TEST(ShapesOverlap, SphereShortcutsMatchTheSegmentDistance) {
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f), r(0.1f, 0.8f), ang(0, 360);
    int overlaps = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        const WorldShape s = Place(Sphere(r(rng)), {u(rng), u(rng), u(rng)});
        // Odd trials pair two spheres; even ones use a capsule, with trial % 3 cycling through all
        // three axes. Its height is a separate draw, from 0.4 to 3.2, so it can be shorter than
        // the diameter.
        const WorldShape t = trial % 2 ? Place(Sphere(r(rng)), {u(rng), u(rng), u(rng)})
                                       : Place(Capsule(r(rng), 4.0f * r(rng), trial % 3),
                                               {u(rng), u(rng), u(rng)}, {ang(rng), ang(rng), ang(rng)});
        const float rr = s.radius + t.radius;
        // Two rounded shapes meet when their inner segments are no farther apart than the summed
        // radii. Squaring both sides avoids a root, and <= keeps touching as overlap.
        const bool expected = SegmentSegmentDistSq(s.a, s.b, t.a, t.b) <= rr * rr;
        ASSERT_EQ(ShapesOverlap(s, t), expected) << trial;
        ASSERT_EQ(ShapesOverlap(t, s), expected) << trial;
        overlaps += expected;
    }
    // Between 10% and 90% of the 2000 trials must overlap, so the agreement is tested on both
    // outcomes. Changing the position or radius ranges can move this count out of bounds.
    EXPECT_GT(overlaps, 200);
    EXPECT_LT(overlaps, 1800);
}

}  // namespace
}  // namespace munch
