// `munch autoplay --levels N [--seed S] [--data-dir DIR]`: the bot plays N levels headless through
// the real flow and prints one line per level and a summary. Without --data-dir it plays on a fresh
// temporary folder, so it never touches a player's progress.
#pragma once

#include "platform/app/options.h"
#include "platform/app/runner.h"
#include "tools/bot.h"

namespace munch {
int RunAutoplayCommand(const AppOptions& options);
// The bot's run from the command line's levels, seed, content and data folders and start scene
// (also what each balance worker plays).
AutoplayOptions AutoplayOptionsFrom(const AppOptions& options);
// The --bot player of RunGame: the autoplay bot on the run's world.
FramePlayerFactory AutoplayBotPlayer();
}  // namespace munch
