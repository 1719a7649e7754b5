// The controller on small levels: steering only while the pointer is held (and a centred stick keeps
// the heading), AI re-targeting on arrival and within the 4-10 s window, the arena sphere, the win
// turn, the run triggers, the animation pause, the diagnostic log entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "camera/camera_controller.h"
#include "monster_fixture.h"
#include "platform/anim/animator.h"
#include "support/case_name.h"

namespace munch::test {
namespace {

// Yaw of an object's heading, degrees in [0, 360): clockwise from +z seen from above.
float Heading(const Object& o) {
    const vec3 f = o.forward();
    float a = glm::degrees(std::atan2(f.x, f.z));
    return a < 0.0f ? a + 360.0f : a;
}

float AngleDiff(float a, float b) {
    float d = std::fmod(std::fabs(a - b), 360.0f);
    return std::min(d, 360.0f - d);
}

// A level with the player at the origin facing +z and one enemy that stands still far away, so the
// level is neither won nor lost while a test runs.
LevelSpec PlayerLevel() {
    LevelSpec l;
    MonsterSpec e{"idle", "enemyAI"};
    e.position = vec3(0, 0, -4);
    e.standsStill = true;
    l.enemies.push_back(e);
    return l;
}

TEST(Steering, FollowsTheStickOnlyWhileThePointerIsHeld) {
    MonsterWorld w;
    w.Load(PlayerLevel());
    w.Step();
    w.Play();
    Object* player = w.Obj("player");
    InputState& in = w.world().input();
    in.joystickAxes = vec2(1, 0);
    in.joystickActive = true;

    // Released: the stick is ignored and the monster runs straight on.
    w.Step(30);
    EXPECT_NEAR(Heading(*player), 0.0f, 1e-3f);
    EXPECT_GT(player->position().z, 0.5f);
    EXPECT_NEAR(player->position().x, 0.0f, 1e-4f);

    // Held: it turns towards +x.
    in.ScriptPointer(true, vec2(360, 300));
    w.Step(240);
    EXPECT_NEAR(Heading(*player), 90.0f, 1.0f);

    // Released again: the heading stays where the stick left it.
    in.ScriptPointer(false, vec2(360, 300));
    in.joystickAxes = vec2(-1, 0);
    const float before = Heading(*player);
    w.Step(30);
    EXPECT_NEAR(Heading(*player), before, 1e-3f);
}

TEST(Steering, TouchDownWithoutADragKeepsTheHeading) {
    MonsterWorld w;
    LevelSpec l = PlayerLevel();
    l.player.yaw = 30.0f;
    w.Load(l);
    w.Step();
    w.Play();
    InputState& in = w.world().input();
    in.joystickAxes = vec2(0, 0);
    in.joystickActive = true;
    in.ScriptPointer(true, vec2(200, 200));
    w.Step(60);
    EXPECT_NEAR(Heading(*w.Obj("player")), 30.0f, 1e-2f);
}

struct StickRow {
    vec2 stick;
    float heading;  // degrees the monster settles on
};

class StickDirections : public ::testing::TestWithParam<StickRow> {};

TEST_P(StickDirections, SettleOnTheStickHeading) {
    const StickRow row = GetParam();
    MonsterWorld w;
    w.Load(PlayerLevel());
    w.Step();
    w.Play();
    InputState& in = w.world().input();
    in.injectedAxes = row.stick;
    in.injectedAxesActive = true;  // a thumb on the stick: counts as the pointer held
    w.Step(240);
    EXPECT_LT(AngleDiff(Heading(*w.Obj("player")), row.heading), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Table, StickDirections,
                         ::testing::Values(StickRow{{0, 1}, 0}, StickRow{{1, 0}, 90}, StickRow{{-1, 0}, 270},
                                           StickRow{{0, -1}, 180}, StickRow{{1, 1}, 45},
                                           StickRow{{-0.5f, 0.5f}, 315}),
                         [](const auto& i) { return test::CaseName("heading", i.param.heading); });

TEST(Steering, ALongFrameTurnsByTheCappedFactor) {
    WorldSpec ws;
    ws.frameSeconds = 0.1f;
    MonsterWorld w(ws);
    w.Load(PlayerLevel());
    w.Step();
    w.Play();
    Object* player = w.Obj("player");
    const quat before = player->rotation();
    InputState& in = w.world().input();
    in.injectedAxes = vec2(1, 0);
    in.injectedAxesActive = true;
    w.Step();
    // turnSpeed 2 x min(0.1, 0.04) = 0.08 of the way to +x.
    const quat goal = glm::angleAxis(glm::radians(-90.0f), vec3(0, -1, 0));
    const quat expect = Nlerp(before, goal, 0.08f);
    EXPECT_NEAR(std::fabs(glm::dot(player->rotation(), expect)), 1.0f, 1e-5f);
}

TEST(Controller, NothingMovesBeforeTheLevelStarts) {
    MonsterWorld w;
    LevelSpec l = PlayerLevel();
    MonsterSpec t{"t0", "eatableMonster"};
    t.position = vec3(2, 0, 0);
    l.turtles.push_back(t);
    w.Load(l);
    w.Step(60);
    EXPECT_EQ(w.Obj("player")->position(), vec3(0.0f));
    EXPECT_EQ(w.Obj("t0")->position(), vec3(2, 0, 0));
    EXPECT_FALSE(w.Pc("player").runStarted);
    // The waypoint sequence already runs.
    EXPECT_NE(w.Pc("t0").target, nullptr);
}

TEST(Controller, RunTriggersReachAllThreeFormsOnce) {
    MonsterWorld w;
    w.Load(PlayerLevel());
    w.Step();
    w.Play();
    w.Step();
    PlayerController& p = w.Pc("player");
    EXPECT_TRUE(p.runStarted);
    EXPECT_TRUE(p.smallCharAnim->IsInState("Run") || p.smallCharAnim->GetTrigger("Run"));
    // Hidden forms keep the trigger until they are shown.
    EXPECT_TRUE(p.fatCharAnim->GetTrigger("Run"));
    EXPECT_TRUE(p.monsterCharAnim->GetTrigger("Run"));
}

// --- AI targets ---

enum class Pick { Wavepoint, Turtle, Enemy };

Pick Classify(MonsterWorld& w, Object* target) {
    if (target->parent() == w.turtles()) return Pick::Turtle;
    if (target->parent() == w.enemies()) return Pick::Enemy;
    return Pick::Wavepoint;
}

struct TargetRow {
    const char* name;
    std::string kind;
    int level;
    int evolution;
    bool bonus;
    double wavepoint, turtle, enemy;  // expected shares of the picks
    double tolerance;
};

class TargetChoice : public ::testing::TestWithParam<TargetRow> {};

// Every frame the monster's target is set to its own node, so it has "arrived" and picks again.
TEST_P(TargetChoice, OnArrivalPicksByKindLevelAndEvolution) {
    const TargetRow row = GetParam();
    WorldSpec ws;
    ws.level = row.level;
    ws.seed = 11;
    MonsterWorld w(ws);
    LevelSpec l = PlayerLevel();
    l.player.standsStill = true;
    l.bonus = row.bonus;
    MonsterSpec asker{"asker", row.kind};
    asker.position = vec3(0, 0, 2);
    asker.standsStill = true;
    (row.kind == "eatableMonster" ? l.turtles : l.enemies).push_back(asker);
    for (int i = 0; i < 3; ++i) {
        MonsterSpec t{"t" + std::to_string(i), "eatableMonster"};
        t.position = vec3(-3 + 3 * i, 0, 4);
        t.standsStill = true;
        l.turtles.push_back(t);
    }
    w.Load(l);
    w.Step();
    w.Play();
    PlayerController& pc = w.Pc("asker");
    pc.currentEvolution = row.evolution;
    int counts[3] = {0, 0, 0};
    const int picks = 400;
    for (int i = 0; i < picks; ++i) {
        pc.target = pc.object();
        w.Step();
        ++counts[static_cast<int>(Classify(w, pc.target))];
    }
    EXPECT_NEAR(counts[0] / double(picks), row.wavepoint, row.tolerance) << row.name;
    EXPECT_NEAR(counts[1] / double(picks), row.turtle, row.tolerance) << row.name;
    EXPECT_NEAR(counts[2] / double(picks), row.enemy, row.tolerance) << row.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TargetChoice,
    ::testing::Values(TargetRow{"turtle roams waypoints", "eatableMonster", 5, 0, false, 1, 0, 0, 0},
                      TargetRow{"level 0 enemy, any form", "enemyAI", 0, 2, false, 1, 0, 0, 0},
                      TargetRow{"level 1 enemy", "enemyAI", 1, 1, false, 1, 0, 0, 0},
                      // Rows below allow 1 %: the waypoint sequence may override a pick once in the 400
                      // frames. 30 % of small enemies hunt a turtle.
                      TargetRow{"small enemy from level 2", "enemyAI", 2, 0, false, 0.7, 0.3, 0, 0.07},
                      // Fat: the less evolved picker; the only enemy it can draw is itself.
                      TargetRow{"fat enemy", "enemyAI", 3, 1, false, 0, 0, 1, 0.01},
                      TargetRow{"monster-form enemy", "enemyAI", 3, 2, false, 0, 0, 1, 0.01},
                      TargetRow{"bonus enemy", "enemyAI", 3, 2, true, 0, 1, 0, 0.01},
                      TargetRow{"bonus turtle", "eatableMonster", 3, 0, true, 0, 1, 0, 0.01}),
    [](const ::testing::TestParamInfo<TargetRow>& i) {
        std::string n = i.param.name;
        for (char& c : n) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return n;
    });

// Targets are cleared after each assignment, so only the waypoint sequence can set them again: the
// gaps between assignments are its waits.
TEST(TargetChoice, WaypointSequenceRedrawsEveryFourToTenSeconds) {
    WorldSpec ws;
    ws.frameSeconds = 0.05f;
    ws.seed = 3;
    MonsterWorld w(ws);
    LevelSpec l = PlayerLevel();
    MonsterSpec t{"wanderer", "eatableMonster"};
    t.position = vec3(2, 0, 0);
    t.standsStill = true;
    l.turtles.push_back(t);
    w.Load(l);
    PlayerController* pc = nullptr;
    std::vector<double> times;
    for (int f = 0; f < 8000; ++f) {
        w.Step();
        if (!pc) pc = &w.Pc("wanderer");
        if (pc->target) {
            times.push_back(w.world().time().time);
            pc->target = nullptr;
        }
    }
    ASSERT_GE(times.size(), 40u);
    double lo = 1e9, hi = 0;
    for (size_t i = 1; i < times.size(); ++i) {
        const double gap = times[i] - times[i - 1];
        EXPECT_GE(gap, 4.0 - 1e-6);
        EXPECT_LE(gap, 10.0 + ws.frameSeconds + 1e-6);
        lo = std::min(lo, gap);
        hi = std::max(hi, gap);
    }
    // The waits are drawn, not fixed.
    EXPECT_LT(lo, 5.0);
    EXPECT_GT(hi, 9.0);
}

// --- the arena sphere ---

TEST(ArenaSphere, NoMonsterEverLeavesIt) {
    WorldSpec ws;
    ws.seed = 5;
    MonsterWorld w(ws);
    LevelSpec l;
    l.clampLength = 4.0f;
    l.ground = true;
    l.player.position = vec3(0, 0, 0);
    for (int i = 0; i < 3; ++i) {
        MonsterSpec e{"e" + std::to_string(i), "enemyAI"};
        e.position = vec3(-3 + 3 * i, 0, 3);
        e.nav = true;
        e.extra = {{"moveSpeed", 3}};
        l.enemies.push_back(e);
    }
    for (int i = 0; i < 6; ++i) {
        MonsterSpec t{"t" + std::to_string(i), "eatableMonster"};
        t.position = vec3(-3 + i, 0, -3);
        t.nav = true;
        l.turtles.push_back(t);
    }
    w.Load(l);
    w.Step();
    w.Play();
    InputState& in = w.world().input();
    in.injectedAxesActive = true;
    for (int f = 0; f < 1200; ++f) {
        in.injectedAxes = vec2(std::cos(f * 0.013f), std::sin(f * 0.007f));
        w.Step();
        w.world().ForEachObject([&](Object& o) {
            PlayerController* pc = o.Get<PlayerController>();
            if (pc && pc->enabled() && o.activeInHierarchy()) {
                ASSERT_LE(glm::length(o.position()), 4.0f + 1e-4f) << o.name() << " frame " << f;
            }
        });
    }
}

// The limit is on the whole position vector: 3 units up, only 4 are left horizontally.
TEST(ArenaSphere, HeightCountsInTheLimit) {
    MonsterWorld w;
    LevelSpec l = PlayerLevel();
    l.player.position = vec3(0, 3, 0);
    l.player.yaw = 90.0f;
    w.Load(l);
    w.Step();
    w.Play();
    Object* player = w.Obj("player");
    const int frames = w.StepUntil([&] { return glm::length(player->position()) >= 5.0f - 1e-4f; }, 300);
    ASSERT_LE(frames, 300);
    const vec3 p = player->position();
    EXPECT_NEAR(glm::length(vec2(p.x, p.z)), 4.0f, 0.05f);
    EXPECT_NEAR(p.y, 3.0f, 0.05f);
    // Held at the rim, the scaling keeps it on the sphere.
    w.Step(60);
    EXPECT_NEAR(glm::length(player->position()), 5.0f, 1e-4f);
}

// --- the win turn, pause, log ---

TEST(Controller, WinTurnWorksOnThePlainAngleNumbers) {
    MonsterWorld w;
    LevelSpec l = PlayerLevel();
    l.player.yaw = 350.0f;
    w.Load(l);
    w.Step();
    CameraController::Instance->setEnabled(false);
    // Camera at yaw 10 degrees from the player.
    w.Find("/Main Camera")
        ->setPosition(vec3(std::sin(glm::radians(10.0f)), 0, std::cos(glm::radians(10.0f))) * 6.0f);
    w.Play();
    w.lm().levelCompleted = true;
    Object* player = w.Obj("player");
    std::vector<float> yaws;
    for (int i = 0; i < 400; ++i) {
        w.Step();
        yaws.push_back(player->localEulerAngles().y);
    }
    // It goes down from 350 through 180 to 10 rather than across 0.
    EXPECT_TRUE(std::any_of(yaws.begin(), yaws.end(), [](float y) { return y > 170 && y < 190; }));
    EXPECT_NEAR(yaws.back(), 10.0f, 0.5f);
    EXPECT_EQ(player->position(), vec3(0.0f));  // no forward motion once complete
}

TEST(Controller, WaitPauseFreezesUntilTheNextStepUnlessASwallowRuns) {
    MonsterWorld w;
    w.Load(PlayerLevel());
    w.Step();
    PlayerController& p = w.Pc("player");
    p.WaitPause();
    EXPECT_EQ(p.smallCharAnim->speed, 0.0f);
    w.Step();
    EXPECT_EQ(p.smallCharAnim->speed, 1.0f);
    p.animCrRunning = true;
    p.WaitPause();
    w.Step(3);
    EXPECT_EQ(p.smallCharAnim->speed, 0.0f);
}

TEST(Controller, DiagnosticEntryLogsTheTruncatedValue) {
    MonsterWorld w;
    w.Load(PlayerLevel());
    w.Step();
    PlayerController& p = w.Pc("player");
    for (float v : {1.96f, -1.96f}) {
        p.iiiii = v;
        w.world().log().Clear();
        PlayerControllerAccess::DDDDD(p);
        ASSERT_EQ(w.world().log().entries().size(), 1u);
        EXPECT_EQ(w.world().log().entries()[0].level, LogLevel::Error);
        EXPECT_EQ(w.world().log().entries()[0].message, v > 0 ? "1" : "-1");
    }
}

}  // namespace
}  // namespace munch::test
