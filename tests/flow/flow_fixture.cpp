// The level fixture and the headless world the flow tests drive.
#include "flow_fixture.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>

#include "platform/scene/scene_loader.h"
#include "platform/ui/elements.h"

namespace munch::test {

namespace fs = std::filesystem;

namespace {

// The transition covers the screen in 0.5 s and calls the reload hook at 0.4 s; the monster model has
// the triggers the player's controller fires and a second (swallow) layer.
constexpr const char* kAnimContent = R"({
  "clips": {
    "flow_test_still": {"length": 1},
    "flow_test_cover": {"length": 0.5, "events": [{"time": 0.4, "op": "ReloadScene"}]}
  },
  "controllers": {
    "flow_test_transition": {"layers": [{"name": "Base", "default": "Idle",
      "states": {"Idle": {"clip": "flow_test_still"}, "Cover": {"clip": "flow_test_cover", "loop": false}},
      "transitions": [{"trigger": "Start", "to": "Cover", "from": ["Idle"]}]}]},
    "flow_test_monster": {"layers": [
      {"name": "Base", "default": "Idle",
       "states": {"Idle": {"clip": "flow_test_still"}, "Run": {"clip": "flow_test_still"},
                  "Win": {"clip": "flow_test_still"}},
       "transitions": [{"trigger": "Run", "to": "Run", "from": ["Idle"]}, {"trigger": "Win", "to": "Win"}]},
      {"name": "Swallow", "weight": 0, "default": "Empty", "states": {"Empty": {}}}]}
  }
})";

// Written to templates/tiny_turtle.json, the path that tinyMonsterPrefab in kLevel names, so the
// two must change together.
constexpr const char* kTinyTurtle = R"({"name": "TinyTurtle", "tag": "Monster"})";

// A string that begins with @ points to the object with that id, wherever it sits in the tree.
// Order and names matter: BonusScene and the onboarding test reach the GameManager as
// objects[0].components[0], and the tests find objects by paths made of the names. NewSkinPanel is
// the only panel that starts inactive, so any other panel found hidden was hidden by running code.
constexpr const char* kLevel = R"({"objects": [
  {"name": "Managers", "id": "managers", "components": [
    {"type": "GameManager", "levelLoader": "@transition",
     "startPanel": "@startPanel", "inGamePanel": "@inGamePanel", "levelCompletePanel": "@levelCompletePanel",
     "levelFailedPanel": "@levelFailedPanel", "joystickPanelGO": "@joystickPanel", "newSkinPanel": "@newSkinPanel",
     "settingsPanel": "@settingsPanel", "coinsTexts": ["@startCoins", "@completeCoins"]},
    {"type": "LevelManager", "wavepoints": ["@wp0", "@wp1", "@wp2", "@wp3"],
     "enemyAIParent": "@enemies", "turtleAIParent": "@turtles", "confettiGO": "@confetti",
     "playerObj": "@player", "tinyMonsterPrefab": {"template": "templates/tiny_turtle.json"}},
    {"type": "GAScript"},
    {"type": "Analytics"}]},
  {"name": "Main Camera", "id": "camera", "tag": "MainCamera", "position": [0, 9, -7], "rotation": [50, 0, 0],
   "components": [{"type": "Camera", "fieldOfView": 60}, {"type": "CameraController", "cameraAimPos": "@cameraAim"}]},
  {"name": "CameraAimPos", "id": "cameraAim", "position": [0, 7, -5], "rotation": [55, 0, 0]},
  {"name": "Player", "id": "player", "tag": "Monster",
   "components": [{"type": "PlayerController", "monsterType": "player", "smallCharAnim": "@playerSmall"}],
   "children": [{"name": "Models", "children": [
     {"name": "Small", "id": "playerSmall",
      "components": [{"type": "Animator", "controller": "flow_test_monster"}, {"type": "FunctionalScript"}]}]}]},
  {"name": "Enemies", "id": "enemies", "children": [
    {"name": "Enemy0", "position": [2, 0, 2]}, {"name": "Enemy1", "position": [-2, 0, 2]},
    {"name": "Enemy2", "position": [0, 0, 3]}]},
  {"name": "Turtles", "id": "turtles", "children": [
    {"name": "Turtle0"}, {"name": "Turtle1"}, {"name": "Turtle2"}, {"name": "Turtle3"}]},
  {"name": "Wavepoints", "children": [
    {"name": "W0", "id": "wp0", "position": [3, 0, 0]}, {"name": "W1", "id": "wp1", "position": [-3, 0, 0]},
    {"name": "W2", "id": "wp2", "position": [0, 0, 3]}, {"name": "W3", "id": "wp3", "position": [0, 0, -3]}]},
  {"name": "Confetti", "id": "confetti"},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "StartPanel", "id": "startPanel", "children": [
      {"name": "TapToPlay", "components": [{"type": "Button", "onClick": [{"instance": "GameManager", "op": "TapToPlay"}]}]},
      {"name": "Coins", "id": "startCoins", "components": [{"type": "TextLabel", "text": "?"}]}]},
    {"name": "InGamePanel", "id": "inGamePanel"},
    {"name": "LevelCompletePanel", "id": "levelCompletePanel", "children": [
      {"name": "Coins", "id": "completeCoins", "components": [{"type": "TextLabel", "text": "?"}]}]},
    {"name": "LevelFailedPanel", "id": "levelFailedPanel"},
    {"name": "JoystickPanel", "id": "joystickPanel"},
    {"name": "NewSkinPanel", "id": "newSkinPanel", "active": false},
    {"name": "SettingsPanel", "id": "settingsPanel"}]},
  {"name": "Transition", "id": "transition", "components": [
    {"type": "Animator", "controller": "flow_test_transition"}, {"type": "LevelLoader", "transition": "@transition"},
    {"type": "FunctionalScript"}]}
]})";

// Makes missing parent folders first and cuts an existing file to nothing, so writing a scene
// again under the same name replaces it whole.
void WriteFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
    // A failed open leaves the stream in a failed state and turns the write into a no-op, so this
    // one test covers both.
    if (!out) throw std::runtime_error("flow tests: cannot write " + p.string());
}

}  // namespace

// The folder is made and filled on the first call and lives until the process ends; later calls
// return the same string. FlowWorld's constructor calls it, so the files exist before a world
// reads them.
const std::string& SharedContentDir() {
    static TempDir dir;
    static const std::string path = [] {
        WriteFile(dir.path() / "anim" / "flow_test.json", kAnimContent);
        WriteFile(dir.path() / "templates" / "tiny_turtle.json", kTinyTurtle);
        return dir.path().string();
    }();
    return path;
}

// Parses anew on each call, so a test may change its copy without affecting another test.
nlohmann::json LevelScene() {
    return nlohmann::json::parse(kLevel);
}

nlohmann::json BonusScene(nlohmann::json scene) {
    // Indexing a json object with an absent key adds the key, so if the GameManager moved from
    // this place the flag would land on another component without an error.
    scene["objects"][0]["components"][0]["isBonus"] = true;
    return scene;
}

// The folder is shared by the tests of the process, so a name used twice overwrites the first
// scene's file. The result is relative to the content folder, the form that SetScenes takes.
std::string WriteScene(const std::string& name, const nlohmann::json& scene) {
    std::string rel = "scenes/" + name + ".json";
    WriteFile(fs::path(SharedContentDir()) / rel, scene.dump(1));
    return rel;
}

// The data folder goes to both the world and the services. A second FlowWorld on the same dataDir
// therefore finds the keys stored by the first, which the start-screen and progress tests rely on.
FlowWorld::FlowWorld(const fs::path& dataDir, FlowOptions options)
    : SteppedWorld(options.frameSeconds), options_(options) {
    WorldOptions wo;
    wo.dev = options.dev;
    wo.seed = options.seed;
    wo.contentDir = SharedContentDir();
    wo.dataDir = dataDir.string();
    ServicesOptions so;
    so.dataDir = dataDir;
    so.socialInitDelayFrames = options.socialInitDelayFrames;
    CreateHeadless(wo, so);
}

void FlowWorld::SetScenes(std::vector<std::string> files) {
    world_->sceneList().files = std::move(files);
}

void FlowWorld::LoadScene(int index) {
    world_->MakeCurrent();
    world_->LoadSceneNow(index);
}

// Leaves a list of one entry, so 0 is the only valid index; a test that has to tell scenes apart
// calls SetScenes with several files instead.
void FlowWorld::LoadLevel(const nlohmann::json& scene, const std::string& name) {
    SetScenes({WriteScene(name, scene)});
    LoadScene(0);
}

// Throws on an unknown path, so a typing error stops the test with the path in the message. To
// check that an object is gone, tests call world().Find, which gives null.
Object* FlowWorld::Find(const std::string& path) const {
    Object* o = world_->Find(path);
    if (o == nullptr) throw std::runtime_error("flow tests: no object at '" + path + "'");
    return o;
}

bool FlowWorld::Active(const std::string& path) const {
    return Find(path)->activeInHierarchy();
}

std::string FlowWorld::Text(const std::string& path) const {
    TextLabel* t = Find(path)->Get<TextLabel>();
    if (t == nullptr) throw std::runtime_error("flow tests: no TextLabel on '" + path + "'");
    return t->text;
}

// The click's handlers run inside this call, so a test can check their effects before the next
// Step.
void FlowWorld::Press(const std::string& path) {
    Button* b = Find(path)->Get<Button>();
    if (b == nullptr) throw std::runtime_error("flow tests: no Button on '" + path + "'");
    world_->MakeCurrent();
    b->Press();
}

// Takes the first child until none is left, because each SetParent shrinks the list and a rising
// index would skip every second one. The enemies stay alive under another object; only the
// container's count falls to zero.
void FlowWorld::EmptyEnemyContainer() {
    Object* enemies = LevelManagerAccess::enemyAIParent(lm());
    Object* belly = world_->CreateObject("Belly");
    while (enemies->childCount() > 0) enemies->child(0)->SetParent(belly);
}

// Keeps the order of the records, so back() is the latest progression event.
std::vector<std::pair<std::string, std::string>> FlowWorld::Progressions() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const ServiceEvent& e : services().analytics.records()) {
        if (e.name == "progression") out.emplace_back(e.status, e.label);
    }
    return out;
}

}  // namespace munch::test
