// The World: object ownership, activation batches, the behaviour lists and the frame loop.
// Behaviours join the Update/LateUpdate lists at Awake, in Awake order, and leave them when their
// object is removed or they are; lists are compacted at the end of the frame, never while iterated.
// Objects are freed only at scene unload, so pointers held during a scene never dangle.
#include "platform/scene/world.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/scene/component.h"
#include "platform/scene/coroutine.h"
#include "platform/scene/coroutine_scheduler.h"
#include "platform/scene/scene_internal.h"
#include "platform/scene/scene_loader.h"

namespace munch {

namespace {
World* g_current = nullptr;
}

// --- random source: xoshiro256** seeded through splitmix64 ---

void RandomSource::Seed(uint64_t seed) {
    uint64_t x = seed;
    for (auto& s : s_) {
        x += 0x9E3779B97F4A7C15ull;
        uint64_t z = x;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        s = z ^ (z >> 31);
    }
}

uint64_t RandomSource::Next() {
    auto rotl = [](uint64_t v, int k) { return (v << k) | (v >> (64 - k)); };
    const uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
}

int RandomSource::Range(int a, int b) {
    if (b <= a) return a;
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(b) - static_cast<int64_t>(a));
    // Lemire's multiply-and-reject: unbiased, one multiplication in the common case.
    unsigned __int128 m = static_cast<unsigned __int128>(Next()) * span;
    uint64_t low = static_cast<uint64_t>(m);
    if (low < span) {
        const uint64_t threshold = (0 - span) % span;
        while (low < threshold) {
            m = static_cast<unsigned __int128>(Next()) * span;
            low = static_cast<uint64_t>(m);
        }
    }
    return static_cast<int>(static_cast<int64_t>(a) + static_cast<int64_t>(m >> 64));
}

float RandomSource::Value() {
    // 24 random bits over 2^24 - 1 steps: both 0 and 1 are reachable.
    return static_cast<float>(Next() >> 40) / 16777215.0f;
}

float RandomSource::Range(float a, float b) {
    const float v = a + (b - a) * Value();
    // Rounding may step a hair past an end; the range is closed.
    const float lo = std::min(a, b), hi = std::max(a, b);
    return std::clamp(v, lo, hi);
}

// --- world ---

World::World(WorldOptions options) : options_(std::move(options)), random_(options_.seed) {
    scheduler_ = std::make_unique<CoroutineScheduler>(*this);
    g_current = this;
}

World::~World() {
    World* previous = g_current;
    g_current = this;  // components' OnDetach may ask for the current world
    FreeObjects([](const Object&) { return true; });
    scheduler_.reset();
    while (!systems_.empty()) systems_.pop_back();  // last added first: later ones may use earlier ones
    g_current = previous == this ? nullptr : previous;
}

World* World::Current() {
    return g_current;
}
void World::MakeCurrent() {
    g_current = this;
}

void World::AddSystemImpl(std::type_index type, std::unique_ptr<Subsystem> s) {
    s->world_ = this;
    systemIndex_[type] = s.get();
    systems_.push_back(std::move(s));
}

// --- objects ---

std::unique_ptr<Object> World::NewObject(std::string name) {
    auto o = std::make_unique<Object>(*this, std::move(name));
    o->serial_ = NextSerial();
    return o;
}

void World::Adopt(std::unique_ptr<Object> o) {
    owned_.push_back(std::move(o));
}

Object* World::CreateObject(std::string name, Object* parent) {
    auto u = NewObject(std::move(name));
    Object* o = u.get();
    Adopt(std::move(u));
    PlaceInScene(*o, parent);
    return o;
}

void World::RegisterRoot(Object* o) {
    if (std::find(roots_.begin(), roots_.end(), o) == roots_.end()) roots_.push_back(o);
}

void World::UnregisterRoot(Object* o) {
    auto it = std::find(roots_.begin(), roots_.end(), o);
    if (it != roots_.end()) roots_.erase(it);
}

void World::PlaceInScene(Object& root, Object* parent, const vec3* position, const quat* rotation) {
    root.LeaveParentsCleanList();
    root.parent_ = parent;
    root.NewRotationStamp();
    if (parent != nullptr) {
        parent->AddChild(&root);
        root.SetInScene(parent->inScene_);
    } else {
        RegisterRoot(&root);
        root.SetInScene(true);
    }
    root.worldDirty_ = false;
    root.MarkTransformDirty();
    if (rotation) root.setRotation(*rotation);
    if (position) root.setPosition(*position);
    BeginActivation();
    root.RefreshActiveInHierarchy(parent ? parent->activeInHierarchy_ : true, true);
    EndActivation();
}

Object* World::Instantiate(const Object& original, Object* parent) {
    std::vector<std::unique_ptr<Object>> made;
    detail::CopyMap map;
    Object* root = detail::CopyTreeDetached(*this, original, made, map);
    for (auto& o : made) {
        Object* raw = o.get();
        Adopt(std::move(o));
        for (auto& c : raw->components_) OnComponentAdded(*c);
    }
    PlaceInScene(*root, parent);
    return root;
}

Object* World::Instantiate(const Object& original, const vec3& position, const quat& rotation,
                           Object* parent) {
    std::vector<std::unique_ptr<Object>> made;
    detail::CopyMap map;
    Object* root = detail::CopyTreeDetached(*this, original, made, map);
    for (auto& o : made) {
        Object* raw = o.get();
        Adopt(std::move(o));
        for (auto& c : raw->components_) OnComponentAdded(*c);
    }
    PlaceInScene(*root, parent, &position, &rotation);
    return root;
}

void World::Destroy(Object* o) {
    if (o == nullptr || !o->alive_ || o->removalRequested_) return;
    o->removalRequested_ = true;
    removals_.push_back(o);
}

void World::DestroyAndFree(Object* o) {
    if (o == nullptr || !o->alive_) return;
    o->freeOnRemoval_ = true;
    Destroy(o);
}

void World::ReleaseFreed(bool now) {
    // One pass over owned_ for a batch: its pointers are compared, not followed.
    if (freed_.empty() || (!now && freed_.size() < std::max<size_t>(256, owned_.size() / 8))) return;
    std::sort(freed_.begin(), freed_.end());
    std::erase_if(owned_, [this](const std::unique_ptr<Object>& o) {
        return std::binary_search(freed_.begin(), freed_.end(), o.get());
    });
    freed_.clear();
}

namespace {
// Splits "Name#3" into ("Name", 3); a plain name is rank 1.
std::pair<std::string_view, int> SplitRank(std::string_view seg) {
    const size_t hash = seg.rfind('#');
    if (hash == std::string_view::npos || hash + 1 >= seg.size()) return {seg, 1};
    int rank = 0;
    for (size_t i = hash + 1; i < seg.size(); ++i) {
        if (seg[i] < '0' || seg[i] > '9' || rank > 100000) return {seg, 1};
        rank = rank * 10 + (seg[i] - '0');
    }
    return {seg.substr(0, hash), std::max(rank, 1)};
}

Object* FindAmong(const std::vector<Object*>& list, std::string_view seg) {
    auto [name, rank] = SplitRank(seg);
    int seen = 0;
    for (Object* o : list) {
        if (o->name() == name && ++seen == rank) return o;
    }
    // A name that itself contains '#' followed by digits.
    if (name.size() != seg.size()) {
        for (Object* o : list)
            if (o->name() == seg) return o;
    }
    return nullptr;
}
}  // namespace

Object* World::Find(std::string_view path) const {
    const std::vector<Object*>* level = &roots_;
    Object* found = nullptr;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string_view::npos) next = path.size();
        const std::string_view seg = path.substr(pos, next - pos);
        pos = next + 1;
        if (seg.empty()) {
            if (next == path.size()) break;
            continue;
        }
        found = FindAmong(*level, seg);
        if (found == nullptr) return nullptr;
        level = &found->children();
        if (next == path.size()) break;
    }
    return found;
}

void World::ForEachObject(const std::function<void(Object&)>& fn) const {
    std::vector<Object*> stack(roots_.rbegin(), roots_.rend());
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        fn(*o);
        for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) stack.push_back(*it);
    }
}

// --- activation and behaviour lists ---

void World::BeginActivation() {
    ++activationDepth_;
}

void World::EndActivation() {
    if (--activationDepth_ > 0 || pendingAwake_.empty()) return;
    std::vector<Behaviour*> batch;
    batch.swap(pendingAwake_);
    std::stable_sort(batch.begin(), batch.end(), [](const Behaviour* a, const Behaviour* b) {
        return a->object_->serial_ < b->object_->serial_;
    });
    awakeBatches_.push_back(&batch);
    for (size_t i = 0; i < batch.size(); ++i) {
        if (batch[i] != nullptr) AwakeNow(*batch[i]);
    }
    awakeBatches_.pop_back();
}

void World::AwakeBehaviour(Behaviour& b) {
    if (activationDepth_ > 0) {
        pendingAwake_.push_back(&b);
    } else {
        AwakeNow(b);
    }
}

void World::AwakeNow(Behaviour& b) {
    if (b.awakeCalled_ || b.object_ == nullptr || !b.object_->activeInHierarchy_) return;
    b.awakeCalled_ = true;
    const TypeInfo* t = b.type_;
    auto list = [&b](std::vector<Behaviour*>& v, int k) {
        b.listSlot_[k] = static_cast<uint32_t>(v.size());
        v.push_back(&b);
    };
    list(behaviours_, 0);
    if (t == nullptr || t->hasUpdate) {
        list(updates_, 1);
        updateLive_.push_back(1);
    }
    if (t == nullptr || t->hasLateUpdate) {
        list(lateUpdates_, 2);
        lateLive_.push_back(1);
    }
    b.listed_ = true;
    b.Awake();
    if (b.enabled_ && b.object_->activeInHierarchy_) QueueStart(b);
}

void World::MarkRunnable(Behaviour& b) {
    if (!b.listed_) return;
    if (b.listSlot_[1] != kNoListSlot) updateLive_[b.listSlot_[1]] = 1;
    if (b.listSlot_[2] != kNoListSlot) lateLive_[b.listSlot_[2]] = 1;
}

void World::QueueStart(Behaviour& b) {
    if (b.startQueued_ || b.startCalled_) return;
    b.startQueued_ = true;
    b.startSlot_ = static_cast<uint32_t>(startQueue_.size());
    startQueue_.push_back(&b);
}

void World::OnComponentAdded(Component& c) {
    if (c.attached_) return;
    c.attached_ = true;
    c.OnAttach();
}

void World::OnObjectActivated(Object& o) {
    for (size_t i = 0; i < o.components_.size(); ++i) {
        Component* c = o.components_[i].get();
        if (c->attached_ && c->enabled_) c->OnActiveChanged(true);
        if (auto* b = dynamic_cast<Behaviour*>(c)) {
            MarkRunnable(*b);
            if (!b->awakeCalled_) {
                AwakeBehaviour(*b);
            } else if (b->enabled_ && !b->startCalled_) {
                QueueStart(*b);
            }
        }
    }
}

void World::OnObjectDeactivated(Object& o) {
    for (size_t i = 0; i < o.components_.size(); ++i) {
        Component* c = o.components_[i].get();
        if (auto* b = dynamic_cast<Behaviour*>(c)) scheduler_->StopAll(*b);
        if (c->attached_ && c->enabled_) c->OnActiveChanged(false);
    }
}

Component* World::AttachQuiet(Object& o, std::unique_ptr<Component> c, const TypeInfo* type) {
    Component* raw = c.get();
    raw->object_ = &o;
    raw->type_ = type;
    o.components_.push_back(std::move(c));
    ++o.componentsVersion_;
    return raw;
}

namespace {
void NullOut(std::vector<Behaviour*>& list, const Behaviour* b) {
    for (auto& e : list)
        if (e == b) e = nullptr;
}
}  // namespace

void World::ForgetComponent(Component& c) {
    if (auto* b = dynamic_cast<Behaviour*>(&c)) {
        scheduler_->StopAll(*b);
        // Outside RunStarts a behaviour is in the start queue at most once, and only at startSlot_
        // while startQueued_; inside it visited entries stay behind, so scan.
        if (runningStarts_) {
            NullOut(startQueue_, b);
        } else if (b->startQueued_ && b->startSlot_ < startQueue_.size() && startQueue_[b->startSlot_] == b) {
            startQueue_[b->startSlot_] = nullptr;
        }
        NullOut(pendingAwake_, b);
        for (auto* batch : awakeBatches_) NullOut(*batch, b);
        if (b->listed_) {
            std::vector<Behaviour*>* lists[3] = {&behaviours_, &updates_, &lateUpdates_};
            for (int k = 0; k < 3; ++k) {
                uint32_t& slot = b->listSlot_[k];
                if (slot == kNoListSlot) continue;
                (*lists[k])[slot] = nullptr;
                slot = kNoListSlot;
                ++listHoles_;
            }
            b->listed_ = false;
        }
        listsDirty_ = true;
    }
    if (c.attached_) {
        c.attached_ = false;
        c.OnDetach();
    }
}

namespace {
// Drops gone entries, keeping the order, and keeps each entry's slot (`slot(b)`) current, and the
// entries of a parallel flag list (`flags`, when given) beside their behaviours.
template <class GoneFn, class Slot>
void CompactKeepingSlots(std::vector<Behaviour*>& list, GoneFn gone, Slot slot,
                         std::vector<uint8_t>* flags = nullptr) {
    size_t out = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        Behaviour* b = list[i];
        if (gone(b)) {
            if (b) slot(*b) = kNoListSlot;
            continue;
        }
        slot(*b) = static_cast<uint32_t>(out);
        if (flags) (*flags)[out] = (*flags)[i];
        list[out++] = b;
    }
    list.resize(out);
    if (flags) flags->resize(out);
}
}  // namespace

bool World::Gone(const Behaviour* b) {
    return b == nullptr || b->object_ == nullptr || !b->object_->alive_;
}

// The start queue (slots kept unless a Start pass is walking it) and the pending creations.
void World::CompactQueues() {
    if (runningStarts_) {
        std::erase_if(startQueue_, Gone);
    } else {
        CompactKeepingSlots(startQueue_, Gone, [](Behaviour& b) -> uint32_t& { return b.startSlot_; });
    }
    std::erase_if(pendingAwake_, Gone);
    listsDirty_ = false;
}

void World::CompactLists() {
    CompactKeepingSlots(behaviours_, Gone, [](Behaviour& b) -> uint32_t& { return b.listSlot_[0]; });
    CompactKeepingSlots(
        updates_, Gone, [](Behaviour& b) -> uint32_t& { return b.listSlot_[1]; }, &updateLive_);
    CompactKeepingSlots(
        lateUpdates_, Gone, [](Behaviour& b) -> uint32_t& { return b.listSlot_[2]; }, &lateLive_);
    listHoles_ = 0;
    CompactQueues();
}

void World::MaybeCompactLists() {
    // Every removed behaviour was nulled in place by ForgetComponent, so holes only cost a skipped
    // entry per pass; the short queues are compacted every time as before.
    const size_t listed = behaviours_.size() + updates_.size() + lateUpdates_.size();
    if (listHoles_ * 4 > listed) {
        CompactLists();
        return;
    }
    CompactQueues();
}

// --- frame ---

void World::RunStarts() {
    // Starts may activate objects and queue more Starts: those run in this same pass.
    runningStarts_ = true;
    for (size_t i = 0; i < startQueue_.size(); ++i) {
        Behaviour* b = startQueue_[i];
        if (b == nullptr) continue;
        b->startQueued_ = false;
        if (b->startCalled_ || !b->enabled_ || !b->object_->activeInHierarchy_) continue;
        b->startCalled_ = true;
        if (b->type_ == nullptr || b->type_->hasStart) b->Start();
    }
    startQueue_.clear();
    runningStarts_ = false;
}

namespace {
// An entry whose flag is clear is disabled or hidden, and stays so until MarkRunnable: a pass reads
// one byte for it instead of the behaviour and its object (swallowed monsters pile up hidden).
// Behaviours made during the pass have not started: they are not due yet.
template <class Call>
void RunLivePass(std::vector<Behaviour*>& list, std::vector<uint8_t>& live, Call call) {
    const size_t n = list.size();
    for (size_t i = 0; i < n; ++i) {
        if (!live[i]) continue;
        Behaviour* b = list[i];
        if (b == nullptr || !b->enabled() || !b->object()->activeInHierarchy()) {
            live[i] = 0;
            continue;
        }
        call(*b);
    }
}
}  // namespace

void World::RunUpdates() {
    RunLivePass(updates_, updateLive_, [](Behaviour& b) {
        if (b.startCalled_) b.Update();
    });
}

void World::RunLateUpdates() {
    RunLivePass(lateUpdates_, lateLive_, [](Behaviour& b) {
        if (b.startCalled_) b.LateUpdate();
    });
}

void World::CarryOutRemovals() {
    // OnDetach of a removed component may request more removals: index, and re-read the size.
    for (size_t i = 0; i < removals_.size(); ++i) {
        Object* o = removals_[i];
        if (!o->alive_) continue;
        if (o->parent_ != nullptr) {
            o->LeaveParentsCleanList();
            auto& sib = o->parent_->children_;
            sib.erase(std::find(sib.begin(), sib.end(), o));
            o->parent_ = nullptr;
            // The chain above the subtree is cut without a transform change (its matrices stay as
            // they were): world rotations, which follow the chain, are computed afresh.
            o->NewRotationStamp();
        } else if (o->inScene_) {
            UnregisterRoot(o);
        }
        o->SetInScene(false);
        BeginActivation();
        o->RefreshActiveInHierarchy(false, true);
        EndActivation();
        std::vector<Object*> stack{o};
        const bool free = o->freeOnRemoval_;
        freeingObjects_ = free;
        while (!stack.empty()) {
            Object* x = stack.back();
            stack.pop_back();
            x->alive_ = false;
            for (auto& c : x->components_) ForgetComponent(*c);
            for (Object* ch : x->children_) stack.push_back(ch);
            if (free) freed_.push_back(x);
        }
        freeingObjects_ = false;
        listsDirty_ = true;
    }
    removals_.clear();
    if (listsDirty_) MaybeCompactLists();
    ReleaseFreed(false);
}

const char* World::PhaseTimings::Name(int phase) {
    static const char* const names[kCount] = {"input",       "starts",   "physics", "update",
                                              "sequences",   "tweens",   "nav",     "anim",
                                              "late update", "removals", "render"};
    return phase >= 0 && phase < kCount ? names[phase] : "?";
}

namespace {
// Stamps the end of each frame phase into PhaseTimings while the overlay asks for it.
struct PhaseClock {
    World::PhaseTimings* out;  // nullptr: timing off
    std::chrono::steady_clock::time_point last;
    explicit PhaseClock(World::PhaseTimings* o) : out(o) {
        if (out) last = std::chrono::steady_clock::now();
    }
    void Mark(World::PhaseTimings::Phase p) {
        if (!out) return;
        const auto now = std::chrono::steady_clock::now();
        out->seconds[p] = std::chrono::duration<double>(now - last).count();
        last = now;
    }
};
}  // namespace

void World::Step(float realDeltaTime) {
    MakeCurrent();
    PhaseClock clock(phaseTiming_ ? &phaseTimings_ : nullptr);
    inFrame_ = true;
    if (paused()) {
        for (size_t si = 0; si < systems_.size(); ++si) systems_[si]->BeginFrame();
        if (!options_.headless)
            for (size_t si = 0; si < systems_.size(); ++si) systems_[si]->Render();
        input_.BeginFrame();
        inFrame_ = false;
        return;
    }
    // A stall (a breakpoint, a swapped-out process) must not teleport the game: cap the frame time.
    float real = std::isfinite(realDeltaTime) ? std::clamp(realDeltaTime, 0.0f, time_.maxDeltaTime) : 0.0f;
    time_.unscaledDeltaTime = real;
    time_.deltaTime = real * time_.timeScale;
    time_.time += static_cast<double>(time_.deltaTime);
    time_.unscaledTime += static_cast<double>(real);
    ++time_.frameCount;
    log_.frame = time_.frameCount;

    // Behaviours shown or enabled between frames (a scene loaded outside a frame, a test) are set
    // up before any input reaches them.
    RunStarts();  // 1
    clock.Mark(PhaseTimings::Starts);
    // Systems are walked by index: a component attached mid-frame may add its subsystem on first use.
    for (size_t si = 0; si < systems_.size(); ++si) systems_[si]->BeginFrame();  // 2 input
    clock.Mark(PhaseTimings::Input);
    for (size_t si = 0; si < systems_.size(); ++si)
        systems_[si]->PhysicsStep();  // 3 trigger calls come from a buffer, after the step
    clock.Mark(PhaseTimings::Physics);
    RunUpdates();  // 4
    clock.Mark(PhaseTimings::Update);
    scheduler_->ResumeDue();  // 5
    clock.Mark(PhaseTimings::Sequences);
    for (size_t si = 0; si < systems_.size(); ++si) systems_[si]->TweenStep();  // 6
    clock.Mark(PhaseTimings::Tweens);
    for (size_t si = 0; si < systems_.size(); ++si) systems_[si]->NavStep();  // 7
    clock.Mark(PhaseTimings::Nav);
    for (size_t si = 0; si < systems_.size(); ++si) systems_[si]->AnimStep();  // 8
    clock.Mark(PhaseTimings::Anim);
    RunLateUpdates();  // 9
    clock.Mark(PhaseTimings::LateUpdate);
    CarryOutRemovals();  // 10
    if (pendingScene_ >= 0) {
        const int n = pendingScene_;
        pendingScene_ = -1;
        try {
            LoadSceneNowImpl(n);
        } catch (const SceneError& e) {
            log_.Error(e.what());
        }
    }
    // Behaviours shown or enabled during this frame (a screen opened by a sequence, the scene just
    // loaded) are set up now: never drawn, dumped or pressed before their Start.
    RunStarts();  // 11
    for (size_t si = 0; si < systems_.size(); ++si) systems_[si]->EndFrame();
    clock.Mark(PhaseTimings::Removals);
    if (!options_.headless)
        for (size_t si = 0; si < systems_.size(); ++si) systems_[si]->Render();  // 12
    clock.Mark(PhaseTimings::Render);
    input_.BeginFrame();  // this frame's edges are spent; the next frame's events come in on top
    inFrame_ = false;
}

void World::SetPaused(bool paused, PauseSource source) {
    bool& flag = source == PauseSource::Player ? playerPaused_ : applicationPaused_;
    if (flag == paused) return;
    const bool was = this->paused();
    flag = paused;
    if (this->paused() != was)
        for (size_t si = 0; si < systems_.size(); ++si) systems_[si]->OnPauseChanged(this->paused());
    if (source != PauseSource::Application) return;
    for (Behaviour* b : behaviours_)
        if (b != nullptr && b->object_->alive_) b->OnApplicationPause(paused);
}

// --- scenes ---

void World::LoadSceneList() {
    const std::string file = "scenes.json";
    std::string text;
    const std::string path = detail::ContentPath(*this, file);
    if (!detail::ReadTextFile(path, text))
        throw SceneError("scene list '" + file + "': cannot read '" + path +
                         "' (expected a file listing the scenes)");
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        throw SceneError("scene list '" + file + "': not valid JSON (" + e.what() + ")");
    }
    if (!doc.is_object() || !doc.contains("scenes") || !doc["scenes"].is_array())
        throw SceneError("scene list '" + file + "' /scenes: expected an array of scene file paths");
    SceneList list;
    for (size_t i = 0; i < doc["scenes"].size(); ++i) {
        const auto& v = doc["scenes"][i];
        if (!v.is_string())
            throw SceneError("scene list '" + file + "' /scenes/" + std::to_string(i) +
                             ": expected a file path string");
        if (const std::string problem = ContentPathProblem(v.get<std::string>()); !problem.empty())
            throw SceneError(detail::OneLineText("scene list '" + file + "' /scenes/" + std::to_string(i) +
                                                 ": path '" + v.get<std::string>() + "' " + problem +
                                                 " (expected a path inside the content folder)"));
        list.files.push_back(v.get<std::string>());
    }
    sceneList_ = std::move(list);
}

void World::LoadScene(int index) {
    pendingScene_ = index;
}

void World::LoadSceneNow(int index) {
    if (inFrame_) {
        LoadScene(index);  // inside a frame the load waits for step 10, like any other
        return;
    }
    MakeCurrent();
    LoadSceneNowImpl(index);
}

void World::LoadSceneNowImpl(int index) {
    if (index < 0 || static_cast<size_t>(index) >= sceneList_.files.size())
        throw SceneError("scene list: no scene number " + std::to_string(index) + " (the list has " +
                         std::to_string(sceneList_.files.size()) + ")");
    LoadSceneFileNow(sceneList_.files[static_cast<size_t>(index)]);
    currentScene_ = index;
}

void World::LoadSceneFileNow(const std::string& path) {
    // Build the new scene first: a bad file throws here and leaves the current scene untouched.
    detail::PreparedScene next = detail::PrepareSceneFile(*this, path, true);
    for (size_t si = 0; si < systems_.size(); ++si) systems_[si]->OnSceneUnload();
    UnloadScene();
    detail::CommitScene(*this, std::move(next));
    for (size_t si = 0; si < systems_.size(); ++si) systems_[si]->OnSceneLoaded();
}

void World::UnloadScene() {
    // Survivors: subtrees of keepOnLoad objects still in the scene, and the loaded templates.
    std::vector<Object*> keepRoots;
    ForEachObject([&](Object& o) {
        if (o.keepOnLoad_) {
            bool underKept = false;
            for (Object* p = o.parent_; p; p = p->parent_) underKept |= p->keepOnLoad_;
            if (!underKept) keepRoots.push_back(&o);
        }
    });
    for (Object* k : keepRoots)
        if (k->parent_ != nullptr) k->SetParent(nullptr, true);
    auto keep = [&](const Object& o) {
        if (o.templateObj_) return true;
        if (!o.alive_ || !o.inScene_) return false;
        const Object* r = &o;
        while (r->parent_) r = r->parent_;
        return r->keepOnLoad_;
    };
    FreeObjects([&](const Object& o) { return !keep(o); });
    pendingScene_ = -1;
}

void World::FreeObjects(const std::function<bool(const Object&)>& drop) {
    std::vector<char> dropped(owned_.size(), 0);
    for (size_t i = 0; i < owned_.size(); ++i) dropped[i] = drop(*owned_[i]) ? 1 : 0;
    // First silence everything (sequences, subsystem links) while every object still exists.
    freeingObjects_ = true;
    for (size_t i = 0; i < owned_.size(); ++i) {
        if (!dropped[i]) continue;
        Object* o = owned_[i].get();
        for (auto& c : o->components_) ForgetComponent(*c);
        o->alive_ = false;
        o->activeInHierarchy_ = false;
    }
    freeingObjects_ = false;
    // One pass over each index, not one per freed object: a reload frees the whole scene.
    std::vector<const Object*> gone;
    for (size_t i = 0; i < owned_.size(); ++i)
        if (dropped[i]) gone.push_back(owned_[i].get());
    std::sort(gone.begin(), gone.end());
    auto isGone = [&gone](const Object* o) { return std::binary_search(gone.begin(), gone.end(), o); };
    std::erase_if(roots_, isGone);
    for (const Object* o : gone) templateFiles_.erase(o);
    std::erase_if(templates_, [&](const auto& entry) { return isGone(entry.second); });
    std::erase_if(removals_, [](const Object* o) { return !o->alive_; });
    std::erase_if(freed_, isGone);
    CompactLists();
    size_t out = 0;
    for (size_t i = 0; i < owned_.size(); ++i) {
        if (dropped[i]) {
            owned_[i].reset();
        } else {
            owned_[out++] = std::move(owned_[i]);
        }
    }
    owned_.resize(out);
}

Object* World::LoadTemplate(const std::string& path) {
    const std::string key = std::filesystem::path(path).lexically_normal().generic_string();
    auto it = templates_.find(key);
    if (it != templates_.end()) return it->second;
    return LoadTemplateFile(*this, key);
}

void World::MarkTemplate(Object& root, const std::string& file) {
    std::vector<Object*> stack{&root};
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        o->templateObj_ = true;
        for (Object* c : o->children_) stack.push_back(c);
    }
    templates_[file] = &root;
    templateFiles_[&root] = file;
}

const std::string* World::TemplateFileOf(const Object& o) const {
    const Object* r = &o;
    while (r->parent_) r = r->parent_;
    auto it = templateFiles_.find(r);
    return it == templateFiles_.end() ? nullptr : &it->second;
}

// --- game-facing namespaces ---

namespace Time {
float deltaTime() {
    return g_current ? g_current->time().deltaTime : 0.0f;
}
float unscaledDeltaTime() {
    return g_current ? g_current->time().unscaledDeltaTime : 0.0f;
}
float timeScale() {
    return g_current ? g_current->time().timeScale : 1.0f;
}
void SetTimeScale(float scale) {
    if (g_current) g_current->time().timeScale = std::isfinite(scale) ? std::max(scale, 0.0f) : 1.0f;
}
double time() {
    return g_current ? g_current->time().time : 0.0;
}
uint64_t frameCount() {
    return g_current ? g_current->time().frameCount : 0;
}
}  // namespace Time

namespace Random {
int Range(int a, int b) {
    return g_current ? g_current->random().Range(a, b) : a;
}
float Range(float a, float b) {
    return g_current ? g_current->random().Range(a, b) : a;
}
float Value() {
    return g_current ? g_current->random().Value() : 0.0f;
}
}  // namespace Random

void LogWarning(std::string message) {
    if (g_current) {
        g_current->log().Warning(std::move(message));
    } else {
        WriteLogLine(LogLevel::Warning, message);
    }
}

void LogError(std::string message) {
    if (g_current) {
        g_current->log().Error(std::move(message));
    } else {
        WriteLogLine(LogLevel::Error, message);
    }
}

}  // namespace munch
