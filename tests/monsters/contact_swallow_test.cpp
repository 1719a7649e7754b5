// Contacts and the swallow: the rule table (kind x kind x score relation), one swallow from contact to
// hidden child, double contacts in one frame, the last enemy eaten winning the level, a caught
// player losing it, and the mouth's level-dependent depth.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "flow/stored_keys.h"
#include "monster_fixture.h"
#include "platform/anim/animator.h"
#include "platform/nav/nav_agent.h"
#include "platform/physics/collider.h"
#include "support/case_name.h"

namespace munch::test {
namespace {

// A level that never starts by itself: monsters stand where the test puts them.
LevelSpec StillLevel() {
    LevelSpec l;
    l.player.position = vec3(0, 0, -4);
    return l;
}

MonsterSpec At(const std::string& id, const std::string& kind, vec3 p, float yaw = 0.0f) {
    MonsterSpec m{id, kind};
    m.position = p;
    m.yaw = yaw;
    return m;
}

// --- the rule table ---

enum class Rel { Lower, Equal, Higher };  // eater's score against the victim's

struct RuleRow {
    std::string eater, victim;
    Rel rel;
    bool swallows;
};

std::string RowName(const RuleRow& r) {
    const char* rel[] = {"Lower", "Equal", "Higher"};
    return r.eater + "_eats_" + r.victim + "_" + rel[static_cast<int>(r.rel)];
}

class ContactRules : public ::testing::TestWithParam<RuleRow> {};

TEST_P(ContactRules, DecideBySideAndScore) {
    const RuleRow row = GetParam();
    MonsterWorld w;
    LevelSpec l = StillLevel();
    // The real player stands aside; eater and victim are extra monsters of the row's kinds.
    l.enemies.push_back(At("eater", row.eater, vec3(-3, 0, 2)));
    l.enemies.push_back(At("victim", row.victim, vec3(3, 0, 2)));
    w.Load(l);
    w.Step();
    PlayerController& e = w.Pc("eater");
    PlayerController& v = w.Pc("victim");
    v.playerScore = 4;
    e.playerScore = row.rel == Rel::Lower ? 3 : row.rel == Rel::Equal ? 4 : 5;
    e.Collided_Internal(*v.object()->Get<Collider>());
    EXPECT_EQ(v.isDead, row.swallows);
    EXPECT_EQ(e.kills, row.swallows ? 1 : 0);
    EXPECT_EQ(v.object()->parent() == e.object(), row.swallows);
    // Only an enemy catching the player's kind ends the level.
    w.Step(70);
    const bool lost = row.swallows && row.victim == "player";
    EXPECT_EQ(w.world().time().timeScale == 0.1f, lost);
}

std::vector<RuleRow> RuleTable() {
    std::vector<RuleRow> rows;
    for (const char* eater : {"player", "enemyAI", "eatableMonster"}) {
        for (const char* victim : {"player", "enemyAI", "eatableMonster"}) {
            for (Rel rel : {Rel::Lower, Rel::Equal, Rel::Higher}) {
                const std::string e = eater, v = victim;
                bool ok = false;
                if (e == "player") ok = v == "eatableMonster" || (v == "enemyAI" && rel != Rel::Lower);
                if (e == "enemyAI") ok = v == "eatableMonster" || rel == Rel::Higher;
                rows.push_back({e, v, rel, ok});
            }
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Table, ContactRules, ::testing::ValuesIn(RuleTable()),
                         [](const ::testing::TestParamInfo<RuleRow>& i) { return RowName(i.param); });

TEST(ContactRules, IgnoreUntaggedVolumesAndDeadSides) {
    MonsterWorld w;
    LevelSpec l = StillLevel();
    l.enemies.push_back(At("eater", "enemyAI", vec3(-3, 0, 2)));
    l.turtles.push_back(At("t0", "eatableMonster", vec3(3, 0, 2)));
    l.turtles.push_back(At("t1", "eatableMonster", vec3(3, 0, -2)));
    w.Load(l);
    w.Step();
    PlayerController& e = w.Pc("eater");
    PlayerController& t0 = w.Pc("t0");
    PlayerController& t1 = w.Pc("t1");

    t0.object()->setTag("Scenery");
    e.Collided_Internal(*t0.object()->Get<Collider>());
    EXPECT_FALSE(t0.isDead);
    t0.object()->setTag("Monster");

    t0.isDead = true;  // already being pulled into another mouth
    e.Collided_Internal(*t0.object()->Get<Collider>());
    EXPECT_EQ(e.kills, 0);

    e.isDead = true;  // an eater on its way into a mouth eats nothing
    e.Collided_Internal(*t1.object()->Get<Collider>());
    EXPECT_FALSE(t1.isDead);

    // A mouth touching a mouth: the volume is not tagged.
    e.isDead = false;
    Object* mouth = w.Obj("eater")->FindChild("Mouth");
    e.Collided_Internal(*mouth->Get<Collider>());
    EXPECT_EQ(e.kills, 0);
}

TEST(ContactRules, OwnBodyInOwnMouthDoesNothing) {
    // Every monster's body overlaps its own mouth from the first frame on.
    MonsterWorld w;
    LevelSpec l = StillLevel();
    l.enemies.push_back(At("e0", "enemyAI", vec3(2, 0, 2)));
    w.Load(l);
    w.Step(5);
    EXPECT_EQ(w.Pc("player").kills, 0);
    EXPECT_EQ(w.Pc("e0").kills, 0);
    EXPECT_FALSE(w.Pc("player").isDead);
    EXPECT_FALSE(w.Pc("e0").isDead);
}

// --- one swallow, end to end through the volumes ---

TEST(Swallow, FromContactToHiddenChild) {
    MonsterWorld w;
    LevelSpec l;
    l.enemies.push_back(At("far", "enemyAI", vec3(0, 0, -4)));
    MonsterSpec turtle = At("snack", "eatableMonster", vec3(0, 0, 0.8f));
    turtle.nav = true;
    l.turtles.push_back(turtle);
    for (int i = 0; i < 3; ++i)
        l.turtles.push_back(At("t" + std::to_string(i), "eatableMonster", vec3(-3 + 3 * i, 0, 3)));
    l.ground = true;
    w.Load(l);
    ASSERT_EQ(w.turtles()->childCount(), 4u);

    // Frame 1: the turtle's body is already inside the player's mouth.
    w.Step();
    PlayerController& p = w.Pc("player");
    Object* snack = w.Obj("snack");
    PlayerController& v = *snack->Get<PlayerController>();
    ASSERT_TRUE(v.isDead);
    EXPECT_EQ(snack->parent(), p.object());
    EXPECT_EQ(w.turtles()->childCount(), 3u);  // out of its container at once
    EXPECT_EQ(p.kills, 1);
    EXPECT_TRUE(p.animCrRunning);
    EXPECT_FALSE(v.enabled());
    EXPECT_EQ(snack->Get<Body>(), nullptr);
    EXPECT_FALSE(snack->Get<NavAgent>()->enabled());
    EXPECT_EQ(p.smallCharAnim->GetLayerWeight(1), 1.0f);
    EXPECT_TRUE(p.smallCharAnim->IsInState("Swallow", 1));

    // The pull: about 0.6 s with a standing eater, then one more frame before it is hidden.
    const int frames = w.StepUntil([&] { return !snack->activeSelf(); }, 120);
    EXPECT_LE(frames, 40);
    EXPECT_GE(frames, 30);
    EXPECT_EQ(snack->parent(), p.object());  // a hidden child, never removed
    EXPECT_TRUE(snack->alive());
    Object* holderMouth = w.Obj("player")->FindChild("SmallMouth");
    EXPECT_LT(glm::distance(snack->position(), holderMouth->position()), 0.05f);
    EXPECT_EQ(snack->localScale(), vec3(1.0f));  // eatable victims keep their size (0.5 under a 0.5 eater)

    // Paid: worth 1, then one growth step.
    EXPECT_EQ(p.playerScore, 3);
    EXPECT_FLOAT_EQ(p.sizeFacrot_Internal, 0.5f + 0.25f);
    EXPECT_FALSE(p.animCrRunning);
    EXPECT_EQ(p.smallCharAnim->GetLayerWeight(1), 0.0f);
    const auto& vib = w.services().vibration.requests();
    ASSERT_FALSE(vib.empty());
    EXPECT_EQ(vib.back(), 25);
    // Three turtles left is under the floor of five: a new one comes at once.
    EXPECT_EQ(w.turtles()->childCount(), 4u);
    bool pivotLeft = false;
    w.world().ForEachObject([&](Object& o) { pivotLeft |= o.name() == "SwallowPivot"; });
    EXPECT_FALSE(pivotLeft);
}

TEST(Swallow, EnemyVictimShrinksOnTheLastLegAndPaysItsBaseScore) {
    MonsterWorld w;
    LevelSpec l = StillLevel();
    l.enemies.push_back(At("eater", "enemyAI", vec3(-3, 0, 0)));
    MonsterSpec victim = At("victim", "enemyAI", vec3(3, 0, 0));
    victim.baseScore = 2;
    l.enemies.push_back(victim);
    w.Load(l);
    w.Step();
    PlayerController& e = w.Pc("eater");
    PlayerController& v = w.Pc("victim");
    e.playerScore = 5;
    v.object()->setPosition(vec3(-3, 0, 0.8f));
    w.Step(2);
    ASSERT_TRUE(v.isDead);
    w.StepUntil([&] { return !v.object()->activeSelf(); }, 200);
    EXPECT_LT(v.object()->localScale().x, 0.999f);  // shrunk from its size under the eater
    // Worth 1 + 2; three growth steps from 8 stop at the cap of 10.
    EXPECT_EQ(e.playerScore, 10);
    EXPECT_FLOAT_EQ(e.sizeFacrot_Internal, 0.5f + 2 * 0.25f);
    EXPECT_TRUE(w.services().vibration.requests().empty());  // no vibration for an AI eater
    EXPECT_EQ(w.enemies()->childCount(), 1u);
}

// The pull step's pivot computed in one go gives the bits of the three object calls it replaces, in
// chains of steps (a target too near keeps the last rotation, whose pitch then grows again), with
// zero and non-finite coordinates, looks straight up and down, and under a parent.
struct PivotRow {
    const char* name;
    vec3 at, target;
    bool parented;
};

template <class T>
bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

TEST(Swallow, PullPivotStepGivesTheBitsOfTheObjectCalls) {
    const float inf = std::numeric_limits<float>::infinity();
    const PivotRow rows[] = {
        {"general", vec3(1.3f, 0.2f, -2.7f), vec3(1.5f, 0.9f, -2.1f), false},
        {"far", vec3(1e6f, -3e5f, 2e7f), vec3(-4.0f, 2.0f, 9.0f), false},
        {"straight up", vec3(0.5f, 0.5f, 0.5f), vec3(0.5f, 3.0f, 0.5f), false},
        {"straight down", vec3(-0.7f, 2.0f, 0.25f), vec3(-0.7f, -1.0f, 0.25f), false},
        {"target too near", vec3(2.0f, 0.1f, 3.0f), vec3(2.0f + 1e-7f, 0.1f, 3.0f), false},
        {"zeros", vec3(-0.0f, 0.4f, 0.0f), vec3(0.0f, 1.0f, -0.0f), false},
        {"zeros looking down", vec3(-0.0f, 2.0f, 1.0f), vec3(-0.0f, 0.5f, 2.0f), false},
        {"zeros looking down along z", vec3(1.0f, 2.0f, -0.0f), vec3(3.0f, 0.5f, -0.0f), false},
        {"denormal", vec3(1e-40f, 1.0f, 2.0f), vec3(-1e-40f, 1.5f, 2.5f), false},
        {"infinite", vec3(inf, 0.3f, 1.0f), vec3(0.0f, 0.3f, 1.0f), false},
        {"parented", vec3(1.3f, 0.2f, -2.7f), vec3(1.5f, 0.9f, -2.1f), true},
    };
    MonsterWorld w;
    w.Load(StillLevel());
    Object* parent = w.world().CreateObject("PivotParent");
    parent->setLocalPosition(vec3(0.3f, -1.0f, 2.0f));
    parent->setLocalRotation(EulerToQuat(vec3(5.0f, 40.0f, -3.0f)));
    for (const PivotRow& r : rows) {
        SCOPED_TRACE(r.name);
        Object* calls = w.world().CreateObject("Calls", r.parented ? parent : nullptr);
        Object* once = w.world().CreateObject("Once", r.parented ? parent : nullptr);
        for (Object* o : {calls, once}) o->setLocalRotation(EulerToQuat(vec3(10.0f, 20.0f, 30.0f)));
        for (int step = 0; step < 3; ++step) {
            const vec3 at = r.at + vec3(0.0f, 0.0f, step == 0 ? 0.0f : 0.125f * float(step));
            calls->setPosition(at);
            calls->LookAt(r.target, vec3(0.0f, 1.0f, 0.0f));
            calls->setLocalEulerAngles(calls->localEulerAngles() + vec3(90.0f, 0.0f, 0.0f));
            const quat want = calls->rotation();
            const quat got = PullPivotStep(*once, at, r.target);
            EXPECT_TRUE(SameBits(got, want)) << "step " << step;
            EXPECT_TRUE(SameBits(once->localRotation(), calls->localRotation())) << "step " << step;
            EXPECT_TRUE(SameBits(once->localPosition(), calls->localPosition())) << "step " << step;
        }
    }
}

// --- two contacts in one frame ---

TEST(DoubleContact, OneVictimInTwoMouthsIsSwallowedOnce) {
    for (int run = 0; run < 2; ++run) {
        MonsterWorld w;
        LevelSpec l = StillLevel();
        // Two enemies face each other across the turtle; both mouths reach it in the first frame.
        l.enemies.push_back(At("left", "enemyAI", vec3(-0.55f, 0, 0), 90.0f));
        l.enemies.push_back(At("right", "enemyAI", vec3(0.55f, 0, 0), 270.0f));
        l.turtles.push_back(At("shared", "eatableMonster", vec3(0, 0, 0)));
        w.Load(l);
        w.Step();
        PlayerController& a = w.Pc("left");
        PlayerController& b = w.Pc("right");
        EXPECT_TRUE(w.Pc("shared").isDead);
        EXPECT_EQ(a.kills + b.kills, 1) << "run " << run;
        // The trigger dispatch order is fixed: creation rank decides, the same every run.
        EXPECT_EQ(a.kills, 1) << "run " << run;
    }
}

struct FaceOffRow {
    std::string kindA, kindB;
    int scoreA, scoreB;
    int killsA, killsB;
};

class DoubleContact : public ::testing::TestWithParam<FaceOffRow> {};

// Two monsters mouth to mouth, each body inside the other's mouth in the same frame: never both.
TEST_P(DoubleContact, FaceOffSwallowsAtMostOne) {
    const FaceOffRow row = GetParam();
    MonsterWorld w;
    LevelSpec l = StillLevel();
    l.enemies.push_back(At("a", row.kindA, vec3(-3, 0, 0), 90.0f));
    l.enemies.push_back(At("b", row.kindB, vec3(3, 0, 0), 270.0f));
    w.Load(l);
    w.Step();
    PlayerController& a = w.Pc("a");
    PlayerController& b = w.Pc("b");
    a.playerScore = row.scoreA;
    b.playerScore = row.scoreB;
    // Both move into place between frames, so both pairs begin in the same physics step.
    a.object()->setPosition(vec3(-0.3f, 0, 0));
    b.object()->setPosition(vec3(0.3f, 0, 0));
    w.Step();
    EXPECT_EQ(a.kills, row.killsA);
    EXPECT_EQ(b.kills, row.killsB);
    EXPECT_FALSE(a.isDead && b.isDead);
    EXPECT_EQ(a.isDead, row.killsB == 1);
    EXPECT_EQ(b.isDead, row.killsA == 1);
}

INSTANTIATE_TEST_SUITE_P(Table, DoubleContact,
                         ::testing::Values(FaceOffRow{"enemyAI", "enemyAI", 3, 2, 1, 0},
                                           FaceOffRow{"enemyAI", "enemyAI", 2, 3, 0, 1},
                                           FaceOffRow{"enemyAI", "enemyAI", 2, 2, 0, 0},
                                           FaceOffRow{"player", "enemyAI", 2, 2, 1, 0},
                                           FaceOffRow{"player", "enemyAI", 2, 3, 0, 1}),
                         [](const auto& i) {
                             const auto& r = i.param;
                             return test::CaseName(r.kindA, r.scoreA, "vs", r.kindB, r.scoreB);
                         });

// --- the ends of a level ---

TEST(LevelEnd, LastEnemyEatenWinsTheLevel) {
    MonsterWorld w;
    LevelSpec l = StillLevel();
    l.player.position = vec3(0, 0, 0);
    l.enemies.push_back(At("last", "enemyAI", vec3(3, 0, 3)));
    w.Load(l);
    w.Step();
    PlayerController& p = w.Pc("player");
    p.playerScore = 4;
    w.Obj("last")->setPosition(vec3(0, 0, 0.8f));
    w.Step();
    ASSERT_TRUE(w.Pc("last").isDead);
    EXPECT_EQ(w.enemies()->childCount(), 0u);
    EXPECT_FALSE(w.lm().levelCompleted);
    // The win test's grace period is 2.5 s of emptiness.
    const int frames = w.StepUntil([&] { return w.lm().levelCompleted; }, 400);
    EXPECT_NEAR(frames / 60.0, 2.5, 0.05);
    w.Step();
    EXPECT_TRUE(PlayerControllerAccess::GetCurrentAnimator(p)->IsInState("Win"));
    w.Step(65);
    EXPECT_TRUE(w.Find("/Canvas/levelCompletePanel")->activeSelf());
    EXPECT_EQ(w.services().store.GetInt(keys::kCurrentLevel.name), 1);
}

TEST(LevelEnd, CaughtPlayerLoses) {
    MonsterWorld w;
    LevelSpec l = StillLevel();
    l.player.position = vec3(3, 0, 3);
    l.enemies.push_back(At("hunter", "enemyAI", vec3(0, 0, 0)));
    w.Load(l);
    w.Step();
    PlayerController& h = w.Pc("hunter");
    PlayerController& p = w.Pc("player");
    h.playerScore = 3;
    p.object()->setPosition(vec3(0, 0, 0.8f));
    w.Step();
    ASSERT_TRUE(p.isDead);
    EXPECT_EQ(p.object()->parent(), h.object());
    w.StepUntil([&] { return w.world().time().timeScale == 0.1f; }, 120);
    EXPECT_FALSE(p.object()->activeSelf());  // hidden inside the hunter
    const int frames = w.StepUntil([&] { return w.Find("/Canvas/levelFailedPanel")->activeSelf(); }, 200);
    EXPECT_LE(frames, 200);
    EXPECT_EQ(w.services().store.GetInt(keys::kCurrentLevel.name), 0);
    EXPECT_FALSE(w.lm().levelCompleted);
}

// --- the mouth's depth by level ---

struct DepthRow {
    int level;
    float depth;  // local z scale after set-up, scene value 1
};

class MouthDepth : public ::testing::TestWithParam<DepthRow> {};

TEST_P(MouthDepth, FollowsTheLevelAndKeepsAFloor) {
    WorldSpec ws;
    ws.level = GetParam().level;
    MonsterWorld w(ws);
    w.Load(StillLevel());
    w.Step();
    EXPECT_FLOAT_EQ(w.Obj("player")->FindChild("Mouth")->localScale().z, GetParam().depth);
    EXPECT_FLOAT_EQ(w.Obj("player")->FindChild("Mouth")->localScale().x, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Table, MouthDepth,
                         ::testing::Values(DepthRow{0, 3.0f}, DepthRow{5, 2.0f}, DepthRow{9, 1.2f},
                                           DepthRow{10, 1.0f}, DepthRow{12, 0.6f}, DepthRow{15, 0.2f},
                                           DepthRow{30, 0.2f}),
                         [](const auto& i) { return test::CaseName("level", i.param.level); });

TEST(MouthDepth, AFlooredMouthStillEats) {
    WorldSpec ws;
    ws.level = 30;
    MonsterWorld w(ws);
    LevelSpec l = StillLevel();
    l.player.position = vec3(0, 0, 0);
    l.enemies.push_back(At("far", "enemyAI", vec3(0, 0, -4)));
    l.turtles.push_back(At("snack", "eatableMonster", vec3(0, 0, 0.45f)));
    w.Load(l);
    w.Step(2);
    EXPECT_TRUE(w.Pc("snack").isDead);
}

}  // namespace
}  // namespace munch::test
