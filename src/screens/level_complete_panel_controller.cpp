// Opening, bar, wallet bump and claim of the level-complete screen. The bar's thirds are 0.33 and
// 0.66 exactly (two-digit values, not 1/3 and 2/3); the claim guard is the only one on this screen.
#include "screens/level_complete_panel_controller.h"

#include <algorithm>
#include <string>

#include "flow/game_manager.h"
#include "flow/level_manager.h"
#include "monsters/player_controller.h"
#include "platform/scene/object.h"
#include "platform/scene/world.h"
#include "platform/ui/elements.h"
#include "screens/coins_reward.h"

namespace munch {

void LevelCompletePanelController::Reflect(Reflector<LevelCompletePanelController>& r) {
    r.field("killsText", &LevelCompletePanelController::killsText)
        .field("rewardCashText", &LevelCompletePanelController::rewardCashText)
        .field("coinsReward", &LevelCompletePanelController::coinsReward)
        .field("cashWallet", &LevelCompletePanelController::cashWallet)
        .field("lerpSpeed", &LevelCompletePanelController::lerpSpeed)
        .positive()
        .field("claimText", &LevelCompletePanelController::claimText)
        .field("leftProgress", &LevelCompletePanelController::leftProgress)
        .field("rightProgress", &LevelCompletePanelController::rightProgress)
        .field("fillImage", &LevelCompletePanelController::fillImage)
        .field("fillImageSpeed", &LevelCompletePanelController::fillImageSpeed)
        .positive();
    // Kept at run time (a scene leaves them alone), registered so that the dump shows them.
    r.field("currentProgress", &LevelCompletePanelController::currentProgress)
        .field("kills", &LevelCompletePanelController::kills)
        .field("claimed", &LevelCompletePanelController::claimed);
    r.op("TapToClaim", &LevelCompletePanelController::TapToClaim);
}

// --- engine callbacks ---

void LevelCompletePanelController::Start() {
    GameManager& gm = *GameManager::Instance;
    gm.LevelCompletedEvent();
    multiplyValue = 1.0f;
    // Without a level manager or a player the kill count falls back to 0, so the label still gets
    // a number.
    const PlayerController* player = LevelManager::Instance ? LevelManager::Instance->playerObj : nullptr;
    kills = player != nullptr ? player->kills : 0;
    killsText->SetText(std::to_string(kills));
    rewardCashText->SetText(std::to_string(Reward()));
    claimed = false;
    claimText->SetActive(true);
    // A bonus level skips the theme bar, so its fill and sprites stay as they were.
    if (!gm.isBonus) SetProgress();
}

void LevelCompletePanelController::Update() {
    cashWallet->setLocalScale(vec3(multiplyValue));
    multiplyValue += (1.0f - multiplyValue) * std::min(1.0f, Time::deltaTime() * lerpSpeed);
}

// --- operations ---

void LevelCompletePanelController::TapToClaim() {
    if (claimed) return;
    // Set before anything is paid, so a repeated tap returns early and cannot pay twice.
    claimed = true;
    claimText->SetActive(false);
    // Paid before any coin icon lands: the flight is only a picture of it.
    GameManager::Instance->IncreaseTotalCoinsBy(Reward());
    coinsReward->Animate();
    // The hand-over runs on its own timer and does not wait for the coins to land.
    StartCoroutine(ClaimLoadScene());
}

// --- the theme bar ---

void LevelCompletePanelController::SetProgress() {
    // The last third is the default: any currentProgress other than 0 or 1 fills from 0.66 to 1.
    float start = 0.66f, end = 1.0f;
    if (currentProgress == 0) {
        start = 0.0f;
        end = 0.33f;
    } else if (currentProgress == 1) {
        start = 0.33f;
        end = 0.66f;
    }
    StartCoroutine(FillImageCr(start, end));
}

Co LevelCompletePanelController::FillImageCr(float start, float end) {
    // Set ahead of the delay so the bar waits at its starting third.
    fillImage->fillAmount = start;
    leftProgress->sprite = left;
    rightProgress->sprite = right;
    co_await WaitForSeconds(kFillDelaySeconds);
    // Each step covers a share of the remaining gap, so the steps shrink: from 0.33 towards 0.66
    // at a factor of 0.1, the first adds 0.033. The loop therefore stops at a small gap, and the
    // last line sets the exact end.
    while (end - fillImage->fillAmount >= kFillSnapGap) {
        fillImage->fillAmount +=
            (end - fillImage->fillAmount) * std::min(1.0f, Time::deltaTime() * fillImageSpeed);
        co_await NextFrame();
    }
    co_await NextFrame();
    fillImage->fillAmount = end;
}

Co LevelCompletePanelController::ClaimLoadScene() {
    co_await WaitForSeconds(kHandOverSeconds);
    GameManager::Instance->newSkinPanel->SetActive(true);
    // Kept last because hiding this object also stops its running sequences, this one included.
    object()->SetActive(false);
}

MUNCH_REGISTER(LevelCompletePanelController);

}  // namespace munch
