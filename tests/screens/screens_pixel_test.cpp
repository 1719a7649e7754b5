// Real pixels of the screens in the game's own level scene (content/scenes/level.json), drawn by the GL
// renderer on SDL's offscreen driver: each screen is brought up the way the game flow brings it up,
// screenshotted into the build folder (screens/*.png), and its main button checked where the layout
// puts it: most of the button's rectangle in the button colour and some of its label box in the
// label colour. A scene with the button moved away fails the same check. Skips, saying why, only
// where no GL context can be made at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "flow/game_manager.h"
#include "flow/level_manager.h"
#include "monsters/player_controller.h"
#include "platform/app/platform.h"
#include "platform/render/camera.h"
#include "platform/render/effects.h"
#include "platform/render/font.h"
#include "platform/render/material.h"
#include "platform/render/model.h"
#include "platform/render/render_system.h"
#include "platform/render/window.h"
#include "platform/scene/world.h"
#include "platform/services/services_system.h"
#include "platform/ui/ui_system.h"
#include "screens/in_game_panel_controller.h"
#include "screens_fixture.h"

namespace munch::test {
namespace {

namespace fs = std::filesystem;

struct Rgb {
    int r, g, b;
};
Rgb Hex(const char* hex) {
    const Color c = *ParseHexColor(hex);
    return {static_cast<int>(c.x * 255 + 0.5f), static_cast<int>(c.y * 255 + 0.5f),
            static_cast<int>(c.z * 255 + 0.5f)};
}
int Distance(Rgb a, Rgb b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// A rectangle in canvas points (origin bottom-left), as the layout places it on a 720 x 1280 screen.
struct Box {
    float x0, y0, x1, y1;
};
Box Centered(float cx, float cy, float w, float h) {
    return {cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
}

struct ScreenRow {
    const char* name;        // the PNG's name
    const char* buttonPath;  // the main button, for the moved-layout rows
    Box button;              // its face, where the layout puts it
    Box label;               // its label's box
    const char* buttonColor;
    const char* labelColor;
    int moveButtonBy;  // > 0: the scene is loaded with the button moved this far right
    bool shouldPass;
    std::function<void(World&)> bringUp;  // from the loaded scene to this screen
};

constexpr int kColorTolerance = 40;  // per channel, 0..255

class ScreensPixelTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("LP_NUM_THREADS", "4", 0);
        setenv("ALSOFT_DRIVERS", "null", 0);
        try {
            WindowOptions o;
            o.hidden = true;
            o.vsync = false;
            o.targetFps = 0;
            window_ = Window::Create(o).release();
        } catch (const std::exception& e) {
            skipReason_ = new std::string(e.what());
        }
        const std::string content = ContentDir();
        MaterialLibrary::main().LoadFolder(content + "/materials");
        ModelLibrary::main().LoadFolder(content + "/models");
        ParticleLibrary::main().LoadFolder(content + "/particles");
    }
    static void TearDownTestSuite() {
        delete window_;
        window_ = nullptr;
    }
    void SetUp() override {
        if (!window_)
            GTEST_SKIP() << "no GL context could be created, so no pixels to test: " << *skipReason_;
        if (!fs::exists(ContentDir() + "/scenes/level.json"))
            GTEST_SKIP() << "content/scenes/level.json is not generated";
    }
    static std::string ContentDir() { return std::string(MUNCH_SOURCE_DIR) + "/content"; }

    // A world on the game's level scene (or `scene`), drawn into `window` with the screen's safe
    // area `insets`; `bringUp` takes it from the loaded scene to the screen. After 40 frames for
    // pop-ins and fills to settle (drawn only at the last one: the picture is read from it), the
    // picture is kept as <build>/screens/<name>.png.
    struct Shot {
        TempDir data;
        std::unique_ptr<World> world;
    };
    std::unique_ptr<Shot> Shoot(const std::string& name, Window& window, const std::string& scene,
                                const std::function<void(World&)>& bringUp, vec4 insets = vec4(0.0f)) {
        auto shot = std::make_unique<Shot>();
        PlatformOptions po;
        po.world.headless = false;
        po.world.contentDir = ContentDir();
        po.world.dataDir = shot->data.path().string();
        po.windowed = false;
        shot->world = std::make_unique<World>(po.world);
        World& world = *shot->world;
        world.MakeCurrent();
        world.log().echo = false;
        InstallPlatform(world, po);
        RenderSystem& rs = RenderSystem::Of(world);
        window.RefreshScreen(rs.screen());
        rs.screen().safeInsets = insets;
        UISystem::Of(world).SetScreenSize(rs.screen().sizePoints, insets);
        // Past the onboarding levels, so the level scene stays the level scene.
        world.system<ServicesSystem>()->store.SetInt("CurrentLevel", 5);
        world.LoadSceneFileNow(scene);
        world.Step(1.0f / 60.0f);
        bringUp(world);
        for (int i = 0; i < 39; ++i) world.Step(1.0f / 60.0f);
        rs.SetRenderer(&window.renderer());
        world.Step(1.0f / 60.0f);
        rs.SetRenderer(nullptr);
        window.renderer().ReadPixels(pixels_, size_);
        pixelsPerPoint_ = rs.screen().pixelsPerPoint;
        const fs::path dir = fs::path(MUNCH_BINARY_DIR) / "screens";
        fs::create_directories(dir);
        WritePng((dir / (name + ".png")).string(), pixels_, size_);
        return shot;
    }
    void Shoot(const ScreenRow& row) {
        TempDir moved;
        std::string scene = "scenes/level.json";
        if (row.moveButtonBy > 0) scene = WriteMovedScene(moved.path(), row.buttonPath, row.moveButtonBy);
        Shoot(row.name, *window_, scene, row.bringUp);
    }

    // The level scene with the button at `path` shifted right by `points`, written beside the test.
    static std::string WriteMovedScene(const fs::path& dir, const std::string& path, int points) {
        std::ifstream in(ContentDir() + "/scenes/level.json");
        nlohmann::json doc = nlohmann::json::parse(in);
        // Walk the names of `path` ("/Canvas/StartPanel/PlayButton") down the object tree.
        std::vector<std::string> names;
        std::stringstream ss(path.substr(1));
        for (std::string n; std::getline(ss, n, '/');) names.push_back(n);
        nlohmann::json* list = &doc["objects"];
        nlohmann::json* found = nullptr;
        for (const std::string& n : names) {
            found = nullptr;
            for (auto& o : *list)
                if (o.value("name", "") == n) found = &o;
            if (found == nullptr)
                throw std::runtime_error("screens pixel test: no object '" + n + "' in level.json");
            list = &(*found)["children"];
        }
        for (auto& c : (*found)["components"])
            if (c["type"] == "UIRect")
                c["anchoredPosition"][0] = c["anchoredPosition"][0].get<float>() + points;
        const fs::path out = dir / "level_moved.json";
        std::ofstream(out) << doc.dump();
        return out.string();
    }

    // Share of a box's pixels within the tolerance of a colour.
    double Share(const Box& b, Rgb color) const {
        const int x0 = std::max(0, static_cast<int>(b.x0 * pixelsPerPoint_));
        const int x1 = std::min(size_.x, static_cast<int>(b.x1 * pixelsPerPoint_));
        const int y0 = std::max(0, static_cast<int>(b.y0 * pixelsPerPoint_));
        const int y1 = std::min(size_.y, static_cast<int>(b.y1 * pixelsPerPoint_));
        long hit = 0, all = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint8_t* p = &pixels_[(static_cast<size_t>(size_.y - 1 - y) * size_.x + x) * 4];
                hit += Distance({p[0], p[1], p[2]}, color) <= kColorTolerance;
                ++all;
            }
        return all ? static_cast<double>(hit) / static_cast<double>(all) : 0.0;
    }

    static Window* window_;
    static std::string* skipReason_;
    std::vector<uint8_t> pixels_;
    glm::ivec2 size_{0};
    float pixelsPerPoint_ = 1.0f;
};
Window* ScreensPixelTest::window_ = nullptr;
std::string* ScreensPixelTest::skipReason_ = nullptr;

void Play(World&) {
    GameManager::Instance->TapToPlay();
}

// As the completion sequence ends: play screens hidden, the level-complete screen shown.
void Complete(World&) {
    GameManager& gm = *GameManager::Instance;
    gm.TapToPlay();
    gm.joystickPanelGO->SetActive(false);
    gm.inGamePanel->SetActive(false);
    gm.levelCompletePanel->SetActive(true);
}

void Failed(World&) {
    GameManager& gm = *GameManager::Instance;
    gm.TapToPlay();
    gm.joystickPanelGO->SetActive(false);
    gm.inGamePanel->SetActive(false);
    gm.levelFailedPanel->SetActive(true);
}

// The fifth won level since the last skin: the fill reaches 100 % and the claim shows (2.5 s).
void NewSkin(World& w) {
    GameManager& gm = *GameManager::Instance;
    w.system<ServicesSystem>()->store.SetFloat("LastFill", 0.8f);
    gm.TapToPlay();
    gm.joystickPanelGO->SetActive(false);
    gm.inGamePanel->SetActive(false);
    gm.newSkinPanel->SetActive(true);
    for (int i = 0; i < 200; ++i) w.Step(1.0f / 60.0f);
}

TEST_F(ScreensPixelTest, MainButtonsAreDrawnWhereTheLayoutPutsThem) {
    // Rectangles from tools/scenegen/screens.py on the 720 x 1280 canvas: the start screen's play
    // button sits 250 points above the bottom edge; the cards' buttons are placed from the centre.
    const Box play = Centered(360, 250, 460, 136), playLabel = Centered(360, 254, 436, 120);
    const Box claim = Centered(360, 340, 420, 132), claimLabel = Centered(360, 344, 396, 116);
    const Box retry = Centered(360, 440, 420, 132), retryLabel = Centered(360, 444, 396, 116);
    const Box skin = Centered(360, 320, 420, 132), skinLabel = Centered(360, 324, 396, 116);
    const ScreenRow rows[] = {
        {"start", "/Canvas/StartPanel/PlayButton", play, playLabel, "#FFC531", "#FFFFFF", 0, true,
         [](World&) {}},
        {"play", "", Centered(360, 1170, 520, 40), Centered(360, 1100, 600, 64), "#5BD96A", "#FFFFFF", 0,
         false, Play},
        {"level_complete", "/Canvas/LevelCompletePanel/Card/ClaimButton", claim, claimLabel, "#FFC531",
         "#FFFFFF", 0, true, Complete},
        {"level_failed", "/Canvas/LevelFailedPanel/Card/RetryButton", retry, retryLabel, "#FFC531", "#FFFFFF",
         0, true, Failed},
        {"new_skin", "/Canvas/NewSkinPanel/Card/ClaimButton", skin, skinLabel, "#FFC531", "#FFFFFF", 0, true,
         NewSkin},
        {"start_button_moved", "/Canvas/StartPanel/PlayButton", play, playLabel, "#FFC531", "#FFFFFF", 300,
         false, [](World&) {}},
        {"level_complete_button_moved", "/Canvas/LevelCompletePanel/Card/ClaimButton", claim, claimLabel,
         "#FFC531", "#FFFFFF", 320, false, Complete},
    };
    for (const ScreenRow& r : rows) {
        SCOPED_TRACE(r.name);
        Shoot(r);
        ASSERT_EQ(size_, glm::ivec2(720, 1280));
        const double face = Share(r.button, Hex(r.buttonColor));
        const double text = Share(r.label, Hex(r.labelColor));
        const bool pass = face >= 0.60 && text >= 0.03;
        if (std::string(r.name) == "play") {
            // The in-game bar starts empty: only its track shows, not the fill colour.
            EXPECT_LT(face, 0.60) << "bar fill share " << face;
            EXPECT_GE(Share(r.label, Hex("#FFFFFF")), 0.03) << "the PLAYERS LEFT text";
            continue;
        }
        EXPECT_EQ(pass, r.shouldPass) << "button colour share " << face << ", label colour share " << text;
    }
}

// --- every screen at every shape ---

struct ShapeRow {
    const char* name;
    glm::ivec2 pixels;  // a modest drawable of the shape: the canvas is the same at any density
    vec4 safeInsets;    // points kept clear at the left, bottom, right and top
};
// A screen of content/screens.json, which the scene generator writes from the screens it builds.
struct ShownScreen {
    std::string name;
    std::string panel;       // the screen's root: its buttons and texts are checked
    std::string mainButton;  // drawn where the layout puts it, in its face colour ("" for none)
    std::string title;       // a text drawn in its own colour
    std::function<void(World&)> bringUp;
};

// How a player brings a screen up: a button pressed as a finger presses it ({"press": path}), an
// object shown as the game shows it ({"show": path}: the theme popup after a theme's last level), or
// a state of the game ({"state": ...}).
std::function<void(World&)> BringUp(const nlohmann::json& by) {
    if (by.contains("press"))
        return [path = by["press"].get<std::string>()](World& w) { ASSERT_TRUE(PressButtonAtPath(w, path)); };
    if (by.contains("show"))
        return [path = by["show"].get<std::string>()](World& w) {
            Object* o = w.Find(path);
            ASSERT_NE(o, nullptr) << path;
            o->SetActive(true);
        };
    const std::string state = by.value("state", "");
    if (state == "start") return [](World&) {};
    if (state == "play") return Play;
    if (state == "won") return Complete;
    if (state == "lost") return Failed;
    if (state == "newSkin") return NewSkin;
    ADD_FAILURE() << "content/screens.json: no way to bring up a screen by " << by.dump();
    return [](World&) {};
}

std::vector<ShownScreen> ShownScreens() {
    std::ifstream in(std::string(MUNCH_SOURCE_DIR) + "/content/screens.json");
    std::vector<ShownScreen> out;
    if (!in) {
        ADD_FAILURE() << "content/screens.json is missing (python3 tools/scenegen/make_scenes.py writes it)";
        return out;
    }
    const nlohmann::json doc = nlohmann::json::parse(in);
    for (const nlohmann::json& s : doc.at("screens"))
        out.push_back(
            {s.at("name"), s.at("panel"), s.at("mainButton"), s.at("title"), BringUp(s.at("shownBy"))});
    return out;
}

// Axis-aligned bounds of an element's quad, in canvas points.
Box Bounds(const UIElement& e) {
    const vec2 c[4] = {e.origin, e.origin + e.axisX, e.origin + e.axisY, e.origin + e.axisX + e.axisY};
    Box b{c[0].x, c[0].y, c[0].x, c[0].y};
    for (const vec2& p : c) {
        b.x0 = std::min(b.x0, p.x);
        b.y0 = std::min(b.y0, p.y);
        b.x1 = std::max(b.x1, p.x);
        b.y1 = std::max(b.y1, p.y);
    }
    return b;
}
// Where a text's glyphs are drawn, in canvas points (its rect is often wider than its words).
Box InkBounds(const UIElement& e) {
    const vec2 box(glm::length(e.axisX), glm::length(e.axisY));
    const UIRect* rect = e.object->Get<UIRect>();
    const float scale = rect && rect->rectSize().y > 0.0f ? box.y / rect->rectSize().y : 1.0f;
    TextLayout layout;
    Font::Default().Layout(e.text->text, e.text->fontSize * scale, box, e.text->alignH, e.text->alignV,
                           e.text->wrap, layout);
    if (layout.quads.empty()) return Box{e.origin.x, e.origin.y, e.origin.x, e.origin.y};
    Box b{1e9f, 1e9f, -1e9f, -1e9f};
    for (const GlyphQuad& q : layout.quads) {
        b.x0 = std::min(b.x0, e.origin.x + q.min.x);
        b.y0 = std::min(b.y0, e.origin.y + q.min.y);
        b.x1 = std::max(b.x1, e.origin.x + q.max.x);
        b.y1 = std::max(b.y1, e.origin.y + q.max.y);
    }
    return b;
}
bool Inside(const Box& inner, const Box& outer, float slack = 0.5f) {
    return inner.x0 >= outer.x0 - slack && inner.y0 >= outer.y0 - slack && inner.x1 <= outer.x1 + slack &&
           inner.y1 <= outer.y1 + slack;
}
bool Overlap(const Box& a, const Box& b, float slack = 0.5f) {
    return std::min(a.x1, b.x1) - std::max(a.x0, b.x0) > slack &&
           std::min(a.y1, b.y1) - std::max(a.y0, b.y0) > slack;
}
bool Under(const Object* o, const Object* root) {
    for (; o; o = o->parent())
        if (o == root) return true;
    return false;
}
Rgb ToRgb(const Color& c) {
    return {static_cast<int>(c.x * 255 + 0.5f), static_cast<int>(c.y * 255 + 0.5f),
            static_cast<int>(c.z * 255 + 0.5f)};
}

// Each screen of the level scene at 9:16, 9:21 (with a notch and a home bar), 3:4, 16:9 and 21:9
// (with side notches): the canvas keeps 720 x 1280 points whole and the extra room goes to the
// anchors. On each: every shown button lies inside the safe area, is what a press at its centre
// reaches, has nothing drawn over it and no other button or text across it; every shown text lies
// inside the safe area; the main button's face and label and the title are drawn where the layout
// puts them. The pictures are <build>/screens/shape_<shape>_<screen>.png.
TEST_F(ScreensPixelTest, EveryScreenFitsEveryShape) {
    const ShapeRow shapes[] = {{"9x16", {432, 768}, vec4(0.0f)},
                               {"9x21", {432, 1008}, vec4(0, 34, 0, 44)},
                               {"3x4", {576, 768}, vec4(0.0f)},
                               {"16x9", {1024, 576}, vec4(0.0f)},
                               {"21x9", {1344, 576}, vec4(44, 21, 44, 0)}};
    const std::vector<ShownScreen> screens = ShownScreens();
    ASSERT_GE(screens.size(), 8u) << "content/screens.json lists too few screens";
    for (const ShapeRow& shape : shapes) {
        WindowOptions o;
        o.hidden = true;
        o.vsync = false;
        o.targetFps = 0;
        o.sizePoints = vec2(shape.pixels);
        std::unique_ptr<Window> window = Window::Create(o);
        for (const ShownScreen& screen : screens) {
            SCOPED_TRACE(std::string(shape.name) + " " + screen.name);
            auto shot = Shoot(std::string("shape_") + shape.name + "_" + screen.name, *window,
                              "scenes/level.json", screen.bringUp, shape.safeInsets);
            ASSERT_EQ(size_, shape.pixels);
            World& world = *shot->world;
            UISystem& ui = UISystem::Of(world);
            ui.Refresh();
            const vec2 canvas = ui.screenSize();
            EXPECT_NEAR(std::min(canvas.x / 720.0f, canvas.y / 1280.0f), 1.0f, 1e-4f)
                << "the reference canvas, whole";
            const vec4 in = shape.safeInsets;
            const Box safe{in.x, in.y, canvas.x - in.z, canvas.y - in.w};
            const Object* panel = world.Find(screen.panel);
            ASSERT_NE(panel, nullptr) << screen.panel;
            ASSERT_TRUE(panel->activeInHierarchy()) << screen.panel << " is not shown";

            const std::vector<UIElement>& elements = ui.elements();
            int buttons = 0;
            for (size_t i = 0; i < elements.size(); ++i) {
                const UIElement& e = elements[i];
                if (!e.object || !Under(e.object, panel)) continue;
                const Box box = Bounds(e);
                const std::string path = e.object->path();
                if (e.text && !e.text->text.empty()) {
                    EXPECT_TRUE(Inside(InkBounds(e), safe))
                        << "text " << path << " \"" << e.text->text << "\" leaves the safe area";
                }
                if (!e.button || !e.button->interactable || !e.button->isActiveAndEnabled()) continue;
                ++buttons;
                EXPECT_TRUE(Inside(box, safe)) << "button " << path << " leaves the safe area";
                EXPECT_EQ(ui.HandlerAt(e.center()), e.button)
                    << "a press at the centre of " << path << " misses it";
                for (size_t j = 0; j < elements.size(); ++j) {
                    const UIElement& f = elements[j];
                    if (j == i || !f.object || Under(f.object, e.object) || Under(e.object, f.object))
                        continue;
                    const bool text = f.text && !f.text->text.empty();
                    if (!Overlap(box, text ? InkBounds(f) : Bounds(f))) continue;
                    const bool drawn = (f.image && f.image->color.w > 0.02f) || text;
                    // Drawn over the button (later in the walk), or another of the screen's buttons
                    // or texts across it: the player would not see or reach it whole.
                    EXPECT_FALSE(drawn && j > i) << f.object->path() << " is drawn over the button " << path;
                    if (!Under(f.object, panel)) continue;
                    EXPECT_FALSE(f.button && f.button->isActiveAndEnabled())
                        << "the buttons " << path << " and " << f.object->path() << " overlap";
                    EXPECT_FALSE(text)
                        << "the text " << f.object->path() << " runs across the button " << path;
                }
            }
            if (!screen.mainButton.empty()) {
                EXPECT_GT(buttons, 0) << "no button to press";
            }

            if (!screen.mainButton.empty()) {
                const Object* button = world.Find(screen.mainButton);
                ASSERT_NE(button, nullptr) << screen.mainButton;
                const UIElement* face = ui.Find(button->FindChild("Face"));
                const UIElement* label = ui.Find(button->FindChild("Label"));
                ASSERT_TRUE(face && face->image && label && label->text) << screen.mainButton;
                EXPECT_GE(Share(Bounds(*face), ToRgb(face->image->color)), 0.6)
                    << "the face of " << screen.mainButton;
                EXPECT_GE(Share(Bounds(*label), ToRgb(label->text->color)), 0.01)
                    << "the label of " << screen.mainButton;
            }
            const UIElement* title = ui.Find(world.Find(screen.title));
            ASSERT_TRUE(title && title->text) << screen.title;
            EXPECT_GE(Share(Bounds(*title), ToRgb(title->text->color)), 0.02) << "the title " << screen.title;
        }
        window.reset();
        window_->MakeCurrent();  // the suite's window draws the other tests
    }
}

// A grown rival moved so that its score label sits on a part of the in-game display, its body just
// under it: the display's ink (the bar's fill, the white words, the lesson banner's words) is drawn
// over the world and its labels, pixel for pixel as without the rival there, while the rival shows
// through the rest of the part's box. Pictures: <build>/screens/hud_{before,over}_<part>.png.
TEST_F(ScreensPixelTest, InGameDisplayStaysOverTheMonstersAndTheirLabels) {
    struct HudPart {
        const char* name;
        const char* scene;
        const char* element;  // the part of the display, its ink in its image's or text's colour
        const char* show;     // shown first ("" for none), as the lessons show their banner
    };
    const HudPart parts[] = {
        {"bar", "scenes/level.json", "/Canvas/InGamePanel/Bar/Fill", ""},
        {"players_left", "scenes/level.json", "/Canvas/InGamePanel/Remaining", ""},
        {"lesson_banner", "scenes/onboarding.json", "/Canvas/InGamePanel/LessonBanner/Text",
         "/Canvas/InGamePanel/LessonBanner"},
    };
    for (const HudPart& part : parts) {
        SCOPED_TRACE(part.name);
        const auto bringUp = [&part](World& w) {
            Play(w);
            if (*part.show) {
                Object* shown = w.Find(part.show);
                ASSERT_NE(shown, nullptr) << part.show;
                shown->SetActive(true);
            }
        };
        auto shot = Shoot(std::string("hud_before_") + part.name, *window_, part.scene, bringUp);
        World& world = *shot->world;
        Object* enemies = LevelManager::Instance ? LevelManager::Instance->enemyContainer() : nullptr;
        ASSERT_TRUE(enemies && enemies->childCount() > 0) << "no rival to move";
        Object* rival = enemies->child(0);
        Object* label = rival->FindChild("ScoreLabel");
        ASSERT_NE(label, nullptr) << rival->path();
        rival->Get<PlayerController>()->GrowBy(5);
        for (int i = 0; i < 40; ++i) world.Step(1.0f / 60.0f);

        UISystem& ui = UISystem::Of(world);
        Object* element = world.Find(part.element);
        ASSERT_NE(element, nullptr) << part.element;
        const UIElement* e = ui.Find(element);
        ASSERT_TRUE(e && (e->image || e->text)) << part.element << " is not drawn";
        Rgb inkColor{};
        if (e->image) {
            // A half-full bar: the fill is ink to keep, the world shows through the track beside it.
            e->object->Get<Image>()->fillAmount = 0.5f;
            inkColor = ToRgb(e->image->color);
        } else {
            if (e->text->text.empty()) e->object->Get<TextLabel>()->text = "EAT THE SMALLER ONES, LIKE THIS!";
            inkColor = ToRgb(e->text->color);
        }
        ui.Refresh();
        const Box box = Bounds(*ui.Find(element));

        RenderSystem& rs = RenderSystem::Of(world);
        auto draw = [&](std::vector<uint8_t>& into, const std::string& png) {
            rs.SetRenderer(&window_->renderer());
            rs.Render();  // the same world drawn again: no step between the two pictures
            rs.SetRenderer(nullptr);
            window_->renderer().ReadPixels(into, size_);
            WritePng((fs::path(MUNCH_BINARY_DIR) / "screens" / (png + ".png")).string(), into, size_);
        };
        std::vector<uint8_t> before;
        draw(before, std::string("hud_before_") + part.name);
        const Projection cam = Camera::Main(world)->projection();
        const vec3 offset = label->position() - rival->position();
        const float depth = cam.WorldToViewport(rival->position()).z;
        ASSERT_GT(depth, cam.nearClip);
        const vec2 canvas = ui.screenSize();
        const vec2 at((box.x0 + box.x1) * 0.5f / canvas.x, (box.y0 + box.y1) * 0.5f / canvas.y);
        rival->setPosition(cam.ViewportToWorld(vec3(at, depth)) - offset);
        draw(pixels_, std::string("hud_over_") + part.name);

        long ink = 0, inkChanged = 0, other = 0, otherChanged = 0;
        const int x0 = std::max(0, static_cast<int>(box.x0 * pixelsPerPoint_));
        const int x1 = std::min(size_.x, static_cast<int>(box.x1 * pixelsPerPoint_));
        const int y0 = std::max(0, static_cast<int>(box.y0 * pixelsPerPoint_));
        const int y1 = std::min(size_.y, static_cast<int>(box.y1 * pixelsPerPoint_));
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const size_t i = (static_cast<size_t>(size_.y - 1 - y) * size_.x + x) * 4;
                const Rgb a{before[i], before[i + 1], before[i + 2]};
                const bool changed = Distance(a, {pixels_[i], pixels_[i + 1], pixels_[i + 2]}) > 12;
                if (Distance(a, inkColor) <= 6) {
                    ++ink;
                    inkChanged += changed;
                } else {
                    ++other;
                    otherChanged += changed;
                }
            }
        // The part's ink is there, and the rival really crosses its box (else the check shows nothing).
        ASSERT_GT(ink, 200) << "ink pixels of " << part.element;
        ASSERT_GT(otherChanged, 300) << "pixels the rival changed: " << otherChanged << " of " << other;
        EXPECT_EQ(inkChanged, 0) << "ink pixels drawn over by the world: " << inkChanged << " of " << ink;
    }
}

}  // namespace
}  // namespace munch::test
