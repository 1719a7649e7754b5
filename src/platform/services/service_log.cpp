// Default sink for service messages when the engine has not given its own log.
#include "platform/services/service_log.h"

#include <cstdio>

namespace munch {

const char* ToString(ServiceLogLevel level) {
    switch (level) {
        case ServiceLogLevel::Info:
            return "info";
        case ServiceLogLevel::Warning:
            return "warning";
        case ServiceLogLevel::Error:
            return "error";
    }
    return "?";
}

ServiceLogSink StderrServiceLog() {
    return [](ServiceLogLevel level, const std::string& message) {
        std::fprintf(stderr, "munch %s: %s\n", ToString(level), message.c_str());
    };
}

}  // namespace munch
