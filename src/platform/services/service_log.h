// Where the device services report trouble: a sink the caller hands in (the engine's log in the
// game, a vector in tests), so nothing here writes to the terminal behind the engine's back.
// Messages start with the subsystem ("store: ", "events: ") and name the file they concern.
#pragma once

#include <functional>
#include <string>

namespace munch {

enum class ServiceLogLevel { Info, Warning, Error };

using ServiceLogSink = std::function<void(ServiceLogLevel, const std::string&)>;

const char* ToString(ServiceLogLevel level);

// Used when the caller gives no sink: one line per message on stderr.
ServiceLogSink StderrServiceLog();

}  // namespace munch
