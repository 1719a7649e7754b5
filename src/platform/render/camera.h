// The Camera component: a perspective view from its object's world pose. Conversions follow the
// game's conventions: viewport x, y in 0..1 from the bottom-left of the picture and z the depth in
// front of the camera (<= 0 behind it); screen points are canvas points (origin bottom-left, y up).
// The aspect comes from the world's screen record, so all of this works headless.
#pragma once

#include "platform/render/projection.h"
#include "platform/scene/component.h"
#include "platform/scene/registry.h"

namespace munch {

class Camera : public Component {
  public:
    static void Reflect(Reflector<Camera>& r);

    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;

    // The scene's main camera: the first active one tagged "MainCamera", else the first active one,
    // of the current world; nullptr when there is none.
    static Camera* main();
    static Camera* Main(World& world);

    float aspect() const;
    Projection projection() const;
    vec3 WorldToViewportPoint(const vec3& world) const;
    vec3 ViewportToWorldPoint(const vec3& viewport) const;
    // Viewport (0..1) to canvas points; z passes through.
    vec3 ViewportToScreenPoint(const vec3& viewport) const;
    vec3 ScreenToViewportPoint(const vec3& screenPoint) const;
    vec3 WorldToScreenPoint(const vec3& world) const;

    void OnAttach() override;
    void OnDetach() override;
};

}  // namespace munch
