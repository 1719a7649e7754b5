// The start screen: what it shows at opening, the marker row and theme advance over six won levels,
// the advance's single store commit, bonus levels, the development erase, the settings button, the
// pulse, and the load-time rejection of scenes whose lists the screens index.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/nav/nav_agent.h"
#include "platform/render/material.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/render_system.h"
#include "platform/scene/scene_loader.h"
#include "platform/ui/elements.h"
#include "screens/level_complete_panel_controller.h"
#include "screens/start_panel_controller.h"
#include "screens_fixture.h"

namespace munch::test {
namespace {

// Loads test scenes into a ScreensWorld over a temporary data folder and checks what the start
// screen shows and stores. Progress is set up by writing store keys before Load, or by winning a
// level and opening a new world on the same folder. RowOf and SpriteName turn marker colours and
// pictures into short strings, so that a failed comparison can be read directly. The last two
// tests empty a list in the scene's JSON and expect the load to throw a SceneError that names it.
const Color kGreen = *ParseHexColor("#5BD96A");
const Color kYellow = *ParseHexColor("#FFC531");
const Color kBlue = *ParseHexColor("#3A4A7A");

// Reads the faces of markers M0 to M2 from left to right and gives one letter for each colour.
// With one level won in the theme the row is "GYB": won, current, still to come. A colour that
// matches none of the three becomes '?', so the comparison fails visibly.
std::string RowOf(ScreensWorld& w) {
    std::string row;
    for (int i = 0; i < 3; ++i) {
        const Color c = w.ImageAt(std::string(paths::kMarkers) + "/M" + std::to_string(i) + "/Face").color;
        row += c == kGreen ? 'G' : c == kYellow ? 'Y' : c == kBlue ? 'B' : '?';
    }
    return row;
}

// A missing picture becomes "none", which fails a name comparison instead of dereferencing a null
// pointer.
std::string SpriteName(const Sprite* s) {
    return s ? s->name : std::string("none");
}

TEST(StartPanel, FreshInstallOpensOnLevelZeroWithTheFirstTheme) {
    TempDir data;
    ScreensWorld w(data.path());
    w.Load(ScreensScene());
    w.Step();
    EXPECT_EQ(w.Text(paths::kLevelLabel), "LEVEL 0");
    EXPECT_EQ(RowOf(w), "YBB");
    // Only x and z are checked for the current marker, because the pulse keeps changing its
    // height; the marker beside it stays at scale 1.
    const vec3 bulged = w.Find(std::string(paths::kMarkers) + "/M0")->localScale();
    EXPECT_FLOAT_EQ(bulged.x, 1.3f);
    EXPECT_FLOAT_EQ(bulged.z, 1.3f);
    EXPECT_EQ(w.Find(std::string(paths::kMarkers) + "/M1")->localScale(), vec3(1.0f));
    EXPECT_EQ(SpriteName(w.ImageAt(paths::kLeftPicture).sprite), "circle");
    EXPECT_EQ(SpriteName(w.ImageAt(paths::kRightPicture).sprite), "ring");
    EXPECT_EQ(w.world().system<RenderSystem>()->skyMaterial()->name(), "screens_test_sky0");
    EXPECT_EQ(w.Get<MeshRenderer>("/Ground").sharedMaterial()->name(), "screens_test_ground0");
    EXPECT_TRUE(w.Active("/Themes/Meadow"));
    EXPECT_FALSE(w.Active("/Themes/Desert"));
    EXPECT_FALSE(w.Active("/Themes/Ice"));
    EXPECT_TRUE(w.Get<NavSurface>("/Ground").baked());
    EXPECT_FALSE(w.Active(paths::kPopup));
    // The level-complete panel must hold the same progress and pictures as the start screen.
    auto& complete = w.Get<LevelCompletePanelController>(paths::kComplete);
    EXPECT_EQ(complete.currentProgress, 0);
    EXPECT_EQ(SpriteName(complete.left), "circle");
    EXPECT_EQ(SpriteName(complete.right), "ring");
    EXPECT_FALSE(w.store().Has("LevelProgress"));  // nothing stored before a theme advance
}

// Each row is the start screen of the scene after `won` regular wins from a fresh install.
struct ProgressRow {
    int won;
    const char* label;
    const char* row;
    // Wins within the current theme. It reads 0 to 2 here, since an opening that finds 3 moves on
    // to the next theme and starts again from 0.
    int storedLevelProgress;  // after the start screen ran
    // Index of the current theme: 1 after three wins and 2 after six.
    int storedEnvironment;
    // True only in the rows whose opening has just changed the theme.
    bool popup;
    const char* left;
    const char* right;
    const char* sky;
    const char* scenery;  // the one active theme object
};

TEST(StartPanel, ThemeAdvanceAndMarkerRowOverSixWonLevels) {
    // Three wins make one theme. The third win leaves 3 in the store, and the next opening turns
    // that into level progress 0 and theme 1. The right picture belongs to the following theme, so
    // after six wins, with no theme left to follow, the last one's "blob" stands at both ends.
    const ProgressRow rows[] = {
        {0, "LEVEL 0", "YBB", 0, 0, false, "circle", "ring", "screens_test_sky0", "Meadow"},
        {1, "LEVEL 1", "GYB", 1, 0, false, "circle", "ring", "screens_test_sky0", "Meadow"},
        {2, "LEVEL 2", "GGY", 2, 0, false, "circle", "ring", "screens_test_sky0", "Meadow"},
        {3, "LEVEL 3", "YBB", 0, 1, true, "ring", "blob", "screens_test_sky1", "Desert"},
        {4, "LEVEL 4", "GYB", 1, 1, false, "ring", "blob", "screens_test_sky1", "Desert"},
        {5, "LEVEL 5", "GGY", 2, 1, false, "ring", "blob", "screens_test_sky1", "Desert"},
        {6, "LEVEL 6", "YBB", 0, 2, true, "blob", "blob", "screens_test_sky2", "Ice"},
    };
    // All rows share this folder. Each pass opens a new world on what the previous pass stored and
    // ends with one more win, so the rows must stay in order and none can be skipped.
    TempDir data;
    for (const ProgressRow& r : rows) {
        SCOPED_TRACE("after " + std::to_string(r.won) + " wins");
        ScreensWorld w(data.path());
        w.Load(ScreensScene());
        w.Step();
        EXPECT_EQ(w.Text(paths::kLevelLabel), r.label);
        EXPECT_EQ(RowOf(w), r.row);
        EXPECT_EQ(w.store().GetInt("LevelProgress"), r.storedLevelProgress);
        EXPECT_EQ(w.store().GetInt("EnvironmentProgress"), r.storedEnvironment);
        EXPECT_EQ(w.Active(paths::kPopup), r.popup);
        EXPECT_EQ(SpriteName(w.ImageAt(paths::kLeftPicture).sprite), r.left);
        EXPECT_EQ(SpriteName(w.ImageAt(paths::kRightPicture).sprite), r.right);
        EXPECT_EQ(w.world().system<RenderSystem>()->skyMaterial()->name(), r.sky);
        for (const char* theme : {"Meadow", "Desert", "Ice"})
            EXPECT_EQ(w.Active(std::string("/Themes/") + theme), std::string(theme) == r.scenery) << theme;
        // The current marker is where the 'Y' stands, so "GYB" gives 1 and "YBB" gives 0.
        const int current = r.row[2] == 'Y' ? 2 : r.row[1] == 'Y' ? 1 : 0;
        EXPECT_EQ(w.Get<LevelCompletePanelController>(paths::kComplete).currentProgress, current);
        w.gm().CurrentLevelComplete();  // the win of this level, as the completion sequence stores it
    }
}

TEST(StartPanel, ThemeAdvanceWritesBothKeysInOneCommit) {
    TempDir data;
    {
        // The seeding world closes at the end of this block, so the world under test has to read
        // both values from the folder.
        ScreensWorld seed(data.path());
        seed.store().SetInt("LevelProgress", 3);
        // Already past the last theme, whose index is 2, while the level progress of 3 makes
        // another advance due.
        seed.store().SetInt("EnvironmentProgress", 4);
    }
    ScreensWorld w(data.path());
    std::vector<std::vector<std::string>> commits;
    // Set before Load so that no commit of the opening is missed. Writes that are not durable are
    // skipped, and each durable one becomes a list of key=value texts.
    w.store().SetWriteObserver([&](bool durable, bool, const std::vector<Store::Item>& items) {
        if (!durable) return;
        commits.emplace_back();
        for (const auto& i : items) commits.back().push_back(i.key + "=" + std::to_string(i.intValue));
    });
    w.Load(ScreensScene());
    w.Step();
    ASSERT_EQ(commits.size(), 1u);
    // The theme index goes from 4 to 5. The list is not sorted, so the order in which the store
    // reports the keys counts too.
    EXPECT_EQ(commits[0], (std::vector<std::string>{"EnvironmentProgress=5", "LevelProgress=0"}));
    // Past the last theme: the last one is applied and shown at both ends; the index still grows.
    EXPECT_EQ(SpriteName(w.ImageAt(paths::kLeftPicture).sprite), "blob");
    EXPECT_EQ(SpriteName(w.ImageAt(paths::kRightPicture).sprite), "blob");
    EXPECT_TRUE(w.Active(paths::kPopup));
}

TEST(StartPanel, BonusLevelLeavesTheScreenAndTheStoreAlone) {
    TempDir data;
    ScreensWorld w(data.path());
    // On a regular level this value would cause a theme advance at opening; here it must still be
    // 3 afterwards.
    w.store().SetInt("LevelProgress", 3);
    nlohmann::json scene = BonusScene();
    w.Load(scene);
    // Thirty frames, so that a pulse, if one ran, would have had time to change the marker's
    // scale.
    w.Step(30);
    EXPECT_EQ(w.Text(paths::kLevelLabel), "LEVEL ?");
    EXPECT_EQ(w.store().GetInt("LevelProgress"), 3);
    EXPECT_FALSE(w.store().Has("EnvironmentProgress"));
    EXPECT_EQ(w.world().system<RenderSystem>()->skyMaterial(), nullptr);
    EXPECT_EQ(w.Get<MeshRenderer>("/Ground").sharedMaterial()->name(), "screens_test_ground2");
    EXPECT_EQ(w.Find(std::string(paths::kMarkers) + "/M0")->localScale(), vec3(1.0f));  // no pulse either
    EXPECT_FALSE(w.Active(paths::kPopup));
}

TEST(StartPanel, DeleteAllErasesTheStoreBeforeTheOpening) {
    TempDir data;
    ScreensWorld w(data.path());
    // These values would show in the level label, the marker row and the wallet if the opening
    // read them before the erase.
    w.store().SetInt("CurrentLevel", 8);
    w.store().SetInt("LevelProgress", 2);
    w.store().SetInt("Coins", 900);
    nlohmann::json scene = ScreensScene();
    // The edit goes by position, the canvas's first child and that child's second component, so it
    // depends on the order in the test scene.
    for (auto& o : scene["objects"])
        if (o["name"] == "Canvas") o["children"][0]["components"][1]["deleteAll"] = true;
    w.Load(scene);
    w.Step();
    EXPECT_EQ(w.Text(paths::kLevelLabel), "LEVEL 0");
    EXPECT_EQ(RowOf(w), "YBB");
    EXPECT_EQ(w.Text("/Canvas/LevelCompletePanel/Wallet/Coins"), "0");
    // The opening itself must not write anything back after the erase.
    EXPECT_TRUE(w.store().Entries().empty());
}

TEST(StartPanel, PulseSwingsTheCurrentMarkersHeightOnly) {
    TempDir data;
    ScreensWorld w(data.path());
    w.store().SetInt("LevelProgress", 1);
    w.Load(ScreensScene());
    const int frames = 90;
    w.Step(frames);
    const Object* m1 = w.Find(std::string(paths::kMarkers) + "/M1");
    // The pulse ran once per frame; the height shown is from the phase before the last advance.
    const float angle = 0.5f * (frames - 1) / 60.0f;
    // With 90 frames the angle is 0.5 * 89 / 60, about 0.742, whose sine is about 0.676, so the
    // expected height is about 0.292. The whole swing lies between 0.25 and 0.30.
    EXPECT_NEAR(m1->localScale().y, 0.275f + 0.025f * std::sin(angle), 1e-5f);
    EXPECT_FLOAT_EQ(m1->localScale().x, 1.3f);
    EXPECT_EQ(w.Find(std::string(paths::kMarkers) + "/M0")->localScale(), vec3(1.0f));
}

TEST(StartPanel, SettingsButtonShowsTheSettingsScreen) {
    TempDir data;
    ScreensWorld w(data.path());
    w.Load(ScreensScene());
    w.Step();
    EXPECT_FALSE(w.Active(paths::kSettings));
    w.Tap(paths::kSettingsButton);
    EXPECT_TRUE(w.Active(paths::kSettings));
    EXPECT_TRUE(w.Get<StartPanelController>(paths::kStart).IsFirstLevel());
}

// A scene with an empty list that a screen indexes is refused whole, naming the list.
struct EmptyListRow {
    const char* screen;  // root child of the canvas
    int component;       // index of the behaviour on it
    const char* field;
    // A fragment looked for anywhere in the message, so a row may leave out the part that names
    // the component.
    const char* expected;
};

TEST(ScreensLoad, EmptyListsAreRejectedAtLoad) {
    const EmptyListRow rows[] = {
        {"StartPanel", 1, "environmentData",
         "component 'StartPanelController' on 'StartPanel': 'environmentData' is empty"},
        {"StartPanel", 1, "progressions", "'progressions' holds fewer than 3 markers"},
        {"NewSkinPanel", 1, "skinImage",
         "component 'NewSkinPanelController' on 'NewSkinPanel': 'skinImage' is empty"},
    };
    for (const EmptyListRow& r : rows) {
        SCOPED_TRACE(r.field);
        TempDir data;
        ScreensWorld w(data.path());
        nlohmann::json scene = ScreensScene();
        for (auto& o : scene["objects"])
            if (o["name"] == "Canvas")
                for (auto& s : o["children"])
                    if (s["name"] == r.screen)
                        s["components"][r.component][r.field] = nlohmann::json::array();
        try {
            w.Load(scene, "empty_lists");
            // Reached only when Load returns without throwing. The handler takes SceneError alone,
            // so an exception of an unrelated type also fails the test.
            ADD_FAILURE() << "the scene loaded";
        } catch (const SceneError& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find("scene 'scenes/empty_lists.json' /objects/"), std::string::npos) << msg;
            EXPECT_NE(msg.find(r.expected), std::string::npos) << msg;
        }
        EXPECT_EQ(w.world().roots().size(), 0u);  // nothing half-loaded
    }
}

// Separate from the table above, whose rows reach only direct children of the canvas; this list
// belongs to an object one level deeper.
TEST(ScreensLoad, EmptyPopupThemeListIsRejectedAtLoad) {
    TempDir data;
    ScreensWorld w(data.path());
    nlohmann::json scene = ScreensScene();
    for (auto& o : scene["objects"])
        if (o["name"] == "Canvas")
            o["children"][0]["children"][4]["components"][2]["themeData"] = nlohmann::json::array();
    try {
        w.Load(scene, "empty_popup");
        ADD_FAILURE() << "the scene loaded";
    } catch (const SceneError& e) {
        EXPECT_NE(
            std::string(e.what()).find("component 'SkinPopupController' on 'Popup': 'themeData' is empty"),
            std::string::npos)
            << e.what();
    }
}

}  // namespace
}  // namespace munch::test
