// Animation clips and controllers, described in content/anim/*.json (no imported skeletons).
// A clip is a set of tracks, each an offset of one property (position, rotation in Euler degrees, or
// scale) of the animator's object or of a child path, given by keyframes or a wave shape, plus events
// at set times that call operations by name. Offsets add up across layers and are applied on top of
// whatever else moves the object, so tweens and game code can still move animated objects.
// A controller has layers; each layer has states (a clip, a speed, loop or play once and go to
// `next`), a default state and transitions fired by named triggers from any state or given states.
// Keys are [time, [x, y, z]] or [time, [x, y, z], "OutBack"] (the ease of the segment ending there).
//   {"clips": {"bob": {"length": 1, "tracks": [{"path": "Body", "property": "position",
//       "wave": {"shape": "sine", "amplitude": [0, 0.05, 0], "cycles": 1}}],
//       "events": [{"time": 0.5, "op": "Play", "instance": "SoundBoard", "arg": "step"}]}},
//    "controllers": {"blob": {"layers": [{"name": "Base", "weight": 1, "default": "Idle",
//       "states": {"Idle": {"clip": "bob", "loop": true}},
//       "transitions": [{"trigger": "Run", "to": "Run", "from": ["Idle"], "duration": 0.1}]}]}}}
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/anim/ease.h"
#include "platform/math.h"
#include "platform/scene/registry.h"

namespace munch {

enum class AnimProperty : uint8_t { Position, Rotation, Scale };
enum class WaveShape : uint8_t { Sine, Triangle, Square, Bounce };

struct AnimKey {
    float time = 0.0f;  // seconds
    vec3 value{0.0f};
    bool hasEase = false;  // the segment ending at this key uses `ease` instead of the track's
    Ease ease = Ease::Linear;
};

struct AnimTrack {
    std::string path;  // "" = the animator's own object; "Body/Mouth" = a child path
    AnimProperty property = AnimProperty::Position;
    bool wave = false;
    // keyframes (sorted by time); the ease shapes each segment
    std::vector<AnimKey> keys;
    Ease ease = Ease::Linear;
    // wave: offset + amplitude * shape(cycles * t / length + phase)
    WaveShape shape = WaveShape::Sine;
    vec3 amplitude{0.0f};
    vec3 offset{0.0f};
    float cycles = 1.0f;  // whole cycles per clip length, so looping clips join up
    float phase = 0.0f;   // in cycles
    vec3 Sample(float t, float length) const;
};

struct AnimEvent {
    float time = 0.0f;            // seconds into the clip
    std::string op;               // operation name
    std::string instanceClass;    // "" = every component of the animator's object that has `op`
    OpArg arg;                    // every field filled from the one JSON value (number, string or bool)
    mutable bool warned = false;  // a missing receiver is reported once
};

struct AnimClip {
    std::string name;
    std::string file;     // where it was described, for messages
    float length = 1.0f;  // seconds
    std::vector<AnimTrack> tracks;
    std::vector<AnimEvent> events;  // sorted by time
};

struct AnimTransition {
    int trigger = -1;       // index into the controller's triggers
    int to = -1;            // state index in the layer
    std::vector<int> from;  // empty = from any state
    float duration = 0.0f;  // cross-fade, seconds
    bool toSelf = false;    // may restart the state it is already in
};

struct AnimState {
    std::string name;
    const AnimClip* clip = nullptr;  // nullptr = an empty state (no offsets)
    float speed = 1.0f;
    bool loop = true;
    int next = -1;                  // play-once states: the state entered at the clip's end
    std::vector<int> trackBinding;  // per clip track: index into the controller's bindings
};

struct AnimLayer {
    std::string name;
    float weight = 1.0f;
    int defaultState = 0;
    std::vector<AnimState> states;
    std::vector<AnimTransition> transitions;
    int FindState(std::string_view name) const;
};

struct AnimBinding {
    std::string path;
    AnimProperty property = AnimProperty::Position;
    mutable bool warned = false;  // a path missing on a model is reported once per controller
};

struct AnimController {
    static constexpr size_t kMaxTriggers = 64;
    std::string name;
    std::string file;
    std::vector<std::string> triggers;
    std::vector<AnimLayer> layers;
    std::vector<AnimBinding> bindings;  // every (path, property) any state's clip animates
    int FindTrigger(std::string_view name) const;
};

// Every clip and controller by name. Addresses stay valid for the life of the program.
class AnimLibrary {
  public:
    // Parses one document; throws std::runtime_error naming `origin`, the JSON location and what was
    // expected. Controllers may use clips of the same document or of earlier ones.
    void LoadText(std::string_view json, const std::string& origin);
    void LoadFile(const std::string& path);
    // Every *.json of a folder, clips of all files before any controller. A missing folder is an error.
    void LoadFolder(const std::string& folder);
    // Loads `<contentDir>/anim` once (the resolvers call this with the current world's content folder).
    void EnsureContent(const std::string& contentDir);

    const AnimClip* FindClip(std::string_view name) const;
    const AnimController* FindController(std::string_view name) const;
    std::vector<std::string> ControllerNames() const;

    static AnimLibrary& main();

  private:
    struct Doc;
    void AddClips(Doc& doc);
    void AddControllers(Doc& doc);
    std::unordered_map<std::string, std::unique_ptr<AnimClip>> clips_;
    std::unordered_map<std::string, std::unique_ptr<AnimController>> controllers_;
    std::vector<std::string> loadedContent_;
};

}  // namespace munch
