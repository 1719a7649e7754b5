// Window and context creation; see window.h. SDL_GetError keeps stale messages (udev on start-up),
// so it is cleared before each call whose error we report.
#include "platform/render/window.h"

#include <SDL.h>
#include <dlfcn.h>
#include <epoxy/gl.h>
#include <link.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "platform/render/font.h"

namespace munch {

double NowSeconds() {
    static const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    return static_cast<double>(SDL_GetPerformanceCounter()) / freq;
}

namespace {
void SleepSeconds(double s) {
    // SDL_Delay has millisecond steps; sleep most of the way, then yield until the deadline.
    const double until = NowSeconds() + s;
    if (s > 0.002) SDL_Delay(static_cast<Uint32>((s - 0.0015) * 1000.0));
    while (NowSeconds() < until) std::this_thread::yield();
}
// Mesa's EGL unloads its DRI driver when the last display closes, leaving the driver's process-wide
// caches unreachable; LeakSanitizer then reports them from an unnamed module, which no suppression
// can match. Keeping the driver resident for the process makes them reachable again, and a second
// window (tests, a context lost and remade) skips reloading it.
void KeepGlDriverResident() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            const size_t n = name ? std::strlen(name) : 0;
            if (n > 7 && std::strcmp(name + n - 7, "_dri.so") == 0)
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);  // handle deliberately kept
            return 0;
        },
        nullptr);
}
}  // namespace

Window::Window() : pacer_(NowSeconds, SleepSeconds) {}

std::unique_ptr<Window> Window::Create(const WindowOptions& opt) {
    Font::PreloadDefault();                         // the atlas bakes while SDL and the driver start
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // touches stay touches: one press per finger
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
    SDL_ClearError();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) {
        const char* drv = SDL_getenv("SDL_VIDEODRIVER");
        throw std::runtime_error(std::string("render/window: SDL could not start video (SDL_VIDEODRIVER=") +
                                 (drv ? drv : "unset") + "): " + SDL_GetError() +
                                 "; without a display use SDL_VIDEODRIVER=offscreen, or --headless");
    }
    std::unique_ptr<Window> w(new Window());
    w->options_ = opt;
    w->videoDriver_ = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "?";

    // Keep the phone shape when the desktop is smaller than the asked-for size.
    vec2 size = opt.sizePoints;
    // The offscreen driver reports a made-up display; its windows can have any size.
    SDL_Rect usable;
    const bool realDisplay = w->videoDriver_ != "offscreen" && w->videoDriver_ != "dummy";
    if (realDisplay && !opt.fullscreen && SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 &&
        usable.h > 0) {
        const float fit = std::min({1.0f, static_cast<float>(usable.w) * 0.95f / size.x,
                                    static_cast<float>(usable.h) * 0.92f / size.y});
        size *= fit;
    }

    struct Attempt {
        const char* name;
        int profile, major, minor;
    };
    const Attempt attempts[] = {{"OpenGL 3.3 core", SDL_GL_CONTEXT_PROFILE_CORE, 3, 3},
                                {"OpenGL ES 3.0", SDL_GL_CONTEXT_PROFILE_ES, 3, 0}};
    std::string tried;
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (opt.hidden) flags |= SDL_WINDOW_HIDDEN;
    if (opt.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    for (const Attempt& a : attempts) {
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, a.profile);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, a.major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, a.minor);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        SDL_ClearError();
        SDL_Window* win = SDL_CreateWindow(opt.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                           static_cast<int>(size.x), static_cast<int>(size.y), flags);
        if (!win) {
            tried += std::string(tried.empty() ? "" : "; ") + a.name + " (window: " + SDL_GetError() + ")";
            continue;
        }
        SDL_ClearError();
        SDL_GLContext ctx = SDL_GL_CreateContext(win);
        if (!ctx) {
            tried += std::string(tried.empty() ? "" : "; ") + a.name + " (context: " + SDL_GetError() + ")";
            SDL_DestroyWindow(win);
            continue;
        }
        w->window_ = win;
        w->context_ = ctx;
        const char* ver = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        const char* ren = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        w->contextDescription_ =
            std::string(a.name) + " (" + (ver ? ver : "?") + ", " + (ren ? ren : "?") + ")";
        KeepGlDriverResident();
        break;
    }
    if (!w->window_) {
        throw std::runtime_error("render/window: no usable OpenGL context on video driver '" +
                                 w->videoDriver_ + "'; tried " + tried +
                                 "; run with --headless to play without a window");
    }
    w->fullscreen_ = opt.fullscreen;
    if (opt.vsync && SDL_GL_SetSwapInterval(-1) == 0) {
        w->swapMode_ = SwapMode::AdaptiveVsync;
    } else if (opt.vsync && SDL_GL_SetSwapInterval(1) == 0) {
        w->swapMode_ = SwapMode::Vsync;
    } else {  // no vsync asked for, or none to be had
        SDL_GL_SetSwapInterval(0);
        w->swapMode_ = SwapMode::Immediate;
    }
    w->pacer_.SetTargetFps(opt.targetFps);
    w->renderer_ = std::make_unique<GlRenderer>();
    const int samples = opt.multisample != WindowOptions::kAutoSamples ? opt.multisample
                        : w->renderer_->isSoftware()                   ? 0
                                                                       : 4;
    w->renderer_->SetMultisample(samples);
    return w;
}

Window::~Window() {
    renderer_.reset();  // GL objects go while the context is current
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
}

glm::ivec2 Window::drawableSize() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return {w, h};
}

bool Window::RefreshScreen(Screen& screen) const {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    const glm::ivec2 drawable = drawableSize();
    if (screen.windowCoords == glm::ivec2(ww, wh) && screen.drawablePixels == drawable) return false;
    screen.SetFromWindow({ww, wh}, drawable);
    return true;
}

void Window::Present() {
    renderer_->ResolveFrame();
    SDL_GL_SwapWindow(window_);
    renderer_->EndFrameAfterSwap(options_.maxFramesInFlight);
    pacer_.Wait();
}

void Window::MakeCurrent() {
    SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
}

void Window::ToggleFullscreen() {
    fullscreen_ = !fullscreen_;
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void WritePng(const std::string& path, const std::vector<uint8_t>& rgba, glm::ivec2 size) {
    if (size.x <= 0 || size.y <= 0 || rgba.size() < static_cast<size_t>(size.x) * size.y * 4)
        throw std::runtime_error("render/screenshot '" + path + "': no pixels to write");
    // Screenshots are opaque: the framebuffer's alpha is whatever blending left there.
    std::vector<uint8_t> opaque(rgba);
    for (size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
    if (!stbi_write_png(path.c_str(), size.x, size.y, 4, opaque.data(), size.x * 4))
        throw std::runtime_error("render/screenshot '" + path +
                                 "': could not write the PNG (folder missing?)");
}

}  // namespace munch
