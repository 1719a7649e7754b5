// Camera projections: round trips through viewport points, the border and behind-the-camera cases
// the spawner and the off-screen pointer depend on, aspect from the world's screen, main camera.
#include <gtest/gtest.h>

#include "platform/render/camera.h"
#include "platform/render/render_system.h"
#include "platform/scene/object.h"
#include "platform/scene/world.h"

namespace munch {
namespace {

Projection TiltedCamera() {
    Projection p;
    p.position = vec3(1.0f, 12.0f, -9.0f);
    p.rotation = LookRotation(vec3(0.0f, -0.8f, 0.6f));
    p.fieldOfView = 55.0f;
    p.aspect = 720.0f / 1280.0f;
    return p;
}

TEST(Projection, ViewportRoundTripsForPointsInFront) {
    const Projection p = TiltedCamera();
    const vec3 viewports[] = {{0.5f, 0.5f, 10.0f}, {0.0f, 0.0f, 3.0f},  {1.0f, 1.0f, 25.0f},
                              {0.0f, 1.0f, 0.31f}, {1.3f, -0.2f, 7.0f}, {0.25f, 0.75f, 400.0f}};
    for (const vec3& v : viewports) {
        const vec3 world = p.ViewportToWorld(v);
        const vec3 back = p.WorldToViewport(world);
        EXPECT_NEAR(back.x, v.x, 1e-4f) << "viewport " << v.x << "," << v.y << "," << v.z;
        EXPECT_NEAR(back.y, v.y, 1e-4f);
        EXPECT_NEAR(back.z, v.z, 1e-3f * v.z);
    }
}

TEST(Projection, DepthIsAlongTheViewAxisAndCentreIsHalf) {
    Projection p;  // at the origin looking along +z
    const vec3 v = p.WorldToViewport(vec3(0.0f, 0.0f, 8.0f));
    EXPECT_FLOAT_EQ(v.x, 0.5f);
    EXPECT_FLOAT_EQ(v.y, 0.5f);
    EXPECT_FLOAT_EQ(v.z, 8.0f);
    // A point off-axis keeps its depth (not its distance): z is what the near-plane test compares.
    EXPECT_FLOAT_EQ(p.WorldToViewport(vec3(3.0f, 2.0f, 8.0f)).z, 8.0f);
    // Right of the view is x > 0.5, up is y > 0.5 (left-handed frame, +x right).
    EXPECT_GT(p.WorldToViewport(vec3(1.0f, 0.0f, 8.0f)).x, 0.5f);
    EXPECT_GT(p.WorldToViewport(vec3(0.0f, 1.0f, 8.0f)).y, 0.5f);
}

TEST(Projection, FrustumEdgeProjectsOntoTheBorder) {
    // A point built exactly on the frustum's right and top planes lands on 1 (callers count <= 1 as
    // inside), and one a hair further out lands past it.
    Projection p;
    p.fieldOfView = 60.0f;
    p.aspect = 0.5f;
    const float halfH = std::tan(glm::radians(30.0f)), halfW = halfH * 0.5f;
    const vec3 corner(halfW * 10.0f, halfH * 10.0f, 10.0f);
    const vec3 v = p.WorldToViewport(corner);
    EXPECT_NEAR(v.x, 1.0f, 1e-5f);
    EXPECT_NEAR(v.y, 1.0f, 1e-5f);
    EXPECT_GT(p.WorldToViewport(corner + vec3(0.01f, 0.0f, 0.0f)).x, 1.0f);
    EXPECT_NEAR(p.WorldToViewport(vec3(-halfW * 4.0f, -halfH * 4.0f, 4.0f)).x, 0.0f, 1e-5f);
}

TEST(Projection, BehindAndBesideTheCameraHaveNoPositiveDepth) {
    const Projection p = TiltedCamera();
    const vec3 fwd = p.rotation * vec3(0, 0, 1);
    const vec3 right = p.rotation * vec3(1, 0, 0);
    struct Row {
        const char* what;
        vec3 world;
    } rows[] = {{"straight behind", p.position - fwd * 5.0f},
                {"behind and off to the side", p.position - fwd * 2.0f + right * 30.0f},
                {"in the camera plane", p.position + right * 3.0f}};
    for (const Row& r : rows) {
        const vec3 v = p.WorldToViewport(r.world);
        EXPECT_LE(v.z, 1e-5f) << r.what;
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y)) << r.what;
    }
    // A point behind the camera mirrors through the centre, as the perspective divide does: a point
    // behind and to the right does not report itself as on the right of the picture.
    EXPECT_LT(p.WorldToViewport(p.position - fwd * 2.0f + right * 1.0f).x, 0.5f);
}

class CameraInWorld : public ::testing::Test {
  protected:
    void SetUp() override {
        WorldOptions o;
        o.screenSize = vec2(720.0f, 1280.0f);
        world = std::make_unique<World>(o);
        world->MakeCurrent();
        Object* cam = world->CreateObject("Main Camera");
        cam->setTag("MainCamera");
        cam->setPosition(vec3(0, 10, -10));
        cam->LookAt(vec3(0));
        camera = cam->AddComponent<Camera>();
    }
    std::unique_ptr<World> world;
    Camera* camera = nullptr;
};

TEST_F(CameraInWorld, AspectAndScreenPointsFollowTheScreenRecord) {
    EXPECT_FLOAT_EQ(camera->aspect(), 720.0f / 1280.0f);
    EXPECT_EQ(camera->ViewportToScreenPoint(vec3(0.5f, 0.25f, 3.0f)), vec3(360.0f, 320.0f, 3.0f));
    const vec3 world0 = camera->object()->position() + camera->object()->forward() * 10.0f + vec3(2.0f, 0, 0);
    const float xPortrait = camera->WorldToViewportPoint(world0).x;
    // A landscape screen widens the view: the same point sits nearer the centre.
    ScreenOf(*world).SetVirtual(vec2(1280.0f, 720.0f));
    EXPECT_FLOAT_EQ(camera->aspect(), 1280.0f / 720.0f);
    const float xLandscape = camera->WorldToViewportPoint(world0).x;
    EXPECT_LT(std::fabs(xLandscape - 0.5f), std::fabs(xPortrait - 0.5f));
    EXPECT_EQ(camera->ScreenToViewportPoint(camera->ViewportToScreenPoint(vec3(0.3f, 0.9f, 1.0f))),
              vec3(0.3f, 0.9f, 1.0f));
}

TEST_F(CameraInWorld, AWindowsSizesWrittenBeforeTheFirstFrameAreKept) {
    // A window manager shrank the window to 558 x 993 before the first frame: the frames draw that,
    // with the whole reference canvas in it, and never fall back to the options' virtual screen.
    ScreenOf(*world).SetFromWindow({558, 993}, {558, 993});
    for (int i = 0; i < 3; ++i) world->Step(1.0f / 60.0f);
    const Screen& s = ScreenOf(*world);
    EXPECT_EQ(s.drawablePixels, glm::ivec2(558, 993));
    EXPECT_NEAR(s.sizePoints.x, 720.0f, 1e-3f);
    EXPECT_NEAR(s.sizePoints.y, 993.0f / (558.0f / 720.0f), 1e-3f);
    EXPECT_FLOAT_EQ(camera->aspect(), 558.0f / 993.0f);
}

TEST_F(CameraInWorld, MainCameraPrefersTheTaggedActiveOne) {
    Object* other = world->CreateObject("Minimap");
    Camera* second = other->AddComponent<Camera>();
    EXPECT_EQ(Camera::main(), camera);
    camera->object()->SetActive(false);
    EXPECT_EQ(Camera::main(), second) << "an untagged active camera stands in";
    other->SetActive(false);
    EXPECT_EQ(Camera::main(), nullptr);
    camera->object()->SetActive(true);
    EXPECT_EQ(Camera::main(), camera);
}

}  // namespace
}  // namespace munch
