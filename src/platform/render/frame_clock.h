// Frame time and pacing, kept free of SDL so tests drive them with made-up clocks.
// FrameClock turns wall-clock readings into frame deltas and drops the time spent paused, so a resume
// never produces one giant frame. FramePacer sleeps to the app's target rate when vsync cannot.
#pragma once

#include <cstdint>
#include <functional>

namespace munch {

class FrameClock {
  public:
    explicit FrameClock(double nowSeconds = 0.0) : last_(nowSeconds) {}
    // Real seconds since the previous Tick, not counting paused time; 0 while paused.
    double Tick(double nowSeconds);
    // Pausing stops the clock; resuming restarts it from `nowSeconds`, discarding the pause.
    void SetPaused(bool paused, double nowSeconds);
    bool paused() const { return paused_; }
    double pausedSeconds() const { return pausedTotal_; }  // all time discarded so far

  private:
    double last_;
    double pauseStart_ = 0.0;
    double pausedTotal_ = 0.0;
    bool paused_ = false;
};

// How frames are paced: the swap waits for the display (adaptive or plain vsync), or a limiter
// sleeps to the target rate. The limiter also runs under vsync when a target is set, because some
// drivers accept a swap interval and do not honour it (Xvfb, the offscreen driver).
enum class SwapMode : uint8_t { AdaptiveVsync, Vsync, Immediate };
const char* SwapModeName(SwapMode m);

class FramePacer {
  public:
    using Clock = std::function<double()>;
    using Sleep = std::function<void(double seconds)>;
    FramePacer(Clock clock, Sleep sleep) : clock_(std::move(clock)), sleep_(std::move(sleep)) {}
    void SetTargetFps(int fps) { targetFps_ = fps; }  // <= 0: no limit
    int targetFps() const { return targetFps_; }
    // Called right after the swap: waits until the next frame's slot.
    void Wait();

  private:
    Clock clock_;
    Sleep sleep_;
    int targetFps_ = 60;
    double next_ = -1.0;
};

}  // namespace munch
