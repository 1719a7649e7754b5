// The application as the game sees it: the platform (desktop builds are never iOS), the target
// frame rate the frame limiter follows, and pause/resume notifications. The window layer reports
// focus loss, minimising and the mobile background events with NotifyPaused; listeners hear of
// a change from Pump(), at the start of the next frame, never from inside SDL's event handling.
#pragma once

#include <functional>
#include <vector>

namespace munch {

class Application {
  public:
    using PauseListener = std::function<void(bool paused)>;

    bool IsIOS() const;
    const char* platformName() const;

    // Frames per second the loop aims for; 0 or less means the platform's own pace (no limiter).
    int targetFrameRate() const { return targetFrameRate_; }
    void setTargetFrameRate(int fps) { targetFrameRate_ = fps; }

    int AddPauseListener(PauseListener listener);  // returns an id for RemovePauseListener
    void RemovePauseListener(int id);

    void NotifyPaused(bool paused) { requested_ = paused; }
    // Delivers a change of the paused state to every listener, in the order they were added.
    void Pump();
    bool paused() const { return paused_; }

  private:
    int targetFrameRate_ = -1;
    bool paused_ = false;
    bool requested_ = false;
    int nextId_ = 1;
    std::vector<std::pair<int, PauseListener>> listeners_;
};

}  // namespace munch
