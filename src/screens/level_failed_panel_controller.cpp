// Opening and retry of the level-failed screen; the guard makes a double tap one restart.
#include "screens/level_failed_panel_controller.h"

#include "flow/game_manager.h"
#include "platform/scene/world.h"

namespace munch {

void LevelFailedPanelController::Reflect(Reflector<LevelFailedPanelController>& r) {
    // Kept at run time (a scene leaves them alone), registered so that the dump shows them.
    r.field("retryCalled", &LevelFailedPanelController::retryCalled);
    r.op("RetryButton", &LevelFailedPanelController::RetryButton);
}

void LevelFailedPanelController::Start() {
    GameManager::Instance->LevelFailedEvent();
    retryCalled = false;
}

void LevelFailedPanelController::RetryButton() {
    if (retryCalled) return;
    retryCalled = true;
    Time::SetTimeScale(1.0f);
    GameManager::Instance->VibrateWithAmountAs(kRetryVibrationMs);
    GameManager::Instance->RestartGame();
}

MUNCH_REGISTER(LevelFailedPanelController);

}  // namespace munch
