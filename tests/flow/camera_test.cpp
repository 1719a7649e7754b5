// The follow camera on the level fixture: the start view, following the player from the tap to play,
// the field of view per growth step (target unbounded, applied view clamped), the win zoom, and the
// in-play distance stretched with the player's scale.
#include "platform/render/camera.h"

#include <gtest/gtest.h>

#include "flow_fixture.h"
#include "monsters/player_controller.h"
#include "support/case_name.h"

namespace munch {
namespace {

using test::FlowOptions;
using test::FlowWorld;
using test::LevelScene;
using test::TempDir;

nlohmann::json WithCameraFov(float fov) {
    nlohmann::json s = LevelScene();
    for (auto& o : s["objects"])
        if (o["name"] == "Main Camera") o["components"][0]["fieldOfView"] = fov;
    return s;
}

struct FovCase {
    float start;    // the camera's field of view in the scene
    int growths;    // IncreaseCamFOV calls
    bool winZoom;   // GameCompleteZoom(-20) after them
    float target;   // fov_internal
    float applied;  // the camera's field of view once settled
};

class FlowCameraFov : public ::testing::TestWithParam<FovCase> {};

// Frames of 0.2 s: frame time x fovLerpSpeed (5) is 1, so each frame lands on the target.
TEST_P(FlowCameraFov, TargetIsUnboundedAndTheAppliedViewClamped) {
    const FovCase& c = GetParam();
    TempDir data;
    FlowOptions o;
    o.frameSeconds = 0.2f;
    FlowWorld f(data.path(), o);
    f.LoadLevel(WithCameraFov(c.start), "fov");
    f.Step();
    for (int i = 0; i < c.growths; ++i) f.camera().IncreaseCamFOV();
    if (c.winZoom) f.camera().GameCompleteZoom(-20.0f);
    EXPECT_FLOAT_EQ(f.camera().fov_internal, c.target);
    f.Step(2);
    EXPECT_FLOAT_EQ(f.camera().fov_internal, c.target) << "the follow step never bounds the target";
    EXPECT_FLOAT_EQ(f.Find("/Main Camera")->Get<Camera>()->fieldOfView, c.applied);
}

INSTANTIATE_TEST_SUITE_P(Rows, FlowCameraFov,
                         ::testing::Values(FovCase{60, 0, false, 60, 60}, FovCase{60, 1, false, 70, 70},
                                           FovCase{60, 4, false, 100, 100}, FovCase{60, 6, false, 120, 120},
                                           FovCase{60, 7, false, 130, 120}, FovCase{60, 9, false, 150, 120},
                                           FovCase{60, 12, false, 180, 120}, FovCase{60, 0, true, 40, 40},
                                           FovCase{60, 3, true, 70, 70}, FovCase{60, 7, true, 110, 110},
                                           FovCase{60, 9, true, 130, 120}, FovCase{30, 0, true, 10, 20},
                                           FovCase{25, 0, true, 5, 20}),
                         [](const auto& i) {
                             const auto& c = i.param;
                             return test::CaseName("fov", c.start, "growths", c.growths,
                                                   c.winZoom ? "winZoom" : "noZoom");
                         });

TEST(FlowCameraFov, TheViewWidensOverTheFollowingFramesNotAtOnce) {
    TempDir data;
    FlowWorld f(data.path());
    f.LoadLevel(LevelScene(), "fov_ease");
    f.Step();
    Camera* cam = f.Find("/Main Camera")->Get<Camera>();
    f.camera().IncreaseCamFOV();
    EXPECT_FLOAT_EQ(cam->fieldOfView, 60.0f);
    f.Step();
    EXPECT_NEAR(cam->fieldOfView, 60.0f + 10.0f / 12.0f, 1e-4f) << "1/12 of the way per frame at 60 fps";
    f.Step(200);
    EXPECT_NEAR(cam->fieldOfView, 70.0f, 1e-3f);
    f.lm().sizeIncreaseFOVIncrement = 4.0f;
    f.camera().IncreaseCamFOV();
    EXPECT_FLOAT_EQ(f.camera().fov_internal, 74.0f) << "the increment is read at the time of the call";
}

TEST(FlowCameraFollow, HoldsTheStartViewThenFollowsThePlayerAtTheScenesDisplacement) {
    TempDir data;
    FlowOptions o;
    o.frameSeconds = 0.1f;  // 1 / camLerpSpeed: each frame lands on the aim
    FlowWorld f(data.path(), o);
    f.LoadLevel(LevelScene(), "follow");
    Object* camObj = f.Find("/Main Camera");
    const vec3 startPos = camObj->position();
    const quat startRot = camObj->rotation();
    f.Step();
    Object* player = f.Find("/Player");
    player->setPosition(vec3(1.5f, 0.0f, 2.0f));
    f.camera().IncreaseCamFOV();
    f.Step(3);
    EXPECT_LT(glm::distance(camObj->position(), startPos), 1e-5f) << "no follow before the tap";
    EXPECT_LT(glm::length(camObj->rotation() - startRot), 1e-5f);
    // 0.1 s x fovLerpSpeed 5: half the remaining way per frame, 60 -> 65 -> 67.5 -> 68.75.
    EXPECT_FLOAT_EQ(camObj->Get<Camera>()->fieldOfView, 68.75f) << "the view still eases before the tap";

    const vec3 offset = vec3(0.0f) - vec3(0, 7, -5);  // player minus cameraAimPos as placed in the scene
    EXPECT_EQ(f.camera().offset, offset);
    f.Press("/Canvas/StartPanel/TapToPlay");
    for (int i = 0; i < 4; ++i) {
        f.Step();
        // The camera's step runs before the player's after-frame clamp, which cannot act this near
        // the centre: the camera sits exactly at the player's position less the offset.
        EXPECT_LT(glm::distance(camObj->position(), player->position() - offset), 1e-4f) << "frame " << i;
        EXPECT_LT(glm::length(camObj->rotation() - f.Find("/CameraAimPos")->rotation()), 1e-5f);
    }
    EXPECT_GT(glm::distance(player->position(), vec3(1.5f, 0.0f, 2.0f)), 0.5f) << "the player moved";
}

// With distanceFollowsScale k the displacement from the player is stretched by (scale / start scale)^k;
// with 0 (the default) it stays the scene's.
struct DistanceCase {
    float k;
    float grown;   // the player's scale over its start scale
    float factor;  // the displacement's stretch
};

class FlowCameraDistance : public ::testing::TestWithParam<DistanceCase> {};

TEST_P(FlowCameraDistance, TheDisplacementFollowsThePlayersScale) {
    const DistanceCase c = GetParam();
    TempDir data;
    FlowOptions o;
    o.frameSeconds = 0.1f;  // each frame lands on the aim
    FlowWorld f(data.path(), o);
    nlohmann::json scene = LevelScene();
    for (auto& obj : scene["objects"])
        if (obj["name"] == "Main Camera") obj["components"][1]["distanceFollowsScale"] = c.k;
    f.LoadLevel(scene, "distance");
    f.Step();
    Object* player = f.Find("/Player");
    EXPECT_FLOAT_EQ(f.camera().startScale, 1.0f);
    f.Press("/Canvas/StartPanel/TapToPlay");
    f.Step();
    PlayerController& pc = *player->Get<PlayerController>();
    pc.sizeFacrot_Internal = c.grown;
    player->setLocalScale(vec3(c.grown));
    f.Step();
    EXPECT_NEAR(f.camera().DistanceScale(), c.factor, 1e-5f);
    const vec3 expected = player->position() - f.camera().offset * c.factor;
    EXPECT_LT(glm::distance(f.Find("/Main Camera")->position(), expected), 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Rows, FlowCameraDistance,
                         ::testing::Values(DistanceCase{0.0f, 3.0f, 1.0f}, DistanceCase{1.0f, 1.0f, 1.0f},
                                           DistanceCase{1.0f, 3.0f, 3.0f}, DistanceCase{0.5f, 4.0f, 2.0f}),
                         [](const auto& i) {
                             return test::CaseName("k", i.param.k, "grown", i.param.grown);
                         });

}  // namespace
}  // namespace munch
