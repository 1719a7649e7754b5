// Input as the game sees it, sampled once at the start of each frame: the primary pointer (the first
// finger down, or mouse button 0 standing for it), keys by our own codes, the first game controller,
// and the steering axes. The window's SDL event pump (platform/render) writes it before the frame;
// headless runs write it from a script or the bot, tests directly; game code never knows which.
// Per-frame edges (down/up this frame) are cleared by BeginFrame; held states persist.
// Pointer positions are canvas points (origin bottom-left, y up).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"

namespace munch {

// Keys the game and the engine look at. Values are ours, so no SDL header leaks into game code.
enum class Key : uint16_t {
    Unknown = 0,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Num0,
    Num1,
    Num2,
    Num3,
    Num4,
    Num5,
    Num6,
    Num7,
    Num8,
    Num9,
    Left,
    Right,
    Up,
    Down,
    Enter,
    Escape,
    Space,
    Backspace,
    Tab,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Count
};

// Buttons of the first game controller the engine reads: A presses the focused or default button,
// B the cancel button (in play it pauses when there is none), Start and Back pause, the d-pad moves
// the focus between the shown screen's buttons.
enum class PadButton : uint8_t { A, B, Back, Start, DpadUp, DpadDown, DpadLeft, DpadRight, Count };
inline constexpr size_t kPadButtons = static_cast<size_t>(PadButton::Count);

struct InputState {
    // --- primary pointer ---
    bool pointerHeld = false;    // touching / button held now
    bool pointerDown = false;    // went down during this frame
    bool pointerUp = false;      // went up during this frame
    vec2 pointerPosition{0.0f};  // canvas points; last known position
    int64_t pointerSource = -1;  // finger id, or kMousePointer; -1 when nothing holds it
    static constexpr int64_t kMousePointer = -2;

    // --- keyboard ---
    std::array<bool, static_cast<size_t>(Key::Count)> keyHeld{};
    std::array<bool, static_cast<size_t>(Key::Count)> keyDown{};  // went down this frame (no repeats)

    // --- first game controller ---
    vec2 gamepadLeftStick{0.0f};  // [-1, 1] each, y up (pushed away from the player = +1)
    std::array<bool, kPadButtons> padHeld{};
    std::array<bool, kPadButtons> padDown{};  // went down this frame
    bool gamepadConnected = false;

    // --- buttons pressed by their object path this frame (a script, the bot, a replay), in order;
    // the canvas presses them at the input step, after the screens shown since the last frame have
    // set themselves up ---
    std::vector<std::string> pressPaths;

    // --- the on-screen joystick, written by it during the frame ---
    vec2 joystickAxes{0.0f};
    bool joystickActive = false;

    // --- steering injected by a script or the autoplay bot: a thumb holding the stick at this
    // deflection. While active it wins over every other source and counts as the pointer held. ---
    vec2 injectedAxes{0.0f};
    bool injectedAxesActive = false;

    // --- window / application requests seen this frame ---
    bool quitRequested = false;
    bool screenshotRequested = false;  // F12
    bool overlayToggled = false;       // F3
    bool fullscreenToggled = false;    // F11 or Alt+Enter

    bool GetKey(Key k) const { return keyHeld[static_cast<size_t>(k)]; }
    bool GetKeyDown(Key k) const { return keyDown[static_cast<size_t>(k)]; }
    bool GetPad(PadButton b) const { return padHeld[static_cast<size_t>(b)]; }
    bool GetPadDown(PadButton b) const { return padDown[static_cast<size_t>(b)]; }

    // Clears this frame's edges; held states and positions stay.
    void BeginFrame() {
        pointerDown = pointerUp = false;
        keyDown.fill(false);
        padDown.fill(false);
        pressPaths.clear();
        screenshotRequested = overlayToggled = fullscreenToggled = false;
    }
    // Headless scripting and tests: press / release the primary pointer at a canvas point.
    void ScriptPointer(bool held, const vec2& canvasPoint) {
        pointerPosition = canvasPoint;
        if (held && !pointerHeld) pointerDown = true;
        if (!held && pointerHeld) pointerUp = true;
        pointerHeld = held;
        pointerSource = held ? kMousePointer : -1;
    }
    void ScriptKey(Key k, bool held) {
        const size_t i = static_cast<size_t>(k);
        if (held && !keyHeld[i]) keyDown[i] = true;
        keyHeld[i] = held;
    }
    // A key that goes down and up within this frame (a scripted press).
    void TapKey(Key k) { keyDown[static_cast<size_t>(k)] = true; }
    void ScriptPad(PadButton b, bool held) {
        const size_t i = static_cast<size_t>(b);
        if (held && !padHeld[i]) padDown[i] = true;
        padHeld[i] = held;
    }
    void TapPad(PadButton b) { padDown[static_cast<size_t>(b)] = true; }
};

// Game-facing queries on the current world's input.
namespace Input {
// The primary pointer is held; held steering keys (arrows, WASD), a gamepad stick beyond 0.2 or
// injected axes count as held too.
bool GetPointerHeld();
bool GetKeyDown(Key key);
// "Horizontal" or "Vertical": injected axes while active, else the joystick's while it is active,
// else the keyboard's when a steering key is held (arrows and WASD, -1/0/+1), else the gamepad's.
float GetAxis(std::string_view axis);
vec2 PointerPosition();
}  // namespace Input

}  // namespace munch
