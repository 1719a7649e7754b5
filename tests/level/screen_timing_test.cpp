// Scene 0's screens meet presses the way a player and a script make them: a press in the first frame
// a screen is shown finds it set up and counts once, as in the next frame or a second later; and a
// screen shown again (the settings screen) sweeps its shines and rests its buttons again.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "audio/settings_panel_controller.h"
#include "level_fixture.h"
#include "platform/app/platform.h"
#include "platform/scene/object.h"
#include "platform/ui/elements.h"
#include "platform/ui/input_driver.h"
#include "platform/ui/ui_system.h"
#include "screens/button_animation.h"
#include "screens/skin_shop_panel_controller.h"
#include "screens/ui_shine.h"

namespace munch::screen_timing {
namespace {

using test::kFramesPerSecond;
using test::kMusic;
using test::kPopup;
using test::kRegularLevel;
using test::kSettingsButton;
using test::kSfx;
using test::kShop;
using test::kSkinContinue;
using test::LevelWorld;
using test::TempDir;

constexpr const char* kPopupClaim = "/Canvas/StartPanel/Popup/Card/ClaimButton";
constexpr const char* kSettingsRows = "/Canvas/SettingsPanel/Card/Rows";
constexpr const char* kClose = "/Canvas/SettingsPanel/Card/CloseButton";
constexpr const char* kSkinClaim = "/Canvas/NewSkinPanel/Card/ClaimButton";
constexpr const char* kSkinPercent = "/Canvas/NewSkinPanel/Card/Percent";
constexpr const char* kSkinsButton = "/Canvas/StartPanel/TopBar/SkinsButton";
constexpr const char* kShopTile = "/Canvas/SkinShopPanel/Card/Grid/Tile1";
constexpr const char* kShopBuy = "/Canvas/SkinShopPanel/Card/BuyButton";
constexpr const char* kShopClose = "/Canvas/SkinShopPanel/Card/CloseButton";
constexpr const char* kVibrations = "/Canvas/SettingsPanel/Card/Rows/VibrationsRow/VibrationsButton";
constexpr int kTileOnePrice = 1200;

// --- bringing each screen up, the way the game does; each returns right after the frame in which
// the screen (or its button) was shown ---

void OpenStart(LevelWorld& f) {
    f.world().LoadSceneNow(0);  // shown between frames: the first frame is the next one
}

void OpenSettings(LevelWorld& f) {
    f.Load();
    ASSERT_TRUE(QueuePressAtPath(f.world(), kSettingsButton));
    f.Step();
    ASSERT_TRUE(f.Active(test::kSettings));
}

void OpenShop(LevelWorld& f) {
    f.Load();
    ASSERT_TRUE(QueuePressAtPath(f.world(), kSkinsButton));
    f.Step();
    ASSERT_TRUE(f.Active(kShop));
}

// A locked skin selected, which shows the buy button; the player has its price and 50 more.
void SelectLockedSkin(LevelWorld& f) {
    f.store().SetInt("Coins", 50 + kTileOnePrice);
    OpenShop(f);
    ASSERT_TRUE(QueuePressAtPath(f.world(), kShopTile));
    f.Step();
    ASSERT_TRUE(f.Active(kShopBuy));
}

void Play(LevelWorld& f) {
    f.Load();
    ASSERT_TRUE(QueuePressAtPath(f.world(), test::kPlayButton));
    f.Step();
    ASSERT_TRUE(f.lm().levelStarted);
}

// Every enemy leaves its container as a swallow would begin: the win follows 2.5 s later.
void Win(LevelWorld& f, int kills) {
    Play(f);
    f.player().kills = kills;
    Object* belly = f.world().CreateObject("Belly");
    while (f.enemies()->childCount() > 0) f.enemies()->child(0)->SetParent(belly);
    ASSERT_LE(f.StepUntil([&] { return f.Active(test::kComplete); }, 8 * kFramesPerSecond),
              8 * kFramesPerSecond);
}

void OpenNewSkin(LevelWorld& f, const char* button) {
    Win(f, 3);
    f.Step(kFramesPerSecond / 2);
    ASSERT_TRUE(QueuePressAtPath(f.world(), test::kClaim));
    ASSERT_LE(f.StepUntil([&] { return f.Active(button); }, 10 * kFramesPerSecond), 10 * kFramesPerSecond);
}

void Lose(LevelWorld& f) {
    Play(f);
    f.lm().PlayerDead();
    ASSERT_LE(f.StepUntil([&] { return f.Active(test::kFailed); }, 6 * kFramesPerSecond),
              6 * kFramesPerSecond);
}

// --- what a press led to, once the screens have settled ---

int Count(const std::vector<std::pair<std::string, std::string>>& v, const char* status) {
    int n = 0;
    for (const auto& p : v) n += p.first == status;
    return n;
}

std::string StartAndFlow(LevelWorld& f) {
    return "started " + std::to_string(f.lm().levelStarted) + ", start events " +
           std::to_string(Count(f.Progressions(), "start")) + ", settings " +
           std::to_string(f.Active(test::kSettings)) + ", popup " + std::to_string(f.Active(kPopup));
}

std::string SettingsState(LevelWorld& f) {
    return "settings " + std::to_string(f.Active(test::kSettings)) + ", Music " +
           std::to_string(f.store().GetInt("Music", 0)) + ", SFX " +
           std::to_string(f.store().GetInt("SFX", 0)) + ", Vibrations " +
           std::to_string(f.store().GetInt("Vibrations", 0));
}

std::string ShopState(LevelWorld& f) {
    const auto* shop = f.Find(kShop)->Get<SkinShopPanelController>();
    return "shop " + std::to_string(f.Active(kShop)) + ", selected " + std::to_string(shop->selected()) +
           ", coins " + std::to_string(f.store().GetInt("Coins", 0)) + ", owned " +
           std::to_string(f.store().GetInt("OwnedSkins", 0)) + ", worn " +
           std::to_string(f.store().GetInt("ChosenSkin", 0));
}

// The claim pays 100 coins and 10 a kill, once, over the 50 the player had.
std::string Paid(LevelWorld& f) {
    const int paid = f.store().GetInt("Coins", 0) - 50;
    const int reward = 100 + 10 * f.player().kills;
    return paid == reward ? "paid once"
                          : "paid " + std::to_string(paid) + " for a reward of " + std::to_string(reward);
}

std::string AfterReload(LevelWorld& f) {
    return "LastSkin " + std::to_string(f.store().GetInt("LastSkin", 0)) + ", level " +
           std::to_string(f.store().GetInt("CurrentLevel", 0)) + ", time scale " +
           std::to_string(f.world().time().timeScale) + ", start shown " +
           std::to_string(f.Active(test::kStart));
}

struct PressRow {
    const char* what;
    std::function<void(LevelWorld&)> open;
    const char* button;
    int settleFrames;  // after the press, until the result is read
    std::function<std::string(LevelWorld&)> result;
    std::string expected;
};

const int kSettle = 3 * kFramesPerSecond / 2;  // past the transition's reload

const PressRow kRows[] = {
    {"StartTapToPlay", OpenStart, test::kPlayButton, 10, StartAndFlow,
     "started 1, start events 1, settings 0, popup 0"},
    {"StartSettings", OpenStart, kSettingsButton, 10, StartAndFlow,
     "started 0, start events 0, settings 1, popup 0"},
    // The start screen shows the popup when it sets itself up, in the first frame.
    {"ThemePopupAwesome",
     [](LevelWorld& f) {
         f.store().SetInt("LevelProgress", 3);
         f.Load();
     },
     kPopupClaim, 10, StartAndFlow, "started 0, start events 0, settings 0, popup 0"},
    {"StartSkins", OpenStart, kSkinsButton, 10, ShopState, "shop 1, selected 0, coins 50, owned 0, worn 0"},
    {"ShopTile", OpenShop, kShopTile, 10, ShopState, "shop 1, selected 1, coins 50, owned 0, worn 0"},
    {"ShopBuy", SelectLockedSkin, kShopBuy, 10, ShopState, "shop 1, selected 1, coins 50, owned 3, worn 1"},
    {"ShopClose", OpenShop, kShopClose, 10, ShopState, "shop 0, selected 0, coins 50, owned 0, worn 0"},
    {"SettingsMusic", OpenSettings, kMusic, 10, SettingsState, "settings 1, Music 1, SFX 0, Vibrations 0"},
    {"SettingsSFX", OpenSettings, kSfx, 10, SettingsState, "settings 1, Music 0, SFX 1, Vibrations 0"},
    {"SettingsVibrations", OpenSettings, kVibrations, 10, SettingsState,
     "settings 1, Music 0, SFX 0, Vibrations 1"},
    {"SettingsClose", OpenSettings, kClose, 10, SettingsState, "settings 0, Music 0, SFX 0, Vibrations 0"},
    {"LevelCompleteClaim", [](LevelWorld& f) { Win(f, 3); }, test::kClaim, 10, Paid, "paid once"},
    {"NewSkinContinue", [](LevelWorld& f) { OpenNewSkin(f, kSkinContinue); }, kSkinContinue, kSettle,
     AfterReload, "LastSkin 0, level 6, time scale 1.000000, start shown 1"},
    {"NewSkinClaim",
     [](LevelWorld& f) {
         f.store().SetFloat("LastFill", 0.8f);
         OpenNewSkin(f, kSkinClaim);
     },
     kSkinClaim, kSettle, AfterReload, "LastSkin 1, level 6, time scale 1.000000, start shown 1"},
    {"LevelFailedRetry", Lose, test::kRetry, kSettle, AfterReload,
     "LastSkin 0, level 5, time scale 1.000000, start shown 1"},
};

class ScreenPress : public ::testing::TestWithParam<PressRow> {};

// Every button of every screen, pressed by path (as scripts, the bot and replays do) in the first
// frame its screen is shown, in the next frame and one second later, and tapped in the first frame:
// the same result, and the press counted once (a second claim would pay twice, a second toggle
// would switch back).
TEST_P(ScreenPress, InTheFirstShownFrameCountsOnceLikeALaterOne) {
    if (!test::SceneZeroExists()) GTEST_SKIP() << "content/scenes/level.json is not generated";
    const PressRow& row = GetParam();
    struct Way {
        const char* what;
        bool tap;
        int delay;
    };
    const Way ways[] = {{"by path in the first shown frame", false, 0},
                        {"by path in the next frame", false, 1},
                        {"by path a second later", false, kFramesPerSecond},
                        {"tapped in the first shown frame", true, 0}};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        TempDir data;
        LevelWorld f(data.path());
        f.store().SetInt("CurrentLevel", kRegularLevel);
        f.store().SetInt("Coins", 50);
        row.open(f);
        if (HasFatalFailure()) return;
        f.Step(way.delay);
        if (way.tap) {
            InputDriver in(f.world());
            in.Tap(in.CenterOf(f.Find(row.button)));
        } else {
            ASSERT_TRUE(QueuePressAtPath(f.world(), row.button));
            f.Step();
        }
        f.Step(row.settleFrames);
        EXPECT_EQ(row.result(f), row.expected);
        const std::vector<std::string> problems = f.Problems();
        EXPECT_TRUE(problems.empty())
            << problems.size() << " warnings or errors, first: " << problems.front();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryButton, ScreenPress, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.what); });

// The new-skin screen's first drawn frame already shows the stored progress: it was set up in the
// frame it was shown in, before the render.
TEST(ScreenTiming, TheNewSkinScreenNeverShowsZeroBeforeItsProgress) {
    if (!test::SceneZeroExists()) GTEST_SKIP() << "content/scenes/level.json is not generated";
    TempDir data;
    LevelWorld f(data.path());
    f.store().SetInt("CurrentLevel", kRegularLevel);
    f.store().SetFloat("LastFill", 1.0f);  // unlocked, not yet claimed
    Win(f, 0);
    f.Step(kFramesPerSecond / 2);
    ASSERT_TRUE(QueuePressAtPath(f.world(), test::kClaim));
    ASSERT_LE(f.StepUntil([&] { return f.Active(test::kNewSkin); }, 4 * kFramesPerSecond),
              4 * kFramesPerSecond);
    EXPECT_EQ(f.Text(kSkinPercent), "100%");
}

// The settings screen opened and closed three times: each time it opens its buttons rest at their
// scale and the toggles' shines start at their rest place and sweep again; each time it closes (by a
// finger held on the close button for a few frames, which shrinks it) everything rests again.
TEST(ScreenTiming, TheSettingsScreenSweepsAndRestsEachTimeItComesBack) {
    if (!test::SceneZeroExists()) GTEST_SKIP() << "content/scenes/level.json is not generated";
    TempDir data;
    LevelWorld f(data.path());
    f.store().SetInt("CurrentLevel", kRegularLevel);
    f.Load();
    std::vector<UIShine*> shines;
    std::vector<ButtonAnimation*> buttons;
    f.world().ForEachObject([&](Object& o) {
        if (!o.IsDescendantOf(f.Find(test::kSettings))) return;
        if (UIShine* s = o.Get<UIShine>()) shines.push_back(s);
        if (ButtonAnimation* b = o.Get<ButtonAnimation>()) buttons.push_back(b);
    });
    ASSERT_EQ(shines.size(), 3u) << "the three toggles shine";
    ASSERT_EQ(buttons.size(), 4u) << "the toggles and the close button animate";
    InputDriver in(f.world());
    auto expectResting = [&](const char* when) {
        for (ButtonAnimation* b : buttons)
            EXPECT_EQ(b->object()->localScale(), vec3(1.0f)) << when << ": " << b->object()->path();
        for (UIShine* s : shines)
            EXPECT_FLOAT_EQ(s->shine->localPosition().x, -s->offset) << when << ": " << s->shine->path();
    };
    for (int visit = 0; visit < 3; ++visit) {
        SCOPED_TRACE("visit " + std::to_string(visit + 1));
        in.Tap(in.CenterOf(f.Find(kSettingsButton)));
        ASSERT_TRUE(f.Active(test::kSettings));
        expectResting("opened");
        // Each shine waits 1.4 to 3.2 s, then sweeps for 0.7 s: within 4.5 s every one has moved.
        std::vector<float> furthest(shines.size(), -1e9f);
        for (int i = 0; i < 270; ++i) {
            f.Step();
            for (size_t k = 0; k < shines.size(); ++k)
                furthest[k] = std::max(furthest[k], shines[k]->shine->localPosition().x);
        }
        for (size_t k = 0; k < shines.size(); ++k)
            EXPECT_GT(furthest[k], -shines[k]->offset + 50.0f) << shines[k]->shine->path() << " never swept";
        const vec2 close = in.CenterOf(f.Find(kClose));
        in.Press(close);
        f.Step(6);
        EXPECT_LT(f.Find(kClose)->localScale().x, 0.99f) << "held, the close button shrinks";
        in.Release();
        f.Step();
        ASSERT_FALSE(f.Active(test::kSettings));
        expectResting("closed");
    }
}

}  // namespace
}  // namespace munch::screen_timing
