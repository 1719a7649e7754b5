// Trigger-volume shapes and their exact overlap tests. Spheres and capsules are both "swept spheres"
// (a segment and a radius, a sphere's segment has zero length), boxes are oriented boxes; so three
// tests cover every pair. Non-uniform scale follows the usual engine rule: a sphere takes the largest
// axis scale, a capsule scales its length by its own axis and its radius by the larger other axis.
#pragma once

#include <cstdint>

#include "platform/math.h"

namespace munch {

enum class ShapeKind : uint8_t { Sphere, Capsule, Box };

// A volume as its object's local space describes it.
struct ShapeDesc {
    ShapeKind kind = ShapeKind::Sphere;
    vec3 center{0.0f};    // local offset of the shape's centre
    vec3 size{1.0f};      // box: full edge lengths
    float radius = 0.5f;  // sphere, capsule
    float height = 2.0f;  // capsule: full length including both caps
    int axis = 1;         // capsule: local axis it lies along (0 x, 1 y, 2 z)
};

// A volume placed in the world.
struct WorldShape {
    ShapeKind kind = ShapeKind::Sphere;
    vec3 a{0.0f}, b{0.0f};  // sphere/capsule: segment ends (equal for a sphere); box: a = centre
    float radius = 0.0f;    // sphere/capsule
    vec3 axis[3] = {vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1)};  // box: unit axes
    vec3 half{0.0f};                                               // box: half extents along axis[]
    vec3 lo{0.0f}, hi{0.0f};                                       // world bounds
};

// Smallest scale an axis may have: zero or negative scales are raised to it.
inline constexpr float kMinAxisScale = 1e-4f;

// Raises each component of `scale` to at least kMinAxisScale; returns true if any was changed.
inline bool SanitizeScale(vec3& scale) {
    bool changed = false;
    for (int i = 0; i < 3; ++i) {
        if (!(scale[i] >= kMinAxisScale)) {  // also catches NaN
            scale[i] = kMinAxisScale;
            changed = true;
        }
    }
    return changed;
}

// Places `desc` with the given world pose; `scale` must already be sanitised. The second form writes
// in place and leaves the box-only fields of a sphere or capsule untouched.
WorldShape PlaceShape(const ShapeDesc& desc, const vec3& position, const quat& rotation, const vec3& scale);
void PlaceShape(const ShapeDesc& desc, const vec3& position, const quat& rotation, const vec3& scale,
                WorldShape& out);

// Exact overlap (touching counts) of two placed shapes.
bool ShapesOverlap(const WorldShape& s, const WorldShape& t);
// Whether a world point lies in (or on) the shape.
bool ShapeContains(const WorldShape& s, const vec3& point);

// Squared distance between segments [p0,p1] and [q0,q1].
float SegmentSegmentDistSq(const vec3& p0, const vec3& p1, const vec3& q0, const vec3& q1);
// Squared distance between segment [p0,p1] and an oriented box.
float SegmentBoxDistSq(const vec3& p0, const vec3& p1, const WorldShape& box);

}  // namespace munch
