// Game-facing input queries over the current world's InputState. Steering sources are ranked:
// injected axes (script, bot), the on-screen joystick, steering keys, then the gamepad stick.
#include "platform/scene/input.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/world.h"

namespace munch {

namespace {
constexpr float kStickDeadZone = 0.2f;

// Null when no world is current; the queries below then answer with a neutral value: false, 0 or
// the origin.
const InputState* State() {
    World* w = World::Current();
    return w ? &w->input() : nullptr;
}

// Tells held keys from their sum: Left and Right together cancel to 0 in KeyAxes but still count
// as held, so the gamepad stays shut out.
bool SteeringKeyHeld(const InputState& in) {
    for (Key k : {Key::Left, Key::Right, Key::Up, Key::Down, Key::W, Key::A, Key::S, Key::D})
        if (in.GetKey(k)) return true;
    return false;
}

// -1, 0 or +1 per axis from the arrows and WASD (opposite keys cancel).
vec2 KeyAxes(const InputState& in) {
    vec2 v(0.0f);
    // Keys for one direction count once: Left with A gives -1, not -2.
    if (in.GetKey(Key::Left) || in.GetKey(Key::A)) v.x -= 1.0f;
    if (in.GetKey(Key::Right) || in.GetKey(Key::D)) v.x += 1.0f;
    if (in.GetKey(Key::Down) || in.GetKey(Key::S)) v.y -= 1.0f;
    if (in.GetKey(Key::Up) || in.GetKey(Key::W)) v.y += 1.0f;
    return v;
}

// Tested per axis, not by length: (0.15, 0.15) is ignored, while (0.25, 0.1) passes and GetAxis
// then uses both values unscaled.
bool StickDeflected(const InputState& in) {
    return std::fabs(in.gamepadLeftStick.x) > kStickDeadZone ||
           std::fabs(in.gamepadLeftStick.y) > kStickDeadZone;
}
}  // namespace

namespace Input {

bool GetPointerHeld() {
    const InputState* in = State();
    if (in == nullptr) return false;
    return in->pointerHeld || in->injectedAxesActive || SteeringKeyHeld(*in) || StickDeflected(*in);
}

bool GetKeyDown(Key key) {
    const InputState* in = State();
    // Key::Count is one past the end of the key arrays, so the range test must come before the
    // lookup.
    return in != nullptr && key < Key::Count && in->GetKeyDown(key);
}

float GetAxis(std::string_view axis) {
    const InputState* in = State();
    if (in == nullptr) return 0.0f;
    int i;
    if (axis == "Horizontal") {
        i = 0;
    } else if (axis == "Vertical") {
        i = 1;
    } else {
        return 0.0f;
    }
    vec2 v;
    // One source supplies both axes and nothing is summed: an active joystick resting at (0, 0)
    // gives 0 even with D held.
    if (in->injectedAxesActive) {
        v = in->injectedAxes;
    } else if (in->joystickActive) {
        v = in->joystickAxes;
    } else if (SteeringKeyHeld(*in)) {
        v = KeyAxes(*in);
    } else if (StickDeflected(*in)) {
        v = in->gamepadLeftStick;
    } else {
        v = vec2(0.0f);
    }
    // Limits each axis alone: an injected 1.5 reads as 1, but a diagonal (1, 1) keeps its length
    // of about 1.41.
    return std::clamp(v[i], -1.0f, 1.0f);
}

vec2 PointerPosition() {
    const InputState* in = State();
    return in ? in->pointerPosition : vec2(0.0f);
}

}  // namespace Input
}  // namespace munch
