// Where the device services report trouble: a sink the caller hands in (the engine's log in the
// game, a vector in tests), so nothing here writes to the terminal behind the engine's back.
// Messages start with the subsystem ("store: ", "events: ") and name the file they concern.
#pragma once

#include <functional>
#include <string>

#include "platform/scene/log.h"

namespace munch {

using ServiceLogSink = std::function<void(LogLevel, const std::string&)>;

// Used when the caller gives no sink: the process's log lines on stderr (WriteLogLine).
ServiceLogSink StderrServiceLog();

}  // namespace munch
