// Opening, award-light turn and close of the theme popup; it stores nothing.
#include "screens/skin_popup_controller.h"

#include "flow/stored_keys.h"
#include "platform/math.h"
#include "platform/scene/object.h"
#include "platform/scene/world.h"
#include "platform/services/store.h"
#include "platform/ui/elements.h"

namespace munch {

// Shows the theme at the stored environment index and turns the light behind it until the popup is
// closed. Start reads the index once and fills in picture and name, so a later change of the
// stored value does not alter an open popup. Validate's message is logged by Awake, while Start
// guards itself against the empty list.
void SkinPopupController::ThemeDetails::Reflect(Reflector<ThemeDetails>& r) {
    r.field("displayImage", &ThemeDetails::displayImage).field("themeName", &ThemeDetails::themeName);
}

void SkinPopupController::Reflect(Reflector<SkinPopupController>& r) {
    r.field("awardLight", &SkinPopupController::awardLight)
        .field("awardLightSpeed", &SkinPopupController::awardLightSpeed)
        .field("themeNameTxt", &SkinPopupController::themeNameTxt)
        .field("displayImg", &SkinPopupController::displayImg)
        .field("themeData", &SkinPopupController::themeData);
    r.op("ClaimButton", &SkinPopupController::ClaimButton);
}

void SkinPopupController::Awake() {
    if (const char* problem = Validate())
        LogError("screens: SkinPopupController on '" + object()->path() + "': " + problem);
}

void SkinPopupController::Start() {
    const int n = static_cast<int>(themeData.size());
    if (n == 0) return;  // rejected at load; built in code, logged in Awake
    int e = ReadStored(GameStore(world()), keys::kEnvironmentProgress);
    // An index past the list shows the last theme: with 4 entries a stored 6 becomes 3. The stored
    // value itself is not changed.
    if (e >= n - 1) e = n - 1;
    const ThemeDetails& theme = themeData[static_cast<size_t>(e)];
    displayImg->sprite = theme.DisplayImage();
    themeNameTxt->SetText(theme.ThemeName());
}

void SkinPopupController::Update() {
    // Scaling by the frame time keeps the rate independent of the frame rate: 90 degrees per
    // second over 0.02 seconds turns 1.8 degrees.
    awardLight->setLocalRotation(awardLight->localRotation() *
                                 EulerToQuat(vec3(0.0f, 0.0f, awardLightSpeed * Time::deltaTime())));
}

const char* SkinPopupController::Validate() const {
    if (themeData.empty())
        return "'themeData' is empty (expected one entry per environment theme: the popup shows the new one)";
    return nullptr;
}

// Closing only deactivates the popup's own object; no reward is given here.
void SkinPopupController::ClaimButton() {
    object()->SetActive(false);
}

MUNCH_REGISTER(SkinPopupController);
MUNCH_REGISTER_NAMED(SkinPopupController::ThemeDetails, ThemeDetails);

}  // namespace munch
