// The ring under a rival that tells at a glance whether the player can eat it: edible (its score is
// below the player's), even (equal: the player wins a tie, but one turtle changes that) or dangerous
// (above). Three materials from a colour-blind-safe set that also differ in brightness. It only
// swaps the ring's material when the answer changes; it never touches a rule.
#pragma once

#include "platform/scene/component.h"
#include "platform/scene/registry.h"

namespace munch {

class Material;
class MeshRenderer;
class PlayerController;

class RivalRing : public Behaviour {
  public:
    static void Reflect(Reflector<RivalRing>& r);

    PlayerController* rival = nullptr;  // the monster the ring sits under
    MeshRenderer* ring = nullptr;       // the ring's renderer
    Material* edibleMat = nullptr;      // rival's score below the player's
    Material* evenMat = nullptr;        // equal scores
    Material* dangerMat = nullptr;      // rival's score above the player's

    void LateUpdate() override;

  private:
    Material* shown_ = nullptr;
};

}  // namespace munch
