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
#include "steering.h"

namespace munch {
namespace {

using test::IntoTheMouthOf;
using test::kFrame;
using test::kFramesPerSecond;
using test::kRegularLevel;
using test::LevelWorld;
using test::TempDir;
using test::TowardsPrey;

// Game seconds a level may take. On the scene of this commit the stick below won 11 of seeds 1-12 in
// 30 to 140 s (the default seed 11 in about 45 s); seed 9 was caught early.
constexpr int kMaxPlaySeconds = 300;
using Progression = std::pair<std::string, std::string>;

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
    f.store().SetInt("CurrentLevel", kRegularLevel);
    f.Load();
    PlayFromTheStartScreen(f);
    ASSERT_TRUE(f.lm().levelStarted);
    EXPECT_EQ(f.Progressions(), (std::vector<Progression>{{"start", std::to_string(kRegularLevel)}}));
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
    EXPECT_EQ(f.store().GetInt("CurrentLevel"), kRegularLevel + 1);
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
    EXPECT_EQ(f.Progressions(), (std::vector<Progression>{{"start", std::to_string(kRegularLevel)},
                                                          {"complete", std::to_string(kRegularLevel)}}));
    EXPECT_EQ(f.Text(test::kCompleteKills), std::to_string(me.kills));
    const int reward = 100 + 10 * me.kills;
    EXPECT_EQ(f.Text(test::kCompleteReward), std::to_string(reward));

    // The claim pays the reward into the store and the wallet label.
    f.Step(kFramesPerSecond / 2);
    f.Press(test::kClaim);
    EXPECT_EQ(f.store().GetInt("Coins"), reward);
    EXPECT_EQ(f.Text(test::kCompleteCoins), std::to_string(reward));
    f.Step(kFramesPerSecond);
    EXPECT_EQ(f.store().GetInt("CurrentLevel"), kRegularLevel + 1) << "a win is stored once";

    const std::vector<std::string> problems = f.Problems();
    EXPECT_TRUE(problems.empty()) << problems.size() << " warnings or errors, first: " << problems.front();
}

TEST(LevelPlay, AStrongerEnemyCatchesThePlayerAndTheRetryReloadsTheLevel) {
    if (!test::SceneZeroExists()) GTEST_SKIP() << "content/scenes/level.json is not generated";
    TempDir data;
    LevelWorld f(data.path());
    f.store().SetInt("CurrentLevel", kRegularLevel);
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
    EXPECT_EQ(f.Progressions(), (std::vector<Progression>{{"start", std::to_string(kRegularLevel)},
                                                          {"fail", std::to_string(kRegularLevel)}}));
    EXPECT_EQ(f.store().GetInt("CurrentLevel"), kRegularLevel) << "a lost level stores nothing";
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
    EXPECT_EQ(f.Progressions().back(), (Progression{"start", std::to_string(kRegularLevel)}));
    EXPECT_TRUE(f.lm().levelStarted);

    const std::vector<std::string> problems = f.Problems();
    EXPECT_TRUE(problems.empty()) << problems.size() << " warnings or errors, first: " << problems.front();
}

}  // namespace
}  // namespace munch
