// The onboarding hint over the stick: a hand that slides until the player's first touch of the
// stick, then hides for the rest of the scene. Only the onboarding scene carries one.
#pragma once

#include "platform/scene/component.h"
#include "platform/scene/registry.h"

namespace munch {

class SteerHint : public Behaviour {
  public:
    static void Reflect(Reflector<SteerHint>& r);

    void Update() override;
};

}  // namespace munch
