// Perspective projection of a camera pose, shared by the Camera component, the renderer and headless
// code. Camera space is the scene's left-handed frame: +x right, +y up, +z forward (the view direction),
// so the viewport z of a point is its depth along the camera's forward axis. Points behind the camera
// get z <= 0 and mirrored x, y (the perspective divide by a negative depth), as callers expect.
#pragma once

#include "platform/math.h"

namespace munch {

struct Projection {
    vec3 position{0.0f};
    quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    float aspect = 720.0f / 1280.0f;  // width / height

    // World point to viewport point: x, y in 0..1 from the bottom-left of the picture, z = depth.
    vec3 WorldToViewport(const vec3& world) const;
    // Inverse of WorldToViewport for z > 0: the world point at depth z through viewport (x, y).
    vec3 ViewportToWorld(const vec3& viewport) const;

    // GL matrices: the view matrix maps world to camera space; the projection is left-handed with
    // clip w = depth, so no mirror is needed (and front faces keep their screen winding).
    mat4 ViewMatrix() const;
    mat4 ProjectionMatrix() const;
    // The field of view clamped to what a perspective can show (the follow camera may ask for more).
    float ClampedFieldOfView() const;
};

}  // namespace munch
