// Steady play allocates nothing: agents chasing moving destinations (re-plans, corridor steps,
// staggered re-syncs) make no heap allocation once created.
#include <gtest/gtest.h>

#include "nav/nav_fixture.h"
#include "physics/alloc_counter.h"

namespace munch {
namespace {

TEST(CorridorAgentsSteadyState, StepAllocatesNothing) {
    test::Arena arena(12.0f);
    arena.AddBox(vec3(3, 1, 2), vec3(2, 2, 3), 20.0f);
    arena.AddBox(vec3(-4, 1, -3), vec3(3, 2, 1), -40.0f);
    NavMesh mesh;
    ASSERT_TRUE(arena.Bake(mesh));
    CorridorAgents agents(mesh);
    std::vector<test::Walker> walkers;
    for (int i = 0; i < 40; ++i) {
        const float a = 0.157f * float(i);
        const vec3 p(8.0f * std::cos(a), 0.0f, 8.0f * std::sin(a));
        walkers.push_back({p, quat(1, 0, 0, 0), agents.Add(AgentParams{}, p, quat(1, 0, 0, 0))});
    }
    std::vector<test::Walker*> all;
    for (auto& w : walkers) all.push_back(&w);
    uint64_t frame = 0;
    auto step = [&] {
        for (size_t i = 0; i < walkers.size(); ++i) {
            // Chase the next walker round the ring; everyone moves, so destinations move.
            agents.SetDestination(walkers[i].id, walkers[(i + 7) % walkers.size()].pos);
        }
        test::StepWalkers(agents, all, frame++);
    };
    for (int i = 0; i < 120; ++i) step();
    const uint64_t replans = agents.replans();
    const long before = test::Allocations();
    for (int i = 0; i < 300; ++i) step();
    EXPECT_EQ(test::Allocations() - before, 0);
    EXPECT_GT(agents.replans(), replans);  // re-plans did happen in the measured frames
}

}  // namespace
}  // namespace munch
