// The settings screen on the generated settings fixture: labels from the store, the toggles, the
// close button, the shared switch rule, toggles that stop nothing, and the switches as a new run
// (a new world on the same data folder) finds them: what plays and what vibrates.
#include <gtest/gtest.h>

#include "audio_fixture.h"
#include "flow/game_manager.h"
#include "flow/stored_keys.h"
#include "platform/sound/audio_source.h"

namespace munch::test {
namespace {

using nlohmann::json;

const std::string kPanel = "/Canvas/SettingsPanel";
const std::string kRows = kPanel + "/Card/Rows";
const std::string kMusicButton = kRows + "/MusicRow/MusicButton";
const std::string kSfxButton = kRows + "/SFXRow/SFXButton";
const std::string kVibrationsButton = kRows + "/VibrationsRow/VibrationsButton";
const std::string kClose = kPanel + "/Card/CloseButton";

struct Labels {
    std::string music, sfx, vibrations;
    bool operator==(const Labels&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Labels& l) {
    return os << "{" << l.music << ", " << l.sfx << ", " << l.vibrations << "}";
}
Labels Read(SoundWorld& w) {
    return {w.Text(kMusicButton + "/Label"), w.Text(kSfxButton + "/Label"),
            w.Text(kVibrationsButton + "/Label")};
}

SettingsPanelController& Panel(SoundWorld& w) {
    return *w.Find(kPanel)->Get<SettingsPanelController>();
}

// The settings fixture with a game manager (for the vibration gate) that leaves the screen shown.
json SettingsWithGameManager() {
    json scene = SettingsFixture();
    scene["objects"].push_back(
        {{"name", "GameManager"}, {"components", json::array({{{"type", "GameManager"}}})}});
    return scene;
}

TEST(SettingsScreen, FreshInstallShowsOnThreeTimesAndStoresNothing) {
    TempDir data, scenes;
    SoundWorld w(data.path());
    w.LoadScenes(scenes.path(), {SettingsFixture()});
    w.Step();
    EXPECT_EQ(Read(w), (Labels{"ON", "ON", "ON"}));
    for (const char* key : {keys::kMusic.name, keys::kSFX.name, keys::kVibrations.name})
        EXPECT_FALSE(w.store().Has(key)) << key;
}

struct ToggleRow {
    const char* button;
    const char* key;
    Labels afterOne;
};

TEST(SettingsScreen, EachToggleFlipsItsOwnSwitchAndRelabels) {
    const ToggleRow rows[] = {
        {"MusicRow/MusicButton", keys::kMusic.name, {"OFF", "ON", "ON"}},
        {"SFXRow/SFXButton", keys::kSFX.name, {"ON", "OFF", "ON"}},
        {"VibrationsRow/VibrationsButton", keys::kVibrations.name, {"ON", "ON", "OFF"}},
    };
    for (const ToggleRow& r : rows) {
        SCOPED_TRACE(r.key);
        TempDir data, scenes;
        SoundWorld w(data.path());
        w.LoadScenes(scenes.path(), {SettingsFixture()});
        w.Step();
        w.Press(kRows + "/" + r.button);
        EXPECT_EQ(w.store().GetInt(r.key, -1), 1);
        EXPECT_EQ(Read(w), r.afterOne);
        w.Press(kRows + "/" + r.button);
        EXPECT_EQ(w.store().GetInt(r.key, -1), 0);
        EXPECT_EQ(Read(w), (Labels{"ON", "ON", "ON"}));
        for (const char* other : {keys::kMusic.name, keys::kSFX.name, keys::kVibrations.name}) {
            if (std::string(other) != r.key) {
                EXPECT_FALSE(w.store().Has(other)) << other;
            }
        }
    }
}

TEST(SettingsScreen, CloseOnlyHidesAndReopeningDoesNotRefresh) {
    TempDir data, scenes;
    SoundWorld w(data.path());
    w.LoadScenes(scenes.path(), {SettingsFixture()});
    w.Step();
    w.Press(kClose);
    EXPECT_FALSE(w.Find(kPanel)->activeSelf());
    EXPECT_TRUE(w.store().Entries().empty());
    // Nothing but the screen writes the switches; a write behind its back shows only after a toggle.
    w.store().SetInt(keys::kSFX.name, 1);
    w.Find(kPanel)->SetActive(true);
    w.Step();
    EXPECT_EQ(Read(w), (Labels{"ON", "ON", "ON"}));
    w.Press(kVibrationsButton);
    EXPECT_EQ(Read(w), (Labels{"ON", "OFF", "OFF"}));
}

// The one rule of the three readers: 0 or absent is on, any other value is off.
TEST(SettingsScreen, AnyNonZeroStoredValueReadsOffEverywhere) {
    for (int stored : {1, 2, -1, 1000}) {
        SCOPED_TRACE("stored " + std::to_string(stored));
        TempDir data, scenes;
        SoundWorld w(data.path());
        w.store().SetInt(keys::kMusic.name, stored);
        w.store().SetInt(keys::kSFX.name, stored);
        w.store().SetInt(keys::kVibrations.name, stored);
        w.LoadScenes(scenes.path(), {SettingsWithGameManager()});
        w.Step(2);
        EXPECT_EQ(Read(w), (Labels{"OFF", "OFF", "OFF"}));
        EXPECT_FALSE(AudioManager::instance->IsPlaying("music")) << "the music cue respects the switch";
        AudioManager::instance->Play("tap");
        EXPECT_FALSE(AudioManager::instance->IsPlaying("tap"));
        GameManager::Instance->VibrateWithAmountAs(25);
        EXPECT_TRUE(w.services().vibration.requests().empty());
        // A toggle of an "off" switch turns it on.
        w.Press(kSfxButton);
        EXPECT_EQ(w.store().GetInt(keys::kSFX.name, -9), 0);
        EXPECT_EQ(Read(w), (Labels{"OFF", "ON", "OFF"}));
    }
}

TEST(SettingsScreen, APressBeforeTheScreensFirstFrameFlipsTheStoredSwitch) {
    TempDir data, scenes;
    SoundWorld w(data.path());
    w.store().SetInt(keys::kMusic.name, 1);
    w.LoadScenes(scenes.path(), {SettingsFixture()});
    ASSERT_FALSE(Panel(w).startCalled());
    Panel(w).MusicButtonClick();
    EXPECT_EQ(w.store().GetInt(keys::kMusic.name, -1), 0);
    EXPECT_EQ(w.Text(kMusicButton + "/Label"), "ON");
}

TEST(SettingsScreen, TogglingStopsNothingAndStartsNothing) {
    TempDir data, scenes;
    SoundWorld w(data.path());
    w.LoadScenes(scenes.path(), {SettingsFixture()});
    w.Step();
    AudioManager& m = *AudioManager::instance;
    ASSERT_TRUE(m.IsPlaying("music"));
    m.Play("win");
    SettingsPanelController& panel = Panel(w);
    panel.MusicButtonClick();  // the operations alone, without the scene's extra calls
    panel.SFXButtonClick();
    EXPECT_TRUE(SettingsPanelAccess::music(panel) == false && SettingsPanelAccess::sfx(panel) == false);
    EXPECT_TRUE(m.IsPlaying("music"));
    EXPECT_TRUE(m.IsPlaying("win"));
    w.Step();
    EXPECT_TRUE(m.IsPlaying("music"));

    m.StopAll();
    const uint64_t from = w.audio().playCount();
    panel.MusicButtonClick();
    panel.SFXButtonClick();
    EXPECT_TRUE(SettingsPanelAccess::music(panel) && SettingsPanelAccess::sfx(panel));
    w.Step();
    EXPECT_FALSE(m.IsPlaying("music"));
    EXPECT_TRUE(w.PlaysSince(from).empty());
}

// What a new run finds: the switches set through the screen in one world, then a new world over the
// same data folder (the way a restart of the application finds the store).
struct PersistRow {
    bool music, sfx, vibrations;  // on after the first run's presses
};

TEST(SettingsScreen, SwitchesSetInOneRunGovernWhatPlaysAndVibratesInTheNext) {
    const PersistRow rows[] = {
        {true, true, true},  {false, true, true},   {true, false, true},
        {true, true, false}, {false, false, false},
    };
    for (const PersistRow& r : rows) {
        SCOPED_TRACE(std::string("music ") + (r.music ? "on" : "off") + ", sfx " + (r.sfx ? "on" : "off") +
                     ", vibrations " + (r.vibrations ? "on" : "off"));
        TempDir data, scenes1, scenes2;
        {
            SoundWorld first(data.path());
            first.LoadScenes(scenes1.path(), {SettingsWithGameManager()});
            first.Step();
            if (!r.music) first.Press(kMusicButton);
            if (!r.sfx) first.Press(kSfxButton);
            if (!r.vibrations) first.Press(kVibrationsButton);
        }
        ASSERT_EQ(AudioManager::instance, nullptr) << "the manager lives as long as its world";
        SoundWorld next(data.path());
        next.LoadScenes(scenes2.path(), {SettingsWithGameManager()});
        next.Step(2);
        auto onOff = [](bool on) { return std::string(on ? "ON" : "OFF"); };
        EXPECT_EQ(Read(next), (Labels{onOff(r.music), onOff(r.sfx), onOff(r.vibrations)}));
        AudioManager& m = *AudioManager::instance;
        EXPECT_EQ(m.IsPlaying("music"), r.music);
        m.Play("tap");
        EXPECT_EQ(m.IsPlaying("tap"), r.sfx);
        m.Play("music");
        EXPECT_EQ(m.IsPlaying("music"), r.music);
        GameManager::Instance->VibrateWithAmountAs(25);
        EXPECT_EQ(next.services().vibration.requests(),
                  r.vibrations ? std::vector<int64_t>{25} : std::vector<int64_t>{});
    }
}

}  // namespace
}  // namespace munch::test
