// Assembles an engine: see platform.h for the order of the subsystems.
#include "platform/app/platform.h"

#include <cstdlib>
#include <filesystem>

#include "platform/anim/animator.h"
#include "platform/anim/tween.h"
#include "platform/app/content_libraries.h"
#include "platform/nav/nav_system.h"
#include "platform/physics/physics_system.h"
#include "platform/render/draw_list.h"
#include "platform/render/render_system.h"
#include "platform/scene/log.h"
#include "platform/services/services_system.h"
#include "platform/sound/audio_system.h"
#include "platform/ui/elements.h"
#include "platform/ui/ui_system.h"

namespace munch {

namespace fs = std::filesystem;

std::string FindContentDir() {
    std::vector<fs::path> tried;
    auto ok = [&](const fs::path& p) {
        tried.push_back(p);
        std::error_code ec;
        return fs::exists(p / "scenes.json", ec);
    };
    if (const char* env = std::getenv("MUNCH_CONTENT"); env && *env) {
        if (ok(env)) return env;
        WriteLogLine(LogLevel::Warning,
                     "content: MUNCH_CONTENT='" + std::string(env) +
                         "' is not a content folder (expected a folder holding scenes.json); "
                         "looking elsewhere");
    }
    // The content lies at one place relative to the executable (MUNCH_CONTENT_FROM_BINARY): installed,
    // <prefix>/share/games/munch beside <prefix>/games; in a build folder, a link there to the source
    // tree's content. No absolute path is built in, so an unpacked package runs from any folder.
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        fs::path beside = (exe.parent_path() / MUNCH_CONTENT_FROM_BINARY).lexically_normal();
        if (ok(beside)) return beside.string();
    }
    std::string where;
    for (const auto& p : tried) where += "\n  " + p.string();
    throw std::runtime_error(
        "content: no scenes.json found (set MUNCH_CONTENT or --content-dir); looked in:" + where);
}

void InstallPlatform(World& world, const PlatformOptions& options) {
    ServicesOptions services;
    services.dataDir = options.world.dataDir;
    services.useHaptics = options.windowed ? 1 : 0;
    world.AddSystem<ServicesSystem>(world, services);
    world.AddSystem<UISystem>();
    world.AddSystem<PhysicsSystem>();
    world.AddSystem<NavSystem>();
    world.AddSystem<TweenSystem>();
    world.AddSystem<AnimSystem>();
    AudioSystemOptions audio;
    world.AddSystem<AudioSystem>(audio).PrefetchSounds();  // the music renders while the scene loads
    RenderSystem& render = world.AddSystem<RenderSystem>();
    // The canvas and the world-space labels reach the renderer's lists through this contributor:
    // without it a windowed run draws the 3D scene and no screen.
    UISystem& ui = *world.system<UISystem>();
    render.AddContributor([&ui](SceneDrawList& scene, CanvasDrawList& canvas) {
        ui.BuildDrawList(canvas);
        ui.BuildWorldTexts(scene);
    });
    // Materials, models and particle effects are named by scene files, so they are loaded first.
    LoadContentLibraries(world.options().contentDir);
    world.LoadSceneList();
}

std::unique_ptr<World> CreateWorld(const PlatformOptions& options) {
    PlatformOptions o = options;
    if (o.world.contentDir.empty()) o.world.contentDir = FindContentDir();
    o.world.headless = !o.windowed;
    auto world = std::make_unique<World>(o.world);
    InstallPlatform(*world, o);
    return world;
}

void SetCanvasSize(World& world, const vec2& points, const vec4& safeInsets) {
    RenderSystem::Of(world).SetCanvas(points, safeInsets);
    UISystem::Of(world).SetScreenSize(points, safeInsets);
}

bool PlayerPauseAfterInput(World& world, bool paused) {
    InputState& in = world.input();
    if (UISystem::Of(world).PauseKeyPressed(paused)) {
        paused = !paused;
        in.keyDown[static_cast<size_t>(Key::Escape)] = false;
        for (PadButton b : {PadButton::B, PadButton::Start, PadButton::Back})
            in.padDown[static_cast<size_t>(b)] = false;
    }
    if (paused && in.pointerDown) paused = false;  // a tap on the veil
    return paused;
}

namespace {
Button* PressableAt(World& world, const std::string& path) {
    Object* o = world.Find(path);
    if (!o || !o->activeInHierarchy()) return nullptr;
    Button* b = o->Get<Button>();
    return b && b->isActiveAndEnabled() && b->interactable ? b : nullptr;
}
}  // namespace

bool PressButtonAtPath(World& world, const std::string& path) {
    Button* b = PressableAt(world, path);
    if (b) b->Press();
    return b != nullptr;
}

bool QueuePressAtPath(World& world, const std::string& path) {
    if (!PressableAt(world, path)) return false;
    world.input().pressPaths.push_back(path);
    return true;
}

}  // namespace munch
