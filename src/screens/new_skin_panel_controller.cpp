// Opening, fill sequence and buttons of the new-skin screen. The buttons themselves have no guard:
// a second press before the reload is stopped by the transition's full-screen cover, which takes
// every touch from the moment the restart fires.
#include "screens/new_skin_panel_controller.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "flow/game_manager.h"
#include "flow/stored_keys.h"
#include "platform/math.h"
#include "platform/scene/object.h"
#include "platform/scene/world.h"
#include "platform/services/store.h"
#include "platform/ui/elements.h"

namespace munch {

void NewSkinPanelController::Reflect(Reflector<NewSkinPanelController>& r) {
    r.field("radial", &NewSkinPanelController::radial)
        .field("radialSpeed", &NewSkinPanelController::radialSpeed)
        .field("fillImage", &NewSkinPanelController::fillImage)
        .field("claimButton", &NewSkinPanelController::claimButton)
        .field("continueButton", &NewSkinPanelController::continueButton)
        .field("fillImageSpeed", &NewSkinPanelController::fillImageSpeed)
        .field("skinImage", &NewSkinPanelController::skinImage)
        .field("percentText", &NewSkinPanelController::percentText);
    r.op("ClaimButton", &NewSkinPanelController::ClaimButton)
        .op("ContinueButton", &NewSkinPanelController::ContinueButton);
}

void NewSkinPanelController::FormatPercent(float fill, char (&out)[8]) {
    std::snprintf(out, sizeof out, "%d%%", static_cast<int>(fill * 100.0f));
}

// --- engine callbacks ---

void NewSkinPanelController::Awake() {
    if (const char* problem = Validate())
        LogError("screens: NewSkinPanelController on '" + object()->path() + "': " + problem);
}

void NewSkinPanelController::Start() {
    // The next skin's picture, clamped to the last one (the index itself may run past the list).
    const int s = ReadStored(GameStore(world()), keys::kLastSkin);
    const int n = static_cast<int>(skinImage.size());
    if (n > 0) fillImage->sprite = skinImage[static_cast<size_t>(s < n - 1 ? s + 1 : n - 1)];
    claimButton->SetActive(false);
    continueButton->SetActive(false);
    percentText->SetText("0%");
    StartCoroutine(FillImage());
}

void NewSkinPanelController::Update() {
    // A turn about the element's own z: no Euler round trip, so nothing drifts over a long visit.
    radial->setLocalRotation(radial->localRotation() *
                             EulerToQuat(vec3(0.0f, 0.0f, radialSpeed * Time::deltaTime())));
}

const char* NewSkinPanelController::Validate() const {
    if (skinImage.empty())
        return "'skinImage' is empty (expected one picture per skin: the screen shows the next skin's)";
    return nullptr;
}

// --- operations ---

void NewSkinPanelController::ClaimButton() {
    Store& store = GameStore(world());
    // Both or neither: a kill between them would keep the reset fill and lose the earned skin.
    store.Transaction([&] {
        WriteStored(store, keys::kLastFill, 0.0f);
        AddStored(store, keys::kLastSkin, 1);
    });
    GameManager::Instance->RestartGame();
}

void NewSkinPanelController::ContinueButton() {
    GameManager::Instance->RestartGame();
}

// --- the fill ---

void NewSkinPanelController::ShowPercent(float fill) {
    char buf[8];
    FormatPercent(fill, buf);
    percentText->SetText(std::string_view(buf));
}

Co NewSkinPanelController::FillImage() {
    Store& store = GameStore(world());
    const float f = ReadStored(store, keys::kLastFill);
    targetFill = f + 0.2f;
    fillImage->fillAmount = f;
    unlocked = false;
    if (targetFill >= 1.0f) {
        targetFill = 1.0f;
        unlocked = true;
    }
    ShowPercent(fillImage->fillAmount);
    co_await WaitForSeconds(kWaitSeconds);

    while (targetFill - fillImage->fillAmount >= kFillSnapGap) {
        float& fill = fillImage->fillAmount;
        fill += (targetFill - fill) * std::min(1.0f, Time::deltaTime() * fillImageSpeed);
        ShowPercent(fill);
        co_await NextFrame();
    }
    co_await NextFrame();

    GameManager::Instance->VibrateWithAmountAs(kFilledVibrationMs);
    WriteStored(store, keys::kLastFill, targetFill);
    fillImage->fillAmount = targetFill;
    if (unlocked)
        percentText->SetText("100%");
    else
        ShowPercent(fillImage->fillAmount);
    co_await WaitForSeconds(kWaitSeconds);

    (unlocked ? claimButton : continueButton)->SetActive(true);
    GameManager::Instance->VibrateWithAmountAs(kButtonVibrationMs);
}

MUNCH_REGISTER(NewSkinPanelController);

}  // namespace munch
