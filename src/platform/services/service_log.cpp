// Default sink for service messages when the engine has not given its own log.
#include "platform/services/service_log.h"

namespace munch {

ServiceLogSink StderrServiceLog() {
    return [](LogLevel level, const std::string& message) { WriteLogLine(level, message); };
}

}  // namespace munch
