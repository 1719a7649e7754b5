// The social and advertising SDK stand-in: Init with a completion callback, IsInitialized and
// app-activation reports. Like the real SDK the completion is asynchronous: it never runs inside
// Init, but from Pump() (once per frame, at the start of the frame) at least one frame later.
#pragma once

#include <functional>
#include <vector>

#include "platform/services/event_log.h"

namespace munch {

class SocialSdk {
  public:
    // initDelayFrames: how many Pump() calls after Init the completion arrives (at least 1).
    explicit SocialSdk(EventLog& log, int initDelayFrames = 1);

    void Init(std::function<void()> onInitComplete);
    bool IsInitialized() const { return initialized_; }
    // Reported as "sent" once initialised, "not-initialized" before (the real SDK drops those).
    void ActivateApp();
    // Delivers completions that are due. Called by the frame loop, never by game code.
    void Pump();

    const std::vector<ServiceEvent>& records() const { return records_; }
    bool initPending() const { return !pending_.empty(); }

  private:
    struct PendingInit {
        std::function<void()> callback;
        int pumpsLeft;
    };

    EventLog& log_;
    int initDelayFrames_;
    bool initialized_ = false;
    std::vector<PendingInit> pending_;
    std::vector<PendingInit> due_;  // reused by Pump so delivering does not allocate
    std::vector<ServiceEvent> records_;
};

}  // namespace munch
