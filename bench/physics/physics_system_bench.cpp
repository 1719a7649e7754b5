// The physics step of a world (PhysicsSystem::PhysicsStep: volumes placed from the pose array, the
// overlap step, dispatch) on n monsters shaped as in the arena: a root with a body capsule and a
// mouth child with a sphere, at constant density (a disc of radius 5 up to n = 60, 5 * sqrt(n / 60)
// above), every root moved and turned each frame along a precomputed path played forth and back.
// No behaviour listens, so the figure is the volumes' share of a frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "platform/physics/collider.h"
#include "platform/physics/physics_system.h"
#include "platform/scene/world.h"

namespace munch {
namespace {

void BM_PhysicsStep(benchmark::State& state) {
    const int n = int(state.range(0));
    const float R = n <= 60 ? 5.0f : 5.0f * std::sqrt(float(n) / 60.0f);
    World world;
    world.log().echo = false;
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> u(0, 1);
    std::vector<Object*> roots;
    for (int i = 0; i < n; ++i) {
        Object* root = world.CreateObject("Monster");
        root->setLocalScale(vec3(0.5f + 1.5f * u(rng) * u(rng)));
        auto* body = root->AddComponent<Collider>();
        body->shape = ColliderShape::Capsule;
        body->radius = 0.3f;
        body->height = 1.0f;
        body->center = vec3(0, 0.5f, 0);
        Object* mouth = world.CreateObject("Mouth", root);
        mouth->setLocalPosition(vec3(0, 0.3f, 0.45f));
        mouth->AddComponent<Collider>()->radius = 0.25f;
        roots.push_back(root);
    }
    constexpr int kFrames = 120;
    const float dt = 1.0f / 60.0f;
    std::vector<vec3> pos(size_t(n) * kFrames);
    std::vector<quat> rot(size_t(n) * kFrames);
    for (int i = 0; i < n; ++i) {
        const float r = R * std::sqrt(u(rng)), a = 6.2831853f * u(rng), h = 6.2831853f * u(rng);
        vec3 p(r * std::cos(a), 0, r * std::sin(a)), v = 2.0f * vec3(std::cos(h), 0, std::sin(h));
        float yaw = h;
        for (int f = 0; f < kFrames; ++f) {
            p += v * dt;
            if (glm::dot(p, p) > R * R) v = -v;
            yaw += dt;
            pos[size_t(f) * n + i] = p;
            rot[size_t(f) * n + i] = glm::angleAxis(yaw, vec3(0, 1, 0));
        }
    }
    PhysicsSystem& physics = PhysicsSystem::Of(world);
    int f = 0, df = 1;
    auto frame = [&] {
        const size_t base = size_t(f) * n;
        for (int i = 0; i < n; ++i) {
            roots[i]->setPosition(pos[base + i]);
            roots[i]->setRotation(rot[base + i]);
        }
        physics.PhysicsStep();
        if (f + df < 0 || f + df >= kFrames) df = -df;
        f += df;
    };
    for (int i = 0; i < 2 * kFrames; ++i) frame();
    size_t pairs = 0, frames = 0;
    for (auto _ : state) {
        frame();
        pairs += physics.triggers().overlapCount();
        ++frames;
    }
    state.counters["pairs"] = double(pairs) / double(frames);
    state.counters["ns_per_monster"] = benchmark::Counter(
        double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// 35 monsters are 70 volumes, about the arena's count at N = 50 (a mouth only on eaters there): the
// small sweep's path; 50 and more take the grid.
BENCHMARK(BM_PhysicsStep)->Arg(35)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace munch

BENCHMARK_MAIN();
