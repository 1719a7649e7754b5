// The black-hole feed: near and far mesh points against the centre (a table over the edge cases),
// written once into this object's own material copy.
#include <gtest/gtest.h>

#include <cfloat>

#include "camera/black_hole_effeck.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_renderer.h"
#include "screens_fixture.h"

namespace munch::test {
namespace {

// One scene per row: a mesh, the pose of the object that carries it, the centre to measure from,
// and the results expected after loading.
struct HoleRow {
    const char* name;
    std::vector<vec3> vertices;
    vec3 position, rotation, scale;  // of the mesh object
    vec3 hole;
    // Expected as vertex plus object position, with rotation and scale left out. In the rotated
    // row, (0, 0, 2) at position (10, 0, 0) gives (10, 0, 2), 3 from the hole at (10, 0, 5);
    // turned and doubled it would land at (14, 0, 0) instead.
    vec3 nearPos, farPos;
    // An empty mesh must leave FLT_MAX as the near distance and 0 as the far one.
    float nearDistance, farDistance;
};

TEST(BlackHole, NearAndFarPointsTable) {
    const HoleRow rows[] = {
        {"no vertices", {}, vec3(0), vec3(0), vec3(1), vec3(0, 0, 5), vec3(0), vec3(0), FLT_MAX, 0.0f},
        {"one vertex is both",
         {vec3(1, 0, 0)},
         vec3(0),
         vec3(0),
         vec3(1),
         vec3(0, 0, 5),
         vec3(1, 0, 0),
         vec3(1, 0, 0),
         std::sqrt(26.0f),
         std::sqrt(26.0f)},
        {"a vertex on the centre is near, never far",
         {vec3(0, 0, 0), vec3(3, 0, 0)},
         vec3(0),
         vec3(0),
         vec3(1),
         vec3(0),
         vec3(0),
         vec3(3, 0, 0),
         0.0f,
         3.0f},
        {"only the centre vertex",
         {vec3(0, 0, 0)},
         vec3(0),
         vec3(0),
         vec3(1),
         vec3(0),
         vec3(0),
         vec3(0),
         0.0f,
         0.0f},
        {"rotation and scale are not applied",
         {vec3(1, 0, 0), vec3(0, 0, 2)},
         vec3(10, 0, 0),
         vec3(0, 90, 0),
         vec3(2),
         vec3(10, 0, 5),
         vec3(10, 0, 2),
         vec3(11, 0, 0),
         3.0f,
         std::sqrt(26.0f)},
        {"ties go to the first in mesh order",
         {vec3(1, 0, 0), vec3(-1, 0, 0)},
         vec3(0),
         vec3(0),
         vec3(1),
         vec3(0),
         vec3(1, 0, 0),
         vec3(1, 0, 0),
         1.0f,
         1.0f},
    };
    // Created only when absent, so that repeating the test in one process finds the material
    // already there.
    if (!MaterialLibrary::main().Find("screens_test_hole"))
        MaterialLibrary::main().Create("screens_test_hole", ShaderKind::BlackHole);
    int k = 0;
    for (const HoleRow& r : rows) {
        SCOPED_TRACE(r.name);
        // A fresh name per row, so that no row can pick up the vertices registered by an earlier
        // one.
        const std::string meshName = "screens_test_hole_mesh" + std::to_string(k++);
        auto mesh = std::make_shared<Mesh>(meshName);
        mesh->SetVertices(r.vertices);
        // The scene names its mesh by string, so the mesh is registered before the load.
        RegisterNamedMesh(meshName, mesh);
        nlohmann::json scene = {{"objects", nlohmann::json::array()}};
        scene["objects"].push_back(
            {{"name", "Hole"}, {"id", "hole"}, {"position", {r.hole.x, r.hole.y, r.hole.z}}});
        scene["objects"].push_back({{"name", "Disc"},
                                    {"position", {r.position.x, r.position.y, r.position.z}},
                                    {"rotation", {r.rotation.x, r.rotation.y, r.rotation.z}},
                                    {"scale", {r.scale.x, r.scale.y, r.scale.z}},
                                    {"components",
                                     {{{"type", "MeshFilter"}, {"mesh", meshName}},
                                      {{"type", "MeshRenderer"}, {"material", "screens_test_hole"}},
                                      {{"type", "BlackHoleEffeck"}, {"BlackHoleGO", "@hole"}}}}});
        // Declared before the world, so the directory is destroyed after it.
        TempDir data;
        ScreensWorld w(data.path());
        w.Load(scene, "hole");
        w.Step();
        const auto& fx = w.Get<BlackHoleEffeck>("/Disc");
        // The tolerance grows with the distance because the empty mesh expects FLT_MAX, where an
        // absolute 1e-4 would be far below one float step; under 1 it stays 1e-4.
        EXPECT_NEAR(fx.nearDistance, r.nearDistance, 1e-4f * std::max(1.0f, r.nearDistance));
        EXPECT_NEAR(fx.farDistance, r.farDistance, 1e-4f);
        auto& renderer = w.Get<MeshRenderer>("/Disc");
        ASSERT_TRUE(renderer.hasOwnMaterial());
        const Material& m = *renderer.drawnMaterial();
        // The -7 fallback matches no row, so a property that was never written cannot pass as the
        // zero vector some rows expect.
        EXPECT_EQ(m.GetVector("_NearPos", vec4(-7)), vec4(r.nearPos, 0.0f));
        EXPECT_EQ(m.GetVector("_FarPos", vec4(-7)), vec4(r.farPos, 0.0f));
        EXPECT_EQ(m.GetVector("_BlackHolePos", vec4(-7)), vec4(r.hole, 0.0f));
        EXPECT_FALSE(renderer.sharedMaterial()->HasProperty("_NearPos"));  // the shared asset is untouched
        // Moving things later changes nothing.
        w.Find("/Hole")->setPosition(vec3(50, 50, 50));
        w.Find("/Disc")->setPosition(vec3(-50, 0, 0));
        // Three more steps give a repeated write the chance to show: it would turn _BlackHolePos
        // into (50, 50, 50).
        w.Step(3);
        EXPECT_EQ(m.GetVector("_BlackHolePos"), vec4(r.hole, 0.0f));
        EXPECT_EQ(m.GetVector("_NearPos", vec4(-7)), vec4(r.nearPos, 0.0f));
    }
}

}  // namespace
}  // namespace munch::test
