// Scene 0 played headless through its own screens with a scripted thumb on the stick: the opening
// tap comes from an input timeline (ScriptPlayer, pressing by path), the steering from a small
// deterministic function below that holds the stick towards prey and away from stronger monsters.
// One level is played to a win, one to a loss in the mouth of an enemy made stronger, followed by
// the retry and the reload it causes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "level_fixture.h"
#include "platform/app/platform.h"
#include "platform/app/script.h"
#include "platform/scene/object.h"

namespace munch {
namespace {

using test::kFrame;
using test::kFramesPerSecond;
using test::LevelWorld;
using test::TempDir;

constexpr int kLevel = 5;  // past the onboarding levels, whose scene 0 sends the player elsewhere
// Game seconds a level may take. On the scene of this commit the stick below won 11 of seeds 1-12 in
// 30 to 140 s (the default seed 11 in about 45 s); seed 9 was caught early.
constexpr int kMaxPlaySeconds = 300;
using Progression = std::pair<std::string, std::string>;

vec3 Flat(const vec3& v) {
    return vec3(v.x, 0.0f, v.z);
}

// The opening as an input timeline: the player looks at the start screen for half a second, then
// presses play by its path.
void PlayFromTheStartScreen(LevelWorld& f) {
    const int64_t at = static_cast<int64_t>(f.world().time().frameCount) + kFramesPerSecond / 2;
    ScriptPlayer script(ParseScript(R"({"events": [{"frame": )" + std::to_string(at) +
                                        R"(, "press": "/Canvas/StartPanel/PlayButton"}]})",
                                    "level_play_test opening"),
                        PressButtonAtPath);
    for (int i = 0; i < 2 * kFramesPerSecond && !f.lm().levelStarted; ++i) {
        script.Apply(f.world(), static_cast<int64_t>(f.world().time().frameCount));
        f.Step();
    }
}

// Holds the stick: the axes are the wanted heading on the ground, (x, z).
void HoldStick(World& w, const vec3& heading) {
    w.input().injectedAxesActive = true;
    w.input().injectedAxes = vec2(heading.x, heading.z);
}

void ReleaseStick(World& w) {
    w.input().injectedAxesActive = false;
    w.input().injectedAxes = vec2(0.0f);
}

// Stepping out of the line of the enemies that could eat us, close by: they are faster than a small
// player, so running straight ahead of a mouth fails while a step aside works. An enemy counts when
// its score is higher, or higher than ours minus two when it comes at us (it may eat a turtle on the
// way). `ignore` is left out (the hunter the loss test runs into).
struct Escape {
    vec3 flee{0.0f};
    float danger = 0.0f;  // 0 nothing close .. 1 right at a mouth
};

Escape AwayFromThreats(LevelWorld& f, const PlayerController* ignore) {
    const vec3 p = Flat(f.player().object()->position());
    const int mine = f.player().playerScore;
    Escape e;
    for (PlayerController* pc : LevelWorld::Members(f.enemies())) {
        if (pc == ignore || pc->isDead || !pc->object()->activeInHierarchy()) continue;
        const vec3 fwd = Flat(pc->object()->forward());
        const vec3 away = p - Flat(pc->object()->position());
        const float d = glm::length(away);
        if (d < 1e-3f) continue;
        const float facing = glm::dot(fwd, away / d);  // 1: we stand right in front of its mouth
        if (pc->playerScore + (facing > 0.2f ? 2 : 0) <= mine) continue;
        const float reach = 4.0f + 2.0f * std::max(0.0f, facing);
        if (d >= reach) continue;
        const float w = (reach - d) / reach;
        e.danger = std::max(e.danger, w);
        vec3 side(-fwd.z, 0.0f, fwd.x);
        if (glm::dot(side, away) < 0.0f) side = -side;
        const vec3 escape = facing > 0.3f ? side + (away / d) * 0.3f : away / d;
        e.flee += glm::normalize(escape) * (w * 3.0f);
    }
    return e;
}

// The heading the thumb holds: where it wants to go, given way to the escape, kept off the arena's
// rim where a chaser corners the player.
vec3 Heading(LevelWorld& f, const vec3& want, const Escape& e) {
    const vec3 p = Flat(f.player().object()->position());
    const float clamp = f.lm().clampLength;
    const float r = glm::length(p);
    vec3 inward(0.0f);
    if (r > clamp - 3.0f) inward = -p / r * ((r - (clamp - 3.0f)) / 3.0f);
    vec3 dir = want * (1.0f - std::min(1.0f, e.danger)) + e.flee + inward * 1.2f;
    if (glm::length(dir) < 1e-4f) dir = -p;  // nothing to eat and nothing to fear: back to the middle
    if (glm::length(dir) < 1e-4f) dir = Flat(f.player().object()->forward());
    return glm::normalize(dir);
}

// The prey-seeking thumb: the best worth for the distance among the monsters the player may eat
// (any turtle; an enemy whose score is not higher, with a margin of two when it comes head-on and
// could eat a turtle on the way), out of the way of the stronger ones.
vec3 TowardsPrey(LevelWorld& f) {
    const vec3 p = Flat(f.player().object()->position());
    const int mine = f.player().playerScore;
    vec3 want(0.0f);
    float bestValue = -1.0f;
    auto consider = [&](Object* container, bool enemies) {
        for (PlayerController* pc : LevelWorld::Members(container)) {
            if (pc->isDead || !pc->object()->activeInHierarchy()) continue;
            const vec3 q = Flat(pc->object()->position());
            const vec3 fwd = Flat(pc->object()->forward());
            const vec3 toThem = q - p;
            const float d = glm::length(toThem);
            if (d < 1e-3f) continue;
            int worth = pc->playerScore;
            if (enemies) {
                const bool headOn = glm::dot(fwd, -toThem / d) > 0.2f && d < 5.0f;
                if (pc->playerScore + (headOn ? 2 : 0) > mine) continue;
                worth = pc->GetRewardScore();
            }
            const float value = static_cast<float>(worth) / (d + 1.5f);
            if (value > bestValue) {
                bestValue = value;
                const vec3 lead = q + fwd * 0.4f - p;  // a little ahead of where it walks
                want = glm::length(lead) > 1e-3f ? glm::normalize(lead) : toThem / d;
            }
        }
    };
    consider(f.enemies(), true);
    consider(f.turtles(), false);
    return Heading(f, want, AwayFromThreats(f, nullptr));
}

// Every enemy of the level ends up somewhere inside the player's monster: eaten by it, or inside an
// enemy it ate.
int EnemiesInside(Object* o) {
    int n = 0;
    for (Object* c : o->children()) {
        PlayerController* pc = c->Get<PlayerController>();
        if (pc != nullptr && pc->monsterType == GameManager::Monster::enemyAI) ++n;
        n += EnemiesInside(c);
    }
    return n;
}

TEST(LevelPlay, ScriptedStickWinsSceneZeroThroughItsScreens) {
    if (!test::SceneZeroExists()) GTEST_SKIP() << "content/scenes/level.json is not generated";
    TempDir data;
    LevelWorld f(data.path());
    f.store().SetInt("CurrentLevel", kLevel);
    f.Load();
    PlayFromTheStartScreen(f);
    ASSERT_TRUE(f.lm().levelStarted);
    EXPECT_EQ(f.Progressions(), (std::vector<Progression>{{"start", std::to_string(kLevel)}}));
    const int totalEnemies = f.lm().GetTotalPlayers();
    ASSERT_GT(totalEnemies, 0);
    ASSERT_EQ(f.lm().GetRemainingEnemies(), totalEnemies);

    // Play, with the stick held every frame.
    int emptiedAt = -1, wonAt = -1;
    for (int frame = 0; frame < kMaxPlaySeconds * kFramesPerSecond; ++frame) {
        HoldStick(f.world(), TowardsPrey(f));
        f.Step();
        ASSERT_FALSE(f.player().isDead) << "caught after " << frame * kFrame << " s with score "
                                        << f.player().playerScore << " and " << f.player().kills << " kills";
        if (emptiedAt < 0 && f.lm().GetRemainingEnemies() == 0) emptiedAt = frame;
        if (f.lm().levelCompleted) {
            wonAt = frame;
            break;
        }
    }
    ReleaseStick(f.world());
    ASSERT_GE(wonAt, 0) << "no win in " << kMaxPlaySeconds << " s: " << f.lm().GetRemainingEnemies()
                        << " enemies left, player score " << f.player().playerScore;
    // The last enemy left the container when its swallow began; the win waits for 2.5 s of emptiness.
    EXPECT_GE(wonAt - emptiedAt, 150);
    EXPECT_LE(wonAt - emptiedAt, 152);

    // The stored keys of a regular win, written together.
    EXPECT_EQ(f.store().GetInt("CurrentLevel"), kLevel + 1);
    EXPECT_EQ(f.store().GetInt("LevelProgress"), 1);
    EXPECT_TRUE(f.Active(test::kConfetti));
    const std::vector<int64_t>& vib = f.services().vibration.requests();
    EXPECT_EQ(std::count(vib.begin(), vib.end(), 35), 1) << "the win's vibration, once";

    // The level-complete screen after one second of game time, with the kills and the reward.
    EXPECT_FALSE(f.Active(test::kComplete));
    EXPECT_EQ(f.StepUntil([&] { return f.Active(test::kComplete); }, 2 * kFramesPerSecond), kFramesPerSecond);
    EXPECT_FALSE(f.Active(test::kInGame));
    EXPECT_FALSE(f.Active(test::kJoystick));
    // The player's swallows, the last of them finished during the wait: each is a hidden child of its
    // monster, and every enemy of the level ends up inside it.
    PlayerController& me = f.player();
    int swallowed = 0, enemiesEaten = 0;
    for (Object* c : me.object()->children()) {
        PlayerController* pc = c->Get<PlayerController>();
        if (pc == nullptr) continue;
        ++swallowed;
        EXPECT_FALSE(c->activeSelf()) << c->name() << " is swallowed but still shown";
        if (pc->monsterType == GameManager::Monster::enemyAI) ++enemiesEaten;
    }
    EXPECT_EQ(me.kills, swallowed);
    EXPECT_GE(enemiesEaten, 1);
    EXPECT_EQ(EnemiesInside(me.object()), totalEnemies);

    f.Step();  // the screen's first frame sends the complete event
    EXPECT_EQ(f.Progressions(), (std::vector<Progression>{{"start", std::to_string(kLevel)},
                                                          {"complete", std::to_string(kLevel)}}));
    EXPECT_EQ(f.Text(test::kCompleteKills), std::to_string(me.kills));
    const int reward = 100 + 10 * me.kills;
    EXPECT_EQ(f.Text(test::kCompleteReward), std::to_string(reward));

    // The claim pays the reward into the store and the wallet label.
    f.Step(kFramesPerSecond / 2);
    f.Press(test::kClaim);
    EXPECT_EQ(f.store().GetInt("Coins"), reward);
    EXPECT_EQ(f.Text(test::kCompleteCoins), std::to_string(reward));
    f.Step(kFramesPerSecond);
    EXPECT_EQ(f.store().GetInt("CurrentLevel"), kLevel + 1) << "a win is stored once";

    const std::vector<std::string> problems = f.Problems();
    EXPECT_TRUE(problems.empty()) << problems.size() << " warnings or errors, first: " << problems.front();
}

// The thumb that runs into a mouth: it aims a little in front of the hunter's mouth, so that the two
// meet head-on, and keeps out of the way of the other enemies on its way there.
vec3 IntoTheMouthOf(LevelWorld& f, PlayerController& hunter) {
    const vec3 p = Flat(f.player().object()->position());
    const vec3 aim = Flat(hunter.object()->position()) + Flat(hunter.object()->forward()) * 0.8f - p;
    const vec3 want = glm::length(aim) > 1e-3f ? glm::normalize(aim) : Flat(f.player().object()->forward());
    return Heading(f, want, AwayFromThreats(f, &hunter));
}

TEST(LevelPlay, AStrongerEnemyCatchesThePlayerAndTheRetryReloadsTheLevel) {
    if (!test::SceneZeroExists()) GTEST_SKIP() << "content/scenes/level.json is not generated";
    TempDir data;
    LevelWorld f(data.path());
    f.store().SetInt("CurrentLevel", kLevel);
    f.Load();
    const vec3 playerStart = f.player().object()->position();
    PlayFromTheStartScreen(f);
    ASSERT_TRUE(f.lm().levelStarted);
    const int totalEnemies = f.lm().GetTotalPlayers();

    // The enemy nearest to the player is made stronger than anything the player can reach.
    PlayerController* hunter = nullptr;
    for (PlayerController* pc : LevelWorld::Members(f.enemies())) {
        const float d = glm::distance(pc->object()->position(), f.player().object()->position());
        if (hunter == nullptr ||
            d < glm::distance(hunter->object()->position(), f.player().object()->position()))
            hunter = pc;
    }
    ASSERT_NE(hunter, nullptr);
    hunter->playerScore = 40;
    Object* hunterObject = hunter->object();
    const int hunterKills = hunter->kills;

    int caughtAt = -1;
    for (int frame = 0; frame < 60 * kFramesPerSecond; ++frame) {
        ASSERT_FALSE(hunter->isDead) << "the hunter was eaten";
        HoldStick(f.world(), IntoTheMouthOf(f, *hunter));
        f.Step();
        if (f.player().isDead) {
            caughtAt = frame;
            break;
        }
    }
    ReleaseStick(f.world());
    ASSERT_GE(caughtAt, 0) << "the player never reached the hunter's mouth in 60 s";
    EXPECT_EQ(f.player().object()->parent(), hunterObject) << "the hunter is the one that swallows";
    EXPECT_GT(hunter->kills, hunterKills);
    EXPECT_FALSE(f.lm().levelCompleted);
    // The death sequence began in the catching frame: the play screens go at once, time slows later.
    EXPECT_FALSE(f.Active(test::kJoystick));
    EXPECT_FALSE(f.Active(test::kInGame));
    EXPECT_FLOAT_EQ(f.world().time().timeScale, 1.0f);

    const int toSlow = f.StepUntil([&] { return f.world().time().timeScale != 1.0f; }, 2 * kFramesPerSecond);
    EXPECT_GE(toSlow, kFramesPerSecond - 1) << "one second of game time before the slow motion";
    EXPECT_LE(toSlow, kFramesPerSecond + 1);
    EXPECT_FLOAT_EQ(f.world().time().timeScale, 0.1f);
    EXPECT_FALSE(f.Active(test::kFailed));
    // 0.1 s of game time at a tenth of the speed: one second of frames.
    const int toFailed = f.StepUntil([&] { return f.Active(test::kFailed); }, 3 * kFramesPerSecond);
    EXPECT_GE(toFailed, kFramesPerSecond - 1);
    EXPECT_LE(toFailed, kFramesPerSecond + 1);
    f.Step();  // the screen's first frame sends the fail event
    EXPECT_EQ(f.Progressions(), (std::vector<Progression>{{"start", std::to_string(kLevel)},
                                                          {"fail", std::to_string(kLevel)}}));
    EXPECT_EQ(f.store().GetInt("CurrentLevel"), kLevel) << "a lost level stores nothing";
    EXPECT_FALSE(f.store().Has("LevelProgress"));
    EXPECT_FLOAT_EQ(f.world().time().timeScale, 0.1f) << "only the retry restores the time scale";

    // The retry, pressed by its path, restores the time and reloads scene 0 through the transition.
    f.Step(kFramesPerSecond / 2);
    GameManager* before = &f.gm();
    f.Press(test::kRetry);
    EXPECT_FLOAT_EQ(f.world().time().timeScale, 1.0f);
    const int reload = f.StepUntil([&] { return GameManager::Instance != before; }, 2 * kFramesPerSecond);
    EXPECT_LE(reload, kFramesPerSecond) << "the transition reloads once it covers the screen";
    ASSERT_NE(GameManager::Instance, nullptr);
    f.Step();
    EXPECT_EQ(f.world().currentScene(), 0);
    EXPECT_TRUE(f.Active(test::kStart));
    EXPECT_FALSE(f.Active(test::kFailed));
    EXPECT_FALSE(f.lm().levelStarted);
    PlayerController& fresh = f.player();
    EXPECT_FALSE(fresh.isDead);
    EXPECT_EQ(fresh.object()->parent(), nullptr);
    EXPECT_EQ(fresh.object()->position(), playerStart);
    EXPECT_EQ(fresh.playerScore, 1);
    EXPECT_EQ(f.lm().GetRemainingEnemies(), totalEnemies);
    for (PlayerController* pc : LevelWorld::Members(f.enemies())) EXPECT_FALSE(pc->isDead);

    // A second attempt at the same level.
    f.Step(kFramesPerSecond / 2);
    f.Press(test::kPlayButton);
    EXPECT_EQ(f.Progressions().back(), (Progression{"start", std::to_string(kLevel)}));
    EXPECT_TRUE(f.lm().levelStarted);

    const std::vector<std::string> problems = f.Problems();
    EXPECT_TRUE(problems.empty()) << problems.size() << " warnings or errors, first: " << problems.front();
}

}  // namespace
}  // namespace munch
