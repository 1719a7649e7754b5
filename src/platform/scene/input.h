// Input as the game sees it, sampled once at the start of each frame: whether the primary pointer
// (a touch, or mouse button 0) is held, which keys went down this frame, and the steering axes.
// The window feeds it from SDL events, headless runs from a script or the bot; game code never knows
// which. Pointer positions are canvas points (origin bottom-left, y up).
#pragma once

#include <bitset>
#include <string_view>

#include "platform/math.h"

namespace munch {

enum class Key : int {
    Space, Enter, Escape, Left, Right, Up, Down, W, A, S, D, F3, F11, F12, GamepadA, GamepadStart,
    Count
};

struct InputState {
    // Primary pointer.
    bool pointerHeld = false;
    bool pointerPressed = false;   // went down this frame
    bool pointerReleased = false;  // went up this frame
    vec2 pointerPosition{0.0f};    // canvas points
    // Keys.
    std::bitset<static_cast<size_t>(Key::Count)> keysHeld;
    std::bitset<static_cast<size_t>(Key::Count)> keysDown;  // went down this frame
    // Steering from the keyboard (arrows, WASD) and the gamepad's left stick, each axis in [-1, 1].
    vec2 keyAxes{0.0f};
    vec2 gamepadAxes{0.0f};
    // Steering from the on-screen joystick, written by it during the frame.
    vec2 joystickAxes{0.0f};
    bool joystickActive = false;
    // Steering injected by a script or the autoplay bot: a thumb holding the stick at this
    // deflection. While active it wins over every other source and counts as the pointer held.
    vec2 injectedAxes{0.0f};
    bool injectedAxesActive = false;

    // Clears the per-frame edges before the next frame's events are applied.
    void BeginFrame() {
        pointerPressed = pointerReleased = false;
        keysDown.reset();
    }
    void PressKey(Key k) {
        keysDown.set(static_cast<size_t>(k));
        keysHeld.set(static_cast<size_t>(k));
    }
    void ReleaseKey(Key k) { keysHeld.reset(static_cast<size_t>(k)); }
};

// Game-facing queries on the current world's input.
namespace Input {
// The primary pointer is held; steering keys, a deflected gamepad stick or injected axes count too.
bool GetPointerHeld();
bool GetKeyDown(Key key);
// "Horizontal" or "Vertical": injected axes while active, else the joystick's while it is active,
// else the keyboard's when a steering key is held, else the gamepad's.
float GetAxis(std::string_view axis);
vec2 PointerPosition();
}  // namespace Input

}  // namespace munch
