// Store faults: damaged files, wrong things at the store's path, folders that cannot be written,
// locks held by another process and a full disk. Each gives one message naming the store and
// the file, the game goes on, and no value that could be read is lost.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <random>

#include "platform/services/store.h"
#include "test_util.h"

namespace munch {
namespace {

namespace fs = std::filesystem;
using test::FillStore;
using test::KeyName;
using test::LogCapture;
using test::TempDir;

// The new name a move-aside warning gives ("" when the message has none).
std::string MovedAsideName(const std::string& message) {
    // The marker ends with the opening quote, so the name runs from just after it to the next
    // quote: "moved it aside to 'a.bad'" gives a.bad. If the closing quote is missing, the count
    // becomes huge and substr stops at the end of the message.
    const std::string marker = "moved it aside to '";
    auto at = message.find(marker);
    if (at == std::string::npos) return "";
    at += marker.size();
    return message.substr(at, message.find('\'', at) - at);
}

// Replaces bytes in place, so the file keeps its length and only its content is damaged. The range
// must lie inside the file. The ASSERT leaves this helper alone, not the calling test, and the
// file is then unchanged.
void Overwrite(const fs::path& file, std::size_t offset, const std::string& bytes) {
    std::string all = test::ReadBytes(file);
    ASSERT_LE(offset + bytes.size(), all.size());
    all.replace(offset, bytes.size(), bytes);
    test::WriteBytes(file, all);
}

// mt19937 gives the same sequence for the same seed on every platform, so a row that fails once
// fails again with identical bytes. Different seeds keep the rows' garbage distinct.
std::string Garbage(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(rng() & 0xff);
    return out;
}

// One row of the table. `damage` is called on a store file that FillStore has already written,
// before the store under test opens it.
struct BadFile {
    const char* name;
    std::function<void(const fs::path& file)> damage;
    const char* reason;  // part of the warning that says what was wrong
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// BadFile. Without it a failing row would be printed as raw bytes of the struct.
void PrintTo(const BadFile& row, std::ostream* os) {
    *os << row.name;
}

class StoreBadFile : public ::testing::TestWithParam<BadFile> {};

// Each row goes through the same path: fill a store, damage it, note what lies on disk, open it
// and check the warning and the moved file, then write a value and open once more to see that it
// was kept.
TEST_P(StoreBadFile, OneWarningFreshStoreNothingWrongRead) {
    const BadFile& row = GetParam();
    TempDir dir;
    const fs::path file = dir.path() / Store::kFileName;
    FillStore(dir.path());
    row.damage(file);
    // These three facts must be taken before the store opens, since opening moves the file away. A
    // folder in the file's place has no bytes to read, so its snapshot stays empty and the byte
    // comparison is skipped.
    const bool wasRegular = fs::is_regular_file(file);
    const std::string damagedBytes = wasRegular ? test::ReadBytes(file) : "";
    const bool hadWal = fs::exists(file.string() + "-wal");

    LogCapture log;
    {
        Store s(dir.path(), log.sink());
        // Fatal on purpose of order: the next line calls front(), which needs at least one logged
        // line.
        ASSERT_EQ(log.problems(), 1) << log.all();
        const std::string& msg = log.lines.front().text;
        EXPECT_EQ(log.lines.front().level, LogLevel::Warning);
        // rfind with position 0 can match only at the very start, so this is a "starts with" test.
        EXPECT_EQ(msg.rfind("store: ", 0), 0u) << msg;
        EXPECT_NE(msg.find(file.string()), std::string::npos) << msg;
        EXPECT_NE(msg.find(row.reason), std::string::npos) << msg;

        {
            const std::string aside = MovedAsideName(msg);
            // An empty name must stop the test here. Joined to the folder it would name the folder
            // itself, which exists, and the next check would pass without proving anything.
            ASSERT_FALSE(aside.empty()) << msg;
            EXPECT_TRUE(fs::exists(dir.path() / aside)) << aside;
            if (wasRegular) {
                // Comparing inside EXPECT_TRUE keeps a mismatch from printing both files' binary
                // content.
                EXPECT_TRUE(test::ReadBytes(dir.path() / aside) == damagedBytes)
                    << "moved-aside file was changed";
            }
            if (hadWal) {
                // SQLite pairs a -wal with its database by name, so the two must move together.
                // Left behind, the old -wal would lie beside the fresh file under the name SQLite
                // looks for.
                EXPECT_TRUE(fs::exists(dir.path() / (aside + "-wal")));
            }
        }
        // Whatever was carried over is what had been written; nothing is invented.
        for (const auto& item : s.Entries()) {
            // FillStore's values can be worked out from their keys: Key0010 gives "0010", then 10,
            // then 10 * 3 + 1 = 31. Rows where nothing could be read have no entries, and the loop
            // passes without a check.
            if (item.key == "Coins") {
                EXPECT_EQ(item.intValue, 7);
            } else {
                int i = std::stoi(item.key.substr(3));
                EXPECT_EQ(item.intValue, i * 3 + 1) << item.key;
            }
        }
        // The fresh store is a real one: WAL, full sync, and it keeps what is written now.
        EXPECT_TRUE(s.persistent());
        EXPECT_EQ(s.JournalMode(), "wal");
        // 2 is SQLite's number for synchronous=FULL.
        EXPECT_EQ(s.Synchronous(), 2);
        s.SetInt("CurrentLevel", 12);
        EXPECT_TRUE(s.allWritten());
    }
    // A separate log, so the warning from the first opening is not counted against the second. The
    // first store has gone out of scope by now and released the folder, which the new one needs.
    LogCapture again;
    Store s(dir.path(), again.sink());
    EXPECT_EQ(s.GetInt("CurrentLevel"), 12);
    EXPECT_EQ(again.problems(), 0) << again.all();
}

// The rows fail at different depths. Garbage and an overwritten magic string are refused at the
// header. PageOverwritten leaves the header whole: offset 4096 * 3 + 64 = 12352 lies in the fourth
// 4096-byte page, and 600 bytes stay inside it, so the damage shows only when that page is read.
// Cutting to 40 bytes leaves less than SQLite's 100-byte header.
const BadFile kBadFiles[] = {
    {"Garbage", [](const fs::path& f) { test::WriteBytes(f, Garbage(8192, 1)); }, "not a database"},
    {"GarbageWithStaleWal",
     [](const fs::path& f) {
         test::WriteBytes(f, Garbage(8192, 2));
         // The -wal is garbage too, and its presence sets hadWal, so this row also checks that the
         // side file is moved along.
         test::WriteBytes(f.string() + "-wal", Garbage(4096, 3));
     },
     "not a database"},
    {"HeaderMagicOverwritten", [](const fs::path& f) { Overwrite(f, 0, "NotSQLite here!"); },
     "not a database"},
    {"TruncatedToHalf", [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) / 2); },
     "cannot be used"},
    {"TruncatedInsideHeader", [](const fs::path& f) { fs::resize_file(f, 40); }, "cannot be used"},
    {"PageOverwritten", [](const fs::path& f) { Overwrite(f, 4096 * 3 + 64, Garbage(600, 4)); },
     "cannot be used"},
    {"FolderInItsPlace",
     [](const fs::path& f) {
         // The file has to go first, because a directory cannot be created over it. For this row
         // wasRegular is false, so the test checks that the moved folder exists and compares no
         // bytes.
         fs::remove(f);
         fs::create_directory(f);
         test::WriteBytes(f / "inside.txt", "someone's notes");
     },
     "is a folder"},
    {"AnotherProgramsTables",
     [](const fs::path& f) {
         // Removing our file first makes RawExec start a new database, so `users` is its sole
         // table. With our own table still there, the row would test a mixed file instead.
         fs::remove(f);
         ASSERT_EQ(test::RawExec(f,
                                 "CREATE TABLE users(id INTEGER PRIMARY KEY, name TEXT);"
                                 "INSERT INTO users(name) VALUES('ann');"),
                   "");
     },
     "another program's tables (users)"},
    {"OurTableOtherColumns",
     [](const fs::path& f) {
         fs::remove(f);
         // The table has our name but not our two-column layout, so looking for the name alone
         // would accept it.
         ASSERT_EQ(test::RawExec(f, "CREATE TABLE prefs(k TEXT, v INTEGER, extra BLOB)"), "");
     },
     "has columns (k, v, extra)"},
    {"AnotherProgramsApplicationId",
     [](const fs::path& f) { ASSERT_EQ(test::RawExec(f, "PRAGMA application_id=1234"), ""); },
     "another program"},
};

// The generator puts the row's name into the test's name. GoogleTest allows letters, digits and
// underscores there and needs each name to be unique within the table.
INSTANTIATE_TEST_SUITE_P(Table, StoreBadFile, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// The damage starts 8 bytes into the last 4096-byte page and covers 3000 bytes, ending 1088 bytes
// before the end of the file. The file still opens as a database, and the rows on earlier pages
// can be salvaged.
TEST(StoreFaults, PageDamageKeepsReadableValuesInTheFreshFile) {
    TempDir dir;
    const fs::path file = dir.path() / Store::kFileName;
    FillStore(dir.path());
    // The last page holds the last rows; damage only it, so the first pages still read.
    Overwrite(file, fs::file_size(file) - 4096 + 8, Garbage(3000, 9));
    LogCapture log;
    // Declared outside the block because the first store must be closed before the second can open
    // the folder, and the count is needed after both.
    std::size_t kept = 0;
    {
        Store s(dir.path(), log.sink());
        ASSERT_EQ(log.problems(), 1) << log.all();
        kept = s.Entries().size();
        EXPECT_NE(log.all().find("readable entries were carried over"), std::string::npos) << log.all();
    }
    // Without this, two empty stores would satisfy the equality below.
    EXPECT_GT(kept, 0u);
    Store s(dir.path(), log.sink());
    EXPECT_EQ(s.Entries().size(), kept);  // carried over into the new file, not just memory
    EXPECT_EQ(s.GetInt("Key0000"), 1);
}

// Runs a scenario as an unprivileged user (root ignores permission bits).
#define SKIP_UNLESS_PERMISSIONS_BITE() \
    if (!test::CanDropPrivileges()) GTEST_SKIP() << "cannot drop root privileges here"

// Reading must go on working while each write fails, with one warning for the whole run. The file
// is then opened again from the parent to show that the changes stayed in memory.
TEST(StoreFaults, ReadOnlyFolderReadsValuesKeepsChangesInMemory) {
    SKIP_UNLESS_PERMISSIONS_BITE();
    TempDir dir;
    const fs::path data = dir.path() / "munch";
    FillStore(data);
    test::OpenToOthers(data);
    // The scenario reports through its return value: an empty string means success, and other text
    // names the first step that failed. A failed EXPECT inside a child process would not reach the
    // parent's test results.
    std::string result = test::RunInChild(
        [&]() -> std::string {
            LogCapture log;
            Store s(data, log.sink());
            // The first condition short-circuits, so lines[0] is not touched when nothing was
            // logged.
            if (log.problems() != 1 || log.lines[0].level != LogLevel::Warning)
                return "messages: " + log.all();
            if (log.all().find("store: the data folder '" + data.string() + "' cannot be written") ==
                std::string::npos)
                return "message: " + log.all();
            // A read-only folder leaves persistent() true, unlike a folder that cannot be created.
            // What tells of the missing writes here is allWritten().
            if (!s.persistent()) return "gave up writing for good";
            if (s.GetInt("Coins") != 7 || s.GetInt("Key0010") != 31) return "stored values not readable";
            s.SetInt("Coins", 8);
            s.SetInt("CurrentLevel", 2);
            if (s.allWritten()) return "claims to have written into a read-only folder";
            if (s.GetInt("Coins") != 8 || s.GetInt("CurrentLevel") != 2) return "memory values lost";
            // Two more writes have failed since the opening, and neither may add a message of its
            // own.
            if (log.problems() != 1) return "more messages on write: " + log.all();
            return "";
        },
        true);
    EXPECT_EQ(result, "");
    Store s(data, [](LogLevel, const std::string&) {});
    EXPECT_EQ(s.GetInt("Coins"), 7);  // the file was not touched
}

// A read-only folder with no store yet: no file to lock, none to create. The game runs on memory
// with one warning; a missing lock is no reason to refuse the start.
TEST(StoreFaults, ReadOnlyFolderWithoutAStoreRunsWithOneWarning) {
    SKIP_UNLESS_PERMISSIONS_BITE();
    TempDir dir;
    const fs::path data = dir.path() / "munch";
    // The folder is made by hand and FillStore is not called, so the store finds neither a
    // database nor a side file.
    fs::create_directory(data);
    test::OpenToOthers(data);
    std::string result = test::RunInChild(
        [&]() -> std::string {
            LogCapture log;
            // Catching the refusal turns it into a readable result instead of letting it escape
            // from the scenario.
            try {
                Store s(data, log.sink());
                s.SetInt("CurrentLevel", 2);
                if (s.GetInt("CurrentLevel") != 2) return "memory value lost";
            } catch (const DataFolderInUse& e) {
                return std::string("refused: ") + e.what();
            }
            // The count is taken after the write as well, so a second message from SetInt would
            // fail here.
            return log.problems() == 1 ? "" : "messages: " + log.all();
        },
        true);
    EXPECT_EQ(result, "");
    EXPECT_FALSE(fs::exists(data / Store::kFileName));
}

// A killed run leaves its last writes in the -wal; a read-only folder must still show them.
TEST(StoreFaults, ReadOnlyFolderReadsWritesLeftInTheWal) {
    SKIP_UNLESS_PERMISSIONS_BITE();
    TempDir dir;
    const fs::path data = dir.path() / "munch";
    FillStore(data);
    test::OpenToOthers(data);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        // The byte goes out only after SetInt has returned, so the parent cannot kill the child
        // before the write is committed. The child then waits, keeping its store open until
        // SIGKILL, and no closing checkpoint can move the value into the main file.
        Store s(data, [](LogLevel, const std::string&) {});
        s.SetInt("Coins", 11);
        char c = 'w';
        ssize_t n = ::write(fds[1], &c, 1);
        (void)n;
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(fds[0], &c, 1), 1);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(fds[0]);
    ::close(fds[1]);
    // The precondition of the whole test. If the -wal were gone, the value would already be in the
    // main file and reading it would prove nothing.
    ASSERT_TRUE(fs::exists(data / (std::string(Store::kFileName) + "-wal")));
    std::string result = test::RunInChild(
        [&]() -> std::string {
            LogCapture log;
            Store s(data, log.sink());
            // The main file still has 7 and the -wal has 11, so a reader that ignores the -wal
            // would return 7.
            if (s.GetInt("Coins") != 11)
                return "the write left in the -wal is not read: Coins=" + std::to_string(s.GetInt("Coins"));
            // 1 * 3 + 1 = 4, a value from before the killed run: the -wal must be read on top of
            // the main file, not instead of it.
            if (s.GetInt("Key0001") != 4) return "older values not read";
            return log.problems() == 1 ? "" : "messages: " + log.all();
        },
        true);
    EXPECT_EQ(result, "");
}

// File-level permission faults, each as an unprivileged user in a folder it may write: the file is
// left where it is (it is sound, only not ours to write or read now).
struct PermissionFault {
    const char* name;
    fs::perms mode;
    // Whether the mode lets the child read the file. It also decides what persistent() must say
    // and whether Coins reads 7 or the default 0.
    bool readable;
};

void PrintTo(const PermissionFault& row, std::ostream* os) {
    *os << row.name;
}

class StorePermissionFault : public ::testing::TestWithParam<PermissionFault> {};

TEST_P(StorePermissionFault, LeftInPlaceWithOneWarning) {
    SKIP_UNLESS_PERMISSIONS_BITE();
    const PermissionFault& row = GetParam();
    TempDir dir;
    const fs::path data = dir.path() / "munch";
    FillStore(data);
    // The folder is opened fully so that the file's own mode is the sole obstacle. Otherwise the
    // read-only folder case would be tested again.
    fs::permissions(data, fs::perms::all);
    fs::permissions(data / Store::kFileName, row.mode);
    const std::string before = test::ReadBytes(data / Store::kFileName);
    std::string result = test::RunInChild(
        [&]() -> std::string {
            LogCapture log;
            Store s(data, log.sink());
            // An empty name means the one message says nothing of moving the file, unlike the
            // warnings for damaged files.
            if (log.problems() != 1 || !MovedAsideName(log.all()).empty()) return "messages: " + log.all();
            if (s.persistent() != row.readable) return "persistent() is not " + std::to_string(row.readable);
            if (s.GetInt("Coins") != (row.readable ? 7 : 0))
                return "Coins reads " + std::to_string(s.GetInt("Coins"));
            s.SetInt("CurrentLevel", 3);
            // Holds for both rows: whether or not the file could be read, the new value has not
            // reached it.
            if (s.allWritten()) return "claims to have written a file it may not write";
            if (log.problems() != 1) return "more messages on write: " + log.all();
            return "";
        },
        true);
    EXPECT_EQ(result, "");
    EXPECT_TRUE(test::ReadBytes(data / Store::kFileName) == before) << "the file was changed";
    // Checked on disk as well as in the message, so a file moved without a word would be caught
    // too.
    EXPECT_EQ(test::MovedAsideFiles(data), "");
}

INSTANTIATE_TEST_SUITE_P(Table, StorePermissionFault,
                         ::testing::Values(PermissionFault{"Unreadable", fs::perms::none, false},
                                           PermissionFault{"ReadOnlyFile",
                                                           fs::perms::owner_read | fs::perms::group_read |
                                                               fs::perms::others_read,
                                                           true}),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty file is an empty database (and what a game killed before its first write leaves, as its
// lock makes the file first): a fresh store in place, nothing to say.
TEST(StoreFaults, EmptyFileIsAFreshStoreWithoutAMessage) {
    TempDir dir;
    FillStore(dir.path());
    // Cutting a filled store to zero bytes, rather than creating an empty file, lets the check on
    // Coins show that no old value comes back.
    fs::resize_file(dir.path() / Store::kFileName, 0);
    LogCapture log;
    {
        Store s(dir.path(), log.sink());
        EXPECT_FALSE(s.Has("Coins"));
        s.SetInt("CurrentLevel", 2);
        EXPECT_TRUE(s.allWritten());
    }
    Store s(dir.path(), log.sink());
    EXPECT_EQ(s.GetInt("CurrentLevel"), 2);
    // One log serves both openings, so this covers the empty file and the store that grew from it.
    EXPECT_EQ(log.problems(), 0) << log.all();
    EXPECT_EQ(s.JournalMode(), "wal");
}

// A path below a plain file cannot be created by any user, root included, so this test needs no
// drop of privileges.
TEST(StoreFaults, FolderThatCannotBeCreatedKeepsValuesInMemory) {
    TempDir dir;
    test::WriteBytes(dir.path() / "plain-file", "x");
    const fs::path data = dir.path() / "plain-file" / "munch";  // a file stands where a folder must be
    LogCapture log;
    Store s(data, log.sink());
    ASSERT_EQ(log.problems(), 1) << log.all();
    EXPECT_EQ(log.lines[0].level, LogLevel::Error);
    EXPECT_NE(log.all().find("store: cannot create the data folder '" + data.string() + "'"),
              std::string::npos)
        << log.all();
    // With no folder there is no file to retry, so the store stops being persistent. That is also
    // why the message is an Error here and a Warning for a read-only folder.
    EXPECT_FALSE(s.persistent());
    // Each kind of change runs on memory alone: a single write, a group, an erase and a write
    // after it. The erase must remove Coins but not the later CurrentLevel, and none of them may
    // log again.
    s.SetInt("Coins", 40);
    s.Transaction([&] { s.SetFloat("LastFill", 0.6f); });
    s.DeleteAll();
    s.SetInt("CurrentLevel", 1);
    EXPECT_EQ(s.GetInt("CurrentLevel"), 1);
    EXPECT_FALSE(s.Has("Coins"));
    EXPECT_EQ(log.problems(), 1) << log.all();
}

// Another process holding the file: the child runs `lockSql`, acknowledges, waits for the parent,
// then runs `releaseSql` and exits.
struct Holder {
    // -1 in all three fields means the pipes could not be made.
    pid_t pid;
    // Write end: one byte sent here tells the child to release its lock.
    int toChild;
    int fromChild;
};

// The lock must belong to another process, because SQLite's file locks on POSIX systems are held
// per process. The call returns after the child has reported, so the caller can rely on the lock
// from the next line on.
Holder HoldLock(const fs::path& file, const std::string& lockSql, const std::string& releaseSql) {
    int up[2], down[2];
    if (::pipe(up) != 0 || ::pipe(down) != 0) return {-1, -1, -1};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(up[0]);
        ::close(down[1]);
        // The connection is opened after the fork, since SQLite connections must not be carried
        // across one.
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        char ok = sqlite3_exec(db, lockSql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK ? 'y' : 'n';
        ssize_t n = ::write(up[1], &ok, 1);
        char go;
        // Blocks until Release sends its byte. The child closed its own copy of the write end
        // above, so the read also ends if the parent exits first, and the child does not linger.
        n = ::read(down[0], &go, 1);
        (void)n;
        sqlite3_exec(db, releaseSql.c_str(), nullptr, nullptr, nullptr);
        // Closing gives up whatever lock the release SQL left, including one kept by exclusive
        // locking mode.
        sqlite3_close(db);
        ::_exit(0);
    }
    ::close(up[1]);
    ::close(down[0]);
    // Preset to 'n', so a child that died without answering counts as having no lock.
    char ok = 'n';
    ssize_t n = ::read(up[0], &ok, 1);
    (void)n;
    EXPECT_EQ(ok, 'y') << "the holder could not take its lock";
    return {pid, down[1], up[0]};
}

// Waits for the child to exit, so its locks are gone when this returns and the next write can
// succeed at once. Call it once per holder: it closes both descriptors.
void Release(Holder& h) {
    char go = 'g';
    ssize_t n = ::write(h.toChild, &go, 1);
    (void)n;
    int status = 0;
    ::waitpid(h.pid, &status, 0);
    ::close(h.toChild);
    ::close(h.fromChild);
}

TEST(StoreFaults, WriteLockedByAnotherProcessKeepsWritesUntilFree) {
    TempDir dir;
    FillStore(dir.path());
    const fs::path file = dir.path() / Store::kFileName;
    // The inserted row is never committed. It makes the child a real writer, and the ROLLBACK must
    // leave no trace of it, as the last check shows.
    Holder h = HoldLock(file, "BEGIN IMMEDIATE; INSERT INTO prefs VALUES('Other', 1);", "ROLLBACK");
    LogCapture log;
    {
        Store s(dir.path(), log.sink(), StoreOptions{50, 0});
        EXPECT_EQ(s.GetInt("Coins"), 7);  // WAL lets us read under another's write lock
        EXPECT_EQ(log.problems(), 0) << log.all();
        s.SetInt("Coins", 9);
        s.SetInt("LastSkin", 2);
        EXPECT_EQ(s.GetInt("Coins"), 9);
        EXPECT_FALSE(s.allWritten());
        // Two writes have failed by now, yet they share one message.
        ASSERT_EQ(log.problems(), 1) << log.all();
        EXPECT_NE(log.all().find("store: cannot write to " + file.string()), std::string::npos) << log.all();
        Release(h);
        s.SetInt("CurrentLevel", 6);  // the next write takes the ones kept in memory along
        EXPECT_TRUE(s.allWritten());
        EXPECT_EQ(log.problems(), 1) << log.all();
    }
    Store s(dir.path(), log.sink());
    EXPECT_EQ(s.GetInt("Coins"), 9);
    EXPECT_EQ(s.GetInt("LastSkin"), 2);
    EXPECT_EQ(s.GetInt("CurrentLevel"), 6);
    EXPECT_FALSE(s.Has("Other"));
}

TEST(StoreFaults, ExclusivelyLockedFileIsLeftAloneAndReadOnceFree) {
    TempDir dir;
    FillStore(dir.path());
    const fs::path file = dir.path() / Store::kFileName;
    const std::string before = test::ReadBytes(file);
    // Exclusive locking mode keeps the file lock after COMMIT until the connection closes, so the
    // child holds it with no transaction open. The SELECT makes it touch the table while taking
    // the lock.
    Holder h = HoldLock(
        file, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; SELECT count(*) FROM prefs; COMMIT;", "");
    LogCapture log;
    {
        Store s(dir.path(), log.sink(), StoreOptions{50, 0});
        ASSERT_EQ(log.problems(), 1) << log.all();
        EXPECT_NE(log.all().find("database is locked"), std::string::npos) << log.all();
        EXPECT_NE(log.all().find("the file is left in place"), std::string::npos) << log.all();
        EXPECT_TRUE(s.persistent());
        EXPECT_EQ(s.GetInt("Coins"), 7);  // read as it lies on disk: the holder left no -wal to miss
        EXPECT_TRUE(test::ReadBytes(file) == before) << "a locked file was changed";
        s.SetInt("CurrentLevel", 5);  // kept in memory while the lock holds
        EXPECT_EQ(s.GetInt("CurrentLevel"), 5);
        EXPECT_EQ(log.problems(), 1) << log.all();
        Release(h);
        // This write finds the file free, and three things come together: the values on disk,
        // CurrentLevel kept in memory, and Music itself. What was set in memory must survive the
        // late reading of the file.
        s.SetInt("Music", 1);
        EXPECT_TRUE(s.allWritten());
        EXPECT_EQ(s.GetInt("Coins"), 7);  // the file's values arrive once it can be read
        EXPECT_EQ(s.GetInt("CurrentLevel"), 5);
    }
    EXPECT_EQ(log.problems(), 1) << log.all();
    Store s(dir.path(), log.sink());
    EXPECT_EQ(s.GetInt("Coins"), 7);
    EXPECT_EQ(s.GetInt("CurrentLevel"), 5);
    EXPECT_EQ(s.GetInt("Music"), 1);
    // 299 * 3 + 1 = 898, from the high end of the filled keys, so the rest of the file was not
    // lost when the memory values were written.
    EXPECT_EQ(s.GetInt("Key0299"), 898);
}

TEST(StoreFaults, DiskFullWarnsOnceAndTheGameGoesOn) {
    TempDir dir;
    LogCapture log;
    int beforeFull = 0;
    {
        Store s(dir.path(), log.sink(), StoreOptions{500, 8});  // a "disk" of 8 pages
        ASSERT_EQ(log.problems(), 0) << log.all();
        for (int i = 0; i < 2000; ++i) {
            // Each key is padded by 40 characters so the cap is reached early: 2000 keys of 47
            // bytes come to 94000 bytes, while 8 pages of 4096 bytes hold 32768.
            s.SetInt(KeyName(i) + std::string(40, 'x'), i);
            // Counts the keys known to be on disk. If everything is written after i = 120, keys 0
            // to 120 are there and the count is 121; once writes fail it stops growing.
            if (s.allWritten()) beforeFull = i + 1;
        }
        ASSERT_EQ(log.problems(), 1) << log.all();
        EXPECT_NE(log.all().find("store: cannot write to " + (dir.path() / Store::kFileName).string()),
                  std::string::npos)
            << log.all();
        EXPECT_NE(log.all().find("full"), std::string::npos) << log.all();
        // The default -1 tells a missing key from key 0, whose stored value is 0.
        for (int i = 0; i < 2000; ++i) ASSERT_EQ(s.GetInt(KeyName(i) + std::string(40, 'x'), -1), i);
    }
    // Both bounds are needed: at 0 the loop below would check nothing, and at 2000 the disk would
    // not have filled.
    EXPECT_GT(beforeFull, 0);
    EXPECT_LT(beforeFull, 2000);
    Store s(dir.path(), log.sink());  // no cap now
    for (int i = 0; i < beforeFull; ++i) ASSERT_EQ(s.GetInt(KeyName(i) + std::string(40, 'x'), -1), i);
    s.SetInt("CurrentLevel", 1);
    EXPECT_TRUE(s.allWritten());
}

}  // namespace
}  // namespace munch
