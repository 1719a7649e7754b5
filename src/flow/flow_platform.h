// The calls game flow and the camera make on components of other subsystems (animation trigger,
// text label, camera projection and field of view, the scene's main camera), gathered in one place
// so the flow's needs of the platform stay visible and a change of those interfaces lands here only.
#pragma once

#include <string_view>

#include "platform/anim/animator.h"
#include "platform/math.h"
#include "platform/render/camera.h"
#include "platform/scene/world.h"
#include "platform/ui/elements.h"

namespace munch {

inline void FlowSetTrigger(Animator& a, std::string_view name) {
    a.SetTrigger(name);
}
inline void FlowSetText(TextLabel& t, std::string_view text) {
    t.SetText(text);
}

inline float CameraFieldOfView(const Camera& c) {
    return c.fieldOfView;
}
inline void CameraSetFieldOfView(Camera& c, float degrees) {
    c.fieldOfView = degrees;
}
// x, y in 0..1 across the picture from the bottom-left, z the depth in front of the camera.
inline vec3 CameraWorldToViewport(const Camera& c, const vec3& world) {
    return c.WorldToViewportPoint(world);
}
// The scene's main camera, or nullptr.
inline Camera* MainCamera(World& world) {
    return Camera::Main(world);
}

}  // namespace munch
