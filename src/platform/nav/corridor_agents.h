// Path-corridor agents on one navigation mesh: no crowd and no avoidance (monsters must meet to eat
// each other). A destination is only stored when set; a re-plan happens when it moved beyond a
// threshold or the corridor was reset. The full corridor step (move along the surface, visibility
// optimisation, corners) runs after a re-plan, near a corner, after a large external move, and on a
// staggered re-sync every 8th frame; in between an agent steers towards its cached corner.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/math.h"
#include "platform/nav/corridor_shortcuts.h"

class dtPathCorridor;

namespace munch {

class NavMesh;

struct AgentParams {
    float speed = 3.5f;             // top speed, world units per second
    float angularSpeed = 120.0f;    // turn rate, degrees per second
    float acceleration = 8.0f;      // world units per second squared
    float radius = 0.5f;            // world units; also how far off the mesh a position is looked up
    float stoppingDistance = 0.0f;  // stops this close to the destination
};

using AgentId = uint32_t;

class CorridorAgents {
  public:
    explicit CorridorAgents(const NavMesh& mesh);
    ~CorridorAgents();
    CorridorAgents(const CorridorAgents&) = delete;
    CorridorAgents& operator=(const CorridorAgents&) = delete;

    // Allocates the agent's corridor (the only allocation an agent makes).
    AgentId Add(const AgentParams& params, const vec3& position, const quat& rotation);
    void Remove(AgentId id);
    bool valid(AgentId id) const { return id < agents_.size() && agents_[id].used; }
    void SetParams(AgentId id, const AgentParams& params) { agents_[id].params = params; }
    const AgentParams& params(AgentId id) const { return agents_[id].params; }

    // Cheap: stores the point. Off-mesh points are planned to the nearest point of the mesh.
    void SetDestination(AgentId id, const vec3& destination);
    void ClearDestination(AgentId id);
    // A disabled agent neither moves nor turns; enabling it again starts from where its object is.
    void SetEnabled(AgentId id, bool enabled);
    bool enabled(AgentId id) const { return agents_[id].enabled; }

    // The object's pose before the step; a position that differs from what the agent last wrote was
    // moved by game code and becomes the agent's new position.
    inline void SetPose(AgentId id, const vec3& position, const quat& rotation);
    void Step(float dt, uint64_t frame);
    vec3 position(AgentId id) const { return agents_[id].pos; }
    quat rotation(AgentId id) const { return agents_[id].rot; }
    vec3 velocity(AgentId id) const { return agents_[id].vel; }
    bool hasPath(AgentId id) const;
    // Whether the agent stands within its stopping distance of the (mesh-projected) destination.
    bool arrived(AgentId id) const;
    // The planned destination on the mesh.
    vec3 pathEnd(AgentId id) const;

    // After a re-bake: every agent is moved to the nearest point of the new mesh and its corridor reset;
    // the path is planned again in the next step.
    void OnRebake();

    // Counters for tests and benchmarks.
    uint64_t replans() const { return replans_; }
    uint64_t fullSteps() const { return fullSteps_; }

  private:
    struct Agent {
        AgentParams params;
        vec3 pos{0.0f}, written{0.0f}, vel{0.0f}, dest{0.0f}, planned{0.0f};
        quat rot{1, 0, 0, 0};
        vec3 corner[2]{};
        int cornerCount = 0;
        bool lastIsEnd = false;  // corner[cornerCount - 1] is the path's end
        CornerEndCache cornerEnd;
        // Largest turn per step, cached for the frame time and turn rate it was computed for.
        float turnDt = -1.0f, turnSpeed = 0.0f, turnCos = 1.0f, turnCosHalf = 1.0f, turnSinHalf = 0.0f;
        bool used = false, enabled = true, hasDest = false, needReset = true, needPlan = false,
             needFull = false, targetMoved = false, onMesh = false;
    };
    bool Reset(Agent& a, dtPathCorridor& c);
    void Plan(Agent& a, dtPathCorridor& c);
    void FullStep(Agent& a, dtPathCorridor& c, bool optimize);
    void Steer(Agent& a, float dt);

    void UpdateStepping(AgentId id) { stepping_[id] = agents_[id].used && agents_[id].enabled; }

    static constexpr float kTeleportDistance = 2.0f;  // an external move this long looks the agent up afresh

    const NavMesh& mesh_;
    uint32_t meshVersion_ = 0;
    std::vector<Agent> agents_;
    // By id: used and enabled, so a step passes over idle agents (swallowed monsters pile up) without
    // reading their records.
    std::vector<uint8_t> stepping_;
    std::vector<std::unique_ptr<dtPathCorridor>> corridors_;
    std::vector<AgentId> free_;
    std::vector<uint32_t> pathScratch_;
    uint64_t replans_ = 0, fullSteps_ = 0;
};

// Inline: the navigation step calls it for every agent every frame.
inline void CorridorAgents::SetPose(AgentId id, const vec3& position, const quat& rotation) {
    Agent& a = agents_[id];
    a.rot = rotation;
    const vec3 moved = position - a.written;
    const float d2 = glm::dot(moved, moved);
    if (d2 <= 1e-12f) return;
    a.pos = position;
    if (d2 > kTeleportDistance * kTeleportDistance) {
        a.needReset = true;
    } else if (d2 > a.params.radius * a.params.radius) {
        a.needFull = true;
    }
}

}  // namespace munch
