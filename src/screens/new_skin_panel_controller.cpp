// Opening, fill sequence and buttons of the new-skin screen. Each button counts one press until the
// reload: the transition's full-screen cover stops a second touch, but presses by path (a script,
// the bot, a replay) and keys do not go through it.
#include "screens/new_skin_panel_controller.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "flow/game_manager.h"
#include "flow/stored_keys.h"
#include "flow/wardrobe.h"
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
        .positive()
        .field("skinImage", &NewSkinPanelController::skinImage)
        .field("percentText", &NewSkinPanelController::percentText);
    // Kept at run time (a scene leaves them alone), registered so that the dump shows them.
    r.field("targetFill", &NewSkinPanelController::targetFill)
        .field("unlocked", &NewSkinPanelController::unlocked);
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

int NewSkinPanelController::NextFreeSkin() const {
    // The skin a claim unlocks: the lowest not yet owned (skin LastSkin + 1 when nothing was bought),
    // or the last picture once every skin is owned.
    const int n = static_cast<int>(std::min<size_t>(skinImage.size(), kMaxSkins));
    const int next = LowestSkinNotOwned(ReadOwnedSkins(GameStore(world()), n), n);
    return next >= 0 ? next : n - 1;
}

void NewSkinPanelController::Start() {
    if (!skinImage.empty()) fillImage->sprite = skinImage[static_cast<size_t>(NextFreeSkin())];
    claimButton->SetActive(false);
    continueButton->SetActive(false);
    claimCalled = continueCalled = false;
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
    if (claimCalled) return;
    claimCalled = true;
    // One transaction: a kill in the middle would keep the reset fill and lose the earned skin.
    ClaimFreeSkin(GameStore(world()), static_cast<int>(std::min<size_t>(skinImage.size(), kMaxSkins)));
    GameManager::Instance->RestartGame();
}

void NewSkinPanelController::ContinueButton() {
    if (continueCalled) return;
    continueCalled = true;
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
    targetFill = NextSkinFill(f);
    unlocked = targetFill >= 1.0f;
    fillImage->fillAmount = f;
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
