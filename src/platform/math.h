// Math types shared by the engine and the game: glm vectors and quaternions, and a colour type.
// Axes: +x right, +y up, +z forward (a left-handed frame, like the scene files); the renderer mirrors
// z into GL's eye space. Rotations are unit quaternions; Euler angles are degrees, applied in Z, X, Y order
// (yaw last), the convention scene files and the game's "local Euler angles" use.
#pragma once

// glm's default member names stay on (x/y/z/w and r/g/b/a): Color is read as .r .g .b .a.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

namespace munch {

using glm::mat4;
using glm::quat;
using glm::vec2;
using glm::vec3;
using glm::vec4;

// Linear RGBA in 0..1; scene files write colours as "#RRGGBB", "#RRGGBBAA" or [r, g, b, a].
using Color = glm::vec4;

// Quaternion from Euler angles in degrees (rotation about Z, then X, then Y).
quat EulerToQuat(const vec3& degrees);
// Euler angles in degrees (each in [0, 360)) of a rotation, inverse of EulerToQuat.
vec3 QuatToEuler(const quat& q);
// Rotation whose forward (+z) axis points along `forward`, with `up` as the up hint.
quat LookRotation(const vec3& forward, const vec3& up = vec3(0, 1, 0));
// Moves `current` towards `target` by at most `maxDelta`, never past it.
vec3 MoveTowards(const vec3& current, const vec3& target, float maxDelta);
// Linear interpolation with t clamped to [0, 1].
float Lerp(float a, float b, float t);
vec3 Lerp(const vec3& a, const vec3& b, float t);
// Spherical interpolation with t clamped to [0, 1].
quat Slerp(const quat& a, const quat& b, float t);
// Normalised linear interpolation of rotations, t clamped to [0, 1] (shortest way).
quat Nlerp(const quat& a, const quat& b, float t);

}  // namespace munch
