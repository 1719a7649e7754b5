// The generated scenes of content/: each of the three loads headless and runs its first frames
// without an error; every reference field of every behaviour (and of the records they hold) is set
// once the scene is loaded, apart from the fields a behaviour fills itself; the autoplay bot plays
// one whole level in each scene through the real flow; and the look the scenes promise is there:
// crumbs at every swallow, the right sky after every load, the space theme's black hole.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "camera/black_hole_effeck.h"
#include "content_world.h"
#include "flow/level_manager.h"
#include "monsters/monster_holder.h"
#include "monsters/player_controller.h"
#include "platform/app/content_libraries.h"
#include "platform/app/platform.h"
#include "platform/render/effects.h"
#include "platform/render/material.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/render_system.h"
#include "platform/scene/component.h"
#include "platform/scene/object.h"
#include "platform/scene/registry.h"
#include "platform/scene/world.h"
#include "platform/services/services_system.h"
#include "platform/ui/elements.h"
#include "screens/start_panel_controller.h"
#include "support/temp_dir.h"
#include "tools/bot.h"
#include "tools/stats.h"

namespace munch::test {
namespace {

const std::string kContent = std::string(MUNCH_SOURCE_DIR) + "/content";

// Fields a behaviour fills itself, before its first frame or while it runs; a scene has no say in
// them, so they are null right after the load.
const std::set<std::string> kRuntimeFields = {
    "PlayerController.target",             // picked by the AI step
    "PlayerController.nav",                // found on the same object at set-up
    "MouthCollider.pc",                    // the controller on the mouth's parent
    "TrailFollow.pc",                      // the controller on the followed object
    "CameraController.aimPos",             // the aim object it creates
    "CameraController.cam",                // the camera on its own object
    "LevelCompletePanelController.left",   // handed over by the start screen
    "LevelCompletePanelController.right",  // handed over by the start screen
    "LevelCompletePanelController.coinsReward_rt",
    "CoinsReward.rt",              // its own rectangle, looked up at each flight
    "FaceArrowScript.rendere",     // the image on its own object
    "AudioManager.sounds.source",  // the player made for each record
};

// Fields whose rule gives them a meaning when the scene leaves them empty.
const std::set<std::string> kOptionalFields = {
    "PlayerController.referenceTrail",  // only monsters that grow carry a ring; turtles do not
    "ButtonAnimation.buttonGO",         // empty: the behaviour's own element
    "LevelManager.levelTable",          // empty: the scene is played as it stands (bonus, onboarding)
};

bool IsRuntime(const std::string& type, const std::string& field) {
    return kRuntimeFields.count(type + "." + field) > 0 || kOptionalFields.count(type + "." + field) > 0;
}

struct SceneRow {
    int index;
    const char* file;
    int level;  // stored "CurrentLevel" before the load
};

const SceneRow kScenes[] = {
    {0, "scenes/level.json", 4}, {1, "scenes/bonus.json", 4}, {2, "scenes/onboarding.json", 0}};

std::string SceneName(const ::testing::TestParamInfo<SceneRow>& info) {
    static const char* names[] = {"Level", "Bonus", "Onboarding"};
    return names[info.param.index];
}

class GeneratedScene : public ::testing::TestWithParam<SceneRow> {};

TEST_P(GeneratedScene, LoadsAndRunsItsFirstSecondsWithoutErrors) {
    TempDir data;
    auto world = ContentWorld(data.path().string());
    world->system<ServicesSystem>()->store.SetInt("CurrentLevel", GetParam().level);
    ASSERT_EQ(world->sceneList().files.at(GetParam().index), GetParam().file);
    world->LoadSceneNow(GetParam().index);
    for (int i = 0; i < 120; ++i) world->Step(1.0f / 60.0f);
    EXPECT_EQ(world->currentScene(), GetParam().index);
    std::vector<std::string> problems;
    for (const LogEntry& e : world->log().entries())
        if (e.level != LogLevel::Info) problems.push_back(e.message);
    EXPECT_TRUE(problems.empty()) << problems.size() << " warnings or errors, first: " << problems.front();
}

// Walks one value of a field; reports null references and empty reference lists.
void CheckValue(const FieldInfo& f, void* value, const std::string& where, std::vector<std::string>& missing,
                const std::string& owner) {
    const std::string at = where + "." + f.name;
    switch (f.kind) {
        case FieldKind::ObjectRef:
            if (*static_cast<Object**>(value) == nullptr) missing.push_back(at);
            break;
        case FieldKind::ComponentRef:
            if (f.refGet(value) == nullptr) missing.push_back(at);
            break;
        case FieldKind::AssetRef:
            if (f.assetGet(value) == nullptr) missing.push_back(at);
            break;
        case FieldKind::Record: {
            const TypeInfo* rt = f.targetType();
            std::vector<const FieldInfo*> fields;
            rt->AllFields(fields);
            for (const FieldInfo* rf : fields)
                if (!IsRuntime(owner, f.name + "." + rf->name))
                    CheckValue(*rf, rf->access(value), at, missing, owner);
            break;
        }
        case FieldKind::List: {
            const FieldKind ek = f.element->kind;
            const bool refs = ek == FieldKind::ObjectRef || ek == FieldKind::ComponentRef ||
                              ek == FieldKind::AssetRef || ek == FieldKind::Record;
            if (!refs) break;
            const size_t n = f.listSize(value);
            if (n == 0) missing.push_back(at + " (empty list)");
            for (size_t i = 0; i < n; ++i)
                CheckValue(*f.element, f.listAt(value, i),
                           where + "." + f.name + "[" + std::to_string(i) + "]", missing, owner);
            break;
        }
        default:
            break;
    }
}

void CheckTree(Object& o, std::vector<std::string>& missing, std::set<const Object*>& visited,
               int& behaviours);

void CheckObject(Object& o, std::vector<std::string>& missing, std::set<const Object*>& visited,
                 int& behaviours) {
    for (const auto& c : o.components()) {
        if (!dynamic_cast<Behaviour*>(c.get()) || !c->typeInfo()) continue;
        ++behaviours;
        const TypeInfo& t = *c->typeInfo();
        std::vector<const FieldInfo*> fields;
        t.AllFields(fields);
        for (const FieldInfo* f : fields) {
            if (IsRuntime(t.name, f->name)) continue;
            CheckValue(*f, f->access(c.get()), o.path() + ":" + t.name, missing, t.name);
            // Templates a behaviour copies at run time are checked like the scene itself.
            if (f->kind == FieldKind::ObjectRef) {
                Object* ref = *static_cast<Object**>(f->access(c.get()));
                if (ref && !ref->inScene() && visited.insert(ref).second)
                    CheckTree(*ref, missing, visited, behaviours);
            }
        }
    }
}

void CheckTree(Object& o, std::vector<std::string>& missing, std::set<const Object*>& visited,
               int& behaviours) {
    CheckObject(o, missing, visited, behaviours);
    for (Object* child : o.children()) CheckTree(*child, missing, visited, behaviours);
}

TEST_P(GeneratedScene, EverySceneSuppliedReferenceIsSet) {
    TempDir data;
    auto world = ContentWorld(data.path().string());
    world->system<ServicesSystem>()->store.SetInt("CurrentLevel", GetParam().level);
    world->LoadSceneNow(GetParam().index);
    std::vector<std::string> missing;
    std::set<const Object*> visited;
    int behaviours = 0;
    for (Object* root : world->roots()) CheckTree(*root, missing, visited, behaviours);
    EXPECT_GT(behaviours, 30);  // the walk really saw the scene's behaviours
    std::string list;
    for (const std::string& m : missing) list += "\n  " + m;
    EXPECT_TRUE(missing.empty()) << missing.size() << " unset references:" << list;
}

// The keys and the gamepad reach every screen: each screen that holds buttons marks its main one
// default (Enter, A) and each screen that closes marks its close cancel (Escape, B); no other button
// carries either mark. A screen is a child of the canvas, or the start screen's popup.
TEST_P(GeneratedScene, EveryScreenMarksItsKeyButtons) {
    TempDir data;
    auto world = ContentWorld(data.path().string());
    world->system<ServicesSystem>()->store.SetInt("CurrentLevel", GetParam().level);
    world->LoadSceneNow(GetParam().index);
    struct Marks {
        bool isDefault, isCancel;
    };
    const std::map<std::string, Marks> marked = {
        {"/Canvas/StartPanel/PlayButton", {true, false}},
        {"/Canvas/StartPanel/Popup/Card/ClaimButton", {true, true}},
        {"/Canvas/LevelCompletePanel/Card/ClaimButton", {true, false}},
        {"/Canvas/LevelFailedPanel/Card/RetryButton", {true, false}},
        {"/Canvas/NewSkinPanel/Card/ClaimButton", {true, false}},
        {"/Canvas/NewSkinPanel/Card/ContinueButton", {true, false}},
        {"/Canvas/SettingsPanel/Card/CloseButton", {true, true}},
        {"/Canvas/SkinShopPanel/Card/BuyButton", {true, false}},
        {"/Canvas/SkinShopPanel/Card/CloseButton", {false, true}},
    };
    Object* canvas = world->Find("/Canvas");
    ASSERT_NE(canvas, nullptr);
    std::map<std::string, int> defaults;  // screen -> default buttons
    std::set<std::string> screensWithButtons;
    size_t seen = 0;
    world->ForEachObject([&](Object& o) {
        const Button* b = o.Get<Button>();
        if (b == nullptr || !o.IsDescendantOf(canvas)) return;
        const std::string path = o.path();
        std::string screen = path.substr(0, path.find('/', std::string("/Canvas/").size()));
        if (path.rfind("/Canvas/StartPanel/Popup/", 0) == 0) screen = "/Canvas/StartPanel/Popup";
        screensWithButtons.insert(screen);
        defaults[screen] += b->isDefault ? 1 : 0;
        auto it = marked.find(path);
        const Marks want = it == marked.end() ? Marks{false, false} : it->second;
        seen += it != marked.end();
        EXPECT_EQ(b->isDefault, want.isDefault) << path;
        EXPECT_EQ(b->isCancel, want.isCancel) << path;
    });
    EXPECT_EQ(seen, marked.size()) << "every marked button of the table is in the scene";
    for (const std::string& screen : screensWithButtons)
        EXPECT_GE(defaults[screen], 1) << screen << " has buttons but none that Enter and A press";
}

TEST_P(GeneratedScene, TheBotPlaysOneLevelThroughTheFlow) {
    // With 1500 coins saved the bot first buys the cheapest skin in the shop of the start screen.
    TempDir data;
    {
        Store saved(data.path().string());
        saved.SetInt("Coins", 1500);
    }
    AutoplayOptions o;
    o.levels = 1;
    o.seed = 3;
    o.contentDir = kContent;
    o.dataDir = data.path().string();
    o.startScene = GetParam().index;
    o.startLevel = GetParam().level;
    const std::vector<LevelResult> results = RunAutoplay(o);
    ASSERT_EQ(results.size(), 1u);
    const LevelResult& r = results[0];
    EXPECT_EQ(r.spent, 1200) << FormatLevelLine(r);
    {
        Store after(data.path().string());
        EXPECT_EQ(after.GetInt("OwnedSkins") & 0b10, 0b10) << "skin 1 bought";
        EXPECT_EQ(after.GetInt("Coins"), 1500 - r.spent + r.coins);
    }
    EXPECT_EQ(r.scene, GetParam().index);
    EXPECT_EQ(r.levelNumber, GetParam().level);
    EXPECT_NE(r.outcome, LevelOutcome::Timeout) << FormatLevelLine(r);
    EXPECT_GT(r.gameSeconds, 5.0);
    if (r.outcome == LevelOutcome::Win) {
        EXPECT_EQ(r.coins, 100 + 10 * r.kills) << FormatLevelLine(r);
    } else {
        EXPECT_EQ(r.coins, 0);
    }
}

// A run that ends on a loss leaves that loss in the event log, as `munch stats` reads it: the run
// steps on until the level-failed screen has sent it. The loss is made, not waited for: a second into
// the level the nearest rival becomes far stronger and is put on the player, whom it then swallows
// through the game's own contact rules.
TEST(Autoplay, ARunEndingOnALossLogsTheLoss) {
    TempDir data;
    AutoplayOptions o;
    o.levels = 1;
    o.seed = 1;
    o.contentDir = kContent;
    o.dataDir = data.path().string();
    o.startLevel = 3;
    int playing = 0;
    o.beforeFrame = [&](World&) {
        const LevelManager* lm = LevelManager::Instance;
        if (lm == nullptr || !lm->levelStarted || lm->playerObj == nullptr || lm->playerObj->isDead) return;
        if (++playing != 60) return;
        PlayerController* nearest = nullptr;
        const vec3 at = lm->playerObj->object()->position();
        for (Object* e : lm->enemyContainer()->children()) {
            PlayerController* pc = e->Get<PlayerController>();
            if (pc == nullptr || pc->isDead || pc->isEatableMonster || !e->activeInHierarchy()) continue;
            if (!nearest ||
                glm::distance(e->position(), at) < glm::distance(nearest->object()->position(), at))
                nearest = pc;
        }
        ASSERT_NE(nearest, nullptr) << "no rival in the level";
        nearest->playerScore = lm->playerObj->playerScore + 1000;
        nearest->object()->setPosition(at);
    };
    const std::vector<LevelResult> results = RunAutoplay(o);
    ASSERT_EQ(results.size(), 1u);
    const LevelResult& r = results[0];
    ASSERT_EQ(r.outcome, LevelOutcome::Loss) << FormatLevelLine(r);
    Funnel funnel;
    std::string error;
    ASSERT_TRUE(ReadFunnel(data.path().string(), funnel, error)) << error;
    EXPECT_EQ(funnel.levels[3].starts, 1) << FormatFunnel(funnel);
    EXPECT_EQ(funnel.levels[3].fails, 1) << "the run's last loss is in the log\n" << FormatFunnel(funnel);
}

// Every swallow the bot's level shows bursts crumbs where the food disappears, at the eater's mouth,
// in the food's colours, and the burst is drawn although the food is hidden. Checked on each victim
// the moment it is hidden, for the player's swallows and the enemies' alike.
TEST_P(GeneratedScene, EverySwallowBurstsCrumbsAtTheEatersMouth) {
    TempDir data;
    auto world = ContentWorld(data.path().string());
    world->system<ServicesSystem>()->store.SetInt("CurrentLevel", GetParam().level);
    world->LoadSceneNow(GetParam().index);
    AutoplayBot bot(*world, 3);
    std::vector<Object*> monsters;
    auto refresh = [&] {
        monsters.clear();
        world->ForEachObject([&](Object& o) {
            if (o.inScene() && o.activeSelf() && o.Get<PlayerController>()) monsters.push_back(&o);
        });
    };
    refresh();
    int byPlayer = 0, byEnemies = 0;
    std::vector<std::string> problems;
    // Until the level is decided: a won level moves on to its screens and a reload.
    for (int frame = 0;
         frame < 60 * 40 && bot.phase() != AutoplayBot::Phase::Lost && bot.phase() != AutoplayBot::Phase::Won;
         ++frame) {
        bot.Think();
        world->Step(1.0f / 60.0f);
        if (frame % 30 == 0) refresh();
        for (Object*& victim : monsters) {
            if (victim == nullptr || victim->activeSelf()) continue;
            Object* food = victim;
            victim = nullptr;  // looked at once
            Object* eater = food->parent();
            if (eater == nullptr || !food->Get<PlayerController>()->isDead) continue;  // not a swallow
            const PlayerController* pc = eater->Get<PlayerController>();
            (pc->isAi ? byEnemies : byPlayer) += 1;
            const std::string who = food->path();
            ParticleEmitter* crumbs = nullptr;
            // The hide burst, not an evolution puff the monster also carries.
            for (Object* c : food->children())
                if (ParticleEmitter* e = c->Get<ParticleEmitter>(); e != nullptr && e->playOnHide) crumbs = e;
            if (crumbs == nullptr || crumbs->aliveCount() < 5 || !crumbs->drawn()) {
                problems.push_back(who + ": no crumb burst drawn");
                continue;
            }
            std::vector<ParticleItem> items;
            crumbs->AppendTo(items);
            const MonsterHolder* holder = pc->monsterHolder;
            float nearest = 1e9f;
            for (Object* anchor : {holder->smallMouth, holder->fatMouth, holder->strongMouth})
                nearest = std::min(nearest, glm::distance(anchor->position(), items.front().position));
            if (nearest > 0.15f)
                problems.push_back(who + ": burst " + std::to_string(nearest) + " from the mouth");
            // The food's colours: the palette holds the colour of the turtle's shell or the enemy's body.
            if (pc->isAi || !food->Get<PlayerController>()->isAi)
                continue;  // the player's monster wears a skin
            Object* skin =
                food->FindChild(food->Get<PlayerController>()->isEatableMonster ? "Shell" : "Body");
            ASSERT_NE(skin, nullptr) << who;
            const Color body = skin->Get<MeshRenderer>()->sharedMaterial()->color();
            // The palette, not the drawn crumbs: a handful of random picks may miss one of its colours.
            const ParticleEffectDesc* effect = ParticleLibrary::main().Find(crumbs->effect);
            ASSERT_NE(effect, nullptr) << who;
            bool inPalette = false;
            for (const Color& c : effect->colors) inPalette |= glm::distance(vec3(c), vec3(body)) < 0.01f;
            if (!inPalette) problems.push_back(who + ": crumbs without the food's colour");
        }
    }
    EXPECT_GT(byPlayer, 0) << "the bot swallowed nothing";
    EXPECT_GT(byEnemies, 0) << "no enemy swallowed anything";
    std::string list;
    for (const std::string& m : problems) list += "\n  " + m;
    EXPECT_TRUE(problems.empty()) << problems.size() << " swallows without their burst:" << list;
}

// The sky of each scene is the one of the theme its island wears once the level shows, also when the
// scene before it left another theme's sky (a bonus level applies no theme of its own).
TEST(GeneratedScenes, TheSkyMatchesTheGroundAfterEveryLoad) {
    TempDir data;
    auto world = ContentWorld(data.path().string());
    ServicesSystem& services = *world->system<ServicesSystem>();
    services.store.SetInt("CurrentLevel", 4);
    services.store.SetInt("EnvironmentProgress", 4);
    const struct {
        int scene;
        const char* ground;  // the theme ground the island wears
    } rows[] = {{0, "ground_volcano"}, {1, "ground_candy"}, {2, "ground_volcano"}, {1, "ground_candy"}};
    for (const auto& r : rows) {
        SCOPED_TRACE("scene " + std::to_string(r.scene));
        world->LoadSceneNow(r.scene);
        for (int i = 0; i < 3; ++i) world->Step(1.0f / 60.0f);
        StartPanelController* start = nullptr;
        world->ForEachObject([&](Object& o) {
            if (auto* s = o.Get<StartPanelController>(); s && o.inScene()) start = s;
        });
        ASSERT_NE(start, nullptr);
        const Material* ground = start->groundMesh->sharedMaterial();
        ASSERT_NE(ground, nullptr);
        EXPECT_EQ(ground->name(), r.ground);
        const Material* expected = nullptr;
        for (const auto& theme : start->environmentData)
            if (theme.GroundMat() == ground) expected = theme.SkyboxMat();
        ASSERT_NE(expected, nullptr) << "no theme wears " << ground->name();
        const Material* sky = world->system<RenderSystem>()->skyMaterial();
        ASSERT_NE(sky, nullptr) << "the scene shows no sky";
        EXPECT_EQ(sky->name(), expected->name());
    }
}

// The black hole of the space theme is fed when the theme is shown: its material copy carries the
// hole's centre and a near and a far point around it, so it draws a hole where it stands.
TEST(GeneratedScenes, TheSpaceThemeShowsAFedBlackHole) {
    TempDir data;
    auto world = ContentWorld(data.path().string());
    ServicesSystem& services = *world->system<ServicesSystem>();
    services.store.SetInt("CurrentLevel", 24);
    services.store.SetInt("EnvironmentProgress", 7);
    world->LoadSceneNow(0);
    for (int i = 0; i < 3; ++i) world->Step(1.0f / 60.0f);
    std::vector<BlackHoleEffeck*> holes;
    world->ForEachObject([&](Object& o) {
        if (auto* h = o.Get<BlackHoleEffeck>(); h && o.inScene()) holes.push_back(h);
    });
    ASSERT_EQ(holes.size(), 1u);
    Object* o = holes[0]->object();
    EXPECT_TRUE(o->activeInHierarchy()) << "shown with the space theme";
    const MeshRenderer* r = o->Get<MeshRenderer>();
    ASSERT_TRUE(r->hasOwnMaterial()) << "fed into its own copy";
    const Material* m = r->drawnMaterial();
    EXPECT_EQ(m->shader(), ShaderKind::BlackHole);
    const vec3 centre = holes[0]->BlackHoleGO->position();
    EXPECT_EQ(vec3(m->GetVector("_BlackHolePos")), centre);
    const float nearD = glm::distance(vec3(m->GetVector("_NearPos")), centre);
    const float farD = glm::distance(vec3(m->GetVector("_FarPos")), centre);
    EXPECT_GT(farD, nearD + 0.2f) << "a reach the hole fades over";
    EXPECT_LT(glm::length(vec2(centre.x, centre.z)), 18.0f) << "on the island";
    EXPECT_GT(glm::length(vec2(centre.x, centre.z)), 16.0f) << "beyond where the monsters are held";
}

// The onboarding hint slides over the stick from the tap to play until the first move, and only then
// goes away; the level scene has none.
TEST(OnboardingScene, TheSteeringHintStaysUntilTheFirstMove) {
    TempDir data;
    auto world = ContentWorld(data.path().string());
    world->LoadSceneNow(2);
    for (int i = 0; i < 30; ++i) world->Step(1.0f / 60.0f);
    Object* hint = nullptr;
    world->ForEachObject([&](Object& o) {
        if (o.name() == "SteerHint") hint = &o;
    });
    ASSERT_NE(hint, nullptr);
    bool tapped = false;
    world->ForEachObject([&](Object& o) {
        if (!tapped && o.name() == "PlayButton") tapped = PressButtonAtPath(*world, o.path());
    });
    ASSERT_TRUE(tapped);
    for (int i = 0; i < 600; ++i) world->Step(1.0f / 60.0f);  // ten seconds without a touch
    EXPECT_TRUE(hint->activeInHierarchy());
    world->input().injectedAxesActive = true;
    world->input().injectedAxes = vec2(1.0f, 0.0f);
    world->Step(1.0f / 60.0f);
    world->Step(1.0f / 60.0f);
    EXPECT_FALSE(hint->activeSelf());
}

INSTANTIATE_TEST_SUITE_P(Content, GeneratedScene, ::testing::ValuesIn(kScenes), SceneName);

}  // namespace
}  // namespace munch::test
