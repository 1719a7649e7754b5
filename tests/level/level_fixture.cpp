// The headless world over scene 0 that the level tests drive.
#include "level_fixture.h"

#include <stdlib.h>

#include <stdexcept>

#include "platform/app/platform.h"
#include "platform/ui/elements.h"
#include "platform/ui/input_driver.h"

namespace munch::test {

namespace fs = std::filesystem;

// Builds a world over the content folder and a caller's data folder, then gives tests checked
// access to it. The constructor loads no scene, so Load has to run before objects or managers are
// looked up. Active and Text go through Find, and player goes through lm, so a missing object,
// label or manager raises a runtime_error that says what was absent, not a null dereference.
std::string ContentDir() {
    return std::string(MUNCH_SOURCE_DIR) + "/content";
}

bool SceneZeroExists() {
    return fs::exists(ContentDir() + "/scenes/level.json");
}

LevelWorld::LevelWorld(const fs::path& dataDir, uint64_t seed, float frameSeconds)
    : SteppedWorld(frameSeconds) {
    PlatformOptions po;
    po.world.contentDir = ContentDir();
    po.world.dataDir = dataDir.string();
    po.world.seed = seed;
    // The same value goes to SteppedWorld, so the fixed delta and the stepping agree; change both
    // together.
    po.world.fixedDeltaTime = frameSeconds;
    po.world.dev = false;  // a shipped run: the Space key wins nothing here
    world_ = CreateWorld(po);
    world_->log().echo = false;
    world_->MakeCurrent();
}

void LevelWorld::Load() {
    world_->MakeCurrent();
    world_->LoadSceneNow(0);
    // One frame runs here, so callers see the scene after its first update, not as freshly loaded.
    Step();
}

Object* LevelWorld::Find(const std::string& path) const {
    Object* o = world_->Find(path);
    if (o == nullptr) throw std::runtime_error("level tests: scene 0 has no object at '" + path + "'");
    return o;
}

bool LevelWorld::Active(const std::string& path) const {
    return Find(path)->activeInHierarchy();
}

std::string LevelWorld::Text(const std::string& path) const {
    TextLabel* t = Find(path)->Get<TextLabel>();
    if (t == nullptr) throw std::runtime_error("level tests: no TextLabel on '" + path + "'");
    return t->text;
}

void LevelWorld::Press(const std::string& path) {
    world_->MakeCurrent();
    // A false result becomes an exception, so a test cannot carry on as if the press had happened.
    if (!PressButtonAtPath(*world_, path))
        throw std::runtime_error("level tests: no active, interactable button at '" + path + "'");
}

void LevelWorld::Tap(const std::string& path) {
    world_->MakeCurrent();
    InputDriver in(*world_);
    if (!in.TapObject(path)) throw std::runtime_error("level tests: nothing to tap at '" + path + "'");
}

// Reads a static pointer, not world_. A scene reload replaces the instance, so fetch it again
// afterwards and don't keep the reference.
GameManager& LevelWorld::gm() const {
    if (GameManager::Instance == nullptr) throw std::runtime_error("level tests: no GameManager in scene 0");
    return *GameManager::Instance;
}

LevelManager& LevelWorld::lm() const {
    if (LevelManager::Instance == nullptr)
        throw std::runtime_error("level tests: no LevelManager in scene 0");
    return *LevelManager::Instance;
}

PlayerController& LevelWorld::player() const {
    if (lm().playerObj == nullptr) throw std::runtime_error("level tests: the LevelManager has no playerObj");
    return *lm().playerObj;
}

// Looks at direct children only and skips those without a controller; a null container gives an
// empty list.
std::vector<PlayerController*> LevelWorld::Members(Object* container) {
    std::vector<PlayerController*> out;
    if (container == nullptr) return out;
    for (Object* o : container->children())
        if (PlayerController* pc = o->Get<PlayerController>()) out.push_back(pc);
    return out;
}

// Keeps the recorded order and drops other events; starting level 5 gives {"start", "5"}.
std::vector<std::pair<std::string, std::string>> LevelWorld::Progressions() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const ServiceEvent& e : services().analytics.records())
        if (e.name == "progression") out.emplace_back(e.status, e.label);
    return out;
}

std::vector<std::string> LevelWorld::Problems() const {
    std::vector<std::string> out;
    // Everything except Info counts, prefixed with its frame, as in "frame 12: message".
    for (const LogEntry& e : world_->log().entries())
        if (e.level != LogLevel::Info) out.push_back("frame " + std::to_string(e.frame) + ": " + e.message);
    return out;
}

}  // namespace munch::test
