// Circumstance is not damage: a full disk, an I/O error, a lock held elsewhere, a read-only file
// or folder or lack of memory never moves the store file aside. At open the store reads what it
// can (read-only if need be), runs with one warning and writes once writing works again; during
// writes it keeps the values in memory until then. The faults come from a fault-injecting VFS, so
// no root is needed; one test reproduces a real full disk on a tiny tmpfs when run as root.
#include <gtest/gtest.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "fault_vfs.h"
#include "platform/services/store.h"
#include "test_util.h"

namespace munch {
namespace {

namespace fs = std::filesystem;
using test::Fault;
using test::FaultFile;
using test::FaultOp;
using test::FaultVfs;
using test::FillStore;
using test::LogCapture;
using test::MovedAsideFiles;
using test::TempDir;

constexpr StoreOptions kQuickBusy{20, 0, true};  // locks that never free need not be waited on long

void ExpectFilledValues(const Store& s) {
    EXPECT_EQ(s.GetInt("Coins"), 7);
    EXPECT_EQ(s.GetInt("Key0010"), 31);
    EXPECT_EQ(s.GetInt("Key0299"), 898);
}

struct OpenFault {
    const char* name;
    Fault fault;
    bool fresh;     // the folder holds no store yet (the open has to write to create it)
    bool readable;  // the stored values can still be read while the fault lasts
};

void PrintTo(const OpenFault& row, std::ostream* os) {
    *os << row.name;
}

class StoreFaultAtOpen : public ::testing::TestWithParam<OpenFault> {};

TEST_P(StoreFaultAtOpen, FileStaysValuesReadWrittenOnceItWorks) {
    const OpenFault& row = GetParam();
    TempDir dir;
    const fs::path file = dir.path() / Store::kFileName;
    if (!row.fresh) FillStore(dir.path());
    const std::string before = row.fresh ? "" : test::ReadBytes(file);

    FaultVfs vfs;
    LogCapture log;
    {
        vfs.Arm(row.fault);
        Store s(dir.path(), log.sink(), kQuickBusy);
        ASSERT_GT(vfs.hits(), 0) << "the fault never struck at open";
        ASSERT_EQ(log.problems(), 1) << log.all();
        EXPECT_EQ(log.lines.front().text.rfind("store: ", 0), 0u) << log.all();
        EXPECT_NE(log.all().find(file.string()), std::string::npos) << log.all();
        EXPECT_EQ(MovedAsideFiles(dir.path()), "");
        if (!row.fresh) {
            EXPECT_TRUE(test::ReadBytes(file) == before) << "the file was changed";
        }
        if (row.readable) {
            if (!row.fresh) ExpectFilledValues(s);
            EXPECT_TRUE(s.persistent());
        } else {
            EXPECT_EQ(s.GetInt("Coins"), 0);
            EXPECT_FALSE(s.persistent());
        }
        s.SetInt("CurrentLevel", 12);  // while the fault lasts: kept in memory, no second warning
        EXPECT_EQ(s.GetInt("CurrentLevel"), 12);
        EXPECT_FALSE(s.allWritten());
        EXPECT_EQ(log.problems(), 1) << log.all();

        vfs.Disarm();
        s.SetInt("Music", 1);
        // A file whose values could not be read is never written over with values made from defaults.
        EXPECT_EQ(s.allWritten(), row.readable);
        EXPECT_EQ(log.problems(), 1) << log.all();
    }
    EXPECT_EQ(MovedAsideFiles(dir.path()), "");
    LogCapture again;
    Store s(dir.path(), again.sink());
    EXPECT_EQ(again.problems(), 0) << again.all();
    if (!row.fresh) ExpectFilledValues(s);
    if (row.readable) {
        EXPECT_EQ(s.GetInt("CurrentLevel"), 12);
        EXPECT_EQ(s.GetInt("Music"), 1);
    } else {
        EXPECT_FALSE(s.Has("CurrentLevel"));
        EXPECT_TRUE(test::ReadBytes(file) == before) << "an unread file was written";
    }
}

const OpenFault kOpenFaults[] = {
    // A full disk at open: the -shm index cannot be grown (what a full tmpfs gives).
    {"FullDiskShmCannotGrow", {FaultOp::ShmMap, SQLITE_IOERR_SHMSIZE}, false, true},
    {"FullDiskWhileCreating", {FaultOp::Write, SQLITE_FULL}, true, true},
    {"WriteErrorWhileCreating", {FaultOp::Write, SQLITE_IOERR_WRITE}, true, true},
    {"SyncErrorWhileCreating", {FaultOp::Sync, SQLITE_IOERR_FSYNC}, true, true},
    {"ReadError", {FaultOp::Read, SQLITE_IOERR_READ}, false, false},
    {"OpenIoError", {FaultOp::Open, SQLITE_IOERR, FaultFile::Main}, false, false},
    {"CannotOpen", {FaultOp::Open, SQLITE_CANTOPEN, FaultFile::Main}, false, false},
    // A folder that refuses new files: the -wal cannot be made.
    {"ReadOnlyFolder", {FaultOp::Open, SQLITE_READONLY_DIRECTORY, FaultFile::NotMain}, false, true},
    {"ReadOnlyFile", {FaultOp::OpenAsRead, SQLITE_OK, FaultFile::Main}, false, true},
    // Another process holding the file. (A WAL index locked at open is not in the table: SQLite
    // itself retries that for ten seconds, and a real writer holding it is a test of its own.)
    {"BusyFileLock", {FaultOp::Lock, SQLITE_BUSY, FaultFile::Main}, false, true},
    {"NoMemoryAtOpen", {FaultOp::Open, SQLITE_NOMEM}, false, false},
    {"NoMemoryReading", {FaultOp::Read, SQLITE_IOERR_NOMEM}, false, false},
};

INSTANTIATE_TEST_SUITE_P(Table, StoreFaultAtOpen, ::testing::ValuesIn(kOpenFaults),
                         [](const auto& info) { return std::string(info.param.name); });

struct WriteFault {
    const char* name;
    Fault fault;
};

void PrintTo(const WriteFault& row, std::ostream* os) {
    *os << row.name;
}

class StoreFaultDuringWrites : public ::testing::TestWithParam<WriteFault> {};

TEST_P(StoreFaultDuringWrites, ValuesKeptInMemoryWrittenOnceItWorks) {
    const WriteFault& row = GetParam();
    TempDir dir;
    const fs::path file = dir.path() / Store::kFileName;
    FillStore(dir.path());
    FaultVfs vfs;
    LogCapture log;
    {
        Store s(dir.path(), log.sink(), kQuickBusy);
        ASSERT_EQ(log.problems(), 0) << log.all();
        // Another writer first, so the store has to read pages again instead of using its cache.
        ASSERT_EQ(test::RawExec(file, "INSERT INTO prefs VALUES('Other', 5)"), "");
        vfs.Arm(row.fault);
        s.SetInt("Coins", 8);
        s.Transaction([&] {
            s.SetInt("LastSkin", 2);
            s.SetFloat("LastFill", 0.4f);
        });
        ASSERT_GT(vfs.hits(), 0) << "the fault never struck";
        EXPECT_FALSE(s.allWritten());
        ASSERT_EQ(log.problems(), 1) << log.all();
        EXPECT_NE(log.all().find("store: cannot write to " + file.string()), std::string::npos) << log.all();
        EXPECT_EQ(s.GetInt("Coins"), 8);
        EXPECT_EQ(s.GetFloat("LastFill"), 0.4f);
        EXPECT_EQ(MovedAsideFiles(dir.path()), "");

        vfs.Disarm();
        s.SetInt("CurrentLevel", 6);
        EXPECT_TRUE(s.allWritten());
        EXPECT_EQ(log.problems(), 1) << log.all();
    }
    EXPECT_EQ(MovedAsideFiles(dir.path()), "");
    LogCapture again;
    Store s(dir.path(), again.sink());
    EXPECT_EQ(again.problems(), 0) << again.all();
    EXPECT_EQ(s.GetInt("Coins"), 8);
    EXPECT_EQ(s.GetInt("LastSkin"), 2);
    EXPECT_EQ(s.GetFloat("LastFill"), 0.4f);
    EXPECT_EQ(s.GetInt("CurrentLevel"), 6);
    EXPECT_EQ(s.GetInt("Other"), 5);
    EXPECT_EQ(s.GetInt("Key0299"), 898);
}

const WriteFault kWriteFaults[] = {
    {"DiskFull", {FaultOp::Write, SQLITE_FULL}},
    {"WriteError", {FaultOp::Write, SQLITE_IOERR_WRITE}},
    {"SyncError", {FaultOp::Sync, SQLITE_IOERR_FSYNC}},
    {"ReadError", {FaultOp::Read, SQLITE_IOERR_READ}},
    // In WAL mode the database file's lock is taken once, at open; another writer mid-run shows as
    // the WAL index's lock (the open table has the file lock's row).
    {"LockedWalIndex", {FaultOp::ShmLock, SQLITE_BUSY}},
    {"NoMemory", {FaultOp::Write, SQLITE_IOERR_NOMEM}},
};

INSTANTIATE_TEST_SUITE_P(Table, StoreFaultDuringWrites, ::testing::ValuesIn(kWriteFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// --- a real full disk: a 256 KiB tmpfs, mounted in a private mount namespace (root only) ---

void FillDisk(const fs::path& filler) {
    std::ofstream out(filler, std::ios::binary);
    std::string chunk(4096, 'x');
    for (int i = 0; i < 1024 && out; ++i) out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    out.close();
    // The last few hundred bytes.
    for (std::size_t n = 512; n > 0; n /= 2) {
        std::ofstream more(filler, std::ios::binary | std::ios::app);
        while (more.write(chunk.data(), static_cast<std::streamsize>(n)) && more.flush()) {
        }
    }
}

TEST(StoreCircumstance, RealFullDiskAtOpenKeepsTheSaveAndTheNextStartShowsIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a tiny tmpfs (the fault table covers this)";
    TempDir dir;
    const fs::path mnt = dir.path() / "disk";
    fs::create_directory(mnt);
    std::string result = test::RunInChild(
        [&]() -> std::string {
            if (::unshare(CLONE_NEWNS) != 0) return "skip: unshare: " + std::string(std::strerror(errno));
            if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return "skip: private mounts: " + std::string(std::strerror(errno));
            if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=256k,mode=0700") != 0)
                return "skip: mount tmpfs: " + std::string(std::strerror(errno));
            const fs::path data = mnt / "munch";
            {
                Store s(data, [](LogLevel, const std::string&) {});
                s.Transaction([&] {
                    s.SetInt("CurrentLevel", 7);
                    s.SetInt("Coins", 1234);
                });
            }
            FillDisk(mnt / "filler");
            std::string out;
            {
                LogCapture log;
                Store s(data, log.sink());
                if (log.problems() != 1) return "expected one warning at open, got: " + log.all();
                if (!MovedAsideFiles(data).empty()) return "moved aside: " + MovedAsideFiles(data);
                if (s.GetInt("CurrentLevel") != 7 || s.GetInt("Coins") != 1234)
                    return "stored values not read on the full disk: " + log.all();
                s.SetInt("Coins", 1300);  // kept in memory while the disk is full
                fs::remove(mnt / "filler");
                s.SetInt("CurrentLevel", 8);  // space again: both go out
                if (!s.allWritten()) return "not written once space was freed: " + log.all();
            }
            LogCapture log;
            Store s(data, log.sink());
            if (log.problems() != 0) return "next start reports trouble: " + log.all();
            if (s.GetInt("CurrentLevel") != 8 || s.GetInt("Coins") != 1300)
                return "next start shows CurrentLevel " + std::to_string(s.GetInt("CurrentLevel")) +
                       ", Coins " + std::to_string(s.GetInt("Coins"));
            return "";
        },
        false);
    if (result.rfind("skip: ", 0) == 0) GTEST_SKIP() << result;
    EXPECT_EQ(result, "");
}

}  // namespace
}  // namespace munch
