// Navigation components. NavSurface marks the walkable ground and owns its baked mesh; NavObstacle
// marks a box the mesh is carved around; NavAgent walks its object along a path on the surface. The
// NavSystem (created on demand) asks surfaces to bake at scene load and steps the agents in frame
// step 7.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/scene/component.h"
#include "platform/scene/registry.h"

namespace munch {

class NavMesh;
class CorridorAgents;
class NavSystem;

class NavSurface : public Component {
  public:
    // --- scene fields: the ground, in the object's local space ---
    float discRadius = 0.0f;  // a flat disc of this radius (0: none)
    int discSegments = 48;
    std::vector<vec3> vertices;  // and/or a triangle list
    std::vector<int> indices;
    // --- scene fields: baking ---
    float cellSize = 0.3f;  // world units; 0.3 bakes the radius-30 arena in about 12 ms
    float cellHeight = 0.2f;
    float agentRadius = 0.3f;  // clearance kept from obstacles and the rim
    float agentHeight = 2.0f;
    float agentMaxClimb = 0.4f;
    float agentMaxSlope = 45.0f;  // degrees

    static void Reflect(Reflector<NavSurface>& r);

    // Rebuilds the mesh now from the ground and the active obstacles; every agent on it moves to the
    // nearest point of the new mesh and plans again next frame. On failure logs one error naming this
    // surface, keeps the previous mesh and returns false.
    bool BakeGround();
    void BakeGroundOp() { BakeGround(); }  // for buttons and animation events
    // The same bake, its input (ground and obstacles) taken now, the mesh built when first needed (an
    // agent binds or steps on it, a height is asked, mesh() or baked() is read) and at the latest in
    // the next frame's navigation step: a bake that a later one replaces, or a scene that is left
    // first, costs only the gathering. With agents already on the surface it bakes now, as they move
    // to the new mesh at once.
    void RequestBake();
    // Ground triangles from elsewhere (the render module's mesh of this object), in world space;
    // appended to the fields' ground.
    using GroundSource = std::function<void(const NavSurface&, std::vector<vec3>&, std::vector<uint32_t>&)>;
    static void SetGroundSource(GroundSource source);

    bool baked() const;
    const NavMesh& mesh() const {
        BuildPending();
        return *mesh_;
    }
    CorridorAgents& agents() { return *agents_; }
    const std::string& lastError() const { return lastError_; }

    NavSurface();
    ~NavSurface() override;
    void OnAttach() override;
    void OnDetach() override;

  private:
    friend class NavSystem;
    struct PendingBake;
    std::unique_ptr<PendingBake> Gather() const;
    bool Build(const PendingBake& input) const;
    // Builds a requested bake; const because reading the mesh may be what asks for it.
    void BuildPending() const;
    bool buildPending() const { return pending_ != nullptr; }

    std::unique_ptr<NavMesh> mesh_;
    std::unique_ptr<CorridorAgents> agents_;
    mutable std::unique_ptr<PendingBake> pending_;
    mutable std::string lastError_;
    bool bakeTried_ = false;
};

class NavObstacle : public Component {
  public:
    // --- scene fields, local space ---
    vec3 center{0.0f};
    vec3 size{1.0f};  // box edge lengths

    static void Reflect(Reflector<NavObstacle>& r);
    void OnAttach() override;
    void OnDetach() override;
};

class NavAgent : public Component {
  public:
    // --- scene fields ---
    float speed = 3.5f;             // top speed, world units per second
    float angularSpeed = 120.0f;    // turn rate, degrees per second
    float acceleration = 8.0f;      // world units per second squared
    float radius = 0.5f;            // world units
    float stoppingDistance = 0.0f;  // stops this close to the destination, world units

    static void Reflect(Reflector<NavAgent>& r);

    // Cheap enough to call every frame: it stores the point; the path is planned in the navigation
    // step, and again only when the point moved far. Off-mesh points go to the nearest mesh point.
    void SetDestination(const vec3& destination);
    void ResetPath();
    bool hasPath() const;
    // Within the stopping distance of the destination's point on the mesh.
    bool arrived() const;
    vec3 velocity() const;

    void OnAttach() override;
    void OnDetach() override;
    void OnActiveChanged(bool activeAndEnabled) override;

  private:
    friend class NavSystem;
    NavSurface* surface_ = nullptr;  // set once bound
    uint32_t id_ = 0;
    size_t slot_ = SIZE_MAX;  // index in the NavSystem's agent list
    bool hasDest_ = false;
    vec3 dest_{0.0f};
};

}  // namespace munch
