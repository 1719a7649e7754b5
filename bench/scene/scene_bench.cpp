// Scene core costs: one frame of many behaviours and running sequences, loading a scene file, and
// copying a template. Per-item figures are reported as counters (ns per callback, per resumed
// sequence, ms per load, us per copy); the targets are in docs/design.md.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/scene/scene_loader.h"
#include "platform/scene/world.h"

namespace munch {
namespace {

using Clock = std::chrono::steady_clock;

class Mover : public Behaviour {
  public:
    float speed = 1.0f;
    vec3 heading{0, 0, 1};
    Object* target = nullptr;
    int ticks = 0;
    static void Reflect(Reflector<Mover>& r) {
        r.field("speed", &Mover::speed).field("heading", &Mover::heading).field("target", &Mover::target);
    }
    void Update() override { ticks += static_cast<int>(speed); }
    Co TickCr() {
        for (;;) {
            ++ticks;
            co_await NextFrame();
        }
    }
};
MUNCH_REGISTER(Mover);

// Only sequences: no per-frame callback of its own, so the World does not list it for Updates.
class Sequencer : public Behaviour {
  public:
    int ticks = 0;
    static void Reflect(Reflector<Sequencer>&) {}
    Co TickCr() {
        for (;;) {
            ++ticks;
            co_await NextFrame();
        }
    }
};
MUNCH_REGISTER(Sequencer);

WorldOptions Quiet() {
    WorldOptions o;
    o.headless = true;
    return o;
}

void RunFrames(benchmark::State& state, World& w, double itemsPerFrame, const char* counter) {
    w.Step(1.0f / 60.0f);  // first frame: Starts
    double ns = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        w.Step(1.0f / 60.0f);
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    }
    state.counters[counter] = ns / (static_cast<double>(state.iterations()) * itemsPerFrame);
    state.counters["frame_us"] = ns / static_cast<double>(state.iterations()) / 1000.0;
}

// One frame: N objects with one behaviour each (Update) and 100 running sequences.
void BM_FrameBehaviours(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    World w(Quiet());
    w.log().echo = false;
    std::vector<Mover*> movers;
    for (int i = 0; i < n; ++i) movers.push_back(w.CreateObject("M")->AddComponent<Mover>());
    for (int i = 0; i < 100; ++i)
        movers[static_cast<size_t>(i * n / 100)]->StartCoroutine(
            movers[static_cast<size_t>(i * n / 100)]->TickCr());
    RunFrames(state, w, n + 100.0, "ns_per_call_or_resume");
}
BENCHMARK(BM_FrameBehaviours)->Arg(1000);

// The two parts alone: Updates only, and sequences only.
void BM_UpdateCallbacks(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    World w(Quiet());
    for (int i = 0; i < n; ++i) w.CreateObject("M")->AddComponent<Mover>();
    RunFrames(state, w, n, "ns_per_callback");
}
BENCHMARK(BM_UpdateCallbacks)->Arg(1000);

void BM_ResumeSequences(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    World w(Quiet());
    for (int i = 0; i < n; ++i) {
        auto* s = w.CreateObject("S")->AddComponent<Sequencer>();
        s->StartCoroutine(s->TickCr());
    }
    RunFrames(state, w, n, "ns_per_resume");
}
BENCHMARK(BM_ResumeSequences)->Arg(100)->Arg(1000);

std::string SceneText(int n) {
    // Built with appends: g++ 12 warns falsely (-Wrestrict) on chains of string + at -O2.
    std::string s = R"({"objects": [)";
    for (int i = 0; i < n; ++i) {
        if (i) s.append(",\n");
        s.append(R"({"name": "Obj)")
            .append(std::to_string(i))
            .append(R"(", "id": "o)")
            .append(std::to_string(i));
        s.append(R"(", "position": [1.5, 0, -2], "rotation": [0, 45, 0], "components": [{"type": "Mover",)");
        s.append(R"( "speed": 1.25, "heading": [0, 0, 1], "target": "@o)")
            .append(std::to_string(i > 0 ? i - 1 : 0));
        s.append(R"("}], "children": [{"name": "Body", "scale": 0.5}]})");
    }
    s.append("]}");
    return s;
}

// Loading a scene of N objects (each with a child and a behaviour with a reference), from text.
void BM_LoadScene(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string text = SceneText(n);
    double ns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<World>(Quiet());
        state.ResumeTiming();
        const auto t0 = Clock::now();
        auto roots = LoadSceneText(*w, text, "bench.json");
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        benchmark::DoNotOptimize(roots.data());
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
    state.counters["ms_per_load"] = ns / static_cast<double>(state.iterations()) / 1e6;
}
BENCHMARK(BM_LoadScene)->Arg(500)->Unit(benchmark::kMillisecond);

// Copying a monster-like template: 9 nodes, 3 behaviours with references inside the tree.
void BM_Instantiate(benchmark::State& state) {
    const int copies = static_cast<int>(state.range(0));
    const std::string tmpl = R"({"objects": [{"name": "Monster", "id": "root", "active": false,
      "components": [{"type": "Mover", "target": "@mouth"}],
      "children": [{"name": "Body", "children": [{"name": "Spine", "children": [{"name": "Head", "children": [
          {"name": "Mouth", "id": "mouth", "components": [{"type": "Mover", "target": "@root"}]}, {"name": "EyeL"}, {"name": "EyeR"}]}]}]},
        {"name": "Trail", "components": [{"type": "Mover", "target": "@root"}]}, {"name": "Label"}]}]})";
    double ns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<World>(Quiet());
        Object* original = LoadSceneText(*w, tmpl, "bench.json")[0];
        state.ResumeTiming();
        const auto t0 = Clock::now();
        for (int i = 0; i < copies; ++i) benchmark::DoNotOptimize(w->Instantiate(*original));
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
    state.counters["us_per_copy"] = ns / (static_cast<double>(state.iterations()) * copies) / 1000.0;
}
BENCHMARK(BM_Instantiate)->Arg(100);

// Freeing a world of N objects (each with a child and an updating behaviour, started): what every
// scene unload pays, and should grow linearly with N.
void BM_WorldTeardown(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    double ns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<World>(Quiet());
        for (int i = 0; i < n; ++i) {
            Object* o = w->CreateObject("M");
            o->AddComponent<Mover>();
            w->CreateObject("Body", o)->AddComponent<Mover>();
        }
        w->Step(1.0f / 60.0f);
        state.ResumeTiming();
        const auto t0 = Clock::now();
        w.reset();
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    }
    state.counters["us_per_object"] = ns / (static_cast<double>(state.iterations()) * 2 * n) / 1000.0;
}
BENCHMARK(BM_WorldTeardown)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// One frame of N updating objects in which 4 are removed and 4 new ones made (the arena's respawns).
void BM_FrameWithRemovals(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    World w(Quiet());
    w.log().echo = false;
    std::vector<Object*> objs;
    for (int i = 0; i < n; ++i) objs.push_back(w.CreateObject("M"));
    for (Object* o : objs) o->AddComponent<Mover>();
    w.Step(1.0f / 60.0f);
    size_t next = 0;
    double ns = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int k = 0; k < 4; ++k) {
            w.Destroy(objs[next]);
            objs[next] = w.CreateObject("M");
            objs[next]->AddComponent<Mover>();
            next = (next + 1) % objs.size();
        }
        w.Step(1.0f / 60.0f);
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    }
    state.counters["frame_us"] = ns / static_cast<double>(state.iterations()) / 1000.0;
}
BENCHMARK(BM_FrameWithRemovals)->Arg(1000)->Arg(10000);

}  // namespace
}  // namespace munch

BENCHMARK_MAIN();
