// Steady-state cost of the standard level (scene 0 of the game's content, level 4 so no onboarding
// redirect), headless at 1/60 s: heap allocations made inside World::Step in every frame of play,
// split into quiet frames and frames where something happened that creates objects (a swallow
// begins or ends, a monster evolves and gets its puff, the spawner adds a turtle); and the game's
// own heap (bytes handed out by operator new) in play. Prints one line per figure.
// The frame after a spawn counts as an event frame too: that is when the new monster starts.
//   bench_steady_state [--frames F] [--warmup W] [--seed S] [--content-dir DIR]
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "arena/alloc_hook.h"
#include "platform/app/platform.h"
#include "platform/scene/component.h"
#include "platform/scene/registry.h"
#include "platform/scene/world.h"
#include "platform/services/services_system.h"

namespace fs = std::filesystem;
using namespace munch;

namespace {

struct MonsterState {
    bool dead = false;
    bool active = false;
    int evolution = 0;
};

// What every monster looks like now; filled outside the counted window.
void Snapshot(World& w, const TypeInfo& pc, std::map<const Component*, MonsterState>& out) {
    const FieldInfo* dead = pc.FindField("isDead");
    const FieldInfo* evo = pc.FindField("currentEvolution");
    out.clear();
    w.ForEachObject([&](Object& o) {
        for (const auto& c : o.components()) {
            if (c->typeInfo() != &pc) continue;
            MonsterState s;
            s.dead = *static_cast<bool*>(dead->access(c.get()));
            s.evolution = *static_cast<int*>(evo->access(c.get()));
            s.active = o.activeInHierarchy();
            out[c.get()] = s;
        }
    });
}

bool SomethingHappened(const std::map<const Component*, MonsterState>& before,
                       const std::map<const Component*, MonsterState>& after) {
    if (before.size() != after.size()) return true;
    for (const auto& [c, s] : after) {
        auto it = before.find(c);
        if (it == before.end()) return true;
        if (it->second.dead != s.dead || it->second.active != s.active || it->second.evolution != s.evolution)
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 1800, warmup = 300, trapFrame = -1;  // --trap-frame K: trap on frame K's first allocation
    uint64_t seed = 1;
    std::string content;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--frames"))
            frames = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--warmup"))
            warmup = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--seed"))
            seed = std::strtoull(argv[i + 1], nullptr, 10);
        else if (!std::strcmp(argv[i], "--content-dir"))
            content = argv[i + 1];
        else if (!std::strcmp(argv[i], "--trap-frame"))
            trapFrame = std::atoi(argv[i + 1]);
    }
    std::string tmpl = (fs::temp_directory_path() / "munch-steady-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return 1;
    const long heapBeforeWorld = bench::LiveBytes();
    PlatformOptions p;
    p.world.contentDir = content;
    p.world.dataDir = tmpl;
    p.world.seed = seed;
    auto world = CreateWorld(p);
    world->log().echo = false;
    world->MakeCurrent();
    world->system<ServicesSystem>()->store.SetInt("CurrentLevel", 4);
    world->LoadSceneNow(0);
    const TypeInfo* pc = FindType("PlayerController");
    const TypeInfo* gm = FindType("GameManager");
    if (!pc || !gm || !gm->instance || !gm->instance()) {
        std::fprintf(stderr, "bench_steady_state: scene 0 has no GameManager / PlayerController\n");
        return 1;
    }
    const float dt = 1.0f / 60.0f;
    world->Step(dt);
    gm->FindOp("TapToPlay")->call(gm->instance(), OpArg{});

    std::map<const Component*, MonsterState> before, after;
    long quietFrames = 0, quietAllocs = 0, quietFramesAllocating = 0, eventFrames = 0, eventAllocs = 0;
    long worstQuiet = 0;
    bool startsDue = false;
    InputState& in = world->input();
    for (int f = 0; f < warmup + frames; ++f) {
        // A thumb that circles slowly: the player keeps moving and turning, as in play.
        const float a = 0.004f * static_cast<float>(f);
        in.injectedAxes = vec2(std::sin(a), std::cos(a));
        in.injectedAxesActive = true;
        const bool counted = f >= warmup;
        if (counted) Snapshot(*world, *pc, before);
        const long a0 = bench::Allocations();
        bench::g_trap = f == trapFrame;
        world->Step(dt);
        bench::g_trap = false;
        const long made = bench::Allocations() - a0;
        if (!counted) continue;
        Snapshot(*world, *pc, after);
        // A monster made in one frame starts (and begins its waypoint sequence) in the next.
        const bool spawned = after.size() > before.size();
        const bool event = SomethingHappened(before, after) || startsDue;
        startsDue = spawned;
        if (event) {
            ++eventFrames;
            eventAllocs += made;
        } else {
            ++quietFrames;
            quietAllocs += made;
            if (made && ++quietFramesAllocating <= 5)
                std::fprintf(
                    stderr,
                    "bench_steady_state: quiet frame %d made %ld allocations (--trap-frame %d finds them)\n",
                    f, made, f);
            worstQuiet = std::max(worstQuiet, made);
        }
    }
    const double mib = 1024.0 * 1024.0;
    std::printf(
        "steady_state frames=%d quiet_frames=%ld quiet_allocs=%ld quiet_frames_allocating=%ld "
        "worst_quiet_frame=%ld\n",
        frames, quietFrames, quietAllocs, quietFramesAllocating, worstQuiet);
    std::printf("steady_state event_frames=%ld event_allocs=%ld allocs_per_event_frame=%.1f\n", eventFrames,
                eventAllocs,
                eventFrames ? static_cast<double>(eventAllocs) / static_cast<double>(eventFrames) : 0.0);
    std::printf("heap_in_play_mib=%.2f peak_heap_mib=%.2f (operator new bytes live, world and content)\n",
                static_cast<double>(bench::LiveBytes() - heapBeforeWorld) / mib,
                static_cast<double>(bench::PeakLiveBytes()) / mib);
    world.reset();
    fs::remove_all(tmpl);
    return 0;
}
