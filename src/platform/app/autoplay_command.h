// `munch autoplay --levels N [--seed S] [--data-dir DIR]`: the bot plays N levels headless through
// the real flow and prints one line per level and a summary. Without --data-dir it plays on a fresh
// temporary folder, so it never touches a player's progress.
#pragma once

#include "platform/app/options.h"

namespace munch {
int RunAutoplayCommand(const AppOptions& options);
}
