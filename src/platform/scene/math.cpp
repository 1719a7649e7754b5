// Euler angles, look rotations and interpolation helpers of platform/math.h.
// Euler order Z, then X, then Y (yaw last) means q = qY * qX * qZ; extraction reads the rotation
// matrix R = Ry * Rx * Rz, whose row 1 column 2 is -sin(x), with a separate branch at gimbal lock.
#include "platform/math.h"

#include <algorithm>
#include <cmath>

namespace munch {

namespace {
float Wrap360(float deg) {
    // fmod is exact and gives back any value of magnitude below 360 (the angles of QuatToEuler).
    float d = deg > -360.0f && deg < 360.0f ? deg : std::fmod(deg, 360.0f);
    if (d < 0.0f) d += 360.0f;
    if (d >= 360.0f) d -= 360.0f;
    return d;
}
}  // namespace

namespace {
// glm::angleAxis, with the sine and cosine of a zero half angle taken as the values the library
// returns for them (sin(+-0) = +-0, cos(+-0) = 1): animated rotations mostly turn about one axis.
quat AngleAxis(float angle, const vec3& axis) {
    const float h = angle * 0.5f;
    float s = h, c = 1.0f;
    if (h != 0.0f) {
        s = std::sin(h);
        c = std::cos(h);
    }
    return quat(c, axis * s);
}
}  // namespace

quat EulerToQuat(const vec3& degrees) {
    const vec3 r = glm::radians(degrees);
    const quat qx = AngleAxis(r.x, vec3(1, 0, 0));
    const quat qy = AngleAxis(r.y, vec3(0, 1, 0));
    const quat qz = AngleAxis(r.z, vec3(0, 0, 1));
    return glm::normalize(qy * qx * qz);
}

vec3 QuatToEuler(const quat& q) {
    const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    // glm is column-major: m[c][r] is row r, column c.
    const float m12 = m[2][1];
    const float sx = std::clamp(-m12, -1.0f, 1.0f);
    float x, y, z;
    if (std::fabs(sx) < 0.99999f) {
        x = std::asin(sx);
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Gimbal lock: only y + z (or y - z) is defined; put it all in y.
        x = sx > 0 ? glm::half_pi<float>() : -glm::half_pi<float>();
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0.0f;
    }
    return vec3(Wrap360(glm::degrees(x)), Wrap360(glm::degrees(y)), Wrap360(glm::degrees(z)));
}

quat LookRotation(const vec3& forward, const vec3& up) {
    const float len = glm::length(forward);
    if (!(len > 1e-6f)) return quat(1, 0, 0, 0);
    const vec3 f = forward / len;
    vec3 u = up;
    if (glm::length(glm::cross(f, u)) < 1e-6f) {
        // Forward along the up hint: any perpendicular up will do; pick one deterministically.
        u = std::fabs(f.y) < 0.9f ? vec3(0, 1, 0) : vec3(0, 0, 1);
        if (glm::length(glm::cross(f, u)) < 1e-6f) u = vec3(1, 0, 0);
    }
    return glm::normalize(glm::quatLookAtLH(f, glm::normalize(u)));
}

vec3 MoveTowards(const vec3& current, const vec3& target, float maxDelta) {
    const vec3 d = target - current;
    const float dist = glm::length(d);
    if (dist <= maxDelta || dist < 1e-9f) return target;
    return current + d / dist * maxDelta;
}

float Lerp(float a, float b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return a + (b - a) * t;
}

vec3 Lerp(const vec3& a, const vec3& b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return a + (b - a) * t;
}

quat Slerp(const quat& a, const quat& b, float t) {
    return glm::normalize(glm::slerp(a, b, std::clamp(t, 0.0f, 1.0f)));
}

quat Nlerp(const quat& a, const quat& b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    quat bb = glm::dot(a, b) < 0.0f ? -b : b;
    return glm::normalize(
        quat(a.w + (bb.w - a.w) * t, a.x + (bb.x - a.x) * t, a.y + (bb.y - a.y) * t, a.z + (bb.z - a.z) * t));
}

}  // namespace munch
