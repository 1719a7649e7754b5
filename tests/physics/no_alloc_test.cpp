// Steady play allocates nothing: once the scratch arrays have grown, stepping a world of moving
// volumes (with pairs coming and going every frame) makes no heap allocation.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "physics/alloc_counter.h"
#include "platform/physics/trigger_world.h"

namespace munch {
namespace {

TEST(TriggerWorldSteadyState, StepAllocatesNothing) {
    for (int n : {60, 600}) {  // the small-count sweep and the grid
        TriggerWorld w;
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> u(0, 1);
        const float R = 5.0f * std::sqrt(float(n) / 60.0f);
        std::vector<VolumeId> ids;
        std::vector<vec3> pos, vel;
        for (int i = 0; i < n; ++i) {
            ShapeDesc d;
            d.kind = ShapeKind(i % 3);
            d.radius = i % 9 == 0 ? 0.8f : 0.25f;
            ids.push_back(w.Add(d, true));
            const float a = 6.28f * u(rng), r = R * std::sqrt(u(rng));
            pos.emplace_back(r * std::cos(a), 0.0f, r * std::sin(a));
            vel.emplace_back(std::cos(a * 3.0f), 0.0f, std::sin(a * 3.0f));
        }
        auto frame = [&] {
            for (size_t i = 0; i < ids.size(); ++i) {
                pos[i] += vel[i] * 0.05f;
                if (glm::dot(pos[i], pos[i]) > R * R) vel[i] = -vel[i];
                w.SetPose(ids[i], pos[i], quat(1, 0, 0, 0), vec3(1));
            }
            w.Step();
        };
        for (int i = 0; i < 600; ++i) frame();  // grow every scratch array to its working size
        size_t enters = 0;
        const long before = test::Allocations();
        for (int i = 0; i < 100; ++i) {
            frame();
            enters += w.enters().size();
        }
        EXPECT_EQ(test::Allocations() - before, 0) << n << " volumes";
        EXPECT_GT(enters, 0u);  // the frames did see pairs begin
    }
}

}  // namespace
}  // namespace munch

// The same through the components: objects moved by code, volumes pushed, pairs dispatched to
// behaviours, agents stepped, bodies held on the surface.
#include "platform/nav/nav_agent.h"
#include "platform/nav/nav_system.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_system.h"
#include "scene/fixture.h"

namespace munch {
namespace {

class Counter : public Behaviour {
  public:
    int enters = 0;
    void OnTriggerEnter(Collider&) override { ++enters; }
};

TEST(ComponentsSteadyState, PhysicsAndNavStepsAllocateNothing) {
    test::SceneFixture fx;
    World& w = fx.world();
    w.CreateObject("Ground")->AddComponent<NavSurface>()->discRadius = 12.0f;
    std::vector<Object*> movers;
    std::vector<Counter*> counters;
    for (int i = 0; i < 200; ++i) {
        const float a = 0.0314f * float(i), r = 2.0f + 9.0f * float(i % 10) / 10.0f;
        Object* o = w.CreateObject("M");
        o->setTag("Monster");
        o->setPosition(vec3(r * std::cos(a), 0, r * std::sin(a)));
        o->AddComponent<Collider>()->radius = 0.4f;  // neighbours on a ring overlap
        o->AddComponent<Body>();
        counters.push_back(o->AddComponent<Counter>());
        if (i % 2) o->AddComponent<NavAgent>();
        movers.push_back(o);
    }
    PhysicsSystem* ps = w.system<PhysicsSystem>();
    NavSystem* ns = w.system<NavSystem>();
    ASSERT_TRUE(ps && ns);
    auto frame = [&](int f) {
        for (size_t i = 0; i < movers.size(); ++i) {
            Object* o = movers[i];
            const float h = 0.05f * float(f) + float(i);  // each wanders its own way
            o->setPosition(o->position() + vec3(std::cos(h), 0.0f, std::sin(h)) * 0.05f);
            if (NavAgent* a = o->Get<NavAgent>())
                a->SetDestination(movers[(i + 37 + size_t(f / 60)) % movers.size()]->position());
        }
        ps->PhysicsStep();
        ns->NavStep();
    };
    for (int f = 0; f < 300; ++f) frame(f);
    int entersBefore = 0;
    for (Counter* c : counters) entersBefore += c->enters;
    const long before = test::Allocations();
    test::g_trap = std::getenv("MUNCH_TRAP_ALLOC") != nullptr;  // run under gdb to see the culprit
    for (int f = 300; f < 400; ++f) frame(f);
    test::g_trap = false;
    EXPECT_EQ(test::Allocations() - before, 0);
    int enters = 0;
    for (Counter* c : counters) enters += c->enters;
    EXPECT_GT(enters, entersBefore);  // calls were dispatched in the measured frames
}

}  // namespace
}  // namespace munch
