// Running the game: headless (fixed frame time, scripted input) or in a window (SDL events, vsync or
// the limiter, pause on focus loss), with the --script, --record, --replay, --dump, --screenshot and
// --frames options. Returns the process exit code; every failure prints one message naming what
// failed (a bad scene file, a bad script, no GL context) and returns non-zero.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/app/options.h"

namespace munch {

class World;

// A player the game supplies for --bot: Think() runs before every frame's step, as a hand would act.
class FramePlayer {
  public:
    virtual ~FramePlayer() = default;
    virtual void Think() = 0;
};
using FramePlayerFactory = std::function<std::unique_ptr<FramePlayer>(World& world, uint64_t seed)>;

// What a test may do inside a run: `beforeFrame` is called at the start of every frame, before that
// frame's inputs are read (a virtual gamepad's buttons set there reach the game through SDL's
// events like a real one's).
struct RunHooks {
    std::function<void(World&, int64_t frame)> beforeFrame;
};

// `bot` makes the --bot player; without one, --bot is refused with a message.
int RunGame(const AppOptions& options, const FramePlayerFactory& bot = {}, const RunHooks& hooks = {});

// The world options a command line asks for (data folder resolved, seed, size, dev).
struct PlatformOptions;
PlatformOptions PlatformOptionsFrom(const AppOptions& options, bool windowed);

}  // namespace munch
