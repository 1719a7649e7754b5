// A small level for the flow tests: a game manager with its screens and coin labels, a level manager
// with a few enemies, turtles and waypoints, the follow camera, the player's monster, and the
// transition whose animation calls the reload hook. Scenes are JSON text built here and written into
// one content folder shared by the whole test binary (the animation library is process-wide); every
// test gets its own data folder, so stored keys never leak from one test into the next.
#pragma once

#include <algorithm>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "camera/camera_controller.h"
#include "flow/game_manager.h"
#include "flow/level_manager.h"
#include "platform/scene/world.h"
#include "platform/services/services_system.h"
#include "support/stepped_world.h"
#include "support/temp_dir.h"

namespace munch {

// Tests reach private state and steps through these (the classes name them as friends).
struct LevelManagerAccess {
    static float& counter(LevelManager& l) { return l.counter; }
    static int& counter_Internal(LevelManager& l) { return l.counter_Internal; }
    static Object*& enemyAIParent(LevelManager& l) { return l.enemyAIParent; }
    static Object*& turtleAIParent(LevelManager& l) { return l.turtleAIParent; }
    static Object*& confettiGO(LevelManager& l) { return l.confettiGO; }
    static Object*& tinyMonsterPrefab(LevelManager& l) { return l.tinyMonsterPrefab; }
    static std::vector<Object*>& wavepoints(LevelManager& l) { return l.wavepoints; }
    static int totalEnemies(LevelManager& l) { return l.totalEnemies; }
    static int totalDivident(LevelManager& l) { return l.totalDivident; }
    static Object* GetUnrenderedWavepoint(LevelManager& l, int i) { return l.GetUnrenderedWavepoint(i); }
};
struct GameManagerAccess {
    static std::vector<TextLabel*>& coinsTexts(GameManager& g) { return g.coinsTexts; }
    static LevelLoader*& levelLoader(GameManager& g) { return g.levelLoader; }
};

namespace test {

// The content folder of this test binary: anim/flow_test.json (the transition and a monster
// controller), templates/tiny_turtle.json.
const std::string& SharedContentDir();

// The level fixture as JSON; tests change fields through it before writing it out.
nlohmann::json LevelScene();
// The same scene marked as a bonus level (the game manager's isBonus).
nlohmann::json BonusScene(nlohmann::json scene);
// Writes a scene under scenes/<name>.json of the shared content folder; returns the relative path.
std::string WriteScene(const std::string& name, const nlohmann::json& scene);

struct FlowOptions {
    bool dev = true;
    float frameSeconds = 1.0f / 60.0f;
    uint64_t seed = 7;
    int socialInitDelayFrames = 1;
};

// One commit that reached the store's file: its keys and their integer values.
struct Commit {
    std::vector<std::string> keys;
    std::vector<int> ints;
};

class CommitLog {
  public:
    explicit CommitLog(Store& store) : store_(store) {
        store_.SetWriteObserver([this](bool durable, bool, const std::vector<Store::Item>& items) {
            if (!durable) return;
            Commit c;
            for (const Store::Item& i : items) {
                c.keys.push_back(i.key);
                c.ints.push_back(i.intValue);
            }
            commits.push_back(std::move(c));
        });
    }
    ~CommitLog() { store_.SetWriteObserver({}); }
    std::vector<Commit> commits;
    // The keys of commit `i`, in key order.
    std::vector<std::string> SortedKeys(size_t i) const {
        std::vector<std::string> k = commits.at(i).keys;
        std::sort(k.begin(), k.end());
        return k;
    }

  private:
    Store& store_;
};

// A headless world over the shared content and a data folder, with the device services.
class FlowWorld : public SteppedWorld {
  public:
    FlowWorld(const std::filesystem::path& dataDir, FlowOptions options = {});

    // Scene list entries (relative paths from WriteScene), then loads scene `index` now.
    void SetScenes(std::vector<std::string> files);
    void LoadScene(int index);
    // Writes `scene` as the only scene and loads it.
    void LoadLevel(const nlohmann::json& scene, const std::string& name);

    Object* Find(const std::string& path) const;
    bool Active(const std::string& path) const;       // activeInHierarchy of the object at `path`
    std::string Text(const std::string& path) const;  // its TextLabel's text
    GameManager& gm() const { return *GameManager::Instance; }
    LevelManager& lm() const { return *LevelManager::Instance; }
    CameraController& camera() const { return *CameraController::Instance; }
    // Presses the Button on the object at `path` (down, up, click).
    void Press(const std::string& path);
    // Moves every enemy out of the enemy container, as swallows do when they begin.
    void EmptyEnemyContainer();

    // Recorded service events of the analytics service with name "progression".
    std::vector<std::pair<std::string, std::string>> Progressions();  // (status, label)

  private:
    FlowOptions options_;
};

}  // namespace test
}  // namespace munch
