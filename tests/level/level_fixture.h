// Scene 0 of content/ (content/scenes/level.json) in a headless world built the way the game builds
// it (CreateWorld, a shipped run: no development keys), stepped at the fixed 1/60 s frame time, over
// a data folder of its own. Each test gets a fresh folder, so stored keys never leak between tests.
// The tests skip when the scenes have not been generated.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "flow/game_manager.h"
#include "flow/level_manager.h"
#include "monsters/player_controller.h"
#include "platform/scene/world.h"
#include "platform/services/services_system.h"
#include "support/screen_paths.h"
#include "support/stepped_world.h"
#include "support/temp_dir.h"

namespace munch {

// The level manager's containers are private; the class names this struct as a friend.
struct LevelManagerAccess {
    static Object* enemyAIParent(LevelManager& l) { return l.enemyAIParent; }
    static Object* turtleAIParent(LevelManager& l) { return l.turtleAIParent; }
};
// The game manager's coin labels, for the same reason.
struct GameManagerAccess {
    static std::vector<TextLabel*>& coinsTexts(GameManager& g) { return g.coinsTexts; }
};

namespace test {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kFramesPerSecond = 60;

constexpr const char* kPlayButton = "/Canvas/StartPanel/PlayButton";
constexpr const char* kStartLevel = "/Canvas/StartPanel/Level";
constexpr const char* kStartCoins = "/Canvas/StartPanel/TopBar/Wallet/Coins";
constexpr const char* kCompleteCoins = "/Canvas/LevelCompletePanel/Wallet/Coins";
constexpr const char* kCompleteKills = "/Canvas/LevelCompletePanel/Card/Kills";
constexpr const char* kCompleteReward = "/Canvas/LevelCompletePanel/Card/Reward/Amount";
constexpr const char* kClaim = "/Canvas/LevelCompletePanel/Card/ClaimButton";
constexpr const char* kRetry = "/Canvas/LevelFailedPanel/Card/RetryButton";
constexpr const char* kConfetti = "/Main Camera/Confetti";
constexpr const char* kSettingsButton = "/Canvas/StartPanel/TopBar/SettingsButton";
constexpr const char* kMusic = "/Canvas/SettingsPanel/Card/Rows/MusicRow/MusicButton";
constexpr const char* kSfx = "/Canvas/SettingsPanel/Card/Rows/SFXRow/SFXButton";
constexpr const char* kSkinContinue = "/Canvas/NewSkinPanel/Card/ContinueButton";

// Past the onboarding levels, whose scene 0 sends the player elsewhere.
constexpr int kRegularLevel = 5;

std::string ContentDir();
bool SceneZeroExists();

class LevelWorld : public SteppedWorld {
  public:
    explicit LevelWorld(const std::filesystem::path& dataDir, uint64_t seed = 11,
                        float frameSeconds = kFrame);

    // Loads scene 0 now and runs its first frame.
    void Load();

    Object* Find(const std::string& path) const;      // throws naming the path when absent
    bool Active(const std::string& path) const;       // activeInHierarchy
    std::string Text(const std::string& path) const;  // its TextLabel's text
    // Presses the active button at `path` the way scripts and the bot do; throws when there is none.
    void Press(const std::string& path);
    // A finger tap on the centre of the element at `path` through the canvas (two frames).
    void Tap(const std::string& path);

    GameManager& gm() const;
    LevelManager& lm() const;
    PlayerController& player() const;
    Object* enemies() const { return LevelManagerAccess::enemyAIParent(lm()); }
    Object* turtles() const { return LevelManagerAccess::turtleAIParent(lm()); }
    // The controllers of a container's children.
    static std::vector<PlayerController*> Members(Object* container);

    // Recorded analytics progression events: (status, label).
    std::vector<std::pair<std::string, std::string>> Progressions();
    // Warnings and errors the world logged so far.
    std::vector<std::string> Problems() const;

  private:
};

}  // namespace test
}  // namespace munch
