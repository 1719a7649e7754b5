// Primitive meshes face outwards and close up, model descriptions parse (and name their errors),
// and a model becomes objects with renderers.
#include <gtest/gtest.h>

#include <map>

#include "platform/render/mesh_renderer.h"
#include "platform/render/model_builder.h"
#include "platform/render/primitives.h"
#include "platform/scene/object.h"
#include "platform/scene/world.h"
#include "support/case_name.h"

namespace munch {
namespace {

// Builds primitives, named meshes and models, and checks their geometry, their sharing and their
// errors. The parameterised test walks the triangles of each primitive, both smooth and flat, and
// collects their edges to find gaps. Meshes from the library are shared until a MeshFilter asks
// for its own. ParseModel turns JSON into a ModelDesc, and BuildModelParts turns that into child
// objects whose renderers take their materials by name from a MaterialLibrary.
struct PrimRow {
    PrimitiveKind kind;
    bool closed;
    // It has to lie strictly inside, because a point on a face gives that face a product of zero,
    // which says nothing about its direction. The half sphere therefore uses (0, 0.1, 0) and not
    // the origin.
    vec3 centre;  // a point inside the solid, for the outward test
};

class Primitives : public ::testing::TestWithParam<std::tuple<PrimRow, bool>> {};

TEST_P(Primitives, TrianglesFaceOutwardsAndSolidsAreClosed) {
    const auto [row, smooth] = GetParam();
    PrimitiveDesc d;
    d.kind = row.kind;
    d.smooth = smooth;
    // Coarse on purpose of speed is not needed here: the checks hold per triangle and per edge, so
    // they do not depend on how fine the mesh is.
    d.segments = 12;
    d.rings = 8;
    const Mesh m = BuildPrimitive(d);
    // Four triangles are the fewest that can enclose a volume.
    ASSERT_GT(m.triangleCount(), 3u);
    ASSERT_EQ(m.normals().size(), m.vertices().size());
    // Keyed by directed edge, start point then end point. The comparator is spelled out because
    // vec3 has no ordering of its own.
    std::map<std::pair<vec3, vec3>, int, bool (*)(const std::pair<vec3, vec3>&, const std::pair<vec3, vec3>&)>
        edges([](const std::pair<vec3, vec3>& a, const std::pair<vec3, vec3>& b) {
            auto key = [](const std::pair<vec3, vec3>& e) {
                // Rounds to 1/10000 of a unit, so corners that were computed separately and differ
                // only by float error count as the same point.
                auto q = [](const vec3& v) { return glm::ivec3(glm::round(v * 10000.0f)); };
                const glm::ivec3 x = q(e.first), y = q(e.second);
                return std::make_tuple(x.x, x.y, x.z, y.x, y.y, y.z);
            };
            return key(a) < key(b);
        });
    const auto& v = m.vertices();
    const auto& idx = m.indices();
    for (size_t i = 0; i < idx.size(); i += 3) {
        const vec3 a = v[idx[i]], b = v[idx[i + 1]], c = v[idx[i + 2]];
        // Points to the side from which a, b, c run counterclockwise. It is not normalised, as
        // only the sign of the products below matters.
        const vec3 n = glm::cross(b - a, c - a);
        const vec3 mid = (a + b + c) / 3.0f;
        // On a torus the inner side rightly faces the middle, so no single point can serve for the
        // outward test there.
        if (row.kind != PrimitiveKind::Disc && row.kind != PrimitiveKind::Torus) {
            EXPECT_GT(glm::dot(n, mid - row.centre), -1e-6f) << "triangle " << i / 3 << " faces inwards";
        }
        // The stored normals agree with the winding.
        const vec3 sn = m.normals()[idx[i]] + m.normals()[idx[i + 1]] + m.normals()[idx[i + 2]];
        // Summing the three corner normals works for smooth meshes too, where each corner has its
        // own direction.
        EXPECT_GT(glm::dot(n, sn), 0.0f) << "triangle " << i / 3;
        ++edges[{a, b}];
        ++edges[{b, c}];
        ++edges[{c, a}];
    }
    if (row.closed) {
        // Closed: every directed edge has its reverse (counted by position, since flat meshes split
        // corners), so no crack lets the sky through.
        for (const auto& [e, count] : edges) {
            // In a closed mesh with consistent winding, the neighbouring triangle runs along the
            // shared edge the other way, so a to b needs a b to a.
            auto it = edges.find({e.second, e.first});
            ASSERT_TRUE(it != edges.end()) << PrimitiveKindName(row.kind) << " has an open edge";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, Primitives,
    ::testing::Combine(::testing::Values(PrimRow{PrimitiveKind::Sphere, true, vec3(0)},
                                         PrimRow{PrimitiveKind::Icosphere, true, vec3(0)},
                                         PrimRow{PrimitiveKind::HalfSphere, true, vec3(0, 0.1f, 0)},
                                         PrimRow{PrimitiveKind::Capsule, true, vec3(0)},
                                         PrimRow{PrimitiveKind::Cylinder, true, vec3(0)},
                                         PrimRow{PrimitiveKind::Cone, true, vec3(0, -0.2f, 0)},
                                         PrimRow{PrimitiveKind::Box, true, vec3(0)},
                                         PrimRow{PrimitiveKind::Octahedron, true, vec3(0)},
                                         PrimRow{PrimitiveKind::Torus, true, vec3(0)},
                                         PrimRow{PrimitiveKind::Disc, true, vec3(0)}),
                       ::testing::Bool()),
    [](const auto& i) {
        return test::CaseName(PrimitiveKindName(std::get<0>(i.param).kind),
                              std::get<1>(i.param) ? "flat" : "smooth");
    });

TEST(Mesh, FlatSplitsCornersAndCopiesAreIndependent) {
    PrimitiveDesc d;
    d.kind = PrimitiveKind::Icosphere;
    d.smooth = true;
    Mesh smooth = BuildPrimitive(d);
    d.smooth = false;
    Mesh flat = BuildPrimitive(d);
    EXPECT_EQ(smooth.triangleCount(), flat.triangleCount());
    // Flat shading needs a separate normal for each face, so no corner is shared and there are
    // three vertices per triangle.
    EXPECT_EQ(flat.vertices().size(), flat.triangleCount() * 3);
    EXPECT_LT(smooth.vertices().size(), flat.vertices().size());
    Mesh copy(smooth);
    // A copy is a mesh of its own with a new id, even while its contents are still equal.
    EXPECT_NE(copy.id(), smooth.id());
    const uint64_t v = copy.version();
    // The same number of vertices as before, so the existing indices stay in range.
    copy.SetVertices(std::vector<vec3>(copy.vertices().size(), vec3(1.0f)));
    EXPECT_GT(copy.version(), v);
    EXPECT_NE(smooth.vertices()[0], vec3(1.0f));
    // With all vertices at (1, 1, 1) the lower bound must be that point, which shows that
    // SetVertices updates the bounds.
    EXPECT_EQ(copy.boundsMin(), vec3(1.0f));
}

TEST(Mesh, NamedMeshesAndOwnCopies) {
    // Asking twice gives the same pointer, while the smooth variant is a separate mesh. An unknown
    // name or suffix gives null and does not throw.
    EXPECT_EQ(FindNamedMesh("sphere"), FindNamedMesh("sphere"));
    EXPECT_NE(FindNamedMesh("sphere"), FindNamedMesh("sphere:smooth"));
    EXPECT_EQ(FindNamedMesh("teapot"), nullptr);
    EXPECT_EQ(FindNamedMesh("sphere:shiny"), nullptr);

    World world;
    Object* o = world.CreateObject("Ground");
    MeshFilter* f = o->AddComponent<MeshFilter>();
    f->SetMesh(PrimitiveMesh(PrimitiveDesc{}));
    // Fetched before EnsureOwnMesh, to have the shared mesh to compare with afterwards.
    Mesh* shared = f->mesh();
    Mesh& own = f->EnsureOwnMesh();
    EXPECT_NE(&own, shared);
    // The copy is made once; later calls return the same mesh, so edits made to it are kept.
    EXPECT_EQ(&f->EnsureOwnMesh(), &own);
    EXPECT_EQ(own.vertices(), shared->vertices());
}

TEST(Model, ParsesPartsAndNamesErrors) {
    const ModelDesc m = ParseModel(R"({"name": "turtle", "parts": [
        {"name": "Shell", "primitive": "halfsphere", "scale": [1, 0.7, 1], "material": "Shell", "blobShadow": true},
        {"name": "Head", "parent": "Shell", "primitive": "sphere", "position": [0, 0.2, 0.6], "scale": 0.4,
         "smooth": true, "material": "Skin"}]})",
                                   "turtle.json");
    ASSERT_EQ(m.parts.size(), 2u);
    EXPECT_TRUE(m.parts[0].castsBlobShadow);
    // A single number for scale is spread over all three axes.
    EXPECT_EQ(m.parts[1].scale, vec3(0.4f));
    EXPECT_TRUE(m.parts[1].primitive.smooth);
    // The head's matrix carries the shell's scale.
    EXPECT_NEAR(m.PartMatrix(1)[3].y, 0.2f * 0.7f, 1e-6f);
    EXPECT_GT(m.TriangleCount(), 100u);

    // One mistake per row, with the path the message must contain: an unknown primitive, a missing
    // material, a scale of two numbers, a parent that no part is called, and a missing model name.
    struct Row {
        const char* json;
        const char* where;
    } rows[] = {
        {R"({"name": "x", "parts": [{"primitive": "teapot", "material": "M"}]})", "/parts/0/primitive"},
        {R"({"name": "x", "parts": [{"primitive": "box"}]})", "/parts/0/material"},
        {R"({"name": "x", "parts": [{"primitive": "box", "material": "M", "scale": [1, 2]}]})",
         "/parts/0/scale"},
        {R"({"name": "x", "parts": [{"primitive": "box", "material": "M", "parent": "Body"}]})",
         "/parts/0/parent"},
        {R"({"parts": []})", "/name"},
    };
    for (const Row& r : rows) {
        try {
            ParseModel(r.json, "bad_model.json");
            ADD_FAILURE() << "accepted " << r.json;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("bad_model.json"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(r.where), std::string::npos) << e.what();
        }
    }
}

TEST(Model, BuildsObjectsWithRenderersAndNamesAMissingMaterial) {
    World world;
    MaterialLibrary lib;
    // The names have to match the material fields of the parts below, since that is how the parts
    // find them.
    lib.Create("Shell", ShaderKind::Lit, *ParseHexColor("#F2C14E"));
    lib.Create("Skin", ShaderKind::Lit, *ParseHexColor("#9ADF8F"));
    const ModelDesc m = ParseModel(R"({"name": "turtle", "parts": [
        {"name": "Shell", "primitive": "halfsphere", "material": "Shell", "blobShadow": true},
        {"name": "Head", "parent": "Shell", "primitive": "sphere", "position": [0, 0, 1], "material": "Skin"}]})",
                                   "turtle.json");
    Object* root = world.CreateObject("Turtle");
    BuildModelParts(world, m, *root, lib);
    // Head hangs under Shell and not directly under root, so FindChild has to search deeper than
    // the first level.
    Object* head = root->FindChild("Head");
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->parent()->name(), "Shell");
    ASSERT_NE(head->Get<MeshRenderer>(), nullptr);
    // The renderer points at the library's own material, not at a copy, so a change to it there
    // reaches the model.
    EXPECT_EQ(head->Get<MeshRenderer>()->sharedMaterial(), lib.Find("Skin"));
    EXPECT_NE(root->FindChild("Shell")->Get<BlobShadow>(), nullptr);

    MaterialLibrary empty;
    try {
        // The same description as before with a library that has no materials, so the first part,
        // Shell, is the one that fails.
        BuildModelParts(world, m, *world.CreateObject("T2"), empty);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        // Model, part and material are all named, as one model can have many parts that use the
        // same material.
        EXPECT_NE(std::string(e.what()).find("model 'turtle' part 'Shell': no material 'Shell'"),
                  std::string::npos)
            << e.what();
    }
}

}  // namespace
}  // namespace munch
