// Tween pool and stepping. Slots are reused through a free list; a generation count per slot makes
// stale handles harmless. Tweens created during the step (from callbacks) start with the next step.
#include "platform/anim/tween.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace munch {

// ---------------------------------------------------------------- builder

TweenBuilder::TweenBuilder(TweenBuilder&& o) noexcept
    : system_(o.system_), slot_(o.slot_), generation_(o.generation_), started_(o.started_) {
    o.started_ = true;  // the moved-from builder must not start the tween a second time
}

TweenBuilder::~TweenBuilder() {
    // A chain written as a plain statement, without Start(), begins here, when the temporary is
    // destroyed at the end of the statement.
    if (!started_) Start();
}

TweenBuilder& TweenBuilder::Delay(float seconds) {
    TweenSystem::Slot* s = system_->Live(slot_, generation_);
    // The slot is looked up again on each call because the pool may have grown and moved, or the
    // tween may have been killed. Once the tween is running, a Delay is ignored.
    if (!s || s->state != TweenSystem::SlotState::Building) return *this;
    if (s->stepCount == 0) {
        s->delay += std::max(seconds, 0.0f);
    } else {
        // The pause keeps the property None, for which Write does nothing, so the step only uses
        // up time. It counts toward kMaxSteps like a move.
        TweenSystem::TweenStepDesc pause;
        pause.seconds = std::max(seconds, 0.0f);
        system_->AddStep(slot_, generation_, pause);
    }
    return *this;
}

TweenBuilder& TweenBuilder::StartDelay(float seconds) {
    if (TweenSystem::Slot* s = system_->Live(slot_, generation_)) s->delay += std::max(seconds, 0.0f);
    return *this;
}

TweenBuilder& TweenBuilder::Step(TweenProperty property, uint8_t axes, const vec3& to, float seconds,
                                 Ease ease) {
    TweenSystem::TweenStepDesc st;
    st.property = property;
    st.axes = axes;
    st.to = to;
    st.seconds = std::max(seconds, 0.0f);
    st.ease = ease;
    system_->AddStep(slot_, generation_, st);
    return *this;
}

TweenBuilder& TweenBuilder::Move(const vec3& to, float seconds, Ease ease) {
    return Step(TweenProperty::Position, kAxesXYZ, to, seconds, ease);
}
TweenBuilder& TweenBuilder::MoveLocal(const vec3& to, float seconds, Ease ease) {
    return Step(TweenProperty::LocalPosition, kAxesXYZ, to, seconds, ease);
}
// The axis picks both the component and its mask bit: axis 1 gives v = (0, to, 0) and mask 1 << 1
// = 2, which is kAxisY. The zeros in v never reach the object, because Write skips components
// outside the mask.
TweenBuilder& TweenBuilder::MoveAxis(int axis, float to, float seconds, Ease ease) {
    vec3 v(0.0f);
    v[axis % 3] = to;
    return Step(TweenProperty::Position, static_cast<uint8_t>(1u << (axis % 3)), v, seconds, ease);
}
TweenBuilder& TweenBuilder::MoveLocalAxis(int axis, float to, float seconds, Ease ease) {
    vec3 v(0.0f);
    v[axis % 3] = to;
    return Step(TweenProperty::LocalPosition, static_cast<uint8_t>(1u << (axis % 3)), v, seconds, ease);
}
TweenBuilder& TweenBuilder::Scale(const vec3& to, float seconds, Ease ease) {
    return Step(TweenProperty::LocalScale, kAxesXYZ, to, seconds, ease);
}
// The curve given here has no effect, since a step of zero seconds writes its end value directly
// and never evaluates an ease.
TweenBuilder& TweenBuilder::Set(TweenProperty property, uint8_t axes, const vec3& value) {
    return Step(property, axes, value, 0.0f, Ease::Linear);
}
TweenBuilder& TweenBuilder::Unscaled(bool unscaled) {
    if (TweenSystem::Slot* s = system_->Live(slot_, generation_)) s->unscaled = unscaled;
    return *this;
}
TweenBuilder& TweenBuilder::OnComplete(InlineFunction callback) {
    if (TweenSystem::Slot* s = system_->Live(slot_, generation_)) s->onComplete = std::move(callback);
    return *this;
}
// A second call returns the same handle without starting again, and the destructor then finds
// started_ set and does nothing.
TweenHandle TweenBuilder::Start() {
    if (started_) return TweenHandle{slot_, generation_};
    started_ = true;
    system_->StartSlot(slot_, generation_);
    return TweenHandle{slot_, generation_};
}

// ---------------------------------------------------------------- system

namespace {

vec3 Read(const Object& o, TweenProperty p) {
    switch (p) {
        case TweenProperty::Position:
            return o.position();
        case TweenProperty::LocalPosition:
            return o.localPosition();
        case TweenProperty::LocalScale:
            return o.localScale();
        case TweenProperty::None:
            break;
    }
    return vec3(0.0f);
}

void Write(Object& o, TweenProperty p, uint8_t axes, const vec3& value) {
    if (p == TweenProperty::None) return;
    // A partial mask starts from the object's present value, so two tweens can drive x and y of
    // one object side by side. With axes = 1, an object at (5, 2, 3) and value (9, 0, 0), the
    // result is (9, 2, 3). A full mask needs no read.
    vec3 v = axes == kAxesXYZ ? value : Read(o, p);
    for (int i = 0; i < 3; ++i)
        if (axes & (1u << i)) v[i] = value[i];
    switch (p) {
        case TweenProperty::Position:
            o.setPosition(v);
            break;
        case TweenProperty::LocalPosition:
            o.setLocalPosition(v);
            break;
        case TweenProperty::LocalScale:
            o.setLocalScale(v);
            break;
        case TweenProperty::None:
            break;
    }
}

}  // namespace

TweenSystem::TweenSystem() {
    slots_.resize(256);
    freeList_.reserve(1024);
    // Pushed from the highest index down, so that pop_back hands out slot 0 first. Low slots being
    // used first keeps highWater_, and with it the length of the passes over the pool, small.
    for (uint32_t i = static_cast<uint32_t>(slots_.size()); i-- > 0;) freeList_.push_back(i);
}

// The first use in a world has to come outside a frame, for instance during setup; after that the
// existing system is found at any time.
TweenSystem& TweenSystem::Of(World& world) {
    if (TweenSystem* t = world.system<TweenSystem>()) return *t;
    if (world.inFrame())
        throw std::logic_error(
            "anim/tween: no TweenSystem in this world, and one cannot be added during a frame");
    return world.AddSystem<TweenSystem>();
}

// The range check also turns away a default TweenHandle, whose slot is UINT32_MAX. The generation
// check turns away a handle whose slot has since been freed or given to another tween.
TweenSystem::Slot* TweenSystem::Live(uint32_t slot, uint32_t generation) {
    if (slot >= slots_.size()) return nullptr;
    Slot& s = slots_[slot];
    return (s.state != SlotState::Free && s.generation == generation) ? &s : nullptr;
}
const TweenSystem::Slot* TweenSystem::Live(uint32_t slot, uint32_t generation) const {
    if (slot >= slots_.size()) return nullptr;
    const Slot& s = slots_[slot];
    return (s.state != SlotState::Free && s.generation == generation) ? &s : nullptr;
}

TweenBuilder TweenSystem::Sequence(Object* object) {
    if (!object) throw std::invalid_argument("anim/tween: Sequence needs an object, got null");
    if (freeList_.empty()) {
        // Grows only when more tweens run at once than ever before; steady play reuses slots.
        const uint32_t old = static_cast<uint32_t>(slots_.size());
        // Doubling moves the slots, so a Slot pointer or reference must not be held across a call
        // to Sequence. Going from 256 to 512, slot 256 is the next one handed out.
        slots_.resize(old * 2);
        for (uint32_t i = static_cast<uint32_t>(slots_.size()); i-- > old;) freeList_.push_back(i);
    }
    const uint32_t i = freeList_.back();
    freeList_.pop_back();
    highWater_ = std::max(highWater_, static_cast<size_t>(i) + 1);
    Slot& s = slots_[i];
    s.state = SlotState::Building;
    s.unscaled = false;
    s.stepCount = 0;
    s.current = 0;
    s.object = object;
    s.delay = 0.0f;
    s.elapsed = 0.0f;
    // Marks a tween created by a callback with the running step, so that TweenStep skips it even
    // if its slot lies further along the loop. Outside a step 0 is used, which cannot match
    // because the counter is raised before the loop.
    s.bornStep = inStep_ ? stepCounter_ : 0;
    s.onComplete.Reset();
    // The generation is deliberately carried over from the slot's last use. Old step data may stay
    // too, since stepCount limits what is read and AddStep overwrites a whole entry.
    return TweenBuilder(this, i, s.generation);
}

void TweenSystem::AddStep(uint32_t slot, uint32_t generation, const TweenStepDesc& step) {
    Slot* s = Live(slot, generation);
    if (!s || s->state != SlotState::Building) return;
    if (s->stepCount >= kMaxSteps)
        throw std::length_error("anim/tween on '" + s->object->path() + "': more than " +
                                std::to_string(kMaxSteps) + " moves in one tween");
    s->steps[s->stepCount] = step;
    s->steps[s->stepCount].begun = false;
    ++s->stepCount;
}

void TweenSystem::StartSlot(uint32_t slot, uint32_t generation) {
    Slot* s = Live(slot, generation);
    if (!s || s->state != SlotState::Building) return;
    s->state = SlotState::Running;
    // Leading zero-length sets happen at once ("set it now"), not a frame later.
    if (s->delay <= 0.0f) {
        // Only the sets at the front are applied here. If nothing else follows, the slot still
        // stays Running, and the next tween step finishes it and calls onComplete, so the callback
        // never runs inside Start().
        while (s->current < s->stepCount && s->steps[s->current].seconds <= 0.0f) {
            TweenStepDesc& st = s->steps[s->current];
            Write(*s->object, st.property, st.axes, st.to);
            ++s->current;
        }
    }
}

// One call may end the delay and several steps, passing leftover time on so that a sequence keeps
// its total length at any frame rate. A tween with no steps returns true once its delay is over,
// which makes it usable as a timer.
bool TweenSystem::Advance(Slot& s, float dt) {
    if (s.delay > 0.0f) {
        s.delay -= dt;
        if (s.delay > 0.0f) return false;
        // The overshoot goes to the first step: a delay of 0.1 with dt 0.25 leaves -0.15, so the
        // move begins with 0.15 seconds already to spend.
        dt = -s.delay;
        s.delay = 0.0f;
    }
    while (s.current < s.stepCount) {
        TweenStepDesc& st = s.steps[s.current];
        // The start value is read once per step. Reading it again each frame would ease from an
        // already moved position and bend the curve.
        if (!st.begun) {
            st.begun = true;
            st.from = Read(*s.object, st.property);
        }
        const float remain = st.seconds - s.elapsed;
        // With seconds 0.3, elapsed 0.25 and dt 0.1, remain is 0.05: the step ends and 0.05
        // carries over to the next. A zero-length step never enters this branch, which also keeps
        // the division below away from zero.
        if (dt < remain) {
            s.elapsed += dt;
            const float k = ApplyEase(st.ease, s.elapsed / st.seconds);
            Write(*s.object, st.property, st.axes, st.from + (st.to - st.from) * k);
            return false;
        }
        // Writes the exact target rather than an eased value, so no rounding error is left behind,
        // and a set takes effect through this same line.
        Write(*s.object, st.property, st.axes, st.to);
        dt -= std::max(remain, 0.0f);
        s.elapsed = 0.0f;
        ++s.current;
    }
    return true;
}

void TweenSystem::Free(uint32_t slot) {
    Slot& s = slots_[slot];
    s.state = SlotState::Free;
    // Raising the generation is what invalidates the handles and builders still pointing at this
    // slot.
    ++s.generation;
    s.object = nullptr;
    s.onComplete.Reset();
    freeList_.push_back(slot);
}

void TweenSystem::TweenStep() {
    ++stepCounter_;
    inStep_ = true;
    const float dt = world().time().deltaTime;
    const float udt = world().time().unscaledDeltaTime;
    // Index loop: callbacks may add tweens and grow the pool. Slots above the high-water mark were
    // never handed out (the pool holds 256 of a few hundred bytes each; a level runs a handful).
    for (size_t i = 0; i < highWater_; ++i) {
        Slot& s = slots_[i];
        if (s.state != SlotState::Running || s.bornStep == stepCounter_) continue;
        if (!s.object->alive() || !s.object->activeInHierarchy()) {
            Free(static_cast<uint32_t>(i));
            continue;
        }
        if (!Advance(s, s.unscaled ? udt : dt)) continue;
        // The callback is moved out first because Free resets the one in the slot. Calling it
        // last, from a local, lets it start a tween that takes this very slot or grows the pool
        // while it is still running.
        InlineFunction done = std::move(s.onComplete);
        Free(static_cast<uint32_t>(i));
        if (done) done();
    }
    inStep_ = false;
}

void TweenSystem::OnSceneUnload() {
    for (size_t i = 0; i < highWater_; ++i) {
        Slot& s = slots_[i];
        // Slots still being built are freed as well; their builder then finds no live slot and its
        // Start() has no effect.
        if (s.state != SlotState::Free && s.object && !s.object->keepOnLoad()) Free(static_cast<uint32_t>(i));
    }
}

void TweenSystem::Kill(TweenHandle h) {
    if (Live(h.slot, h.generation)) Free(h.slot);
}

// Compares pointers without touching the object, and also drops tweens that are still being built.
// No callbacks run.
void TweenSystem::KillAll(const Object* object) {
    for (size_t i = 0; i < highWater_; ++i)
        if (slots_[i].state != SlotState::Free && slots_[i].object == object) Free(static_cast<uint32_t>(i));
}

// A tween waiting out its start delay counts as running; one whose builder has not started it does
// not.
bool TweenSystem::IsRunning(TweenHandle h) const {
    const Slot* s = Live(h.slot, h.generation);
    return s && s->state == SlotState::Running;
}

size_t TweenSystem::runningCount() const {
    size_t n = 0;
    for (size_t i = 0; i < highWater_; ++i) n += slots_[i].state == SlotState::Running;
    return n;
}

// ---------------------------------------------------------------- game-facing helpers

namespace Tweens {
namespace {
TweenSystem& Current() {
    World* w = World::Current();
    if (!w) throw std::logic_error("anim/tween: no current world");
    return TweenSystem::Of(*w);
}
}  // namespace

TweenBuilder Sequence(Object* object) {
    return Current().Sequence(object);
}
// The builder is returned by name because b.Move gives back a reference, and a builder can be
// moved but not copied.
TweenBuilder Move(Object* object, const vec3& to, float seconds, Ease ease) {
    TweenBuilder b = Current().Sequence(object);
    b.Move(to, seconds, ease);
    return b;
}
TweenBuilder MoveLocalX(Object* object, float to, float seconds, Ease ease) {
    TweenBuilder b = Current().Sequence(object);
    b.MoveLocalX(to, seconds, ease);
    return b;
}
void Kill(TweenHandle handle) {
    Current().Kill(handle);
}
void KillAll(const Object* object) {
    Current().KillAll(object);
}
}  // namespace Tweens

}  // namespace munch
