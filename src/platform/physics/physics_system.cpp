// Physics step: hold bodies, push poses (only for objects whose transform or volume changed), step
// the trigger world, then dispatch. A zero or negative scale axis is raised to a tiny positive one
// by the trigger world; the first time that happens to a volume it is logged, naming its object.
#include "platform/physics/physics_system.h"

#include <algorithm>
#include <cstdio>

#include "platform/nav/nav_agent.h"
#include "platform/nav/nav_system.h"
#include "platform/scene/object.h"
#include "platform/scene/registry.h"

namespace munch {

namespace {

// The collider's fields against the shape last pushed, without building its ShapeDesc first.
bool SameShape(const Collider& c, const ShapeDesc& d) {
    return KindOf(c.shape) == d.kind && c.center == d.center && c.size == d.size && c.radius == d.radius &&
           c.height == d.height && c.direction == d.axis;
}

std::string VecText(const vec3& v) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%g, %g, %g)", double(v.x), double(v.y), double(v.z));
    return buf;
}

std::string NumText(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", double(v));
    return buf;
}

}  // namespace

PhysicsSystem::PhysicsSystem(TriggerWorldConfig config) : triggers_(config) {}

PhysicsSystem& PhysicsSystem::Of(World& world) {
    if (PhysicsSystem* ps = world.system<PhysicsSystem>()) return *ps;
    return world.AddSystem<PhysicsSystem>();
}

void PhysicsSystem::Register(Collider& c) {
    if (c.volume_ != kNoVolume) return;
    SetPushedShape(c);
    c.pushedVersion_ = 0;
    c.volume_ = triggers_.Add(c.pushedDesc_, c.isTrigger);
    triggers_.SetEnabled(c.volume_, false);  // takes part from the next step, once posed
    if (colliders_.size() <= c.volume_) {
        colliders_.resize(c.volume_ + 1, nullptr);
        pushLive_.resize(c.volume_ + 1, 0);
    }
    colliders_[c.volume_] = &c;
    pushLive_[c.volume_] = 1;
    c.pose_ = world().poses().Track(*c.object());
}

void PhysicsSystem::Unregister(Collider& c) {
    if (c.volume_ == kNoVolume) return;
    triggers_.Remove(c.volume_);
    colliders_[c.volume_] = nullptr;
    c.volume_ = kNoVolume;
    world().poses().Untrack(c.pose_);
    c.pose_ = kNoPose;
}

void PhysicsSystem::Register(Body& b) {
    if (std::find(bodies_.begin(), bodies_.end(), &b) == bodies_.end()) bodies_.push_back(&b);
}

void PhysicsSystem::Unregister(Body& b) {
    std::erase(bodies_, &b);
}

void PhysicsSystem::HoldBodies() {
    if (!nav_) nav_ = world().system<NavSystem>();
    NavSystem* nav = nav_;
    if (!nav) return;
    for (Body* b : bodies_) {
        if (!b->useGravity || !b->isActiveAndEnabled()) continue;
        Object* o = b->object();
        // An agent already keeps its object on the surface. Looked up again only when the object's
        // components change: the search costs a dynamic_cast per component.
        if (b->agentStamp_ != o->componentsVersion()) {
            b->agent_ = o->Get<NavAgent>();
            b->agentStamp_ = o->componentsVersion();
        }
        if (NavAgent* agent = b->agent_; agent && agent->isActiveAndEnabled()) continue;
        vec3 p = o->position();
        float y;
        if (nav->HeightAt(p, &y) && y != p.y) {
            p.y = y;
            o->setPosition(p);
        }
    }
}

void PhysicsSystem::SetPushedShape(Collider& c) {
    c.pushedDesc_ = c.desc();
    // A sphere on its object's origin is placed without the rotation (which it would not read).
    c.pushedUsesRotation_ = c.pushedDesc_.kind != ShapeKind::Sphere || c.pushedDesc_.center != vec3(0.0f);
}

bool PhysicsSystem::PushCollider(Collider& c, PoseArray& poses) {
    const VolumeId id = c.volume_;
    const bool active = c.isActiveAndEnabled();
    triggers_.SetEnabled(id, active);
    if (!active) return false;
    triggers_.SetTrigger(id, c.isTrigger);
    const bool shapeChanged = !SameShape(c, c.pushedDesc_);
    if (shapeChanged) [[unlikely]] {
        SetPushedShape(c);
        triggers_.SetShape(id, c.pushedDesc_);
    }
    poses.Refresh(c.pose_, c.pushedUsesRotation_);
    const WorldPose& pose = poses.pose(c.pose_);
    if (!shapeChanged && pose.version == c.pushedVersion_) return true;
    const bool raised = triggers_.SetPose(id, pose.position, pose.rotation, pose.scale);
    c.pushedVersion_ = pose.version;
    if (raised) [[unlikely]]
        WarnRaisedScale(c, pose.scale);
    return true;
}

void PhysicsSystem::WarnRaisedScale(Collider& c, const vec3& scale) {
    // An object shrunk to nothing on every axis (a swallowed monster on its last leg) is no mistake
    // of the scene: its volume becomes a point, silently. A flat or mirrored axis is worth a warning.
    if (scale == vec3(0.0f) || c.scaleWarned_) return;
    c.scaleWarned_ = true;
    world().log().Warning("physics: collider on '" + c.object()->path() + "': world scale " + VecText(scale) +
                          " has a zero or negative axis; expected positive, using " + NumText(kMinAxisScale) +
                          " on that axis");
}

void PhysicsSystem::PhysicsStep() {
    HoldBodies();
    PoseArray& poses = world().poses();
    for (size_t id = 0; id < colliders_.size(); ++id) {
        if (!pushLive_[id]) continue;
        Collider* c = colliders_[id];
        if (!c || !PushCollider(*c, poses)) pushLive_[id] = 0;
    }
    triggers_.Step();
    Dispatch();
}

void PhysicsSystem::Dispatch() {
    calls_.clear();
    for (const TriggerPair& p : triggers_.enters()) {
        const Collider* a = colliders_[p.a];
        const Collider* b = colliders_[p.b];
        if (!a || !b || a->object() == b->object()) continue;  // volumes of one object never meet
        const uint64_t sa = a->object()->serial(), sb = b->object()->serial();
        if (sa <= sb) {
            calls_.push_back({sa, sb, p.a, p.b});
        } else {
            calls_.push_back({sb, sa, p.b, p.a});
        }
    }
    std::sort(calls_.begin(), calls_.end(), [](const Call& x, const Call& y) {
        if (x.key1 != y.key1) return x.key1 < y.key1;
        if (x.key2 != y.key2) return x.key2 < y.key2;
        if (x.a != y.a) return x.a < y.a;
        return x.b < y.b;
    });
    lastEnters_ = calls_.size();
    // Callbacks may remove volumes, disable behaviours or hide objects: look everything up again.
    for (const Call& call : calls_) {
        if (colliders_[call.a] && colliders_[call.b]) Deliver(*colliders_[call.a], *colliders_[call.b]);
        if (colliders_[call.a] && colliders_[call.b]) Deliver(*colliders_[call.b], *colliders_[call.a]);
    }
}

void PhysicsSystem::Deliver(Collider& receiver, Collider& other) {
    Object& o = *receiver.object();
    const VolumeId receiverId = receiver.volume_, otherId = other.volume_;
    for (size_t i = 0; i < o.components().size(); ++i) {
        if (colliders_[receiverId] != &receiver || colliders_[otherId] != &other) return;
        if (!o.activeInHierarchy() || !receiver.enabled()) return;
        // A registered class without its own OnTriggerEnter (every engine component) has nothing to
        // call: skipped without the cast, as the World skips its empty Update.
        Component* comp = o.components()[i].get();
        if (const TypeInfo* t = comp->typeInfo(); t != nullptr && !t->hasTrigger) continue;
        auto* b = dynamic_cast<Behaviour*>(comp);
        if (b && b->enabled()) b->OnTriggerEnter(other);
    }
}

}  // namespace munch
