// Content that cannot run is refused at load: the real level scene with one mistake each (a missing
// container, too few waypoints, a speed of zero...) fails with one error naming the file, the JSON
// location, the field and what was expected; a template is held to the same rules; every shipped
// scene and template keeps them; the dump shows them; and a level manager or bot set up in code
// without its references neither wins nor crashes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "content_world.h"
#include "flow/game_manager.h"
#include "flow/level_manager.h"
#include "platform/scene/scene_loader.h"
#include "platform/scene/world.h"
#include "platform/services/services_system.h"
#include "support/temp_dir.h"
#include "tools/bot.h"

namespace munch {

// The level manager names this as its friend.
struct LevelManagerAccess {
    static Object*& enemyAIParent(LevelManager& l) { return l.enemyAIParent; }
};

namespace test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

json LevelDoc() {
    std::ifstream in(ContentFolder() + "/scenes/level.json");
    return json::parse(in);
}

struct MistakeRow {
    const char* name;
    std::function<void(json&)> edit;  // on the level scene
    const char* at;                   // the JSON location the error names
    const char* says;                 // the field, its owner and what was expected
};

// Paths into content/scenes/level.json (the test checks they point where the rows say).
constexpr const char* kLm = "/objects/0/components/1";
constexpr const char* kPlayer = "/objects/6";
constexpr const char* kEnemy = "/objects/7/children/0";
constexpr const char* kArrow = "/objects/13/children/0/components/2";
constexpr const char* kCameraController = "/objects/11/components/1";

json& At(json& doc, const std::string& pointer) {
    return doc.at(json::json_pointer(pointer));
}

const MistakeRow kMistakes[] = {
    {"no enemy container", [](json& d) { At(d, kLm)["enemyAIParent"] = nullptr; },
     "/objects/0/components/1/enemyAIParent",
     "field 'enemyAIParent' of LevelManager on 'Managers' expects a reference (it is required), got null"},
    {"turtle container left out", [](json& d) { At(d, kLm).erase("turtleAIParent"); },
     "/objects/0/components/1/turtleAIParent",
     "field 'turtleAIParent' of LevelManager on 'Managers' expects a reference (it is required), got null"},
    {"no player", [](json& d) { At(d, kLm)["playerObj"] = nullptr; }, "/objects/0/components/1/playerObj",
     "field 'playerObj' of LevelManager on 'Managers' expects a reference (it is required), got null"},
    {"one waypoint",
     [](json& d) {
         json& w = At(d, kLm)["wavepoints"];
         w = json::array({w.at(0)});
     },
     "/objects/0/components/1/wavepoints",
     "field 'wavepoints' of LevelManager on 'Managers' expects at least 2 entries, none null, got 1 entry"},
    {"no waypoints", [](json& d) { At(d, kLm)["wavepoints"] = json::array(); },
     "/objects/0/components/1/wavepoints", "expects at least 2 entries, none null, got 0 entries"},
    {"a null waypoint", [](json& d) { At(d, kLm)["wavepoints"][3] = nullptr; },
     "/objects/0/components/1/wavepoints", "expects at least 2 entries, none null, got entry 3 null"},
    {"no level manager", [](json& d) { At(d, "/objects/0/components").erase(1); }, "/objects/6",
     "component 'PlayerController' on 'Player' needs a LevelManager in the scene"},
    {"arrow without target", [](json& d) { At(d, kArrow)["goTarget"] = nullptr; },
     "/objects/13/children/0/components/2/goTarget",
     "field 'goTarget' of FaceArrowScript on 'Arrow_enemy0' expects a reference (it is required), got null"},
    {"no skins", [](json& d) { At(d, kPlayer)["components"][3]["skinData"] = json::array(); },
     "/objects/6/components/3/skinData",
     "field 'skinData' of PlayerSkinManager on 'Player' expects at least 1 entry, got 0 entries"},
    {"backwards enemy", [](json& d) { At(d, kEnemy)["components"][0]["moveSpeed"] = -1.5; },
     "/objects/7/children/0/components/0/moveSpeed",
     "field 'moveSpeed' of PlayerController on 'Pink_enemy0' expects a value > 0, got -1.5"},
    {"player that cannot turn", [](json& d) { At(d, kPlayer)["components"][0]["turnSpeed"] = 0; },
     "/objects/6/components/0/turnSpeed",
     "field 'turnSpeed' of PlayerController on 'Player' expects a value > 0, got 0"},
    {"frozen camera", [](json& d) { At(d, kCameraController)["camLerpSpeed"] = 0; },
     "/objects/11/components/1/camLerpSpeed",
     "field 'camLerpSpeed' of CameraController on 'Main Camera' expects a value > 0, got 0"},
    {"flattened enemy", [](json& d) { At(d, kEnemy)["scale"] = 0; }, "/objects/7/children/0/scale",
     "'scale' expects numbers > 0, got 0"},
    {"mirrored tree",
     [](json& d) {
         At(d, "/objects/4/children/0/children/0")["scale"] = {1, -1, 1};
     },
     "/objects/4/children/0/children/0/scale", "'scale' expects numbers > 0, got [1,-1,1]"},
    // A float overflows to infinity past 3.4e38 (JSON text past a double's range fails as it is read).
    {"infinite scale", [](json& d) { At(d, kEnemy)["scale"] = 1e300; }, "/objects/7/children/0/scale",
     "'scale' expects a finite number a float can hold"},
};

class ContentMistake : public ::testing::TestWithParam<MistakeRow> {};

TEST_P(ContentMistake, IsRefusedAtLoadWithOneErrorNamingFileLocationAndField) {
    const MistakeRow& row = GetParam();
    json doc = LevelDoc();
    ASSERT_EQ(At(doc, kLm)["type"], "LevelManager");
    ASSERT_EQ(At(doc, kPlayer)["name"], "Player");
    ASSERT_EQ(At(doc, kPlayer)["components"][3]["type"], "PlayerSkinManager");
    ASSERT_EQ(At(doc, kEnemy)["components"][0]["type"], "PlayerController");
    ASSERT_EQ(At(doc, kArrow)["type"], "FaceArrowScript");
    ASSERT_EQ(At(doc, kCameraController)["type"], "CameraController");
    row.edit(doc);
    const std::string text = doc.dump();

    auto world = ContentWorld();
    world->system<ServicesSystem>()->store.SetInt("CurrentLevel", 4);
    std::string message;
    try {
        LoadSceneText(*world, text, "scenes/level.json");
    } catch (const SceneError& e) {
        message = e.what();
    }
    ASSERT_FALSE(message.empty()) << row.name << ": loaded";
    EXPECT_EQ(message.rfind("scene 'scenes/level.json' ", 0), 0u) << message;
    EXPECT_NE(message.find(std::string(" ") + row.at + ": "), std::string::npos) << message;
    EXPECT_NE(message.find(row.says), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    EXPECT_TRUE(world->roots().empty()) << "a refused scene leaves nothing behind";
}

INSTANTIATE_TEST_SUITE_P(LevelScene, ContentMistake, ::testing::ValuesIn(kMistakes),
                         [](const ::testing::TestParamInfo<MistakeRow>& i) {
                             std::string n = i.param.name;
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

// A template is checked on its own when it loads (its file named), and needs no level manager: the
// scene it is copied into brings one.
TEST(ContentRules, ATemplateBreakingARuleIsRefusedNamingTheTemplate) {
    TempDir tmp;
    const fs::path& dir = tmp.path();
    fs::create_directories(dir / "templates");
    json turtle;
    {
        std::ifstream in(ContentFolder() + "/templates/turtle.json");
        turtle = json::parse(in);
    }
    ASSERT_EQ(turtle["components"][0]["type"], "PlayerController");
    turtle["components"][0]["moveSpeed"] = 0;
    std::ofstream(dir / "templates/slow_turtle.json") << turtle.dump();

    auto world = ContentWorld();
    EXPECT_NE(world->LoadTemplate("templates/turtle.json"), nullptr);
    std::string message;
    try {
        LoadTemplateFile(*world, (dir / "templates/slow_turtle.json").string());
    } catch (const SceneError& e) {
        message = e.what();
    }
    EXPECT_NE(message.find("slow_turtle.json"), std::string::npos) << message;
    EXPECT_NE(message.find("/components/0/moveSpeed: field 'moveSpeed' of PlayerController on 'Turtle'"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("expects a value > 0, got 0"), std::string::npos) << message;
}

TEST(ContentRules, EveryShippedSceneAndTemplateKeepsThem) {
    auto world = ContentWorld();
    world->system<ServicesSystem>()->store.SetInt("CurrentLevel", 4);
    const size_t scenes = world->sceneList().files.size();
    ASSERT_GE(scenes, 3u);
    for (size_t i = 0; i < scenes; ++i) {
        EXPECT_NO_THROW(world->LoadSceneNow(static_cast<int>(i))) << world->sceneList().files[i];
        EXPECT_EQ(world->currentScene(), static_cast<int>(i));
    }
    int templates = 0;
    for (const auto& e : fs::directory_iterator(ContentFolder() + "/templates")) {
        const std::string rel = "templates/" + e.path().filename().string();
        EXPECT_NO_THROW(EXPECT_NE(world->LoadTemplate(rel), nullptr)) << rel;
        ++templates;
    }
    EXPECT_GE(templates, 9);
}

// The dump carries, per class shown, what a file must give its fields: the rules of the registry.
TEST(ContentRules, TheDumpShowsEachClassesRules) {
    auto world = ContentWorldAt(0, 4);
    const json rules = json::parse(world->Dump()).at("rules");
    EXPECT_EQ(rules.at("LevelManager").at("wavepoints"), "at least 2, none null");
    EXPECT_EQ(rules.at("LevelManager").at("enemyAIParent"), "required");
    EXPECT_EQ(rules.at("PlayerController").at("moveSpeed"), "> 0");
    EXPECT_EQ(rules.at("PlayerController").at("(in the scene)"), "needs a LevelManager");
    EXPECT_EQ(rules.at("PlayerSkinManager").at("skinData"), "at least 1");
    EXPECT_EQ(rules.at("FaceArrowScript").at("goTarget"), "required");
    EXPECT_FALSE(rules.contains("Camera")) << "a class without rules is left out";
}

// Set up in code (no file to refuse), a level manager without its enemy container is no level to
// win, and the bot keeps its hands off a level without a player.
TEST(ContentRules, CodeWithoutTheReferencesNeitherWinsNorCrashes) {
    auto world = ContentWorldAt(0, 4);
    world->Step(1.0f / 60.0f);
    LevelManager* lm = LevelManager::Instance;
    ASSERT_NE(lm, nullptr);
    LevelManagerAccess::enemyAIParent(*lm) = nullptr;
    GameManager::Instance->TapToPlay();
    for (int i = 0; i < 5 * 60; ++i) world->Step(1.0f / 60.0f);
    EXPECT_FALSE(lm->levelCompleted);
    EXPECT_EQ(world->system<ServicesSystem>()->store.GetInt("CurrentLevel"), 4);

    world->LoadSceneNow(0);
    world->Step(1.0f / 60.0f);
    LevelManager::Instance->playerObj = nullptr;
    AutoplayBot bot(*world, 5);
    bot.NoteSceneLoaded();
    for (int i = 0; i < 3 * 60; ++i) {
        bot.Think();
        world->Step(1.0f / 60.0f);
    }
    EXPECT_EQ(bot.phase(), AutoplayBot::Phase::Playing) << "the bot pressed play and steers";
    EXPECT_FALSE(world->input().injectedAxesActive);
}

}  // namespace
}  // namespace test
}  // namespace munch
