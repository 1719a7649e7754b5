// Trigger step at constant density: n moving spheres and capsules in a disc of radius 5 (n <= 60) or
// 5 * sqrt(n / 60), one volume in nine grown to two to five times the small radius, as in play. A
// frame pushes every pose and steps the world (the motion itself is precomputed, played forth and
// back so that there is no jump); counters give pairs and enters per frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "platform/physics/trigger_world.h"

namespace munch {
namespace {

struct Mover {
    vec3 pos, vel;
    float yaw, spin;
};

float DiscRadius(int n) {
    return n <= 60 ? 5.0f : 5.0f * std::sqrt(float(n) / 60.0f);
}

void RunTriggerStep(benchmark::State& state, TriggerWorldConfig cfg, bool step = true) {
    const int n = int(state.range(0));
    const float R = DiscRadius(n);
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> u(0, 1);
    TriggerWorld w(cfg);
    std::vector<VolumeId> ids;
    std::vector<Mover> movers;
    for (int i = 0; i < n; ++i) {
        ShapeDesc d;
        d.kind = i % 2 ? ShapeKind::Capsule : ShapeKind::Sphere;
        const float grown = (i % 9 == 4) ? 2.0f + 3.0f * u(rng) : 1.0f;
        d.radius = 0.25f * grown;
        d.height = 0.25f * grown * 3.0f;
        d.axis = 2;
        ids.push_back(w.Add(d, true));
        const float r = R * std::sqrt(u(rng)), a = 6.2831853f * u(rng), h = 6.2831853f * u(rng);
        movers.push_back(
            {vec3(r * std::cos(a), 0, r * std::sin(a)), 2.0f * vec3(std::cos(h), 0, std::sin(h)), h, 1.0f});
    }
    const float dt = 1.0f / 60.0f;
    constexpr int kFrames = 120;
    std::vector<vec3> pos(size_t(n) * kFrames);
    std::vector<quat> rot(size_t(n) * kFrames);
    for (int f = 0; f < kFrames; ++f) {
        for (size_t i = 0; i < movers.size(); ++i) {
            Mover& m = movers[i];
            m.pos += m.vel * dt;
            if (glm::dot(m.pos, m.pos) > R * R) m.vel = -m.vel;  // bounce back into the disc
            m.yaw += m.spin * dt;
            pos[f * n + i] = m.pos;
            rot[f * n + i] = glm::angleAxis(m.yaw, vec3(0, 1, 0));
        }
    }
    int f = 0, df = 1;
    auto frame = [&] {
        const size_t base = size_t(f) * n;
        for (size_t i = 0; i < ids.size(); ++i) w.SetPose(ids[i], pos[base + i], rot[base + i], vec3(1));
        if (step) w.Step();
        if (f + df < 0 || f + df >= kFrames) df = -df;
        f += df;
    };
    for (int i = 0; i < 2 * kFrames; ++i) frame();  // warm up: the scratch arrays reach their size
    size_t pairs = 0, enters = 0, frames = 0;
    for (auto _ : state) {
        frame();
        pairs += w.overlapCount();
        enters += w.enters().size();
        ++frames;
    }
    state.counters["pairs"] = double(pairs) / double(frames);
    state.counters["enters"] = double(enters) / double(frames);
    state.counters["ns_per_volume"] = benchmark::Counter(
        double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TriggerStep(benchmark::State& state) {
    RunTriggerStep(state, TriggerWorldConfig{});
}
// For comparison: a single fine grid with an overflow list for everything bigger...
void BM_TriggerStepSingleGrid(benchmark::State& state) {
    RunTriggerStep(state, TriggerWorldConfig{0.8f, 1});
}
// ...and a single coarse grid sized for the grown volumes.
void BM_TriggerStepCoarseGrid(benchmark::State& state) {
    RunTriggerStep(state, TriggerWorldConfig{2.4f, 1});
}

// Only the pose push (placing every shape), the part of BM_TriggerStep that is not the overlap step.
void BM_TriggerPosePush(benchmark::State& state) {
    RunTriggerStep(state, TriggerWorldConfig{}, false);
}

BENCHMARK(BM_TriggerPosePush)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TriggerStep)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TriggerStepSingleGrid)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TriggerStepCoarseGrid)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace munch

BENCHMARK_MAIN();
