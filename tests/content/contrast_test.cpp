// Every monster colour reads against every theme's ground: for each theme of the level scene's start
// screen and each body colour a monster can wear there (the rivals' three forms in their three
// colours, every skin's three forms, the turtle's shell), the lit colours as drawn (the CPU copy of
// the lit shader, held to the GPU by a pixel test) differ in luminance by at least 3:1. The ground is
// seen from the play camera with its normal up, a body where it faces the camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>

#include "content_world.h"
#include "flow/level_manager.h"
#include "monsters/player_controller.h"
#include "monsters/player_skin_manager.h"
#include "monsters/rival_ring.h"
#include "platform/render/material.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/render_system.h"
#include "platform/render/shading.h"
#include "platform/scene/object.h"
#include "platform/scene/world.h"
#include "platform/services/services_system.h"
#include "screens/start_panel_controller.h"

namespace munch::test {
namespace {

constexpr float kMinContrast = 3.0f;

struct Theme {
    std::string ground;  // the ground material's name
    vec3 groundColor;
    LightRig rig;  // under this theme's sky
};
struct Look {
    std::vector<Theme> themes;
    std::map<std::string, vec3> bodies;  // body material name, colour
    std::map<std::string, Color> rings;  // ring material name, colour (unlit, maybe translucent)
    vec3 towardsCamera;                  // from the arena, as the play camera looks at it
};

// The level scene as loaded: its themes and every body colour a monster wears in it.
const Look& LevelLook() {
    static const Look look = [] {
        auto world = ContentWorldAt(0, 5);
        RenderSystem& rs = RenderSystem::Of(*world);
        rs.BuildDrawLists(0.0f);
        const Object* aim = world->Find("/CameraAimPos");
        if (aim == nullptr) throw std::runtime_error("contrast test: the level scene has no /CameraAimPos");

        Look out;
        out.towardsCamera = -(aim->rotation() * vec3(0.0f, 0.0f, 1.0f));
        const StartPanelController* start = world->Find("/Canvas/StartPanel")->Get<StartPanelController>();
        for (const auto& theme : start->environmentData)
            out.themes.push_back({theme.GroundMat()->name(), vec3(theme.GroundMat()->color()),
                                  LightRigOf(rs.sceneList(), theme.SkyboxMat()->GetColor("_TopColor"))});
        auto addBody = [&](const Material* m) {
            if (m != nullptr) out.bodies.emplace(m->name(), vec3(m->color()));
        };
        // The renderer at a path of child names below `root`, if there is one.
        auto addRenderer = [&](const Object& root, std::initializer_list<const char*> path) {
            const Object* o = &root;
            for (const char* name : path)
                if (o != nullptr) o = o->FindChild(name);
            if (o != nullptr && o->Get<MeshRenderer>() != nullptr)
                addBody(o->Get<MeshRenderer>()->sharedMaterial());
        };
        world->ForEachObject([&](Object& o) {
            if (const PlayerController* pc = o.Get<PlayerController>()) {
                if (pc->monsterType == GameManager::Monster::enemyAI) {
                    for (const char* form : {"Small", "Fat", "Monster"})
                        addRenderer(o, {"Models", form, "Body"});
                } else if (pc->monsterType == GameManager::Monster::eatableMonster) {
                    addRenderer(o, {"Models", "Turtle", "Shell"});
                }
            }
            if (const RivalRing* ring = o.Get<RivalRing>()) {
                for (const Material* m : {ring->edibleMat, ring->dangerMat})
                    if (m != nullptr) out.rings.emplace(m->name(), m->color());
            }
            if (o.name() == "PlayerRing" && o.Get<MeshRenderer>() != nullptr) {
                const Material* m = o.Get<MeshRenderer>()->sharedMaterial();
                out.rings.emplace(m->name(), m->color());
            }
            if (const PlayerSkinManager* skins = o.Get<PlayerSkinManager>()) {
                for (const auto& s : skins->skinData) {
                    addBody(s.SmallMat());
                    addBody(s.FatMat());
                    addBody(s.StrongMat());
                }
            }
        });
        return out;
    }();
    return look;
}

// The table: every theme x every body colour and ring (one process: the scene is loaded once).
TEST(ThemeContrast, EveryBodyColourAndRingStandsThreeToOneOnEveryGround) {
    const Look& look = LevelLook();
    ASSERT_EQ(look.themes.size(), 8u);
    ASSERT_GE(look.bodies.size(), 3u * 3u + 8u * 3u + 1u) << "rival forms, skin forms and the shell";
    ASSERT_EQ(look.rings.size(), 3u) << "edible, danger and the player's ring";
    float worst = 21.0f;
    for (const Theme& theme : look.themes) {
        SCOPED_TRACE(theme.ground);
        const vec3 ground = ShadeLit(theme.groundColor, vec3(0, 1, 0), look.towardsCamera, theme.rig);
        for (const auto& [name, base] : look.bodies) {
            const float ratio =
                ContrastRatio(ShadeLit(base, look.towardsCamera, look.towardsCamera, theme.rig), ground);
            EXPECT_GE(ratio, kMinContrast) << name << " on " << theme.ground;
            worst = std::min(worst, ratio);
        }
        // The rings under the monsters are unlit: drawn in their colour, blended by its alpha.
        for (const auto& [name, c] : look.rings) {
            const vec3 drawn = glm::mix(ground, vec3(c), c.a);
            EXPECT_GE(ContrastRatio(drawn, ground), kMinContrast) << name << " on " << theme.ground;
        }
    }
    RecordProperty("worst_contrast", std::to_string(worst));
}

// The rings mean the same in every scene: the same two materials under every rival, and the colour
// follows the contact rule (ties go to the player) as the scores change.
TEST(Rings, EveryRivalsRingShowsTheContactRuleInEveryScene) {
    auto world = ContentWorld();
    world->system<ServicesSystem>()->store.SetInt("CurrentLevel", 5);  // scene 0 keeps its level
    for (int scene : {0, 1, 2}) {
        SCOPED_TRACE("scene " + std::to_string(scene));
        world->LoadSceneNow(scene);
        world->Step(1.0f / 60.0f);
        std::vector<RivalRing*> rings;
        world->ForEachObject([&](Object& o) {
            if (RivalRing* r = o.Get<RivalRing>()) rings.push_back(r);
        });
        ASSERT_EQ(static_cast<int>(rings.size()), LevelManager::Instance->GetTotalPlayers())
            << "one per rival";
        PlayerController* player = LevelManager::Instance->playerObj;
        for (RivalRing* r : rings) {
            EXPECT_EQ(r->edibleMat->name(), "ring_edible");
            EXPECT_EQ(r->dangerMat->name(), "ring_danger");
        }
        struct Row {
            int rival, player;
            const char* shown;
        };
        for (const Row& row :
             {Row{3, 5, "ring_edible"}, Row{5, 5, "ring_edible"}, Row{6, 5, "ring_danger"}}) {
            rings[0]->rival->playerScore = row.rival;
            player->playerScore = row.player;
            world->Step(1.0f / 60.0f);
            EXPECT_EQ(rings[0]->ring->sharedMaterial()->name(), row.shown)
                << row.rival << " against " << row.player;
        }
    }
}

}  // namespace
}  // namespace munch::test
