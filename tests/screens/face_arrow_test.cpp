// The off-screen pointer: hidden on screen, on the borders and behind the camera; on the screen-edge
// ellipse, turned towards the monster, when it is off screen (a table); gone after its monster is
// caught, having been placed once more in that frame.
#include <gtest/gtest.h>

#include <cmath>

#include "camera/face_arrow_script.h"
#include "monsters/player_controller.h"
#include "platform/render/camera.h"
#include "platform/ui/elements.h"
#include "screens_fixture.h"

namespace munch::test {
namespace {

// The fixture level with the camera still at (0, 0, -3) looking along +z (no follow camera) and an
// arrow for the player's monster.
nlohmann::json ArrowScene() {
    nlohmann::json scene = ScreensScene();
    for (auto& o : scene["objects"]) {
        if (o["name"] == "Main Camera") {
            o["position"] = {0, 0, -3};
            o["rotation"] = {0, 0, 0};
            o["components"].erase(1);
        }
        if (o["name"] == "Canvas")
            o["children"].push_back(nlohmann::json::parse(R"({"name": "Arrow", "components": [
                {"type": "Image", "sprite": "arrow"}, {"type": "FaceArrowScript", "goTarget": "@player"}]})"));
    }
    return scene;
}

struct ArrowRow {
    const char* name;
    vec3 monster;  // world position (kept inside the arena sphere)
    bool shown;
    float rollDegrees;  // the arrow's turn about the viewer's axis, when shown
    vec2 screenPoint;   // its centre in canvas points (720 x 1280), when shown; x < 0: on the ellipse only
};

TEST(FaceArrow, PlacementTable) {
    const ArrowRow rows[] = {
        {"centre of the view", vec3(0, 0, 0), false, 0, {}},
        {"right of the view", vec3(2, 0, 0), true, -90, {720, 640}},
        {"left of the view", vec3(-2, 0, 0), true, 90, {0, 640}},
        {"above the view", vec3(0, 3, 0), true, 0, {360, 1280}},
        {"below the view", vec3(0, -3, 0), true, 180, {360, 0}},
        {"up and right", vec3(2, 3, 0), true, 0, {-1, -1}},
        {"behind the camera", vec3(0, 0, -4), false, 0, {}},
        {"behind and aside", vec3(2, 0, -4), false, 0, {}},
        {"closer than the near plane", vec3(0.5f, 0, -2.85f), false, 0, {}},
    };
    for (const ArrowRow& r : rows) {
        SCOPED_TRACE(r.name);
        TempDir data;
        ScreensWorld w(data.path());
        w.Load(ArrowScene());
        Object* player = w.Find("/Player");
        player->setPosition(r.monster);
        w.Step(2);
        ASSERT_NEAR(glm::distance(player->position(), r.monster), 0.0f, 1e-4f);
        const Object* arrow = w.Find("/Canvas/Arrow");
        EXPECT_EQ(arrow->Get<Image>()->enabled(), r.shown);
        if (!r.shown) continue;
        const vec3 p = arrow->position();
        if (r.screenPoint.x >= 0.0f) {
            EXPECT_NEAR(p.x, r.screenPoint.x, 0.05f);
            EXPECT_NEAR(p.y, r.screenPoint.y, 0.05f);
            const vec3 e = arrow->localEulerAngles();
            EXPECT_NEAR(std::fmod(e.z - r.rollDegrees + 720.0f, 360.0f), 0.0f, 0.05f);
        } else {
            // On the ellipse through the edge midpoints, in the monster's quadrant.
            const float ex = p.x / 360.0f - 1.0f, ey = p.y / 640.0f - 1.0f;
            EXPECT_NEAR(ex * ex + ey * ey, 1.0f, 1e-3f);
            EXPECT_GT(ex, 0.0f);
            EXPECT_GT(ey, 0.0f);
        }
        EXPECT_NEAR(p.z, 0.31f, 1e-4f);
    }
}

TEST(FaceArrow, BorderCountsAsOnScreen) {
    for (float vx : {0.999f, 1.001f}) {
        SCOPED_TRACE(vx);
        TempDir data;
        ScreensWorld w(data.path());
        w.Load(ArrowScene());
        w.Step();
        const Camera* cam = Camera::Main(w.world());
        w.Find("/Player")->setPosition(cam->ViewportToWorldPoint(vec3(vx, 0.5f, 3.0f)));
        w.Step();
        EXPECT_EQ(w.Find("/Canvas/Arrow")->Get<Image>()->enabled(), vx > 1.0f);
    }
}

TEST(FaceArrow, RemovedTheFrameAfterItsMonsterIsCaught) {
    TempDir data;
    ScreensWorld w(data.path());
    w.Load(ArrowScene());
    w.Find("/Player")->setPosition(vec3(2, 0, 0));
    w.Step(2);
    Object* arrow = w.Find("/Canvas/Arrow");
    arrow->setPosition(vec3(0.0f));
    w.Get<PlayerController>("/Player").isDead = true;
    w.Step();
    EXPECT_FALSE(arrow->alive());
    EXPECT_NEAR(arrow->position().x, 720.0f, 0.05f);  // placed once more in the frame of the catch
    EXPECT_EQ(w.world().Find("/Canvas/Arrow"), nullptr);
}

}  // namespace
}  // namespace munch::test
