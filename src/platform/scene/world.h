// The World: the objects of the loaded scene (and of templates), the subsystems, time, the random
// source, the log and the input state, and the frame loop. One frame, in this order:
//   1 behaviours shown or enabled since the last frame get Start, in the order they woke
//   2 input is dispatched (subsystems' BeginFrame: the canvas turns the sampled pointer, keys,
//     gamepad and presses by path into button and joystick input)
//   3 physics: volumes follow their objects, new overlaps become OnTriggerEnter calls, dispatched
//     from a buffer after the overlap step
//   4 Update of every enabled behaviour on an active object
//   5 timed sequences whose wait is over are resumed
//   6 tweens advance, their callbacks run
//   7 navigation agents move their objects
//   8 animation controllers advance, their events call the bound operations
//   9 LateUpdate
//  10 requested removals take effect; a requested scene load happens
//  11 behaviours shown or enabled during this frame (or by the scene just loaded) get Start
//  12 render (skipped headless)
// Frame time is the real time since the last frame capped at maxDeltaTime, times the time scale.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/math.h"
#include "platform/scene/input.h"
#include "platform/scene/log.h"
#include "platform/scene/object.h"
#include "platform/scene/pose_array.h"

namespace munch {

class Behaviour;
class Component;
class CoroutineScheduler;
namespace detail {
class WorldInternal;
}

// A piece of the engine that takes part in the frame (physics, navigation, animation, tweens, audio,
// rendering, services). Every hook is optional.
class Subsystem {
  public:
    virtual ~Subsystem() = default;
    World& world() const { return *world_; }
    virtual void BeginFrame() {}   // step 2
    virtual void PhysicsStep() {}  // step 3
    virtual void TweenStep() {}    // step 6
    virtual void NavStep() {}      // step 7
    virtual void AnimStep() {}     // step 8
    virtual void EndFrame() {}     // after step 11
    virtual void Render() {}       // step 12
    // Around a scene load: before the old scene's objects are freed, and after the new one's Awakes.
    virtual void OnSceneUnload() {}
    virtual void OnSceneLoaded() {}
    // The world was paused or resumed (by the player or the application): sounds hold, input waits.
    virtual void OnPauseChanged(bool /*paused*/) {}
    // This subsystem's records for the state dump (World::Dump): a key and a JSON value as text
    // (service records, sounds played...). An empty key leaves it out.
    virtual const char* dumpName() const { return ""; }
    virtual std::string DumpJson() const { return "null"; }

  private:
    friend class World;
    World* world_ = nullptr;
};

struct TimeState {
    float deltaTime = 0.0f;          // scaled frame time, seconds
    float unscaledDeltaTime = 0.0f;  // real frame time (capped), seconds
    float timeScale = 1.0f;
    float maxDeltaTime = 0.1f;  // cap on one frame's real time
    double time = 0.0;          // game time since the world began (scaled)
    double unscaledTime = 0.0;
    uint64_t frameCount = 0;
};

// The one seedable random source. Integer draws are uniform in [a, b) (b excluded); float draws are
// uniform in [a, b] (both included). The algorithms are our own so that runs repeat on any platform.
class RandomSource {
  public:
    explicit RandomSource(uint64_t seed = 1) { Seed(seed); }
    void Seed(uint64_t seed);
    int Range(int a, int b);        // [a, b); returns a when b <= a
    float Range(float a, float b);  // [a, b]
    float Value();                  // [0, 1]
    uint64_t Next();

  private:
    uint64_t s_[4]{};
};

// The application's scenes by number (content/scenes.json).
struct SceneList {
    std::vector<std::string> files;  // paths relative to the content folder
};

struct WorldOptions {
    bool headless = true;
    uint64_t seed = 1;
    float fixedDeltaTime = 1.0f / 60.0f;  // headless frame time
    vec2 screenSize{720.0f, 1280.0f};     // headless screen in pixels (the canvas fits 720 x 1280 in it)
    std::string contentDir;               // folder holding scenes.json, scenes/, templates/...
    std::string dataDir;                  // the player's data folder (store, event log)
    bool dev = false;                     // development keys on
};

class World {
  public:
    explicit World(WorldOptions options = {});
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The world whose frame runs now (the most recently created one outside a frame).
    static World* Current();
    void MakeCurrent();

    const WorldOptions& options() const { return options_; }
    TimeState& time() { return time_; }
    const TimeState& time() const { return time_; }
    RandomSource& random() { return random_; }
    Log& log() { return log_; }
    InputState& input() { return input_; }
    // World poses of the objects that trigger volumes follow (pose_array.h).
    PoseArray& poses() { return poses_; }

    // --- objects ---
    // A new active object at the scene root (or under parent); its components come later.
    Object* CreateObject(std::string name, Object* parent = nullptr);
    // Copies an object with all its children and components (registered field values included;
    // references that pointed inside the original point inside the copy). The copy's creation calls
    // run before this returns when it ends up active.
    Object* Instantiate(const Object& original, Object* parent = nullptr);
    Object* Instantiate(const Object& original, const vec3& position, const quat& rotation,
                        Object* parent = nullptr);
    // Requests removal: carried out at the end of the frame (step 10).
    void Destroy(Object* object);
    // Destroy, and the memory of the object and its subtree is reused once the removal is carried
    // out: for scratch objects of which nobody keeps a pointer past their removal (a swallow's pivot),
    // so that making and removing them all the time does not pile up removed objects until the
    // scene unloads.
    void DestroyAndFree(Object* object);
    // Every object the world holds: in the scene, templates, and removed ones not yet freed.
    size_t objectCount() const { return owned_.size(); }
    // Objects at the scene root, in order.
    const std::vector<Object*>& roots() const { return roots_; }
    // By path ("/Canvas/Menu/PlayButton", siblings with equal names as "Name#2").
    Object* Find(std::string_view path) const;
    // Every live object in the hierarchy, depth first from the roots.
    void ForEachObject(const std::function<void(Object&)>& fn) const;

    // --- scenes ---
    SceneList& sceneList() { return sceneList_; }
    // Reads content/scenes.json into the scene list.
    void LoadSceneList();
    // Requests a load by number: carried out at the end of the frame. Everything but objects marked
    // keepOnLoad is removed.
    void LoadScene(int index);
    // Loads now (outside a frame: start-up and tests). Throws SceneError on a bad file; the current
    // scene is then left as it was.
    void LoadSceneNow(int index);
    void LoadSceneFileNow(const std::string& path);
    int currentScene() const { return currentScene_; }
    // Loads (once) a template file and returns its detached, inactive root, which Instantiate copies.
    Object* LoadTemplate(const std::string& path);

    // --- frame ---
    // One frame with this much real time (headless runs pass options().fixedDeltaTime).
    void Step(float realDeltaTime);
    // Pauses (true) or resumes the world for one source: while either source holds a pause, Step
    // does nothing but input and rendering, and subsystems hear OnPauseChanged when that flips. The
    // player's own pause (a key, the veil) is not the application's: only the application's (focus
    // lost, minimised, background) reaches the behaviours' OnApplicationPause.
    enum class PauseSource { Player, Application };
    void SetPaused(bool paused, PauseSource source = PauseSource::Player);
    bool paused() const { return playerPaused_ || applicationPaused_; }
    bool paused(PauseSource source) const {
        return source == PauseSource::Player ? playerPaused_ : applicationPaused_;
    }
    // Wall time of each phase of the last frame, for the debug overlay. Measured only while switched
    // on, so a closed overlay costs one untaken branch per phase.
    struct PhaseTimings {
        enum Phase {
            Input,
            Starts,
            Physics,
            Update,
            Sequences,
            Tweens,
            Nav,
            Anim,
            LateUpdate,
            Removals,
            Render,
            kCount
        };
        static const char* Name(int phase);
        double seconds[kCount] = {};
    };
    void SetPhaseTiming(bool on) { phaseTiming_ = on; }
    bool phaseTiming() const { return phaseTiming_; }
    const PhaseTimings& phaseTimings() const { return phaseTimings_; }

    // --- subsystems ---
    template <class S, class... A>
    S& AddSystem(A&&... args) {
        auto s = std::make_unique<S>(std::forward<A>(args)...);
        S& ref = *s;
        AddSystemImpl(std::type_index(typeid(S)), std::move(s));
        return ref;
    }
    template <class S>
    S* system() const {
        auto it = systemIndex_.find(std::type_index(typeid(S)));
        return it == systemIndex_.end() ? nullptr : static_cast<S*>(it->second);
    }
    const std::vector<std::unique_ptr<Subsystem>>& systems() const { return systems_; }

    // Dumps the state (stored keys and service records through the subsystems, log, time scale, the
    // scene tree with every object's path, active flag, world position and registered fields).
    std::string Dump() const;

    // Inside Step (a frame is running).
    bool inFrame() const { return inFrame_; }
    // While the components of objects whose memory goes with them are detached (a scene unload, a
    // DestroyAndFree removal): nothing reads those objects again.
    bool freeingObjects() const { return freeingObjects_; }

  private:
    // Engine internals: objects, components, the loader and the copier reach them through the
    // scene module's private header (scene/world_internal.h), which documents each.
    friend class detail::WorldInternal;
    CoroutineScheduler& scheduler() { return *scheduler_; }
    void OnComponentAdded(Component& c);
    void OnObjectActivated(Object& o);
    void OnObjectDeactivated(Object& o);
    void RegisterRoot(Object* o);
    void UnregisterRoot(Object* o);
    std::unique_ptr<Object> NewObject(std::string name);
    void Adopt(std::unique_ptr<Object> o);
    uint64_t NextSerial() { return ++serial_; }
    void AwakeBehaviour(Behaviour& b);
    void QueueStart(Behaviour& b);
    void MarkRunnable(Behaviour& b);
    void BeginActivation();
    void EndActivation();
    Component* AttachQuiet(Object& o, std::unique_ptr<Component> c, const TypeInfo* type);
    void ForgetComponent(Component& c);
    void MarkTemplate(Object& root, const std::string& file);
    const std::string* TemplateFileOf(const Object& o) const;
    void PlaceInScene(Object& root, Object* parent, const vec3* position = nullptr,
                      const quat* rotation = nullptr);

    void AddSystemImpl(std::type_index type, std::unique_ptr<Subsystem> s);
    void RunStarts();
    void RunUpdates();
    void RunLateUpdates();
    void CarryOutRemovals();
    // Frees the removed objects of DestroyAndFree once there are enough of them to be worth a pass.
    void ReleaseFreed(bool now);
    void UnloadScene();
    void CompactLists();
    void CompactQueues();
    // Compacts only once removed entries make up a good part of the lists: a frame with a few
    // removals then costs nothing in proportion to the world's size.
    void MaybeCompactLists();
    static bool Gone(const Behaviour* b);  // a list entry to drop: nulled, or its object removed
    void AwakeNow(Behaviour& b);
    void LoadSceneNowImpl(int index);
    // Frees every object for which `drop` is true (its whole state, sequences and components).
    void FreeObjects(const std::function<bool(const Object&)>& drop);

    WorldOptions options_;
    TimeState time_;
    RandomSource random_;
    Log log_;
    InputState input_;
    PoseArray poses_;
    SceneList sceneList_;
    int currentScene_ = -1;
    int pendingScene_ = -1;
    bool playerPaused_ = false;
    bool applicationPaused_ = false;
    bool inFrame_ = false;
    bool freeingObjects_ = false;
    bool phaseTiming_ = false;
    PhaseTimings phaseTimings_;
    uint64_t serial_ = 0;

    std::vector<std::unique_ptr<Object>> owned_;  // every object, freed at scene unload
    std::vector<Object*> roots_;
    std::vector<Object*> removals_;
    std::vector<Object*> freed_;          // removed by DestroyAndFree, to be deleted from owned_
    std::vector<Behaviour*> behaviours_;  // creation order; entries of removed objects are pruned
    std::vector<Behaviour*> startQueue_;
    std::vector<Behaviour*> updates_;      // awake behaviours whose class has Update
    std::vector<Behaviour*> lateUpdates_;  // ... LateUpdate
    // Beside updates_ and lateUpdates_: 0 once a pass found the entry disabled or hidden (cleared only
    // by a pass, set again by MarkRunnable), so passes skip such entries without reading them.
    std::vector<uint8_t> updateLive_, lateLive_;
    std::vector<Behaviour*> pendingAwake_;
    std::vector<std::vector<Behaviour*>*> awakeBatches_;  // batches being flushed (nulled on removal)
    int activationDepth_ = 0;
    bool listsDirty_ = false;
    size_t listHoles_ = 0;        // nulled entries in behaviours_, updates_ and lateUpdates_
    bool runningStarts_ = false;  // RunStarts is walking the start queue (entries may repeat)
    std::unordered_map<const Object*, std::string> templateFiles_;  // template root -> file
    std::unordered_map<std::string, Object*> templates_;
    std::unique_ptr<CoroutineScheduler> scheduler_;
    std::vector<std::unique_ptr<Subsystem>> systems_;
    std::unordered_map<std::type_index, Subsystem*> systemIndex_;
};

// Game-facing time, on the current world.
namespace Time {
float deltaTime();
float unscaledDeltaTime();
float timeScale();
void SetTimeScale(float scale);
double time();
uint64_t frameCount();
}  // namespace Time

// Game-facing random draws, on the current world's source.
namespace Random {
int Range(int a, int b);        // [a, b)
float Range(float a, float b);  // [a, b]
float Value();                  // [0, 1]
}  // namespace Random

// Game-facing log, on the current world.
void LogWarning(std::string message);
void LogError(std::string message);

}  // namespace munch
