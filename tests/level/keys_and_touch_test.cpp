// Scene 0 with the keyboard alone, and with a finger that stays down: Enter presses the shown
// screen's main button, the arrows move a focus that is drawn around its button while no level is
// played (in play they steer), Enter presses the focused button, Escape closes the settings; a
// finger kept down on TAP TO PLAY steers the joystick that appears under it.
#include <gtest/gtest.h>

#include <string>

#include "level_fixture.h"
#include "platform/render/draw_list.h"
#include "platform/scene/input.h"
#include "platform/scene/object.h"
#include "platform/ui/elements.h"
#include "platform/ui/input_driver.h"
#include "platform/ui/ui_system.h"

namespace munch::keys_and_touch {
namespace {

using test::kFramesPerSecond;
using test::kMusic;
using test::kRegularLevel;
using test::kSettingsButton;
using test::kSfx;
using test::LevelWorld;
using test::TempDir;

class Keys {
  public:
    explicit Keys(LevelWorld& f) : f_(f) {}
    void Tap(Key k) {
        f_.world().input().TapKey(k);
        f_.Step();
    }
    Button* Focused() const { return UISystem::Of(f_.world()).focusedButton(); }
    Button* ButtonAt(const char* path) const { return f_.Find(path)->Get<Button>(); }
    // Arrow presses (at most `tries`) until the focus is on `path`; whether it got there.
    bool MoveFocusTo(const char* path, Key arrow, int tries = 6) {
        for (int i = 0; i < tries && Focused() != ButtonAt(path); ++i) Tap(arrow);
        return Focused() == ButtonAt(path);
    }

  private:
    LevelWorld& f_;
};

// The plain rectangles the canvas adds around the focused button: four bars just outside its quad.
int FocusBarsAround(LevelWorld& f, const Object* button) {
    UISystem& ui = UISystem::Of(f.world());
    CanvasDrawList list;
    ui.BuildDrawList(list);
    const UIElement* e = ui.Find(button);
    if (e == nullptr) return -1;
    const vec2 lo = e->origin, hi = e->origin + e->axisX + e->axisY;
    int bars = 0;
    for (const CanvasImage& i : list.images) {
        if (i.sprite != nullptr || i.color != Color(1.0f)) continue;
        const vec2 c = i.origin + 0.5f * (i.axisX + i.axisY);
        const bool nearX = c.x > lo.x - 30.0f && c.x < hi.x + 30.0f;
        const bool nearY = c.y > lo.y - 30.0f && c.y < hi.y + 30.0f;
        const bool outside = c.x < lo.x || c.x > hi.x || c.y < lo.y || c.y > hi.y;
        bars += nearX && nearY && outside;
    }
    return bars;
}

TEST(Keys, TheArrowsMoveADrawnFocusEnterPressesItAndEscapeCloses) {
    if (!test::SceneZeroExists()) GTEST_SKIP() << "content/scenes/level.json is not generated";
    TempDir data;
    LevelWorld f(data.path());
    f.store().SetInt("CurrentLevel", kRegularLevel);
    f.Load();
    Keys k(f);
    EXPECT_EQ(k.Focused(), nullptr) << "no focus shown before an arrow is pressed";
    EXPECT_EQ(FocusBarsAround(f, f.Find(test::kPlayButton)), 0);
    k.Tap(Key::Escape);
    EXPECT_TRUE(f.Active(test::kStart)) << "Escape on the start screen closes nothing";

    // The first arrow shows the focus on the default button, drawn around it.
    k.Tap(Key::Down);
    ASSERT_EQ(k.Focused(), k.ButtonAt(test::kPlayButton));
    EXPECT_EQ(FocusBarsAround(f, f.Find(test::kPlayButton)), 4);
    ASSERT_TRUE(k.MoveFocusTo(kSettingsButton, Key::Up) || k.MoveFocusTo(kSettingsButton, Key::Right));
    EXPECT_EQ(FocusBarsAround(f, f.Find(kSettingsButton)), 4);
    EXPECT_EQ(FocusBarsAround(f, f.Find(test::kPlayButton)), 0) << "one focus at a time";

    // Enter presses the focused button: the settings open, and the focus goes to the screen on top.
    k.Tap(Key::Enter);
    ASSERT_TRUE(f.Active(test::kSettings));
    EXPECT_FALSE(f.lm().levelStarted);
    ASSERT_NE(k.Focused(), nullptr);
    EXPECT_TRUE(k.Focused()->object()->IsDescendantOf(f.Find(test::kSettings)));
    ASSERT_TRUE(k.MoveFocusTo(kMusic, Key::Down));
    k.Tap(Key::Enter);
    EXPECT_EQ(f.store().GetInt("Music", 0), 1);
    ASSERT_TRUE(k.MoveFocusTo(kSfx, Key::Down));
    k.Tap(Key::Enter);
    EXPECT_EQ(f.store().GetInt("SFX", 0), 1);
    EXPECT_EQ(f.store().GetInt("Music", 0), 1) << "only the focused switch";
    k.Tap(Key::Escape);
    EXPECT_FALSE(f.Active(test::kSettings)) << "Escape presses the close button";

    // A pointer press hides the focus; Enter then presses the default button.
    InputDriver in(f.world());
    in.Tap(vec2(360.0f, 900.0f));  // on nothing that takes it
    EXPECT_EQ(k.Focused(), nullptr);
    k.Tap(Key::Enter);
    ASSERT_TRUE(f.lm().levelStarted) << "Enter presses TAP TO PLAY";

    // In play the arrows steer and move no focus.
    f.world().input().ScriptKey(Key::Left, true);
    f.Step();
    EXPECT_EQ(k.Focused(), nullptr);
    EXPECT_EQ(Input::GetAxis("Horizontal"), -1.0f);
    f.world().input().ScriptKey(Key::Left, false);
    f.Step();
}

// The finger that lands on TAP TO PLAY starts the level at once and, kept down, is handed to the
// joystick shown under it: a drag steers without lifting; the lift releases the stick.
TEST(Touch, AFingerKeptDownOnTapToPlaySteersOncePlayStarts) {
    if (!test::SceneZeroExists()) GTEST_SKIP() << "content/scenes/level.json is not generated";
    TempDir data;
    LevelWorld f(data.path());
    f.store().SetInt("CurrentLevel", kRegularLevel);
    f.Load();
    InputDriver in(f.world());
    const vec2 at = in.CenterOf(f.Find(test::kPlayButton));
    in.Press(at);
    f.Step();
    ASSERT_TRUE(f.lm().levelStarted) << "play starts as the finger lands";
    const vec3 facing = f.player().object()->forward();
    for (int i = 1; i <= 10; ++i) {
        in.MoveTo(at + vec2(10.0f * static_cast<float>(i), 0.0f));
        f.Step();
    }
    EXPECT_TRUE(f.world().input().joystickActive) << "the finger holds the joystick";
    EXPECT_GT(Input::GetAxis("Horizontal"), 0.5f);
    f.Step(kFramesPerSecond);
    EXPECT_LT(glm::dot(facing, f.player().object()->forward()), 0.95f) << "the monster turned";
    in.Release();
    f.Step();
    EXPECT_FALSE(f.world().input().joystickActive);
    EXPECT_EQ(Input::GetAxis("Horizontal"), 0.0f);
}

}  // namespace
}  // namespace munch::keys_and_touch
