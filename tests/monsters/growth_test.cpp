// Growth, score and evolution: the thresholds and puffs (tables), the size cap through real swallows,
// growth past the cap, the growth step without score, bonus enemies' start, and the trail growing with its
// monster.
#include <gtest/gtest.h>

#include <cmath>

#include "camera/camera_controller.h"
#include "monster_fixture.h"
#include "platform/anim/animator.h"
#include "support/case_name.h"

namespace munch::test {
namespace {

LevelSpec StillLevel() {
    LevelSpec l;
    l.player.position = vec3(0, 0, -4);
    return l;
}

int Puffs(Object* monster, const std::string& name) {
    int n = 0;
    for (Object* c : monster->children()) n += c->name() == name ? 1 : 0;
    return n;
}

struct EvolutionRow {
    int smallToFat, fatToMonster;
    int steps;   // growth steps taken at once from score 1
    int atHalf;  // evolution 0.55 s later
    int atEnd;   // evolution 2 s later
};

class Evolution : public ::testing::TestWithParam<EvolutionRow> {};

TEST_P(Evolution, FollowsTheThresholds) {
    const EvolutionRow row = GetParam();
    MonsterWorld w;
    LevelSpec l = StillLevel();
    MonsterSpec e{"grower", "enemyAI"};
    e.position = vec3(2, 0, 2);
    e.color = "green";
    e.extra = {{"smallToFat", row.smallToFat}, {"fatToMonster", row.fatToMonster}};
    l.enemies.push_back(e);
    w.Load(l);
    w.Step();
    PlayerController& pc = w.Pc("grower");
    const float speed0 = pc.moveSpeed;
    for (int i = 0; i < row.steps; ++i) PlayerControllerAccess::IncreaseSize(pc, false);
    EXPECT_EQ(pc.playerScore, 1 + row.steps);
    EXPECT_EQ(pc.currentEvolution, 0);  // an evolution lands half a second after it starts
    w.Step(33);
    EXPECT_EQ(pc.currentEvolution, row.atHalf);
    w.Step(120);
    EXPECT_EQ(pc.currentEvolution, row.atEnd);
    EXPECT_EQ(Puffs(pc.object(), "GreenPuff"), row.atEnd);
    float speed = speed0;
    for (int i = 0; i < row.atEnd; ++i) speed *= 1.5f;
    EXPECT_FLOAT_EQ(pc.moveSpeed, speed);
    // Exactly the current form's model is shown.
    EXPECT_EQ(pc.smallCharAnim->object()->activeSelf(), row.atEnd == 0);
    EXPECT_EQ(pc.fatCharAnim->object()->activeSelf(), row.atEnd == 1);
    EXPECT_EQ(pc.monsterCharAnim->object()->activeSelf(), row.atEnd == 2);
}

INSTANTIATE_TEST_SUITE_P(Table, Evolution,
                         ::testing::Values(
                             // Defaults: fat at 2, and the after-frame test (score >= fatToMonster) then
                             // makes it a monster half a second after it became fat.
                             EvolutionRow{2, 2, 1, 1, 2}, EvolutionRow{3, 5, 1, 0, 0},
                             EvolutionRow{3, 5, 2, 1, 1}, EvolutionRow{3, 2, 2, 1, 2},
                             // Growth steps all see evolution 0; the after-frame test finds 9 >= 9.
                             EvolutionRow{2, 9, 8, 1, 2}, EvolutionRow{2, 12, 8, 1, 1}),
                         [](const auto& i) {
                             const auto& r = i.param;
                             return test::CaseName("fat", r.smallToFat, "monster", r.fatToMonster, "steps",
                                                   r.steps);
                         });

struct PuffRow {
    std::string color;
    const char* puff;  // nullptr: no puff
};

class PuffColour : public ::testing::TestWithParam<PuffRow> {};

TEST_P(PuffColour, MatchesTheMonsterColour) {
    MonsterWorld w;
    LevelSpec l = StillLevel();
    l.player.position = vec3(1, 0, 1);
    const bool outside = GetParam().color == "5";
    l.player.color = outside ? "pink" : GetParam().color;
    w.Load(l);
    w.Step();
    PlayerController& p = w.Pc("player");
    // A colour outside the three cannot come from a scene file; it can still be set.
    if (outside) p.monsterColor = static_cast<GameManager::MonsterColor>(5);
    PlayerControllerAccess::IncreaseSize(p, false);
    w.Step(40);
    ASSERT_EQ(p.currentEvolution, 1);
    int puffs = 0;
    for (Object* c : p.object()->children()) {
        for (const char* n : {"PinkPuff", "GreenPuff", "PurplePuff"}) {
            if (c->name() == n) {
                ++puffs;
                EXPECT_EQ(std::string(n), GetParam().puff ? GetParam().puff : "");
                // Created at the monster with no rotation, travelling with it.
                EXPECT_LT(glm::distance(c->position(), p.object()->position()), 1e-4f);
                EXPECT_NEAR(std::fabs(c->rotation().w), 1.0f, 1e-5f);
            }
        }
    }
    EXPECT_EQ(puffs, GetParam().puff ? 1 : 0);
    // The player feels each evolution.
    const auto& vib = w.services().vibration.requests();
    EXPECT_EQ(std::count(vib.begin(), vib.end(), 30), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, PuffColour,
                         ::testing::Values(PuffRow{"pink", "PinkPuff"}, PuffRow{"green", "GreenPuff"},
                                           PuffRow{"purple", "PurplePuff"}, PuffRow{"5", nullptr}),
                         [](const auto& i) { return test::CaseName("colour", i.param.color); });

// --- the cap ---

struct CapRow {
    int eaterScore;
    int victimBase;  // victim's worth is 1 + this
    int score;       // eater's score after the swallow
    int steps;       // growth steps that changed the size
};

class SizeCap : public ::testing::TestWithParam<CapRow> {};

TEST_P(SizeCap, GrowthStopsAtMaxSizeLevel) {
    const CapRow row = GetParam();
    MonsterWorld w;
    LevelSpec l = StillLevel();
    l.player.position = vec3(0, 0, 0);
    MonsterSpec v{"victim", "enemyAI"};
    v.position = vec3(3, 0, 3);
    v.baseScore = row.victimBase;
    l.enemies.push_back(v);
    l.enemies.push_back(MonsterSpec{"other", "enemyAI", "pink", vec3(-3, 0, 3)});
    w.Load(l);
    w.Step();
    PlayerController& p = w.Pc("player");
    p.playerScore = row.eaterScore;
    const float fov0 = CameraController::Instance->fov_internal;
    w.Obj("victim")->setPosition(vec3(0, 0, 0.8f));
    w.StepUntil([&] { return !w.Obj("victim")->activeSelf(); }, 120);
    EXPECT_EQ(p.playerScore, row.score);
    EXPECT_FLOAT_EQ(p.sizeFacrot_Internal, 0.5f + 0.25f * row.steps);
    // The player's growth widens the camera, step by step.
    EXPECT_FLOAT_EQ(CameraController::Instance->fov_internal, fov0 + 10.0f * row.steps);
}

INSTANTIATE_TEST_SUITE_P(Table, SizeCap,
                         ::testing::Values(CapRow{3, 0, 5, 1}, CapRow{9, 2, 12, 0}, CapRow{8, 2, 11, 0},
                                           CapRow{9, 0, 10, 0}, CapRow{8, 0, 10, 1}, CapRow{6, 1, 10, 2}),
                         [](const auto& i) {
                             return test::CaseName("eater", i.param.eaterScore, "victimBase",
                                                   i.param.victimBase);
                         });

TEST(SizeCap, GrowthWithoutScoreStillGrowsBelowTheCap) {
    MonsterWorld w;
    w.Load(StillLevel());
    w.Step();
    PlayerController& p = w.Pc("player");
    PlayerControllerAccess::IncreaseSizeNoScore(p, false);
    EXPECT_EQ(p.playerScore, 1);
    EXPECT_FLOAT_EQ(p.sizeFacrot_Internal, 0.75f);
    p.playerScore = 10;
    PlayerControllerAccess::IncreaseSizeNoScore(p, false);
    EXPECT_FLOAT_EQ(p.sizeFacrot_Internal, 0.75f);
    // The scale eases towards the target at moveSpeed.
    w.Step(120);
    EXPECT_NEAR(p.object()->localScale().x, 0.75f, 1e-3f);
}

// --- past the cap: growth goes on with a diminishing step, so the size keeps following the score ---

struct PastCapRow {
    float pastCapGrowth;
    int score;       // before the step
    float expected;  // scale the step adds (0: no step, the score stays)
};

class PastCap : public ::testing::TestWithParam<PastCapRow> {};

TEST_P(PastCap, StepsShrinkLikeThePowerLaw) {
    const PastCapRow row = GetParam();
    MonsterWorld w;
    LevelSpec l = StillLevel();
    l.player.trail = true;
    l.levelManagerExtra = {{"maxSizeLevel", 3}, {"sizeFactor", 0.2}, {"pastCapGrowth", row.pastCapGrowth}};
    w.Load(l);
    w.Step();
    PlayerController& p = w.Pc("player");
    p.playerScore = row.score;
    const float s0 = p.sizeFacrot_Internal;
    const float trail0 = w.Obj("Trail_player")->localScale().x;
    const float fov0 = CameraController::Instance->fov_internal;
    PlayerControllerAccess::IncreaseSize(p, true);
    EXPECT_NEAR(p.sizeFacrot_Internal - s0, row.expected, 1e-5f);
    EXPECT_NEAR(w.Obj("Trail_player")->localScale().x - trail0, row.expected, 1e-5f);
    const bool stepped = row.expected > 0.0f;
    EXPECT_EQ(p.playerScore, row.score + (stepped ? 1 : 0));
    // The camera's step stays linear: every step that happens widens it by the same increment.
    EXPECT_FLOAT_EQ(CameraController::Instance->fov_internal, fov0 + (stepped ? 10.0f : 0.0f));
    // The step without score follows the same law.
    p.playerScore = row.score;
    const float s1 = p.sizeFacrot_Internal;
    PlayerControllerAccess::IncreaseSizeNoScore(p, false);
    EXPECT_NEAR(p.sizeFacrot_Internal - s1, row.expected, 1e-5f);
    EXPECT_EQ(p.playerScore, row.score);
}

INSTANTIATE_TEST_SUITE_P(Table, PastCap,
                         ::testing::Values(PastCapRow{0.0f, 2, 0.2f},
                                           PastCapRow{0.0f, 3, 0.0f},  // off: the cap stops growth
                                           PastCapRow{0.4f, 1, 0.2f},
                                           PastCapRow{0.4f, 2, 0.2f},  // below the cap: sizeFactor
                                           // Past it: sizeFactor x (3 / new score)^0.6.
                                           PastCapRow{0.4f, 3, 0.2f * 0.8415f},
                                           PastCapRow{0.4f, 29, 0.2f * 0.25119f}, PastCapRow{1.0f, 29, 0.2f}),
                         [](const auto& i) {
                             return test::CaseName("pastCap", i.param.pastCapGrowth, "score", i.param.score);
                         });  // linear for good

TEST(PastCap, ASwallowPastTheCapGrowsByEachUnitOfWorth) {
    MonsterWorld w;
    LevelSpec l = StillLevel();
    l.player.position = vec3(0, 0, 0);
    MonsterSpec v{"victim", "enemyAI"};
    v.position = vec3(3, 0, 3);
    v.baseScore = 2;  // worth 3
    l.enemies.push_back(v);
    l.enemies.push_back(MonsterSpec{"other", "enemyAI", "pink", vec3(-3, 0, 3)});
    l.levelManagerExtra = {{"maxSizeLevel", 3}, {"sizeFactor", 0.2}, {"pastCapGrowth", 0.4}};
    w.Load(l);
    w.Step();
    PlayerController& p = w.Pc("player");
    p.playerScore = 9;
    w.Obj("victim")->setPosition(vec3(0, 0, 0.8f));
    w.StepUntil([&] { return !w.Obj("victim")->activeSelf(); }, 120);
    // 9 + 3 at once, then three steps at 13, 14 and 15.
    EXPECT_EQ(p.playerScore, 15);
    const float grown =
        0.2f * (std::pow(3.0f / 13, 0.6f) + std::pow(3.0f / 14, 0.6f) + std::pow(3.0f / 15, 0.6f));
    EXPECT_NEAR(p.sizeFacrot_Internal, 0.5f + grown, 1e-5f);
}

TEST(Growth, TrailGrowsWithItsMonster) {
    MonsterWorld w;
    LevelSpec l = StillLevel();
    l.player.trail = true;
    w.Load(l);
    w.Step();
    Object* trail = w.Obj("Trail_player");
    const vec3 s0 = trail->localScale();
    PlayerControllerAccess::IncreaseSize(w.Pc("player"), false);
    EXPECT_EQ(trail->localScale(), s0 + vec3(0.25f));
}

// --- bonus levels ---

TEST(Bonus, EnemiesStartStrongAndEvolveAtOnce) {
    MonsterWorld w;
    LevelSpec l = StillLevel();
    l.bonus = true;
    l.enemies.push_back(MonsterSpec{"boss", "enemyAI", "purple", vec3(2, 0, 2)});
    l.turtles.push_back(MonsterSpec{"snack", "eatableMonster", "pink", vec3(-2, 0, 2)});
    w.Load(l);
    w.Step();
    PlayerController& boss = w.Pc("boss");
    EXPECT_EQ(boss.playerScore, 26);
    EXPECT_TRUE(boss.isFat);
    EXPECT_FLOAT_EQ(boss.sizeFacrot_Internal, 0.5f);  // its seven growth steps are over the cap
    EXPECT_EQ(w.Pc("snack").playerScore, 1);
    EXPECT_FALSE(w.Pc("snack").isFat);
    EXPECT_EQ(w.Pc("player").playerScore, 1);
    w.Step(33);
    EXPECT_EQ(boss.currentEvolution, 1);
    w.Step(33);
    EXPECT_EQ(boss.currentEvolution, 2);
    EXPECT_EQ(Puffs(boss.object(), "PurplePuff"), 2);
    EXPECT_EQ(w.Pc("snack").currentEvolution, 0);
}

TEST(Bonus, PlayerGainsThreeTimesTheWorth) {
    MonsterWorld w;
    LevelSpec l = StillLevel();
    l.bonus = true;
    l.player.position = vec3(0, 0, 0);
    l.enemies.push_back(MonsterSpec{"far", "enemyAI", "pink", vec3(0, 0, -4)});
    l.turtles.push_back(MonsterSpec{"snack", "eatableMonster", "pink", vec3(0, 0, 0.8f)});
    l.levelManagerExtra = {{"maxSizeLevel", 100}};
    w.Load(l);
    w.Step();
    PlayerController& p = w.Pc("player");
    w.StepUntil([&] { return !w.Obj("snack")->activeSelf(); }, 120);
    // 1 + 3 x 1 directly, then 3 growth steps.
    EXPECT_EQ(p.playerScore, 7);
    EXPECT_FLOAT_EQ(p.sizeFacrot_Internal, 0.5f + 0.75f);
    // A swallowed turtle is always replaced in a bonus level, and that swallow does not vibrate.
    EXPECT_EQ(w.turtles()->childCount(), 1u);
    const auto& vib = w.services().vibration.requests();
    EXPECT_EQ(std::count(vib.begin(), vib.end(), 25), 0);
}

}  // namespace
}  // namespace munch::test
