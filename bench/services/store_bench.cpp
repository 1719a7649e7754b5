// Cost of the store's operations. A write is one WAL commit with synchronous=FULL, so it measures
// the disk's fsync as much as our code: run it on the filesystem that matters (MUNCH_BENCH_DIR,
// default: the temp folder) and read the label, which names the folder used.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/services/store.h"

namespace {

namespace fs = std::filesystem;

struct BenchDir {
    fs::path path;
    BenchDir() {
        const char* base = std::getenv("MUNCH_BENCH_DIR");
        std::string tmpl =
            ((base && *base) ? fs::path(base) : fs::temp_directory_path()).string() + "/munch-bench-XXXXXX";
        if (!::mkdtemp(tmpl.data())) std::abort();
        path = tmpl;
    }
    ~BenchDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

void Quiet(munch::LogLevel, const std::string&) {}

// One durable SetInt: the value survives SIGKILL when the call returns.
void BM_StoreWrite(benchmark::State& state) {
    BenchDir dir;
    munch::Store store(dir.path, Quiet);
    int v = 0;
    for (auto _ : state) store.SetInt("Coins", ++v);
    state.SetLabel(dir.path.parent_path().string());
    state.counters["writes_ok"] = store.allWritten() ? 1 : 0;
}
BENCHMARK(BM_StoreWrite)->Unit(benchmark::kMillisecond);

// A group of N writes that land together (one commit, one sync).
void BM_StoreGroupWrite(benchmark::State& state) {
    BenchDir dir;
    munch::Store store(dir.path, Quiet);
    const int n = static_cast<int>(state.range(0));
    int v = 0;
    for (auto _ : state) {
        store.Transaction([&] {
            for (int i = 0; i < n; ++i) store.SetInt("Key" + std::to_string(i), ++v);
        });
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StoreGroupWrite)->Arg(9)->Unit(benchmark::kMillisecond);

// A read as the game makes it every frame (the sound and vibration switches): memory only.
void BM_StoreRead(benchmark::State& state) {
    BenchDir dir;
    munch::Store store(dir.path, Quiet);
    for (int i = 0; i < static_cast<int>(state.range(0)); ++i) store.SetInt("Key" + std::to_string(i), i);
    store.SetInt("Vibrations", 0);
    for (auto _ : state) benchmark::DoNotOptimize(store.GetInt("Vibrations"));
}
BENCHMARK(BM_StoreRead)->Arg(9)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
