// Social SDK stand-in. Completions are moved out of the pending list before they run, so a
// callback may call Init or ActivateApp again.
#include "platform/services/social_sdk.h"

#include <algorithm>
#include <utility>

namespace munch {

SocialSdk::SocialSdk(EventLog& log, int initDelayFrames)
    : log_(log), initDelayFrames_(std::max(1, initDelayFrames)) {}

void SocialSdk::Init(std::function<void()> onInitComplete) {
    log_.Append("social", "init", "", "");
    records_.push_back(log_.events().back());
    pending_.push_back(PendingInit{std::move(onInitComplete), initDelayFrames_});
}

void SocialSdk::ActivateApp() {
    log_.Append("social", "activate-app", initialized_ ? "sent" : "not-initialized", "");
    records_.push_back(log_.events().back());
}

void SocialSdk::Pump() {
    if (pending_.empty()) return;
    due_.clear();
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (--it->pumpsLeft <= 0) {
            due_.push_back(std::move(*it));
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    // A callback that calls Init adds to pending_, never to due_, so this loop stays valid.
    for (PendingInit& p : due_) {
        initialized_ = true;
        log_.Append("social", "init-complete", "", "");
        records_.push_back(log_.events().back());
        if (p.callback) p.callback();
    }
    due_.clear();
}

}  // namespace munch
