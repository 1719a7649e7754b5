// Headless worlds for the sound manager and settings tests, built by the app's platform assembly
// over the repository's content (sound table, animation controllers with the sound cues) and a
// fresh data folder per test, so stored switches never leak between tests. Scenes are JSON text
// written into the test's temporary folder and listed by absolute path.
#pragma once

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "audio/audio_manager.h"
#include "audio/settings_panel_controller.h"
#include "platform/scene/world.h"
#include "platform/services/services_system.h"
#include "platform/sound/audio_system.h"
#include "support/temp_dir.h"

namespace munch {

// Tests read private state through these (the classes name them as friends).
struct AudioManagerAccess {
    static std::vector<AudioManager::Sound>& sounds(AudioManager& m) { return m.sounds; }
};
struct SettingsPanelAccess {
    static bool music(const SettingsPanelController& s) { return s.music; }
    static bool sfx(const SettingsPanelController& s) { return s.sfx; }
    static bool vibrations(const SettingsPanelController& s) { return s.vibrations; }
};

namespace test {

// The repository's content folder.
std::string RepoContentDir();
// The content folder of this test binary: the repository's content when it has a scene list,
// otherwise a temporary folder linking every entry of it beside an empty scene list. One folder
// for the whole process, because the animation library is loaded once per content folder.
const std::string& AudioContentDir();
// Whether the repository has the real level scene (content/scenes/level.json and scenes.json).
bool HaveRealLevel();

nlohmann::json ReadJsonFile(const std::string& path);
// The settings-screen fixture written by tools/scenegen/audio.py.
nlohmann::json SettingsFixture();
// The sound manager object as tools/scenegen/audio.py makes it (taken from the fixture).
nlohmann::json SoundManagerObject();

class SoundWorld {
  public:
    explicit SoundWorld(const std::filesystem::path& dataDir);
    World& world() { return *world_; }
    Store& store() { return world_->system<ServicesSystem>()->store; }
    ServicesSystem& services() { return *world_->system<ServicesSystem>(); }
    AudioSystem& audio() { return *world_->system<AudioSystem>(); }

    // Writes each scene into `folder` and makes them the scene list, then loads scene 0 now.
    void LoadScenes(const std::filesystem::path& folder, const std::vector<nlohmann::json>& scenes);
    // Requests scene `index` and steps the frame in which it loads.
    void Reload(int index = 0);
    void Step(int frames = 1);

    Object* Find(const std::string& path) const;  // throws naming the path when absent
    std::string Text(const std::string& path) const;
    void Press(const std::string& path);
    // The first Button whose onClick calls operation `op`; throws when none does.
    Object* ButtonCalling(const std::string& op) const;
    // Sound names played since `fromCount` plays (AudioSystem::playCount), oldest first.
    std::vector<std::string> PlaysSince(uint64_t fromCount) const;
    // The manager's player of the record named `name` (the first such record).
    AudioSource* Source(const std::string& name) const;

  private:
    std::unique_ptr<World> world_;
};

}  // namespace test
}  // namespace munch
