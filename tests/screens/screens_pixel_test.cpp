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
#include "platform/app/platform.h"
#include "platform/render/effects.h"
#include "platform/render/material.h"
#include "platform/render/model.h"
#include "platform/render/render_system.h"
#include "platform/render/window.h"
#include "platform/scene/world.h"
#include "platform/services/services_system.h"
#include "platform/ui/ui_system.h"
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

    // Loads the level scene (moved: with the main button shifted) in a world drawn into the window,
    // brings the screen up, and reads the picture back.
    void Shoot(const ScreenRow& row) {
        TempDir data;
        PlatformOptions po;
        po.world.headless = false;
        po.world.contentDir = ContentDir();
        po.world.dataDir = data.path().string();
        po.windowed = false;
        World world(po.world);
        world.MakeCurrent();
        world.log().echo = false;
        InstallPlatform(world, po);
        RenderSystem& rs = RenderSystem::Of(world);
        window_->RefreshScreen(rs.screen());
        rs.SetRenderer(&window_->renderer());
        UISystem::Of(world).SetScreenSize(rs.screen().sizePoints);
        // Past the onboarding levels, so the level scene stays the level scene.
        world.system<ServicesSystem>()->store.SetInt("CurrentLevel", 5);

        std::string scene = "scenes/level.json";
        TempDir moved;
        if (row.moveButtonBy > 0) scene = WriteMovedScene(moved.path(), row.buttonPath, row.moveButtonBy);
        world.LoadSceneFileNow(scene);
        world.Step(1.0f / 60.0f);
        row.bringUp(world);
        // Let pop-ins and fills settle; the pixels are read from the last frame drawn.
        for (int i = 0; i < 40; ++i) world.Step(1.0f / 60.0f);
        window_->renderer().ReadPixels(pixels_, size_);
        pixelsPerPoint_ = rs.screen().pixelsPerPoint;
        const fs::path dir = fs::path(MUNCH_BINARY_DIR) / "screens";
        fs::create_directories(dir);
        WritePng((dir / (std::string(row.name) + ".png")).string(), pixels_, size_);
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
                const uint8_t* p = &pixels_[static_cast<size_t>(((size_.y - 1 - y) * size_.x + x) * 4)];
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

}  // namespace
}  // namespace munch::test
