// The level-failed screen: the fail event when it opens, and one retry however often it is pressed,
// restoring the time scale and restarting through the transition into the same level.
#include <gtest/gtest.h>

#include "platform/anim/animator.h"
#include "screens/level_failed_panel_controller.h"
#include "screens_fixture.h"

namespace munch::test {
namespace {

constexpr const char* kRetry = "/Canvas/LevelFailedPanel/Retry";

TEST(LevelFailed, RetryRestartsOnceAndReplaysTheSameLevel) {
    TempDir data;
    ScreensWorld w(data.path());
    w.store().SetInt("CurrentLevel", 4);
    w.store().SetInt("LevelProgress", 1);
    w.Load(ScreensScene());
    w.Step();
    w.Press(paths::kPlay);
    w.Step();
    w.lm().PlayerDead();
    const int frames = w.StepUntil([&] { return w.Active(paths::kFailed); }, 400);
    ASSERT_LE(frames, 400);
    w.Step();
    EXPECT_FLOAT_EQ(w.world().time().timeScale, 0.1f);
    int failEvents = 0;
    for (const auto& e : w.services().analytics.records())
        if (e.name == "progression" && e.status == "fail") {
            ++failEvents;
            EXPECT_EQ(e.label, "4");
        }
    EXPECT_EQ(failEvents, 1);
    w.TakeVibrations();

    w.Tap(kRetry);
    w.Press(kRetry);
    EXPECT_FLOAT_EQ(w.world().time().timeScale, 1.0f);
    EXPECT_EQ(w.TakeVibrations(), std::vector<int64_t>{25});
    EXPECT_TRUE(w.Get<Animator>("/Canvas/Transition").IsInState("Cover"));
    // The transition's end reloads scene 0: the same level and row as before the attempt.
    w.StepSeconds(0.6f);
    w.Step();
    // A fresh scene: its transition is idle again and the failed screen is hidden.
    EXPECT_TRUE(w.Get<Animator>("/Canvas/Transition").IsInState("Idle"));
    EXPECT_FALSE(w.Active(paths::kFailed));
    EXPECT_EQ(w.Text(paths::kLevelLabel), "LEVEL 4");
    EXPECT_EQ(w.store().GetInt("LevelProgress"), 1);
    EXPECT_TRUE(w.TakeVibrations().empty());
}

}  // namespace
}  // namespace munch::test
