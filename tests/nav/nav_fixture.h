// Shared fixture for navigation tests: a flat disc arena, obstacle boxes, and a loop that drives
// agents the way the scene does (pose in, step, pose out), optionally with game code pushing them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/nav/corridor_agents.h"
#include "platform/nav/nav_mesh.h"

namespace munch::test {

struct Arena {
    std::vector<vec3> verts;
    std::vector<uint32_t> indices;
    std::vector<NavObstacleBox> boxes;
    NavBakeSettings settings;

    explicit Arena(float radius = 10.0f, int segments = 48) {
        AppendDisc(vec3(0), radius, segments, verts, indices);
    }
    void AddBox(vec3 center, vec3 size, float yawDeg = 0.0f) {
        boxes.push_back({center, glm::angleAxis(glm::radians(yawDeg), vec3(0, 1, 0)), size * 0.5f});
    }
    bool Bake(NavMesh& mesh, std::string* error = nullptr) const {
        std::string e;
        return mesh.Bake({verts, indices, boxes}, settings, error ? error : &e);
    }
};

// An object standing in for a scene object carrying the agent.
struct Walker {
    vec3 pos;
    quat rot{1, 0, 0, 0};
    AgentId id;
};

inline void StepWalkers(CorridorAgents& agents, const std::vector<Walker*>& walkers, uint64_t frame,
                        float dt = 1.0f / 60.0f) {
    for (Walker* w : walkers) agents.SetPose(w->id, w->pos, w->rot);
    agents.Step(dt, frame);
    for (Walker* w : walkers) {
        w->pos = agents.position(w->id);
        w->rot = agents.rotation(w->id);
    }
}

inline float DistXZ(const vec3& a, const vec3& b) {
    return glm::length(vec2(a.x - b.x, a.z - b.z));
}

}  // namespace munch::test
