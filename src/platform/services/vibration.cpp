// SDL haptics behind Vibration. SDL_INIT_HAPTIC succeeds with no device, and SDL_HapticOpen(0)
// then fails cleanly, so a desktop without a rumble device costs one failed lookup per run.
#include "platform/services/vibration.h"

#include <SDL.h>

#include <algorithm>

namespace munch {

Vibration::Vibration(bool useHaptics) : useHaptics_(useHaptics) {
    requests_.reserve(
        64);  // the game vibrates a handful of times per level; keep steady play allocation-free
}

Vibration::~Vibration() {
    if (haptic_) SDL_HapticClose(static_cast<SDL_Haptic*>(haptic_));
    if (subsystemUp_) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
}

void Vibration::OpenHaptics() {
    triedOpen_ = true;
    if (SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) return;
    subsystemUp_ = true;
    if (SDL_NumHaptics() <= 0) return;
    SDL_Haptic* h = SDL_HapticOpen(0);
    if (!h) return;
    if (SDL_HapticRumbleSupported(h) != SDL_TRUE || SDL_HapticRumbleInit(h) != 0) {
        SDL_HapticClose(h);
        return;
    }
    haptic_ = h;
}

void Vibration::Vibrate(std::int64_t milliseconds) {
    requests_.push_back(milliseconds);
    if (!useHaptics_ || milliseconds <= 0) return;
    if (!triedOpen_) OpenHaptics();
    if (!haptic_) return;
    auto length =
        static_cast<Uint32>(std::min<std::int64_t>(milliseconds, 10'000));  // a stuck motor helps nobody
    SDL_HapticRumblePlay(static_cast<SDL_Haptic*>(haptic_), 0.75f, length);
}

}  // namespace munch
