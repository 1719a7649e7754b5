// `munch bench-arena`: the whole game frame, headless, on an arena of N monsters built here (one
// player steered by a pilot through the joystick axes, 15 % AI enemies, the rest turtles) with the
// game's real behaviours, navigation, triggers, animators and sequences. The arena keeps its density
// (radius 5, or 5 * sqrt(N / 60) above 60), runs at level index 10 and never ends: every swallowed
// monster is replaced at a random point in the next frame (the level manager's bench switch turns
// off the death sequence and the spawner), by a monster whose swallow is over, taken out of its
// eater and reset, or by a new copy while none is free; so the scene stops growing and a long run
// measures the same frame as a short one. Timing is per whole frame at 1/60 s.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/app/options.h"

namespace munch {

class World;

struct BenchArenaOptions {
    int monsters = 50;
    int frames = 1200;  // timed frames
    int warmup = 120;   // frames run before timing starts
    uint64_t seed = 1;
    std::string contentDir;  // empty: found like the game finds it (animation controllers, puffs)
    std::string dataDir;     // empty: a fresh temporary folder, removed at the end
    // Called after every frame with the world (tests and the allocation counter look in here).
    std::function<void(World&, int frame, bool timed)> afterFrame;
};

struct BenchArenaResult {
    int monsters = 0;
    double medianMs = 0.0;  // per-frame wall time of the timed frames
    double p95Ms = 0.0;
    double eatsPerSecond = 0.0;  // swallows begun per second of game time in the timed frames
    int64_t swallows = 0;        // in the timed frames
    int64_t respawns = 0;        // over the whole run
    int64_t playerRespawns = 0;  // of those, the player's monster
    int64_t copies = 0;          // of those, new copies (no swallowed monster was free to come back)
    float arenaRadius = 0.0f;
    int enemies = 0, turtles = 0;
    std::vector<double> frameMs;  // every timed frame, in order
};

// The arena's radius for N monsters.
float BenchArenaRadius(int monsters);
// Throws std::runtime_error (naming what failed) when the arena cannot be built.
BenchArenaResult RunBenchArena(const BenchArenaOptions& options);
// "N=<n> median_ms=<x> p95_ms=<y> eats_per_s=<z>"
std::string FormatBenchArenaLine(const BenchArenaResult& r);
// The sub-command: prints the line; returns the exit code.
int RunBenchArenaCommand(const AppOptions& options);

}  // namespace munch
