// Trigger volumes and bodies on scene objects. A Collider follows its object's world position,
// rotation and scale every physics step; a Body is kinematic (monsters are moved by behaviours and
// agents, not forces): with gravity on it is held on the walkable surface's height each step, with it
// off it stays where the game puts it. Both register with the PhysicsSystem, created on demand.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/physics/shapes.h"
#include "platform/physics/trigger_world.h"
#include "platform/scene/component.h"
#include "platform/scene/pose_array.h"
#include "platform/scene/registry.h"

namespace munch {

class NavAgent;

enum class ColliderShape : uint8_t { Box = 0, Sphere = 1, Capsule = 2 };

class Collider : public Component {
  public:
    // --- scene fields ---
    ColliderShape shape = ColliderShape::Sphere;
    vec3 center{0.0f};      // local offset of the volume's centre
    vec3 size{1.0f};        // box: edge lengths, local units
    float radius = 0.5f;    // sphere, capsule: local units (scaled by the largest relevant axis)
    float height = 2.0f;    // capsule: full length including the caps, local units
    int direction = 1;      // capsule: local axis it lies along, 0 x, 1 y, 2 z
    bool isTrigger = true;  // two solid (non-trigger) volumes never produce trigger calls

    static void Reflect(Reflector<Collider>& r);

    // The tag of its object ("Monster" for a monster's body volume).
    const std::string& tag() const;
    bool CompareTag(std::string_view t) const { return tag() == t; }
    // Whether the last physics step found this volume overlapping `other`.
    bool IsTouching(const Collider& other) const;
    inline ShapeDesc desc() const;
    VolumeId volume() const { return volume_; }

    void OnAttach() override;
    void OnDetach() override;
    void OnActiveChanged(bool activeAndEnabled) override;

  private:
    friend class PhysicsSystem;
    VolumeId volume_ = kNoVolume;
    PoseId pose_ = kNoPose;  // its object's entry in the world's pose array
    ShapeDesc pushedDesc_;
    bool pushedUsesRotation_ = true;  // pushedDesc_ is placed with its object's world rotation
    uint64_t pushedVersion_ = 0;      // object's transformVersion at the last pose push
    bool scaleWarned_ = false;
};

inline ShapeKind KindOf(ColliderShape shape) {
    return shape == ColliderShape::Box       ? ShapeKind::Box
           : shape == ColliderShape::Capsule ? ShapeKind::Capsule
                                             : ShapeKind::Sphere;
}

inline ShapeDesc Collider::desc() const {
    ShapeDesc d;
    d.kind = KindOf(shape);
    d.center = center;
    d.size = size;
    d.radius = radius;
    d.height = height;
    d.axis = direction;
    return d;
}

class Body : public Component {
  public:
    // --- scene fields ---
    bool useGravity = true;  // held on the walkable surface's height each physics step

    static void Reflect(Reflector<Body>& r);

    // Takes the body off its object (the object then has no Body); this component is destroyed.
    void Remove();

    void OnAttach() override;
    void OnDetach() override;

  private:
    friend class PhysicsSystem;
    // The object's NavAgent as of componentsVersion agentStamp_ (0: not looked up yet).
    NavAgent* agent_ = nullptr;
    uint32_t agentStamp_ = 0;
};

}  // namespace munch
