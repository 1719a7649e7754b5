// The settings screen: three toggles (music, sound effects, vibration) labelled "ON"/"OFF" and a
// close button. Each toggle flips its stored switch and relabels all three buttons from the store.
// The screen is the only writer of the switches; the sound manager and the vibration gate read them
// each time they are about to play or vibrate, so a toggle stops nothing that is already playing.
#pragma once

#include "flow/stored_keys.h"
#include "platform/scene/component.h"
#include "platform/scene/registry.h"

namespace munch {

class TextLabel;

class SettingsPanelController : public Behaviour {
  public:
    static void Reflect(Reflector<SettingsPanelController>& r);

    static constexpr const char* kOnText = "ON";
    static constexpr const char* kOffText = "OFF";

    // --- engine callbacks ---
    void Start() override;

    // --- operations, bound to the screen's buttons ---
    void MusicButtonClick();
    void SFXButtonClick();
    void VibrationsButtonClick();
    void CrossButton();

  private:
    friend struct SettingsPanelAccess;  // tests read the cached flags through it
    // Re-reads the three switches and relabels the three buttons.
    void Refresh();
    // Stores the opposite of the cached `flag` under `key`, then refreshes.
    void Toggle(SwitchKey key, bool SettingsPanelController::*flag);
    bool IsMusicOn();
    bool IsSFXOn();
    bool IsVibrationsOn();

    TextLabel* musicBtnTxt = nullptr;       // label of the music button
    TextLabel* sfxBtnTxt = nullptr;         // label of the sound-effects button
    TextLabel* vibrationsBtnTxt = nullptr;  // label of the vibration button
    bool music = true;                      // music on, as last read from the store
    bool sfx = true;                        // sound effects on, as last read
    bool vibrations = true;                 // vibration on, as last read
};

}  // namespace munch
