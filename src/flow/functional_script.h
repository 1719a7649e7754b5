// Hook actions: operations that animation events and buttons of the scene call by name. It holds the
// only two scene loads of the game (the restart's reload, of scene 0 or after a regular win that
// makes the bonus due of scene 1, and the onboarding redirect to scene 2) and the hooks through which
// a monster's model animation pauses itself. No game code calls these; the object carrying the
// monster hooks sits two levels below the monster's root.
#pragma once

#include "platform/scene/component.h"
#include "platform/scene/registry.h"

namespace munch {

class PlayerController;

class FunctionalScript : public Behaviour {
  public:
    static void Reflect(Reflector<FunctionalScript>& r);

    static constexpr int kRestartScene = 0;     // reloaded by every restart but the one below
    static constexpr int kBonusScene = 1;       // loaded after the regular win that makes it due
    static constexpr int kOnboardingScene = 2;  // where levels 0 and 1 are sent

    void CheckLevel();
    void SetThisInactive();
    void DestroyThis();
    // Scene 0, or the bonus scene when this scene's level was a regular one, it was won, and the win
    // stored the count that makes the bonus due.
    void ReloadScene();
    // The scene ReloadScene loads now.
    int ReloadTarget();
    void ResetAnimLayer();
    void PauseAnim();

  private:
    // The monster controller of this object's grandparent, or nullptr.
    PlayerController* GrandparentMonster() const;
};

}  // namespace munch
