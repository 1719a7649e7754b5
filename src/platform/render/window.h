// The game's window: SDL2 with an OpenGL 3.3 core context, or OpenGL ES 3.0 where that is what the
// driver offers. Portrait by default, resizable, high-DPI (draws at the drawable size, the canvas stays
// in points), full-screen toggle. No usable context is one error naming every attempt; the app then
// suggests --headless. Frame pacing: adaptive vsync, else vsync, else the limiter alone; and never
// more than two frames in flight (a fence per frame), whether the driver throttles its swaps or not.
#pragma once

#include <memory>
#include <string>

#include "platform/render/frame_clock.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/screen.h"

struct SDL_Window;

namespace munch {

struct WindowOptions {
    vec2 sizePoints{720.0f, 1280.0f};  // --size
    std::string title = "Munch Arena";
    bool fullscreen = false;
    bool hidden = false;  // tests and benchmarks on a display they should not disturb
    bool vsync = true;    // false: swap immediately (benchmarks)
    int targetFps = 60;   // limiter; <= 0 = unlimited
    // Multisample anti-aliasing: kAutoSamples takes 4 samples on a hardware renderer and none on a
    // software one (where they cost too much of the frame); 0 is off; N asks for N samples.
    static constexpr int kAutoSamples = -1;
    int multisample = kAutoSamples;
    int maxFramesInFlight = 2;  // frames queued ahead of the GPU before Present waits
};

class Window {
  public:
    // Initialises SDL video and creates the window and context; throws std::runtime_error with the
    // video driver and each context attempt on failure.
    static std::unique_ptr<Window> Create(const WindowOptions& options);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    GlRenderer& renderer() { return *renderer_; }
    // Updates a screen record from the current window and drawable sizes; whether they changed.
    bool RefreshScreen(Screen& screen) const;
    // Swaps the buffers, then paces the frame.
    void Present();
    void ToggleFullscreen();
    // Makes this window's GL context the current one (another window's may be, in tests).
    void MakeCurrent();
    void SetTargetFps(int fps) { pacer_.SetTargetFps(fps); }

    SwapMode swapMode() const { return swapMode_; }
    const std::string& contextDescription() const { return contextDescription_; }
    const std::string& videoDriver() const { return videoDriver_; }
    SDL_Window* sdlWindow() const { return window_; }
    void* glContext() const { return context_; }
    glm::ivec2 drawableSize() const;

  private:
    Window();
    WindowOptions options_;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    std::unique_ptr<GlRenderer> renderer_;
    FramePacer pacer_;
    SwapMode swapMode_ = SwapMode::Immediate;
    std::string contextDescription_;
    std::string videoDriver_;
    bool fullscreen_ = false;
};

// Seconds since SDL started (monotonic); 0 before SDL_Init.
double NowSeconds();
// Writes RGBA rows (top-down) to a PNG; throws naming the path on failure.
void WritePng(const std::string& path, const std::vector<uint8_t>& rgba, glm::ivec2 size);

}  // namespace munch
