// The in-game display: the count text and the bar over a level, the bar in a level that starts with
// no enemy, and the bonus bar read from two score labels.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/elements.h"
#include "screens/in_game_panel_controller.h"
#include "screens_fixture.h"

namespace munch::test {
namespace {

constexpr const char* kBar = "/Canvas/InGamePanel/Bar";
constexpr const char* kRemaining = "/Canvas/InGamePanel/Remaining";

TEST(InGamePanel, CountAndBarFollowTheEnemiesEaten) {
    struct Row {
        int eaten;
        const char* text;
        float target;
    };
    const Row rows[] = {{0, "3 PLAYERS LEFT", 0.0f},
                        {1, "2 PLAYERS LEFT", 1.0f / 3.0f},
                        {2, "1 PLAYERS LEFT", 2.0f / 3.0f},
                        {3, "0 PLAYERS LEFT", 1.0f}};
    TempDir data;
    ScreensWorld w(data.path());
    w.Load(ScreensScene());
    w.Step();
    w.Press(paths::kPlay);
    w.Step();
    EXPECT_EQ(w.ImageAt(kBar).fillAmount, 0.0f);  // reset from the scene's 0.5 when the display opens
    int eaten = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        w.EatEnemies(r.eaten - eaten);
        eaten = r.eaten;
        const float before = w.ImageAt(kBar).fillAmount;
        w.Step();
        EXPECT_EQ(w.Text(kRemaining), r.text);
        // One frame of easing: a 2/60 share of the remaining way.
        EXPECT_NEAR(w.ImageAt(kBar).fillAmount, before + (r.target - before) * (2.0f / 60.0f), 1e-5f);
        w.StepSeconds(r.eaten == 3 ? 1.5f : 6.0f);  // the last row ends before the completion hides it
        EXPECT_NEAR(w.ImageAt(kBar).fillAmount, r.target, r.eaten == 3 ? 0.1f : 1e-3f);
    }
}

TEST(InGamePanel, LevelWithoutEnemiesShowsTheBarFull) {
    TempDir data;
    ScreensWorld w(data.path());
    nlohmann::json scene = ScreensScene();
    for (auto& o : scene["objects"])
        if (o["name"] == "Enemies") o["children"] = nlohmann::json::array();
    w.Load(scene);
    w.Step();
    w.Press(paths::kPlay);
    w.StepSeconds(1.5f);
    const float fill = w.ImageAt(kBar).fillAmount;
    EXPECT_FALSE(std::isnan(fill));
    EXPECT_GT(fill, 0.9f);
    EXPECT_EQ(w.Text(kRemaining), "0 PLAYERS LEFT");
    EXPECT_EQ(InGamePanelController::TargetFor(0, 0), 1.0f);
}

TEST(InGamePanel, BonusBarIsThePlayersShareOfTheScores) {
    struct Row {
        const char* player;
        const char* bot;
        float target;  // < 0: the labels are unreadable, the bar stays
    };
    const Row rows[] = {
        {"0", "0", 0.5f}, {"30", "10", 31.0f / 42.0f}, {" 7 ", "+1", 8.0f / 10.0f}, {"x", "3", -1.0f},
        {"4", "", -1.0f}, {"2.5", "1", -1.0f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.player) + " vs " + r.bot);
        TempDir data;
        ScreensWorld w(data.path());
        nlohmann::json scene = BonusScene(r.player, r.bot);
        w.Load(scene);
        w.Step();
        w.Press(paths::kPlay);
        w.StepSeconds(5.0f);
        if (r.target < 0.0f)
            EXPECT_EQ(w.ImageAt(kBar).fillAmount, 0.0f);
        else
            EXPECT_NEAR(w.ImageAt(kBar).fillAmount, r.target, 1e-3f);
        EXPECT_EQ(w.Text(kRemaining), "?");  // a bonus level leaves the text as the scene has it
    }
}

}  // namespace
}  // namespace munch::test
