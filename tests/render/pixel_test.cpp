// Real pixels: a fixture scene (sky, a lit coloured ball on the camera axis, a canvas image with a
// radial fill and a text label) drawn by the GL renderer on SDL's offscreen driver, read back and
// checked. Skips, saying why, only where no GL context can be made at all.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/render/camera.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/overlay.h"
#include "platform/render/primitives.h"
#include "platform/render/render_system.h"
#include "platform/render/shading.h"
#include "platform/render/window.h"
#include "platform/scene/object.h"
#include "platform/scene/world.h"

namespace munch {
namespace {

struct Rgb {
    int r, g, b;
};

class PixelTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("LP_NUM_THREADS", "2", 0);
        try {
            WindowOptions o;
            o.hidden = true;
            o.vsync = false;
            o.targetFps = 0;
            window_ = Window::Create(o).release();
        } catch (const std::exception& e) {
            skipReason_ = new std::string(e.what());
        }
    }
    static void TearDownTestSuite() {
        delete window_;
        window_ = nullptr;
    }
    void SetUp() override {
        if (!window_)
            GTEST_SKIP() << "no GL context could be created, so no pixels to test: " << *skipReason_;
    }

    Rgb At(int x, int yFromBottom) const {
        const int y = size_.y - 1 - yFromBottom;
        const uint8_t* p = &pixels_[(static_cast<size_t>(y) * size_.x + x) * 4];
        return {p[0], p[1], p[2]};
    }
    static Rgb ToRgb(const Color& c) {
        return {static_cast<int>(c.x * 255.0f + 0.5f), static_cast<int>(c.y * 255.0f + 0.5f),
                static_cast<int>(c.z * 255.0f + 0.5f)};
    }
    static int Distance(Rgb a, Rgb b) {
        return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
    }
    void Capture() { window_->renderer().ReadPixels(pixels_, size_); }
    static WorldOptions WindowedOptions() {
        WorldOptions wo;
        wo.headless = false;
        return wo;
    }
    // Makes `world` current and draws it into the test's window; returns its render system.
    RenderSystem& DrawInto(World& world) {
        world.MakeCurrent();
        RenderSystem& rs = RenderSystem::Of(world);
        rs.SetRenderer(&window_->renderer());
        window_->RefreshScreen(rs.screen());
        return rs;
    }

    static Window* window_;
    static std::string* skipReason_;
    std::vector<uint8_t> pixels_;
    glm::ivec2 size_{0};
};
Window* PixelTest::window_ = nullptr;
std::string* PixelTest::skipReason_ = nullptr;

TEST_F(PixelTest, FixtureSceneShowsSkyLitObjectFillAndText) {
    World world(WindowedOptions());
    RenderSystem& rs = DrawInto(world);
    ASSERT_EQ(rs.screen().drawablePixels, glm::ivec2(720, 1280));

    const Color top = *ParseHexColor("#1B2A5A"), bottom = *ParseHexColor("#FFB36B");
    Material sky("NightSky", ShaderKind::Sky);
    sky.SetColor("_TopColor", top);
    sky.SetColor("_BottomColor", bottom);
    rs.SetSkyMaterial(&sky);

    Object* camObj = world.CreateObject("Main Camera");
    camObj->setTag("MainCamera");
    camObj->setPosition(vec3(0, 8, -8));
    camObj->LookAt(vec3(0, 0, 0));
    Camera* cam = camObj->AddComponent<Camera>();
    cam->fieldOfView = 50.0f;

    const Color ballColor = *ParseHexColor("#5BD96A");
    Material lit("Green", ShaderKind::Lit);
    lit.setColor(ballColor);
    Object* ball = world.CreateObject("Ball");
    ball->setLocalScale(vec3(3.0f));
    ball->AddComponent<MeshFilter>()->SetMesh(
        PrimitiveMesh(PrimitiveDesc{PrimitiveKind::Sphere, 24, 16, 1, 2, 0.15f, 360, true}));
    ball->AddComponent<MeshRenderer>()->SetSharedMaterial(&lit);

    const Color fillColor = *ParseHexColor("#FFC531"), textColor(0.85f, 0.1f, 0.65f, 1.0f);
    const vec2 fillAt(40, 1000), fillSize(200, 200), labelAt(60, 80), labelSize(600, 120);
    rs.AddContributor([&](SceneDrawList&, CanvasDrawList& canvas) {
        CanvasImage& img = canvas.AddImage();
        img.origin = fillAt;
        img.axisX = vec2(fillSize.x, 0);
        img.axisY = vec2(0, fillSize.y);
        img.sprite = &SpriteLibrary::main().Get("white");
        img.color = fillColor;
        img.fill = FillMethod::Radial360;
        img.fillOrigin = 2;  // from the top, clockwise: a quarter covers the upper-right quadrant
        img.fillAmount = 0.25f;
        CanvasText& t = canvas.AddText();
        t.origin = labelAt;
        t.axisX = vec2(labelSize.x, 0);
        t.axisY = vec2(0, labelSize.y);
        t.text = "LEVEL 12";
        t.size = 96.0f;
        t.color = textColor;
    });

    world.Step(1.0f / 60.0f);
    Capture();
    ASSERT_EQ(size_, glm::ivec2(720, 1280));
    EXPECT_GT(window_->renderer().stats().drawCalls, 2);

    // Sky: the top and bottom rows carry the two gradient colours (left edge: nothing else there).
    EXPECT_LE(Distance(At(700, 1279), ToRgb(top)), 3) << "top of the sky";
    EXPECT_LE(Distance(At(700, 0), ToRgb(bottom)), 3) << "bottom of the sky";

    // The lit ball: its own colour where its centre projects (lit faces stay near the albedo).
    const vec3 sp = cam->WorldToScreenPoint(ball->position());
    ASSERT_GT(sp.z, 0.0f);
    const Rgb c = At(static_cast<int>(sp.x), static_cast<int>(sp.y));
    const Rgb want = ToRgb(ballColor);
    EXPECT_LE(Distance(c, want), 48) << "ball centre " << c.r << "," << c.g << "," << c.b;
    EXPECT_GT(c.g, c.r + 40) << "still green";
    EXPECT_GT(c.g, c.b + 40);

    // The radial fill: the upper-right quadrant is covered, the lower-left is not.
    const Rgb covered =
        At(static_cast<int>(fillAt.x + fillSize.x * 0.75f), static_cast<int>(fillAt.y + fillSize.y * 0.75f));
    const Rgb uncovered =
        At(static_cast<int>(fillAt.x + fillSize.x * 0.25f), static_cast<int>(fillAt.y + fillSize.y * 0.25f));
    EXPECT_LE(Distance(covered, ToRgb(fillColor)), 2);
    EXPECT_GT(Distance(uncovered, ToRgb(fillColor)), 60);

    // The label: text-coloured pixels make up at least 3% of its box.
    int textPixels = 0, total = 0;
    for (int y = static_cast<int>(labelAt.y); y < static_cast<int>(labelAt.y + labelSize.y); ++y)
        for (int x = static_cast<int>(labelAt.x); x < static_cast<int>(labelAt.x + labelSize.x); ++x) {
            ++total;
            if (Distance(At(x, y), ToRgb(textColor)) <= 24) ++textPixels;
        }
    EXPECT_GE(textPixels * 100, total * 3) << textPixels << " of " << total;
    if (::testing::Test::HasFailure()) {
        WritePng(std::string(MUNCH_BINARY_DIR) + "/render_pixel_test_failure.png", pixels_, size_);
    }
}

// The CPU copy of the lit shader (shading.h) gives the colours the GPU draws: the top of a ground
// disc lit from above, and the centre of a ball where its surface faces the camera, under a sky.
TEST_F(PixelTest, LitColoursAreWhatTheCpuShadingSays) {
    World world(WindowedOptions());
    RenderSystem& rs = DrawInto(world);
    const Color top = *ParseHexColor("#7EC8FF");
    Material sky("DaySky", ShaderKind::Sky);
    sky.SetColor("_TopColor", top);
    sky.SetColor("_BottomColor", *ParseHexColor("#D8F1FF"));
    rs.SetSkyMaterial(&sky);

    Object* camObj = world.CreateObject("Main Camera");
    camObj->setTag("MainCamera");
    camObj->setPosition(vec3(0, 11, -7.7f));
    camObj->LookAt(vec3(0, 0, 0));
    Camera* cam = camObj->AddComponent<Camera>();
    cam->fieldOfView = 60.0f;

    struct Case {
        const char* name;
        const char* color;
        PrimitiveKind kind;
        vec3 position, scale;
    };
    const Case cases[] = {
        {"ground", "#22472A", PrimitiveKind::Cylinder, vec3(0, -0.2f, 0), vec3(40, 0.4f, 40)},
        {"ball", "#FF7DBE", PrimitiveKind::Sphere, vec3(2, 1, 3), vec3(2.5f)}};
    std::vector<std::unique_ptr<Material>> mats;
    for (const Case& c : cases) {
        mats.push_back(std::make_unique<Material>(c.name, ShaderKind::Lit));
        mats.back()->setColor(*ParseHexColor(c.color));
        Object* o = world.CreateObject(c.name);
        o->setPosition(c.position);
        o->setLocalScale(c.scale);
        o->AddComponent<MeshFilter>()->SetMesh(
            PrimitiveMesh(PrimitiveDesc{c.kind, 48, 32, 1, 2, 0.15f, 360, true}));
        o->AddComponent<MeshRenderer>()->SetSharedMaterial(mats.back().get());
    }
    world.Step(1.0f / 60.0f);
    Capture();
    const LightRig rig = LightRigOf(rs.sceneList(), top);

    // The ground at a point in front of the ball, seen from the camera.
    const vec3 groundPoint(-3, 0, -1);
    const vec3 g = cam->WorldToScreenPoint(groundPoint);
    const vec3 groundWant =
        ShadeLit(vec3(*ParseHexColor("#22472A")), vec3(0, 1, 0), camObj->position() - groundPoint, rig);
    EXPECT_LE(Distance(At(static_cast<int>(g.x), static_cast<int>(g.y)), ToRgb(Color(groundWant, 1.0f))), 3)
        << "ground";
    // The ball's centre: its surface there faces the camera.
    const vec3 b = cam->WorldToScreenPoint(cases[1].position);
    const vec3 towards = camObj->position() - cases[1].position;
    const vec3 ballWant = ShadeLit(vec3(*ParseHexColor("#FF7DBE")), towards, towards, rig);
    EXPECT_LE(Distance(At(static_cast<int>(b.x), static_cast<int>(b.y)), ToRgb(Color(ballWant, 1.0f))), 3)
        << "ball";
    if (::testing::Test::HasFailure())
        WritePng(std::string(MUNCH_BINARY_DIR) + "/render_pixel_shading_failure.png", pixels_, size_);
}

TEST_F(PixelTest, BlackHolePullsGeometryAndMasksClip) {
    SceneDrawList scene;
    scene.hasCamera = true;
    scene.clearColor = Color(1, 1, 1, 1);
    scene.camera.position = vec3(0, 20, 0);
    scene.camera.rotation = LookRotation(vec3(0, -1, 0), vec3(0, 0, 1));
    scene.camera.aspect = 720.0f / 1280.0f;
    // A flat black-hole ground seen from above: its centre sinks and darkens, its rim does not.
    MeshPtr disc = PrimitiveMesh(PrimitiveDesc{PrimitiveKind::Disc, 48, 10, 1, 2, 0.15f, 360, false});
    Material hole("Hole", ShaderKind::BlackHole);
    hole.setColor(Color(0.9f, 0.9f, 0.9f, 1));
    hole.SetVector("_NearPos", vec4(0, 0, 0, 0));
    hole.SetVector("_FarPos", vec4(6, 0, 0, 0));
    hole.SetVector("_BlackHolePos", vec4(0, 0, 0, 0));
    hole.SetColor("_HoleColor", Color(0, 0, 0, 1));
    scene.items.push_back({disc.get(), &hole, glm::scale(mat4(1.0f), vec3(12.0f, 1.0f, 12.0f))});

    CanvasDrawList canvas;
    CanvasImage& mask = canvas.PushMask();
    mask.origin = vec2(100, 100);
    mask.axisX = vec2(100, 0);
    mask.axisY = vec2(0, 100);
    mask.sprite = &SpriteLibrary::main().Get("circle");
    CanvasImage& child = canvas.AddImage();
    child.origin = vec2(50, 50);
    child.axisX = vec2(200, 0);
    child.axisY = vec2(0, 200);
    child.color = Color(1, 0, 0, 1);
    canvas.PopMask();

    Screen screen;
    window_->RefreshScreen(screen);
    GlRenderer& gl = window_->renderer();
    gl.BeginFrame(screen.drawablePixels);
    gl.DrawScene(scene);
    gl.DrawCanvas(canvas, screen);
    Capture();
    const Rgb centre = At(360, 640), rim = At(360 + 150, 640);
    EXPECT_LT(centre.r, 60) << "the hole's centre is dark";
    EXPECT_GT(rim.r, 150) << "far from the hole the ground keeps its colour";
    EXPECT_GT(At(150, 150).r, 200) << "inside the mask";
    EXPECT_LT(At(150, 150).g, 40);
    EXPECT_GT(At(60, 60).g, 40) << "outside the circle the child is clipped";
    EXPECT_GT(At(105, 105).g, 40) << "the circle's corner is outside it";
}

// Multisampling (forced on here: a software renderer draws without by default): the frame is
// resolved into what is read back and presented, and a tilted square's edges gain blended pixels
// that a single sample per pixel never has.
// A mesh is drawn whole while large on screen, as its coarser stand-in while it covers few pixels
// (and still shows its colour there), and not at all outside the view.
TEST_F(PixelTest, SmallMeshesDrawCoarserAndUnseenOnesNotAtAll) {
    const MeshPtr sphere =
        PrimitiveMesh(PrimitiveDesc{PrimitiveKind::Sphere, 16, 10, 1, 2, 0.15f, 360, true});
    ASSERT_NE(sphere->coarser(), nullptr);
    const int full = static_cast<int>(sphere->triangleCount());
    const Color colour = *ParseHexColor("#FF6FB5");
    struct Case {
        const char* what;
        vec3 at;
        float scale;
        bool drawn, coarser;
    } cases[] = {{"near and large", vec3(0, 0, 0), 4.0f, true, false},
                 {"far and small", vec3(0, 0, 90), 0.8f, true, true},
                 {"behind the camera", vec3(0, 0, -30), 4.0f, false, false},
                 {"beside the view", vec3(40, 0, 0), 4.0f, false, false}};
    for (const Case& c : cases) {
        World world(WindowedOptions());
        RenderSystem& rs = DrawInto(world);
        Material sky("Sky", ShaderKind::Sky);
        sky.SetColor("_TopColor", Color(0.1f, 0.1f, 0.3f, 1.0f));
        sky.SetColor("_BottomColor", Color(0.1f, 0.1f, 0.3f, 1.0f));
        rs.SetSkyMaterial(&sky);
        Object* camObj = world.CreateObject("Main Camera");
        camObj->setTag("MainCamera");
        camObj->setPosition(vec3(0, 0, -10));
        Camera* cam = camObj->AddComponent<Camera>();
        Material unlit("Pink", ShaderKind::Unlit);
        unlit.setColor(colour);
        Object* ball = world.CreateObject("Ball");
        ball->setPosition(c.at);
        ball->setLocalScale(vec3(c.scale));
        ball->AddComponent<MeshFilter>()->SetMesh(sphere);
        ball->AddComponent<MeshRenderer>()->SetSharedMaterial(&unlit);
        world.Step(1.0f / 60.0f);
        Capture();
        const int drawn = window_->renderer().stats().triangles;
        if (!c.drawn) {
            EXPECT_EQ(drawn, 0) << c.what;
            continue;
        }
        if (c.coarser) {
            EXPECT_GT(drawn, 0) << c.what;
            EXPECT_LE(drawn * 2, full) << c.what;
        } else {
            EXPECT_EQ(drawn, full) << c.what;
        }
        const vec3 sp = cam->WorldToScreenPoint(ball->position());
        EXPECT_LE(Distance(At(static_cast<int>(sp.x), static_cast<int>(sp.y)), ToRgb(colour)), 2) << c.what;
    }
}

TEST_F(PixelTest, MultisampledFrameIsResolvedWithBlendedEdges) {
    GlRenderer& gl = window_->renderer();
    const int before = gl.multisample();
    EXPECT_EQ(before, gl.isSoftware() ? 0 : 4) << "the window's choice";
    CanvasDrawList canvas;
    CanvasImage& square = canvas.AddImage();
    const vec2 along = 300.0f * vec2(std::cos(0.5f), std::sin(0.5f)), across(-along.y, along.x);
    square.origin = vec2(360, 640) - 0.5f * (along + across);
    square.axisX = along;
    square.axisY = across;
    square.color = Color(1, 1, 1, 1);
    Screen screen;
    window_->RefreshScreen(screen);
    auto blended = [&](int samples) {
        gl.SetMultisample(samples);
        gl.BeginFrame(screen.drawablePixels);
        gl.DrawCanvas(canvas, screen);  // on the cleared (black) frame
        Capture();
        window_->Present();
        int n = 0;
        for (int y = 400; y < 880; ++y)
            for (int x = 120; x < 600; ++x) n += At(x, y).r > 20 && At(x, y).r < 235;
        EXPECT_GT(At(360, 640).r, 250) << samples << " samples: the square's middle is drawn";
        return n;
    };
    const int single = blended(0);
    ASSERT_GT(gl.SetMultisample(4), 1) << "the context offers no multisampling";
    const int multi = blended(4);
    EXPECT_LT(single, 50) << "one sample per pixel: hard edges";
    EXPECT_GT(multi, 300) << "four samples: the edges (1,200 pixels long) are blended";
    gl.SetMultisample(before);
    EXPECT_GE(gl.framesInFlight(), 1) << "each swap leaves a fence";
    EXPECT_LE(gl.framesInFlight(), 2) << "never more than two frames queued";
}

// The debug overlay: closed it neither draws nor times the frame; open it draws its window over the
// frame's top-left corner, records every phase and answers the mouse; closed again it stops both.
TEST_F(PixelTest, DebugOverlayDrawsOnlyWhileOpenAndTimesPhases) {
    World world(WindowedOptions());
    RenderSystem& rs = DrawInto(world);
    Material sky("Sky", ShaderKind::Sky);
    const Color skyColor = *ParseHexColor("#FFFFFF");
    sky.SetColor("_TopColor", skyColor);
    sky.SetColor("_BottomColor", skyColor);
    rs.SetSkyMaterial(&sky);
    Object* camObj = world.CreateObject("Main Camera");
    camObj->setTag("MainCamera");
    camObj->AddComponent<Camera>();
    world.CreateObject("Crate")->AddComponent<MeshFilter>();

    DebugOverlay overlay(*window_);
    const glm::ivec2 inWindow(100, 1280 - 100);  // x, y from the bottom: inside the overlay's window
    auto frame = [&] {
        world.Step(1.0f / 60.0f);
        overlay.Draw(world);
        Capture();
        window_->Present();
        return At(inWindow.x, inWindow.y);
    };
    EXPECT_LE(Distance(frame(), ToRgb(skyColor)), 3) << "closed: the sky shows where the window would be";
    EXPECT_FALSE(world.phaseTiming());
    EXPECT_EQ(overlay.samples(), 0);

    overlay.SetOpen(true, world);
    ASSERT_TRUE(overlay.open()) << "needs a desktop GL context";
    EXPECT_TRUE(world.phaseTiming());
    Rgb shown{};
    for (int i = 0; i < 4; ++i) shown = frame();
    EXPECT_GT(Distance(shown, ToRgb(skyColor)), 60) << "open: the overlay's dark window covers the corner";
    EXPECT_EQ(overlay.samples(), 3) << "the first open frame starts the clock";
    EXPECT_GT(overlay.Sample(0, World::PhaseTimings::Render), 0.0f) << "rendering takes time";
    float total = 0.0f;
    for (int p = 0; p < DebugOverlay::kPhases; ++p) {
        EXPECT_GE(overlay.Sample(0, p), 0.0f) << p;
        total += overlay.Sample(0, p);
    }
    EXPECT_GT(total, overlay.Sample(0, World::PhaseTimings::Render))
        << "the rest of the frame (swap) counts too";

    // Every tab, every node open: walks each object's components and registered fields, the
    // subsystems' records and the log (drawn over the same corner).
    world.log().Warning("overlay test: a warning for the log tab");
    for (int tab = 1; tab <= 3; ++tab) {
        overlay.ShowTab(tab, true);
        frame();
        EXPECT_GT(Distance(frame(), ToRgb(skyColor)), 60) << "tab " << tab;
    }

    // Input reaches ImGui only through HandleEvent: the pointer over the overlay's window is the
    // overlay's, elsewhere the game's; a click (press and release before one frame) on the title
    // bar's arrow folds the window up to its title bar.
    auto mouse = [&](Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.x = x;
            e.button.y = y;
            e.button.button = SDL_BUTTON_LEFT;
        }
        return overlay.HandleEvent(e);
    };
    const int fromTop = 1280 - inWindow.y;
    mouse(SDL_MOUSEMOTION, inWindow.x, fromTop);
    frame();
    EXPECT_TRUE(mouse(SDL_MOUSEMOTION, inWindow.x, fromTop)) << "over the overlay's window";
    mouse(SDL_MOUSEMOTION, 600, 1200);
    frame();
    EXPECT_FALSE(mouse(SDL_MOUSEMOTION, 600, 1200)) << "away from the overlay's window";
    mouse(SDL_MOUSEBUTTONDOWN, 18, 17);
    mouse(SDL_MOUSEBUTTONUP, 18, 17);
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_LE(Distance(frame(), ToRgb(skyColor)), 3) << "folded: the sky shows below the title bar";

    overlay.Toggle(world);
    EXPECT_FALSE(overlay.open());
    EXPECT_FALSE(world.phaseTiming());
    EXPECT_LE(Distance(frame(), ToRgb(skyColor)), 3) << "closed again: nothing drawn";
}

}  // namespace
}  // namespace munch
