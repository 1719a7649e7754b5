// A small level for the screen tests: the game and level managers, a player, three enemies, a nav
// surface with a ground renderer, three themes with their scenery, and every screen on one canvas,
// wired as the real scenes wire them (buttons bound by name), plus the real transition controller
// with its full-screen blocker. Scenes are JSON text written into one content folder per test binary
// (the animation library is process-wide); each test gets its own data folder.
#pragma once

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "flow/game_manager.h"
#include "flow/level_manager.h"
#include "platform/scene/world.h"
#include "platform/services/services_system.h"
#include "support/screen_paths.h"
#include "support/stepped_world.h"
#include "support/temp_dir.h"

namespace munch {

class Image;
class TextLabel;

namespace test {

// The content folder of this binary: the game's own screen animations, a monster controller, the
// coin icon template.
const std::string& ScreensContentDir();

// The level with every screen, as JSON, for tests to change before loading.
nlohmann::json ScreensScene();
// The same level as a bonus level, with the two score labels the in-game display reads there.
nlohmann::json BonusScene(const std::string& playerScore = "0", const std::string& botScore = "0");
// Materials the fixture's themes use ("screens_test_sky0".."2", "screens_test_ground0".."2").
void EnsureTestMaterials();

struct ScreensOptions {
    float frameSeconds = 1.0f / 60.0f;
    uint64_t seed = 11;
};

// A headless world with every engine subsystem a screen touches, over a data folder.
class ScreensWorld : public SteppedWorld {
  public:
    explicit ScreensWorld(const std::filesystem::path& dataDir, ScreensOptions options = {});

    // Writes `scene` under `name` as scene 0 and loads it now; throws SceneError on a bad scene.
    void Load(const nlohmann::json& scene, const std::string& name = "screens");

    // Game seconds of frames at the fixed frame time.
    void StepSeconds(float gameSeconds);

    Object* Find(const std::string& path) const;
    bool Active(const std::string& path) const;
    std::string Text(const std::string& path) const;
    Image& ImageAt(const std::string& path) const;
    template <class T>
    T& Get(const std::string& path) const {
        T* c = Find(path)->Get<T>();
        if (c == nullptr)
            throw std::runtime_error("screens tests: '" + path + "' lacks the component asked for");
        return *c;
    }
    GameManager& gm() const { return *GameManager::Instance; }
    LevelManager& lm() const { return *LevelManager::Instance; }

    // A whole press of the Button at `path` from code (down, up, click), as the bot does.
    void Press(const std::string& path);
    // A real touch on the centre of the element at `path`: down in one frame, up in the next.
    void Tap(const std::string& path);
    // Moves the first `n` enemies out of the enemy container, as swallows do when they begin.
    void EatEnemies(int n);
    // Vibration requests (milliseconds) since the last call.
    std::vector<int64_t> TakeVibrations();

  private:
    ScreensOptions options_;
};

// Canvas paths of the fixture.
namespace paths {
using test::kComplete;
using test::kFailed;
using test::kInGame;
using test::kNewSkin;
using test::kPopup;
using test::kSettings;
using test::kStart;
inline constexpr const char* kLevelLabel = "/Canvas/StartPanel/Level";
inline constexpr const char* kMarkers = "/Canvas/StartPanel/Row/Markers";
inline constexpr const char* kLeftPicture = "/Canvas/StartPanel/Row/Left";
inline constexpr const char* kRightPicture = "/Canvas/StartPanel/Row/Right";
inline constexpr const char* kPlay = "/Canvas/StartPanel/Play";
inline constexpr const char* kSettingsButton = "/Canvas/StartPanel/SettingsButton";
}  // namespace paths

}  // namespace test
}  // namespace munch
