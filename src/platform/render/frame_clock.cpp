// Frame clock and limiter; see frame_clock.h.
#include "platform/render/frame_clock.h"

#include <algorithm>

namespace munch {

double FrameClock::Tick(double now) {
    if (paused_) return 0.0;
    const double dt = std::max(0.0, now - last_);
    last_ = now;
    return dt;
}

void FrameClock::SetPaused(bool paused, double now) {
    if (paused == paused_) return;
    paused_ = paused;
    if (paused) {
        pauseStart_ = now;
    } else {
        pausedTotal_ += std::max(0.0, now - pauseStart_);
        last_ = now;  // the next frame measures from the resume, not from before the pause
    }
}

const char* SwapModeName(SwapMode m) {
    switch (m) {
        case SwapMode::AdaptiveVsync:
            return "adaptive vsync";
        case SwapMode::Vsync:
            return "vsync";
        case SwapMode::Immediate:
            return "immediate";
    }
    return "?";
}

void FramePacer::Wait() {
    if (targetFps_ <= 0) return;
    const double period = 1.0 / static_cast<double>(targetFps_);
    const double now = clock_();
    if (next_ < 0.0 || now - next_ > period) {
        next_ = now + period;  // first frame, or we fell behind: do not try to catch up
        return;
    }
    if (next_ > now) sleep_(next_ - now);
    next_ += period;
}

}  // namespace munch
