// The animation controller component and its system. An Animator plays a controller (content/anim)
// on its object: per layer one state (with an optional cross-fade from the previous one), triggers
// that stay set until a transition consumes them or they are reset, layer weights and a speed.
// Each frame's animation step advances every active animator on scaled time, collects the clip
// events it passed (each event once per pass, also when one frame spans several passes), writes the
// summed offsets, and only then calls the events' operations, so no game code runs mid-step.
// The pose is written lazily: a step that only moves the clocks (no transition, state entry, weight
// or controller change, the same scaled step as the frames before) writes nothing and marks the
// driven objects stale (PoseSource); the first read or write of one of them replays the skipped
// frames from the layers as of the last written frame, the same operations in the same order as
// writing every frame, so every read sees the bits an every-frame write would have left.
// The clocks are stepped lazily too while they cannot change anything but their times (no set
// trigger that could take a transition, every layer in a looping clip without events, a finished
// clip or a state without a clip, maybe fading from another state) and the pose waits: such a
// step only counts, and the counted steps are replayed, the same operations in the same order,
// before anything reads or changes the layers.
// An animator whose object becomes active enters its layers' default states at time 0, so an
// event at time 0 of a default state fires in the first step after the object is shown.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/anim_clip.h"
#include "platform/scene/component.h"
#include "platform/scene/registry.h"
#include "platform/scene/world.h"

namespace munch {

class Animator : public Component, private PoseSource {
  public:
    // --- scene fields ---
    const AnimController* controller = nullptr;  // by name: content/anim/*.json "controllers"
    float speed = 1.0f;                          // playback speed of every layer; 0 freezes

    static void Reflect(Reflector<Animator>& r);

    // --- triggers ---
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    bool GetTrigger(std::string_view name) const;

    // --- states and layers ---
    // Plays `state` on `layer` (-1: the first layer that has it) from `normalizedTime` (0..1 of its
    // clip), at once, without a cross-fade.
    void Play(std::string_view state, int layer = -1, float normalizedTime = 0.0f);
    void SetLayerWeight(int layer, float weight);
    float GetLayerWeight(int layer) const;
    int layerCount() const { return static_cast<int>(layers_.size()); }
    // Name of the state playing on a layer ("" without a controller).
    std::string_view currentState(int layer = 0) const;
    bool IsInState(std::string_view state, int layer = 0) const;
    // Seconds into the current state's clip, and that over the clip length (0..1, looping wraps).
    float stateTime(int layer = 0) const;
    float normalizedTime(int layer = 0) const;
    void SetSpeed(float s) { speed = s; }
    float GetSpeed() const { return speed; }
    // Switches controller (resets layers and triggers).
    void SetController(const AnimController* c);

    // --- engine hooks ---
    void OnAttach() override;
    void OnDetach() override;
    void OnActiveChanged(bool activeAndEnabled) override;

  private:
    friend class AnimSystem;
    struct LayerState {
        int state = 0;
        float time = 0.0f;
        bool finished = false;  // a play-once clip reached its end
        int prevState = -1;     // cross-fade source, -1 = none
        float prevTime = 0.0f;
        float fade = 0.0f, fadeDuration = 0.0f;
        float weight = 1.0f;
    };
    struct PendingEvent;
    void Bind();
    void EnterDefaults();
    void EnterState(int layer, int state, float time, float fadeDuration);
    static void EnterLayerState(LayerState& ls, int state, float time, float fadeDuration);
    using EventList = std::vector<std::pair<Animator*, const AnimEvent*>>;
    // Advances by dt seconds of game time and appends passed events to `out`.
    void Tick(float dt, EventList& out);
    // The step Tick would take when it could only move the clocks, with everything marked and
    // nothing to write (coasting_, the same scaled step): it only counts. False: Tick must step.
    bool TryCoast(float dt) {
        if (!coasting_ || controller != boundController_) return false;
        const float step = std::max(dt * speed, 0.0f);
        if (std::memcmp(&step, &skippedDt_, sizeof step) != 0) return false;
        if (clockLag_ == 0) clockDt_ = step;
        ++clockLag_;
        ++skipped_;
        return true;
    }
    // One layer's clocks by one scaled step: the step's own move and the replay of a skipped one.
    void AdvanceLayer(size_t l, LayerState& ls, float dt, EventList* out);
    // Replays the clock steps counted while coasting (see clockLag_).
    void CatchUpClocks() const;
    // Every layer only moves its time by a step (or stays): no event, state change or fade can come.
    bool LayersCoast() const;
    // Writes the offsets of `layers` to the targets; `frame` (1-based within the skipped run) leaves
    // out bindings whose channel was overwritten after it.
    void ApplyPose(const std::vector<LayerState>& layers, uint32_t frame);
    void BringPoseUpToDate() override;
    void PoseOverwritten(Object& o, int channel) override;
    // Forgets the skipped frames when nothing of them can be seen any more.
    void DropSkipped();
    void ClearStaleMarks();
    void OpTrigger(const std::string& n) { SetTrigger(n); }
    void OpReset(const std::string& n) { ResetTrigger(n); }
    void OpPlay(const std::string& n) { Play(n); }

    // Logically current only after CatchUpClocks: the getters of times replay the counted steps.
    mutable std::vector<LayerState> layers_;
    uint64_t triggers_ = 0;
    bool bound_ = false;
    bool needsDefaults_ = true;
    std::vector<Object*> targets_;  // per controller binding; nullptr = path not found
    std::vector<vec3> applied_;     // offsets written last frame, per binding
    std::vector<vec3> accum_;       // this frame's summed offsets
    // inverse(EulerToQuat(applied_[b])) of rotation bindings, kept from the frame that wrote it so
    // that a frame converts only its new angles.
    std::vector<quat> appliedInverse_;
    const AnimController* boundController_ = nullptr;
    size_t systemIndex_ = SIZE_MAX;
    // The lazy pose: layers as of the last written frame, the frames stepped since (each by
    // skippedDt_), per binding the skipped frames before its channel was overwritten (those frames'
    // writes to it are dropped), and whether the next step must write (its layers are not one clock
    // step on from its predecessor's).
    std::vector<LayerState> written_;
    std::vector<uint32_t> overwrittenAt_;
    uint32_t skipped_ = 0;
    float skippedDt_ = 0.0f;
    bool writeNext_ = true;
    bool marked_ = false;         // every target carries this animator's stale mark
    bool sharedChannel_ = false;  // two bindings move one channel: their writes interleave per frame
    // The lazy clocks: steps of clockDt_ not yet applied to layers_. coasting_: the last full step
    // wrote nothing, left every target marked and its layers satisfying LayersCoast, and nothing
    // since set or reset a trigger, entered a state, changed a weight, showed the animator, cleared
    // a mark or brought the pose up to date (each of those clears it).
    mutable uint32_t clockLag_ = 0;
    float clockDt_ = 0.0f;
    bool coasting_ = false;
};

class AnimSystem : public Subsystem {
  public:
    AnimSystem();
    void AnimStep() override;
    void Add(Animator* a);
    void Remove(Animator* a);
    size_t animatorCount() const { return animators_.size(); }
    // The animation system of a world, added when absent (outside a frame).
    static AnimSystem& Of(World& world);
    // The animator was shown or enabled: the step looks at it again.
    void MarkLive(const Animator& a) {
        if (a.systemIndex_ != SIZE_MAX) live_[a.systemIndex_] = 1;
    }

  private:
    void Dispatch(Animator* a, const AnimEvent& e);
    std::vector<Animator*> animators_;
    // Beside animators_: 0 once a step found it hidden or disabled, until MarkLive, so hidden
    // animators cost a step one byte.
    std::vector<uint8_t> live_;
    std::vector<std::pair<Animator*, const AnimEvent*>> pending_;
    bool dispatching_ = false;
};

}  // namespace munch
