// NavSurface, NavObstacle and NavAgent in a World: a behaviour sends the agent to its goal every
// frame, as the monsters do, and may push the object itself; surfaces are baked at the first step
// and on request.
#include <gtest/gtest.h>

#include <functional>

#include "platform/nav/corridor_agents.h"
#include "platform/nav/nav_agent.h"
#include "platform/nav/nav_mesh.h"
#include "platform/nav/nav_system.h"
#include "scene/fixture.h"

namespace munch {
namespace {

// Sends its object's agent to `goal` every frame; `push` moves the object like game code does.
class Chaser : public Behaviour {
  public:
    vec3 goal{0.0f};
    std::function<void(Object&)> push;
    void Update() override {
        if (push) push(*object());
        if (NavAgent* a = object()->Get<NavAgent>()) a->SetDestination(goal);
    }
};

float DistXZ(const vec3& a, const vec3& b) {
    return glm::length(vec2(a.x - b.x, a.z - b.z));
}

struct NavTest : testing::Test {
    test::SceneFixture fx;
    World& w = fx.world();
    Object* ground = nullptr;

    NavTest() {
        ground = w.CreateObject("Arena");
        ground->AddComponent<NavSurface>()->discRadius = 10.0f;
    }
    NavSurface& surface() { return *ground->Get<NavSurface>(); }
    Object* Obstacle(const std::string& name, vec3 pos, vec3 size, Object* parent = nullptr) {
        Object* o = w.CreateObject(name, parent);
        o->setPosition(pos);
        o->AddComponent<NavObstacle>()->size = size;
        return o;
    }
    Object* Walker(vec3 at, vec3 goal) {
        Object* o = w.CreateObject("Walker");
        o->setPosition(at);
        o->AddComponent<NavAgent>();
        o->AddComponent<Chaser>()->goal = goal;
        return o;
    }
    // Frames until within `tol` of the goal, or -1.
    int Run(Object* walker, int maxFrames, float tol = 0.1f, const std::function<void(int)>& each = {}) {
        const vec3 goal = walker->Get<Chaser>()->goal;
        for (int i = 0; i < maxFrames; ++i) {
            if (each) each(i);
            fx.Step();
            if (DistXZ(walker->position(), goal) <= tol) return i;
        }
        return -1;
    }
};

TEST_F(NavTest, AgentWalksAroundAnObstacleToItsDestination) {
    Obstacle("Wall", vec3(0, 1, 0), vec3(1, 2, 8));
    Object* walker = Walker(vec3(-5, 0, 0), vec3(5, 0, 0));
    float widest = 0.0f;
    const int frames = Run(walker, 60 * 20, 0.1f, [&](int) {
        const vec3 p = walker->position();
        widest = std::max(widest, std::fabs(p.z));
        ASSERT_FALSE(std::fabs(p.x) < 0.5f && std::fabs(p.z) < 4.0f)
            << "through the wall at " << p.x << "," << p.z;
    });
    EXPECT_GE(frames, 0) << "stuck at " << walker->position().x << "," << walker->position().z;
    EXPECT_GT(widest, 4.0f);
    EXPECT_NEAR(walker->position().y, 0.0f, 0.02f);
    EXPECT_GT((walker->rotation() * vec3(0, 0, 1)).x, 0.5f);  // turned to where it walks
}

TEST_F(NavTest, BakeGroundAfterHidingAnObstacleOpensThePath) {
    Object* theme = w.CreateObject("Theme");
    Obstacle("Fence", vec3(0, 1, 0), vec3(1, 2, 30), theme);  // cuts the arena in two
    Object* walker = Walker(vec3(-5, 0, 0), vec3(5, 0, 0));
    EXPECT_LT(Run(walker, 60 * 6), 0);
    EXPECT_LT(walker->position().x, -0.5f);
    theme->SetActive(false);        // the start screen switches the scenery...
    EXPECT_LT(Run(walker, 30), 0);  // ...which changes nothing until the mesh is rebuilt
    ASSERT_TRUE(surface().BakeGround());
    EXPECT_GE(Run(walker, 60 * 6), 0) << "at " << walker->position().x << "," << walker->position().z;
}

// A requested bake takes the scenery as it is at the request and builds once, when first needed: a
// request that a later one replaces is never built; with an agent on the surface it builds at once.
TEST_F(NavTest, RequestedBakeTakesTheSceneryOfTheRequestAndBuildsOnce) {
    Object* theme = w.CreateObject("Theme");
    Obstacle("Fence", vec3(0, 1, 0), vec3(1, 2, 30), theme);  // cuts the arena in two
    surface().RequestBake();
    theme->SetActive(false);
    surface().RequestBake();  // replaces the first: the fence is gone from its input
    theme->SetActive(true);   // after the request: not seen by it
    EXPECT_EQ(surface().mesh().version(), 1u) << "one build, on the first read";
    float y = 1.0f;
    ASSERT_TRUE(NavSystem::Of(w).HeightAt(vec3(0, 0.5f, 0), &y)) << "the fence's footprint is open";
    EXPECT_NEAR(y, 0.0f, 0.05f);

    // Nothing reads it: built at the latest in the next frame's navigation step.
    theme->SetActive(false);
    surface().RequestBake();
    fx.Step();
    EXPECT_EQ(surface().mesh().version(), 2u);
    fx.Step();
    EXPECT_EQ(surface().mesh().version(), 2u);

    Object* walker = Walker(vec3(-5, 0, 0), vec3(5, 0, 0));
    fx.Step();  // binds the walker
    theme->SetActive(true);
    surface().RequestBake();  // an agent walks on it: built now, the walker moved onto the new mesh
    EXPECT_EQ(surface().mesh().version(), 3u);
    EXPECT_LT(Run(walker, 60 * 6), 0) << "the fence is back";
}

TEST_F(NavTest, AgentWalkingDuringARebakeStillArrives) {
    Object* walker = Walker(vec3(-6, 0, -1), vec3(6, 0, 1));
    const int frames = Run(walker, 60 * 15, 0.1f, [&](int i) {
        if (i == 45) {
            Obstacle("Rock", vec3(1, 1, 0), vec3(2, 2, 4));
            ASSERT_TRUE(surface().BakeGround());
        }
    });
    EXPECT_GE(frames, 0) << "at " << walker->position().x << "," << walker->position().z;
}

TEST_F(NavTest, DisabledAgentStaysPut) {
    Object* walker = Walker(vec3(-4, 0, 0), vec3(4, 0, 0));
    fx.Step(20);
    NavAgent* agent = walker->Get<NavAgent>();
    agent->setEnabled(false);
    const vec3 held = walker->position();
    fx.Step(60);
    EXPECT_EQ(walker->position(), held);
    agent->setEnabled(true);
    EXPECT_GE(Run(walker, 60 * 5), 0);
}

TEST_F(NavTest, PositionMovedByCodeIsContinuedFrom) {
    Object* walker = Walker(vec3(-5, 0, -3), vec3(5, 0, -3));
    int frame = 0;
    vec3 pushedTo(0.0f);
    walker->Get<Chaser>()->push = [&](Object& o) {
        o.setPosition(o.position() + o.forward() * 0.03f);  // the monsters' forward push
        if (++frame == 40) {
            pushedTo = o.position() + vec3(0, 0, 1.2f);  // a shove, or the clamp to the arena
            o.setPosition(pushedTo);
        }
    };
    const int frames = Run(walker, 60 * 10, 0.15f, [&](int i) {
        if (i == 40) {
            EXPECT_LT(DistXZ(walker->position(), pushedTo), 0.2f) << "snapped back instead of continuing";
        }
    });
    EXPECT_GE(frames, 0) << "at " << walker->position().x << "," << walker->position().z;
}

TEST_F(NavTest, BakeFailureIsOneErrorNamingTheSurface) {
    Object* bad = w.CreateObject("Bad Ground");
    bad->AddComponent<NavSurface>();  // no disc, no triangles
    Object* walker = Walker(vec3(0), vec3(2, 0, 0));
    fx.Step(3);
    size_t errors = 0;
    for (const LogEntry& e : w.log().entries()) {
        if (e.level != LogLevel::Error) continue;
        ++errors;
        EXPECT_NE(e.message.find("nav surface '/Bad Ground': bake failed: no ground triangles"),
                  std::string::npos)
            << e.message;
    }
    EXPECT_EQ(errors, 1u);
    EXPECT_FALSE(bad->Get<NavSurface>()->baked());
    // The good surface still carries the agent.
    EXPECT_GE(Run(walker, 60 * 3), 0);
}

TEST_F(NavTest, SceneFileSetsTheFields) {
    ground->RemoveComponent(&surface());  // only the file's ground
    fx.Load(R"({"objects": [
        {"name": "Ground", "position": [0, 0.5, 0], "components": [
            {"type": "NavSurface", "vertices": [[-6, 0, -6], [6, 0, -6], [6, 0, 6], [-6, 0, 6]],
             "indices": [0, 2, 1, 0, 3, 2], "cellSize": 0.25, "agentRadius": 0.4}]},
        {"name": "Box", "position": [0, 1, 0], "components": [{"type": "NavObstacle", "size": [2, 2, 2]}]},
        {"name": "Turtle", "position": [-4, 0.5, 0], "components": [
            {"type": "NavAgent", "speed": 2.0, "angularSpeed": 360, "acceleration": 20, "radius": 0.3,
             "stoppingDistance": 0.5}]}
    ]})");
    NavAgent* agent = fx.Get<NavAgent>("/Turtle");
    ASSERT_NE(agent, nullptr);
    EXPECT_FLOAT_EQ(agent->speed, 2.0f);
    EXPECT_FLOAT_EQ(agent->stoppingDistance, 0.5f);
    EXPECT_FLOAT_EQ(fx.Get<NavSurface>("/Ground")->cellSize, 0.25f);
    Object* turtle = fx.Find("/Turtle");
    for (int i = 0; i < 60 * 8 && !agent->arrived(); ++i) {
        agent->SetDestination(vec3(4, 0.5f, 0));
        fx.Step();
    }
    EXPECT_TRUE(agent->arrived());
    EXPECT_NEAR(DistXZ(turtle->position(), vec3(4, 0, 0)), 0.5f, 0.1f);
    EXPECT_NEAR(turtle->position().y, 0.5f, 0.02f);
}

}  // namespace
}  // namespace munch
