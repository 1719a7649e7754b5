// Toggles and labels of the settings screen. The cached flags mirror the store; every read goes
// through the one switch rule (0 = on, anything else = off) that the sound manager and the
// vibration gate use too, so a label never says "OFF" while the switch acts as on.
#include "audio/settings_panel_controller.h"

#include "flow/stored_keys.h"
#include "platform/scene/object.h"
#include "platform/scene/world.h"
#include "platform/services/store.h"
#include "platform/ui/elements.h"

namespace munch {

void SettingsPanelController::Reflect(Reflector<SettingsPanelController>& r) {
    r.field("musicBtnTxt", &SettingsPanelController::musicBtnTxt)
        .field("sfxBtnTxt", &SettingsPanelController::sfxBtnTxt)
        .field("vibrationsBtnTxt", &SettingsPanelController::vibrationsBtnTxt)
        // Kept at run time (a scene leaves them alone), registered so that the dump shows them.
        .field("music", &SettingsPanelController::music)
        .field("sfx", &SettingsPanelController::sfx)
        .field("vibrations", &SettingsPanelController::vibrations)
        .op("MusicButtonClick", &SettingsPanelController::MusicButtonClick)
        .op("SFXButtonClick", &SettingsPanelController::SFXButtonClick)
        .op("VibrationsButtonClick", &SettingsPanelController::VibrationsButtonClick)
        .op("CrossButton", &SettingsPanelController::CrossButton);
}

void SettingsPanelController::Start() {
    Refresh();
}

void SettingsPanelController::MusicButtonClick() {
    Toggle(keys::kMusic, &SettingsPanelController::music);
}
void SettingsPanelController::SFXButtonClick() {
    Toggle(keys::kSFX, &SettingsPanelController::sfx);
}
void SettingsPanelController::VibrationsButtonClick() {
    Toggle(keys::kVibrations, &SettingsPanelController::vibrations);
}

void SettingsPanelController::CrossButton() {
    object()->SetActive(false);
}

void SettingsPanelController::Toggle(SwitchKey key, bool SettingsPanelController::*flag) {
    // Clicks are dispatched when input is sampled, before the first-frame calls, so a button can be
    // pressed in the frame the screen opens: the flags are read first so the toggle flips the truth.
    if (!startCalled()) Refresh();
    WriteStored(GameStore(world()), key, !(this->*flag));
    Refresh();
}

void SettingsPanelController::Refresh() {
    music = IsMusicOn();
    sfx = IsSFXOn();
    vibrations = IsVibrationsOn();
    if (musicBtnTxt != nullptr) musicBtnTxt->SetText(music ? kOnText : kOffText);
    if (sfxBtnTxt != nullptr) sfxBtnTxt->SetText(sfx ? kOnText : kOffText);
    if (vibrationsBtnTxt != nullptr) vibrationsBtnTxt->SetText(vibrations ? kOnText : kOffText);
}

bool SettingsPanelController::IsMusicOn() {
    return ReadStored(GameStore(world()), keys::kMusic);
}
bool SettingsPanelController::IsSFXOn() {
    return ReadStored(GameStore(world()), keys::kSFX);
}
bool SettingsPanelController::IsVibrationsOn() {
    return ReadStored(GameStore(world()), keys::kVibrations);
}

MUNCH_REGISTER(SettingsPanelController);

}  // namespace munch
