// Small headless levels for the monster tests: a game manager with its screens, a level manager with
// the two containers and waypoints, the follow camera, the player's monster and any number of enemies
// and turtles built from one monster arrangement (body volume tagged "Monster", mouth child with its
// volume and MouthCollider, three form models with animators, pathOne, the mouth anchors). Scenes
// are JSON text built here and written into one content folder shared by the test binary.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "flow/game_manager.h"
#include "flow/level_manager.h"
#include "monsters/player_controller.h"
#include "platform/math.h"
#include "platform/scene/world.h"
#include "platform/services/services_system.h"
#include "support/stepped_world.h"

namespace munch {

// Tests reach the controller's private steps through this (the class names it as a friend).
struct PlayerControllerAccess {
    static void IncreaseSize(PlayerController& p, bool fov) { p.IncreaseSize(fov); }
    static void IncreaseSizeNoScore(PlayerController& p, bool fov) { p.IncreaseSize(fov, false); }
    static Object* GetMouthPos(PlayerController& p) { return p.GetMouthPos(); }
    static Animator* GetCurrentAnimator(PlayerController& p) { return p.GetCurrentAnimator(); }
    static void DDDDD(PlayerController& p) { p.DDDDD(); }
    static void EvolveToFat(PlayerController& p) { p.EvolveToFat(); }
    static void InstantiatePuff(PlayerController& p) { p.InstantiatePuff(); }
    static void ReduceSizee(PlayerController& p) { p.StartCoroutine(p.ReduceSizee()); }
};

namespace test {

struct MonsterSpec {
    std::string id;                // object id and name
    std::string kind = "enemyAI";  // player, enemyAI, eatableMonster
    std::string color = "pink";    // or a number for a colour outside the three
    vec3 position{0.0f};
    float yaw = 0.0f;  // degrees
    float scale = 0.5f;
    int baseScore = 0;
    bool nav = false;                                 // a navigation agent on the root
    bool trail = false;                               // a trail object following it (also its referenceTrail)
    bool label = false;                               // a score label above it
    nlohmann::json extra = nlohmann::json::object();  // more PlayerController fields
    // moveSpeed 0 from the first frame: set after the load, since a scene file needs a speed > 0.
    bool standsStill = false;
};

struct LevelSpec {
    bool bonus = false;
    std::vector<MonsterSpec> enemies;  // under the enemy container
    std::vector<MonsterSpec> turtles;  // under the turtle container
    MonsterSpec player{"player", "player"};
    std::vector<vec3> wavepoints{{3, 0, 0}, {-3, 0, 0}, {0, 0, 3}, {0, 0, -3}};
    float clampLength = 5.0f;
    bool ground = false;  // a navigation surface (disc) under the arena
    bool skins = false;   // a PlayerSkinManager on the player with three skins
    nlohmann::json levelManagerExtra = nlohmann::json::object();
};

// The monster arrangement as scene JSON (used for every kind).
nlohmann::json MonsterObject(const MonsterSpec& m);
nlohmann::json LevelScene(const LevelSpec& level);

// The content folder of this test binary: anim/monster_test.json, templates for the turtle and the
// three puffs, the skin materials.
const std::string& MonsterContentDir();

struct WorldSpec {
    float frameSeconds = 1.0f / 60.0f;
    uint64_t seed = 7;
    int level = 0;  // stored "CurrentLevel" before the load
};

class MonsterWorld : public SteppedWorld {
  public:
    explicit MonsterWorld(WorldSpec options = {});

    // Writes the level as scene 0 and loads it now.
    void Load(const LevelSpec& level);
    void Reload();  // loads scene 0 again
    // The level manager's tap to play: levelStarted, and the camera's aim.
    void Play();

    Object* Find(const std::string& path) const;
    PlayerController& Pc(const std::string& id) const;  // by root object name at any depth
    Object* Obj(const std::string& id) const;
    LevelManager& lm() const { return *LevelManager::Instance; }
    GameManager& gm() const { return *GameManager::Instance; }
    Object* enemies() const { return Find("/Enemies"); }
    Object* turtles() const { return Find("/Turtles"); }

  private:
    void HoldStill();
    WorldSpec options_;
    std::vector<std::string> still_;  // ids of the monsters that stand still
};

}  // namespace test
}  // namespace munch
