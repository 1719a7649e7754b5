// The bonus level's place in the flow: the count of regular wins the win stores, and the reload
// after a win that makes the bonus due going to scene 1, while every other reload (a retry, the end
// of a bonus level, a lost bonus) goes to scene 0.
#include <gtest/gtest.h>

#include "flow/functional_script.h"
#include "flow/stored_keys.h"
#include "flow_fixture.h"

namespace munch {
namespace {

using test::FlowWorld;
using test::LevelScene;
using test::TempDir;

struct CountCase {
    const char* name;
    bool absent;  // nothing stored yet
    int stored;   // what the store holds before the win otherwise
    int read;     // what the reader makes of it
    int next;     // what the win stores
    bool due;     // the reload after that win goes to the bonus
};

class BonusCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(BonusCount, ReadNextAndDue) {
    const CountCase& c = GetParam();
    Store store{std::filesystem::path{}};
    if (!c.absent) store.SetInt(keys::kWinsSinceBonus.name, c.stored);
    const int read = ReadWinsSinceBonus(store);
    EXPECT_EQ(read, c.read);
    EXPECT_EQ(NextWinsSinceBonus(read), c.next);
    EXPECT_EQ(BonusIsDue(NextWinsSinceBonus(read)), c.due);
}

static_assert(kRegularWinsPerBonus == 3, "the rows below are written for a bonus after every third win");

INSTANTIATE_TEST_SUITE_P(Rows, BonusCount,
                         ::testing::Values(CountCase{"freshInstall", true, 0, 0, 1, false},
                                           CountCase{"zero", false, 0, 0, 1, false},
                                           CountCase{"secondWin", false, 1, 1, 2, false},
                                           CountCase{"thirdWinBonus", false, 2, 2, 3, true},
                                           CountCase{"winAfterBonus", false, 3, 3, 1, false},
                                           CountCase{"damagedNegative", false, -7, 0, 1, false},
                                           CountCase{"damagedTooLarge", false, 99, 0, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Plays the loaded scene to a win (the enemy container emptied after the tap) or a catch, restarts
// through the transition and returns the scene the reload loaded.
int PlayAndRestart(FlowWorld& f, bool win) {
    f.Step();
    f.Press("/Canvas/StartPanel/TapToPlay");
    f.Step();
    if (win) {
        f.EmptyEnemyContainer();
        f.StepUntil([&] { return f.lm().levelCompleted; }, 400);
        EXPECT_TRUE(f.lm().levelCompleted);
    } else {
        f.lm().PlayerDead();
        f.Step(5);
        Time::SetTimeScale(1.0f);  // the retry's own step; this fixture has no level-failed screen
    }
    GameManager* before = GameManager::Instance;
    f.gm().RestartGame();
    f.StepUntil([&] { return GameManager::Instance != before; }, 120);
    EXPECT_NE(GameManager::Instance, before) << "the transition's hook reloads";
    return f.world().currentScene();
}

TEST(BonusFlow, EveryThirdRegularWinLeadsToTheBonusAndALostBonusIsForfeited) {
    TempDir data;
    FlowWorld f(data.path());
    f.SetScenes({test::WriteScene("schedule_level", LevelScene()),
                 test::WriteScene("schedule_bonus", test::BonusScene(LevelScene()))});
    f.store().SetInt(keys::kCurrentLevel.name, 4);
    f.LoadScene(0);
    struct Row {
        const char* what;
        int scene;  // the scene this row plays (what the previous reload loaded)
        bool win;
        int count;  // "WinsSinceBonus" after it (0: absent)
        int level;  // "CurrentLevel" after it
        int next;   // the scene its restart loads
    };
    const std::vector<Row> rows = {
        {"first regular win", 0, true, 1, 5, 0},
        {"a loss stores nothing", 0, false, 1, 5, 0},
        {"second regular win", 0, true, 2, 6, 0},
        {"third regular win: the bonus is due", 0, true, 3, 7, 1},
        {"the bonus lost: forfeited, the retry reloads scene 0", 1, false, 3, 7, 0},
        {"regular win after the bonus", 0, true, 1, 8, 0},
        {"regular win", 0, true, 2, 9, 0},
        {"third regular win again", 0, true, 3, 10, 1},
        {"the bonus won: no progress, scene 0 next", 1, true, 3, 10, 0},
        {"regular win after the bonus", 0, true, 1, 11, 0},
    };
    EXPECT_FALSE(f.store().Has(keys::kWinsSinceBonus.name)) << "nothing is written before the first win";
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(f.world().currentScene(), r.scene);
        EXPECT_EQ(f.gm().isBonus, r.scene == 1);
        const int next = PlayAndRestart(f, r.win);
        EXPECT_EQ(f.store().GetInt(keys::kWinsSinceBonus.name), r.count);
        EXPECT_EQ(f.store().GetInt(keys::kCurrentLevel.name), r.level);
        EXPECT_EQ(next, r.next);
    }
}

TEST(BonusFlow, TheReloadChoosesOnlyAfterARegularWin) {
    // A stored count that makes the bonus due does not redirect a reload that follows no win in
    // this scene (a retry after a catch, or a restart before the end).
    TempDir data;
    FlowWorld f(data.path());
    f.SetScenes({test::WriteScene("choose_level", LevelScene()),
                 test::WriteScene("choose_bonus", test::BonusScene(LevelScene()))});
    f.store().SetInt(keys::kWinsSinceBonus.name, kRegularWinsPerBonus);
    f.LoadScene(0);
    f.Step();
    FunctionalScript* hook = f.Find("/Transition")->Get<FunctionalScript>();
    EXPECT_EQ(hook->ReloadTarget(), 0) << "no win in this scene";
    f.lm().levelCompleted = true;
    EXPECT_EQ(hook->ReloadTarget(), 1) << "a regular win with the count due";
    f.gm().isBonus = true;
    EXPECT_EQ(hook->ReloadTarget(), 0) << "the end of a bonus level";
}

}  // namespace
}  // namespace munch
