// The standard level played headless, its frames sorted into quiet and event frames by what the
// monsters did, with the allocations of each counted through the caller's counter.
#include "tools/steady_state.h"

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>

#include "flow/game_manager.h"
#include "flow/stored_keys.h"
#include "monsters/player_controller.h"
#include "platform/app/platform.h"
#include "platform/scene/world.h"
#include "platform/services/services_system.h"
#include "tools/temp_data_dir.h"

namespace munch {

namespace {

namespace fs = std::filesystem;

// Plays one level under a scripted stick and charges the allocations of each World::Step to either
// the quiet or the event total. RunSteadyState sets up the world, taps to play and runs the
// warm-up; from then on it takes a Snapshot on both sides of each step and lets SomethingHappened
// compare the two. The monsters' component addresses serve as their identity between the
// snapshots.
struct MonsterState {
    bool dead = false;
    bool active = false;
    int evolution = 0;
};

// What every monster looks like now; taken outside the counted window.
void Snapshot(World& w, std::map<const PlayerController*, MonsterState>& out) {
    out.clear();
    w.ForEachObject([&](Object& o) {
        for (const auto& c : o.components()) {
            auto* pc = dynamic_cast<const PlayerController*>(c.get());
            if (!pc) continue;
            out[pc] = MonsterState{pc->isDead, o.activeInHierarchy(), pc->currentEvolution};
        }
    });
}

// The size check catches a monster added or removed; the lookup catches one leaving and another
// arriving in the same step, where the count stays equal. The keys are compared but not
// dereferenced, because a monster in `before` may be gone by now.
bool SomethingHappened(const std::map<const PlayerController*, MonsterState>& before,
                       const std::map<const PlayerController*, MonsterState>& after) {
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

SteadyStateResult RunSteadyState(const SteadyStateOptions& o) {
    // Declared before the world, so it is destroyed after it and the folder is removed only once
    // the world is gone.
    std::unique_ptr<TempDataDir> temp;
    if (o.dataDir.empty()) temp = std::make_unique<TempDataDir>("munch-steady");
    const long heapBefore = o.liveBytes ? o.liveBytes() : 0;
    PlatformOptions p;
    p.world.contentDir = o.contentDir;
    p.world.dataDir = temp ? temp->path.string() : o.dataDir;
    p.world.seed = o.seed;
    std::unique_ptr<World> world = CreateWorld(p);
    world->log().echo = false;
    world->MakeCurrent();
    if (auto* services = world->system<ServicesSystem>())
        WriteStored(services->store, keys::kCurrentLevel, 4);
    world->LoadSceneNow(0);
    GameManager* gm = GameManager::Instance;
    if (!gm) throw std::runtime_error("steady state: scene 0 has no GameManager");
    const float dt = 1.0f / 60.0f;
    world->Step(dt);
    gm->TapToPlay();

    SteadyStateResult r;
    std::map<const PlayerController*, MonsterState> before, after;
    bool startsDue = false;
    InputState& in = world->input();
    auto count = [&o] { return o.allocations ? o.allocations() : 0L; };
    for (int f = 0; f < o.warmup + o.frames; ++f) {
        // A thumb that circles slowly: the player keeps moving and turning, as in play.
        const float a = 0.004f * static_cast<float>(f);
        // The axes keep length 1 while the angle grows 0.004 rad a frame, so a full circle takes
        // about 1571 frames, or 26 s of game time.
        in.injectedAxes = vec2(std::sin(a), std::cos(a));
        in.injectedAxesActive = true;
        const bool counted = f >= o.warmup;
        if (counted) Snapshot(*world, before);
        // Read after the first snapshot, and read again before the second, because filling the
        // maps allocates too and would be charged to the frame.
        const long a0 = count();
        // trapFrame counts from the first warm-up frame: with a warm-up of 300, frame 300 is the
        // first counted one. The default of -1 matches no frame.
        const bool trapped = f == o.trapFrame && o.trap;
        if (trapped) o.trap(true);
        world->Step(dt);
        if (trapped) o.trap(false);
        const long made = count() - a0;
        if (!counted) continue;
        Snapshot(*world, after);
        const bool spawned = after.size() > before.size();
        const bool event = SomethingHappened(before, after) || startsDue;
        // Set after `event` is worked out, so it marks the following frame: a spawn in frame 500
        // makes both 500 and 501 event frames.
        startsDue = spawned;
        if (event) {
            ++r.eventFrames;
            r.eventAllocs += made;
        } else {
            ++r.quietFrames;
            r.quietAllocs += made;
            if (made) r.allocatingQuietFrames.push_back(f);
            r.worstQuietFrame = std::max(r.worstQuietFrame, made);
        }
    }
    // Read while the world is still alive, so this is what a running level holds, not what is left
    // after shutdown.
    if (o.liveBytes) r.heapInPlayBytes = o.liveBytes() - heapBefore;
    return r;
}

}  // namespace munch
