// One headless frame of the standard level: the player steering in circles, 5 AI enemies on the
// navigation mesh and 30 turtles, with the game and level managers and the follow camera, built by
// the monster tests' level fixture (the same monster arrangement the tests check). The
// mouths still overlap and report contacts, but are disconnected from their monsters, so the level
// stays in steady play (a swallow is an event, not steady play). Heap allocations per frame are
// counted by replacing the global operator new.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>

#include "monster_fixture.h"
#include "monsters/mouth_collider.h"

namespace {
std::atomic<uint64_t> gAllocs{0};
}

// The replacement pair below is malloc/free on purpose; g++ cannot see that new maps to malloc.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    gAllocs.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace munch {
namespace {

// Text and a number: written without operator+ on a literal, which g++ 12 -O2 wrongly flags.
std::string Cat(const char* a, int i) {
    std::string s(a);
    s += std::to_string(i);
    return s;
}

test::LevelSpec StandardLevel(int enemies, int turtles) {
    test::LevelSpec level;
    level.ground = true;
    level.clampLength = 5.0f;
    level.wavepoints.clear();
    for (int i = 0; i < 12; ++i) {
        const float a = 6.2831853f * i / 12.0f;
        level.wavepoints.push_back(vec3(3.5f * std::cos(a), 0, 3.5f * std::sin(a)));
    }
    for (int i = 0; i < enemies; ++i) {
        const float a = 6.2831853f * i / enemies;
        test::MonsterSpec m{Cat("enemy", i), "enemyAI"};
        m.position = vec3(3.0f * std::cos(a), 0, 3.0f * std::sin(a));
        m.nav = true;
        level.enemies.push_back(m);
    }
    for (int i = 0; i < turtles; ++i) {
        const float a = 6.2831853f * i / turtles;
        const float r = 1.5f + (i % 3);
        test::MonsterSpec m{Cat("turtle", i), "eatableMonster"};
        m.position = vec3(r * std::cos(a), 0, r * std::sin(a));
        m.nav = true;
        level.turtles.push_back(m);
    }
    return level;
}

void BM_StandardLevelFrame(benchmark::State& state) {
    const int enemies = static_cast<int>(state.range(0));
    const int turtles = static_cast<int>(state.range(1));
    test::MonsterWorld mw;
    mw.Load(StandardLevel(enemies, turtles));
    World& world = mw.world();
    const float dt = 1.0f / 60.0f;
    mw.Step();
    mw.Play();
    // Nobody eats in the measured frames.
    world.ForEachObject([](Object& o) {
        if (auto* mouth = o.Get<MouthCollider>()) mouth->pc = nullptr;
    });
    world.input().injectedAxesActive = true;
    int frame = 0;
    for (int i = 0; i < 120; ++i, ++frame) {
        world.input().injectedAxes = vec2(std::cos(frame * 0.02f), std::sin(frame * 0.02f));
        world.Step(dt);
    }
    uint64_t allocs = 0, frames = 0;
    for (auto _ : state) {
        world.input().injectedAxes = vec2(std::cos(frame * 0.02f), std::sin(frame * 0.02f));
        ++frame;
        const uint64_t before = gAllocs.load(std::memory_order_relaxed);
        world.Step(dt);
        allocs += gAllocs.load(std::memory_order_relaxed) - before;
        ++frames;
    }
    state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocs) / frames : 0.0;
    state.counters["monsters"] = 1 + enemies + turtles;
}
BENCHMARK(BM_StandardLevelFrame)->Args({5, 30})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace munch

BENCHMARK_MAIN();
