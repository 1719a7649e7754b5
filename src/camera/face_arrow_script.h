// The off-screen pointer: an arrow on the screen canvas that points at its monster while the monster
// is out of the main camera's view, placed on the ellipse through the midpoints of the screen edges.
// It reads the camera pose of the previous frame (it runs before the camera's late-frame move) and
// removes its own object once its monster has been caught.
#pragma once

#include "platform/scene/component.h"
#include "platform/scene/registry.h"

namespace munch {

class Image;
class Object;

class FaceArrowScript : public Behaviour {
  public:
    static void Reflect(Reflector<FaceArrowScript>& r);

    // --- tuning ---
    static constexpr float kRadiansToDegrees = 57.29578f;
    static constexpr float kDepthPastNear = 0.01f;  // world units in front of the near plane

    Object* goTarget = nullptr;  // the monster pointed at; carries a PlayerController

    // --- engine callbacks ---
    void Start() override;
    void Update() override;

  private:
    Image* rendere = nullptr;  // the arrow image on this object, found before the first frame
};

}  // namespace munch
