// Exact tests. Segment-box distance is minimised piecewise: between the parameters where the segment
// crosses a slab face, the squared distance is one quadratic, so each piece is minimised in closed
// form (no iteration, no tolerance). Box-box is the 15-axis separating-axis test.
#include "platform/physics/shapes.h"

#include <algorithm>
#include <cmath>

namespace munch {

WorldShape PlaceShape(const ShapeDesc& d, const vec3& position, const quat& rotation, const vec3& scale) {
    WorldShape w;
    PlaceShape(d, position, rotation, scale, w);
    return w;
}

// The bounds written here must enclose the whole shape: the trigger world compares lo and hi
// first, and a pair they rule out never reaches ShapesOverlap.
void PlaceShape(const ShapeDesc& d, const vec3& position, const quat& rotation, const vec3& scale,
                WorldShape& w) {
    w.kind = d.kind;
    // The offset is scaled, then rotated, then moved: centre (1,0,0) at scale 2, turned 90 degrees
    // about y, lands at position + (0,0,-2). A zero offset skips the rotation.
    const vec3 c = d.center == vec3(0.0f) ? position : position + rotation * (d.center * scale);
    switch (d.kind) {
        case ShapeKind::Sphere: {
            w.a = w.b = c;
            w.radius = std::fabs(d.radius) * std::max({scale.x, scale.y, scale.z});
            w.lo = c - vec3(w.radius);
            w.hi = c + vec3(w.radius);
            break;
        }
        case ShapeKind::Capsule: {
            // Per axis with constant unit vectors: the same operations as through an index.
            const int ax = std::clamp(d.axis, 0, 2);
            const float radialScale = ax == 0   ? std::max(scale.y, scale.z)
                                      : ax == 1 ? std::max(scale.z, scale.x)
                                                : std::max(scale.x, scale.y);
            w.radius = std::fabs(d.radius) * radialScale;
            // Height includes the caps, so half of it may not fall below the radius. At scale 1,
            // height 2 and radius 0.5 put the ends 0.5 either side of the centre; height 0.5 is
            // raised to the radius, both ends meet and the capsule acts as a sphere.
            const float halfLen = std::max(std::fabs(d.height) * scale[ax] * 0.5f, w.radius);
            const vec3 dir = ax == 0   ? rotation * vec3(1.0f, 0.0f, 0.0f)
                             : ax == 1 ? rotation * vec3(0.0f, 1.0f, 0.0f)
                                       : rotation * vec3(0.0f, 0.0f, 1.0f);
            w.a = c - dir * (halfLen - w.radius);
            w.b = c + dir * (halfLen - w.radius);
            w.lo = glm::min(w.a, w.b) - vec3(w.radius);
            w.hi = glm::max(w.a, w.b) + vec3(w.radius);
            break;
        }
        case ShapeKind::Box: {
            const glm::mat3 r = glm::mat3_cast(rotation);
            w.a = w.b = c;
            vec3 ext(0.0f);
            for (int i = 0; i < 3; ++i) {
                w.axis[i] = r[i];
                w.half[i] = std::fabs(d.size[i]) * scale[i] * 0.5f;
                // The box's reach along each world axis is the sum of its three axes' absolute
                // shares: half extents of 1 turned 45 degrees about y reach 1.414 in x and z, and
                // 1 in y.
                ext += glm::abs(r[i]) * w.half[i];
            }
            w.lo = c - ext;
            w.hi = c + ext;
            break;
        }
    }
}

// Finds the closest parameters s and t on the two segments. Segments shorter than the epsilon are
// treated as points, which also keeps a and e from being near-zero divisors.
float SegmentSegmentDistSq(const vec3& p0, const vec3& p1, const vec3& q0, const vec3& q1) {
    const vec3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
    const float a = glm::dot(d1, d1), e = glm::dot(d2, d2), f = glm::dot(d2, r);
    constexpr float kEps = 1e-12f;
    float s = 0.0f, t = 0.0f;
    if (a <= kEps && e <= kEps) {
        return glm::dot(r, r);
    }
    if (a <= kEps) {
        t = std::clamp(f / e, 0.0f, 1.0f);
    } else {
        const float c = glm::dot(d1, r);
        if (e <= kEps) {
            s = std::clamp(-c / a, 0.0f, 1.0f);
        } else {
            const float b = glm::dot(d1, d2);
            const float denom = a * e - b * b;
            // Parallel segments have no unique closest pair, so s starts at 0 and the steps below
            // correct it.
            s = denom > kEps ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
            // Best t for the chosen s; if it leaves the segment it is clamped and s is solved
            // again for that end. For x from 0 to 1 against x from 3 to 5 one unit higher, s = 0
            // gives t = -1.5, so t becomes 0, s becomes 1 and the result is 4 + 1 = 5.
            t = (b * s + f) / e;
            if (t < 0.0f) {
                t = 0.0f;
                s = std::clamp(-c / a, 0.0f, 1.0f);
            } else if (t > 1.0f) {
                t = 1.0f;
                s = std::clamp((b - c) / a, 0.0f, 1.0f);
            }
        }
    }
    const vec3 diff = (p0 + d1 * s) - (q0 + d2 * t);
    return glm::dot(diff, diff);
}

float SegmentBoxDistSq(const vec3& p0, const vec3& p1, const WorldShape& box) {
    // Segment in box coordinates: x(t) = p + t q.
    const vec3 rel = p0 - box.a, seg = p1 - p0;
    float p[3], q[3];
    for (int i = 0; i < 3; ++i) {
        p[i] = glm::dot(rel, box.axis[i]);
        q[i] = glm::dot(seg, box.axis[i]);
    }
    // Both segment ends plus at most two face crossings on each of three axes.
    float ts[8];
    int n = 0;
    ts[n++] = 0.0f;
    ts[n++] = 1.0f;
    for (int i = 0; i < 3; ++i) {
        // A segment parallel to this pair of faces never crosses them, and dividing by zero is
        // avoided.
        if (q[i] == 0.0f) continue;
        for (float face : {-box.half[i], box.half[i]}) {
            const float t = (face - p[i]) / q[i];
            if (t > 0.0f && t < 1.0f) ts[n++] = t;
        }
    }
    for (int i = 1; i < n; ++i) {  // at most eight values
        for (int j = i; j > 0 && ts[j - 1] > ts[j]; --j) std::swap(ts[j - 1], ts[j]);
    }
    float best = INFINITY;
    for (int k = 0; k + 1 < n; ++k) {
        const float ta = ts[k], tb = ts[k + 1];
        // No face is crossed inside a piece, so its midpoint tells for the whole piece which side
        // of each slab it is on.
        const float tm = 0.5f * (ta + tb);
        float A = 0.0f, B = 0.0f, C = 0.0f;
        for (int i = 0; i < 3; ++i) {
            const float v = p[i] + tm * q[i];
            float off;
            if (v > box.half[i])
                off = p[i] - box.half[i];
            else if (v < -box.half[i])
                off = p[i] + box.half[i];
            else
                continue;
            // Sums (off + t q)^2 over the axes outside the box as A t^2 + B t + C. With half
            // extent 1, p = 3 and q = -4 on one axis, the piece 0 to 0.5 has off = 2, so A = 16, B
            // = -16, C = 4 and the minimum is 0 at t = 0.5.
            A += q[i] * q[i];
            B += 2.0f * off * q[i];
            C += off * off;
        }
        float t = ta;
        // A stays 0 when the piece is inside the box or does not move along the axes that count;
        // the distance is then constant and any t serves.
        if (A > 0.0f) t = std::clamp(-B / (2.0f * A), ta, tb);
        // Rounding can push the quadratic slightly below zero, hence the floor.
        best = std::min(best, std::max(0.0f, (A * t + B) * t + C));
    }
    return best;
}

namespace {

// Works in A's frame and returns false at the first axis whose projections leave a gap; only when
// none does do the boxes overlap.
bool BoxBox(const WorldShape& A, const WorldShape& B) {
    constexpr float kEps = 1e-6f;
    float R[3][3], AbsR[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            R[i][j] = glm::dot(A.axis[i], B.axis[j]);
            // Nearly parallel edges give a cross product close to zero, where rounding alone could
            // look like a gap. The epsilon widens the radii a little, so such cases lean towards
            // overlap.
            AbsR[i][j] = std::fabs(R[i][j]) + kEps;
        }
    const vec3 tw = B.a - A.a;
    const float t[3] = {glm::dot(tw, A.axis[0]), glm::dot(tw, A.axis[1]), glm::dot(tw, A.axis[2])};
    const vec3& a = A.half;
    const vec3& b = B.half;
    for (int i = 0; i < 3; ++i) {
        const float ra = a[i], rb = b[0] * AbsR[i][0] + b[1] * AbsR[i][1] + b[2] * AbsR[i][2];
        if (std::fabs(t[i]) > ra + rb) return false;
    }
    for (int j = 0; j < 3; ++j) {
        const float ra = a[0] * AbsR[0][j] + a[1] * AbsR[1][j] + a[2] * AbsR[2][j], rb = b[j];
        if (std::fabs(t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j]) > ra + rb) return false;
    }
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            // Axis i of A crossed with axis j of B. Each box's own edge direction drops out,
            // leaving two terms a side. The axis is not normalised, which is fine because distance
            // and radii carry the same factor.
            const float ra = a[i1] * AbsR[i2][j] + a[i2] * AbsR[i1][j];
            const float rb = b[j1] * AbsR[i][j2] + b[j2] * AbsR[i][j1];
            if (std::fabs(t[i2] * R[i1][j] - t[i1] * R[i2][j]) > ra + rb) return false;
        }
    }
    return true;
}

}  // namespace

bool ShapesOverlap(const WorldShape& s, const WorldShape& t) {
    const bool sBox = s.kind == ShapeKind::Box, tBox = t.kind == ShapeKind::Box;
    if (sBox && tBox) return BoxBox(s, t);
    if (sBox) return SegmentBoxDistSq(t.a, t.b, s) <= t.radius * t.radius;
    if (tBox) return SegmentBoxDistSq(s.a, s.b, t) <= s.radius * s.radius;
    const float r = s.radius + t.radius;
    if (s.kind == ShapeKind::Sphere || t.kind == ShapeKind::Sphere) {
        // A point against a segment (or a point): cheaper than the general segment pair.
        const WorldShape& p = s.kind == ShapeKind::Sphere ? s : t;
        const WorldShape& q = s.kind == ShapeKind::Sphere ? t : s;
        const vec3 seg = q.b - q.a;
        const float len2 = glm::dot(seg, seg);
        // Two spheres give a zero-length segment, so u stays 0 and this becomes a centre-to-centre
        // test.
        const float u = len2 > 0.0f ? std::clamp(glm::dot(p.a - q.a, seg) / len2, 0.0f, 1.0f) : 0.0f;
        const vec3 d = p.a - (q.a + seg * u);
        return glm::dot(d, d) <= r * r;
    }
    return SegmentSegmentDistSq(s.a, s.b, t.a, t.b) <= r * r;
}

bool ShapeContains(const WorldShape& s, const vec3& point) {
    // The point is passed as a zero-length segment, and the distance is exactly 0 when no axis
    // lies outside the box.
    if (s.kind == ShapeKind::Box) return SegmentBoxDistSq(point, point, s) <= 0.0f;
    return SegmentSegmentDistSq(s.a, s.b, point, point) <= s.radius * s.radius;
}

}  // namespace munch
