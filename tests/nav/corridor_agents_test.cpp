// Corridor agents on a baked arena: reaching a destination around obstacles, re-bakes mid-walk,
// disabled agents, positions moved by game code, off-mesh destinations and staggered full steps.
#include <gtest/gtest.h>

#include "nav/nav_fixture.h"

namespace munch {
namespace {

using test::Arena;
using test::DistXZ;
using test::StepWalkers;
using test::Walker;

constexpr float kDt = 1.0f / 60.0f;

struct AgentsTest : testing::Test {
    Arena arena{10.0f};
    NavMesh mesh;
    std::unique_ptr<CorridorAgents> agents;
    AgentParams params;
    uint64_t frame = 0;

    void Bake() {
        std::string error;
        ASSERT_TRUE(arena.Bake(mesh, &error)) << error;
        if (!agents) agents = std::make_unique<CorridorAgents>(mesh);
    }
    Walker Spawn(vec3 at) { return Walker{at, quat(1, 0, 0, 0), agents->Add(params, at, quat(1, 0, 0, 0))}; }
    // Steps until the walker is within `tol` of `goal` or `maxFrames` ran; calls `each` per frame.
    int WalkTo(Walker& w, vec3 goal, int maxFrames, float tol = 0.1f,
               const std::function<void(int)>& each = {}) {
        for (int i = 0; i < maxFrames; ++i) {
            if (each) each(i);
            agents->SetDestination(w.id, goal);
            StepWalkers(*agents, {&w}, frame++);
            if (DistXZ(w.pos, goal) <= tol) return i;
        }
        return -1;
    }
};

TEST_F(AgentsTest, WalksAroundAnObstacle) {
    arena.AddBox(vec3(0, 1, 0), vec3(1, 2, 8));  // a wall across the straight line
    Bake();
    Walker w = Spawn(vec3(-5, 0, 0));
    float widest = 0.0f;
    const int frames = WalkTo(w, vec3(5, 0, 0), 60 * 20, 0.1f, [&](int) {
        widest = std::max(widest, std::fabs(w.pos.z));
        // Never inside the wall's footprint.
        ASSERT_FALSE(std::fabs(w.pos.x) < 0.5f && std::fabs(w.pos.z) < 4.0f)
            << "at " << w.pos.x << "," << w.pos.z;
    });
    ASSERT_GE(frames, 0) << "stuck at " << w.pos.x << "," << w.pos.z;
    EXPECT_GT(widest, 4.0f);
    // Went round rather than the long way: the path is at most a little longer than via the wall end.
    const float viaEnd = 2.0f * glm::length(vec2(5.0f, 4.3f));
    EXPECT_LT(float(frames) * kDt * params.speed, viaEnd * 1.35f);
    // Turned to face where it walked.
    const vec3 fwd = w.rot * vec3(0, 0, 1);
    EXPECT_GT(fwd.x, 0.5f);
}

TEST_F(AgentsTest, RebakeAfterHidingAnObstacleOpensThePath) {
    arena.AddBox(vec3(0, 1, 0), vec3(1, 2, 30));  // splits the arena in two
    Bake();
    Walker w = Spawn(vec3(-5, 0, 0));
    EXPECT_LT(WalkTo(w, vec3(5, 0, 0), 60 * 8), 0);
    EXPECT_LT(w.pos.x, -0.5f);  // waits at the wall, on its own side
    arena.boxes.clear();
    Bake();
    EXPECT_GE(WalkTo(w, vec3(5, 0, 0), 60 * 8), 0) << "at " << w.pos.x << "," << w.pos.z;
}

TEST_F(AgentsTest, ReachesItsDestinationAcrossARebakeMidWalk) {
    Bake();
    Walker w = Spawn(vec3(-6, 0, -2));
    const uint64_t before = agents->replans();
    const int frames = WalkTo(w, vec3(6, 0, 2), 60 * 15, 0.1f, [&](int i) {
        if (i == 40) {
            arena.AddBox(vec3(2, 1, 0.5f), vec3(1.5f, 2, 5), 30.0f);  // scenery switched: new mesh
            Bake();
            agents->Step(0.0f, frame);  // the step notices the new mesh before anything moves
            // Moved onto the new mesh now, corridor reset: nothing to follow until re-planned.
            EXPECT_FALSE(agents->hasPath(w.id));
            float y;
            EXPECT_TRUE(mesh.HeightAt(agents->position(w.id), 0.5f, &y));
        }
    });
    EXPECT_GE(frames, 0) << "at " << w.pos.x << "," << w.pos.z;
    EXPECT_GE(agents->replans(), before + 2);
}

TEST_F(AgentsTest, RebakeMovesAnAgentOffTheNewObstacleToTheNearestPoint) {
    Bake();
    Walker w = Spawn(vec3(0, 0, 0));
    StepWalkers(*agents, {&w}, frame++);
    arena.AddBox(vec3(0.5f, 1, 0), vec3(2, 2, 2));
    Bake();
    agents->OnRebake();
    const vec3 p = agents->position(w.id);
    EXPECT_GE(std::max(std::fabs(p.x - 0.5f), std::fabs(p.z)), 1.0f);
    EXPECT_LT(DistXZ(p, vec3(0)), 2.0f);  // nearest, not anywhere
}

TEST_F(AgentsTest, DisabledAgentStaysPut) {
    Bake();
    Walker w = Spawn(vec3(-3, 0, 0));
    agents->SetDestination(w.id, vec3(3, 0, 0));
    for (int i = 0; i < 20; ++i) StepWalkers(*agents, {&w}, frame++);
    ASSERT_GT(w.pos.x, -3.0f);
    agents->SetEnabled(w.id, false);
    const vec3 held = w.pos;
    const quat heldRot = w.rot;
    for (int i = 0; i < 60; ++i) {
        agents->SetDestination(w.id, vec3(3, 0, 0));
        StepWalkers(*agents, {&w}, frame++);
    }
    EXPECT_EQ(w.pos, held);
    EXPECT_EQ(w.rot, heldRot);
    // The game may move it meanwhile (a swallow pulls it up); enabled again it starts from there.
    w.pos = vec3(0, 0, 2);
    agents->SetEnabled(w.id, true);
    StepWalkers(*agents, {&w}, frame++);
    EXPECT_LT(DistXZ(w.pos, vec3(0, 0, 2)), 0.2f);
    EXPECT_GE(WalkTo(w, vec3(3, 0, 0), 60 * 5), 0);
}

TEST_F(AgentsTest, PositionMovedByCodeIsTakenOver) {
    Bake();
    Walker w = Spawn(vec3(-5, 0, -3));
    const vec3 goal(5, 0, -3);
    const int frames = WalkTo(w, goal, 60 * 10, 0.1f, [&](int i) {
        // Game code pushes the object forward a little every frame, and once sideways by 1.5.
        const vec3 fwd = w.rot * vec3(0, 0, 1);
        w.pos += fwd * 0.02f;
        if (i == 30) {
            const vec3 pushed = w.pos + vec3(0, 0, 1.5f);
            w.pos = pushed;
            agents->SetPose(w.id, w.pos, w.rot);
            agents->Step(kDt, frame);
            w.pos = agents->position(w.id);
            // Continues from the new place instead of snapping back.
            EXPECT_LT(DistXZ(w.pos, pushed), params.speed * kDt * 2.0f);
        }
    });
    EXPECT_GE(frames, 0) << "at " << w.pos.x << "," << w.pos.z;
}

TEST_F(AgentsTest, OffMeshDestinationGoesToTheNearestPoint) {
    arena.AddBox(vec3(0, 1, 0), vec3(2, 2, 2));
    Bake();
    struct Row {
        vec3 dest;
        vec3 expectNear;
        float tol;
    };
    const Row rows[] = {
        {vec3(20, 0, 0), vec3(10 - arena.settings.agentRadius, 0, 0), 0.5f},  // beyond the rim
        {vec3(0, 0, 0), vec3(0, 0, 0), 2.0f},                                 // inside the obstacle
        {vec3(-4, 6, 0), vec3(-4, 0, 0), 0.2f},                               // high above the ground
    };
    for (const Row& r : rows) {
        Walker w = Spawn(vec3(-6, 0, 4));
        for (int i = 0; i < 60 * 8; ++i) {
            agents->SetDestination(w.id, r.dest);
            StepWalkers(*agents, {&w}, frame++);
        }
        EXPECT_LT(DistXZ(w.pos, r.expectNear), r.tol) << r.dest.x << "," << r.dest.y << "," << r.dest.z;
        EXPECT_TRUE(agents->arrived(w.id)) << w.pos.x << "," << w.pos.z << " end " << agents->pathEnd(w.id).x
                                           << "," << agents->pathEnd(w.id).z;
        EXPECT_LT(DistXZ(w.pos, agents->pathEnd(w.id)), 0.1f);
        if (r.dest == vec3(0)) {
            EXPECT_GE(std::max(std::fabs(w.pos.x), std::fabs(w.pos.z)), 1.0f);
        }
        agents->Remove(w.id);
    }
}

TEST_F(AgentsTest, StoppingDistanceAndCheapDestinationUpdates) {
    Bake();
    params.stoppingDistance = 1.5f;
    Walker w = Spawn(vec3(-5, 0, 0));
    const uint64_t replans0 = agents->replans();
    for (int i = 0; i < 60 * 6; ++i) {
        // A destination that drifts by a few millimetres a frame (a wavepoint jittering) re-plans rarely.
        agents->SetDestination(w.id, vec3(4, 0, 0.002f * float(i % 50)));
        StepWalkers(*agents, {&w}, frame++);
    }
    EXPECT_NEAR(DistXZ(w.pos, vec3(4, 0, 0)), 1.5f, 0.15f);
    EXPECT_LE(agents->replans() - replans0, 2u);
    // Full corridor steps are staggered: far fewer than one per frame.
    EXPECT_LT(agents->fullSteps(), uint64_t(60 * 6 / 3));
}

}  // namespace
}  // namespace munch
