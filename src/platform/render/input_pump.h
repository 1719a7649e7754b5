// SDL events into the engine's InputState and the application's pause state. Touches and the mouse
// share the primary pointer: the first finger down owns it, the mouse stands for a finger, and SDL's
// synthetic events (a mouse event made from a touch, a touch made from the mouse) are dropped, so one
// physical press is one press. Translation (Handle) is separate from polling so tests feed events.
#pragma once

#include <SDL.h>

#include <functional>
#include <optional>

#include "platform/render/input_state.h"
#include "platform/render/screen.h"

namespace munch {

struct AppEvents {
    bool quit = false;
    bool resized = false;
    bool pauseChanged = false;  // paused flipped during this pump
    bool paused = false;        // focus lost, minimised or in the background
};

class InputPump {
  public:
    InputPump() = default;
    ~InputPump();
    InputPump(const InputPump&) = delete;
    InputPump& operator=(const InputPump&) = delete;

    // Sees every event first (the debug overlay); an event it returns true for goes no further.
    void SetEventFilter(std::function<bool(const SDL_Event&)> filter) { filter_ = std::move(filter); }
    // Drains SDL's queue into `input` and `app` (edges add to what the world has not yet cleared).
    void Poll(const Screen& screen, InputState& input, AppEvents& app);
    // One event; pointer positions are converted to canvas points through `screen`.
    void Handle(const SDL_Event& e, const Screen& screen, InputState& input, AppEvents& app);

    bool paused() const { return !focused_ || minimized_ || background_; }
    static Key KeyFromScancode(SDL_Scancode sc);
    // The controller buttons the engine reads (SDL_GameControllerButton values); none for the rest.
    static std::optional<PadButton> PadFromSdl(int button);

  private:
    void SetPauseFlags(bool focused, bool minimized, bool background, InputState& input, AppEvents& app);
    void ReleaseAll(InputState& input);
    bool focused_ = true, minimized_ = false, background_ = false;
    SDL_GameController* controller_ = nullptr;
    SDL_JoystickID controllerId_ = -1;
    std::function<bool(const SDL_Event&)> filter_;
};

}  // namespace munch
