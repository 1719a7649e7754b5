// Canvas layout at several screen shapes, fill coverage, the draw list's masks and shadows, scene
// errors for missing sprites, and the smallest on-screen size of world-space labels.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/render/draw_list.h"
#include "platform/scene/object.h"
#include "platform/scene/scene_loader.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_sprites.h"
#include "platform/ui/ui_system.h"
#include "support/case_name.h"

namespace munch {
namespace {

// A canvas with elements pinned to each kind of anchor.
const char* kLayoutScene = R"({"objects": [
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "TopRight", "components": [{"type": "UIRect", "anchorMin": [1, 1], "anchorMax": [1, 1],
        "pivot": [1, 1], "size": [100, 60], "anchoredPosition": [-20, -30]}]},
    {"name": "BottomBar", "components": [{"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 0],
        "pivot": [0.5, 0], "size": [-40, 80], "anchoredPosition": [0, 10]}], "children": [
      {"name": "BarEnd", "components": [{"type": "UIRect", "anchorMin": [1, 0.5], "anchorMax": [1, 0.5],
          "size": [40, 40], "anchoredPosition": [-30, 0]}]}
    ]},
    {"name": "Middle", "components": [{"type": "UIRect", "size": [200, 200], "anchoredPosition": [0, 100]}]},
    {"name": "Full", "components": [{"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]}]}
  ]}
]})";

struct LayoutCase {
    vec2 screen;
    const char* path;
    vec2 center;  // expected centre of the element in canvas points
    vec2 size;
};

class CanvasLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(CanvasLayout, AnchorsFollowTheScreenShape) {
    const LayoutCase& c = GetParam();
    WorldOptions o;
    o.screenSize = c.screen;
    World world(o);
    LoadSceneText(world, kLayoutScene, "layout.json");
    world.Step(1.0f / 60.0f);
    UISystem* ui = world.system<UISystem>();
    ASSERT_NE(ui, nullptr);
    ui->Refresh();
    const Object* obj = world.Find(c.path);
    ASSERT_NE(obj, nullptr) << c.path;
    const UIElement* e = ui->Find(obj);
    ASSERT_NE(e, nullptr) << c.path;
    EXPECT_NEAR(e->center().x, c.center.x, 1e-3f) << c.path;
    EXPECT_NEAR(e->center().y, c.center.y, 1e-3f) << c.path;
    EXPECT_NEAR(e->axisX.x, c.size.x, 1e-3f) << c.path;
    EXPECT_NEAR(e->axisY.y, c.size.y, 1e-3f) << c.path;
}

INSTANTIATE_TEST_SUITE_P(PhonesAndTablets, CanvasLayout,
                         ::testing::Values(
                             // 9:16 phone
                             LayoutCase{
                                 {720, 1280}, "/Canvas/TopRight", {720 - 20 - 50, 1280 - 30 - 30}, {100, 60}},
                             LayoutCase{{720, 1280}, "/Canvas/BottomBar", {360, 50}, {680, 80}},
                             LayoutCase{{720, 1280}, "/Canvas/BottomBar/BarEnd", {700 - 30, 50}, {40, 40}},
                             LayoutCase{{720, 1280}, "/Canvas/Middle", {360, 740}, {200, 200}},
                             LayoutCase{{720, 1280}, "/Canvas/Full", {360, 640}, {720, 1280}},
                             // 9:21 phone: the same width, taller
                             LayoutCase{{720, 1680}, "/Canvas/TopRight", {650, 1620}, {100, 60}},
                             LayoutCase{{720, 1680}, "/Canvas/Middle", {360, 940}, {200, 200}},
                             LayoutCase{{720, 1680}, "/Canvas/Full", {360, 840}, {720, 1680}},
                             // 3:4 tablet: wider
                             LayoutCase{{960, 1280}, "/Canvas/TopRight", {890, 1220}, {100, 60}},
                             LayoutCase{{960, 1280}, "/Canvas/BottomBar", {480, 50}, {920, 80}},
                             LayoutCase{{960, 1280}, "/Canvas/BottomBar/BarEnd", {940 - 30, 50}, {40, 40}}),
                         [](const auto& i) {
                             const auto& c = i.param;
                             return test::CaseName(c.screen.x, "x", c.screen.y, c.path);
                         });

TEST(CanvasLayoutTest, ScreenResizeLaysOutAgainButPlayMovesStayBetweenResizes) {
    World world;
    LoadSceneText(world, kLayoutScene, "layout.json");
    world.Step(1.0f / 60.0f);
    UISystem& ui = *world.system<UISystem>();
    Object* tr = world.Find("/Canvas/TopRight");
    // Game code (a tween) moves the element: later frames leave it where it was put.
    tr->setPosition(vec3(100, 100, 7));
    world.Step(1.0f / 60.0f);
    EXPECT_EQ(tr->position(), vec3(100, 100, 7));
    // A new screen shape re-anchors it, keeping the z the game gave it.
    ui.SetScreenSize(vec2(720, 1680));
    EXPECT_NEAR(tr->position().x, 720 - 20, 1e-3f);  // the pivot is the top-right corner
    EXPECT_NEAR(tr->position().y, 1680 - 30, 1e-3f);
    EXPECT_EQ(tr->position().z, 7.0f);
}

TEST(CanvasLayoutTest, SafeAreaInsetsMoveOnlyTheElementsThatAskForThem) {
    // A full-screen panel holding a top-right badge and a bottom bar in the safe area, and a backdrop
    // that keeps the whole screen. Insets: left 10, bottom 34, right 20, top 44 (a notch and a bar).
    World world;
    LoadSceneText(world, R"({"objects": [
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Panel", "components": [{"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1],
            "size": [0, 0]}], "children": [
          {"name": "Backdrop", "components": [{"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1],
              "size": [0, 0]}]},
          {"name": "Badge", "components": [{"type": "UIRect", "anchorMin": [1, 1], "anchorMax": [1, 1],
              "pivot": [1, 1], "size": [100, 60], "anchoredPosition": [-20, -30], "safeArea": true}]},
          {"name": "Bar", "components": [{"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 0],
              "pivot": [0.5, 0], "size": [0, 80], "safeArea": true}]}]}]}]})",
                  "safe.json");
    world.Step(1.0f / 60.0f);
    UISystem& ui = *world.system<UISystem>();
    auto box = [&](const char* path) {
        ui.Refresh();
        const UIElement* e = ui.Find(world.Find(path));
        EXPECT_NE(e, nullptr) << path;
        return e ? vec4(e->origin, e->origin + e->axisX + e->axisY) : vec4(0.0f);
    };
    EXPECT_EQ(box("/Canvas/Panel/Badge"), vec4(600, 1190, 700, 1250)) << "no insets yet";
    ui.SetScreenSize(vec2(720, 1560), vec4(10, 34, 20, 44));
    EXPECT_EQ(box("/Canvas/Panel/Backdrop"), vec4(0, 0, 720, 1560));
    EXPECT_EQ(box("/Canvas/Panel/Badge"), vec4(580, 1426, 680, 1486));
    EXPECT_EQ(box("/Canvas/Panel/Bar"), vec4(10, 34, 700, 114));
}

TEST(CanvasLayoutTest, ScaledParentScalesChildQuads) {
    World world;
    LoadSceneText(world, kLayoutScene, "layout.json");
    world.Step(1.0f / 60.0f);
    UISystem& ui = *world.system<UISystem>();
    world.Find("/Canvas/BottomBar")->setLocalScale(vec3(0.5f));
    ui.Refresh();
    const UIElement* end = ui.Find(world.Find("/Canvas/BottomBar/BarEnd"));
    ASSERT_NE(end, nullptr);
    EXPECT_NEAR(end->axisX.x, 20.0f, 1e-3f);
    // The bar's pivot (360, 10) stays; the end sits half as far from it.
    EXPECT_NEAR(end->center().x, 360 + 0.5f * (340 - 30), 1e-3f);
}

struct FillCase {
    ImageFill method;
    int origin;
    float amount;
    bool clockwise;
    vec2 uv;
    bool covered;
};

class FillCoverage : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillCoverage, PointIsCoveredOrNot) {
    const FillCase& c = GetParam();
    EXPECT_EQ(FillCovers(c.method, c.origin, c.amount, c.clockwise, c.uv), c.covered)
        << "method " << int(c.method) << " origin " << c.origin << " amount " << c.amount << " uv " << c.uv.x
        << "," << c.uv.y;
}

INSTANTIATE_TEST_SUITE_P(
    HorizontalVerticalRadial, FillCoverage,
    ::testing::Values(
        FillCase{ImageFill::Horizontal, 0, 0.4f, true, {0.3f, 0.5f}, true},
        FillCase{ImageFill::Horizontal, 0, 0.4f, true, {0.5f, 0.5f}, false},
        FillCase{ImageFill::Horizontal, 1, 0.4f, true, {0.7f, 0.5f}, true},  // filling from the right
        FillCase{ImageFill::Horizontal, 1, 0.4f, true, {0.3f, 0.5f}, false},
        FillCase{ImageFill::Vertical, 0, 0.25f, true, {0.9f, 0.2f}, true},
        FillCase{ImageFill::Vertical, 0, 0.25f, true, {0.9f, 0.3f}, false},
        FillCase{ImageFill::Horizontal, 0, 0.0f, true, {0.0f, 0.0f}, false},  // empty covers nothing
        FillCase{ImageFill::Radial, 0, 1.0f, true, {0.99f, 0.99f}, true},
        // Radial from the bottom, clockwise (bottom -> left -> top -> right on screen).
        FillCase{ImageFill::Radial, 0, 0.3f, true, {0.2f, 0.5f}, true},   // left: a quarter turn
        FillCase{ImageFill::Radial, 0, 0.3f, true, {0.8f, 0.5f}, false},  // right: three quarters
        FillCase{ImageFill::Radial, 0, 0.8f, true, {0.8f, 0.5f}, true},
        FillCase{ImageFill::Radial, 0, 0.3f, false, {0.8f, 0.5f}, true},  // counter-clockwise: right first
        FillCase{ImageFill::Radial, 2, 0.3f, true, {0.8f, 0.5f}, true},   // from the top, clockwise: right
        FillCase{ImageFill::Radial, 2, 0.2f, true, {0.5f, 0.1f}, false},  // the bottom is half a turn away
        FillCase{ImageFill::Radial, 0, 0.55f, true, {0.5f, 0.9f}, true}),
    [](const auto& i) {
        const auto& c = i.param;
        return test::CaseName(static_cast<int>(c.method), "origin", c.origin, "amount", c.amount,
                              c.clockwise ? "cw" : "ccw", "at", c.uv.x, c.uv.y);
    });  // top at half a turn

TEST(CanvasDrawListTest, MasksWrapTheirChildrenAndShadowsTravelWithImages) {
    World world;
    LoadSceneText(world, R"({"objects": [
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Button", "components": [{"type": "UIRect", "size": [300, 100]},
            {"type": "Image", "sprite": "rounded", "color": "#FFC531"},
            {"type": "Shadow", "effectColor": [0, 0, 0, 0.5], "effectDistance": [0, -8]},
            {"type": "Mask"}], "children": [
          {"name": "Shine", "components": [{"type": "UIRect", "size": [60, 140]}, {"type": "Image", "sprite": "shine"}]}
        ]},
        {"name": "Label", "components": [{"type": "UIRect", "size": [300, 60]},
            {"type": "TextLabel", "text": "PLAY", "fontSize": 40}]}
      ]}]})",
                  "mask.json");
    world.Step(1.0f / 60.0f);
    CanvasDrawList list;
    world.system<UISystem>()->BuildDrawList(list);
    std::vector<CanvasOp> ops;
    for (const CanvasCommand& c : list.commands) ops.push_back(c.op);
    const std::vector<CanvasOp> expected = {CanvasOp::Image, CanvasOp::PushMask, CanvasOp::Image,
                                            CanvasOp::PopMask, CanvasOp::Text};
    EXPECT_EQ(ops, expected);
    const CanvasImage& button = list.images[list.commands[0].index];
    EXPECT_TRUE(button.shadow);
    EXPECT_EQ(button.shadowOffset, vec2(0, -8));
    EXPECT_EQ(button.sprite, UISprites().Find("rounded"));
    EXPECT_NEAR(button.origin.x, 360 - 150, 1e-3f);
    EXPECT_EQ(list.texts[list.commands[4].index].text, "PLAY");
    EXPECT_EQ(list.texts[list.commands[4].index].size, 40.0f);
}

TEST(CanvasSceneErrors, MissingSpriteIsALoadErrorNamingIt) {
    World world;
    try {
        LoadSceneText(world,
                      R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
            {"name": "Icon", "components": [{"type": "UIRect"}, {"type": "Image", "sprite": "no_such_picture"}]}]}]})",
                      "bad_sprite.json");
        FAIL() << "expected a SceneError";
    } catch (const SceneError& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find("no_such_picture"), std::string::npos) << m;
        EXPECT_NE(m.find("bad_sprite.json"), std::string::npos) << m;
    }
    EXPECT_EQ(world.Find("/Canvas"), nullptr);  // nothing half-loaded
}

// A game's pictures come in through a registered painter, run once on the main library.
int gPainterRuns = 0;
std::vector<std::string> PaintTestPicture(SpriteLibrary& lib) {
    ++gPainterRuns;
    lib.Add("test_painted", 4, 4, std::vector<uint8_t>(4 * 4 * 4, 255));
    return {"test_painted"};
}

TEST(UISprites, RegisteredPainterRunsOnceOnTheMainLibrary) {
    AddSpritePainter(PaintTestPicture);
    EXPECT_NE(UISprites().Find("test_painted"), nullptr);
    EXPECT_NE(UISprites().Find("rounded"), nullptr);  // the built-in shapes stay
    EXPECT_EQ(gPainterRuns, 1);
}

// World-space labels keep a smallest size on the screen: below it they grow with their distance.
// A painted picture is drawn only when the atlas's pixels are first read, lands where its sprite
// says even if the atlas grew meanwhile, and is painted once.
TEST(UISprites, PaintedPicturesWaitForTheAtlasAndKeepTheirPlace) {
    SpriteLibrary lib;
    int painted = 0;
    const Sprite& dot = lib.AddPainted("test_dot", 4, 4, [&painted](std::vector<uint8_t>& rgba) {
        ++painted;
        rgba.assign(4 * 4 * 4, 0);
        for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 3] = 255;  // opaque red
    });
    const std::string name = dot.name;
    EXPECT_EQ(painted, 0);
    // Enough large pictures to make the atlas grow downwards before the dot is painted.
    const std::vector<uint8_t> big(1000 * 600 * 4, 0);
    for (int i = 0; i < 3; ++i) lib.Add("test_big" + std::to_string(i), 1000, 600, big);
    EXPECT_EQ(painted, 0);
    const Sprite& s = *lib.Find(name);
    const std::vector<uint8_t>& atlas = lib.atlasPixels();
    EXPECT_EQ(painted, 1);
    const glm::ivec2 px = glm::ivec2((s.uvMin + s.uvMax) * 0.5f * vec2(lib.atlasWidth(), lib.atlasHeight()));
    const uint8_t* p = &atlas[(static_cast<size_t>(px.y) * lib.atlasWidth() + px.x) * 4];
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[3], 255);
    lib.atlasPixels();
    EXPECT_EQ(painted, 1);
    EXPECT_THROW(lib.AddPainted("test_empty", 0, 4, [](std::vector<uint8_t>&) {}), std::runtime_error);
}

TEST(WorldLabelSize, HeldAtTheSmallestScreenSizeWhenFarAway) {
    Projection cam;  // at the origin, looking along +z, 60 degrees tall
    cam.fieldOfView = 60.0f;
    const float perPointAt10 = 2.0f * 10.0f * std::tan(glm::radians(30.0f)) / 1280.0f;
    struct Row {
        const char* what;
        float worldSize, minPoints, depth, want;
    };
    const Row rows[] = {
        {"no minimum", 0.2f, 0.0f, 10.0f, 0.2f},
        {"large enough already", 1.0f, 40.0f, 10.0f, 1.0f},
        {"too small: grown to 40 points", 0.2f, 40.0f, 10.0f, 40.0f * perPointAt10},
        {"twice as far: twice as large", 0.2f, 40.0f, 20.0f, 80.0f * perPointAt10},
        {"behind the camera: left alone", 0.2f, 40.0f, -5.0f, 0.2f},
    };
    for (const Row& r : rows) {
        EXPECT_NEAR(
            WorldSizeOnScreenAtLeast(r.worldSize, r.minPoints, vec3(1.0f, 2.0f, r.depth), cam, 1280.0f),
            r.want, 1e-5f)
            << r.what;
    }
}

}  // namespace
}  // namespace munch
