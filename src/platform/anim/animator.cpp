// Animator stepping: transitions on triggers, time and event passes per layer, additive pose output.
#include "platform/anim/animator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "platform/scene/object.h"

namespace munch {

void Animator::Reflect(Reflector<Animator>& r) {
    r.field("controller", &Animator::controller)
        .field("speed", &Animator::speed)
        .op("SetTrigger", &Animator::OpTrigger)
        .op("ResetTrigger", &Animator::OpReset)
        .op("Play", &Animator::OpPlay)
        .op("SetSpeed", &Animator::SetSpeed);
}
MUNCH_REGISTER(Animator);

// ---------------------------------------------------------------- set-up

void Animator::OnAttach() {
    AnimSystem* sys = object()->world().system<AnimSystem>();
    if (!sys && !object()->world().inFrame()) sys = &AnimSystem::Of(object()->world());
    if (!sys) {
        object()->world().log().Error("anim: Animator on '" + object()->path() +
                                      "' attached during a frame in a world without an AnimSystem");
        return;
    }
    sys->Add(this);
    SetController(controller);
}

void Animator::OnDetach() {
    // Objects freed with this one are never read again; anything else gets its pose.
    if (object()->world().freeingObjects())
        DropSkipped();
    else
        BringPoseUpToDate();
    if (AnimSystem* sys = object()->world().system<AnimSystem>()) sys->Remove(this);
}

void Animator::OnActiveChanged(bool activeAndEnabled) {
    if (!activeAndEnabled) return;
    needsDefaults_ = true;
    coasting_ = false;
    if (AnimSystem* sys = object()->world().system<AnimSystem>()) sys->MarkLive(*this);
}

void Animator::SetController(const AnimController* c) {
    // The bindings and offsets go (the next step binds afresh): skipped frames can still be seen
    // only on a channel that was not overwritten since.
    bool seen = false;
    for (size_t b = 0; b < overwrittenAt_.size(); ++b) seen |= targets_[b] && overwrittenAt_[b] != skipped_;
    if (seen)
        BringPoseUpToDate();
    else
        DropSkipped();
    controller = c;
    boundController_ = c;
    bound_ = false;
    triggers_ = 0;
    clockLag_ = 0;  // the layers go, and their counted steps with them
    coasting_ = false;
    layers_.clear();
    if (c) {
        layers_.resize(c->layers.size());
        for (size_t i = 0; i < layers_.size(); ++i) layers_[i].weight = c->layers[i].weight;
    }
    needsDefaults_ = true;
}

void Animator::Bind() {
    bound_ = true;
    sharedChannel_ = false;
    marked_ = false;
    const AnimController* c = controller;
    const size_t n = c ? c->bindings.size() : 0;
    targets_.assign(n, nullptr);
    applied_.assign(n, vec3(0.0f));
    accum_.assign(n, vec3(0.0f));
    appliedInverse_.assign(n, glm::inverse(EulerToQuat(vec3(0.0f))));
    overwrittenAt_.assign(n, 0u);
    for (size_t b = 0; b < n; ++b) {
        const std::string& path = c->bindings[b].path;
        Object* o = object();
        size_t start = 0;
        while (o && start < path.size()) {
            const size_t slash = path.find('/', start);
            const std::string_view seg(path.data() + start,
                                       (slash == std::string::npos ? path.size() : slash) - start);
            Object* next = nullptr;
            for (Object* ch : o->children())
                if (ch->name() == seg) {
                    next = ch;
                    break;
                }
            if (!next && start == 0) next = o->FindChild(seg);  // a first segment may sit deeper
            o = next;
            start = slash == std::string::npos ? path.size() : slash + 1;
        }
        targets_[b] = o;
        for (size_t e = 0; e < b; ++e)
            sharedChannel_ |= o && targets_[e] == o && c->bindings[e].property == c->bindings[b].property;
        if (!o && !c->bindings[b].warned) {
            c->bindings[b].warned = true;
            object()->world().log().Warning("anim: controller '" + c->name + "' (" + c->file +
                                            ") animates '" + path + "', which '" + object()->path() +
                                            "' does not have (reported once)");
        }
    }
}

void Animator::EnterDefaults() {
    needsDefaults_ = false;
    if (!controller) return;
    // Entering without a fade sets every field a coasting step moves (the time): the counted steps
    // would be overwritten.
    clockLag_ = 0;
    for (size_t l = 0; l < layers_.size(); ++l)
        EnterState(static_cast<int>(l), controller->layers[l].defaultState, 0.0f, 0.0f);
}

void Animator::EnterState(int l, int state, float time, float fadeDuration) {
    CatchUpClocks();
    coasting_ = false;
    EnterLayerState(layers_[static_cast<size_t>(l)], state, time, fadeDuration);
    writeNext_ = true;
}

void Animator::EnterLayerState(LayerState& ls, int state, float time, float fadeDuration) {
    if (fadeDuration > 0.0f) {
        ls.prevState = ls.state;
        ls.prevTime = ls.time;
        ls.fade = 0.0f;
        ls.fadeDuration = fadeDuration;
    } else {
        ls.prevState = -1;
    }
    ls.state = state;
    ls.time = time;
    ls.finished = false;
}

// ---------------------------------------------------------------- game-facing operations

void Animator::SetTrigger(std::string_view name) {
    const int t = controller ? controller->FindTrigger(name) : -1;
    if (t < 0) {
        object()->world().log().Warning("anim: Animator on '" + object()->path() + "': controller '" +
                                        (controller ? controller->name : std::string("(none)")) +
                                        "' has no trigger '" + std::string(name) + "'");
        return;
    }
    triggers_ |= uint64_t{1} << t;
    coasting_ = false;  // the next step looks at the transitions
}

void Animator::ResetTrigger(std::string_view name) {
    const int t = controller ? controller->FindTrigger(name) : -1;
    if (t >= 0) triggers_ &= ~(uint64_t{1} << t);
    coasting_ = false;
}

bool Animator::GetTrigger(std::string_view name) const {
    const int t = controller ? controller->FindTrigger(name) : -1;
    return t >= 0 && (triggers_ >> t & 1u);
}

void Animator::Play(std::string_view state, int layer, float normalizedTime) {
    if (!controller) return;
    for (size_t l = 0; l < controller->layers.size(); ++l) {
        if (layer >= 0 && static_cast<size_t>(layer) != l) continue;
        const int s = controller->layers[l].FindState(state);
        if (s < 0) continue;
        if (needsDefaults_) EnterDefaults();  // other layers start where they would
        const AnimState& st = controller->layers[l].states[static_cast<size_t>(s)];
        const float len = st.clip ? st.clip->length : 0.0f;
        EnterState(static_cast<int>(l), s, std::clamp(normalizedTime, 0.0f, 1.0f) * len, 0.0f);
        return;
    }
    object()->world().log().Warning("anim: Animator on '" + object()->path() + "': controller '" +
                                    controller->name + "' has no state '" + std::string(state) + "'" +
                                    (layer >= 0 ? " on layer " + std::to_string(layer) : std::string()));
}

void Animator::SetLayerWeight(int layer, float weight) {
    if (layer < 0 || static_cast<size_t>(layer) >= layers_.size()) return;
    float& w = layers_[static_cast<size_t>(layer)].weight;
    if (std::memcmp(&w, &weight, sizeof w) == 0) return;
    w = weight;
    // A layer in a state without a clip (and no cross-fade) stays there and adds nothing while the
    // clocks move: the skipped frames come out the same under either weight.
    if (skipped_ > 0) {
        LayerState& was = written_[static_cast<size_t>(layer)];
        const AnimState& st =
            boundController_->layers[static_cast<size_t>(layer)].states[static_cast<size_t>(was.state)];
        if (!st.clip && st.next < 0 && was.prevState < 0) {
            was.weight = weight;
            return;
        }
    }
    writeNext_ = true;
    coasting_ = false;
}

float Animator::GetLayerWeight(int layer) const {
    return (layer >= 0 && static_cast<size_t>(layer) < layers_.size())
               ? layers_[static_cast<size_t>(layer)].weight
               : 0.0f;
}

std::string_view Animator::currentState(int layer) const {
    if (!controller || layer < 0 || static_cast<size_t>(layer) >= layers_.size()) return {};
    const AnimLayer& L = controller->layers[static_cast<size_t>(layer)];
    const int s = needsDefaults_ ? L.defaultState : layers_[static_cast<size_t>(layer)].state;
    return L.states[static_cast<size_t>(s)].name;
}

bool Animator::IsInState(std::string_view state, int layer) const {
    return currentState(layer) == state;
}

float Animator::stateTime(int layer) const {
    if (layer < 0 || static_cast<size_t>(layer) >= layers_.size() || needsDefaults_) return 0.0f;
    CatchUpClocks();
    return layers_[static_cast<size_t>(layer)].time;
}

float Animator::normalizedTime(int layer) const {
    if (!controller || layer < 0 || static_cast<size_t>(layer) >= layers_.size() || needsDefaults_)
        return 0.0f;
    CatchUpClocks();
    const LayerState& ls = layers_[static_cast<size_t>(layer)];
    const AnimState& st =
        controller->layers[static_cast<size_t>(layer)].states[static_cast<size_t>(ls.state)];
    return st.clip ? ls.time / st.clip->length : 0.0f;
}

// ---------------------------------------------------------------- stepping

namespace {
constexpr int kMaxPassesPerStep =
    64;  // a stall longer than this many loops fires each event at most this often

// The set triggers take this transition from `state`: its trigger is set, its sources (if any)
// include the state, and it leads elsewhere or may re-enter the state.
bool Takes(const AnimTransition& tr, uint64_t triggers, int state) {
    if (!(triggers >> tr.trigger & 1u)) return false;
    if (!tr.from.empty() && std::find(tr.from.begin(), tr.from.end(), state) == tr.from.end()) return false;
    return tr.to != state || tr.toSelf;
}
}  // namespace

void Animator::Tick(float dt, EventList& out) {
    if (!controller) return;
    CatchUpClocks();
    if (!bound_ || boundController_ != controller) {
        BringPoseUpToDate();  // the skipped frames belong to the old binding
        boundController_ = controller;
        if (layers_.size() != controller->layers.size()) SetController(controller);
        Bind();
        writeNext_ = true;
    }
    if (needsDefaults_) EnterDefaults();  // enters states: this step writes
    dt = std::max(dt * speed, 0.0f);
    // In a window the renderer reads every model's matrix each frame (its view test needs it), so
    // a skipped write would be replayed at once: write as the frame goes.
    bool write = writeNext_ || sharedChannel_ || !object()->world().options().headless;

    for (size_t l = 0; l < layers_.size(); ++l) {
        const AnimLayer& L = controller->layers[l];
        LayerState& ls = layers_[l];
        // Transitions: the first whose trigger is set and whose source matches is taken.
        for (const AnimTransition& tr : L.transitions) {
            if (!Takes(tr, triggers_, ls.state)) continue;
            triggers_ &= ~(uint64_t{1} << tr.trigger);
            EnterState(static_cast<int>(l), tr.to, 0.0f, tr.duration);
            write = true;
            break;
        }
        AdvanceLayer(l, ls, dt, &out);
    }

    // A skipped run replays with one scaled step: another step ends it here.
    if (skipped_ > 0 && std::memcmp(&dt, &skippedDt_, sizeof dt) != 0) BringPoseUpToDate();
    // Another source's skipped frames on a shared target come first, and this frame's write after
    // them, as every frame's writes would interleave. Targets that carry this animator's mark have
    // no other source's.
    for (size_t b = 0; b < targets_.size() && !write && !marked_; ++b) {
        Object* o = targets_[b];
        if (o && o->stalePose() && o->stalePose() != this) {
            o->stalePose()->BringPoseUpToDate();
            write = true;
        }
    }
    if (write) {
        BringPoseUpToDate();
        ApplyPose(layers_, 1);
        written_ = layers_;
        writeNext_ = false;
        return;
    }
    // Every target marked, nothing to write, the scaled step kept: the next steps may only count.
    coasting_ = LayersCoast();
    if (skipped_ == 0) skippedDt_ = dt;
    ++skipped_;
    if (marked_) return;
    for (Object* o : targets_)
        if (o && o->stalePose() != this) o->MarkPoseStale(this);
    marked_ = true;
}

void Animator::AdvanceLayer(size_t l, LayerState& ls, float dt, EventList* out) {
    const AnimLayer& L = boundController_->layers[l];
    const AnimState& st = L.states[static_cast<size_t>(ls.state)];
    const float sdt = dt * std::max(st.speed, 0.0f);
    if (st.clip && !ls.finished && sdt > 0.0f) {
        const AnimClip& clip = *st.clip;
        const float L0 = clip.length;
        const float t0 = ls.time, t1 = ls.time + sdt;
        if (st.loop) {
            // Every pass through [0, length) fires each event once.
            if (out && !clip.events.empty()) {
                float base = std::floor(t0 / L0) * L0;
                for (int pass = 0; pass < kMaxPassesPerStep && base < t1; ++pass, base += L0)
                    for (const AnimEvent& e : clip.events) {
                        const float te = base + e.time;
                        if (te >= t0 && te < t1 && e.time < L0) out->emplace_back(this, &e);
                    }
            }
            ls.time = t1 - std::floor(t1 / L0) * L0;
        } else {
            const bool ends = t1 >= L0;
            if (out)
                for (const AnimEvent& e : clip.events)
                    if (e.time >= t0 && (e.time < t1 || ends)) out->emplace_back(this, &e);
            ls.time = std::min(t1, L0);
            if (ends) {
                ls.finished = true;
                if (st.next >= 0) EnterLayerState(ls, st.next, 0.0f, 0.0f);
            }
        }
    } else if (!st.clip && st.next >= 0) {
        EnterLayerState(ls, st.next, 0.0f, 0.0f);
    }
    if (ls.prevState >= 0) {
        ls.fade += dt;
        const AnimState& ps = L.states[static_cast<size_t>(ls.prevState)];
        if (ps.clip) {
            ls.prevTime += dt * std::max(ps.speed, 0.0f);
            ls.prevTime =
                ps.loop ? std::fmod(ls.prevTime, ps.clip->length) : std::min(ls.prevTime, ps.clip->length);
        }
        if (ls.fade >= ls.fadeDuration) ls.prevState = -1;
    }
}

void Animator::CatchUpClocks() const {
    if (clockLag_ == 0) return;
    const uint32_t n = clockLag_;
    clockLag_ = 0;
    // Layers step independently, and a coasting step has no events to collect.
    auto* self = const_cast<Animator*>(this);
    for (size_t l = 0; l < layers_.size(); ++l)
        for (uint32_t i = 0; i < n; ++i) self->AdvanceLayer(l, layers_[l], clockDt_, nullptr);
}

bool Animator::LayersCoast() const {
    if (needsDefaults_) return false;
    for (size_t l = 0; l < layers_.size(); ++l) {
        const LayerState& ls = layers_[l];
        // A cross-fade's source only moves its own time and ends the fade: it has no events.
        const AnimLayer& L = boundController_->layers[l];
        // A set trigger stays set without taking a transition that does not start from this state.
        for (const AnimTransition& tr : L.transitions)
            if (Takes(tr, triggers_, ls.state)) return false;
        const AnimState& st = L.states[static_cast<size_t>(ls.state)];
        if (!st.clip) {
            if (st.next >= 0) return false;
        } else if (!ls.finished && (!st.loop || !st.clip->events.empty())) {
            return false;
        }
    }
    return true;
}

void Animator::ApplyPose(const std::vector<LayerState>& layers, uint32_t frame) {
    const AnimController* c = boundController_;
    std::fill(accum_.begin(), accum_.end(), vec3(0.0f));
    for (size_t l = 0; l < layers.size(); ++l) {
        const AnimLayer& L = c->layers[l];
        const LayerState& ls = layers[l];
        if (ls.weight == 0.0f) continue;
        auto addState = [&](int si, float time, float w) {
            const AnimState& st = L.states[static_cast<size_t>(si)];
            if (!st.clip || w == 0.0f) return;
            for (size_t t = 0; t < st.clip->tracks.size(); ++t)
                accum_[static_cast<size_t>(st.trackBinding[t])] +=
                    w * st.clip->tracks[t].Sample(time, st.clip->length);
        };
        if (ls.prevState >= 0 && ls.fadeDuration > 0.0f) {
            const float k = std::clamp(ls.fade / ls.fadeDuration, 0.0f, 1.0f);
            addState(ls.prevState, ls.prevTime, ls.weight * (1.0f - k));
            addState(ls.state, ls.time, ls.weight * k);
        } else {
            addState(ls.state, ls.time, ls.weight);
        }
    }
    for (size_t b = 0; b < accum_.size(); ++b) {
        Object* o = targets_[b];
        if (!o) continue;
        const vec3 delta = accum_[b] - applied_[b];
        if (delta == vec3(0.0f)) continue;
        // A channel overwritten after this frame keeps the value written: only the offsets go on.
        const bool keep = frame <= overwrittenAt_[b];
        switch (c->bindings[b].property) {
            case AnimProperty::Position:
                if (!keep) o->setLocalPosition(o->localPosition() + delta);
                break;
            case AnimProperty::Scale:
                if (!keep) o->setLocalScale(o->localScale() + delta);
                break;
            case AnimProperty::Rotation: {
                const quat now = EulerToQuat(accum_[b]);
                if (!keep) o->setLocalRotation(glm::normalize(o->localRotation() * appliedInverse_[b] * now));
                appliedInverse_[b] = glm::inverse(now);
                break;
            }
        }
        applied_[b] = accum_[b];
    }
}

void Animator::ClearStaleMarks() {
    marked_ = false;
    coasting_ = false;
    for (Object* o : targets_)
        if (o && o->stalePose() == this) o->ClearPoseStale();
}

void Animator::BringPoseUpToDate() {
    ClearStaleMarks();  // first: the replay's own reads and writes see no mark
    const uint32_t n = skipped_;
    skipped_ = 0;
    for (uint32_t i = 1; i <= n; ++i) {
        for (size_t l = 0; l < written_.size(); ++l) AdvanceLayer(l, written_[l], skippedDt_, nullptr);
        ApplyPose(written_, i);
    }
    std::fill(overwrittenAt_.begin(), overwrittenAt_.end(), 0u);
}

void Animator::PoseOverwritten(Object& o, int channel) {
    bool stillStale = false;
    for (size_t b = 0; b < targets_.size(); ++b) {
        if (targets_[b] != &o) continue;
        if (static_cast<int>(boundController_->bindings[b].property) == channel)
            overwrittenAt_[b] = skipped_;
        else if (overwrittenAt_[b] != skipped_)
            stillStale = true;
    }
    if (stillStale) return;
    o.ClearPoseStale();
    marked_ = false;
    coasting_ = false;
}

void Animator::DropSkipped() {
    ClearStaleMarks();
    skipped_ = 0;
    std::fill(overwrittenAt_.begin(), overwrittenAt_.end(), 0u);
}

// ---------------------------------------------------------------- system

AnimSystem::AnimSystem() {
    animators_.reserve(256);
    pending_.reserve(64);
}

AnimSystem& AnimSystem::Of(World& world) {
    if (AnimSystem* s = world.system<AnimSystem>()) return *s;
    if (world.inFrame())
        throw std::logic_error("anim: no AnimSystem in this world, and one cannot be added during a frame");
    return world.AddSystem<AnimSystem>();
}

void AnimSystem::Add(Animator* a) {
    if (a->systemIndex_ != SIZE_MAX) return;
    a->systemIndex_ = animators_.size();
    animators_.push_back(a);
    live_.push_back(1);
}

void AnimSystem::Remove(Animator* a) {
    if (a->systemIndex_ == SIZE_MAX) return;
    const size_t i = a->systemIndex_;
    animators_[i] = animators_.back();
    animators_[i]->systemIndex_ = i;
    animators_.pop_back();
    live_[i] = live_.back();
    live_.pop_back();
    a->systemIndex_ = SIZE_MAX;
    for (auto& p : pending_)
        if (p.first == a) p.first = nullptr;
}

void AnimSystem::AnimStep() {
    const float dt = world().time().deltaTime;
    pending_.clear();
    for (size_t i = 0; i < animators_.size(); ++i) {
        if (!live_[i]) continue;
        Animator* a = animators_[i];
        if (a->isActiveAndEnabled()) {
            if (!a->TryCoast(dt)) a->Tick(dt, pending_);
        } else {
            live_[i] = 0;
        }
    }
    // Event operations run after every animator has stepped: they may show, hide, remove or load.
    for (size_t i = 0; i < pending_.size(); ++i)
        if (pending_[i].first) Dispatch(pending_[i].first, *pending_[i].second);
    pending_.clear();
}

void AnimSystem::Dispatch(Animator* a, const AnimEvent& e) {
    Object* o = a->object();
    auto warnOnce = [&](const std::string& what) {
        if (e.warned) return;
        e.warned = true;
        world().log().Warning("anim: event '" + e.op + "' at " + std::to_string(e.time) + " s on '" +
                              o->path() + "' (controller '" + a->controller->name + "'): " + what);
    };
    if (!e.instanceClass.empty()) {
        const TypeInfo* type = FindType(e.instanceClass);
        if (!type) return warnOnce("no class named '" + e.instanceClass + "'");
        const OpInfo* op = type->FindOp(e.op);
        if (!op) return warnOnce("class '" + e.instanceClass + "' has no operation '" + e.op + "'");
        Component* target = type->instance ? type->instance() : nullptr;
        if (!target) return warnOnce("no scene-wide instance of '" + e.instanceClass + "' exists");
        op->call(target, e.arg);
        return;
    }
    bool any = false;
    // Index loop: an operation may add components to the object.
    for (size_t i = 0; i < o->components().size(); ++i) {
        Component* c = o->components()[i].get();
        const TypeInfo* type = c->typeInfo();
        if (!type) continue;
        if (const OpInfo* op = type->FindOp(e.op)) {
            any = true;
            op->call(c, e.arg);
        }
    }
    if (!any) warnOnce("no component of the object has this operation");
}

}  // namespace munch
