// The scene-wide level manager: the two containers whose children are the living monsters, the win
// test (the enemy container empty for more than 2.5 s of game time), the completion and death
// sequences, the AI's target pickers, the growth tuning other behaviours read, and the tiny-monster
// spawner (cadence by level, placement at a waypoint out of the main camera's view), and the level
// table that sets up each band of regular levels.
#pragma once

#include <vector>

#include "platform/math.h"
#include "platform/scene/component.h"
#include "platform/scene/coroutine.h"
#include "platform/scene/object.h"
#include "platform/scene/registry.h"

namespace munch {

class PlayerController;

// One band of the difficulty curve: how the regular level is set up from level `from` on, until the
// next row. The level manager applies it before the first frame; every rule of play stays the same.
struct LevelRow {
    static void Reflect(Reflector<LevelRow>& r);

    int from = 2;                 // first level of the band
    int rivals = 12;              // rivals kept; the scene's later ones leave before the first frame
    float rivalMoveSpeed = 0.8f;  // forward push, world units/s (x1.5 at each evolution)
    float rivalNavSpeed = 1.1f;   // the navigation agent's top speed, world units/s
    float startRadius = 12.0f;    // rivals start on this circle around the island's centre,
    float startArc = 150.0f;      // spread over +-startArc degrees about the side away from the player
    float huntShare = 0.3f;       // share of a small rival's new targets that are turtles
    int turtles = 50;             // turtles kept in the crowd (the first ones of the container)
};

class LevelManager : public Behaviour {
  public:
    static void Reflect(Reflector<LevelManager>& r);

    // --- tuning ---
    static constexpr float kGraceSeconds = 2.5f;   // emptiness before the level counts as won
    static constexpr int kTinyMonsterFloor = 5;    // fewer turtles than this are always restored
    static constexpr int kUnrenderedLastStep = 8;  // GetUnrenderedWavepoint's steps go 0, 2, .. 8

    // The scene-wide instance, set at creation.
    static LevelManager* Instance;

    // --- fields, in declared order ---
    bool levelStarted = false;    // the tap to play happened; never reset
    bool levelCompleted = false;  // the completion sequence started; never reset
    bool levelFailed = false;     // nothing sets or reads it
  private:
    std::vector<Object*> wavepoints;   // where monsters roam and turtles appear; at least one
    Object* enemyAIParent = nullptr;   // enemy container: each child is one living enemy
    Object* turtleAIParent = nullptr;  // turtle container: each child is one tiny monster
  public:
    int maxSizeLevel = 10;                   // growth cap (score)
    float sizeFactor = 0.25f;                // scale added per growth step
    float sizeIncreaseFOVIncrement = 10.0f;  // degrees added to the camera's target per growth step
    // 0: no growth step past maxSizeLevel. p in (0, 1]: steps go on past it, each adding
    // sizeFactor x (maxSizeLevel / score)^(1 - p), so the target scale rises like score^p there and
    // size keeps telling strength at every score.
    float pastCapGrowth = 0.0f;

  private:
    Object* confettiGO = nullptr;  // win confetti, hidden at start
  public:
    float clampLength = 5.0f;               // radius of the arena sphere, world units
    PlayerController* playerObj = nullptr;  // the player's monster
  private:
    int totalEnemies = 0;  // enemies when the level began
  public:
    Object* pinkExplosionGO = nullptr;  // evolution puff templates, by monster colour
    Object* purpleExplosionGO = nullptr;
    Object* greenExplosionGO = nullptr;

  private:
    Object* tinyMonsterPrefab = nullptr;  // the turtle template the spawner copies
    float counter = 0.0f;                 // game seconds the enemy container has been empty
    int counter_Internal = 0;             // cadence consultations (turtles swallowed)
    int totalDivident = 0;                // turtles when the level began; nothing reads it
  public:
    // The difficulty curve (empty: the scene is played as it stands) and what its row sets for the AI:
    // the share of a small enemy's new targets that are turtles (levels 0 and 1 roam waypoints only).
    std::vector<LevelRow> levelTable;
    float smallHuntShare = 0.3f;

    // Bench-arena only (munch bench-arena): the bench replaces every swallowed monster itself, so
    // the player's catch starts no death sequence and the spawner makes no turtles. Never set in a
    // game scene.
    bool benchRespawn = false;

  public:
    ~LevelManager() override;

    // --- engine callbacks ---
    void Awake() override;
    void Start() override;
    void Update() override;

    // The two containers (the autoplay bot and the arena bench read them).
    Object* enemyContainer() const { return enemyAIParent; }
    Object* turtleContainer() const { return turtleAIParent; }

    // --- flow ---
    // Right after the tap to play set levelStarted: the camera takes its in-play pose.
    void GameStarted();
    int GetTotalPlayers();
    int GetRemainingEnemies();
    // The player's monster was caught: starts one death sequence per call.
    void PlayerDead();

    // --- target pickers ---
    Object* GetWavepoint();
    Object* GetBot();
    Object* GetTurtle();
    Object* GetLessEvolutedBot();

    // --- tiny-monster spawner ---
    // Counts one swallowed turtle and says whether a new one is due.
    bool VerifyInstantiation();
    // Creates one turtle at a waypoint out of view, under the turtle container.
    void InstantiateTimeMonster();

    // The cadence modulus for a level (every m-th swallow above the floor creates a turtle).
    static int CadenceModulus(int level);

    // --- the difficulty curve ---
    // The row that applies to `level`: the last whose `from` is at most `level`; nullptr if none.
    const LevelRow* RowFor(int level) const;
    // Where the k-th of n rivals starts under `row`, for a player starting at `player`.
    static vec3 RivalStart(const LevelRow& row, int k, int n, const vec3& player);
    const char* Validate() const override;

    // The scale a growth step adds to a monster of score `scoreBefore`: sizeFactor below
    // maxSizeLevel; from there on no step (negative), or the diminishing step of pastCapGrowth.
    float GrowthStepSize(int scoreBefore) const;

  private:
    friend struct LevelManagerAccess;  // tests reach the private state through it

    bool IsLevelCompleted();
    void ApplyLevelRow();
    void Retire(Object* monster);
    Object* GetUnrenderedWavepoint(int iterations);
    Co LevelCompleteCr();
    Co PlayerDeadCr();
};

}  // namespace munch
