// SDL event translation; see input_pump.h.
#include "platform/render/input_pump.h"

#include <cmath>
#include <optional>

namespace munch {

// Turns SDL events into the InputState the engine reads and the AppEvents record the application
// reads. Poll drains the queue, offers each event to the filter and passes the rest to Handle,
// which switches on the event type. Fingers and the mouse compete for one pointer through
// in.pointerSource, where -1 means nobody owns it. Focus, minimise and background events meet in
// SetPauseFlags, which drops held input when a pause begins. The pump owns at most one open
// controller, closed on unplugging or here.
InputPump::~InputPump() {
    if (controller_) SDL_GameControllerClose(controller_);
}

// The three ranges are mapped by offset, so Key must list its letters, digits 1 to 9 and function
// keys in SDL's order without gaps. SDL_SCANCODE_C is 2 past A and gives Key::A + 2. Scancodes
// name physical positions, so the keyboard layout does not matter.
Key InputPump::KeyFromScancode(SDL_Scancode sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return static_cast<Key>(static_cast<int>(Key::A) + (sc - SDL_SCANCODE_A));
    // SDL places 0 after 9, so the range starts at 1 and the switch below handles 0.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return static_cast<Key>(static_cast<int>(Key::Num1) + (sc - SDL_SCANCODE_1));
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
        return static_cast<Key>(static_cast<int>(Key::F1) + (sc - SDL_SCANCODE_F1));
    switch (sc) {
        case SDL_SCANCODE_0:
            return Key::Num0;
        case SDL_SCANCODE_LEFT:
            return Key::Left;
        case SDL_SCANCODE_RIGHT:
            return Key::Right;
        case SDL_SCANCODE_UP:
            return Key::Up;
        case SDL_SCANCODE_DOWN:
            return Key::Down;
        case SDL_SCANCODE_RETURN:
        // Both Enter keys become one Key, so Alt with the keypad's Enter toggles fullscreen too.
        case SDL_SCANCODE_KP_ENTER:
            return Key::Enter;
        case SDL_SCANCODE_ESCAPE:
        case SDL_SCANCODE_AC_BACK:
            return Key::Escape;  // a phone's back button
        case SDL_SCANCODE_SPACE:
            return Key::Space;
        case SDL_SCANCODE_BACKSPACE:
            return Key::Backspace;
        case SDL_SCANCODE_TAB:
            return Key::Tab;
        default:
            return Key::Unknown;
    }
}

void InputPump::ReleaseAll(InputState& in) {
    // Focus went away mid-press: the matching release will never arrive.
    if (in.pointerHeld) in.pointerUp = true;
    in.pointerHeld = false;
    // With the owner cleared, the next press can claim the pointer, and a late release from the
    // old finger or button matches nothing in Handle.
    in.pointerSource = -1;
    in.keyHeld.fill(false);
    in.padHeld.fill(false);
    // The stick reads centred until the next axis event arrives.
    in.gamepadLeftStick = vec2(0.0f);
}

std::optional<PadButton> InputPump::PadFromSdl(int button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A:
            return PadButton::A;
        case SDL_CONTROLLER_BUTTON_B:
            return PadButton::B;
        case SDL_CONTROLLER_BUTTON_BACK:
            return PadButton::Back;
        case SDL_CONTROLLER_BUTTON_START:
            return PadButton::Start;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return PadButton::DpadUp;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return PadButton::DpadDown;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return PadButton::DpadLeft;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return PadButton::DpadRight;
        default:
            return std::nullopt;
    }
}

// Callers pass the current value for the flags their event does not touch. Minimising a window and
// then losing focus pauses once: the second call finds paused() already true and releases nothing.
// Resuming needs all three conditions to clear.
void InputPump::SetPauseFlags(bool focused, bool minimized, bool background, InputState& in, AppEvents& app) {
    // Must be read before the fields below are overwritten, or no change would be seen.
    const bool was = paused();
    focused_ = focused;
    minimized_ = minimized;
    background_ = background;
    const bool now = paused();
    if (now != was) {
        app.pauseChanged = true;
        if (now) ReleaseAll(in);
    }
    app.paused = now;
}

// Only raises resized and pauseChanged, never lowers them; Poll resets both before its loop, so a
// caller feeding events directly has to do that itself.
void InputPump::Handle(const SDL_Event& e, const Screen& screen, InputState& in, AppEvents& app) {
    switch (e.type) {
        case SDL_QUIT:
            // Neither Poll nor Handle lowers these again, so a quit request stays set across
            // pumps.
            app.quit = in.quitRequested = true;
            break;

        // --- touch: the first finger down is the primary pointer ---
        case SDL_FINGERDOWN:
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;  // made from the mouse
            // A second finger is ignored while the first is down. It does not take over when the
            // first lifts either: that needs a new FINGERDOWN.
            if (in.pointerSource == -1) {
                in.pointerSource = static_cast<int64_t>(e.tfinger.fingerId);
                in.pointerHeld = in.pointerDown = true;
                // Finger coordinates are fractions of the window while mouse coordinates are in
                // window units, hence the two different Screen conversions.
                in.pointerPosition = screen.NormalizedToPoints(vec2(e.tfinger.x, e.tfinger.y));
            }
            break;
        case SDL_FINGERMOTION:
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
            if (in.pointerSource == static_cast<int64_t>(e.tfinger.fingerId))
                in.pointerPosition = screen.NormalizedToPoints(vec2(e.tfinger.x, e.tfinger.y));
            break;
        case SDL_FINGERUP:
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
            if (in.pointerSource == static_cast<int64_t>(e.tfinger.fingerId)) {
                // The position is refreshed before the release edge is raised, so the edge is read
                // at the place where the finger lifted.
                in.pointerPosition = screen.NormalizedToPoints(vec2(e.tfinger.x, e.tfinger.y));
                in.pointerHeld = false;
                in.pointerUp = true;
                in.pointerSource = -1;
            }
            break;

        // --- mouse: stands for a finger; events SDL made from a touch are dropped ---
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            // A click while a finger owns the pointer is dropped, and its release then fails the
            // owner check in MOUSEBUTTONUP.
            if (in.pointerSource == -1) {
                in.pointerSource = InputState::kMousePointer;
                in.pointerHeld = in.pointerDown = true;
                in.pointerPosition = screen.WindowToPoints(vec2(e.button.x, e.button.y));
            }
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            // Unlike a finger, the mouse also moves the pointer while nothing is pressed, which
            // gives hovering. A finger that owns the pointer blocks it.
            if (in.pointerSource == -1 || in.pointerSource == InputState::kMousePointer)
                in.pointerPosition = screen.WindowToPoints(vec2(e.motion.x, e.motion.y));
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            if (in.pointerSource == InputState::kMousePointer) {
                in.pointerPosition = screen.WindowToPoints(vec2(e.button.x, e.button.y));
                in.pointerHeld = false;
                in.pointerUp = true;
                in.pointerSource = -1;
            }
            break;

        // --- keyboard ---
        case SDL_KEYDOWN: {
            // Auto-repeat would otherwise flip the overlay or fullscreen again and again while the
            // key is held.
            if (e.key.repeat) break;
            const Key k = KeyFromScancode(e.key.keysym.scancode);
            // F12 and F3 still go on to ScriptKey as ordinary keys; the fullscreen keys below
            // leave before it.
            if (k == Key::F12) in.screenshotRequested = true;
            if (k == Key::F3) in.overlayToggled = true;
            if (k == Key::F11 || (k == Key::Enter && (e.key.keysym.mod & KMOD_ALT))) {
                in.fullscreenToggled = true;
                break;  // Alt+Enter is not the default-button key
            }
            if (k != Key::Unknown) in.ScriptKey(k, true);
            break;
        }
        case SDL_KEYUP: {
            const Key k = KeyFromScancode(e.key.keysym.scancode);
            // Clearing a key that is not held changes nothing, so releases are harmless after
            // ReleaseAll or Alt+Enter.
            if (k != Key::Unknown) in.keyHeld[static_cast<size_t>(k)] = false;
            break;
        }

        // --- game controller: left stick steers; A, B, Start, Back and the d-pad press ---
        case SDL_CONTROLLERDEVICEADDED:
            if (!controller_) {
                // In an ADDED event `which` is a device index, but removal, axis and button events
                // carry an instance id. The id is therefore fetched from the opened joystick and
                // kept for those comparisons.
                controller_ = SDL_GameControllerOpen(e.cdevice.which);
                if (controller_)
                    controllerId_ = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller_));
                // A failed open leaves controller_ null, so a later ADDED event can try again.
                in.gamepadConnected = controller_ != nullptr;
            }
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (controller_ && e.cdevice.which == controllerId_) {
                SDL_GameControllerClose(controller_);
                controller_ = nullptr;
                controllerId_ = -1;
                in.gamepadConnected = false;
                // No more events will come from this pad, so a tilted stick or pressed button
                // would otherwise stay that way.
                in.gamepadLeftStick = vec2(0.0f);
                in.padHeld.fill(false);
            }
            break;
        case SDL_CONTROLLERAXISMOTION: {
            if (e.caxis.which != controllerId_) break;
            // The raw range is -32768 to 32767, so full left gives about -1.00003 and is clamped
            // to -1.
            const float v = std::max(-1.0f, static_cast<float>(e.caxis.value) / 32767.0f);
            // Each event carries one axis and the other keeps its last value, so the dead zone
            // below judges both together: with x at 0.5, a y of 0.05 survives.
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) in.gamepadLeftStick.x = v;
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) in.gamepadLeftStick.y = -v;  // SDL's y points down
            // A resting stick drifts a little; treat the inner eighth as centred.
            if (glm::length(in.gamepadLeftStick) < 0.125f) in.gamepadLeftStick = vec2(0.0f);
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (e.cbutton.which != controllerId_) break;
            if (const std::optional<PadButton> b = PadFromSdl(e.cbutton.button))
                in.ScriptPad(*b, e.type == SDL_CONTROLLERBUTTONDOWN);
            break;

        // --- window and application life ---
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    SetPauseFlags(false, minimized_, background_, in, app);
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    SetPauseFlags(true, minimized_, background_, in, app);
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    SetPauseFlags(focused_, true, background_, in, app);
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                    SetPauseFlags(focused_, false, background_, in, app);
                    break;
                // SDL sends this for size changes made by the program as well as by the user.
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    app.resized = true;
                    break;
                default:
                    break;
            }
            break;
        case SDL_APP_WILLENTERBACKGROUND:
        // SDL sends both on the way out; the second finds the pump already paused and changes
        // nothing.
        case SDL_APP_DIDENTERBACKGROUND:
            SetPauseFlags(focused_, minimized_, true, in, app);
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            SetPauseFlags(focused_, minimized_, false, in, app);
            break;
        default:
            break;
    }
}

void InputPump::Poll(const Screen& screen, InputState& in, AppEvents& app) {
    // No BeginFrame here: the world clears the edges after each step, and events land on top.
    app.resized = false;
    app.pauseChanged = false;
    // Compared with the final state after the loop. Losing and regaining focus within one pump
    // reports no change, yet the held input has still been released.
    const bool before = paused();
    // Set up front so that an empty queue also leaves a correct value.
    app.paused = before;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // The filter may be unset, and calling an empty std::function throws. A swallowed event
        // changes no state here, even a quit or focus event.
        if (filter_ && filter_(e)) continue;
        Handle(e, screen, in, app);
    }
    // A pause and resume inside one pump is no change for the app.
    app.pauseChanged = app.paused != before;
}

}  // namespace munch
