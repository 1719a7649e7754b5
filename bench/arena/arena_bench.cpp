// The arena benchmark's whole frame in Google Benchmark form, so it sits with the module benchmarks:
// BM_ArenaFrame/N runs `munch bench-arena --monsters N` once per repetition and reports its median
// and 95th-percentile frame time and swallows per second of game time as counters.
#include <benchmark/benchmark.h>

#include "tools/bench_arena.h"

namespace {

void BM_ArenaFrame(benchmark::State& state) {
    munch::BenchArenaOptions o;
    o.monsters = static_cast<int>(state.range(0));
    o.frames = 600;
    o.warmup = 120;
    munch::BenchArenaResult r;
    for (auto _ : state) {
        r = munch::RunBenchArena(o);
        state.SetIterationTime(r.medianMs / 1000.0);
    }
    state.counters["median_ms"] = r.medianMs;
    state.counters["p95_ms"] = r.p95Ms;
    state.counters["eats_per_s"] = r.eatsPerSecond;
    state.counters["us_per_monster"] = 1000.0 * r.medianMs / static_cast<double>(o.monsters);
}
BENCHMARK(BM_ArenaFrame)
    ->Arg(50)
    ->Arg(500)
    ->Arg(2000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
