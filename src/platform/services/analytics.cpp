// Analytics stand-in: every call becomes one event-log row and one in-memory record.
#include "platform/services/analytics.h"

#include <string>

namespace munch {

// Appends analytics calls to the event log handed in by the caller, then copies the newest row
// into the service's own records. Initialize sets the flag that ProgressionEvent checks before
// warning.
const char* ToString(ProgressionStatus status) {
    switch (status) {
        case ProgressionStatus::Start:
            return "start";
        case ProgressionStatus::Complete:
            return "complete";
        case ProgressionStatus::Fail:
            return "fail";
    }
    // Reached only by a value outside the three enumerators.
    return "?";
}

// An empty sink is replaced here, so ProgressionEvent can call it without a check.
AnalyticsService::AnalyticsService(EventLog& log, ServiceLogSink sink)
    : log_(log), sink_(sink ? std::move(sink) : StderrServiceLog()) {}

void AnalyticsService::Initialize() {
    initialized_ = true;
    log_.Append("analytics", "initialize", "", "");
    records_.push_back(log_.events().back());
}

void AnalyticsService::ProgressionEvent(ProgressionStatus status, std::string_view label) {
    if (!initialized_ && !warnedEarly_) {
        warnedEarly_ = true;
        sink_(LogLevel::Warning, "analytics: progression event '" + std::string(ToString(status)) +
                                     "' label '" + std::string(label) +
                                     "' sent before Initialize(); recorded anyway");
    }
    log_.Append("analytics", "progression", ToString(status), label);
    // Must follow Append directly, since back() is taken as the row just written.
    records_.push_back(log_.events().back());
    // Start, Fail, Start, Complete on one label adds 2.
    if (status != ProgressionStatus::Start) ++levelEnds_;
}

}  // namespace munch
