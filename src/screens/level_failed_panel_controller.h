// The level-failed screen: reports the failure when it opens and offers one retry, which restores
// normal game time and restarts through the transition. The store is left as it was, so the retry
// replays the same level.
#pragma once

#include "platform/scene/component.h"
#include "platform/scene/registry.h"

namespace munch {

class LevelFailedPanelController : public Behaviour {
  public:
    static void Reflect(Reflector<LevelFailedPanelController>& r);

    static constexpr int kRetryVibrationMs = 25;

    bool retryCalled = false;  // the retry was pressed: a second press does nothing (runtime)

    // --- engine callbacks ---
    void Start() override;

    // --- operations ---
    void RetryButton();
};

}  // namespace munch
