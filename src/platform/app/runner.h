// Running the game: headless (fixed frame time, scripted input) or in a window (SDL events, vsync or
// the limiter, pause on focus loss), with the --script, --record, --replay, --dump, --screenshot and
// --frames options. Returns the process exit code; every failure prints one message naming what
// failed (a bad scene file, a bad script, no GL context) and returns non-zero.
#pragma once

#include "platform/app/options.h"

namespace munch {

int RunGame(const AppOptions& options);

// The world options a command line asks for (data folder resolved, seed, size, dev).
struct PlatformOptions;
PlatformOptions PlatformOptionsFrom(const AppOptions& options, bool windowed);

}  // namespace munch
