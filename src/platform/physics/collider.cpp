// Collider and Body components: scene fields, and joining or leaving the world's PhysicsSystem.
// The volume's shape and pose are not pushed here but by the system each step, so fields changed by
// game code at run time take effect at the next physics step.
#include "platform/physics/collider.h"

#include "platform/physics/physics_system.h"
#include "platform/scene/object.h"

namespace munch {

void Collider::Reflect(Reflector<Collider>& r) {
    r.enumField("shape", &Collider::shape, {"box", "sphere", "capsule"})
        .field("center", &Collider::center)
        .field("size", &Collider::size)
        .field("radius", &Collider::radius)
        .field("height", &Collider::height)
        .field("direction", &Collider::direction)
        .field("isTrigger", &Collider::isTrigger);
}

const std::string& Collider::tag() const {
    return object()->tag();
}

bool Collider::IsTouching(const Collider& other) const {
    if (volume_ == kNoVolume || other.volume_ == kNoVolume) return false;
    PhysicsSystem* ps = object()->world().system<PhysicsSystem>();
    return ps && ps->triggers().Overlapping(volume_, other.volume_);
}

void Collider::OnAttach() {
    PhysicsSystem::Of(object()->world()).Register(*this);
}

void Collider::OnDetach() {
    if (PhysicsSystem* ps = object()->world().system<PhysicsSystem>()) ps->Unregister(*this);
}

void Collider::OnActiveChanged(bool activeAndEnabled) {
    if (!activeAndEnabled) return;
    if (PhysicsSystem* ps = object()->world().system<PhysicsSystem>()) ps->MarkLive(*this);
}

void Body::Reflect(Reflector<Body>& r) {
    r.field("useGravity", &Body::useGravity);
}

void Body::Remove() {
    object()->RemoveComponent(this);
}

void Body::OnAttach() {
    PhysicsSystem::Of(object()->world()).Register(*this);
}

void Body::OnDetach() {
    if (PhysicsSystem* ps = object()->world().system<PhysicsSystem>()) ps->Unregister(*this);
}

MUNCH_REGISTER(Collider);
MUNCH_REGISTER(Body);

}  // namespace munch
