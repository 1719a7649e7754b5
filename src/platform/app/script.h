// Input timelines: the --script file (inputs by frame) and the --record/--replay file (the same, plus
// the seed and every frame's time). A script is applied at the start of each frame, before the
// subsystems sample input, so a scripted run and a live one take the same path through the game.
//
// { "seed": 1,                                   (record files only)
//   "frameTimes": [0.0166, ...],                 (record files only: real seconds of each frame)
//   "events": [
//     { "frame": 10, "pointer": "down", "at": [360, 300] },   canvas points, origin bottom-left
//     { "frame": 12, "pointer": "move", "at": [400, 320] },
//     { "frame": 40, "pointer": "up" },
//     { "frame": 5,  "axes": [0.5, 1.0] },       joystick axes (the stick held at that deflection)
//     { "frame": 90, "axes": null },             joystick released
//     { "frame": 50, "key": "Space" },           a key that goes down this frame
//     { "frame": 60, "press": "/Canvas/Menu/PlayButton" },      a button pressed by its path
//     { "frame": 70, "pause": true } ] }          the game paused (false: resumed) after this frame's inputs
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
    enum class Type { PointerDown, PointerMove, PointerUp, Axes, AxesRelease, Key, Press, Pause };
    int64_t frame = 0;
    Type type = Type::PointerDown;
    vec2 at{0.0f};
    Key key = Key::Space;
    std::string path;
    bool paused = false;  // Pause: paused (true) or resumed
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
    void SetPauseHandler(std::function<void(World&, bool paused)> handler) { pause_ = std::move(handler); }

  private:
    InputScript script_;
    std::function<bool(World&, const std::string&)> press_;
    std::function<void(World&, bool)> pause_;
    size_t next_ = 0;
};

// Records what a live session fed the world: the seed, each frame's time and the input edges.
class ScriptRecorder {
  public:
    explicit ScriptRecorder(uint64_t seed) { script_.seed = seed; }
    // Compares this frame's input and pause state with the last and notes the differences, with
    // the frame time. A paused frame steps nothing, so a replay must pause at the same frames.
    void Capture(const InputState& input, int64_t frame, float frameTime, bool paused = false);
    void NotePress(int64_t frame, const std::string& path);
    const InputScript& script() const { return script_; }

  private:
    InputScript script_;
    InputState last_;
    bool lastPaused_ = false;
};

}  // namespace munch
