// The level-complete screen and the coin flight: what it shows, the one claim that pays at once, the
// theme bar's range by position, the flight's copies, landings and wallet bumps, the hand-over to the
// new-skin screen, and a flight of no coins.
#include <gtest/gtest.h>

#include "monsters/player_controller.h"
#include "platform/anim/tween.h"
#include "platform/ui/elements.h"
#include "screens/coins_reward.h"
#include "screens/level_complete_panel_controller.h"
#include "screens_fixture.h"

namespace munch::test {
namespace {

constexpr const char* kClaim = "/Canvas/LevelCompletePanel/Claim";
constexpr const char* kFill = "/Canvas/LevelCompletePanel/ThemeBar/Fill";

// Wins the fixture level with `kills` kills and steps until the screen has opened.
void WinWith(ScreensWorld& w, int kills) {
    w.Step();
    w.Press(paths::kPlay);
    w.lm().playerObj->kills = kills;
    w.EatEnemies(3);
    const int frames = w.StepUntil([&] { return w.Active(paths::kComplete); }, 600);
    ASSERT_LE(frames, 600) << "the level-complete screen never opened";
    w.Step();  // shown during a frame: its opening runs at the start of the next
}

size_t CoinCopies(ScreensWorld& w) {
    size_t n = 0;
    for (Object* c : w.Find(paths::kComplete)->children())
        if (c->name() == "Coin" && c->alive()) ++n;
    return n;
}

TEST(LevelComplete, ShowsKillsAndRewardAndPaysOnceOnClaim) {
    struct Row {
        int kills;
        const char* killsText;
        const char* rewardText;
        int paid;
    };
    const Row rows[] = {{0, "0", "100", 100}, {7, "7", "170", 170}, {23, "23", "330", 330}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.killsText);
        TempDir data;
        ScreensWorld w(data.path());
        w.store().SetInt("Coins", 40);
        w.Load(ScreensScene());
        WinWith(w, r.kills);
        EXPECT_EQ(w.Text("/Canvas/LevelCompletePanel/Kills"), r.killsText);
        EXPECT_EQ(w.Text("/Canvas/LevelCompletePanel/Reward"), r.rewardText);
        EXPECT_TRUE(w.Active("/Canvas/LevelCompletePanel/ClaimText"));
        w.TakeVibrations();

        w.Tap(kClaim);
        EXPECT_EQ(w.store().GetInt("Coins"), 40 + r.paid);
        EXPECT_EQ(w.Text("/Canvas/LevelCompletePanel/Wallet/Coins"),
                  std::to_string(40 + r.paid));  // before any landing
        EXPECT_FALSE(w.Active("/Canvas/LevelCompletePanel/ClaimText"));
        EXPECT_EQ(CoinCopies(w), 10u);
        // A second tap, during the flight and during the wait, pays nothing and flies nothing.
        w.Tap(kClaim);
        w.StepSeconds(1.5f);
        w.Press(kClaim);
        EXPECT_EQ(w.store().GetInt("Coins"), 40 + r.paid);
        EXPECT_EQ(CoinCopies(w), 0u);
        const std::vector<int64_t> v = w.TakeVibrations();
        EXPECT_EQ(std::count(v.begin(), v.end(), 35), 1);
        EXPECT_EQ(std::count(v.begin(), v.end(), 25), 10);
    }
}

TEST(LevelComplete, ClaimHandsOverToTheNewSkinScreenAfterTwoSeconds) {
    TempDir data;
    ScreensWorld w(data.path());
    w.Load(ScreensScene());
    WinWith(w, 2);
    w.Press(kClaim);
    w.StepSeconds(1.95f);
    EXPECT_TRUE(w.Active(paths::kComplete));
    EXPECT_FALSE(w.Active(paths::kNewSkin));
    w.StepSeconds(0.1f);
    EXPECT_FALSE(w.Active(paths::kComplete));
    EXPECT_TRUE(w.Active(paths::kNewSkin));
}

TEST(LevelComplete, ThemeBarRunsOverTheLevelsThird) {
    struct Row {
        int currentProgress;
        float start, end;
    };
    const Row rows[] = {
        {0, 0.0f, 0.33f}, {1, 0.33f, 0.66f}, {2, 0.66f, 1.0f}, {-1, 0.66f, 1.0f}, {5, 0.66f, 1.0f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.currentProgress);
        TempDir data;
        ScreensWorld w(data.path());
        w.Load(ScreensScene());
        w.Step();
        w.Get<LevelCompletePanelController>(paths::kComplete).currentProgress = r.currentProgress;
        WinWith(w, 0);
        EXPECT_EQ(w.ImageAt(kFill).fillAmount, r.start);
        EXPECT_EQ(w.ImageAt("/Canvas/LevelCompletePanel/ThemeBar/Left").sprite->name, "circle");
        EXPECT_EQ(w.ImageAt("/Canvas/LevelCompletePanel/ThemeBar/Right").sprite->name, "ring");
        w.StepSeconds(0.45f);
        EXPECT_EQ(w.ImageAt(kFill).fillAmount, r.start);  // the half-second pause
        w.StepSeconds(0.2f);
        const float easing = w.ImageAt(kFill).fillAmount;
        EXPECT_GT(easing, r.start);
        EXPECT_LT(easing, r.end);
        w.StepSeconds(6.0f);
        EXPECT_EQ(w.ImageAt(kFill).fillAmount, r.end);  // snapped exactly
    }
}

TEST(LevelComplete, BonusLevelDoesNotAnimateTheBar) {
    TempDir data;
    ScreensWorld w(data.path());
    nlohmann::json scene = BonusScene();
    w.Load(scene);
    WinWith(w, 3);
    w.StepSeconds(3.0f);
    EXPECT_EQ(w.ImageAt(kFill).fillAmount, 0.9f);
    EXPECT_EQ(w.ImageAt("/Canvas/LevelCompletePanel/ThemeBar/Left").sprite, nullptr);
    EXPECT_EQ(w.Text("/Canvas/LevelCompletePanel/Reward"), "130");
}

TEST(CoinFlight, CoinsBurstThenLandInTheWalletWithinTheirTimes) {
    TempDir data;
    ScreensWorld w(data.path());
    w.Load(ScreensScene());
    WinWith(w, 1);
    auto& panel = w.Get<LevelCompletePanelController>(paths::kComplete);
    const Object* spawn = w.Find("/Canvas/LevelCompletePanel/CoinFlight");
    const vec3 start = spawn->position();
    w.Press(kClaim);
    // All ten exist in the claim's frame, at the start point's x and y, on the flight's depth.
    std::vector<Object*> coins;
    for (Object* c : w.Find(paths::kComplete)->children())
        if (c->name() == "Coin") coins.push_back(c);
    ASSERT_EQ(coins.size(), 10u);
    for (Object* c : coins) {
        EXPECT_NEAR(c->position().x, start.x, 1e-3f);
        EXPECT_NEAR(c->position().y, start.y, 1e-3f);
        EXPECT_EQ(c->position().z, 100.0f);
    }
    w.TakeVibrations();
    // Before 0.55 s nothing has landed; after 1.1 s everything has.
    w.StepSeconds(0.5f);
    EXPECT_TRUE(std::all_of(coins.begin(), coins.end(), [](Object* c) { return c->alive(); }));
    EXPECT_TRUE(w.TakeVibrations().empty());
    EXPECT_FLOAT_EQ(panel.multiplyValue, 1.0f);
    bool bumped = false;
    for (int f = 0; f < 40; ++f) {
        w.Step();
        bumped |= panel.multiplyValue > 1.1f;
    }
    EXPECT_TRUE(bumped);
    w.StepSeconds(0.05f);
    EXPECT_TRUE(std::none_of(coins.begin(), coins.end(), [](Object* c) { return c->alive(); }));
    EXPECT_EQ(w.TakeVibrations(), std::vector<int64_t>(10, 25));
    // The wallet is drawn at the factor and eases back towards scale 1 until the screen hides.
    const Object* wallet = w.Find("/Canvas/LevelCompletePanel/Wallet");
    float last = wallet->localScale().x;
    for (int f = 0; f < 40; ++f) {
        w.Step();
        EXPECT_LT(wallet->localScale().x, last);
        EXPECT_GT(wallet->localScale().x, 1.0f);
        last = wallet->localScale().x;
    }
    EXPECT_LT(last, 1.1f);
}

TEST(CoinFlight, NoCoinsStillVibratesOnce) {
    TempDir data;
    ScreensWorld w(data.path());
    w.Load(ScreensScene());
    w.Step();
    auto& flight = w.Get<CoinsReward>("/Canvas/LevelCompletePanel/CoinFlight");
    flight.amount = 0;
    w.TakeVibrations();
    flight.Animate();
    EXPECT_EQ(w.TakeVibrations(), std::vector<int64_t>{35});
    w.StepSeconds(1.5f);
    EXPECT_TRUE(w.TakeVibrations().empty());
    EXPECT_EQ(w.world().system<TweenSystem>()->runningCount(), 0u);
}

}  // namespace
}  // namespace munch::test
