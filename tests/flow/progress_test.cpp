// The stored keys over a run of levels, and the repairs to how they are written: the win's two keys
// in one store transaction, the coin decrease as one floored write, and one switch rule for every
// reader.
#include <gtest/gtest.h>

#include <algorithm>

#include "flow/stored_keys.h"
#include "flow_fixture.h"
#include "support/case_name.h"

namespace munch {
namespace {

using test::CommitLog;
using test::FlowOptions;
using test::FlowWorld;
using test::LevelScene;
using test::TempDir;

// Counts commits instead of only checking final values: two separate writes would leave the same
// numbers in the store, so the log is what proves that they were stored together.
TEST(FlowStore, TheWinsKeysReachTheFileInOneCommit) {
    TempDir data;
    FlowWorld f(data.path());
    f.LoadLevel(LevelScene(), "win_transaction");
    f.Step();
    // Non-zero starting values show that the win adds one to each key: 6 becomes 7 and 2 becomes
    // 3.
    f.store().SetInt(keys::kCurrentLevel.name, 6);
    f.store().SetInt(keys::kLevelProgress.name, 2);
    // The log starts after the two setup writes, so commits[0] belongs to the win. Created
    // earlier, it would also see the setup and break the count of one.
    CommitLog log(f.store());
    f.gm().CurrentLevelComplete();
    ASSERT_EQ(log.commits.size(), 1u) << "a kill between two commits would keep half a win";
    // Sorted on a copy because the order of keys inside the commit is not part of the rule. The
    // full list is compared, so an extra key in the transaction fails the test as well.
    std::vector<std::string> keys = log.commits[0].keys;
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"CurrentLevel", "LevelProgress", "WinsSinceBonus"}));
    EXPECT_EQ(f.store().GetInt(keys::kCurrentLevel.name), 7);
    EXPECT_EQ(f.store().GetInt(keys::kLevelProgress.name), 3);
    // The test never sets this key, so 1 also shows that counting starts from 0 when the key is
    // absent.
    EXPECT_EQ(f.store().GetInt(keys::kWinsSinceBonus.name), 1);
}

// stored is balance - amount held within 0 and 2147483647. For example, 30 - 50 gives -20 and is
// stored as 0, while 10 - (-5) gives 15.
struct CoinCase {
    int balance;
    int amount;
    int stored;
};

class FlowCoins : public ::testing::TestWithParam<CoinCase> {};

TEST_P(FlowCoins, DecreaseStoresTheFlooredBalanceInOneWrite) {
    const CoinCase& c = GetParam();
    TempDir data;
    FlowWorld f(data.path());
    f.LoadLevel(LevelScene(), "coins");
    f.Step();
    // The balance is written straight to the store before the log starts, so the single commit
    // expected below is the decrease itself.
    f.store().SetInt(keys::kCoins.name, c.balance);
    CommitLog log(f.store());
    f.gm().DecreaseTotalCoinsBy(c.amount);
    ASSERT_EQ(log.commits.size(), 1u);
    // One int in the one commit rules out writing the raw difference first and correcting it
    // afterwards. With 30 less 50, a -20 followed by 0 would fail here even though the final
    // balance is right.
    ASSERT_EQ(log.commits[0].ints.size(), 1u);
    EXPECT_EQ(log.commits[0].ints[0], c.stored) << "no negative balance reaches the file, not even briefly";
    EXPECT_EQ(f.gm().GetCoins(), c.stored);
    EXPECT_EQ(f.Text("/Canvas/StartPanel/Coins"), std::to_string(c.stored));
    EXPECT_EQ(f.Text("/Canvas/LevelCompletePanel/Coins"), std::to_string(c.stored));
}

// The row 0 less 0 still expects one commit, so a decrease that changes nothing writes too. The
// last row computes 0 + 2147483648, one more than an int holds, and must stop at 2147483647. The
// minimum is spelled -2147483647 - 1 because 2147483648 is not an int literal.
INSTANTIATE_TEST_SUITE_P(Rows, FlowCoins,
                         ::testing::Values(CoinCase{30, 50, 0}, CoinCase{100, 40, 60}, CoinCase{50, 50, 0},
                                           CoinCase{0, 0, 0}, CoinCase{10, -5, 15},
                                           CoinCase{5, 2147483647, 0},
                                           CoinCase{0, -2147483647 - 1, 2147483647}),
                         [](const auto& i) {
                             return test::CaseName("balance", i.param.balance, "less", i.param.amount);
                         });

TEST(FlowCoins, IncreaseWritesEveryLabelNeverWrapsAroundAndFloorsAtZero) {
    TempDir data;
    FlowWorld f(data.path());
    f.LoadLevel(LevelScene(), "coins_up");
    f.Step();
    f.gm().IncreaseTotalCoinsBy(130);
    f.gm().IncreaseTotalCoinsBy(20);
    EXPECT_EQ(f.Text("/Canvas/StartPanel/Coins"), "150");
    EXPECT_EQ(f.Text("/Canvas/LevelCompletePanel/Coins"), "150");
    // The balance is 150 here, so the true sum lies 150 above the int maximum and has to saturate.
    f.gm().IncreaseTotalCoinsBy(2147483647);
    EXPECT_EQ(f.gm().GetCoins(), 2147483647);
    // A negative increase floors at 0, as a decrease does.
    f.gm().IncreaseTotalCoinsBy(-2147483647 - 1);
    // 2147483647 + (-2147483648) is -1, which the floor turns into 0.
    EXPECT_EQ(f.gm().GetCoins(), 0);
    EXPECT_EQ(f.Text("/Canvas/StartPanel/Coins"), "0");
}

// The sentinel -1000 is not a value under test. A row that wanted to store -1000 itself would be
// treated as absent instead.
struct SwitchCase {
    int stored;  // -1000: absent
    bool on;
};

class FlowSwitches : public ::testing::TestWithParam<SwitchCase> {};

// The vibration gate, the sound manager and the settings screen all read with this rule.
TEST_P(FlowSwitches, ZeroOrAbsentIsOnAnythingElseIsOff) {
    const SwitchCase& c = GetParam();
    TempDir data;
    FlowWorld f(data.path());
    f.LoadLevel(LevelScene(), "switches");
    f.Step();
    // Skipping the write leaves the key missing in the fresh directory, which is a different case
    // from a stored 0 although both read as on.
    if (c.stored != -1000) f.store().SetInt(keys::kVibrations.name, c.stored);
    EXPECT_EQ(ReadStored(f.store(), keys::kVibrations), c.on);
    f.gm().VibrateWithAmountAs(25);
    f.gm().VibrateWithAmountAs(0);
    f.gm().VibrateWithAmountAs(400);
    // The list is compared in order and in full, so with the switch off even one request fails the
    // test.
    const std::vector<int64_t> expected = c.on ? std::vector<int64_t>{25, 0, 400} : std::vector<int64_t>{};
    EXPECT_EQ(f.services().vibration.requests(), expected) << "amounts pass unchanged when on, 0 included";
}

// The values 2, -1 and 77 show that off means anything but 0, not just the 1 that the buttons
// store.
INSTANTIATE_TEST_SUITE_P(Rows, FlowSwitches,
                         ::testing::Values(SwitchCase{-1000, true}, SwitchCase{0, true}, SwitchCase{1, false},
                                           SwitchCase{2, false}, SwitchCase{-1, false},
                                           SwitchCase{77, false}),
                         [](const auto& i) {
                             return i.param.stored == -1000 ? std::string("absent")
                                                            : test::CaseName("stored", i.param.stored);
                         });

// The stored number is the reverse of the bool. Because 0 means on, a key that was never written
// reads as on without a special default.
TEST(FlowSwitches, ButtonsStoreOneForOffAndZeroForOn) {
    EXPECT_EQ(SwitchStoredValue(false), 1);
    EXPECT_EQ(SwitchStoredValue(true), 0);
}

// The new-skin screen's fill: five single-precision steps of 0.2 from 0 land exactly on 1.0, and
// the cap holds it there.
TEST(FlowSkinFill, FiveStepsOfAFifthReachExactlyOne) {
    // The sixth entry repeats 1.0 to cover a step taken from an already full bar.
    const std::vector<float> expected = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f};
    float fill = 0.0f;
    for (size_t i = 0; i < expected.size(); ++i) {
        fill = NextSkinFill(fill);
        // Exact equality is intended: a sum that stopped one rounding step short of 1.0 would pass
        // a tolerant comparison.
        EXPECT_EQ(fill, expected[i]) << "step " << i + 1;
    }
    EXPECT_EQ(fill, 1.0f);
    // 0.9 + 0.2 would be 1.1, so this reaches the cap from a value that is not a multiple of the
    // step.
    EXPECT_EQ(NextSkinFill(0.9f), 1.0f);
}

// Read and the expected rows fill this by position, so reordering the fields would silently swap
// values between the int members.
struct Stored {
    int currentLevel, levelProgress, environment, coins;
    float lastFill;
};

// Plays one level to its end in a fresh world on `data` (a new run each time): won levels are
// claimed (100 coins) and fill the skin bar; a lost level is only lost.
void PlayLevel(const std::filesystem::path& data, bool bonus, bool win, const std::string& name) {
    FlowOptions o;
    o.frameSeconds = 0.5f;
    FlowWorld f(data, o);
    nlohmann::json scene = LevelScene();
    // Relies on the level manager's component being the first one of the fixture's first object.
    // The scene has to be changed before LoadLevel consumes it.
    scene["objects"][0]["components"][0]["isBonus"] = bonus;
    f.LoadLevel(scene, name);
    // Runs before the first Step, and only for regular levels. In the last row below it turns
    // progress 3 into 0 and moves the environment to 1; the win then makes progress 1.
    if (!bonus) TakeThemeStep(f.store());  // the start screen's rule, as its Start runs it
    f.Step();
    f.Press("/Canvas/StartPanel/TapToPlay");
    if (win) {
        f.EmptyEnemyContainer();
        f.Step(10);
        // A failed ASSERT leaves only this function, not the calling test. The coins and the fill
        // are then skipped, and the caller's row comparison fails too.
        ASSERT_TRUE(f.lm().levelCompleted);
        f.gm().IncreaseTotalCoinsBy(100);
        // The new-skin screen's step, as its fill stores it.
        WriteStored(f.store(), keys::kLastFill, NextSkinFill(ReadStored(f.store(), keys::kLastFill)));
    } else {
        f.lm().PlayerDead();
        f.Step(10);
    }
}

// Opens its own store once PlayLevel's world is gone, so the values come from the file and not
// from a live cache. The plain getters are used so that the limits applied by ReadStored cannot
// hide a bad stored value.
Stored Read(const std::filesystem::path& data) {
    Store store(data);
    return {store.GetInt(keys::kCurrentLevel.name), store.GetInt(keys::kLevelProgress.name),
            store.GetInt(keys::kEnvironmentProgress.name), store.GetInt(keys::kCoins.name),
            store.GetFloat(keys::kLastFill.name)};
}

TEST(FlowProgress, StoredKeysOverRegularBonusAndLostLevelsToTheFifthWin) {
    TempDir data;
    struct Row {
        const char* what;
        bool bonus, win;
        Stored after;
    };
    // Rows are cumulative, each one starting from the state the previous row left. A bonus win
    // adds 100 coins and a fill step but leaves the level keys alone, and a loss changes nothing.
    // Six levels therefore hold five wins: 500 coins and a full bar.
    const std::vector<Row> rows = {
        {"regular win", false, true, {1, 1, 0, 100, 0.2f}},
        {"bonus win", true, true, {1, 1, 0, 200, 0.4f}},
        {"lost level", false, false, {1, 1, 0, 200, 0.4f}},
        {"regular win", false, true, {2, 2, 0, 300, 0.6f}},
        {"regular win", false, true, {3, 3, 0, 400, 0.8f}},
        {"regular win after the theme step", false, true, {4, 1, 1, 500, 1.0f}},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        // The same directory is passed each time, which is what carries the keys from one run to
        // the next.
        PlayLevel(data.path(), rows[i].bonus, rows[i].win, "life_" + std::to_string(i));
        const Stored s = Read(data.path());
        const Stored& e = rows[i].after;
        SCOPED_TRACE(std::to_string(i) + ": " + rows[i].what);
        EXPECT_EQ(s.currentLevel, e.currentLevel);
        EXPECT_EQ(s.levelProgress, e.levelProgress);
        EXPECT_EQ(s.environment, e.environment);
        EXPECT_EQ(s.coins, e.coins);
        EXPECT_EQ(s.lastFill, e.lastFill);
    }
    EXPECT_EQ(Read(data.path()).lastFill, 1.0f) << "exactly 1.0 at the fifth won level";
}

}  // namespace
}  // namespace munch
