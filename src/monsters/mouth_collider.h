// A monster's mouth: a trigger volume on a direct child of the monster's root. Every volume that enters
// it is handed to the owning controller, which judges the contact; the mouth itself decides nothing.
// Its depth (local z scale) follows the level index, floored so that high levels keep a usable mouth.
#pragma once

#include "platform/scene/component.h"
#include "platform/scene/registry.h"

namespace munch {

class Collider;
class PlayerController;

class MouthCollider : public Behaviour {
  public:
    static void Reflect(Reflector<MouthCollider>& r);

    // Smallest share of the scene's local z scale the level formula may leave.
    static constexpr float kMinDepthShare = 0.2f;

    PlayerController* pc = nullptr;  // the monster owning this mouth (the parent's controller)

    void Start() override;
    void OnTriggerEnter(Collider& other) override;
};

}  // namespace munch
