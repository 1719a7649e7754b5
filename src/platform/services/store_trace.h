// A trace of the writes that reach the store's file, for the kill test: "begin" before each commit
// and "done" once it returned, appended with one write(2) per line and no user-space buffer, so a
// SIGKILL never leaves a returned write untraced. The checker replays it against the file.
// Line format: `begin|done <cleared 0|1> [key=i:<int>|key=f:<float %.9g>]...`
#pragma once

#include <filesystem>
#include <string>

#include "platform/services/store.h"

namespace munch {

// Starts tracing `store` into `file` (appended). Returns false with `error` set when the file
// cannot be opened; the store works the same either way.
bool TraceStoreWrites(Store& store, const std::filesystem::path& file, std::string* error);

}  // namespace munch
