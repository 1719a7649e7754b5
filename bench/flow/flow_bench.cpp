// Flow figures: a frame of the level fixture in play with the camera following (the flow's own
// per-frame cost: win test, camera blends, the player's step; container sizes do not enter it), and
// one spawn with N waypoints all in view, the worst case of the placement (four projections and five
// draws) plus the template copy.
#include <benchmark/benchmark.h>

#include "flow/stored_keys.h"
#include "flow_fixture.h"

namespace munch {
namespace {

// Built with += : g++ 12 gives a false -Wrestrict on "literal" + std::to_string(i) in Release.
std::string Name(const char* prefix, int i) {
    std::string s(prefix);
    s += std::to_string(i);
    return s;
}

nlohmann::json Fixture(int turtles, int waypoints, bool camAtOrigin) {
    nlohmann::json s = test::LevelScene();
    for (auto& o : s["objects"]) {
        if (o["name"] == "Turtles") {
            o["children"] = nlohmann::json::array();
            for (int i = 0; i < turtles; ++i) o["children"].push_back({{"name", Name("T", i)}});
        }
        if (o["name"] == "Main Camera" && camAtOrigin) {
            o["position"] = {0, 0, 0};
            o["rotation"] = {0, 0, 0};
        }
        if (o["name"] == "Wavepoints") {
            o["children"] = nlohmann::json::array();
            for (int i = 0; i < waypoints; ++i)
                o["children"].push_back(
                    {{"name", Name("W", i)}, {"id", Name("wp", i)}, {"position", {0.01 * i, 0, 5}}});
        }
    }
    nlohmann::json& lm = s["objects"][0]["components"][1];
    lm["wavepoints"] = nlohmann::json::array();
    for (int i = 0; i < waypoints; ++i) lm["wavepoints"].push_back(Name("@wp", i));
    return s;
}

void BM_FlowFrame(benchmark::State& state) {
    test::TempDir data;
    test::FlowWorld f(data.path());
    f.LoadLevel(Fixture(4, 4, false), "bench_frame");
    f.Step();
    f.Press("/Canvas/StartPanel/TapToPlay");
    for (auto _ : state) f.Step();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FlowFrame);

void BM_InstantiateTimeMonster(benchmark::State& state) {
    test::TempDir data;
    test::FlowWorld f(data.path());
    f.LoadLevel(Fixture(4, static_cast<int>(state.range(0)), true), "bench_spawn");
    f.Step();
    LevelManager& lm = f.lm();
    Object* turtles = LevelManagerAccess::turtleAIParent(lm);
    int made = 0;
    for (auto _ : state) {
        lm.InstantiateTimeMonster();
        ++made;
        if (made % 256 == 0) {
            // Keep the container small so the figure is one spawn, not a growing scene.
            state.PauseTiming();
            while (turtles->childCount() > 4) {
                Object* last = turtles->children().back();
                last->SetParent(nullptr);
                f.world().Destroy(last);
            }
            f.Step();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InstantiateTimeMonster)->Arg(4)->Arg(64);

}  // namespace
}  // namespace munch

BENCHMARK_MAIN();
