// Store behaviour on a healthy folder: round trips across reopen, defaults, erase-all, groups,
// connection settings and values of unexpected types.
#include "platform/services/store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "platform/services/store_trace.h"
#include "test_util.h"

namespace munch {
namespace {

namespace fs = std::filesystem;
using test::LogCapture;
using test::TempDir;

// GoogleTest builds a new fixture for each test, so every test has its own folder and log. Stores
// are locals of the test body and close before the folder member is destroyed.
class StoreTest : public ::testing::Test {
  protected:
    TempDir dir;
    LogCapture log;
    fs::path file() const { return dir.path() / Store::kFileName; }
};

TEST_F(StoreTest, ValuesSurviveReopenBitForBit) {
    const float fill = 0.2f + 0.2f + 0.2f;  // single-precision sums, as the skin screen makes them
    {
        Store s(dir.path(), log.sink());
        s.SetInt("CurrentLevel", 41);
        // The two ends of the int range would show a value narrowed or given the wrong sign on its
        // way through the file.
        s.SetInt("Coins", std::numeric_limits<int>::max());
        s.SetInt("Negative", std::numeric_limits<int>::min());
        s.SetFloat("LastFill", fill);
        // The smallest positive float, which turns into 0 if it is rounded or printed with a fixed
        // number of decimals.
        s.SetFloat("Tiny", std::numeric_limits<float>::denorm_min());
        s.SetInt("CurrentLevel", 42);  // overwrite
    }
    // The first store had to close before this one, both to release the folder's lock and so that
    // the values come from the file, not from memory.
    Store s(dir.path(), log.sink());
    EXPECT_EQ(s.GetInt("CurrentLevel"), 42);
    EXPECT_EQ(s.GetInt("Coins"), std::numeric_limits<int>::max());
    EXPECT_EQ(s.GetInt("Negative"), std::numeric_limits<int>::min());
    float back = s.GetFloat("LastFill");
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): the float must come back bit for bit
    EXPECT_EQ(std::memcmp(&back, &fill, sizeof fill), 0);
    EXPECT_EQ(s.GetFloat("Tiny"), std::numeric_limits<float>::denorm_min());
    EXPECT_EQ(log.problems(), 0) << log.all();
}

TEST_F(StoreTest, AbsentKeysReadTheCallersDefault) {
    Store s(dir.path(), log.sink());
    EXPECT_EQ(s.GetInt("CurrentLevel"), 0);
    // The same key was just read with default 0, so this also shows that a default is handed back
    // and not stored.
    EXPECT_EQ(s.GetInt("CurrentLevel", -7), -7);
    EXPECT_EQ(s.GetFloat("LastFill"), 0.0f);
    EXPECT_EQ(s.GetFloat("LastFill", 0.5f), 0.5f);
    EXPECT_FALSE(s.Has("Coins"));
    s.SetInt("Coins", 0);
    EXPECT_TRUE(s.Has("Coins"));
    EXPECT_EQ(s.GetInt("Coins", 99), 0);  // a stored 0 is not absent
    EXPECT_EQ(s.GetInt("coins", 5), 5);   // keys are case-sensitive
}

TEST_F(StoreTest, KeysAreDataNotSql) {
    // Pasted into SQL text, this key would close the string and the statement and then drop the
    // table. The later read of Coins shows that the table is still there.
    const std::string nasty = "x'); DROP TABLE prefs; --";
    {
        Store s(dir.path(), log.sink());
        s.SetInt(nasty, 3);
        s.SetInt("Coins", 9);
        // The explicit length 10 keeps the zero byte and what follows it. A plain literal would
        // stop at "nul".
        s.SetInt(std::string("nul\0in key", 10), 4);
    }
    Store s(dir.path(), log.sink());
    EXPECT_EQ(s.GetInt(nasty), 3);
    EXPECT_EQ(s.GetInt("Coins"), 9);
    EXPECT_EQ(s.GetInt(std::string("nul\0in key", 10)), 4);
    // If the key had been cut at its zero byte, the 4 would be found here.
    EXPECT_EQ(s.GetInt("nul"), 0);
}

TEST_F(StoreTest, DeleteAllReturnsToFreshInstallAndPersists) {
    {
        Store s(dir.path(), log.sink());
        s.SetInt("CurrentLevel", 5);
        s.SetFloat("LastFill", 0.4f);
        s.DeleteAll();
        // The defaults differ from the erased values and from 0, so neither an old value nor a
        // zeroed one could pass.
        EXPECT_EQ(s.GetInt("CurrentLevel", -1), -1);
        EXPECT_EQ(s.GetFloat("LastFill", -1.0f), -1.0f);
        s.SetInt("Music", 1);  // writes after an erase stay
    }
    Store s(dir.path(), log.sink());
    EXPECT_FALSE(s.Has("CurrentLevel"));
    EXPECT_FALSE(s.Has("LastFill"));
    EXPECT_EQ(s.GetInt("Music"), 1);
    // Has() asks for known keys; the count shows that nothing else outlived the erase.
    ASSERT_EQ(s.Entries().size(), 1u);
}

TEST_F(StoreTest, EveryConnectionUsesWalAndFullSync) {
    {
        Store fresh(dir.path(), log.sink());
        EXPECT_EQ(fresh.JournalMode(), "wal");
        EXPECT_EQ(fresh.Synchronous(), 2);
        fresh.SetInt("Coins", 1);
    }
    // The journal mode is kept in the file, but synchronous belongs to the connection and must be
    // set at each opening. A store that set it just when creating the file would pass the first
    // block and fail here.
    Store reopened(dir.path(), log.sink());
    EXPECT_EQ(reopened.JournalMode(), "wal");
    EXPECT_EQ(reopened.Synchronous(), 2);
    // WAL is recorded in the file header itself (bytes 18 and 19 are 2).
    std::string header = test::ReadBytes(file()).substr(0, 20);
    EXPECT_EQ(header[18], 2);
    EXPECT_EQ(header[19], 2);
}

TEST_F(StoreTest, GroupWritesLandTogetherAndNest) {
    Store s(dir.path(), log.sink());
    s.Transaction([&] {
        s.SetInt("CurrentLevel", 1);
        // The inner group ends here without committing; its write waits for the outer one.
        s.Transaction([&] { s.SetInt("LevelProgress", 1); });
        EXPECT_EQ(s.GetInt("CurrentLevel"), 1);  // reads see the group's writes
        // Nothing reaches the file until the outermost group ends.
        EXPECT_EQ(test::RawQuery(file(), "SELECT count(*) FROM prefs"), "0");
        EXPECT_FALSE(s.allWritten());
    });
    EXPECT_TRUE(s.allWritten());
    // RawQuery reads the file, not the store's memory, so it sees committed rows: none inside the
    // group, both after it.
    EXPECT_EQ(test::RawQuery(file(), "SELECT count(*) FROM prefs"), "2");
}

TEST_F(StoreTest, ThrowingGroupUndoesItsWrites) {
    Store s(dir.path(), log.sink());
    s.SetInt("Coins", 10);
    // The exception must come out of Transaction unchanged after the undo, so that the caller
    // learns of the failure.
    EXPECT_THROW(s.Transaction([&] {
        s.SetInt("Coins", 110);
        s.SetInt("LastSkin", 1);
        // The erase is part of the group as well, so undoing must bring back Coins = 10 from
        // before the group, not just drop the two new writes.
        s.DeleteAll();
        throw std::runtime_error("claim failed");
    }),
                 std::runtime_error);
    EXPECT_EQ(s.GetInt("Coins"), 10);
    EXPECT_FALSE(s.Has("LastSkin"));
    // The undone writes must not stay queued, or a later commit would carry them into the file.
    EXPECT_TRUE(s.allWritten());
    Store again(dir.path(), log.sink(), StoreOptions{500, 0, false});  // beside `s`, so without the lock
    EXPECT_EQ(again.GetInt("Coins"), 10);
    EXPECT_FALSE(again.Has("LastSkin"));
}

// The folder's lock, within one process (the two-process test runs the real binary): a second store
// on a held folder refuses with the folder named; the holder keeps working; the lock goes with it.
TEST_F(StoreTest, SecondStoreOnAHeldFolderRefusesUntilTheFirstCloses) {
    {
        Store first(dir.path(), log.sink());
        first.SetInt("Coins", 3);
        // A try block instead of EXPECT_THROW, because the text of the exception is checked too.
        try {
            Store second(dir.path(), log.sink());
            ADD_FAILURE() << "a second store opened a held folder";
        } catch (const DataFolderInUse& e) {
            EXPECT_NE(std::string(e.what()).find("'" + dir.path().string() + "' is in use"),
                      std::string::npos)
                << e.what();
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();
        }
        // The refused attempt must not cost the holder its access to the file.
        first.SetInt("Coins", 4);
        EXPECT_TRUE(first.allWritten());
    }
    Store again(dir.path(), log.sink());
    EXPECT_EQ(again.GetInt("Coins"), 4);
    EXPECT_EQ(log.problems(), 0) << log.all();
}

TEST_F(StoreTest, WriteObserverSeesEachCommitBeforeAndAfter) {
    Store s(dir.path(), log.sink());
    std::vector<std::string> seen;
    // Called twice for each commit, with `durable` false before it and true after it. `cleared`
    // marks an erase, and `items` holds the values of that commit, so a group arrives as one call
    // with all its writes.
    s.SetWriteObserver([&](bool durable, bool cleared, const std::vector<Store::Item>& items) {
        std::string line = durable ? "done" : "begin";
        if (cleared) line += " cleared";
        for (const auto& i : items) line += " " + i.key + "=" + std::to_string(i.intValue);
        seen.push_back(line);
    });
    s.SetInt("Coins", 5);
    s.Transaction([&] {
        s.SetInt("CurrentLevel", 2);
        s.SetInt("LevelProgress", 1);
    });
    s.DeleteAll();
    // Three commits give six lines: the group's two writes share one begin and one done, and the
    // erase is reported without items.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "begin Coins=5", "done Coins=5", "begin CurrentLevel=2 LevelProgress=1",
                        "done CurrentLevel=2 LevelProgress=1", "begin cleared", "done cleared"}));
}

TEST_F(StoreTest, TraceFileHoldsBeginAndDoneLines) {
    Store s(dir.path(), log.sink());
    std::string error;
    ASSERT_TRUE(TraceStoreWrites(s, dir.path() / "trace.log", &error)) << error;
    s.SetInt("Coins", 7);
    s.Transaction([&] {
        s.SetFloat("LastFill", 0.2f);
        s.SetInt("LastSkin", 1);
    });
    s.DeleteAll();
    // A line has the phase, 1 or 0 for an erase, then key=type:value, with i for int and f for
    // float. Nine significant digits are enough to restore a float exactly, hence 0.200000003 for
    // 0.2f. The store is still open here, so the lines must already have reached the file.
    EXPECT_EQ(test::ReadBytes(dir.path() / "trace.log"),
              "begin 0 Coins=i:7\ndone 0 Coins=i:7\n"
              "begin 0 LastFill=f:0.200000003 LastSkin=i:1\ndone 0 LastFill=f:0.200000003 LastSkin=i:1\n"
              "begin 1\ndone 1\n");
    EXPECT_FALSE(TraceStoreWrites(s, dir.path() / "no-such-folder" / "t.log", &error));
    EXPECT_NE(error.find("no-such-folder"), std::string::npos) << error;
}

// Values another tool put in the file: each row says what a read gives and whether it warns.
struct OddValue {
    const char* name;
    const char* sql;  // the value column as SQL
    // Picks the getter, and with it which of the two expected values counts; the other one is left
    // at 0.
    bool readAsInt;
    int expectInt;
    float expectFloat;
};

void PrintTo(const OddValue& row, std::ostream* os) {
    *os << row.name;
}

// StoreTest supplies the folder and log, and WithParamInterface adds the row without bringing in a
// second ::testing::Test base.
class StoreOddValues : public StoreTest, public ::testing::WithParamInterface<OddValue> {};

TEST_P(StoreOddValues, ReadAsDefaultOrConvertedWithOneWarning) {
    const OddValue& row = GetParam();
    { Store make(dir.path(), log.sink()); }
    // The store opened and closed just above has created the prefs table, which this insert needs.
    ASSERT_EQ(test::RawExec(file(), std::string("INSERT INTO prefs VALUES('K', ") + row.sql + ")"), "");
    LogCapture local;
    Store s(dir.path(), local.sink());
    if (row.readAsInt) {
        EXPECT_EQ(s.GetInt("K", -1), row.expectInt);
        // Read again on purpose: the count below must still be 1, so a repeated read does not
        // repeat the warning.
        EXPECT_EQ(s.GetInt("K", -1), row.expectInt);
    } else {
        EXPECT_EQ(s.GetFloat("K", -1.0f), row.expectFloat);
    }
    // -1 is both the default passed in and the mark for "not converted", so no row may expect a
    // real -1. The stored 3 read as 3.0 gives no warning, while 2.5 read as an int gives -1 and
    // one.
    const bool converted = row.readAsInt ? row.expectInt != -1 : row.expectFloat != -1.0f;
    EXPECT_EQ(local.problems(), converted ? 0 : 1) << local.all();
    if (!converted) {
        EXPECT_NE(local.all().find("store: " + file().string()), std::string::npos) << local.all();
        EXPECT_NE(local.all().find("'K'"), std::string::npos) << local.all();
    }
    // The odd value is left in the file until the game writes the key.
    s.SetInt("K", 3);
    // Writing replaces the odd value, and both getters then agree, as a stored int can also be
    // read as a float.
    EXPECT_EQ(s.GetInt("K"), 3);
    EXPECT_EQ(s.GetFloat("K"), 3.0f);
}

// 4294967296 is 2 to the power 32, whose low 32 bits are zero: a read that cut it down would
// return 0, not the default -1. Conversion goes one way, from int to float, and text is not parsed
// even when it looks like a number.
INSTANTIATE_TEST_SUITE_P(Table, StoreOddValues,
                         ::testing::Values(OddValue{"FloatReadAsInt", "2.5", true, -1, 0},
                                           OddValue{"IntReadAsFloat", "3", false, 0, 3.0f},
                                           OddValue{"IntBeyond32Bits", "4294967296", true, -1, 0},
                                           OddValue{"Text", "'abc'", true, -1, 0},
                                           OddValue{"TextAsFloat", "'0.5'", false, 0, -1.0f},
                                           OddValue{"Blob", "x'00ff'", true, -1, 0},
                                           OddValue{"Null", "NULL", false, 0, -1.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DefaultDataDir, FollowsXdgThenHome) {
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    const char* oldHome = std::getenv("HOME");
    // The values are copied because setenv may invalidate what getenv returned. Later the old
    // pointers are just tested for null, to tell an unset variable from an empty one.
    std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";
    ::setenv("XDG_DATA_HOME", "/data/x", 1);
    ::setenv("HOME", "/home/p", 1);
    EXPECT_EQ(DefaultDataDir(), fs::path("/data/x/munch"));
    ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
    // A relative XDG_DATA_HOME is passed over and the path under HOME is used, just as when the
    // variable is unset.
    EXPECT_EQ(DefaultDataDir(), fs::path("/home/p/.local/share/munch"));
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(DefaultDataDir(), fs::path("/home/p/.local/share/munch"));
    // The environment is shared by the whole process, so later tests would see these paths. A
    // variable that was unset is unset again, not set to an empty string.
    oldXdg ? (void)::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1) : (void)::unsetenv("XDG_DATA_HOME");
    oldHome ? (void)::setenv("HOME", savedHome.c_str(), 1) : (void)::unsetenv("HOME");
}

}  // namespace
}  // namespace munch
