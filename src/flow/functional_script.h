// Hook actions: operations that animation events and buttons of the scene call by name. It holds the
// only two scene loads of the game (the restart's reload of scene 0 and the onboarding redirect to
// scene 2) and the hooks through which a monster's model animation pauses itself. No game code calls
// these; the object carrying the monster hooks sits two levels below the monster's root.
#pragma once

#include "platform/scene/component.h"
#include "platform/scene/registry.h"

namespace munch {

class PlayerController;

class FunctionalScript : public Behaviour {
  public:
    static void Reflect(Reflector<FunctionalScript>& r);

    static constexpr int kRestartScene = 0;     // reloaded by every restart
    static constexpr int kOnboardingScene = 2;  // where levels 0 and 1 are sent

    void CheckLevel();
    void SetThisInactive();
    void DestroyThis();
    void ReloadScene();
    void ResetAnimLayer();
    void PauseAnim();

  private:
    // The monster controller of this object's grandparent, or nullptr.
    PlayerController* GrandparentMonster() const;
};

}  // namespace munch
