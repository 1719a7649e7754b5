// Input timelines: the --script file (inputs by frame) and the --record/--replay file (the same, plus
// the seed and every frame's time). A script is applied at the start of each frame, before the
// subsystems read input, so a scripted run and a live one take the same path through the game.
// A recording holds everything the world reads from outside, and nothing of its state: inputs, pauses,
// canvas sizes and frame times, so a replay reaches the same state.
//
// { "seed": 1,                                   (record files only)
//   "frameTimes": [0.0166, ...],                 (record files only: real seconds of each frame)
//   "events": [
//     { "frame": 10, "pointer": "down", "at": [360, 300] },   canvas points, origin bottom-left
//     { "frame": 12, "pointer": "move", "at": [400, 320] },
//     { "frame": 40, "pointer": "up" },          ("at" optional: where it lifted)
//     { "frame": 5,  "axes": [0.5, 1.0] },       joystick axes (the stick held at that deflection)
//     { "frame": 90, "axes": null },             joystick released
//     { "frame": 50, "key": "Space" },           a key that goes down (and up) this frame
//     { "frame": 51, "key": "Left", "held": true },   a key held down from this frame ...
//     { "frame": 80, "key": "Left", "held": false },  ... until this one
//     { "frame": 52, "pad": "A" },               a gamepad button pressed this frame ("held" as for keys)
//     { "frame": 53, "stick": [0.0, 1.0] },      the gamepad's left stick from this frame ([0, 0]: let go)
//     { "frame": 60, "press": "/Canvas/Menu/PlayButton" },      a button pressed by its path
//     { "frame": 65, "size": [720, 1280] },      the canvas became this size (a window resized; with
//                                                "insets": [l, b, r, t], a safe area of those points)
//     { "frame": 70, "pause": true } ] }          the game paused (false: resumed) after this frame's inputs
//                                                ("cause": "application" for focus lost, minimised...)
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/scene/input.h"

namespace munch {

class World;

struct ScriptEvent {
    enum class Type {
        PointerDown,
        PointerMove,
        PointerUp,
        Axes,
        AxesRelease,
        Key,      // a tap: down and up within the frame
        KeyHold,  // held (down) or released, by `held`
        Pad,      // a gamepad button's tap
        PadHold,  // a gamepad button held or released, by `held`
        Stick,    // the gamepad's left stick at `at`
        Press,
        Size,  // the canvas size in points, in `at`
        Pause
    };
    int64_t frame = 0;
    Type type = Type::PointerDown;
    vec2 at{0.0f};
    bool hasAt = false;  // PointerUp: `at` was given
    vec4 insets{0.0f};   // Size: the safe area's insets in points (left, bottom, right, top)
    Key key = Key::Space;
    PadButton pad = PadButton::A;
    bool held = false;  // KeyHold, PadHold
    std::string path;
    bool paused = false;       // Pause: paused (true) or resumed
    bool application = false;  // Pause: the application's (focus, minimise, background), not the player's
};

struct InputScript {
    std::optional<uint64_t> seed;
    std::vector<float> frameTimes;
    std::vector<ScriptEvent> events;  // sorted by frame, stable
};

class ScriptError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Parses a script; errors name the file, the JSON location and what was expected.
InputScript ParseScript(const std::string& text, const std::string& fileName);
// Reads and parses a script or replay file. A file of more than kMaxScriptBytes is refused before
// it is parsed, and the read stops there (so /dev/zero or a runaway file cannot take the memory).
inline constexpr size_t kMaxScriptBytes = size_t{16} << 20;
InputScript LoadScript(const std::string& path);
std::string ScriptToJson(const InputScript& script);

// Key names as scripts write them ("Space", "Enter", "Escape", "Left", ..., "F12").
const char* KeyName(Key key);
std::optional<Key> KeyFromName(const std::string& name);
// Gamepad button names: "A", "B", "Back", "Start", "DpadUp", "DpadDown", "DpadLeft", "DpadRight".
const char* PadName(PadButton button);
std::optional<PadButton> PadFromName(const std::string& name);

// Plays a script into a world frame by frame. Press events go through `pressButton`, which returns
// false when no active object has that path (the player then throws ScriptError naming the path and
// the frame).
class ScriptPlayer {
  public:
    ScriptPlayer(InputScript script, std::function<bool(World&, const std::string& path)> pressButton);
    // Applies the events of frame `frame` (the world's frameCount before the frame runs).
    void Apply(World& world, int64_t frame);
    const InputScript& script() const { return script_; }
    // Called for a frame's pause event after that frame's other inputs, as a live pause or
    // resume follows the frame's events. Without a handler, pause events are ignored.
    void SetPauseHandler(std::function<void(World&, bool paused, bool application)> handler) {
        pause_ = std::move(handler);
    }
    // Called for a size event; without a handler the event is ignored.
    void SetSizeHandler(std::function<void(World&, const vec2& points, const vec4& safeInsets)> handler) {
        size_ = std::move(handler);
    }

  private:
    InputScript script_;
    std::function<bool(World&, const std::string&)> press_;
    std::function<void(World&, bool, bool)> pause_;
    std::function<void(World&, const vec2&, const vec4&)> size_;
    size_t next_ = 0;
};

// Records what a live session fed the world, where it enters the world: the input state as the frame
// is about to read it (pointer, keys held and pressed, gamepad buttons and stick, injected axes,
// presses by path), both pauses, the canvas size, and each frame's time.
class ScriptRecorder {
  public:
    explicit ScriptRecorder(uint64_t seed) { script_.seed = seed; }
    // Compares this frame's inputs with the last frame's and notes the differences, with the frame
    // time. Call it right before the frame is stepped.
    void Capture(const InputState& input, int64_t frame, float frameTime, bool playerPaused,
                 bool applicationPaused, const vec2& canvasSize, const vec4& safeInsets);
    const InputScript& script() const { return script_; }

  private:
    void Add(ScriptEvent e, int64_t frame);
    InputScript script_;
    InputState last_;
    bool lastPlayerPaused_ = false, lastApplicationPaused_ = false;
    vec2 lastSize_{-1.0f};
    vec4 lastInsets_{0.0f};
};

}  // namespace munch
