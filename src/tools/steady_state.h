// Steady state of the standard level (scene 0 of the game's content, level 4 so no onboarding
// redirect), headless at 1/60 s, a thumb circling on the stick: the heap allocations made inside
// World::Step in every frame of play, split into quiet frames and event frames (a swallow begins or
// ends, a monster evolves and gets its puff, the spawner adds a turtle: those create objects; the
// frame after a spawn counts too, when the new monster starts). The allocation counter belongs to
// the caller's binary, which replaces operator new.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace munch {

struct SteadyStateOptions {
    int frames = 1800;  // counted frames
    int warmup = 300;   // frames played before counting
    unsigned long long seed = 1;
    std::string contentDir;             // empty: found like the game finds it
    std::string dataDir;                // empty: a fresh temporary folder, removed at the end
    std::function<long()> allocations;  // the binary's count of operator new calls so far
    std::function<long()> liveBytes;    // optional: bytes operator new holds now
    // Called with true before the frame the caller wants to trap in (trapFrame) and false after.
    int trapFrame = -1;
    std::function<void(bool)> trap;
};

struct SteadyStateResult {
    long quietFrames = 0, quietAllocs = 0, worstQuietFrame = 0;
    std::vector<int> allocatingQuietFrames;  // frame numbers (warm-up included)
    long eventFrames = 0, eventAllocs = 0;
    long heapInPlayBytes = 0;  // liveBytes at the end of play less before the world was made
};

// Throws std::runtime_error (naming what is missing) when the level cannot be set up.
SteadyStateResult RunSteadyState(const SteadyStateOptions& options);

}  // namespace munch
