// The device's vibration. Every request that reaches it is recorded (tests, the dump, the debug
// overlay); the actual buzz goes to the first SDL haptic device when one exists. Haptics are
// opened on the first request, and a machine without them simply records.
#pragma once

#include <cstdint>
#include <vector>

namespace munch {

class Vibration {
  public:
    // useHaptics false (headless, tests) never touches SDL.
    explicit Vibration(bool useHaptics = false);
    ~Vibration();
    Vibration(const Vibration&) = delete;
    Vibration& operator=(const Vibration&) = delete;

    // Vibrates for `milliseconds`; 0 or less is recorded but does not buzz.
    void Vibrate(std::int64_t milliseconds);

    const std::vector<std::int64_t>& requests() const { return requests_; }  // milliseconds, in order
    void ClearRequests() { requests_.clear(); }
    // Whether a haptic device was found (known after the first request).
    bool hasDevice() const { return haptic_ != nullptr; }

  private:
    void OpenHaptics();

    bool useHaptics_;
    bool triedOpen_ = false;
    bool subsystemUp_ = false;
    void* haptic_ = nullptr;  // SDL_Haptic*, kept opaque so game code never sees SDL
    std::vector<std::int64_t> requests_;
};

}  // namespace munch
