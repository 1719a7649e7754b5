// Frames per second of the renderer on this machine's GL (Mesa llvmpipe offscreen here): 50 lit
// monsters of about 1,500 triangles, 40 canvas elements and 20 labels at 720x1280, through the
// render system (draw-list building included) and the GL renderer, each frame finished with glFinish
// so the software rasteriser's work is counted. Also the time to the first presented frame and the
// shader-compile share. Run with SDL_VIDEODRIVER=offscreen (or under xvfb-run for the x11 path).
// Profiling switches (environment): BENCH_NO_MONSTERS, BENCH_NO_GROUND, BENCH_NO_CANVAS,
// BENCH_NO_IMAGES, BENCH_NO_TEXT leave that part out; BENCH_UNLIT draws the bodies unlit;
// BENCH_SCREENSHOT=out.png writes the last frame after the timing; BENCH_MSAA=N draws with N samples
// of multisample anti-aliasing (0 none; unset: the window's default, none on a software renderer).
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/render/camera.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/model.h"
#include "platform/render/model_builder.h"
#include "platform/render/primitives.h"
#include "platform/render/render_system.h"
#include "platform/render/window.h"
#include "platform/scene/object.h"
#include "platform/scene/world.h"

namespace munch {
namespace {

// A blob monster: squashed smooth body, eyes with pupils and highlights, a mouth, feet.
ModelDesc MonsterModel() {
    return ParseModel(R"({"name": "bench_monster", "parts": [
      {"name": "Body", "primitive": "sphere", "segments": 24, "rings": 16, "smooth": true,
       "scale": [1.2, 0.95, 1.1], "position": [0, 0.55, 0], "material": "Body", "blobShadow": true},
      {"name": "EyeL", "primitive": "sphere", "segments": 12, "rings": 8, "smooth": true,
       "position": [-0.25, 0.85, 0.45], "scale": 0.32, "material": "Eye"},
      {"name": "EyeR", "primitive": "sphere", "segments": 12, "rings": 8, "smooth": true,
       "position": [0.25, 0.85, 0.45], "scale": 0.32, "material": "Eye"},
      {"name": "PupilL", "primitive": "sphere", "segments": 10, "rings": 8, "smooth": true,
       "position": [-0.25, 0.86, 0.58], "scale": 0.16, "material": "Pupil"},
      {"name": "PupilR", "primitive": "sphere", "segments": 10, "rings": 8, "smooth": true,
       "position": [0.25, 0.86, 0.58], "scale": 0.16, "material": "Pupil"},
      {"name": "Mouth", "primitive": "disc", "arc": 180, "segments": 16, "position": [0, 0.5, 0.6],
       "rotation": [90, 0, 180], "scale": [0.5, 1, 0.3], "material": "Mouth"},
      {"name": "FootL", "primitive": "capsule", "segments": 10, "rings": 6, "height": 1.6, "smooth": true,
       "position": [-0.35, 0.1, 0.1], "rotation": [90, 0, 0], "scale": 0.22, "material": "Body"},
      {"name": "FootR", "primitive": "capsule", "segments": 10, "rings": 6, "height": 1.6, "smooth": true,
       "position": [0.35, 0.1, 0.1], "rotation": [90, 0, 0], "scale": 0.22, "material": "Body"}]})",
                      "bench_monster.json");
}

// Seconds since this process started: the kernel's start time (in clock ticks, 10 ms steps here)
// against the boot-time clock it is counted on.
double SinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    unsigned long long startTicks = 0;
    if (close != std::string::npos) {
        // Field 22 (starttime); fields after the command's ')' start at 3.
        size_t pos = close + 2;
        for (int field = 3; field < 22 && pos != std::string::npos; ++field) pos = text.find(' ', pos) + 1;
        startTicks = std::strtoull(text.c_str() + pos, nullptr, 10);
    }
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    const double now = static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    return now - static_cast<double>(startTicks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Fixture {
    double atMain = 0, windowSecs = 0, fontSecs = 0, spriteSecs = 0, sceneSecs = 0;
    std::unique_ptr<Window> window;
    std::unique_ptr<World> world;
    MaterialLibrary lib;
    Material* sky = nullptr;
    size_t trianglesPerMonster = 0;
};

Fixture& Get() {
    static Fixture f;
    if (f.window) return f;
    WindowOptions o;
    o.hidden = true;
    o.vsync = false;
    o.targetFps = 0;
    if (const char* msaa = std::getenv("BENCH_MSAA")) o.multisample = std::atoi(msaa);  // samples; 0 off
    double t = SinceProcessStart();
    f.window = Window::Create(o);
    f.windowSecs = SinceProcessStart() - t;
    t = SinceProcessStart();
    Font::Default();
    f.fontSecs = SinceProcessStart() - t;
    t = SinceProcessStart();
    SpriteLibrary::main();
    f.spriteSecs = SinceProcessStart() - t;
    t = SinceProcessStart();
    WorldOptions wo;
    wo.headless = false;
    f.world = std::make_unique<World>(wo);
    f.world->MakeCurrent();
    RenderSystem& rs = RenderSystem::Of(*f.world);
    rs.SetRenderer(&f.window->renderer());
    f.window->RefreshScreen(rs.screen());
    f.sky = f.lib.Create("Sky", ShaderKind::Sky);
    f.sky->SetColor("_TopColor", *ParseHexColor("#7EC8FF"));
    f.sky->SetColor("_BottomColor", *ParseHexColor("#D8F1FF"));
    rs.SetSkyMaterial(f.sky);
    const char* bodies[] = {"#FF6FB5", "#5BD96A", "#9B6BFF"};
    f.lib.Create("Eye", ShaderKind::Lit, Color(1.0f));
    f.lib.Create("Pupil", ShaderKind::Lit, *ParseHexColor("#1E1B2E"));
    f.lib.Create("Mouth", ShaderKind::Lit, *ParseHexColor("#3A1030"));
    f.lib.Create("Ground", ShaderKind::Lit, *ParseHexColor("#7BC96F"));

    Object* cam = f.world->CreateObject("Main Camera");
    cam->setTag("MainCamera");
    cam->setPosition(vec3(0, 22, -16));
    cam->LookAt(vec3(0, 0, 2));
    cam->AddComponent<Camera>()->fieldOfView = 60.0f;

    Object* ground = f.world->CreateObject("Ground");
    ground->setLocalScale(vec3(30, 1, 30));
    ground->AddComponent<MeshFilter>()->SetMesh(PrimitiveMesh(PrimitiveDesc{PrimitiveKind::Cylinder, 48}));
    ground->setPosition(vec3(0, -0.5f, 0));
    if (std::getenv("BENCH_NO_GROUND")) ground->SetActive(false);
    ground->AddComponent<MeshRenderer>()->SetSharedMaterial(f.lib.Find("Ground"));

    const ModelDesc model = MonsterModel();
    f.trianglesPerMonster = model.TriangleCount();
    for (int i = 0; i < (std::getenv("BENCH_NO_MONSTERS") ? 0 : 50); ++i) {
        f.lib.Create("Body", std::getenv("BENCH_UNLIT") ? ShaderKind::Unlit : ShaderKind::Lit,
                     *ParseHexColor(bodies[i % 3]));
        Object* m = f.world->CreateObject("Monster" + std::to_string(i));
        const int row = i / 8;  // a grid of eight columns
        m->setPosition(
            vec3(static_cast<float>(i % 8) * 3.0f - 10.5f, 0, static_cast<float>(row) * 3.0f - 6.0f));
        m->setEulerAngles(vec3(0, static_cast<float>(i * 37 % 360), 0));
        BuildModelParts(*f.world, model, *m, f.lib);
        // Each monster dresses in its own copy, as the skins do.
        m->FindChild("Body")->Get<MeshRenderer>()->material()->setColor(*ParseHexColor(bodies[i % 3]));
    }

    // 40 canvas elements (panels with shadows, fills, a masked shine) and 20 labels.
    rs.AddContributor([](SceneDrawList&, CanvasDrawList& c) {
        if (std::getenv("BENCH_NO_CANVAS")) return;
        const SpriteLibrary& s = SpriteLibrary::main();
        for (int i = 0; i < (std::getenv("BENCH_NO_IMAGES") ? 0 : 40); ++i) {
            CanvasImage& img = c.AddImage();
            const int row = i / 5;  // five images a row
            img.origin =
                vec2(20.0f + static_cast<float>(i % 5) * 140.0f, 40.0f + static_cast<float>(row) * 150.0f);
            img.axisX = vec2(120, 0);
            img.axisY = vec2(0, 90);
            img.sprite = &s.Get(i % 2 ? "rounded" : "circle");
            img.color = Color(1.0f, 0.77f, 0.19f, 0.95f);
            img.shadow = i % 3 == 0;
            if (i % 4 == 1) {
                img.fill = FillMethod::Radial360;
                img.fillAmount = 0.6f;
            }
        }
        for (int i = 0; i < (std::getenv("BENCH_NO_TEXT") ? 0 : 20); ++i) {
            CanvasText& t = c.AddText();
            const int row = i / 4;  // four labels a row
            t.origin =
                vec2(20.0f + static_cast<float>(i % 4) * 170.0f, 60.0f + static_cast<float>(row) * 240.0f);
            t.axisX = vec2(160, 0);
            t.axisY = vec2(0, 60);
            t.text = i % 2 ? "LEVEL 12" : "x 250";
            t.size = 36.0f;
            t.color = Color(1.0f);
            t.outlineWidth = 2.5f;
        }
    });
    f.sceneSecs = SinceProcessStart() - t;
    return f;
}

std::string MesaVersion() {
    const char* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return v ? v : "?";
}

void Label(benchmark::State& state) {
    char buf[256];
    const char* lp = std::getenv("LP_NUM_THREADS");
    std::snprintf(buf, sizeof buf, "nproc=%u LP_NUM_THREADS=%s driver=%s msaa=%d GL %s",
                  std::thread::hardware_concurrency(), lp ? lp : "unset", Get().window->videoDriver().c_str(),
                  Get().window->renderer().multisample(), MesaVersion().c_str());
    state.SetLabel(buf);
}

// Process start to the first presented frame, with its parts: loading and static set-up before
// main, SDL + GL context + shader compile, the font atlas bake, the scene (sprites, models, meshes),
// and the first frame itself (uploads, the rasteriser's shader variants, drawing).
double gAtMain = 0.0;
void BM_TimeToFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        Fixture& f = Get();
        const double t = SinceProcessStart();
        f.world->Step(1.0f / 60.0f);
        glFinish();
        f.window->Present();
        const double end = SinceProcessStart();
        state.SetIterationTime(end);
        state.counters["first_frame_ms"] = end * 1000.0;
        state.counters["before_main_ms"] = gAtMain * 1000.0;
        state.counters["window_ms"] = f.windowSecs * 1000.0;
        state.counters["shader_compile_ms"] = f.window->renderer().shaderCompileSeconds() * 1000.0;
        state.counters["shader_share_pct"] = 100.0 * f.window->renderer().shaderCompileSeconds() / end;
        state.counters["font_bake_ms"] = f.fontSecs * 1000.0;
        state.counters["sprites_ms"] = f.spriteSecs * 1000.0;
        state.counters["scene_ms"] = f.sceneSecs * 1000.0;
        state.counters["first_draw_ms"] = (end - t) * 1000.0;
    }
    Label(state);
}
BENCHMARK(BM_TimeToFirstFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RenderMonsters(benchmark::State& state) {
    Fixture& f = Get();
    double step = 0, finish = 0, present = 0;
    auto now = [] {
        return static_cast<double>(SDL_GetPerformanceCounter()) /
               static_cast<double>(SDL_GetPerformanceFrequency());
    };
    // CPU time of every thread (the rasteriser's included): the frame's cost, less sensitive than the
    // wall clock to other work on a shared machine.
    auto cpu = [] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
    };
    const double cpu0 = cpu();
    for (auto _ : state) {
        const double t0 = now();
        f.world->Step(1.0f / 60.0f);  // draw lists + GL submission
        const double t1 = now();
        glFinish();  // the software rasteriser's work
        const double t2 = now();
        f.window->Present();
        const double t3 = now();
        step += t1 - t0;
        finish += t2 - t1;
        present += t3 - t2;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["cpu_ms_all_threads"] = (cpu() - cpu0) / n * 1000.0;
    // BENCH_SCREENSHOT=out.png: one more frame, read back before the swap, written after the timing.
    if (const char* shot = std::getenv("BENCH_SCREENSHOT")) {
        f.world->Step(1.0f / 60.0f);
        std::vector<uint8_t> rgba;
        glm::ivec2 size;
        f.window->renderer().ReadPixels(rgba, size);
        f.window->Present();
        WritePng(shot, rgba, size);
    }
    state.counters["submit_ms"] = step / n * 1000.0;
    state.counters["raster_ms"] = finish / n * 1000.0;
    state.counters["present_ms"] = present / n * 1000.0;
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["tris_per_monster"] = static_cast<double>(f.trianglesPerMonster);
    state.counters["draw_calls"] = f.window->renderer().stats().drawCalls;
    state.counters["triangles"] = f.window->renderer().stats().triangles;
    state.counters["mesh_uploads_last_frame"] = f.window->renderer().stats().meshUploads;
    Label(state);
}
BENCHMARK(BM_RenderMonsters)->Arg(50)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// The standard level as the game shows it: the player, 5 enemies and 30 turtles from the content
// models, the meadow arena with its island rim and 12 props, the sky, and the in-game display
// (joystick, progress bar, coin counter, level label, pause button). The argument is the movers.
struct LevelFixture {
    std::unique_ptr<World> world;
    MaterialLibrary lib;
    size_t triangles = 0;
};

LevelFixture& GetLevel() {
    static LevelFixture f;
    if (f.world) return f;
    Get();  // the window
    WorldOptions wo;
    wo.headless = false;
    f.world = std::make_unique<World>(wo);
    f.world->MakeCurrent();
    RenderSystem& rs = RenderSystem::Of(*f.world);
    rs.SetRenderer(&Get().window->renderer());
    Get().window->RefreshScreen(rs.screen());
    const std::string content = std::string(MUNCH_SOURCE_DIR) + "/content";
    f.lib.LoadFolder(content + "/materials");
    ModelLibrary models;
    models.LoadFolder(content + "/models");
    rs.SetSkyMaterial(f.lib.Find("sky_meadow"));

    Object* cam = f.world->CreateObject("Main Camera");
    cam->setTag("MainCamera");
    cam->setPosition(vec3(0, 15, -11));
    cam->LookAt(vec3(0, 0, 1));
    cam->AddComponent<Camera>()->fieldOfView = 60.0f;

    auto place = [&](const char* model, const vec3& at, float yaw, float scale) {
        Object* o = f.world->CreateObject(model);
        o->setPosition(at);
        o->setEulerAngles(vec3(0, yaw, 0));
        o->setLocalScale(vec3(scale));
        const ModelDesc& d = models.Get(model);
        BuildModelParts(*f.world, d, *o, f.lib);
        f.triangles += d.TriangleCount();
        return o;
    };
    Object* ground = f.world->CreateObject("Ground");
    ground->setLocalScale(vec3(24, 1, 24));
    ground->setPosition(vec3(0, -0.5f, 0));
    ground->AddComponent<MeshFilter>()->SetMesh(PrimitiveMesh(PrimitiveDesc{PrimitiveKind::Cylinder, 48}));
    ground->AddComponent<MeshRenderer>()->SetSharedMaterial(f.lib.Find("ground_meadow"));
    Object* rim = f.world->CreateObject("IslandRim");
    rim->setLocalScale(vec3(25, 3, 25));
    rim->setPosition(vec3(0, -3.4f, 0));
    rim->AddComponent<MeshFilter>()->SetMesh(PrimitiveMesh(PrimitiveDesc{PrimitiveKind::Cone, 24}));
    rim->AddComponent<MeshRenderer>()->SetSharedMaterial(f.lib.Find("island_rock"));

    place("monster_pink_small", vec3(0, 0, 0), 0.0f, 1.0f);
    const char* enemies[] = {"monster_green_small", "monster_purple_small", "monster_green_fat",
                             "monster_purple_fat", "monster_green_strong"};
    for (int i = 0; i < 5; ++i) {
        const float a = static_cast<float>(i) * 1.2566f;
        place(enemies[i], vec3(std::cos(a) * 6.0f, 0, std::sin(a) * 6.0f + 2.0f), static_cast<float>(i * 70),
              1.1f);
    }
    for (int i = 0; i < 30; ++i) {
        const float a = static_cast<float>(i) * 2.3999f, r = 2.0f + static_cast<float>(i % 10) * 0.95f;
        place("turtle", vec3(std::cos(a) * r, 0, std::sin(a) * r + 1.0f), static_cast<float>(i * 47), 0.6f);
    }
    const char* props[] = {"prop_meadow_tree", "prop_meadow_bush", "prop_meadow_rock", "prop_meadow_flower"};
    for (int i = 0; i < 12; ++i) {
        const float a = static_cast<float>(i) * 0.5236f;
        place(props[i % 4], vec3(std::cos(a) * 13.0f, 0, std::sin(a) * 13.0f), static_cast<float>(i * 31),
              1.4f);
    }

    rs.AddContributor([](SceneDrawList&, CanvasDrawList& c) {
        const SpriteLibrary& s = SpriteLibrary::main();
        auto image = [&](vec2 at, vec2 size, const char* sprite, Color color, bool shadow) -> CanvasImage& {
            CanvasImage& img = c.AddImage();
            img.origin = at;
            img.axisX = vec2(size.x, 0);
            img.axisY = vec2(0, size.y);
            img.sprite = &s.Get(sprite);
            img.color = color;
            img.shadow = shadow;
            return img;
        };
        auto label = [&](vec2 at, vec2 size, const char* text, float pt) {
            CanvasText& t = c.AddText();
            t.origin = at;
            t.axisX = vec2(size.x, 0);
            t.axisY = vec2(0, size.y);
            t.text = text;
            t.size = pt;
            t.outlineWidth = 3.0f;
        };
        image(vec2(160, 1170), vec2(400, 44), "rounded", Color(0.2f, 0.15f, 0.3f, 0.6f), true);
        image(vec2(166, 1176), vec2(388, 32), "rounded", Color(1.0f, 0.77f, 0.19f, 1.0f), false).fill =
            FillMethod::Horizontal;
        label(vec2(160, 1110), vec2(400, 50), "LEVEL 12", 40.0f);
        image(vec2(24, 1180), vec2(56, 56), "circle", Color(1.0f, 0.85f, 0.2f, 1.0f), true);
        label(vec2(84, 1180), vec2(80, 56), "250", 36.0f);
        image(vec2(630, 1176), vec2(64, 64), "rounded", Color(1.0f, 1.0f, 1.0f, 0.9f), true);
        image(vec2(230, 110), vec2(260, 260), "circle", Color(1.0f, 1.0f, 1.0f, 0.25f), false);
        image(vec2(310, 190), vec2(100, 100), "circle", Color(1.0f, 1.0f, 1.0f, 0.8f), true);
    });
    return f;
}

void BM_RenderStandardLevel(benchmark::State& state) {
    LevelFixture& f = GetLevel();
    f.world->MakeCurrent();
    Window& window = *Get().window;
    auto cpu = [] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
    };
    const double cpu0 = cpu();
    for (auto _ : state) {
        f.world->Step(1.0f / 60.0f);
        glFinish();
        window.Present();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["cpu_ms_all_threads"] = (cpu() - cpu0) / n * 1000.0;
    state.counters["fps"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
    state.counters["triangles_in_scene"] = static_cast<double>(f.triangles);
    state.counters["draw_calls"] = window.renderer().stats().drawCalls;
    if (const char* shot = std::getenv("BENCH_LEVEL_SCREENSHOT")) {
        f.world->Step(1.0f / 60.0f);
        std::vector<uint8_t> rgba;
        glm::ivec2 size;
        window.renderer().ReadPixels(rgba, size);
        window.Present();
        WritePng(shot, rgba, size);
    }
    Get().world->MakeCurrent();
    Label(state);
}
BENCHMARK(BM_RenderStandardLevel)->Arg(36)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace
}  // namespace munch

int main(int argc, char** argv) {
    munch::gAtMain = munch::SinceProcessStart();
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
