// Baking: the arena disc with obstacles, heights, both windings, and every kind of bad input, which
// must fail with a message and leave the previous mesh in place.
#include <gtest/gtest.h>

#include "nav/nav_fixture.h"

namespace munch {
namespace {

using test::Arena;

TEST(NavMeshBake, DiscWithObstacleIsCarvedAroundTheBox) {
    Arena arena(10.0f);
    arena.AddBox(vec3(3, 1, 0), vec3(2, 2, 2));
    NavMesh mesh;
    std::string error;
    ASSERT_TRUE(arena.Bake(mesh, &error)) << error;
    EXPECT_TRUE(mesh.valid());
    EXPECT_EQ(mesh.version(), 1u);
    EXPECT_GT(mesh.polyCount(), 0);

    float y = 99;
    ASSERT_TRUE(mesh.HeightAt(vec3(-4, 1, 2), 2.0f, &y));
    EXPECT_NEAR(y, 0.0f, 0.02f);  // flat ground is not lifted by the voxel rounding
    // Inside the box footprint there is no surface, and the nearest walkable point keeps the radius.
    EXPECT_FALSE(mesh.HeightAt(vec3(3, 0, 0), 2.0f, &y));
    vec3 p;
    ASSERT_TRUE(mesh.NearestPoint(vec3(3, 0, 0), vec3(3, 2, 3), &p));
    EXPECT_GE(std::max(std::fabs(p.x - 3.0f), std::fabs(p.z)), 1.0f + arena.settings.agentRadius - 0.35f);
    // Beyond the rim nothing is found nearby.
    EXPECT_FALSE(mesh.NearestPoint(vec3(14, 0, 0), vec3(1, 1, 1), &p));
}

TEST(NavMeshBake, RaisedGroundAndEitherWinding) {
    Arena arena(6.0f);
    for (vec3& v : arena.verts) v.y += 2.0f;
    for (size_t i = 0; i < arena.indices.size(); i += 3)
        std::swap(arena.indices[i + 1], arena.indices[i + 2]);
    NavMesh mesh;
    std::string error;
    ASSERT_TRUE(arena.Bake(mesh, &error)) << error;
    float y = 0;
    ASSERT_TRUE(mesh.HeightAt(vec3(1, 2.5f, 1), 2.0f, &y));
    EXPECT_NEAR(y, 2.0f, 0.02f);
}

struct BadInput {
    const char* name;
    std::function<void(Arena&)> spoil;
    const char* expect;  // part of the message
};

TEST(NavMeshBake, BadInputFailsAndKeepsThePreviousMesh) {
    const BadInput cases[] = {
        {"no triangles", [](Arena& a) { a.indices.clear(); }, "no ground triangles"},
        {"no vertices", [](Arena& a) { a.verts.clear(); }, "no ground triangles"},
        {"ragged index list", [](Arena& a) { a.indices.pop_back(); }, "multiple of 3"},
        {"index out of range", [](Arena& a) { a.indices[4] = 999; }, "refers to vertex 999"},
        {"collapsed triangles",
         [](Arena& a) {
             for (vec3& v : a.verts) v = vec3(1, 0, 1);
         },
         "degenerate"},
        {"non-finite vertex", [](Arena& a) { a.verts[3].x = std::nanf(""); }, "not finite"},
        {"only steep slopes",
         [](Arena& a) {
             for (vec3& v : a.verts) v.y = 2.0f * v.x;
         },
         "no walkable area"},
        {"flat line",
         [](Arena& a) {
             for (vec3& v : a.verts) v.z = 0;
         },
         "degenerate"},
        {"covered by an obstacle", [](Arena& a) { a.AddBox(vec3(0, 1, 0), vec3(30, 2, 30)); },
         "no walkable area"},
        {"bad cell size", [](Arena& a) { a.settings.cellSize = 0; }, "must be positive"},
    };
    for (const BadInput& c : cases) {
        NavMesh mesh;
        ASSERT_TRUE(Arena(5.0f).Bake(mesh));
        Arena arena(5.0f);
        c.spoil(arena);
        std::string error;
        EXPECT_FALSE(arena.Bake(mesh, &error)) << c.name;
        EXPECT_NE(error.find(c.expect), std::string::npos) << c.name << ": " << error;
        EXPECT_TRUE(mesh.valid()) << c.name;
        EXPECT_EQ(mesh.version(), 1u) << c.name;
        float y;
        EXPECT_TRUE(mesh.HeightAt(vec3(0, 0, 0), 1.0f, &y)) << c.name;
    }
}

}  // namespace
}  // namespace munch
