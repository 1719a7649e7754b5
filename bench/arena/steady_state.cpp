// Steady-state cost of the standard level (tools/steady_state.h): heap allocations made inside
// World::Step in every frame of play, split into quiet frames and event frames, and the game's own
// heap (bytes handed out by operator new) in play. Prints one line per figure.
//   bench_steady_state [--frames F] [--warmup W] [--seed S] [--content-dir DIR] [--trap-frame K]
#include "tools/steady_state.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "physics/alloc_counter.h"

using namespace munch;

int main(int argc, char** argv) {
    SteadyStateOptions o;  // --trap-frame K: trap on frame K's first allocation
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--frames"))
            o.frames = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--warmup"))
            o.warmup = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--seed"))
            o.seed = std::strtoull(argv[i + 1], nullptr, 10);
        else if (!std::strcmp(argv[i], "--content-dir"))
            o.contentDir = argv[i + 1];
        else if (!std::strcmp(argv[i], "--trap-frame"))
            o.trapFrame = std::atoi(argv[i + 1]);
    }
    o.allocations = test::Allocations;
    o.trap = [](bool on) { test::g_trap = on; };
    o.liveBytes = test::LiveBytes;
    SteadyStateResult r;
    try {
        r = RunSteadyState(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_steady_state: %s\n", e.what());
        return 1;
    }
    for (size_t i = 0; i < r.allocatingQuietFrames.size() && i < 5; ++i)
        std::fprintf(stderr, "bench_steady_state: quiet frame %d allocated (--trap-frame %d finds it)\n",
                     r.allocatingQuietFrames[i], r.allocatingQuietFrames[i]);
    const double mib = 1024.0 * 1024.0;
    std::printf(
        "steady_state frames=%d quiet_frames=%ld quiet_allocs=%ld quiet_frames_allocating=%zu "
        "worst_quiet_frame=%ld\n",
        o.frames, r.quietFrames, r.quietAllocs, r.allocatingQuietFrames.size(), r.worstQuietFrame);
    std::printf(
        "steady_state event_frames=%ld event_allocs=%ld allocs_per_event_frame=%.1f\n", r.eventFrames,
        r.eventAllocs,
        r.eventFrames ? static_cast<double>(r.eventAllocs) / static_cast<double>(r.eventFrames) : 0.0);
    std::printf("heap_in_play_mib=%.2f peak_heap_mib=%.2f (operator new bytes live, world and content)\n",
                static_cast<double>(r.heapInPlayBytes) / mib,
                static_cast<double>(test::PeakLiveBytes()) / mib);
    return 0;
}
