// The screen tests' level and world.
#include "screens_fixture.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/anim/animator.h"
#include "platform/anim/tween.h"
#include "platform/physics/physics_system.h"
#include "platform/render/material.h"
#include "platform/render/render_system.h"
#include "platform/ui/elements.h"
#include "platform/ui/input_driver.h"
#include "platform/ui/ui_system.h"

namespace munch::test {

namespace fs = std::filesystem;

namespace {

// Every Base state plays the same one-second clip, so the player's Animator has the states and
// triggers it needs without real animation files. Run can start from Idle, while Win names no
// source state. The Swallow layer starts at weight 0 in a state without a clip. The controller's
// name must match the one on the player's Small model in the scene.
constexpr const char* kMonsterAnim = R"({
  "clips": {"screens_test_still": {"length": 1}},
  "controllers": {
    "screens_test_monster": {"layers": [
      {"name": "Base", "default": "Idle",
       "states": {"Idle": {"clip": "screens_test_still"}, "Run": {"clip": "screens_test_still"},
                  "Win": {"clip": "screens_test_still"}},
       "transitions": [{"trigger": "Run", "to": "Run", "from": ["Idle"]}, {"trigger": "Win", "to": "Win"}]},
      {"name": "Swallow", "weight": 0, "default": "Empty", "states": {"Empty": {}}}]}
  }
})";

// The template that the scene's CoinsReward names as its rewardPrefab. With raycastTarget off, a
// coin flying over a button does not take the tap meant for that button.
constexpr const char* kCoin = R"({"name": "Coin", "components": [
  {"type": "UIRect", "size": [40, 40]}, {"type": "Image", "sprite": "circle", "color": "#FFD23F", "raycastTarget": false}]})";

// Buttons carry a ButtonAnimation where the real scenes do; every binding is by operation name.
constexpr const char* kScene = R"({"objects": [
  {"name": "Managers", "components": [
    {"type": "GameManager", "levelLoader": "@transition", "navMeshSurface": "@ground",
     "startPanel": "@startPanel", "inGamePanel": "@inGamePanel", "levelCompletePanel": "@levelCompletePanel",
     "levelFailedPanel": "@levelFailedPanel", "joystickPanelGO": "@joystickPanel", "newSkinPanel": "@newSkinPanel",
     "settingsPanel": "@settingsPanel", "coinsTexts": ["@walletCoins"]},
    {"type": "LevelManager", "wavepoints": ["@wp0", "@wp1"], "enemyAIParent": "@enemies", "turtleAIParent": "@turtles",
     "confettiGO": "@confetti", "playerObj": "@player"}]},
  {"name": "Main Camera", "id": "camera", "tag": "MainCamera", "position": [0, 10, -8], "rotation": [50, 0, 0],
   "components": [{"type": "Camera", "fieldOfView": 60}, {"type": "CameraController", "cameraAimPos": "@cameraAim"}]},
  {"name": "CameraAimPos", "id": "cameraAim", "position": [0, 10, -8], "rotation": [50, 0, 0]},
  {"name": "Ground", "id": "groundObj", "components": [
    {"type": "NavSurface", "id": "ground", "discRadius": 6, "cellSize": 0.5},
    {"type": "MeshFilter", "mesh": "cylinder"}, {"type": "MeshRenderer", "id": "groundRenderer", "material": "screens_test_ground2"}]},
  {"name": "Themes", "children": [
    {"name": "Meadow", "id": "theme0"}, {"name": "Desert", "id": "theme1", "active": false},
    {"name": "Ice", "id": "theme2", "active": false}]},
  {"name": "Player", "id": "player", "tag": "Monster",
   "components": [{"type": "PlayerController", "monsterType": "player", "smallCharAnim": "@playerSmall"}],
   "children": [{"name": "Models", "children": [
     {"name": "Small", "id": "playerSmall", "components": [{"type": "Animator", "controller": "screens_test_monster"}]}]}]},
  {"name": "Enemies", "id": "enemies", "children": [
    {"name": "Enemy0", "position": [3, 0, 3]}, {"name": "Enemy1", "position": [-3, 0, 3]},
    {"name": "Enemy2", "position": [0, 0, 4]}]},
  {"name": "Turtles", "id": "turtles"},
  {"name": "Wavepoints", "children": [{"name": "W0", "id": "wp0", "position": [2, 0, 0]},
                                      {"name": "W1", "id": "wp1", "position": [-2, 0, 0]}]},
  {"name": "Confetti", "id": "confetti"},
  {"name": "Canvas", "id": "canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "StartPanel", "id": "startPanel",
     "components": [{"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
       {"type": "StartPanelController", "levelTxt": "@levelLabel", "leftImage": "@leftPicture", "rightImage": "@rightPicture",
        "green": "#5BD96A", "green_Shadow": "#2E8F3C", "yellow": "#FFC531", "yellow_Shadow": "#E0A100",
        "darkBlue": "#3A4A7A", "darkBlue_Shadow": "#1E2748",
        "progressions": ["@marker0", "@marker1", "@marker2"], "normalScale": [1, 1, 1], "bulgedScale": [1.3, 0.275, 1.3],
        "groundMesh": "@groundRenderer", "popupPanel": "@popup",
        "environmentData": [
          {"skyboxMat": "screens_test_sky0", "groundMat": "screens_test_ground0", "displayImage": "circle", "envObject": "@theme0"},
          {"skyboxMat": "screens_test_sky1", "groundMat": "screens_test_ground1", "displayImage": "ring", "envObject": "@theme1"},
          {"skyboxMat": "screens_test_sky2", "groundMat": "screens_test_ground2", "displayImage": "blob", "envObject": "@theme2"}]}],
     "children": [
      {"name": "Level", "id": "levelLabel", "components": [{"type": "UIRect", "anchoredPosition": [0, 400], "size": [400, 80]},
                                                           {"type": "TextLabel", "text": "LEVEL ?"}]},
      {"name": "Row", "components": [{"type": "UIRect", "anchoredPosition": [0, 250], "size": [600, 100]}], "children": [
        {"name": "Left", "id": "leftPicture", "components": [{"type": "UIRect", "anchoredPosition": [-250, 0], "size": [90, 90]}, {"type": "Image"}]},
        {"name": "Markers", "children": [
          {"name": "M0", "id": "marker0", "position": [-80, 0, 0], "children": [{"name": "Face", "components": [
            {"type": "UIRect", "size": [50, 50]}, {"type": "Image", "sprite": "circle"}, {"type": "Shadow"}]}]},
          {"name": "M1", "id": "marker1", "position": [0, 0, 0], "children": [{"name": "Face", "components": [
            {"type": "UIRect", "size": [50, 50]}, {"type": "Image", "sprite": "circle"}, {"type": "Shadow"}]}]},
          {"name": "M2", "id": "marker2", "position": [80, 0, 0], "children": [{"name": "Face", "components": [
            {"type": "UIRect", "size": [50, 50]}, {"type": "Image", "sprite": "circle"}, {"type": "Shadow"}]}]}]},
        {"name": "Right", "id": "rightPicture", "components": [{"type": "UIRect", "anchoredPosition": [250, 0], "size": [90, 90]}, {"type": "Image"}]}]},
      {"name": "Play", "components": [{"type": "UIRect", "anchoredPosition": [0, -300], "size": [400, 120]},
        {"type": "Image", "sprite": "rounded", "color": "#FFC531"},
        {"type": "Button", "onClick": [{"instance": "GameManager", "op": "TapToPlay"}],
         "onDown": [{"target": "@playAnim", "op": "SetButtonClicked", "arg": true}],
         "onUp": [{"target": "@playAnim", "op": "SetButtonClicked", "arg": false}]},
        {"type": "ButtonAnimation", "id": "playAnim", "sizeAnimate": true, "startSize": [1, 1, 1], "clickedSize": [0.9, 0.9, 0.9]}]},
      {"name": "SettingsButton", "components": [{"type": "UIRect", "anchoredPosition": [280, 560], "size": [100, 100]},
        {"type": "Image", "sprite": "circle"}, {"type": "Button", "onClick": [{"target": "@startPanel", "op": "SettingsButtonClick"}]}]},
      {"name": "Popup", "id": "popup", "active": false,
       "components": [{"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
         {"type": "Image", "color": "#00000080"},
         {"type": "SkinPopupController", "awardLight": "@awardLight", "awardLightSpeed": 90, "themeNameTxt": "@themeName",
          "displayImg": "@themePicture",
          "themeData": [{"displayImage": "circle", "themeName": "MEADOW"}, {"displayImage": "ring", "themeName": "DESERT"},
                        {"displayImage": "blob", "themeName": "ICE"}]}],
       "children": [
        {"name": "AwardLight", "id": "awardLight", "components": [{"type": "UIRect", "size": [500, 500]}, {"type": "Image", "sprite": "ring"}]},
        {"name": "Picture", "id": "themePicture", "components": [{"type": "UIRect", "size": [300, 300]}, {"type": "Image"}]},
        {"name": "Name", "id": "themeName", "components": [{"type": "UIRect", "anchoredPosition": [0, -250], "size": [400, 80]}, {"type": "TextLabel"}]},
        {"name": "Close", "components": [{"type": "UIRect", "anchoredPosition": [0, -400], "size": [300, 100]},
          {"type": "Image", "sprite": "rounded"}, {"type": "Button", "onClick": [{"target": "@popup", "op": "ClaimButton"}]}]}]}]},
    {"name": "InGamePanel", "id": "inGamePanel",
     "components": [{"type": "InGamePanelController", "progressFillImage": "@bar", "remainingText": "@remaining"}],
     "children": [
      {"name": "Bar", "id": "bar", "components": [{"type": "UIRect", "anchoredPosition": [0, 560], "size": [500, 30]},
                                                  {"type": "Image", "fillMethod": "Horizontal", "fillAmount": 0.5}]},
      {"name": "Remaining", "id": "remaining", "components": [{"type": "UIRect", "anchoredPosition": [0, 500], "size": [500, 60]},
                                                              {"type": "TextLabel", "text": "?"}]}]},
    {"name": "LevelCompletePanel", "id": "levelCompletePanel",
     "components": [{"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
       {"type": "LevelCompletePanelController", "killsText": "@kills", "rewardCashText": "@reward", "coinsReward": "@coinFlight",
        "cashWallet": "@wallet", "claimText": "@claimText", "leftProgress": "@themeLeft", "rightProgress": "@themeRight",
        "fillImage": "@themeFill"}],
     "children": [
      {"name": "Kills", "id": "kills", "components": [{"type": "UIRect", "anchoredPosition": [0, 200], "size": [300, 80]}, {"type": "TextLabel", "text": "?"}]},
      {"name": "Reward", "id": "reward", "components": [{"type": "UIRect", "anchoredPosition": [0, 100], "size": [300, 80]}, {"type": "TextLabel", "text": "?"}]},
      {"name": "Wallet", "id": "wallet", "components": [{"type": "UIRect", "anchoredPosition": [250, 580], "size": [160, 60]}, {"type": "Image", "sprite": "rounded"}],
       "children": [{"name": "Coins", "id": "walletCoins", "components": [{"type": "UIRect", "size": [120, 50]}, {"type": "TextLabel", "text": "?"}]}]},
      {"name": "ThemeBar", "components": [{"type": "UIRect", "anchoredPosition": [0, 350], "size": [400, 40]}], "children": [
        {"name": "Left", "id": "themeLeft", "components": [{"type": "UIRect", "anchoredPosition": [-230, 0], "size": [60, 60]}, {"type": "Image"}]},
        {"name": "Fill", "id": "themeFill", "components": [{"type": "UIRect", "size": [400, 30]}, {"type": "Image", "fillMethod": "Horizontal", "fillAmount": 0.9}]},
        {"name": "Right", "id": "themeRight", "components": [{"type": "UIRect", "anchoredPosition": [230, 0], "size": [60, 60]}, {"type": "Image"}]}]},
      {"name": "ClaimText", "id": "claimText", "components": [{"type": "UIRect", "anchoredPosition": [0, -150], "size": [400, 60]}, {"type": "TextLabel", "text": "TAP TO CLAIM"}]},
      {"name": "Claim", "components": [{"type": "UIRect", "anchoredPosition": [0, -300], "size": [400, 120]},
        {"type": "Image", "sprite": "rounded", "color": "#FFC531"},
        {"type": "Button", "onClick": [{"target": "@levelCompletePanel", "op": "TapToClaim"}]}]},
      {"name": "CoinFlight", "id": "coinFlight", "components": [{"type": "UIRect", "anchoredPosition": [0, 100], "size": [10, 10]},
        {"type": "CoinsReward", "rewardPrefab": {"template": "templates/screens_test_coin.json"}, "destinaion": "@wallet",
         "parent": "@levelCompletePanel", "amount": 10, "lcPanel": true}]}]},
    {"name": "LevelFailedPanel", "id": "levelFailedPanel",
     "components": [{"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]}, {"type": "LevelFailedPanelController"}],
     "children": [
      {"name": "Retry", "components": [{"type": "UIRect", "anchoredPosition": [0, -300], "size": [400, 120]},
        {"type": "Image", "sprite": "rounded", "color": "#FFC531"},
        {"type": "Button", "onClick": [{"target": "@levelFailedPanel", "op": "RetryButton"}]}]}]},
    {"name": "JoystickPanel", "id": "joystickPanel"},
    {"name": "NewSkinPanel", "id": "newSkinPanel", "active": false,
     "components": [{"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
       {"type": "NewSkinPanelController", "radial": "@radial", "radialSpeed": 45, "fillImage": "@skinPicture",
        "claimButton": "@skinClaim", "continueButton": "@skinContinue", "fillImageSpeed": 1.5,
        "skinImage": ["white", "circle", "ring", "blob"], "percentText": "@percent"}],
     "children": [
      {"name": "Radial", "id": "radial", "components": [{"type": "UIRect", "size": [500, 500]}, {"type": "Image", "sprite": "ring"}]},
      {"name": "Picture", "id": "skinPicture", "components": [{"type": "UIRect", "size": [300, 300]},
        {"type": "Image", "fillMethod": "Vertical", "fillAmount": 0.5}]},
      {"name": "Percent", "id": "percent", "components": [{"type": "UIRect", "anchoredPosition": [0, -220], "size": [300, 80]}, {"type": "TextLabel", "text": "?"}]},
      {"name": "Claim", "id": "skinClaim", "components": [{"type": "UIRect", "anchoredPosition": [0, -400], "size": [400, 120]},
        {"type": "Image", "sprite": "rounded", "color": "#FFC531"},
        {"type": "Button", "onClick": [{"target": "@newSkinPanel", "op": "ClaimButton"}]}]},
      {"name": "Continue", "id": "skinContinue", "components": [{"type": "UIRect", "anchoredPosition": [0, -400], "size": [400, 120]},
        {"type": "Image", "sprite": "rounded", "color": "#58C7FF"},
        {"type": "Button", "onClick": [{"target": "@newSkinPanel", "op": "ContinueButton"}]}]}]},
    {"name": "SettingsPanel", "id": "settingsPanel"},
    {"name": "Transition", "id": "transition",
     "components": [{"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
       {"type": "Animator", "controller": "screen_transition"}, {"type": "LevelLoader", "transition": "@transition"},
       {"type": "FunctionalScript"}],
     "children": [
      {"name": "Cover", "components": [{"type": "UIRect", "size": [3000, 3000]},
        {"type": "Image", "sprite": "circle", "color": "#2B2B3A", "raycastTarget": false}]},
      {"name": "Blocker", "components": [{"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0],
                                          "anchoredPosition": [0, 20000]},
                                         {"type": "Image", "color": "#00000000"}]}]}]}
]})";

// Creates the missing parent folders, then replaces any earlier file at that path. Binary mode
// keeps the line ends as they are in the text. A stream that could not be opened stays in its
// failed state, so the one check after the write also catches a failed open and reports the path.
void WriteFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("screens tests: cannot write " + p.string());
}

// Reads the whole file as bytes. A file that cannot be opened throws with its path, so a missing
// content file ends the test with a clear message instead of an empty animation; an empty file
// gives an empty string.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("screens tests: cannot read " + p.string());
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

// Builds the shared content folder on the first call and returns the same path afterwards, so the
// worlds of one test process read the same animations and template. Load later adds its scene
// files here. What a test stores goes to its own data folder instead, never to this one.
const std::string& ScreensContentDir() {
    // Static, so the folder outlives the single worlds and the returned path stays usable. It
    // stands before path because the initializer below writes into it.
    static TempDir dir;
    // The initializer of a static runs once, so the files are written a single time. If a write or
    // read in it throws, path stays uninitialized and the next call tries again.
    static const std::string path = [] {
        WriteFile(dir.path() / "anim" / "screens_test.json", kMonsterAnim);
        // The game's own transition, so the tests check the controller the scenes use.
        WriteFile(dir.path() / "anim" / "screens.json",
                  ReadFile(fs::path(MUNCH_SOURCE_DIR) / "content" / "anim" / "screens.json"));
        // The file name has to match the template path in the scene's CoinsReward.
        WriteFile(dir.path() / "templates" / "screens_test_coin.json", kCoin);
        return dir.path().string();
    }();
    return path;
}

// Creates the sky and ground materials that the three environmentData entries of the scene refer
// to by name, numbered 0 to 2. A fourth theme in the scene needs this bound raised as well. The
// scene's ground starts with number 2, so with theme 0 stored a test can see the start screen
// change it.
void EnsureTestMaterials() {
    MaterialLibrary& lib = MaterialLibrary::main();
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i);
        // The library is shared by the process and outlives a world, so a later ScreensWorld finds
        // these names already present. Looking first keeps the existing material instead of
        // creating a second one under the same name.
        if (!lib.Find("screens_test_sky" + n)) lib.Create("screens_test_sky" + n, ShaderKind::Sky);
        if (!lib.Find("screens_test_ground" + n)) lib.Create("screens_test_ground" + n, ShaderKind::Lit);
    }
}

// Parses the text anew on each call, so a caller can change its copy before Load without touching
// other tests. Such edits go by position: BonusScene expects Managers first with GameManager as
// its first component, the popup test counts down to themeData, and the new-skin test removes the
// second child of the Canvas's last child, the Blocker. Add new objects and components where they
// do not shift these, or update the edits too.
nlohmann::json ScreensScene() {
    return nlohmann::json::parse(kScene);
}

// Turns the normal scene into a bonus level: it sets the flag on GameManager, adds two score
// labels under InGamePanel and binds the panel's controller to them. The two arguments are the
// texts the labels hold when the scene loads.
nlohmann::json BonusScene(const std::string& playerScore, const std::string& botScore) {
    nlohmann::json scene = ScreensScene();
    // Object 0 is Managers and its component 0 is GameManager. The key is absent from the base
    // scene, so the assignment adds it.
    scene["objects"][0]["components"][0]["isBonus"] = true;
    for (auto& o : scene["objects"])
        if (o["name"] == "Canvas")
            for (auto& s : o["children"])
                if (s["name"] == "InGamePanel") {
                    // InGamePanel has no UIRect, so its controller is component 0, unlike in the
                    // other panels, where the UIRect comes first. The two references must equal
                    // the ids of the labels added below.
                    s["components"][0]["playerScoreText"] = "@playerScore";
                    s["components"][0]["botScoreText"] = "@botScore";
                    // A braced list of name and value pairs becomes a JSON object, and the extra
                    // braces around the label's pairs make components an array with one entry. The
                    // labels go after Bar and Remaining, so the positions of the existing children
                    // stay the same.
                    s["children"].push_back(
                        {{"name", "PlayerScore"},
                         {"id", "playerScore"},
                         {"components", {{{"type", "TextLabel"}, {"text", playerScore}}}}});
                    s["children"].push_back({{"name", "BotScore"},
                                             {"id", "botScore"},
                                             {"components", {{{"type", "TextLabel"}, {"text", botScore}}}}});
                }
    return scene;
}

// Sets up a headless world with its systems but loads no scene, so a test can put values in the
// store first and have the screens read them at Load. The data folder goes to both the world and
// the services; a second ScreensWorld on the same folder therefore continues from what the first
// one stored, which is how the new-skin tests play several visits in a row.
ScreensWorld::ScreensWorld(const fs::path& dataDir, ScreensOptions options)
    : SteppedWorld(options.frameSeconds), options_(options) {
    // Runs before any scene can be loaded, since the scene names these materials.
    EnsureTestMaterials();
    WorldOptions wo;
    wo.seed = options.seed;
    wo.contentDir = ScreensContentDir();
    wo.dataDir = dataDir.string();
    ServicesOptions so;
    so.dataDir = dataDir;
    // The systems below are added through world_, so this call has to come first.
    CreateHeadless(wo, so);
    world_->AddSystem<UISystem>();
    world_->AddSystem<PhysicsSystem>();
    world_->AddSystem<TweenSystem>();
    world_->AddSystem<AnimSystem>();
    world_->AddSystem<RenderSystem>();
}

// Writes the given scene into the shared content folder and loads it at once. The name picks the
// file: loading again under the same name replaces its text, also for other worlds. No frame runs
// here, so a caller has to Step before it looks at what the screens do in their first frame.
void ScreensWorld::Load(const nlohmann::json& scene, const std::string& name) {
    const std::string rel = "scenes/" + name + ".json";
    WriteFile(fs::path(ScreensContentDir()) / rel, scene.dump(1));
    // The path is relative to the content folder given in the constructor. As the list holds just
    // this scene, it has index 0, the one loaded below.
    world_->sceneList().files = {rel};
    // Another world may have become current since this one was built, so this one is made current
    // before the scene's objects come up. Press and Tap do the same before they run game code.
    world_->MakeCurrent();
    world_->LoadSceneNow(0);
}

// Converts game time to a number of frames, so slow motion takes more of them: with frames of 1/60
// s, half a second is 30 frames at timeScale 1 and 60 at timeScale 0.5. The scale is read once, so
// a change during these frames does not alter their number. It must be above zero, as the time is
// divided by it.
void ScreensWorld::StepSeconds(float gameSeconds) {
    const float perFrame = options_.frameSeconds * world_->time().timeScale;
    // Adding a half rounds to the nearest frame: 0.11 s at 1/60 s is 6.6 frames, which becomes 7.1
    // and is cut to 7. Without it, a quotient just under a whole number would lose a frame.
    Step(static_cast<int>(gameSeconds / perFrame + 0.5f));
}

// Never returns null: a path that matches nothing throws with the path in the message, so a
// mistyped or renamed object is named in the failure and callers can use the result directly.
Object* ScreensWorld::Find(const std::string& path) const {
    Object* o = world_->Find(path);
    if (o == nullptr) throw std::runtime_error("screens tests: no object at '" + path + "'");
    return o;
}

// True when the object and its parents are active, so a button inside a hidden panel counts as
// hidden. A wrong path throws rather than reading as false, which keeps a check that something is
// hidden from passing on a misspelled name.
bool ScreensWorld::Active(const std::string& path) const {
    return Find(path)->activeInHierarchy();
}

// Returns a copy of the label's present text, so a test can keep it and compare it with a later
// frame.
std::string ScreensWorld::Text(const std::string& path) const {
    return Get<TextLabel>(path).text;
}

// Gives the live component, not a copy: its fill and sprite go on changing as frames run. Fetch it
// again after a scene load, which replaces the objects.
Image& ScreensWorld::ImageAt(const std::string& path) const {
    return Get<Image>(path);
}

// Calls the button directly, without a position or a hit test, so an image lying over the button
// does not stop it. Use it to check a screen's own guard against repeated presses, and Tap to
// check what a player can reach.
void ScreensWorld::Press(const std::string& path) {
    world_->MakeCurrent();
    Get<Button>(path).Press();
}

// Sends a tap to the centre of the object through the input path, so whatever lies on top there
// takes it. The scene's Blocker rests at y 20000, away from the buttons, until the transition
// brings it over them.
void ScreensWorld::Tap(const std::string& path) {
    world_->MakeCurrent();
    InputDriver input(*world_);
    input.Tap(input.CenterOf(Find(path)));
}

// Takes enemies out of the parent that LevelManager holds as enemyAIParent and puts them under a
// new Belly object, so they leave the level's group without being destroyed. It stops when the
// group is empty: with the scene's three enemies, asking for 5 moves 3.
void ScreensWorld::EatEnemies(int n) {
    Object* enemies = Find("/Enemies");
    Object* belly = world_->CreateObject("Belly");
    // SetParent removes the child from the group, so the next enemy moves up to index 0; counting
    // the index up would skip every second one.
    for (int i = 0; i < n && enemies->childCount() > 0; ++i) enemies->child(0)->SetParent(belly);
}

// Returns the vibration requests, as lengths in milliseconds, made since the last call and clears
// the record, so a test can check one action at a time. Call it once before the action to drop
// earlier requests.
std::vector<int64_t> ScreensWorld::TakeVibrations() {
    // The copy has to be taken before the clear below, which empties the service's own list.
    std::vector<int64_t> v = services().vibration.requests();
    services().vibration.ClearRequests();
    return v;
}

}  // namespace munch::test
