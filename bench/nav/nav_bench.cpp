// Navigation budgets. BM_NavBake: one bake of the arena ground (a disc of radius 30) with ten
// scenery boxes. BM_AgentStep: n agents at constant density (disc radius 5 for n <= 60, else
// 5 * sqrt(n / 60)), destination set every frame: half chase another agent, half walk to random
// wavepoints picked again on arrival; game code pushes each forward a little every frame.
// BM_NavSystemStep: the same walk through the scene (objects under a container with a NavAgent and a
// behaviour that pushes them and sets their destination, the navigation step copying the poses in and
// out), timed as whole world frames.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "platform/nav/corridor_agents.h"
#include "platform/nav/nav_agent.h"
#include "platform/nav/nav_mesh.h"
#include "platform/scene/world.h"

namespace munch {
namespace {

// Times navigation at three depths: baking a mesh from generated geometry, stepping CorridorAgents
// directly, and stepping a World whose walkers use NavAgents. Both walking benchmarks make
// odd-numbered agents chase and the others wander, and run 120 frames before measuring to keep
// set-up work out of the figures. The random generators have fixed seeds, so an added or reordered
// draw changes the layout being measured.
struct Scene {
    std::vector<vec3> verts;
    std::vector<uint32_t> indices;
    std::vector<NavObstacleBox> boxes;
};

Scene ArenaScene(float radius, int boxes) {
    Scene s;
    AppendDisc(vec3(0), radius, 64, s.verts, s.indices);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(0, 1);
    for (int i = 0; i < boxes; ++i) {
        // Angles are evenly spaced, 36 degrees apart for ten boxes, while the distance varies
        // between 0.3 and 0.8 of the radius: 9 to 24 on a disc of 30.
        const float a = 6.2831853f * float(i) / float(boxes), r = radius * (0.3f + 0.5f * u(rng));
        s.boxes.push_back({vec3(r * std::cos(a), 1.0f, r * std::sin(a)),
                           glm::angleAxis(6.28f * u(rng), vec3(0, 1, 0)),
                           vec3(0.5f + u(rng), 1.0f, 0.5f + u(rng))});
    }
    return s;
}

void BM_NavBake(benchmark::State& state) {
    const Scene s = ArenaScene(30.0f, 10);
    NavBakeSettings settings;
    // The argument is in hundredths: 30 bakes with cells of 0.30.
    settings.cellSize = float(state.range(0)) / 100.0f;
    NavMesh mesh;
    std::string error;
    for (auto _ : state) {
        if (!mesh.Bake({s.verts, s.indices, s.boxes}, settings, &error)) state.SkipWithError(error.c_str());
    }
    state.counters["polys"] = mesh.polyCount();
    state.SetLabel("cell size " + std::to_string(settings.cellSize).substr(0, 4));
}
BENCHMARK(BM_NavBake)->Arg(30)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_AgentStep(benchmark::State& state) {
    const int n = int(state.range(0));
    // Above 60 agents R squared grows with n, so 2000 get a radius of about 28.9 and stand as
    // densely as 60 do in a radius of 5.
    const float R = n <= 60 ? 5.0f : 5.0f * std::sqrt(float(n) / 60.0f);
    // One unit wider than the walk, so points drawn at distance R still lie inside the ground's
    // rim.
    const Scene s = ArenaScene(R + 1.0f, 10);
    NavMesh mesh;
    std::string error;
    if (!mesh.Bake({s.verts, s.indices, s.boxes}, NavBakeSettings{}, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    CorridorAgents agents(mesh);
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(0, 1);
    auto randomPoint = [&] {
        // The square root spreads points evenly over the area: a draw of 0.25 gives R / 2, and
        // that inner disc holds a quarter of the area. Without it they would crowd the centre.
        const float r = R * std::sqrt(u(rng)), a = 6.2831853f * u(rng);
        return vec3(r * std::cos(a), 0.0f, r * std::sin(a));
    };
    struct Obj {
        vec3 pos;
        quat rot;
        AgentId id;
        vec3 wavepoint;
        int chase;
    };
    std::vector<Obj> objs;
    for (int i = 0; i < n; ++i) {
        Obj o{randomPoint(), glm::angleAxis(6.28f * u(rng), vec3(0, 1, 0)), 0, randomPoint(), -1};
        AgentParams p;
        p.speed = 3.0f + u(rng);
        o.id = agents.Add(p, o.pos, o.rot);
        // An index, not a pointer, since objs is still growing and the target may not have been
        // added yet.
        if (i % 2) o.chase = int(rng() % uint32_t(n));
        objs.push_back(o);
    }
    uint64_t frame = 0;
    const float dt = 1.0f / 60.0f;
    // Pushed poses and destinations go in before the agents step, and the results are copied back
    // so that the next push starts from them.
    auto step = [&] {
        for (Obj& o : objs) {
            o.pos += o.rot * vec3(0, 0, 1) * (0.5f * dt);  // the monsters' forward push
            if (o.chase < 0 && glm::length(vec2(o.pos.x - o.wavepoint.x, o.pos.z - o.wavepoint.z)) < 0.5f) {
                o.wavepoint = randomPoint();
            }
            // A target with a lower index has already been pushed this frame; one with a higher
            // index still has last frame's result.
            agents.SetDestination(o.id, o.chase >= 0 ? objs[size_t(o.chase)].pos : o.wavepoint);
            agents.SetPose(o.id, o.pos, o.rot);
        }
        agents.Step(dt, frame++);
        for (Obj& o : objs) {
            o.pos = agents.position(o.id);
            o.rot = agents.rotation(o.id);
        }
    };
    for (int i = 0; i < 120; ++i) step();  // paths planned, corners cached
    // Taken after the warm-up, so that its planning is subtracted from the per-frame counters.
    const uint64_t replans0 = agents.replans(), full0 = agents.fullSteps(), frames0 = frame;
    for (auto _ : state) step();
    const double frames = double(frame - frames0);
    state.counters["replans_per_frame"] = double(agents.replans() - replans0) / frames;
    state.counters["full_steps_per_frame"] = double(agents.fullSteps() - full0) / frames;
    // The inverted rate is in seconds per agent and step: 10 microseconds for 50 agents is 2e-7,
    // which the console prints as 200n.
    state.counters["ns_per_agent"] = benchmark::Counter(
        double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AgentStep)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

// A monster's share of game code: pushed forward, sent after another walker or to a wavepoint.
class Walker : public Behaviour {
  public:
    static void Reflect(Reflector<Walker>&) {}
    // Must be set before the first Update, which uses it without a null check.
    NavAgent* agent = nullptr;
    Object* chase = nullptr;
    vec3 wavepoint{0.0f};
    std::mt19937* rng = nullptr;
    float radius = 5.0f;
    vec3 RandomPoint() {
        std::uniform_real_distribution<float> u(0, 1);
        const float r = radius * std::sqrt(u(*rng)), a = 6.2831853f * u(*rng);
        return vec3(r * std::cos(a), 0.0f, r * std::sin(a));
    }
    void Update() override {
        Object& o = *object();
        o.setPosition(o.position() + o.forward() * (0.5f * Time::deltaTime()));
        const vec3 p = o.position();
        if (!chase && glm::length(vec2(p.x - wavepoint.x, p.z - wavepoint.z)) < 0.5f)
            wavepoint = RandomPoint();
        agent->SetDestination(chase ? chase->position() : wavepoint);
    }
};
MUNCH_REGISTER(Walker);

void BM_NavSystemStep(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const int n = int(state.range(0));
    const float R = n <= 60 ? 5.0f : 5.0f * std::sqrt(float(n) / 60.0f);
    WorldOptions options;
    options.headless = true;
    World w(options);
    w.log().echo = false;
    w.CreateObject("Ground")->AddComponent<NavSurface>()->discRadius = R + 1.0f;
    Object* container = w.CreateObject("Walkers");
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(0, 1);
    std::vector<Walker*> walkers;
    for (int i = 0; i < n; ++i) {
        Object* o = w.CreateObject("W", container);
        Walker* wk = o->AddComponent<Walker>();
        // The generator and radius are set first because RandomPoint reads both.
        wk->rng = &rng;
        wk->radius = R;
        o->setPosition(wk->RandomPoint());
        o->setRotation(glm::angleAxis(6.28f * u(rng), vec3(0, 1, 0)));
        wk->wavepoint = wk->RandomPoint();
        NavAgent* a = o->AddComponent<NavAgent>();
        a->speed = 3.0f + u(rng);
        wk->agent = a;
        walkers.push_back(wk);
    }
    // Targets are assigned once all walkers exist, because a chaser may be given one created after
    // it.
    for (int i = 1; i < n; i += 2) walkers[size_t(i)]->chase = walkers[rng() % uint32_t(n)]->object();
    const float dt = 1.0f / 60.0f;
    for (int i = 0; i < 120; ++i) w.Step(dt);  // baked, bound, paths planned
    double ns = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        w.Step(dt);
        // Only the world step lies between the clock reads; dividing the sum by iterations and n
        // gives plain nanoseconds.
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    }
    state.counters["ns_per_agent"] = ns / (double(state.iterations()) * n);
}
BENCHMARK(BM_NavSystemStep)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace munch

BENCHMARK_MAIN();
