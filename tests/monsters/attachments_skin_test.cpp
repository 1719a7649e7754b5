// Trails and score labels (following, facing, text, removal on capture) and the stored skin worn by
// the player's models, also after a reload.
#include <gtest/gtest.h>

#include "flow/stored_keys.h"
#include "monster_fixture.h"
#include "monsters/player_skin_manager.h"
#include "platform/render/material.h"
#include "platform/render/mesh_renderer.h"
#include "platform/ui/elements.h"
#include "support/case_name.h"

namespace munch::test {
namespace {

TEST(Attachments, TrailAndLabelFollowThenGoWhenTheirMonsterIsCaught) {
    MonsterWorld w;
    LevelSpec l;
    l.player.position = vec3(0, 0, 0);
    l.enemies.push_back(MonsterSpec{"far", "enemyAI", "pink", vec3(0, 0, -4)});
    MonsterSpec prey{"prey", "enemyAI", "green", vec3(3, 0, 3)};
    prey.trail = true;
    prey.label = true;
    prey.yaw = 90.0f;
    prey.extra = {{"moveSpeed", 1.0}};
    l.enemies.push_back(prey);
    w.Load(l);
    Object* trail = w.Obj("Trail_prey");
    Object* label = w.Obj("Label_prey");
    TextLabel* text = label->Get<TextLabel>();
    // At creation the trail is put under its monster at its own height.
    EXPECT_EQ(trail->position(), vec3(3, 0.05f, 3));
    w.Step();
    w.Play();
    w.Step(20);
    Object* prey0 = w.Obj("prey");
    EXPECT_GT(prey0->position().x, 3.1f);
    EXPECT_FLOAT_EQ(trail->position().x, prey0->position().x);
    EXPECT_FLOAT_EQ(trail->position().z, prey0->position().z);
    EXPECT_FLOAT_EQ(trail->position().y, 0.05f);
    EXPECT_EQ(text->text, "1");
    w.Pc("prey").playerScore = 0;
    w.Step();
    EXPECT_EQ(text->text, "0");  // rewritten every frame
    // The label faces the camera.
    const vec3 toCam = glm::normalize(w.Find("/Main Camera")->position() - label->position());
    EXPECT_GT(glm::dot(label->forward(), toCam), 0.999f);

    // Caught: gone from the next frame on.
    w.Pc("player").playerScore = 3;
    prey0->setPosition(w.Obj("player")->position() + w.Obj("player")->forward() * 0.8f);
    w.Step();
    ASSERT_TRUE(w.Pc("prey").isDead);
    EXPECT_FALSE(trail->alive());
    EXPECT_FALSE(label->alive());
    EXPECT_TRUE(prey0->alive());  // the monster itself stays, hidden inside its eater
}

struct SkinRow {
    int stored;  // "LastSkin"; -1: never written
    int worn;
    int owned = -1;   // "OwnedSkins" (the shop's set); -1: never written
    int chosen = -1;  // "ChosenSkin"
};

class StoredSkin : public ::testing::TestWithParam<SkinRow> {};

TEST_P(StoredSkin, IsWornByEveryFormAfterAReload) {
    MonsterWorld w;
    LevelSpec l;
    l.skins = true;
    l.enemies.push_back(MonsterSpec{"far", "enemyAI", "pink", vec3(0, 0, -4)});
    w.Load(l);
    auto material = [&](const char* form) {
        return w.Obj("player")->FindChild(form)->Get<MeshRenderer>()->drawnMaterial()->name();
    };
    EXPECT_EQ(material("Small"), "Skin0Small");  // nothing stored yet
    if (GetParam().stored >= 0) w.services().store.SetInt(keys::kLastSkin.name, GetParam().stored);
    if (GetParam().owned >= 0) w.services().store.SetInt(keys::kOwnedSkins.name, GetParam().owned);
    if (GetParam().chosen >= 0) w.services().store.SetInt(keys::kChosenSkin.name, GetParam().chosen);
    w.Reload();
    const std::string k = "Skin" + std::to_string(GetParam().worn);
    EXPECT_EQ(material("Small"), k + "Small");
    EXPECT_EQ(material("Fat"), k + "Fat");
    EXPECT_EQ(material("Monster"), k + "Strong");
    // The enemies keep the scene's material.
    EXPECT_EQ(w.Obj("far")->FindChild("Small")->Get<MeshRenderer>()->drawnMaterial()->name(),
              "MonsterTestBase");
}

INSTANTIATE_TEST_SUITE_P(Table, StoredSkin,
                         ::testing::Values(SkinRow{-1, 0}, SkinRow{0, 0}, SkinRow{1, 1}, SkinRow{2, 2},
                                           SkinRow{3, 2}, SkinRow{99, 2},
                                           // bought skin 2 and wears it; went back to skin 0; a
                                           // choice of a skin not owned is not worn
                                           SkinRow{-1, 2, 0b101, 2}, SkinRow{2, 0, 0b111, 0},
                                           SkinRow{0, 0, 0b001, 2}),
                         [](const auto& i) {
                             const auto& r = i.param;
                             return test::CaseName("last", r.stored, "owned", r.owned, "chosen", r.chosen);
                         });

TEST(StoredSkin, LaterListsWinAndEmptyListsChangeNothing) {
    MaterialLibrary& lib = MaterialLibrary::main();
    MonsterContentDir();  // creates the skin materials
    World world;
    world.log().echo = false;
    world.AddSystem<ServicesSystem>(world, ServicesOptions{});
    world.MakeCurrent();
    Object* model = world.CreateObject("Model");
    model->AddComponent<MeshFilter>();
    MeshRenderer* shared = model->AddComponent<MeshRenderer>();
    Object* other = world.CreateObject("Other");
    MeshRenderer* lone = other->AddComponent<MeshRenderer>();
    lone->SetSharedMaterial(lib.Find("MonsterTestBase"));
    Object* holder = world.CreateObject("Holder");
    holder->SetActive(false);  // so its creation call waits until the lists are filled
    PlayerSkinManager* skins = holder->AddComponent<PlayerSkinManager>();
    skins->skinData.push_back({lib.Find("Skin1Fat"), lib.Find("Skin1Small"), lib.Find("Skin1Strong")});
    skins->fatMatList = {shared};
    skins->strongMatList = {shared};
    holder->SetActive(true);
    EXPECT_EQ(shared->drawnMaterial()->name(), "Skin1Strong");
    EXPECT_EQ(lone->drawnMaterial()->name(), "MonsterTestBase");
    EXPECT_EQ(PlayerSkinManager::SkinIndexFor(-4, 3), 0);
}

}  // namespace
}  // namespace munch::test
