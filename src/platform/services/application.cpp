// Application state; the platform is fixed at compile time.
#include "platform/services/application.h"

#include <algorithm>

#if defined(__APPLE__)
#include <TargetConditionals.h>
#endif

namespace munch {

bool Application::IsIOS() const {
#if defined(__APPLE__) && defined(TARGET_OS_IPHONE) && TARGET_OS_IPHONE
    return true;
#else
    return false;
#endif
}

const char* Application::platformName() const {
#if defined(__ANDROID__)
    return "android";
#elif defined(__APPLE__)
    return IsIOS() ? "ios" : "macos";
#elif defined(_WIN32)
    return "windows";
#else
    return "linux";
#endif
}

int Application::AddPauseListener(PauseListener listener) {
    listeners_.emplace_back(nextId_, std::move(listener));
    return nextId_++;
}

void Application::RemovePauseListener(int id) {
    // Cleared in place rather than erased, so a listener may remove itself while Pump runs.
    for (auto& [lid, fn] : listeners_) {
        if (lid == id) fn = nullptr;
    }
}

void Application::Pump() {
    if (requested_ == paused_) return;
    paused_ = requested_;
    for (std::size_t i = 0; i < listeners_.size(); ++i) {
        if (listeners_[i].second) {
            PauseListener fn = listeners_[i].second;  // a copy: the listener may add or remove listeners
            fn(paused_);
        }
    }
    listeners_.erase(
        std::remove_if(listeners_.begin(), listeners_.end(), [](const auto& l) { return !l.second; }),
        listeners_.end());
}

}  // namespace munch
