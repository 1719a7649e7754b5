// The score labels over the monsters stay readable: while the bot plays a regular level (the camera
// widening as the player grows), every label in view is drawn with digits at least 28 points tall
// on the 720 x 1280 canvas. Measured on the draw list the renderer gets: the label's font size in
// world units, its depth in front of the camera, and the digits' ink height in the game's font.
// On the start screen's overview, where a label that size would hide its far monster, none is drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "content_world.h"
#include "flow/game_manager.h"
#include "monsters/face_to_cam.h"
#include "platform/render/draw_list.h"
#include "platform/render/font.h"
#include "platform/render/render_system.h"
#include "platform/scene/world.h"
#include "platform/services/services_system.h"
#include "tools/bot.h"

namespace munch::test {
namespace {

constexpr float kMinDigitPoints = 28.0f;

// Height of the ink of `text`'s glyphs in em: the glyph boxes of the font's atlas less the distance
// field's padding on both sides.
float InkHeightEm(const std::string& text) {
    const Font& font = Font::Default();
    TextLayout layout;
    font.Layout(text, 64.0f, vec2(0.0f), TextAlignH::Center, TextAlignV::Middle, false, layout);
    float tallest = 0.0f;
    for (const GlyphQuad& q : layout.quads) tallest = std::max(tallest, q.max.y - q.min.y);
    const float padding = static_cast<float>(Font::kSdfPaddingPx) / static_cast<float>(Font::kBakePx);
    return tallest / 64.0f - 2.0f * padding;
}

TEST(ScoreLabels, DigitsStayTwentyEightPointsTallThroughAPlayedLevel) {
    auto world = ContentWorldAt(0, 5);
    AutoplayBot bot(*world, 11);
    RenderSystem& rs = RenderSystem::Of(*world);
    const float screenH = rs.screen().sizePoints.y;
    ASSERT_EQ(screenH, 1280.0f);

    float smallest = 1e9f;
    int measured = 0;
    std::string where;
    for (int frame = 0; frame < 60 * 60; ++frame) {
        bot.Think();
        world->Step(1.0f / 60.0f);
        if (bot.phase() != AutoplayBot::Phase::Playing) {
            if (bot.phase() != AutoplayBot::Phase::Menu) break;  // decided
            continue;
        }
        // From the moment the camera has taken its in-play pose (it eases there in about a second).
        if (frame % 30 != 0 || bot.levelSeconds() < 1.5) continue;
        rs.BuildDrawLists(0.0f);
        const SceneDrawList& scene = rs.sceneList();
        ASSERT_TRUE(scene.hasCamera);
        const Projection& cam = scene.camera;
        const float perPoint = 2.0f * std::tan(glm::radians(cam.ClampedFieldOfView()) * 0.5f) / screenH;
        for (size_t i = 0; i < scene.textCount; ++i) {  // the list keeps older entries past the count
            const WorldTextItem& t = scene.texts[i];
            const vec3 v = cam.WorldToViewport(t.position);
            if (v.z <= 0.0f || v.x < 0.0f || v.x > 1.0f || v.y < 0.0f || v.y > 1.0f) continue;
            const float points = InkHeightEm(t.text) * t.worldSize / (perPoint * v.z);
            ++measured;
            if (points < smallest) {
                smallest = points;
                where = "\"" + t.text + "\" at " + std::to_string(bot.levelSeconds()) + " s, depth " +
                        std::to_string(v.z) + ", font " + std::to_string(t.worldSize) + " world units, fov " +
                        std::to_string(cam.ClampedFieldOfView());
            }
        }
    }
    EXPECT_GT(measured, 200) << "labels in view over the level";
    EXPECT_GE(smallest, kMinDigitPoints) << where;
    RecordProperty("smallest_digit_points", std::to_string(smallest));
}

// Every scene: no label on the start screen, each monster's label from the frame of the tap on.
TEST(ScoreLabels, OffTheStartScreenShownFromTheTap) {
    for (int scene : {0, 1, 2}) {
        SCOPED_TRACE("scene " + std::to_string(scene));
        auto world = ContentWorldAt(scene, 5);
        RenderSystem& rs = RenderSystem::Of(*world);
        int labels = 0;
        world->ForEachObject([&](Object& o) {
            if (o.activeInHierarchy() && o.Get<FaceToCam>() != nullptr) ++labels;
        });
        ASSERT_GE(labels, 2) << "the player's and a rival's";
        for (int frame = 0; frame < 30; ++frame) world->Step(1.0f / 60.0f);
        rs.BuildDrawLists(0.0f);
        EXPECT_EQ(rs.sceneList().textCount, 0u) << "labels drawn on the start screen";

        ASSERT_NE(GameManager::Instance, nullptr);
        GameManager::Instance->TapToPlay();
        world->Step(1.0f / 60.0f);
        rs.BuildDrawLists(0.0f);
        EXPECT_EQ(rs.sceneList().textCount, static_cast<size_t>(labels)) << "labels drawn after the tap";
    }
}

}  // namespace
}  // namespace munch::test
