// Perspective projection math; see projection.h for the camera-space convention.
#include "platform/render/projection.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace munch {

float Projection::ClampedFieldOfView() const {
    return std::clamp(fieldOfView, 1.0f, 179.0f);
}

vec3 Projection::WorldToViewport(const vec3& world) const {
    const vec3 c = glm::inverse(rotation) * (world - position);
    const float halfH = std::tan(glm::radians(ClampedFieldOfView()) * 0.5f);
    const float halfW = halfH * aspect;
    // A point exactly in the camera plane has no projection; nudge the divide so the result stays
    // finite and keeps its side (z stays exactly 0, which callers treat as "not in front").
    float depth = c.z;
    if (std::fabs(depth) < 1e-6f) depth = depth < 0.0f ? -1e-6f : 1e-6f;
    const float x = 0.5f + 0.5f * c.x / (depth * halfW);
    const float y = 0.5f + 0.5f * c.y / (depth * halfH);
    return vec3(x, y, c.z);
}

vec3 Projection::ViewportToWorld(const vec3& v) const {
    const float halfH = std::tan(glm::radians(ClampedFieldOfView()) * 0.5f);
    const float halfW = halfH * aspect;
    const vec3 c((v.x - 0.5f) * 2.0f * v.z * halfW, (v.y - 0.5f) * 2.0f * v.z * halfH, v.z);
    return position + rotation * c;
}

mat4 Projection::ViewMatrix() const {
    const mat4 camToWorld = glm::translate(mat4(1.0f), position) * glm::mat4_cast(rotation);
    return glm::inverse(camToWorld);
}

mat4 Projection::ProjectionMatrix() const {
    return glm::perspectiveLH_NO(glm::radians(ClampedFieldOfView()), aspect, nearClip, farClip);
}

}  // namespace munch
