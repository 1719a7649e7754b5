// The frame loop of a run. Headless frames take --dt (or the recorded frame times of a replay); the
// windowed loop takes the clock's real time, which a replay replaces by the recorded times, so the
// same inputs on the same frames reach the same end state. The state dump is written at exit.
#include "platform/app/runner.h"

#include <cstdio>
#include <fstream>
#include <optional>

#include "platform/app/platform.h"
#include "platform/app/script.h"
#include "platform/render/frame_clock.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/input_pump.h"
#include "platform/render/overlay.h"
#include "platform/render/render_system.h"
#include "platform/render/window.h"
#include "platform/scene/log.h"
#include "platform/scene/scene_loader.h"
#include "platform/services/services_system.h"
#include "platform/services/store.h"
#include "platform/services/store_trace.h"
#include "platform/ui/elements.h"
#include "platform/ui/ui_system.h"

namespace munch {

PlatformOptions PlatformOptionsFrom(const AppOptions& o, bool windowed) {
    PlatformOptions p;
    p.windowed = windowed;
    p.world.headless = !windowed;
    p.world.seed = o.seed;
    p.world.fixedDeltaTime = o.dt;
    p.world.screenSize = vec2(static_cast<float>(o.width), static_cast<float>(o.height));
    p.world.contentDir = o.contentDir;
    p.world.dataDir = o.dataDir.empty() ? DefaultDataDir().string() : o.dataDir;
    p.world.dev = o.dev;
    return p;
}

namespace {

bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

void WriteScreenshot(Window& window, const std::string& path) {
    std::vector<uint8_t> rgba;
    glm::ivec2 size;
    window.renderer().ReadPixels(rgba, size);
    WritePng(path, rgba, size);
}

// The canvas and the 3D view follow the window's real sizes (a window manager's shrink, a resize,
// full screen, a high-density display): the screen record and the canvas layout take them whenever
// they differ from what the last frame used.
void SyncScreen(Window& window, World& world, bool force) {
    Screen& screen = RenderSystem::Of(world).screen();
    if (!window.RefreshScreen(screen) && !force) return;
    UISystem::Of(world).SetScreenSize(screen.sizePoints, screen.safeInsets);
}

}  // namespace

int RunGame(const AppOptions& o, const FramePlayerFactory& makeBot, const RunHooks& hooks) {
    std::optional<InputScript> replay;
    std::optional<ScriptPlayer> player;
    uint64_t seed = o.seed;
    try {
        if (!o.replay.empty()) {
            replay = LoadScript(o.replay);
            if (replay->seed) seed = *replay->seed;
        } else if (!o.script.empty()) {
            player.emplace(LoadScript(o.script), QueuePressAtPath);
        }
    } catch (const ScriptError& e) {
        WriteLogLine(LogLevel::Error, e.what());
        return 2;
    }
    if (replay) player.emplace(*replay, QueuePressAtPath);

    AppOptions eff = o;
    eff.seed = seed;
    const bool windowed = !o.headless;
    std::unique_ptr<Window> window;
    if (windowed) {
        WindowOptions wo;
        wo.sizePoints = vec2(static_cast<float>(o.width), static_cast<float>(o.height));
        wo.fullscreen = o.fullscreen;
        try {
            window = Window::Create(wo);
        } catch (const std::exception& e) {
            WriteLogLine(LogLevel::Error, std::string(e.what()) + " (--headless runs without a window)");
            return 1;
        }
    }

    if (o.bot && !makeBot) {
        WriteLogLine(LogLevel::Error, "--bot: this binary has no autoplay bot built in");
        return 2;
    }
    std::unique_ptr<World> world;
    try {
        world = CreateWorld(PlatformOptionsFrom(eff, windowed));
        if (window) {
            RenderSystem::Of(*world).SetRenderer(&window->renderer());
            SyncScreen(*window, *world, true);
        }
        if (!o.storeTrace.empty()) {
            std::string err;
            if (!TraceStoreWrites(world->system<ServicesSystem>()->store, o.storeTrace, &err)) {
                WriteLogLine(LogLevel::Error, "--store-trace '" + o.storeTrace + "': " + err);
                return 1;
            }
        }
        const size_t scenes = world->sceneList().files.size();
        if (static_cast<size_t>(o.scene) >= scenes) {
            WriteLogLine(LogLevel::Error, "--scene " + std::to_string(o.scene) + ": the content lists " +
                                              (scenes == 0 ? std::string("no scene")
                                                           : "scenes 0 to " + std::to_string(scenes - 1) +
                                                                 " (expected one of them)"));
            return 2;
        }
        world->LoadSceneNow(o.scene);
    } catch (const SceneError& e) {
        WriteLogLine(LogLevel::Error, e.what());
        return 1;
    } catch (const std::exception& e) {
        WriteLogLine(LogLevel::Error, e.what());
        return 1;
    }

    // --bot: the autoplay bot thinks before every frame, as a player's hand would act.
    std::unique_ptr<FramePlayer> bot;
    if (o.bot) bot = makeBot(*world, seed);

    std::optional<ScriptRecorder> recorder;
    if (!o.record.empty()) recorder.emplace(seed);

    InputPump pump;
    // --- debug overlay (F3 / --overlay), render module; nothing is built or timed while closed ---
    std::unique_ptr<DebugOverlay> overlay;
    if (window) {
        overlay = std::make_unique<DebugOverlay>(*window);
        if (o.overlay) overlay->SetOpen(true, *world);
        pump.SetEventFilter([&overlay](const SDL_Event& e) { return overlay->HandleEvent(e); });
    }
    // --- end debug overlay ---
    FrameClock clock(window ? NowSeconds() : 0.0);
    // One way in for every pause, the player's and the application's (a recording replays both): the
    // world stops, the frame clock drops the paused time, and only the application's pause is told
    // to the application's listeners.
    auto setPaused = [&](bool paused, bool application) {
        const bool was = world->paused();
        world->SetPaused(paused, application ? World::PauseSource::Application : World::PauseSource::Player);
        if (application) world->system<ServicesSystem>()->app.NotifyPaused(paused);
        if (window && world->paused() != was) clock.SetPaused(world->paused(), NowSeconds());
    };
    bool userPaused = false, windowPaused = false;
    if (player) {
        player->SetPauseHandler([&](World&, bool paused, bool application) {
            (application ? windowPaused : userPaused) = paused;
            setPaused(paused, application);
        });
        player->SetSizeHandler(
            [](World& w, const vec2& size, const vec4& insets) { SetCanvasSize(w, size, insets); });
    }
    int64_t frame = 0;
    int exitCode = 0;
    try {
        for (;;) {
            if (o.frames >= 0 && frame >= o.frames) break;
            if (replay && replay->frameTimes.size() <= static_cast<size_t>(frame) && o.frames < 0) break;
            InputState& in = world->input();
            if (hooks.beforeFrame) hooks.beforeFrame(*world, frame);
            // Scripted inputs first, so they take the same path as the window's events below.
            if (player) player->Apply(*world, frame);
            float dt = o.dt;
            if (window) {
                AppEvents app;
                // Pointer positions map through the window's sizes as SDL knows them now; a resize
                // among this frame's events is taken right after them. A replay keeps the canvas the
                // recording had (its size events), whatever this window does.
                if (!replay) SyncScreen(*window, *world, false);
                pump.Poll(RenderSystem::Of(*world).screen(), in, app);
                if (app.quit || in.quitRequested) break;
                if (!replay) SyncScreen(*window, *world, false);
                if (!replay && app.pauseChanged) windowPaused = app.paused;
                if (in.fullscreenToggled) window->ToggleFullscreen();
                if (in.overlayToggled) overlay->Toggle(*world);  // debug overlay
                dt = static_cast<float>(clock.Tick(NowSeconds()));
            }
            // The player's own pause: Start or Back, or Escape or B in play with no popup to close; a
            // tap on the veil resumes. A replay pauses where the recording did instead.
            if (!replay) {
                userPaused = PlayerPauseAfterInput(*world, userPaused);
                setPaused(userPaused, false);
                setPaused(windowPaused, true);
            }
            if (replay) {
                dt =
                    static_cast<size_t>(frame) < replay->frameTimes.size() ? replay->frameTimes[frame] : o.dt;
            }
            if (bot) bot->Think();
            if (recorder)
                recorder->Capture(in, frame, dt, world->paused(World::PauseSource::Player),
                                  world->paused(World::PauseSource::Application),
                                  UISystem::Of(*world).screenSize(), UISystem::Of(*world).safeInsets());
            const bool shotRequested = in.screenshotRequested;
            world->Step(dt);
            ++frame;
            if (window) {
                overlay->Draw(*world);  // debug overlay, over the rendered frame; no-op while closed
                // The back buffer is read before the swap: after it its contents are undefined.
                if (shotRequested) WriteScreenshot(*window, "munch-" + std::to_string(frame) + ".png");
                if (!o.screenshot.empty() && o.frames >= 0 && frame >= o.frames)
                    WriteScreenshot(*window, o.screenshot);
                window->Present();
            }
        }
    } catch (const ScriptError& e) {
        WriteLogLine(LogLevel::Error, e.what());
        exitCode = 2;
    } catch (const std::exception& e) {
        WriteLogLine(LogLevel::Error, e.what());
        exitCode = 1;
    }
    if (recorder && !WriteText(o.record, ScriptToJson(recorder->script()))) {
        WriteLogLine(LogLevel::Error, "record '" + o.record + "': cannot be written");
        exitCode = exitCode ? exitCode : 1;
    }
    if (!o.dump.empty() && !WriteText(o.dump, world->Dump())) {
        WriteLogLine(LogLevel::Error, "dump '" + o.dump + "': cannot be written");
        exitCode = exitCode ? exitCode : 1;
    }
    return exitCode;
}

}  // namespace munch
