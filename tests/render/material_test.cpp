// Materials: per-object copies are independent, swapping drops the copy, parameters by name, and
// the library's content loading with its errors.
#include <gtest/gtest.h>

#include "platform/render/mesh_renderer.h"
#include "platform/scene/object.h"
#include "platform/scene/world.h"

namespace munch {
namespace {

// Checks how renderers share or own materials and how a MaterialLibrary is filled from JSON. Two
// renderers start on one shared material; asking for material() gives a renderer its own copy,
// while drawnMaterial() tells which one is used for drawing. Setting a shared material again
// discards that copy. The later tests cover named parameters on a single Material, and loading,
// where a failure must name the file and the place and leave the library as it was.
class Renderers : public ::testing::Test {
  protected:
    void SetUp() override {
        world = std::make_unique<World>();
        world->MakeCurrent();
        // Dereferencing the parse result needs a valid colour string; the literals here are well
        // formed.
        shared = lib.Create("MonsterPink", ShaderKind::Lit, *ParseHexColor("#FF6FB5"));
        other = lib.Create("MonsterGreen", ShaderKind::Lit, *ParseHexColor("#5BD96A"));
        a = Make("A");
        b = Make("B");
    }
    MeshRenderer* Make(const char* name) {
        Object* o = world->CreateObject(name);
        o->AddComponent<MeshFilter>();
        MeshRenderer* r = o->AddComponent<MeshRenderer>();
        r->SetSharedMaterial(shared);
        return r;
    }
    // Declared before world, so it is destroyed after it: the renderers hold pointers to materials
    // that the library owns.
    MaterialLibrary lib;
    std::unique_ptr<World> world;
    Material* shared = nullptr;
    Material* other = nullptr;
    MeshRenderer* a = nullptr;
    MeshRenderer* b = nullptr;
};

TEST_F(Renderers, OwnCopyChangesOnlyThatObject) {
    // The call itself makes the copy, even if nothing is changed afterwards. Use drawnMaterial()
    // or sharedMaterial() to look without copying.
    Material* mine = a->material();
    ASSERT_NE(mine, shared);
    EXPECT_EQ(a->material(), mine) << "the copy is made once";
    EXPECT_EQ(mine->color(), shared->color());
    mine->SetVector("_NearPos", vec4(1, 2, 3, 0));
    mine->setColor(Color(0, 0, 1, 1));
    EXPECT_EQ(a->drawnMaterial(), mine);
    EXPECT_EQ(b->drawnMaterial(), shared);
    // A parameter added to the copy must not turn up in the shared material, which b still draws
    // with.
    EXPECT_FALSE(shared->HasProperty("_NearPos"));
    EXPECT_EQ(shared->color(), *ParseHexColor("#FF6FB5"));
    EXPECT_EQ(mine->GetVector("_NearPos"), vec4(1, 2, 3, 0));
}

TEST_F(Renderers, SwapReplacesTheMaterialAndDropsTheCopy) {
    // Gives a an own copy in black, so both the copy and its colour have something to lose in the
    // swap.
    a->material()->setColor(Color(0, 0, 0, 1));
    a->SetSharedMaterial(other);
    EXPECT_FALSE(a->hasOwnMaterial());
    EXPECT_EQ(a->drawnMaterial(), other);
    EXPECT_EQ(b->drawnMaterial(), shared);
    // A copy taken after the swap starts from the new material.
    EXPECT_EQ(a->material()->color(), other->color());
}

TEST(Material, ParametersByNameAndVersions) {
    Material m("Hole", ShaderKind::BlackHole);
    // Only growth is checked, not by how much, so several changes may raise the version by any
    // amount.
    const uint64_t v0 = m.version();
    m.SetVector("_BlackHolePos", vec4(4, 0, 2, 0));
    m.SetFloat("_Strength", 0.75f);
    EXPECT_GT(m.version(), v0);
    EXPECT_EQ(m.GetVector("_BlackHolePos"), vec4(4, 0, 2, 0));
    EXPECT_FLOAT_EQ(m.GetFloat("_Strength"), 0.75f);
    // For a name that was never set, the second argument comes back.
    EXPECT_EQ(m.GetVector("_Missing", vec4(9)), vec4(9));
    // The second value for this name; with _Strength that still makes two parameters.
    m.SetVector("_BlackHolePos", vec4(5, 0, 2, 0));
    EXPECT_EQ(m.params().size(), 2u) << "setting again replaces, not appends";
}

TEST(MaterialLibrary, LoadsContentAndNamesBadEntries) {
    MaterialLibrary lib;
    lib.LoadJson(R"({"materials": [
        {"name": "Sky", "shader": "sky", "_TopColor": "#7EC8FF", "_BottomColor": "#D8F1FF"},
        {"name": "Ground", "_Color": "#7BC96F", "_Strength": 0.5, "_Pos": [1, 2, 3]}]})",
                 "test.json");
    EXPECT_EQ(lib.Get("Sky").shader(), ShaderKind::Sky);
    // The hex byte is just divided by 255, here 126 / 255 or about 0.494, with no colour space
    // conversion.
    EXPECT_NEAR(lib.Get("Sky").GetColor("_TopColor").x, 0x7E / 255.0f, 1e-6f);
    EXPECT_EQ(lib.Get("Ground").shader(), ShaderKind::Lit) << "lit is the default shader";
    // An array of three numbers is filled up with 1 as its fourth component.
    EXPECT_EQ(lib.Get("Ground").GetVector("_Pos"), vec4(1, 2, 3, 1));

    // Each text is broken in one way, from a bad value to JSON that ends too early, and
    // mustContain is the part of the message that points at it.
    struct Row {
        const char* json;
        const char* mustContain;
    } rows[] = {
        {R"({"materials": [{"name": "X", "shader": "glass"}]})", "/materials/0/shader"},
        {R"({"materials": [{"shader": "lit"}]})", "field 'name'"},
        {R"({"materials": [{"name": "Y", "_Color": "#12"}]})", "/materials/0/_Color"},
        {R"({"materials": [{"name": "Z", "_V": [1, "a"]}]})", "/materials/0/_V"},
        {R"({"mats": []})", "\"materials\""},
        {R"({"materials": [)", "not valid JSON"},
    };
    for (const Row& r : rows) {
        // A fresh library for each row, so the size check below counts only what this text added.
        MaterialLibrary l;
        try {
            l.LoadJson(r.json, "bad.json");
            ADD_FAILURE() << "accepted " << r.json;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("bad.json"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(r.mustContain), std::string::npos) << e.what();
        }
        EXPECT_EQ(l.size(), 0u) << "a bad file adds nothing";
    }
    try {
        // Get throws for an unknown name, and its message has to give both the name asked for and
        // the names available.
        lib.Get("Lava");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("'Lava'"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("Ground"), std::string::npos) << "lists what is known";
    }
}

}  // namespace
}  // namespace munch
