// The timed-sequence scheduler. Frames are created by the compiler when a sequence is called; the
// scheduler only resumes and destroys them. A resume is a check of two numbers and an indirect call,
// so the cost per frame is the number of running sequences, with no allocation.
#include "platform/scene/coroutine.h"

#include <algorithm>

#include "platform/scene/component.h"
#include "platform/scene/coroutine_scheduler.h"
#include "platform/scene/object.h"
#include "platform/scene/world.h"
#include "platform/scene/world_internal.h"

namespace munch {

double CurrentGameTime() {
    World* w = World::Current();
    return w ? w->time().time : 0.0;
}

CoroutineScheduler::~CoroutineScheduler() {
    for (Slot& s : slots_) {
        if (s.handle) s.handle.destroy();
        s.handle = {};
    }
}

void CoroutineScheduler::Start(Behaviour& owner, Co sequence) {
    Co::Handle h = sequence.release();
    if (!h) return;
    uint32_t idx;
    if (!free_.empty()) {
        idx = free_.back();
        free_.pop_back();
    } else {
        idx = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    Slot& s = slots_[idx];
    s = Slot{};
    s.handle = h;
    s.owner = &owner;
    s.active = true;
    order_.push_back(idx);
    owner.coroutineSlots_.push_back(idx);
    ++running_;
    Run(idx);
}

void CoroutineScheduler::Run(uint32_t idx) {
    slots_[idx].inside = true;
    Co::Handle h = slots_[idx].handle;
    h.resume();
    // The slots vector may have grown during the resume: index again.
    Slot& s = slots_[idx];
    s.inside = false;
    if (s.killed || h.done()) {
        s.killed = false;
        if (s.owner) {
            auto& list = s.owner->coroutineSlots_;
            list.erase(std::find(list.begin(), list.end(), idx));
        }
        Release(idx);
    } else {
        s.suspendFrame = world_.time().frameCount;
        s.waitFrame = h.promise().waitFrame;
        s.wakeTime = h.promise().wakeTime;
    }
}

void CoroutineScheduler::Release(uint32_t idx) {
    Slot& s = slots_[idx];
    if (s.handle) s.handle.destroy();
    s.handle = {};
    s.owner = nullptr;
    s.active = false;
    --running_;
    needCompact_ = true;
}

void CoroutineScheduler::Kill(uint32_t idx) {
    Slot& s = slots_[idx];
    if (!s.active) return;
    s.owner = nullptr;
    if (s.inside) {
        s.killed = true;
        return;
    }
    Release(idx);
}

void CoroutineScheduler::StopAll(Behaviour& owner) {
    auto& list = owner.coroutineSlots_;
    while (!list.empty()) {
        const uint32_t idx = list.back();
        list.pop_back();
        Kill(idx);
    }
}

void CoroutineScheduler::ResumeDue() {
    const uint64_t frame = world_.time().frameCount;
    // A little slack absorbs the rounding of summed frame times: a 1 s wait at 60 frames per second
    // ends on the 60th frame, not the 61st.
    const double now = world_.time().time + 1e-6;
    const size_t n = order_.size();
    for (size_t i = 0; i < n; ++i) {
        const uint32_t idx = order_[i];
        Slot& s = slots_[idx];
        if (!s.active || s.killed || s.inside || s.suspendFrame >= frame) continue;
        if (!s.waitFrame && s.wakeTime > now) continue;
        Run(idx);
    }
    if (needCompact_) Compact();
}

void CoroutineScheduler::Compact() {
    size_t out = 0;
    for (size_t i = 0; i < order_.size(); ++i) {
        const uint32_t idx = order_[i];
        if (slots_[idx].active) {
            order_[out++] = idx;
        } else {
            free_.push_back(idx);
        }
    }
    order_.resize(out);
    needCompact_ = false;
}

// --- Behaviour's sequence calls ---

void Behaviour::StartCoroutine(Co sequence) {
    Object* o = object();
    if (o == nullptr || !o->activeInHierarchy()) {
        // Sequences belong to active objects only; an inactive one would never be stopped.
        world().log().Warning("scene: StartCoroutine on inactive object '" +
                              (o ? o->path() : std::string("?")) + "' ignored");
        return;
    }
    detail::Internals(world()).scheduler().Start(*this, std::move(sequence));
}

void Behaviour::StopAllCoroutines() {
    if (object() == nullptr) return;
    detail::Internals(world()).scheduler().StopAll(*this);
}

size_t Behaviour::runningCoroutines() const {
    return coroutineSlots_.size();
}

}  // namespace munch
