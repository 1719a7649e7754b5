// `munch stats`: the analytics event log as a funnel, per level: how many times it was started,
// completed and failed, across every run recorded in the data folder.
#pragma once

#include <map>
#include <string>

#include "platform/app/options.h"

namespace munch {

struct LevelFunnel {
    int starts = 0, completes = 0, fails = 0;
};
// Level label (the level number as the game sent it) -> counts, ordered by level number.
struct Funnel {
    std::map<long long, LevelFunnel> levels;
    int runs = 0;
};

// Reads <dataDir>/events.db; false with `error` set when it cannot be read.
bool ReadFunnel(const std::string& dataDir, Funnel& out, std::string& error);
std::string FormatFunnel(const Funnel& funnel);
int RunStats(const AppOptions& options);

}  // namespace munch
