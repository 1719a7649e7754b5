// The analytics service: initialisation and progression events (start, complete, fail with a
// level label). A local stand-in for a remote service: each call is kept in the event log.
#pragma once

#include <string_view>
#include <vector>

#include "platform/services/event_log.h"

namespace munch {

enum class ProgressionStatus { Start, Complete, Fail };
const char* ToString(ProgressionStatus status);  // "start", "complete", "fail"

class AnalyticsService {
  public:
    explicit AnalyticsService(EventLog& log, ServiceLogSink sink = {});

    void Initialize();
    bool initialized() const { return initialized_; }
    // Recorded even before Initialize (with one warning), so a mistake in start-up order shows.
    void ProgressionEvent(ProgressionStatus status, std::string_view label);

    const std::vector<ServiceEvent>& records() const { return records_; }
    // Progression events that ended a level (complete or fail) so far.
    int levelEnds() const { return levelEnds_; }

  private:
    EventLog& log_;
    ServiceLogSink sink_;
    bool initialized_ = false;
    bool warnedEarly_ = false;
    int levelEnds_ = 0;
    std::vector<ServiceEvent> records_;
};

}  // namespace munch
