// The ring under a rival that tells at a glance what the contact rule says about it: edible (its score
// is not above the player's: ties go to the player) or dangerous (above: it can eat the player). Two
// materials of a colour-blind-safe pair that also differ in brightness, the same in every scene and
// in the onboarding's lesson. It only swaps the ring's material when the answer changes; it never
// touches a rule.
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
    Material* edibleMat = nullptr;      // rival's score at or below the player's
    Material* dangerMat = nullptr;      // rival's score above the player's

    void LateUpdate() override;
    // The rule the ring shows: true when the player's monster may eat a rival of `rivalScore`.
    static bool Edible(int rivalScore, int playerScore) { return rivalScore <= playerScore; }

  private:
    Material* shown_ = nullptr;
};

}  // namespace munch
