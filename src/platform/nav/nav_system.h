// The navigation subsystem: the scene's surfaces, obstacles and agents. Surfaces take their bake's
// input when the scene has loaded (or, for objects made in code, at the first navigation step) and
// build the mesh when it is first needed; agents bind to the first baked surface and are stepped in
// frame step 7, after the behaviours have set their destinations and moved their objects, whose new
// positions the agents take over.
#pragma once

#include <vector>

#include "platform/nav/nav_agent.h"
#include "platform/scene/world.h"

namespace munch {

class NavSystem : public Subsystem {
  public:
    static NavSystem& Of(World& world);

    void NavStep() override;
    void OnSceneLoaded() override;

    // Height of the first baked surface under p (within a few units), for bodies held on it.
    bool HeightAt(const vec3& p, float* y);
    const std::vector<NavSurface*>& surfaces() const { return surfaces_; }
    const std::vector<NavObstacle*>& obstacles() const { return obstacles_; }

    // --- used by the components ---
    void Register(NavSurface& s);
    void Unregister(NavSurface& s);
    void Register(NavObstacle& o);
    void Unregister(NavObstacle& o);
    void Register(NavAgent& a);
    void Unregister(NavAgent& a);
    bool HasAgentsOn(const NavSurface& s) const;
    // Writes the agents of a re-baked surface back to their objects.
    void AfterRebake(NavSurface& s);
    // The agent was shown or enabled: the step looks at it again.
    void MarkLive(const NavAgent& a) {
        if (a.slot_ < agentLive_.size() && agents_[a.slot_] == &a) agentLive_[a.slot_] = 1;
    }

  private:
    void BakePending();
    bool Bind(NavAgent& a);
    void CompactAgents();

    std::vector<NavSurface*> surfaces_;
    std::vector<NavObstacle*> obstacles_;
    // In registration order; an unregistered agent leaves a null until the next compaction, which
    // keeps the order (and so each agent's corridor id) as an erase would.
    std::vector<NavAgent*> agents_;
    // Beside agents_: 0 once a step found the (bound) agent hidden or disabled, until MarkLive, so
    // such agents cost a step one byte (swallowed monsters pile up hidden).
    std::vector<uint8_t> agentLive_;
    // Beside agents_: the world rotation an agent's object had when the step last passed its pose in,
    // with the object's transform version then (0: none). While the version stays, so does the
    // rotation, and writing the pose back compares with it instead of reading it again.
    struct PoseIn {
        uint64_t version = 0;
        quat rotation{1, 0, 0, 0};
    };
    std::vector<PoseIn> poseIn_;
    size_t agentHoles_ = 0;
};

}  // namespace munch
