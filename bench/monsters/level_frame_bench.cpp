// One headless frame of the standard level: the player steering in circles, 5 AI enemies on the
// navigation mesh and 30 turtles, with the game and level managers and the follow camera. The
// mouths still overlap and report contacts, but are disconnected from their monsters, so the level
// stays in steady play (a swallow is an event, not steady play). Heap allocations per frame are
// counted by replacing the global operator new.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "flow/level_manager.h"
#include "monsters/mouth_collider.h"
#include "monsters/player_controller.h"
#include "platform/render/material.h"
#include "platform/scene/world.h"
#include "platform/services/services_system.h"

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
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace munch {
namespace {

using nlohmann::json;

// Text and a number: written without operator+ on a literal, which g++ 12 -O2 wrongly flags.
std::string Cat(const char* a, int i) {
    std::string s(a);
    s += std::to_string(i);
    return s;
}

json Vec(float x, float y, float z) { return json::array({x, y, z}); }

json Model(const std::string& name, const std::string& id, const std::string& controller, bool active) {
    return {{"name", name}, {"id", id}, {"active", active},
            {"components", json::array({{{"type", "Animator"}, {"controller", controller}},
                                        {{"type", "MeshFilter"}, {"mesh", "sphere"}},
                                        {{"type", "MeshRenderer"}, {"material", "BenchMonster"}}})}};
}

json Monster(const std::string& id, const std::string& kind, float x, float z, bool nav) {
    const bool turtle = kind == "eatableMonster";
    json pc = {{"type", "PlayerController"}, {"monsterType", kind}, {"pathOne", "@" + id + "_path"},
               {"monsterHolder", "@" + id + "_holder"}};
    json models = json::array();
    if (turtle) {
        pc["turtleAnim"] = "@" + id + "_turtle";
        models.push_back(Model("Turtle", id + "_turtle", "bench_turtle", true));
    } else {
        pc["smallCharAnim"] = "@" + id + "_small";
        pc["fatCharAnim"] = "@" + id + "_fat";
        pc["monsterCharAnim"] = "@" + id + "_monster";
        models.push_back(Model("Small", id + "_small", "bench_blob", true));
        models.push_back(Model("Fat", id + "_fat", "bench_blob", false));
        models.push_back(Model("Monster", id + "_monster", "bench_blob", false));
    }
    json components = json::array({pc, {{"type", "Body"}}, {{"type", "Collider"}, {"shape", "sphere"}, {"radius", 0.5}}});
    if (nav) components.push_back({{"type", "NavAgent"}, {"speed", 2.0}, {"radius", 0.3}});
    json children = json::array();
    if (!turtle) {
        children.push_back({{"name", "Mouth"}, {"position", {0, 0, 0.45}},
                            {"components", json::array({{{"type", "Collider"}, {"shape", "box"},
                                                         {"size", {0.6, 0.6, 0.3}}, {"center", {0, 0, 0.15}}},
                                                        {{"type", "MouthCollider"}}})}});
    }
    children.push_back({{"name", "Models"}, {"children", models}});
    children.push_back({{"name", "PathOne"}, {"id", id + "_path"}, {"position", {0, 0.6, 0.9}}});
    children.push_back({{"name", "Holder"}, {"id", id + "_holder"},
                        {"components", json::array({{{"type", "MonsterHolder"}, {"smallMouth", "@" + id + "_path"},
                                                     {"fatMouth", "@" + id + "_path"}, {"strongMouth", "@" + id + "_path"}}})}});
    return {{"name", id}, {"tag", "Monster"}, {"position", Vec(x, 0, z)}, {"scale", 0.5},
            {"components", components}, {"children", children}};
}

constexpr const char* kAnim = R"({
  "clips": {"bench_still": {"length": 1}},
  "controllers": {
    "bench_blob": {"layers": [
      {"name": "Base", "default": "Idle", "states": {"Idle": {"clip": "bench_still"}, "Run": {"clip": "bench_still"}},
       "transitions": [{"trigger": "Run", "to": "Run", "from": ["Idle"]}]},
      {"name": "Swallow", "weight": 0, "default": "Empty", "states": {"Empty": {}, "Swallow": {"clip": "bench_still"}}}]},
    "bench_turtle": {"layers": [
      {"name": "Base", "default": "Idle", "states": {"Idle": {"clip": "bench_still"}, "Run": {"clip": "bench_still"}},
       "transitions": [{"trigger": "Run", "to": "Run", "from": ["Idle"]}]}]}}
})";

std::string WriteContent(int enemies, int turtles) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("munch-bench-monsters-" + std::to_string(::getpid()));
    fs::create_directories(dir / "anim");
    fs::create_directories(dir / "scenes");
    std::ofstream(dir / "anim" / "bench.json") << kAnim;
    json objects = json::array();
    json wps = json::array(), wpRefs = json::array();
    for (int i = 0; i < 12; ++i) {
        const float a = 6.2831853f * i / 12.0f;
        wps.push_back({{"name", Cat("W", i)}, {"id", Cat("wp", i)},
                       {"position", Vec(3.5f * std::cos(a), 0, 3.5f * std::sin(a))}});
        wpRefs.push_back(Cat("@wp", i));
    }
    objects.push_back({{"name", "Managers"},
                       {"components", json::array({{{"type", "GameManager"}},
                                                   {{"type", "LevelManager"}, {"wavepoints", wpRefs},
                                                    {"enemyAIParent", "@enemies"}, {"turtleAIParent", "@turtles"},
                                                    {"playerObj", "@player"}}})}});
    objects.push_back({{"name", "Main Camera"}, {"tag", "MainCamera"}, {"position", {0, 9, -7}}, {"rotation", {50, 0, 0}},
                       {"components", json::array({{{"type", "Camera"}, {"fieldOfView", 60}},
                                                   {{"type", "CameraController"}, {"cameraAimPos", "@aim"}}})}});
    objects.push_back({{"name", "Aim"}, {"id", "aim"}, {"position", {0, 7, -5}}});
    objects.push_back({{"name", "Ground"}, {"components", json::array({{{"type", "NavSurface"}, {"discRadius", 6.0}}})}});
    json player = Monster("player", "player", 0, 0, false);
    player["id"] = "player";
    objects.push_back(player);
    json e = json::array(), t = json::array();
    for (int i = 0; i < enemies; ++i) {
        const float a = 6.2831853f * i / enemies;
        e.push_back(Monster(Cat("enemy", i), "enemyAI", 3.0f * std::cos(a), 3.0f * std::sin(a), true));
    }
    for (int i = 0; i < turtles; ++i) {
        const float a = 6.2831853f * i / turtles;
        const float r = 1.5f + (i % 3);
        t.push_back(Monster(Cat("turtle", i), "eatableMonster", r * std::cos(a), r * std::sin(a), true));
    }
    objects.push_back({{"name", "Enemies"}, {"id", "enemies"}, {"children", e}});
    objects.push_back({{"name", "Turtles"}, {"id", "turtles"}, {"children", t}});
    objects.push_back({{"name", "Wavepoints"}, {"children", wps}});
    std::ofstream(dir / "scenes" / "standard.json") << json{{"objects", objects}}.dump();
    return dir.string();
}

void BM_StandardLevelFrame(benchmark::State& state) {
    const int enemies = static_cast<int>(state.range(0));
    const int turtles = static_cast<int>(state.range(1));
    if (!MaterialLibrary::main().Find("BenchMonster")) MaterialLibrary::main().Create("BenchMonster", ShaderKind::Lit);
    WorldOptions wo;
    wo.headless = true;
    wo.contentDir = WriteContent(enemies, turtles);
    World world(wo);
    world.log().echo = false;
    world.AddSystem<ServicesSystem>(world, ServicesOptions{});
    world.MakeCurrent();
    world.sceneList().files = {"scenes/standard.json"};
    world.LoadSceneNow(0);
    const float dt = wo.fixedDeltaTime;
    world.Step(dt);
    LevelManager::Instance->levelStarted = true;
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
