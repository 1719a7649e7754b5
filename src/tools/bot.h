// The autoplay bot: plays the real game headless the way a player would. It steers only through the
// injected joystick axes and presses the screens' buttons by object path (found by the operation
// each button calls: TapToPlay, TapToClaim, ContinueButton...). Its decisions read the monsters'
// scores and positions from the game's classes (LevelManager, PlayerController). On a start screen it
// buys the cheapest skin its coins pay for in the skin shop, as a saving player would. RunAutoplay
// plays N levels through the whole flow on a fresh data folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/math.h"

namespace munch {

class World;
class Object;
class Button;
class LevelManager;
class PlayerController;
class SkinShopPanelController;

enum class LevelOutcome { Win, Loss, Timeout };
const char* LevelOutcomeName(LevelOutcome o);

struct LevelResult {
    int index = 0;        // 0-based count of levels played in this run
    int levelNumber = 0;  // the stored "CurrentLevel" when the level started
    int scene = 0;        // scene number it was played in (2 for the onboarding levels)
    LevelOutcome outcome = LevelOutcome::Timeout;
    double gameSeconds = 0.0;  // game time from the tap to play to the win or the catch
    int kills = 0;             // the player's swallows (a win: as its level-complete screen counted them)
    int coins = 0;             // coins the level paid (claimed on the level-complete screen)
    int score = 0;             // the player's final score
    int spent = 0;             // coins spent in the skin shop on this play's start screen
    int eater = 0;             // a loss: the score of the rival that caught the player, at the catch
};

struct AutoplayOptions {
    int levels = 10;
    uint64_t seed = 1;
    std::string contentDir;  // empty: found like the game finds it
    std::string dataDir;     // empty: a fresh temporary folder, removed at the end
    int startScene = 0;
    int startLevel = -1;  // >= 0: stored as "CurrentLevel" before the first load (tests)
    float frameSeconds = 1.0f / 60.0f;
    double timeoutSeconds = 300.0;            // game time per level before it counts as a timeout
    std::function<void(World&)> beforeFrame;  // tests: runs before each frame's bot decision
};

// Plays `options.levels` levels; `onLevel` hears each result as it is decided (the sub-command
// prints its lines from there). Throws on a bad scene or content file. With --verbose (the log's
// threshold at info) it also writes each swallow, each catch and the rivals left at a timeout as
// [info] lines, for balancing.
std::vector<LevelResult> RunAutoplay(const AutoplayOptions& options,
                                     const std::function<void(const LevelResult&)>& onLevel = {});

// "level 3  #3  win      62.4 s  kills 9  coins 190  score 31  spent    0" (one fixed-width line).
std::string FormatLevelLine(const LevelResult& r);
// Wins, losses, timeouts, median level time, total kills, coins earned and coins spent.
std::string FormatSummary(const std::vector<LevelResult>& results);

// The per-frame player. Call Think() before each World::Step.
class AutoplayBot {
  public:
    AutoplayBot(World& world, uint64_t seed);

    // Reads the scene, presses the button a player would press now, or sets the stick.
    void Think();

    enum class Phase { Menu, Playing, Won, Lost };
    Phase phase() const { return phase_; }
    // The level in play was just decided (won or lost) in the last Think(); cleared by the next.
    bool decidedThisFrame() const { return decided_; }
    double levelSeconds() const { return levelSeconds_; }
    int playerKills() const;
    int playerScore() const;
    // Coins spent in the skin shop since the bot was made.
    int coinsSpent() const { return coinsSpent_; }
    void NoteSceneLoaded();

  private:
    struct Seen {
        Object* object;
        PlayerController* pc;
        vec3 position;
        vec3 forward;
        float radius;
        int score;
        int worth;
        bool edible;
        bool threat;
    };
    bool PressIfShown(const char* op);
    bool PressIfShown(const char* op, int arg);
    // On a start screen: buys the cheapest skin the coins pay for, a press per call. False once there
    // is nothing (more) to buy in this scene.
    bool Shop();
    void Rescan();
    void Steer();

    World& world_;
    uint64_t rng_;
    Phase phase_ = Phase::Menu;
    bool decided_ = false;
    bool rescan_ = true;
    double levelSeconds_ = 0.0;
    int cooldownFrames_ = 0;
    std::vector<Button*> buttons_;
    std::vector<int> shownFrames_;  // frames each button has been shown without a break
    std::vector<Seen> seen_;
    std::vector<vec3> unseen_;  // enemies out of sight: only their direction is used
    Object* target_ = nullptr;
    int retargetFrames_ = 0;
    vec3 wander_{0.0f, 0.0f, 1.0f};
    float patrolAngle_ = 0.0f;
    std::unordered_map<uint64_t, int> lastSeenScore_;  // by object serial: a player remembers sizes
    SkinShopPanelController* shop_ = nullptr;          // this scene's skin shop
    bool shopDone_ = false;                            // nothing more to buy in this scene
    int shopFrames_ = 0;                               // frames spent shopping in this scene
    int coinsSpent_ = 0;
    int buyBalance_ = -1;  // the balance before a queued buy; its cost is counted at the next Think
};

}  // namespace munch
