// Tweens: moves of an object's world or local position (or one axis of it) and of its local scale,
// eased, after a start delay, chained into sequences, with zero-length sets and a completion callback.
// They advance in the frame's tween step on scaled game time (or real time when asked), and a tween
// whose object is removed or deactivated is dropped without its callback. Each move reads its start
// value when it begins (after the delay and the moves before it), not when the tween is built.
// Tweens live in a pool of fixed-size slots: running them allocates nothing, and callbacks are stored
// inline; callbacks run from the tween step after the tween is freed, so they may start new tweens.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/anim/ease.h"
#include "platform/anim/inline_function.h"
#include "platform/math.h"
#include "platform/scene/world.h"

namespace munch {

enum class TweenProperty : uint8_t { None, Position, LocalPosition, LocalScale };
// Which components a move writes; the others keep whatever they hold at each frame.
enum TweenAxes : uint8_t { kAxisX = 1, kAxisY = 2, kAxisZ = 4, kAxesXYZ = 7 };

struct TweenHandle {
    uint32_t slot = UINT32_MAX;
    uint32_t generation = 0;
    bool valid() const { return slot != UINT32_MAX; }
};

class TweenSystem;

// Built by TweenSystem::Sequence (or the Tweens:: helpers); calls chain, and the tween starts when
// Start() is called or, failing that, when the builder goes out of scope.
class TweenBuilder {
  public:
    TweenBuilder(TweenSystem* system, uint32_t slot, uint32_t generation)
        : system_(system), slot_(slot), generation_(generation) {}
    TweenBuilder(TweenBuilder&& o) noexcept;
    TweenBuilder(const TweenBuilder&) = delete;
    TweenBuilder& operator=(const TweenBuilder&) = delete;
    TweenBuilder& operator=(TweenBuilder&&) = delete;
    ~TweenBuilder();

    // Before any move: the start delay. After a move: a pause before the next one.
    TweenBuilder& Delay(float seconds);
    // The start delay wherever it is written (like a "set delay" after the moves).
    TweenBuilder& StartDelay(float seconds);
    // World position to `to` over `seconds`.
    TweenBuilder& Move(const vec3& to, float seconds, Ease ease = Ease::OutQuad);
    TweenBuilder& MoveLocal(const vec3& to, float seconds, Ease ease = Ease::OutQuad);
    // One axis (0 x, 1 y, 2 z) of the world or local position.
    TweenBuilder& MoveAxis(int axis, float to, float seconds, Ease ease = Ease::OutQuad);
    TweenBuilder& MoveLocalAxis(int axis, float to, float seconds, Ease ease = Ease::OutQuad);
    TweenBuilder& MoveLocalX(float to, float seconds, Ease ease = Ease::OutQuad) {
        return MoveLocalAxis(0, to, seconds, ease);
    }
    TweenBuilder& Scale(const vec3& to, float seconds, Ease ease = Ease::OutQuad);
    // A zero-length move of any property and axes: the value is set when the sequence gets there
    // (at once, inside Start(), when it leads a tween without delay).
    TweenBuilder& Set(TweenProperty property, uint8_t axes, const vec3& value);
    TweenBuilder& Step(TweenProperty property, uint8_t axes, const vec3& to, float seconds, Ease ease);
    // Real (unscaled) time instead of game time.
    TweenBuilder& Unscaled(bool unscaled = true);
    // Runs from the tween step when the last move has ended; not when the tween is killed.
    TweenBuilder& OnComplete(InlineFunction callback);
    TweenHandle Start();

  private:
    TweenSystem* system_;
    uint32_t slot_;
    uint32_t generation_;
    bool started_ = false;
};

class TweenSystem : public Subsystem {
  public:
    static constexpr int kMaxSteps = 8;  // moves and pauses per tween

    TweenSystem();
    void TweenStep() override;
    void OnSceneUnload() override;

    // A new tween on `object` (which must not be null). At most kMaxSteps moves and pauses.
    TweenBuilder Sequence(Object* object);
    void Kill(TweenHandle handle);  // no callback
    void KillAll(const Object* object);
    bool IsRunning(TweenHandle handle) const;
    size_t runningCount() const;
    size_t capacity() const { return slots_.size(); }

    // The tween system of the current world, added to it when absent (outside a frame).
    static TweenSystem& Of(World& world);

  private:
    friend class TweenBuilder;
    struct TweenStepDesc {
        TweenProperty property = TweenProperty::None;
        uint8_t axes = kAxesXYZ;
        Ease ease = Ease::Linear;
        bool begun = false;
        float seconds = 0.0f;
        vec3 from{0.0f};
        vec3 to{0.0f};
    };
    enum class SlotState : uint8_t { Free, Building, Running };
    struct Slot {
        SlotState state = SlotState::Free;
        bool unscaled = false;
        uint8_t stepCount = 0;
        uint8_t current = 0;
        uint32_t generation = 0;
        uint64_t bornStep = 0;
        Object* object = nullptr;
        float delay = 0.0f;
        float elapsed = 0.0f;  // within the current step
        TweenStepDesc steps[kMaxSteps];
        InlineFunction onComplete;
    };
    Slot* Live(uint32_t slot, uint32_t generation);
    const Slot* Live(uint32_t slot, uint32_t generation) const;
    void AddStep(uint32_t slot, uint32_t generation, const TweenStepDesc& step);
    void StartSlot(uint32_t slot, uint32_t generation);
    // Advances by dt; true when the last step has ended.
    bool Advance(Slot& s, float dt);
    void Free(uint32_t slot);

    std::vector<Slot> slots_;
    std::vector<uint32_t> freeList_;
    size_t highWater_ = 0;  // one past the highest slot ever handed out: the passes stop there
    uint64_t stepCounter_ = 0;
    bool inStep_ = false;
};

// Game-facing helpers on the current world's tween system.
namespace Tweens {
TweenBuilder Sequence(Object* object);
TweenBuilder Move(Object* object, const vec3& to, float seconds, Ease ease = Ease::OutQuad);
TweenBuilder MoveLocalX(Object* object, float to, float seconds, Ease ease = Ease::OutQuad);
void Kill(TweenHandle handle);
void KillAll(const Object* object);
}  // namespace Tweens

}  // namespace munch
