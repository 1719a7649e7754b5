// The theme popup: which entry it shows after a theme advance, its award light, and its close.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/elements.h"
#include "screens/skin_popup_controller.h"
#include "screens_fixture.h"

namespace munch::test {
namespace {

constexpr const char* kName = "/Canvas/StartPanel/Popup/Name";
constexpr const char* kPicture = "/Canvas/StartPanel/Popup/Picture";

// The row's stored theme is the one before the step, so the popup should show entry stored + 1,
// held at the last entry of themeData: 0 of 3 gives entry 1, DESERT, while 7 of 3 gives entry 2,
// ICE.
TEST(ThemePopup, ShowsTheThemeJustReached) {
    struct Row {
        int storedTheme;  // before the advance
        int entries;      // of themeData
        const char* name;
        const char* picture;
    };
    const Row rows[] = {{0, 3, "DESERT", "ring"}, {1, 3, "ICE", "blob"},      {2, 3, "ICE", "blob"},
                        {7, 3, "ICE", "blob"},    {0, 1, "MEADOW", "circle"}, {4, 1, "MEADOW", "circle"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.storedTheme) + " of " + std::to_string(r.entries));
        TempDir data;
        ScreensWorld w(data.path());
        // At 3 the start screen takes the theme step as it opens, and that step is what shows the
        // popup.
        w.store().SetInt("LevelProgress", 3);
        w.store().SetInt("EnvironmentProgress", r.storedTheme);
        nlohmann::json scene = ScreensScene();
        for (auto& o : scene["objects"])
            if (o["name"] == "Canvas") {
                // The indices follow the order in the fixture's scene: StartPanel, its fifth child
                // Popup, and the popup's third component, the controller. Moving any of them
                // breaks this edit.
                auto& list = o["children"][0]["children"][4]["components"][2]["themeData"];
                list.erase(list.begin() + r.entries, list.end());
            }
        w.Load(scene);
        w.Step();
        ASSERT_TRUE(w.Active(paths::kPopup));
        w.Step();  // shown during the start screen's first frame: it opens in the next one
        EXPECT_EQ(w.Text(kName), r.name);
        EXPECT_EQ(w.ImageAt(kPicture).sprite->name, r.picture);
    }
}

TEST(ThemePopup, AwardLightTurnsAndCloseOnlyHides) {
    TempDir data;
    ScreensWorld w(data.path());
    w.store().SetInt("LevelProgress", 3);
    w.Load(ScreensScene());
    w.Step(2);
    const float before = w.Find("/Canvas/StartPanel/Popup/AwardLight")->localEulerAngles().z;
    w.Step(30);
    const float after = w.Find("/Canvas/StartPanel/Popup/AwardLight")->localEulerAngles().z;
    // At 90 degrees a second, 30 frames of 1/60 s turn the light by 45 degrees. Adding 360 before
    // fmod keeps a turn through zero positive: from 350 to 35 is -315, then 45.
    EXPECT_NEAR(std::fmod(after - before + 360.0f, 360.0f), 90.0f * 30.0f / 60.0f, 1e-2f);
    const auto entries = w.store().Entries().size();
    w.Tap("/Canvas/StartPanel/Popup/Close");
    EXPECT_FALSE(w.Active(paths::kPopup));
    EXPECT_TRUE(w.Active(paths::kStart));
    EXPECT_EQ(w.store().Entries().size(), entries);
    EXPECT_EQ(w.store().GetInt("EnvironmentProgress"), 1);
}

}  // namespace
}  // namespace munch::test
