// A player with nothing but a gamepad goes through scene 0's whole flow. SDL's virtual joystick
// stands for the controller, so every press takes the real way in: SDL's controller events, the
// engine's event pump, the canvas and the game loop's pause. The player starts the level with A,
// steers to a win with the left stick, claims with A, continues past the new skin with A, moves the
// focus to the settings with the d-pad, switches the music with A, closes with B, pauses and resumes
// with Start and with B in play, and, having lost the next level, retries with A.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "level_fixture.h"
#include "platform/app/platform.h"
#include "platform/app/script.h"
#include "platform/render/input_pump.h"
#include "platform/render/screen.h"
#include "platform/scene/object.h"
#include "platform/ui/elements.h"
#include "platform/ui/ui_system.h"
#include "steering.h"

namespace munch::gamepad_flow {
namespace {

using test::kFramesPerSecond;
using test::kMusic;
using test::kRegularLevel;
using test::kSettingsButton;
using test::kSkinContinue;
using test::LevelWorld;
using test::TempDir;

// A controller attached through SDL's virtual joystick driver; its buttons and stick are set here
// and reach the program as SDL controller events at the next event poll.
class VirtualPad {
  public:
    VirtualPad() {
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) {
            error_ = SDL_GetError();
            return;
        }
        up_ = true;
        SDL_VirtualJoystickDesc d;
        SDL_zero(d);
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.name = "munch test pad";
        index_ = SDL_JoystickAttachVirtualEx(&d);
        if (index_ < 0 || (joystick_ = SDL_JoystickOpen(index_)) == nullptr) error_ = SDL_GetError();
    }
    ~VirtualPad() {
        if (joystick_) SDL_JoystickClose(joystick_);
        if (index_ >= 0) SDL_JoystickDetachVirtual(index_);
        if (up_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
    }
    const std::string& error() const { return error_; }
    void Button(SDL_GameControllerButton b, bool down) {
        SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0);
    }
    // The stick pushed towards (x, y), y away from the player; SDL's own y axis points down.
    void Stick(const vec2& v) {
        SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTX, static_cast<Sint16>(v.x * 32767.0f));
        SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTY,
                                   static_cast<Sint16>(-v.y * 32767.0f));
    }

  private:
    bool up_ = false;
    int index_ = -1;
    SDL_Joystick* joystick_ = nullptr;
    std::string error_;
};

// The loop of a windowed run without the window: SDL's events through the pump into the world's
// input, the player's pause decided as the game loop decides it, then the frame.
class PadPlayer {
  public:
    explicit PadPlayer(LevelWorld& f) : f_(f) { screen_.SetVirtual(vec2(720.0f, 1280.0f)); }
    VirtualPad pad;

    void Frame(int n = 1) {
        for (int i = 0; i < n; ++i) {
            AppEvents app;
            pump_.Poll(screen_, f_.world().input(), app);
            paused_ = PlayerPauseAfterInput(f_.world(), paused_);
            f_.world().SetPaused(paused_);
            if (recorder_)
                recorder_->Capture(
                    f_.world().input(), frame_++, test::kFrame, f_.world().paused(World::PauseSource::Player),
                    f_.world().paused(World::PauseSource::Application), UISystem::Of(f_.world()).screenSize(),
                    UISystem::Of(f_.world()).safeInsets());
            f_.Step();
        }
    }
    // A press of one frame, then the button let go for a frame.
    void Press(SDL_GameControllerButton b) {
        pad.Button(b, true);
        Frame();
        pad.Button(b, false);
        Frame();
    }
    // Each frame's inputs are captured as the game's --record captures them, right before the step.
    void Record(ScriptRecorder* recorder) { recorder_ = recorder; }
    bool paused() const { return paused_; }
    Button* Focused() { return UISystem::Of(f_.world()).focusedButton(); }
    Button* ButtonAt(const char* path) { return f_.Find(path)->Get<Button>(); }

  private:
    LevelWorld& f_;
    InputPump pump_;
    Screen screen_;
    bool paused_ = false;
    ScriptRecorder* recorder_ = nullptr;
    int64_t frame_ = 0;
};

// A recording played into a fresh scene 0 the way --replay plays it (its events at their frames, its
// pauses, its frame times); the world's dump at the end.
std::string ReplayedDump(const InputScript& recording, uint64_t seed) {
    TempDir data;
    LevelWorld g(data.path(), seed);
    g.store().SetInt("CurrentLevel", kRegularLevel);
    g.Load();
    ScriptPlayer player(recording, QueuePressAtPath);
    player.SetPauseHandler([](World& w, bool paused, bool application) {
        w.SetPaused(paused, application ? World::PauseSource::Application : World::PauseSource::Player);
    });
    for (size_t frame = 0; frame < recording.frameTimes.size(); ++frame) {
        player.Apply(g.world(), static_cast<int64_t>(frame));
        g.world().Step(recording.frameTimes[frame]);
    }
    return g.world().Dump();
}

TEST(GamepadFlow, APlayerWithOnlyAGamepadPlaysWinsSetsUpAndRetries) {
    if (!test::SceneZeroExists()) GTEST_SKIP() << "content/scenes/level.json is not generated";
    TempDir data;
    LevelWorld f(data.path());
    f.store().SetInt("CurrentLevel", kRegularLevel);
    f.Load();
    PadPlayer p(f);
    ASSERT_TRUE(p.pad.error().empty()) << "no virtual joystick: " << p.pad.error();
    p.Frame(3);  // the controller is announced, opened and idle
    ASSERT_TRUE(f.world().input().gamepadConnected);

    // Start: A presses the start screen's default button.
    p.Press(SDL_CONTROLLER_BUTTON_A);
    ASSERT_TRUE(f.lm().levelStarted) << "A did not start the level";

    // Play: the left stick steers to a win.
    const vec3 before = f.player().object()->position();
    int wonAt = -1;
    for (int frame = 0; frame < 300 * kFramesPerSecond; ++frame) {
        const vec3 h = test::TowardsPrey(f);
        p.pad.Stick(vec2(h.x, h.z));
        p.Frame();
        ASSERT_FALSE(f.player().isDead) << "caught after " << frame << " frames";
        if (f.lm().levelCompleted) {
            wonAt = frame;
            break;
        }
    }
    p.pad.Stick(vec2(0.0f));
    ASSERT_GE(wonAt, 0) << "no win: " << f.lm().GetRemainingEnemies() << " enemies left";
    EXPECT_GT(glm::distance(before, f.player().object()->position()), 1.0f);

    // Claim: A on the level-complete screen, once it shows.
    ASSERT_LE(f.StepUntil([&] { return f.Active(test::kComplete); }, 3 * kFramesPerSecond),
              3 * kFramesPerSecond);
    p.Frame(30);
    const int coins = f.store().GetInt("Coins", 0);
    p.Press(SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(f.store().GetInt("Coins", 0), coins + 100 + 10 * f.player().kills);

    // New skin: A continues once the button shows, and the level reloads at the start screen.
    GameManager* first = &f.gm();
    for (int i = 0; i < 8 * kFramesPerSecond && !f.Active(kSkinContinue); ++i) p.Frame();
    ASSERT_TRUE(f.Active(kSkinContinue));
    p.Press(SDL_CONTROLLER_BUTTON_A);
    for (int i = 0; i < 3 * kFramesPerSecond && GameManager::Instance == first; ++i) p.Frame();
    ASSERT_NE(GameManager::Instance, first) << "no reload after the continue";
    p.Frame(30);
    ASSERT_TRUE(f.Active(test::kStart));
    EXPECT_FLOAT_EQ(f.store().GetFloat("LastFill", 0.0f), 0.2f);

    // Settings: the d-pad shows the focus on the start screen's default button, moves it up to the
    // top bar and right to the settings button; A opens the settings screen, whose default (its
    // close button) takes the focus; the d-pad reaches the music switch, A switches it, B closes.
    EXPECT_EQ(p.Focused(), nullptr) << "no focus before the d-pad is used";
    p.Press(SDL_CONTROLLER_BUTTON_DPAD_UP);
    for (int i = 0; i < 4 && p.Focused() != p.ButtonAt(kSettingsButton); ++i)
        p.Press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    ASSERT_EQ(p.Focused(), p.ButtonAt(kSettingsButton));
    p.Press(SDL_CONTROLLER_BUTTON_A);
    ASSERT_TRUE(f.Active(test::kSettings));
    EXPECT_FALSE(f.lm().levelStarted) << "A pressed the focused button, not the default one";
    for (int i = 0; i < 6 && p.Focused() != p.ButtonAt(kMusic); ++i) p.Press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    ASSERT_EQ(p.Focused(), p.ButtonAt(kMusic));
    p.Press(SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(f.store().GetInt("Music", 0), 1) << "the music switched off";
    p.Press(SDL_CONTROLLER_BUTTON_B);
    EXPECT_FALSE(f.Active(test::kSettings)) << "B closes the settings screen";
    EXPECT_FALSE(p.paused());

    // Pause: Start pauses anywhere and resumes; in play, B (nothing to close) pauses too.
    p.Press(SDL_CONTROLLER_BUTTON_START);
    ASSERT_TRUE(p.paused());
    const uint64_t frozen = f.world().time().frameCount;
    p.Frame(20);
    EXPECT_EQ(f.world().time().frameCount, frozen) << "a paused world steps nothing";
    p.Press(SDL_CONTROLLER_BUTTON_START);
    EXPECT_FALSE(p.paused());
    EXPECT_FALSE(f.lm().levelStarted) << "nothing behind the veil was pressed";

    // Retry: the next level, lost, and A on the level-failed screen.
    p.Press(SDL_CONTROLLER_BUTTON_A);
    ASSERT_TRUE(f.lm().levelStarted);
    p.Press(SDL_CONTROLLER_BUTTON_B);
    EXPECT_TRUE(p.paused()) << "B in play, with nothing to close, pauses";
    p.Press(SDL_CONTROLLER_BUTTON_B);
    EXPECT_FALSE(p.paused());
    // The level is lost as a catch loses it (the level manager hears the player died); how a rival
    // catches is the monster tests' business, the retry by A is this one's.
    p.pad.Stick(vec2(0.6f, 0.8f));
    p.Frame(kFramesPerSecond);
    f.lm().PlayerDead();
    for (int i = 0; i < 5 * kFramesPerSecond && !f.Active(test::kFailed); ++i) p.Frame();
    ASSERT_TRUE(f.Active(test::kFailed));
    p.Frame(30);
    GameManager* second = &f.gm();
    p.Press(SDL_CONTROLLER_BUTTON_A);
    for (int i = 0; i < 3 * kFramesPerSecond && GameManager::Instance == second; ++i) p.Frame();
    ASSERT_NE(GameManager::Instance, second) << "no reload after the retry";
    p.Frame();
    EXPECT_TRUE(f.Active(test::kStart));
    EXPECT_EQ(f.store().GetInt("CurrentLevel", 0), kRegularLevel + 1) << "the lost level is played again";

    const std::vector<std::string> problems = f.Problems();
    EXPECT_TRUE(problems.empty()) << problems.size() << " warnings or errors, first: " << problems.front();
}

// A gamepad session recorded where its inputs enter the world (SDL's controller events, through the
// pump) and replayed into a fresh world from the recording alone, the way --replay plays it: the same
// dump byte for byte. The session starts with A, steers with the stick, pauses with Start and with B.
TEST(GamepadFlow, ARecordedGamepadSessionReplaysToTheSameDump) {
    if (!test::SceneZeroExists()) GTEST_SKIP() << "content/scenes/level.json is not generated";
    constexpr uint64_t kSeed = 17;
    // The live world goes before the replay's is made: one audio device at a time.
    ScriptRecorder recorder(kSeed);
    std::string live;
    {
        TempDir data;
        LevelWorld f(data.path(), kSeed);
        f.store().SetInt("CurrentLevel", kRegularLevel);
        f.Load();
        PadPlayer p(f);
        ASSERT_TRUE(p.pad.error().empty()) << "no virtual joystick: " << p.pad.error();
        p.Record(&recorder);
        p.Frame(3);
        p.Press(SDL_CONTROLLER_BUTTON_A);
        ASSERT_TRUE(f.lm().levelStarted);
        for (int i = 0; i < 4 * kFramesPerSecond; ++i) {
            const vec3 h = test::TowardsPrey(f);
            p.pad.Stick(vec2(h.x, h.z));
            p.Frame();
        }
        p.Press(SDL_CONTROLLER_BUTTON_START);
        p.Frame(10);
        p.Press(SDL_CONTROLLER_BUTTON_START);
        p.Press(SDL_CONTROLLER_BUTTON_B);
        p.Press(SDL_CONTROLLER_BUTTON_B);
        p.pad.Stick(vec2(-0.5f, -1.0f));
        p.Frame(kFramesPerSecond);
        live = f.world().Dump();
    }

    const InputScript& recording = recorder.script();
    int pads = 0, sticks = 0, pauses = 0;
    for (const ScriptEvent& e : recording.events) {
        pads += e.type == ScriptEvent::Type::PadHold;
        sticks += e.type == ScriptEvent::Type::Stick;
        pauses += e.type == ScriptEvent::Type::Pause;
    }
    EXPECT_EQ(pads, 2 * 5) << "A, Start twice and B twice, each down and up";
    EXPECT_GT(sticks, kFramesPerSecond) << "the stick followed the prey";
    EXPECT_EQ(pauses, 4);

    const std::string replayed = ReplayedDump(recording, kSeed);
    size_t at = 0;
    while (at < replayed.size() && at < live.size() && replayed[at] == live[at]) ++at;
    EXPECT_TRUE(replayed == live) << "the replay of the gamepad session ends elsewhere, from byte " << at
                                  << ":\n  " << live.substr(at > 80 ? at - 80 : 0, 200) << "\n  "
                                  << replayed.substr(at > 80 ? at - 80 : 0, 200);

    // Control: without the stick's moves the same recording ends elsewhere.
    InputScript still = recording;
    std::erase_if(still.events, [](const ScriptEvent& e) { return e.type == ScriptEvent::Type::Stick; });
    EXPECT_FALSE(ReplayedDump(still, kSeed) == live)
        << "the stick changed nothing: the comparison proves little";
}

}  // namespace
}  // namespace munch::gamepad_flow
