// Components and behaviours. A Component is anything attached to an Object: engine pieces (trigger
// volumes, bodies, agents, animators, cameras, renderers, UI elements, audio players) and the game's
// behaviours. Engine components join their subsystem in OnAttach and leave it in OnDetach.
// A Behaviour adds the engine callbacks, called by the World in the frame order of docs/design.md:
//   Awake        at creation: when its object is first active in the hierarchy (at load for objects
//                active then); only sets itself up, other objects may not be created yet
//   Start        once, before anything draws, dumps or presses it: at the end of the frame in which
//                its object was shown or it was enabled (at the next frame's start when that happened
//                between frames)
//   Update       every frame while enabled on an active object
//   LateUpdate   every frame after all Updates, timed sequences, tweens, agents and animators
//   OnTriggerEnter  when another volume begins to overlap one of its object's volumes
// Disabling a behaviour stops Update, LateUpdate and OnTriggerEnter but not its timed sequences, which
// stop only when the object is deactivated or removed.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/scene/coroutine.h"

namespace munch {

class Object;
class World;
class Collider;
struct TypeInfo;

// A behaviour's place in one of the World's lists when it is in none.
inline constexpr uint32_t kNoListSlot = UINT32_MAX;

class Component {
  public:
    virtual ~Component() = default;
    Object* object() const { return object_; }
    World& world() const;
    // Registered class of this component, or nullptr for an unregistered (test-only) class.
    const TypeInfo* typeInfo() const { return type_; }

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // Enabled and on an object active in the hierarchy. Inline (object_inl.h): every subsystem asks
    // it of every component every frame.
    inline bool isActiveAndEnabled() const;

    // Engine hooks, for engine components. OnAttach runs once the component sits on its object and its
    // scene fields are set (after a scene load, a template copy or AddComponent); OnDetach when it is
    // removed or its object freed. OnActiveChanged follows the object's activeInHierarchy and enabled.
    virtual void OnAttach() {}
    virtual void OnDetach() {}
    virtual void OnActiveChanged(bool /*activeAndEnabled*/) {}

  private:
    friend class Object;
    friend class World;
    Object* object_ = nullptr;
    const TypeInfo* type_ = nullptr;
    bool enabled_ = true;
    bool attached_ = false;
};

class Behaviour : public Component {
  public:
    virtual void Awake() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    // The application was paused (focus lost, minimised, background) or resumed.
    virtual void OnApplicationPause(bool /*paused*/) {}
    // A scene-file check of this behaviour's fields, run by the loader once every reference of the
    // file is resolved: a non-null message (what is wrong and what was expected) rejects the whole
    // load with that message, located at this component. Only for faults that would otherwise read
    // out of range later (an empty list the behaviour indexes).
    virtual const char* Validate() const { return nullptr; }

    // Starts a timed sequence: its first step runs now, inside this call, up to its first co_await.
    // The sequence is owned by this behaviour and stops when its object is deactivated or removed.
    void StartCoroutine(Co sequence);
    // Stops every sequence this behaviour started.
    void StopAllCoroutines();
    // Number of this behaviour's sequences still running.
    size_t runningCoroutines() const;

    bool awakeCalled() const { return awakeCalled_; }
    bool startCalled() const { return startCalled_; }

  private:
    friend class World;
    friend class Component;
    friend class CoroutineScheduler;
    bool awakeCalled_ = false;
    bool startCalled_ = false;
    bool startQueued_ = false;
    bool listed_ = false;  // in the World's update lists
    // Where it sits in the World's behaviours_, updates_ and lateUpdates_ (kNoListSlot: not there), so
    // leaving them costs one store instead of a scan of every list.
    uint32_t listSlot_[3] = {kNoListSlot, kNoListSlot, kNoListSlot};
    uint32_t startSlot_ = kNoListSlot;      // its entry in the start queue while startQueued_
    std::vector<uint32_t> coroutineSlots_;  // indices into the world's scheduler
};

}  // namespace munch
