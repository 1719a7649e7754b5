// The standard monster templates of content/templates: each loads, has the arrangement the
// controller relies on, and a player made from its template swallows a turtle made from its own.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "monster_fixture.h"
#include "monsters/monster_holder.h"
#include "monsters/mouth_collider.h"
#include "platform/anim/animator.h"
#include "platform/nav/nav_agent.h"
#include "platform/physics/collider.h"
#include "platform/render/effects.h"
#include "platform/render/material.h"
#include "platform/render/mesh_renderer.h"
#include "platform/scene/scene_loader.h"
#include "support/case_name.h"

namespace munch::test {
namespace {

// These tests run on the game's own content folder in the source tree, not on files written for
// the test, so an edit to a template there can make them fail.
const std::string kContent = std::string(MUNCH_SOURCE_DIR) + "/content";

// Builds a headless world over the real content and hands ownership to the caller. The material
// and particle libraries are reached through main() rather than through the world, so they are
// filled first, before a test loads a template that names their entries.
std::unique_ptr<World> ContentWorld() {
    MaterialLibrary::main().LoadFolder(kContent + "/materials");
    ParticleLibrary::main().LoadFolder(kContent + "/particles");  // a turtle's crumbs name their effect
    WorldOptions wo;
    wo.headless = true;
    wo.contentDir = kContent;
    auto w = std::make_unique<World>(wo);
    w->log().echo = false;
    w->AddSystem<ServicesSystem>(*w, ServicesOptions{});
    w->MakeCurrent();
    return w;
}

// One case: a file name inside templates/ and the monster kind its controller must report. The
// kind also selects which checks apply.
struct TemplateRow {
    const char* file;
    GameManager::Monster kind;
};

// gtest lists the parametrised cases under the Content/ prefix, while the plain TEST below runs as
// MonsterTemplate itself, so a filter on the bare suite name picks only that one.
class MonsterTemplate : public ::testing::TestWithParam<TemplateRow> {};

TEST_P(MonsterTemplate, HasTheArrangementTheControllerReliesOn) {
    auto world = ContentWorld();
    // The loaded root is only the pattern. The checks below look at the copy that Instantiate
    // makes from it.
    Object* root = world->LoadTemplate(std::string("templates/") + GetParam().file);
    ASSERT_NE(root, nullptr);
    Object* m = world->Instantiate(*root);
    PlayerController* pc = m->Get<PlayerController>();
    ASSERT_NE(pc, nullptr);
    EXPECT_EQ(pc->monsterType, GetParam().kind);
    EXPECT_EQ(m->tag(), "Monster");
    EXPECT_NE(m->Get<Body>(), nullptr);
    ASSERT_NE(m->Get<Collider>(), nullptr);
    // Compares two booleans, so it fails both ways: when an enemy or turtle lacks its agent, and
    // when the player has one.
    EXPECT_EQ(m->Get<NavAgent>() != nullptr, GetParam().kind != GameManager::Monster::player);
    ASSERT_NE(pc->pathOne, nullptr);
    // Being below m shows that the copy's reference points into the copy itself. One still aimed
    // at the template's own object would fail here.
    EXPECT_TRUE(pc->pathOne->IsDescendantOf(m));
    ASSERT_NE(pc->monsterHolder, nullptr);
    for (Object* anchor :
         {pc->monsterHolder->smallMouth, pc->monsterHolder->fatMouth, pc->monsterHolder->strongMouth}) {
        ASSERT_NE(anchor, nullptr);
        EXPECT_TRUE(anchor->IsDescendantOf(m));
    }
    // A turtle is done after this branch: the mouth and the three form animators checked further
    // down are required of the player and the enemies only.
    if (GetParam().kind == GameManager::Monster::eatableMonster) {
        ASSERT_NE(pc->turtleAnim, nullptr);
        EXPECT_EQ(m->FindChild("Mouth"), nullptr);  // turtles never eat
        return;
    }
    Object* mouth = m->FindChild("Mouth");
    ASSERT_NE(mouth, nullptr);
    EXPECT_EQ(mouth->parent(), m);
    EXPECT_NE(mouth->Get<MouthCollider>(), nullptr);
    EXPECT_NE(mouth->Get<Collider>(), nullptr);
    EXPECT_TRUE(mouth->tag().empty());
    // Form models two levels below the root, each with a swallow layer.
    for (Animator* a : {pc->smallCharAnim, pc->fatCharAnim, pc->monsterCharAnim}) {
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->object()->parent()->parent(), m);
        EXPECT_GE(a->layerCount(), 2);
    }
    // A fresh monster shows exactly one form, the small one.
    EXPECT_TRUE(pc->smallCharAnim->object()->activeSelf());
    EXPECT_FALSE(pc->fatCharAnim->object()->activeSelf());
    EXPECT_FALSE(pc->monsterCharAnim->object()->activeSelf());
}

// A new monster template needs a row here to be checked. The last argument names each case through
// CaseName, because gtest allows only letters, digits and underscores there and "turtle.json" has
// a dot.
INSTANTIATE_TEST_SUITE_P(
    Content, MonsterTemplate,
    ::testing::Values(TemplateRow{"monster_player.json", GameManager::Monster::player},
                      TemplateRow{"monster_enemy_pink.json", GameManager::Monster::enemyAI},
                      TemplateRow{"monster_enemy_green.json", GameManager::Monster::enemyAI},
                      TemplateRow{"monster_enemy_purple.json", GameManager::Monster::enemyAI},
                      TemplateRow{"turtle.json", GameManager::Monster::eatableMonster}),
    [](const auto& i) { return test::CaseName(i.param.file); });

// Runs the whole chain on real templates: scene load, includes, stepping, swallow and score. The
// turtle lies 0.7 in front of the player along z, while the enemy waits 4 behind, so a single kill
// is expected.
TEST(MonsterTemplate, PlayerFromItsTemplateSwallowsATurtle) {
    auto world = ContentWorld();
    // "@player" and the like refer to objects by id, and may stand before the object they name, as
    // the managers at the top do.
    const std::string scene = R"({"objects": [
      {"name": "Managers", "components": [{"type": "GameManager"},
        {"type": "LevelManager", "wavepoints": ["@w", "@w2"], "enemyAIParent": "@enemies", "turtleAIParent": "@turtles",
         "playerObj": "@player", "pinkExplosionGO": {"template": "templates/puff_pink.json"},
         "tinyMonsterPrefab": {"template": "templates/turtle.json"}}]},
      {"name": "W", "id": "w", "position": [3, 0, 0]}, {"name": "W2", "id": "w2", "position": [-3, 0, 0]},
      {"name": "Player", "id": "player", "include": "templates/monster_player.json"},
      {"name": "Enemies", "id": "enemies", "children": [
        {"name": "EnemyGreen", "include": "templates/monster_enemy_green.json", "position": [0, 0, -4]}]},
      {"name": "Turtles", "id": "turtles", "children": [
        {"name": "Turtle", "include": "templates/turtle.json", "position": [0, 0, 0.7]}]}
    ]})";
    LoadSceneText(*world, scene, "templates_test.json");
    // Looked up before stepping, because the swallow moves the turtle under the player and this
    // path then no longer leads to it.
    Object* turtle = world->Find("/Turtles/Turtle");
    ASSERT_NE(turtle, nullptr);
    // 60 steps of 1/60 s give the swallow one simulated second to finish.
    for (int i = 0; i < 60; ++i) world->Step(1.0f / 60.0f);
    PlayerController* player = world->Find("/Player")->Get<PlayerController>();
    EXPECT_EQ(player->kills, 1);
    // A swallowed turtle is reparented and switched off rather than destroyed, which is why its
    // pointer can still be read here.
    EXPECT_EQ(turtle->parent(), player->object());
    EXPECT_FALSE(turtle->activeSelf());
    EXPECT_EQ(player->playerScore, 3);
    // The stored skin (none yet: skin 0) dresses the player's forms.
    EXPECT_EQ(player->smallCharAnim->object()->Get<MeshRenderer>()->drawnMaterial()->name(),
              "PlainSkin0Small");
}

}  // namespace
}  // namespace munch::test
