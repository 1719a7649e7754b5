// The tiny-monster spawner (cadence by level above the floor of five, placement out of the main
// camera's view) and the level manager's target pickers, on the level fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "flow/stored_keys.h"
#include "flow_fixture.h"
#include "monsters/player_controller.h"
#include "platform/physics/collider.h"
#include "platform/render/camera.h"

namespace munch {
namespace {

using test::FlowWorld;
using test::LevelScene;
using test::TempDir;

// Returns a reference into the passed JSON, so callers edit the scene in place; it must not
// outlive that scene. Only top-level objects are searched, and a missing name throws instead of
// adding an entry.
nlohmann::json& Objects(nlohmann::json& s, const char* name) {
    for (auto& o : s["objects"])
        if (o["name"] == name) return o;
    throw std::runtime_error(std::string("fixture has no object ") + name);
}

// Replaces the fixture's turtles with n children that have a name and nothing else. That is enough
// for the cadence, which is tested here through the number of children.
nlohmann::json WithTurtles(int n) {
    nlohmann::json s = LevelScene();
    nlohmann::json& turtles = Objects(s, "Turtles")["children"];
    turtles = nlohmann::json::array();
    for (int i = 0; i < n; ++i) turtles.push_back({{"name", "Turtle" + std::to_string(i)}});
    return s;
}

// Pairs are level, then modulus, mostly given at both ends of a band: 10 and 13 give 9, and 14
// begins the band of 8. The modulus is not monotonic: levels 0 and 1 share the 3 of level 24 and
// up, while level 2 jumps to 14.
TEST(FlowCadence, ModulusByLevel) {
    const std::vector<std::pair<int, int>> rows = {
        {0, 3},  {1, 3},  {2, 14}, {3, 14}, {4, 12}, {5, 12}, {6, 10}, {9, 10}, {10, 9}, {13, 9},  {14, 8},
        {17, 8}, {18, 7}, {19, 7}, {20, 5}, {21, 5}, {22, 4}, {23, 4}, {24, 3}, {30, 3}, {1000, 3}};
    for (auto [level, modulus] : rows)
        EXPECT_EQ(LevelManager::CadenceModulus(level), modulus) << "level " << level;
}

// swallows must not exceed what the container can supply, counting the turtles created on the way,
// because the test takes a child out each time.
struct CadenceCase {
    const char* name;
    int level;
    int turtles;
    int swallows;
    std::vector<int> creates;  // swallow numbers (1-based) that create a tiny monster
};

class FlowCadenceTable : public ::testing::TestWithParam<CadenceCase> {};

// Each swallow takes one turtle out of the container (as the swallow does when it begins), consults
// the cadence, and creates a new turtle when it says so.
TEST_P(FlowCadenceTable, SwallowsThatCreateATinyMonster) {
    const CadenceCase& c = GetParam();
    TempDir data;
    FlowWorld f(data.path());
    // Stored before the level loads, so that the number is in place whenever the manager reads it.
    f.store().SetInt(keys::kCurrentLevel.name, c.level);
    f.LoadLevel(WithTurtles(c.turtles), std::string("cadence_") + c.name);
    f.Step();
    LevelManager& lm = f.lm();
    Object* turtles = LevelManagerAccess::turtleAIParent(lm);
    // A parent outside the container: moving a turtle here lowers the container's count without
    // destroying the turtle.
    Object* belly = f.world().CreateObject("Belly");

    std::vector<int> created;
    for (int i = 1; i <= c.swallows; ++i) {
        ASSERT_GT(turtles->childCount(), 0u);
        // The removal has to come before the question, since the floor is judged on the turtles
        // left. With 10 at level 2, the sixth swallow leaves 4, which is below five, and a new one
        // is due.
        turtles->child(0)->SetParent(belly);
        // Taken after the removal, so a creation shows as before + 1.
        const size_t before = turtles->childCount();
        // The check only decides and counts; creating the turtle is a separate call that the
        // caller has to make.
        if (lm.VerifyInstantiation()) {
            lm.InstantiateTimeMonster();
            created.push_back(i);
            EXPECT_EQ(turtles->childCount(), before + 1);
            EXPECT_EQ(turtles->children().back()->name(), "TinyTurtle");
        }
        // The counter rises on refusals and on creations forced by the floor alike, and it is not
        // reset after a creation.
        EXPECT_EQ(LevelManagerAccess::counter_Internal(lm), i) << "every consultation counts";
    }
    EXPECT_EQ(created, c.creates);
}

// Starting counts are chosen to separate the two rules. With 40 turtles at level 14, 25 swallows
// and 3 creations leave 18, so only the modulus of 8 can act. With 5 turtles, the first swallow
// leaves 4 and each creation restores 5, so the floor fires each time although the modulus is 14.
INSTANTIATE_TEST_SUITE_P(
    Rows, FlowCadenceTable,
    ::testing::Values(
        // Level 2 from 10: swallows 1-5 leave 9..5 and create nothing; from the sixth the floor does.
        CadenceCase{"level2_from10", 2, 10, 9, {6, 7, 8, 9}},
        // Level 2 from 20: nothing until the fourteenth swallow (6 alive, counter 14).
        CadenceCase{"level2_from20", 2, 20, 16, {14}}, CadenceCase{"level0", 0, 30, 10, {3, 6, 9}},
        CadenceCase{"level1", 1, 30, 10, {3, 6, 9}}, CadenceCase{"level30", 30, 30, 10, {3, 6, 9}},
        CadenceCase{"level14", 14, 40, 25, {8, 16, 24}}, CadenceCase{"level4", 4, 40, 25, {12, 24}},
        CadenceCase{"level18", 18, 40, 22, {7, 14, 21}}, CadenceCase{"level22", 22, 40, 13, {4, 8, 12}},
        CadenceCase{"floor_only", 2, 5, 4, {1, 2, 3, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

// The template's copy must end up as the last child of the turtle container. The waypoint is drawn
// at random, so the position is accepted if it matches one of them.
TEST(FlowSpawner, NewTinyMonsterIsACopyOfTheTemplateAtAWaypointWithNoRotation) {
    TempDir data;
    FlowWorld f(data.path());
    f.LoadLevel(LevelScene(), "spawn_pose");
    f.Step();
    Object* turtles = LevelManagerAccess::turtleAIParent(f.lm());
    f.lm().InstantiateTimeMonster();
    Object* made = turtles->children().back();
    EXPECT_EQ(made->name(), "TinyTurtle");
    EXPECT_EQ(made->parent(), turtles);
    bool atWaypoint = false;
    // Exact comparison works because the position is expected to be taken over from the waypoint
    // unchanged.
    for (Object* w : LevelManagerAccess::wavepoints(f.lm())) atWaypoint |= made->position() == w->position();
    EXPECT_TRUE(atWaypoint);
    // quat takes w first, so (1, 0, 0, 0) is the identity rotation.
    EXPECT_LT(glm::length(made->rotation() - quat(1, 0, 0, 0)), 1e-6f);
}

// Real swallows by the player's monster: the swallow sequence is the cadence's caller. In a bonus
// level it replaces every swallowed turtle without consulting the cadence (the counter stays 0).
struct SwallowCase {
    const char* name;
    bool bonus;
    int level;
    int turtles;
    int swallows;
    std::vector<int> creates;
    int counter;  // counter_Internal at the end
};

class FlowSwallowCadence : public ::testing::TestWithParam<SwallowCase> {};

TEST_P(FlowSwallowCadence, EverySwallowedTurtleConsultsTheCadenceOrIsReplacedInABonusLevel) {
    const SwallowCase& c = GetParam();
    nlohmann::json s = LevelScene();
    s["objects"][0]["components"][0]["isBonus"] = c.bonus;
    nlohmann::json& turtles = Objects(s, "Turtles")["children"];
    turtles = nlohmann::json::array();
    // Unlike the bare children of WithTurtles, these need a tag, a controller and a collider
    // because a real swallow acts on them. They stand 0.5 apart along x, starting at -4.
    for (int i = 0; i < c.turtles; ++i) {
        turtles.push_back({{"name", "Turtle" + std::to_string(i)},
                           {"tag", "Monster"},
                           {"position", {-4.0 + 0.5 * i, 0, 4}},
                           {"components",
                            {{{"type", "PlayerController"}, {"monsterType", "eatableMonster"}},
                             {{"type", "Collider"}, {"radius", 0.1}}}}});
    }
    TempDir data;
    FlowWorld f(data.path());
    f.store().SetInt(keys::kCurrentLevel.name, c.level);
    f.LoadLevel(s, std::string("swallow_") + c.name);
    f.Step();
    PlayerController* player = f.lm().playerObj;
    ASSERT_NE(player, nullptr);
    Object* container = LevelManagerAccess::turtleAIParent(f.lm());

    std::vector<int> created;
    for (int i = 1; i <= c.swallows; ++i) {
        Object* victim = nullptr;
        // There is no break, so the last child with a PlayerController becomes the victim;
        // children without one are passed over.
        for (Object* t : container->children())
            if (t->Get<PlayerController>() != nullptr) victim = t;
        ASSERT_NE(victim, nullptr);
        const size_t before = container->childCount();
        // Calls the collision handler directly, so the test does not depend on the physics step
        // bringing the two bodies together.
        player->Collided_Internal(*victim->Get<Collider>());
        ASSERT_EQ(container->childCount(), before - 1)
            << "the victim leaves the container when its swallow begins";
        // Lets the swallow sequence play out. The assertion after it makes sure that one swallow
        // has ended before the next begins, otherwise a late creation could be credited to the
        // wrong number.
        f.Step(3);
        ASSERT_FALSE(player->animCrRunning) << "swallow " << i << " still running";
        // The count fell by one when the swallow began, so being back at before means a
        // replacement was made during the sequence.
        if (container->childCount() == before) created.push_back(i);
    }
    EXPECT_EQ(created, c.creates);
    EXPECT_EQ(LevelManagerAccess::counter_Internal(f.lm()), c.counter);
}

// In the regular level, swallow 6 leaves 4 of 10 and triggers the floor. The replacement makes 5,
// so swallow 7 leaves 4 again and triggers it once more, with 7 consultations counted. The bonus
// rows replace each turtle from the first swallow on, well above the floor, and end with the
// counter at 0.
INSTANTIATE_TEST_SUITE_P(Rows, FlowSwallowCadence,
                         ::testing::Values(SwallowCase{"regular_level2", false, 2, 10, 7, {6, 7}, 7},
                                           SwallowCase{
                                               "bonus_level2", true, 2, 10, 7, {1, 2, 3, 4, 5, 6, 7}, 0},
                                           SwallowCase{"bonus_many", true, 0, 20, 4, {1, 2, 3, 4}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- out-of-view placement ---

enum class Seen { In, Out, Behind, Border };

// A camera at the origin looking along +z; each waypoint is placed so the camera sees it as named.
class FlowPlacement : public ::testing::Test {
  protected:
    // The camera's pose is edited in the scene data before loading, so the level starts with it.
    void SetUp() override {
        nlohmann::json s = LevelScene();
        nlohmann::json& cam = Objects(s, "Main Camera");
        cam["position"] = {0, 0, 0};
        cam["rotation"] = {0, 0, 0};
        f = std::make_unique<FlowWorld>(data.path());
        f->LoadLevel(s, "placement");
        f->Step();
        camera = Camera::Main(f->world());
        ASSERT_NE(camera, nullptr);
        // Place computes its points for a camera at the origin, so a camera moved by the first
        // step has to stop the test here.
        ASSERT_EQ(camera->object()->position(), vec3(0.0f));
    }

    // A point the camera itself reports exactly on the right border (x == 1) at depth 5.
    vec3 BorderPoint() {
        // Half the width of the view at depth 5: the tangent of half the vertical angle gives the
        // half height per unit of depth, and the aspect ratio turns it into width. An angle of 90
        // degrees would give 5 times the aspect ratio.
        const float half = std::tan(glm::radians(camera->fieldOfView) * 0.5f) * camera->aspect() * 5.0f;
        float x = half;
        // Rounding in the projection can leave the computed point slightly off 1, so x moves to
        // the neighbouring float, inwards when the result is above 1 and outwards when below,
        // until the camera reports exactly 1. The limit ends a search that finds no such float.
        for (int i = 0; i < 4000; ++i) {
            const float vx = camera->WorldToViewportPoint(vec3(x, 0.0f, 5.0f)).x;
            if (vx == 1.0f) return vec3(x, 0.0f, 5.0f);
            x = vx > 1.0f ? std::nextafter(x, -1e9f) : std::nextafter(x, 1e9f);
        }
        // ADD_FAILURE records the failure and carries on; a fatal ASSERT cannot be used in a
        // function that returns a value.
        ADD_FAILURE() << "no point found that projects exactly onto the border";
        return vec3(half, 0.0f, 5.0f);
    }

    // i names the probe and keeps the points of the first three kinds apart: In with i = 2 stands
    // at x = 0.6. Border ignores i, so two border probes would share one position.
    Object* Place(Seen seen, int i) {
        vec3 p;
        switch (seen) {
            case Seen::In:
                p = vec3(0.3f * static_cast<float>(i), 0.0f, 5.0f);
                break;
            case Seen::Out:
                p = vec3(50.0f + static_cast<float>(i), 0.0f, 5.0f);
                break;
            case Seen::Behind:
                // On the camera's axis, so x and y fall in the visible range and only the sign of
                // z shows that the point is behind. A visibility rule that left out depth would
                // accept it as in view.
                p = vec3(0.0f, 0.0f, -5.0f - static_cast<float>(i));
                break;
            case Seen::Border:
                p = BorderPoint();
                break;
        }
        Object* o = f->world().CreateObject("Probe" + std::to_string(i));
        o->setPosition(p);
        const vec3 v = camera->WorldToViewportPoint(p);
        // The edges count as inside. That makes a border point visible, and a picker using strict
        // comparisons would disagree with the border rows.
        const bool inside = v.z > 0.0f && v.x >= 0.0f && v.x <= 1.0f && v.y >= 0.0f && v.y <= 1.0f;
        // Checks the setup itself: if the fixture's view angle or aspect changed, a misplaced
        // probe is reported here and not as a wrong pick later.
        EXPECT_EQ(inside, seen == Seen::In || seen == Seen::Border)
            << "probe " << i << " not placed as meant";
        if (seen == Seen::Behind) {
            EXPECT_TRUE(v.x >= 0 && v.x <= 1 && v.y >= 0 && v.y <= 1) << "behind, yet in x/y range";
        }
        return o;
    }

    // Declared before the world because members are destroyed in reverse order: the world goes
    // first, while its directory still exists.
    TempDir data;
    std::unique_ptr<FlowWorld> f;
    // Points into the world held by f and is not owned here.
    Camera* camera = nullptr;
};

// The index in waypoints is the number a draw returns, so reordering a row's entries changes its
// expected pick for the same seed.
struct PlacementCase {
    const char* name;
    std::vector<Seen> waypoints;
    uint64_t seed;
};

// FlowPlacement is already a Test, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class FlowPlacementTable : public FlowPlacement, public ::testing::WithParamInterface<PlacementCase> {};

// The rule, replayed on a copy of the seeded source: up to four draws are tested and a visible one
// redrawn; the fifth is taken unchecked. Checks the pick and that exactly that many draws were made.
TEST_P(FlowPlacementTable, PicksTheFirstUnseenOfFourDrawsElseTheFifth) {
    const PlacementCase& c = GetParam();
    std::vector<Object*> points;
    for (size_t i = 0; i < c.waypoints.size(); ++i)
        points.push_back(Place(c.waypoints[i], static_cast<int>(i)));
    // The accessor hands out the manager's own list, so this assignment replaces the level's
    // waypoints with the probes.
    LevelManagerAccess::wavepoints(f->lm()) = points;

    RandomSource replay(c.seed);
    const int n = static_cast<int>(points.size());
    int draws = 0, pick = -1;
    // Ends at the fifth draw at the latest. With {In, Out}, draws of 0, 0, 1 pick waypoint 1 after
    // three draws, while five zeros in a row pick the visible waypoint 0.
    while (pick < 0) {
        const int d = replay.Range(0, n);
        ++draws;
        const Seen s = c.waypoints[static_cast<size_t>(d)];
        if (draws == 5 || s == Seen::Out || s == Seen::Behind) pick = d;
    }

    // Seeded right before the call, so numbers drawn while the level was loaded and stepped do not
    // shift the sequence away from the replay.
    f->world().random().Seed(c.seed);
    Object* got = LevelManagerAccess::GetUnrenderedWavepoint(f->lm(), 0);
    EXPECT_EQ(got, points[static_cast<size_t>(pick)])
        << "expected waypoint " << pick << " after " << draws << " draws";
    // Both sources stand at the same place only if the same number of draws was made. This catches
    // a picker that finds the right waypoint but draws once too often.
    EXPECT_EQ(f->world().random().Next(), replay.Next()) << "the number of draws differs";
}

// The rows cover both ends of the loop: with all waypoints unseen the first draw is taken, and
// with all visible it runs to the fifth. The border rows have to redraw a waypoint that lies
// exactly on the edge.
INSTANTIATE_TEST_SUITE_P(
    Rows, FlowPlacementTable,
    ::testing::Values(PlacementCase{"all_visible_seed1", {Seen::In, Seen::In, Seen::In}, 1},
                      PlacementCase{"all_visible_seed9", {Seen::In, Seen::Border, Seen::In, Seen::In}, 9},
                      PlacementCase{"one_unseen_seed2", {Seen::In, Seen::In, Seen::Out}, 2},
                      PlacementCase{"one_unseen_seed3", {Seen::In, Seen::Out, Seen::In, Seen::In}, 3},
                      PlacementCase{"behind_seed4", {Seen::In, Seen::Behind, Seen::In}, 4},
                      PlacementCase{"border_rejected_seed5", {Seen::Border, Seen::Out}, 5},
                      PlacementCase{"border_rejected_seed6", {Seen::Border, Seen::Behind, Seen::In}, 6},
                      PlacementCase{"all_unseen_seed7", {Seen::Out, Seen::Behind}, 7}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlowPlacement, EveryWaypointVisibleTakesTheFifthDrawInView) {
    std::vector<Object*> points = {Place(Seen::In, 0), Place(Seen::In, 1), Place(Seen::Border, 2)};
    LevelManagerAccess::wavepoints(f->lm()) = points;
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        RandomSource replay(seed);
        int fifth = -1;
        // Each pass overwrites the last, leaving the result of draw five.
        for (int i = 0; i < 5; ++i) fifth = replay.Range(0, 3);
        f->world().random().Seed(seed);
        Object* got = LevelManagerAccess::GetUnrenderedWavepoint(f->lm(), 0);
        EXPECT_EQ(got, points[static_cast<size_t>(fifth)]) << "seed " << seed;
        EXPECT_EQ(f->world().random().Next(), replay.Next()) << "seed " << seed << ": not exactly five draws";
    }
}

TEST_F(FlowPlacement, TheNewTurtleAppearsBehindTheCameraWhenThatIsTheOnlyUnseenPlace) {
    Object* behind = Place(Seen::Behind, 0);
    // Two waypoints, so each draw finds the visible one with a chance of one half.
    LevelManagerAccess::wavepoints(f->lm()) = {Place(Seen::In, 1), behind};
    int behindPicks = 0;
    for (uint64_t seed = 1; seed <= 30; ++seed) {
        f->world().random().Seed(seed);
        // The comparison adds 1 when the hidden waypoint is returned and 0 otherwise.
        behindPicks += LevelManagerAccess::GetUnrenderedWavepoint(f->lm(), 0) == behind;
    }
    // The in-view waypoint wins only when it is drawn five times running: (1/2)^5 of seeds.
    EXPECT_GE(behindPicks, 25);
}

// --- target pickers ---

nlohmann::json WithEnemyStages(const std::vector<int>& stages) {
    nlohmann::json s = LevelScene();
    nlohmann::json& enemies = Objects(s, "Enemies")["children"];
    enemies = nlohmann::json::array();
    for (size_t i = 0; i < stages.size(); ++i) {
        // Disabled: only the stage is read; the controller never runs.
        enemies.push_back({{"name", "Enemy" + std::to_string(i)},
                           {"components",
                            {{{"type", "PlayerController"},
                              {"enabled", false},
                              {"monsterType", "enemyAI"},
                              {"currentEvolution", stages[i]}}}}});
    }
    return s;
}

// With nobody to choose from, the pickers must still return a target. The exact draw is checked
// for GetLessEvolutedBot, while the other two only have to return some waypoint.
TEST(FlowPickers, WithNoEnemiesGetBotAndGetLessEvolutedBotReturnAWaypointAtOnce) {
    TempDir data;
    FlowWorld f(data.path());
    f.LoadLevel(WithEnemyStages({}), "pickers_empty");
    f.Step();
    const std::vector<Object*>& w = LevelManagerAccess::wavepoints(f.lm());
    for (uint64_t seed = 1; seed <= 10; ++seed) {
        RandomSource replay(seed);
        f.world().random().Seed(seed);
        Object* got = f.lm().GetLessEvolutedBot();
        // The range 0 to 4 excludes 4 and matches the fixture's four waypoints; adding one to the
        // fixture means changing this number.
        EXPECT_EQ(got, w[static_cast<size_t>(replay.Range(0, 4))]) << "one draw, a waypoint";
        EXPECT_EQ(f.world().random().Next(), replay.Next());
    }
    EXPECT_NE(std::find(w.begin(), w.end(), f.lm().GetBot()), w.end());
    LevelManagerAccess::turtleAIParent(f.lm())->child(0)->SetParent(nullptr);
    // Detaching shifts the remaining children down, so child 0 is taken until none is left. The
    // turtles are only unparented, which is enough for the container to count as empty.
    while (LevelManagerAccess::turtleAIParent(f.lm())->childCount() > 0)
        LevelManagerAccess::turtleAIParent(f.lm())->child(0)->SetParent(nullptr);
    EXPECT_NE(std::find(w.begin(), w.end(), f.lm().GetTurtle()), w.end());
}

struct LessEvolvedCase {
    const char* name;
    std::vector<int> stages;
};

class FlowLessEvolved : public ::testing::TestWithParam<LessEvolvedCase> {};

// Repeats the picker's rule on a second source with the same seed: a stage 2 enemy is drawn again
// at most twice, and the third draw stands whatever it is.
TEST_P(FlowLessEvolved, PrefersAnEnemyBelowStageTwoWithinThreeDraws) {
    const LessEvolvedCase& c = GetParam();
    TempDir data;
    FlowWorld f(data.path());
    f.LoadLevel(WithEnemyStages(c.stages), std::string("less_") + c.name);
    f.Step();
    Object* enemies = LevelManagerAccess::enemyAIParent(f.lm());
    const int n = static_cast<int>(c.stages.size());
    for (uint64_t seed = 1; seed <= 16; ++seed) {
        RandomSource replay(seed);
        int pick = -1;
        for (int draw = 1; draw <= 3 && pick < 0; ++draw) {
            const int d = replay.Range(0, n);
            // With stages {2, 0, 2}, draws of 0, 2, 0 return child 0 although child 1 is smaller:
            // the preference is limited to three draws and is not a search.
            if (draw == 3 || c.stages[static_cast<size_t>(d)] != 2) pick = d;
        }
        f.world().random().Seed(seed);
        EXPECT_EQ(f.lm().GetLessEvolutedBot(), enemies->child(static_cast<size_t>(pick))) << "seed " << seed;
        EXPECT_EQ(f.world().random().Next(), replay.Next()) << "seed " << seed;
    }
}

// all_top uses all three draws for each seed and none_top exactly one; the other two rows vary
// with the seed.
INSTANTIATE_TEST_SUITE_P(Rows, FlowLessEvolved,
                         ::testing::Values(LessEvolvedCase{"all_top", {2, 2, 2}},
                                           LessEvolvedCase{"one_small", {2, 0, 2}},
                                           LessEvolvedCase{"mixed", {1, 2, 0, 2}},
                                           LessEvolvedCase{"none_top", {0, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FlowPickers, PressingSpaceMakesTheManagersOwnChildrenTheEnemies) {
    TempDir data;
    FlowWorld f(data.path());
    f.LoadLevel(LevelScene(), "space_children");
    f.Step();
    // Created under the managers' object and not in the enemy container, so it becomes an enemy
    // only through the key press.
    f.world().CreateObject("Stray", f.Find("/Managers"));
    f.world().input().TapKey(Key::Space);
    f.Step();
    // The level's original enemies no longer count once the parent has been switched, so the stray
    // is the single one left.
    EXPECT_EQ(f.lm().GetRemainingEnemies(), 1);
    // One candidate remains, so the random draw cannot change the result and no seed is needed.
    EXPECT_EQ(f.lm().GetBot()->name(), "Stray");
}

}  // namespace
}  // namespace munch
