// The physics subsystem (frame step 3): bodies are put on the walkable height, volumes get their
// objects' poses, the trigger world computes overlaps, and each pair that began to overlap becomes
// OnTriggerEnter calls on the enabled behaviours of both objects. The calls are made from a buffer
// after the overlap step, ordered by the objects' creation ranks, so behaviour code never runs
// inside the broadphase and removing a volume from a callback is safe.
#pragma once

#include <vector>

#include "platform/physics/collider.h"
#include "platform/physics/trigger_world.h"
#include "platform/scene/world.h"

namespace munch {

class NavSystem;

class PhysicsSystem : public Subsystem {
  public:
    explicit PhysicsSystem(TriggerWorldConfig config = {});
    // The world's PhysicsSystem, added if it has none.
    static PhysicsSystem& Of(World& world);

    void PhysicsStep() override;

    TriggerWorld& triggers() { return triggers_; }
    size_t colliderCount() const { return triggers_.size(); }
    // Trigger-enter pairs dispatched in the last step.
    size_t lastEnterCount() const { return lastEnters_; }

    // --- used by the components ---
    void Register(Collider& c);
    void Unregister(Collider& c);
    void Register(Body& b);
    void Unregister(Body& b);
    // The collider was shown or enabled: the next step pushes it again.
    void MarkLive(const Collider& c) {
        if (c.volume_ != kNoVolume) pushLive_[c.volume_] = 1;
    }

  private:
    // False when the collider is hidden or disabled (its volume is then switched off).
    bool PushCollider(Collider& c, PoseArray& poses);
    void SetPushedShape(Collider& c);
    void WarnRaisedScale(Collider& c, const vec3& scale);
    void HoldBodies();
    void Dispatch();
    void Deliver(Collider& receiver, Collider& other);

    struct Call {
        uint64_t key1, key2;  // creation ranks of the two objects, lower first
        VolumeId a, b;
    };
    TriggerWorld triggers_;
    std::vector<Collider*> colliders_;  // by volume id; nullptr for free ids
    // By volume id: 0 once a step found the collider hidden or disabled and switched its volume off,
    // until MarkLive; such colliders cost a step one byte (swallowed monsters pile up hidden).
    std::vector<uint8_t> pushLive_;
    std::vector<Body*> bodies_;
    NavSystem* nav_ = nullptr;  // looked up until found (a world's systems stay once added)
    std::vector<Call> calls_;
    size_t lastEnters_ = 0;
};

}  // namespace munch
