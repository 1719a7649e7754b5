// The SDL input path: one press per physical touch, pointer positions in canvas points at any
// density, focus loss pausing, and a frame clock that drops paused time.
#include <gtest/gtest.h>

#include "platform/render/frame_clock.h"
#include "platform/render/input_pump.h"

namespace munch {
namespace {

// Feeds hand-made SDL events through InputPump and checks the InputState and AppEvents they leave
// behind, then steps FrameClock and FramePacer with made-up times. Pointer flags for a press or
// release last until InputState::BeginFrame, while held state stays until a release or a loss of
// focus. Screen supplies the mapping from window to canvas, so changing it between events changes
// where the next one lands. Fingers report shares of the window from 0 to 1, mouse buttons whole
// window coordinates.
SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}
// which names the device: 0 stands for a real mouse here, and SDL_TOUCH_MOUSEID marks a click that
// SDL made from a touch.
SDL_Event MouseButton(Uint32 type, Uint32 which, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.which = which;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    return e;
}
SDL_Event WindowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

class Pump : public ::testing::Test {
  protected:
    // Window, drawable and canvas are all 720 x 1280, so one window unit is one canvas point until
    // a test sets another size.
    void SetUp() override { screen.SetFromWindow({720, 1280}, {720, 1280}); }
    // The same input and app collect the results of successive events; nothing is cleared between
    // calls unless the test does it.
    void Feed(const SDL_Event& e) { pump.Handle(e, screen, input, app); }
    // Reading also ends the frame, so a press is counted once. Anything else that lasts one frame,
    // such as pointerUp, has to be checked before this call.
    int Presses() {
        const int n = input.pointerDown ? 1 : 0;
        input.BeginFrame();
        return n;
    }
    Screen screen;
    InputPump pump;
    InputState input;
    AppEvents app;
};

TEST_F(Pump, TouchWithItsSyntheticMouseIsOnePress) {
    Feed(Finger(SDL_FINGERDOWN, 7, 0.5f, 0.25f));
    // (360, 320) is the finger's (0.5, 0.25) of 720 x 1280, the same spot as the touch.
    Feed(MouseButton(SDL_MOUSEBUTTONDOWN, SDL_TOUCH_MOUSEID, 360, 320));
    EXPECT_TRUE(input.pointerHeld);
    EXPECT_EQ(input.pointerSource, 7);
    EXPECT_EQ(Presses(), 1);
    Feed(MouseButton(SDL_MOUSEBUTTONUP, SDL_TOUCH_MOUSEID, 360, 320));
    EXPECT_TRUE(input.pointerHeld) << "the synthetic release does not end the touch";
    Feed(Finger(SDL_FINGERUP, 7, 0.5f, 0.25f));
    EXPECT_FALSE(input.pointerHeld);
    EXPECT_TRUE(input.pointerUp);
    EXPECT_EQ(Presses(), 0);

    // The reverse translation: a real mouse press with the touch SDL makes from it.
    Feed(MouseButton(SDL_MOUSEBUTTONDOWN, 0, 100, 100));
    SDL_Event fake = Finger(SDL_FINGERDOWN, 0, 0.1f, 0.1f);
    // Marks the finger event as one that SDL made from the mouse, in place of the real touch
    // device 1.
    fake.tfinger.touchId = SDL_MOUSE_TOUCHID;
    Feed(fake);
    EXPECT_EQ(input.pointerSource, InputState::kMousePointer);
    EXPECT_EQ(Presses(), 1);
}

TEST_F(Pump, SecondFingerDoesNotStealThePointer) {
    Feed(Finger(SDL_FINGERDOWN, 1, 0.2f, 0.8f));
    Feed(Finger(SDL_FINGERDOWN, 2, 0.9f, 0.1f));
    Feed(Finger(SDL_FINGERMOTION, 2, 0.8f, 0.1f));
    // Still 144, from the first finger; neither the second press nor its motion has moved the
    // pointer.
    EXPECT_NEAR(input.pointerPosition.x, 0.2f * 720.0f, 1e-3f);
    // Lifting the finger that does not own the pointer must not release it.
    Feed(Finger(SDL_FINGERUP, 2, 0.8f, 0.1f));
    EXPECT_TRUE(input.pointerHeld);
    Feed(Finger(SDL_FINGERUP, 1, 0.2f, 0.8f));
    EXPECT_FALSE(input.pointerHeld);
}

TEST_F(Pump, PointerLandsOnTheSameCanvasPointAtEveryDensityAndShape) {
    // The canvas is the 720 x 1280 reference scaled whole into the drawable; the longer side gains
    // points. A quarter across and a quarter down lands on the same share of the canvas at any size.
    struct Row {
        const char* what;
        glm::ivec2 window, drawable;
        vec2 points;  // the canvas
    } rows[] = {{"1x", {720, 1280}, {720, 1280}, {720, 1280}},
                {"2x high-DPI", {720, 1280}, {1440, 2560}, {720, 1280}},
                {"small window on a 2x screen", {360, 640}, {720, 1280}, {720, 1280}},
                {"shrunk by a window manager", {558, 993}, {558, 993}, {720, 993 / (558 / 720.0f)}},
                {"9:21 phone", {720, 1680}, {720, 1680}, {720, 1680}},
                {"16:9 full screen", {1920, 1080}, {1920, 1080}, {1920 / 0.84375f, 1280}},
                {"21:9 on a 2x screen", {1260, 540}, {2520, 1080}, {2520 / 0.84375f, 1280}}};
    for (const Row& r : rows) {
        // The scale is the smaller of width / 720 and height / 1280. For 1920 x 1080 that is 1080
        // / 1280 = 0.84375, which makes the canvas 1920 / 0.84375, about 2275.6 points wide and
        // 1280 high.
        screen.SetFromWindow(r.window, r.drawable);
        EXPECT_NEAR(screen.sizePoints.x, r.points.x, 0.01f) << r.what;
        EXPECT_NEAR(screen.sizePoints.y, r.points.y, 0.01f) << r.what;
        EXPECT_NEAR(screen.pixelsPerPoint * screen.sizePoints.y, r.drawable.y, 0.01f) << r.what;
        // Whole numbers, so a quarter may be cut: 558 / 4 gives 139. The expected positions are
        // therefore worked out from mx and my and not from 0.25.
        const int mx = r.window.x / 4, my = r.window.y / 4;
        Feed(MouseButton(SDL_MOUSEBUTTONDOWN, 0, mx, my));
        EXPECT_NEAR(input.pointerPosition.x, r.points.x * mx / r.window.x, 0.01f) << r.what;
        // SDL counts y down from the top and the canvas up from the bottom: 320 of 1280 down
        // becomes 960 up.
        EXPECT_NEAR(input.pointerPosition.y, r.points.y * (1.0f - float(my) / r.window.y), 0.01f)
            << r.what << " (y up from the bottom)";
        // The mouse has to let go first, or the finger below could not take the pointer.
        Feed(MouseButton(SDL_MOUSEBUTTONUP, 0, mx, my));
        Feed(Finger(SDL_FINGERDOWN, 3, 0.75f, 0.5f));
        EXPECT_NEAR(input.pointerPosition.x, r.points.x * 3 / 4, 0.01f) << r.what;
        EXPECT_NEAR(input.pointerPosition.y, r.points.y / 2, 0.01f) << r.what;
        Feed(Finger(SDL_FINGERUP, 3, 0.75f, 0.5f));
    }
}

TEST_F(Pump, FocusLossAndMinimisePauseAndReleaseThePointer) {
    Feed(Finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f));
    Feed(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_TRUE(app.pauseChanged);
    EXPECT_TRUE(app.paused);
    EXPECT_FALSE(input.pointerHeld) << "the release will never come while unfocused";
    // Cleared by hand so that the pauseChanged seen further down can only come from later events.
    app = AppEvents{};
    Feed(WindowEvent(SDL_WINDOWEVENT_MINIMIZED));
    // Focus is back but the window is still minimised. The pump keeps the reasons apart and
    // resumes only when the last one is gone.
    Feed(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    EXPECT_TRUE(pump.paused()) << "still minimised";
    EXPECT_FALSE(app.pauseChanged);
    Feed(WindowEvent(SDL_WINDOWEVENT_RESTORED));
    EXPECT_TRUE(app.pauseChanged);
    EXPECT_FALSE(app.paused);
    SDL_Event bg{};
    // Going to the background on a mobile platform pauses by itself, without a focus or minimise
    // event.
    bg.type = SDL_APP_DIDENTERBACKGROUND;
    Feed(bg);
    EXPECT_TRUE(pump.paused());
}

TEST_F(Pump, KeysSteerWithoutRepeatsAndF12AsksForAScreenshot) {
    SDL_Event k{};
    k.type = SDL_KEYDOWN;
    k.key.keysym.scancode = SDL_SCANCODE_A;
    Feed(k);
    EXPECT_TRUE(input.GetKeyDown(Key::A));
    // Ends the frame: the fresh press is forgotten, the held key is not.
    input.BeginFrame();
    k.key.repeat = 1;
    Feed(k);
    EXPECT_FALSE(input.GetKeyDown(Key::A)) << "auto-repeat is not a new press";
    EXPECT_TRUE(input.GetKey(Key::A));
    k.key.repeat = 0;
    k.key.keysym.scancode = SDL_SCANCODE_F12;
    Feed(k);
    EXPECT_TRUE(input.screenshotRequested);
    k.key.keysym.scancode = SDL_SCANCODE_RETURN;
    // The same event now carries Alt, which turns Return into the fullscreen switch.
    k.key.keysym.mod = KMOD_LALT;
    Feed(k);
    EXPECT_TRUE(input.fullscreenToggled);
    EXPECT_FALSE(input.GetKeyDown(Key::Enter)) << "Alt+Enter does not press the default button";
}

TEST(FrameClock, PauseDiscardsThePausedTime) {
    FrameClock clock(100.0);
    EXPECT_NEAR(clock.Tick(100.016), 0.016, 1e-9);
    clock.SetPaused(true, 100.020);
    EXPECT_DOUBLE_EQ(clock.Tick(103.0), 0.0) << "no time passes while paused";
    clock.SetPaused(false, 130.0);
    // Time is counted from the resume at 130.0, so the 0.004 seconds between the last running tick
    // and the pause are dropped too.
    EXPECT_NEAR(clock.Tick(130.017), 0.017, 1e-9) << "the first frame after resuming is a normal one";
    // From 100.020 to 130.0.
    EXPECT_NEAR(clock.pausedSeconds(), 29.98, 1e-9);
    clock.SetPaused(false, 131.0);  // a second resume changes nothing
    // 131.0 - 130.017 = 0.983. Had the second resume restarted the count, this would be 0.
    EXPECT_NEAR(clock.Tick(131.0), 0.983, 1e-9);
}

TEST(FramePacer, SleepsToTheTargetRateAndDoesNotCatchUp) {
    double now = 0.0;
    double slept = 0.0;
    // Clock and sleep are both supplied by the test, and sleeping moves the clock on, so nothing
    // really waits.
    FramePacer pacer([&] { return now; },
                     [&](double s) {
                         slept += s;
                         now += s;
                     });
    pacer.SetTargetFps(50);
    pacer.Wait();  // first frame sets the rhythm
    now += 0.005;  // a fast frame
    // At 50 frames a second a frame is due every 0.02 seconds, so this sleeps the remaining 0.015.
    pacer.Wait();
    EXPECT_NEAR(now, 0.02, 1e-9);
    now += 0.5;  // a stall: the next frame starts a new rhythm instead of racing
    slept = 0.0;
    // The clock is at 0.52 and the frame was due at 0.04. It does not sleep, and the next frame is
    // due 0.02 from now, which leaves 0.019 after the 0.001 of work below.
    pacer.Wait();
    now += 0.001;
    pacer.Wait();
    EXPECT_NEAR(slept, 0.019, 1e-9);
    // A target of 0 turns pacing off.
    pacer.SetTargetFps(0);
    slept = 0.0;
    pacer.Wait();
    EXPECT_EQ(slept, 0.0);
}

}  // namespace
}  // namespace munch
