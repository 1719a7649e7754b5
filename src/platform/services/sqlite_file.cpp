// Opening, checking and moving aside the services' SQLite files. SQLite opens lazily: garbage fails
// only at the first statement (NOTADB), a truncated file with CORRUPT, and overwritten pages show
// only in quick_check, so every open runs the pragmas, quick_check and a schema check before use.
#include "platform/services/sqlite_file.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <system_error>

namespace munch::detail {

namespace fs = std::filesystem;

namespace {

std::string Quote(const fs::path& p) {
    return "'" + p.string() + "'";
}

// A file: URI for read-only opens; SQLite wants '?', '#' and '%' escaped in the path.
std::string FileUri(const fs::path& p, const char* query) {
    std::string uri = "file:";
    for (char c : p.string()) {
        if (c == '?' || c == '#' || c == '%') {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
            uri += buf;
        } else {
            uri += c;
        }
    }
    return uri + "?" + query;
}

// Creating and removing a file is the only honest test: access(W_OK) says yes to root on a
// read-only mount and says nothing about a full inode table.
bool ProbeWritable(const fs::path& dir, std::string* why) {
    fs::path probe = dir / (".munch-write-probe-" + std::to_string(::getpid()));
    for (int tries = 0; tries < 2; ++tries) {
        int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.c_str());
            return true;
        }
        if (errno != EEXIST) break;
        ::unlink(probe.c_str());  // left by an earlier process with our pid
    }
    *why = std::strerror(errno);
    return false;
}

std::string TimeStamp() {
    std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

bool Exists(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

fs::path WithSuffix(const fs::path& p, const char* suffix) {
    return fs::path(p.string() + suffix);
}

}  // namespace

SqliteFile::SqliteFile(fs::path file, SqliteSchema schema, ServiceLogSink sink, SqliteOptions options)
    : file_(std::move(file)), schema_(std::move(schema)), sink_(std::move(sink)), options_(options) {
    if (!sink_) sink_ = StderrServiceLog();
}

SqliteFile::~SqliteFile() {
    Close();
    // Only now: closing any descriptor of the file drops this process's POSIX locks on it, SQLite's too.
    if (lockFd_ >= 0) ::close(lockFd_);
}

void SqliteFile::Close() {
    for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
    statements_.clear();
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

sqlite3_stmt* SqliteFile::Statement(int slot, const char* sql) {
    if (!db_) return nullptr;
    if (slot >= static_cast<int>(statements_.size())) statements_.resize(slot + 1, nullptr);
    if (!statements_[slot]) {
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statements_[slot], nullptr) !=
            SQLITE_OK) {
            statements_[slot] = nullptr;
        }
    }
    return statements_[slot];
}

int SqliteFile::Exec(const char* sql) {
    if (!db_) return SQLITE_MISUSE;
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
}

int SqliteFile::Step(sqlite3_stmt* statement) {
    if (!statement) return db_ && sqlite3_errcode(db_) != SQLITE_OK ? sqlite3_errcode(db_) : SQLITE_ERROR;
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    return rc;
}

std::string SqliteFile::ErrorText(int rc) const {
    if (db_ && sqlite3_errcode(db_) != SQLITE_OK) return sqlite3_errmsg(db_);
    return sqlite3_errstr(rc);
}

std::string SqliteFile::JournalMode() const {
    if (!db_) return "";
    sqlite3_stmt* s = nullptr;
    std::string mode;
    if (sqlite3_prepare_v2(db_, "PRAGMA journal_mode", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW) {
        mode = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    }
    sqlite3_finalize(s);
    return mode;
}

int SqliteFile::Synchronous() const {
    if (!db_) return -1;
    sqlite3_stmt* s = nullptr;
    int level = -1;
    if (sqlite3_prepare_v2(db_, "PRAGMA synchronous", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW) {
        level = sqlite3_column_int(s, 0);
    }
    sqlite3_finalize(s);
    return level;
}

SqliteState SqliteFile::Open(const std::string& loadSql, const RowFn& onRow) {
    movedAside_ = false;
    const fs::path dir = file_.parent_path();
    std::string why;
    if (!MakeDataFolder(dir, &why)) {
        Error(schema_.subsystem + ": cannot create the data folder " + Quote(dir) + " (" + why +
              "); progress is kept in memory for this run only");
        return state_ = SqliteState::MemoryOnly;
    }
    if (options_.lockFile && TakeLock() == LockResult::InUse) return state_ = SqliteState::InUse;
    if (!ProbeWritable(dir, &why)) {
        if (LoadReadOnly(loadSql, onRow)) {
            Warn(schema_.subsystem + ": the data folder " + Quote(dir) + " cannot be written (" + why +
                 "); the values stored there are read, and changes are kept in memory and written once "
                 "it can be written");
            return state_ = SqliteState::Waiting;
        }
        Error(schema_.subsystem + ": the data folder " + Quote(dir) + " cannot be written (" + why +
              ") and " + Quote(file_) +
              " cannot be read; it is left untouched and progress is kept in memory for this run only");
        return state_ = SqliteState::MemoryOnly;
    }
    state_ = OpenLoop(loadSql, onRow, false);
    if (state_ == SqliteState::Open && !lockProblem_.empty()) {
        Warn(schema_.subsystem + ": cannot lock " + Quote(file_) + " (" + lockProblem_ +
             "); a second game started on this data folder would not be refused");
    }
    return state_;
}

SqliteState SqliteFile::Retry(const std::string& loadSql, const RowFn& onRow) {
    movedAside_ = false;
    if (state_ != SqliteState::Waiting) return state_;
    std::string why;
    if (!ProbeWritable(file_.parent_path(), &why)) return state_;
    if (options_.lockFile && lockFd_ < 0 && TakeLock() == LockResult::InUse) {
        Error(schema_.subsystem + ": another game took " + Quote(file_) +
              " while it could not be written; this run's changes are kept in memory only");
        return state_ = SqliteState::MemoryOnly;
    }
    return state_ = OpenLoop(loadSql, onRow, true);
}

int SqliteFile::Checkpoint() {
    if (!db_ || state_ != SqliteState::Open) return SQLITE_MISUSE;
    // Never wait at a level end: a reader holding an old snapshot only postpones the truncation.
    sqlite3_busy_timeout(db_, 0);
    const int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(db_, options_.busyTimeoutMs);
    return rc;
}

SqliteFile::LockResult SqliteFile::TakeLock() {
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
    lockProblem_.clear();
    // A read-only descriptor is enough for flock, so a read-only file is locked too. O_NONBLOCK keeps
    // a FIFO at the path from blocking the open.
    // The mode SQLite would give it (the folder is private already).
    int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0 && errno == EEXIST) fd = ::open(file_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        lockProblem_ = std::strerror(errno);
        return LockResult::Unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) return LockResult::InUse;
        lockProblem_ = std::strerror(err);
        return LockResult::Unavailable;
    }
    lockFd_ = fd;
    return LockResult::Held;
}

SqliteState SqliteFile::OpenLoop(const std::string& loadSql, const RowFn& onRow, bool quiet) {
    // Two bad files in a row (the fresh one included) mean something beyond one damaged file.
    for (int round = 0; round < 3; ++round) {
        std::error_code ec;
        fs::file_status st = fs::symlink_status(file_, ec);
        if (st.type() != fs::file_type::not_found && st.type() != fs::file_type::regular &&
            st.type() != fs::file_type::symlink) {
            const char* what = st.type() == fs::file_type::directory ? "is a folder, not a database file"
                                                                     : "is not a regular file";
            if (!MoveAside(what, 0)) return SqliteState::MemoryOnly;
            continue;
        }
        // SQLite deletes a -wal it finds beside a file that is not a WAL database when it closes it;
        // a hard link keeps that -wal so it can be moved aside with its file.
        const fs::path wal = WithSuffix(file_, "-wal"), keep = WithSuffix(file_, "-wal.keep");
        fs::remove(keep, ec);
        bool kept = false;
        if (Exists(wal)) {
            fs::create_hard_link(wal, keep, ec);
            kept = !ec;
        }
        int rowsSeen = 0;
        Attempt a = TryOpen(loadSql, onRow, &rowsSeen);
        if (a.verdict == Verdict::Damaged) Close();
        if (kept && a.verdict == Verdict::Damaged && !Exists(wal)) {
            fs::rename(keep, wal, ec);
        } else if (kept) {
            fs::remove(keep, ec);
        }
        switch (a.verdict) {
            case Verdict::Ok:
                // An empty file is an empty database to SQLite, and what the lock leaves when a
                // game is killed before its first write: no news.
                return SqliteState::Open;
            case Verdict::Damaged:
                Close();
                if (!MoveAside(a.reason, rowsSeen)) return SqliteState::MemoryOnly;
                continue;
            case Verdict::Circumstance:
                Close();
                if (quiet) return SqliteState::Waiting;  // its rows were read at the first open
                if (a.loaded || LoadReadOnly(loadSql, onRow)) {
                    Warn(schema_.subsystem + ": cannot open " + Quote(file_) + " for writing (" + a.reason +
                         "); the file is left in place and the values in it are read; changes are kept in "
                         "memory and written once it works again");
                    return SqliteState::Waiting;
                }
                // Writing values made from defaults over a file that could not be read would lose it.
                Error(schema_.subsystem + ": cannot read " + Quote(file_) + " (" + a.reason +
                      "); the file is left untouched and progress is kept in memory for this run only");
                return SqliteState::MemoryOnly;
        }
    }
    Error(schema_.subsystem + ": " + Quote(file_) +
          " keeps failing after being replaced; progress is kept in memory for this run only");
    return SqliteState::MemoryOnly;
}

SqliteFile::Attempt SqliteFile::Classify(int rc, const std::string& what) const {
    std::string reason = what + ": " + ErrorText(rc);
    switch (rc & 0xff) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            return {Verdict::Damaged, reason};
        default:
            // Full, I/O error, busy, read-only, permission, no memory: the file may well be sound.
            return {Verdict::Circumstance, reason};
    }
}

SqliteFile::Attempt SqliteFile::TryOpen(const std::string& loadSql, const RowFn& onRow, int* rowsSeen) {
    Close();
    int rc = sqlite3_open_v2(
        file_.c_str(), &db_,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE, nullptr);
    if (rc != SQLITE_OK) return Classify(rc, "open");
    sqlite3_busy_timeout(db_, options_.busyTimeoutMs);
    // SQLite silently falls back to read-only when the file (not the folder) denies writing.
    const bool readOnly = sqlite3_db_readonly(db_, "main") == 1;

    // synchronous is per connection: FULL syncs the WAL on every commit, so a returned write survives.
    if ((rc = Exec("PRAGMA synchronous=FULL")) != SQLITE_OK) return Classify(rc, "setting synchronous");
    if (options_.maxPageCount > 0) {
        std::string sql = "PRAGMA max_page_count=" + std::to_string(options_.maxPageCount);
        if ((rc = Exec(sql.c_str())) != SQLITE_OK) return Classify(rc, "setting max_page_count");
    }

    // quick_check is the first statement that reads the file: garbage fails here with NOTADB.
    // Nothing is written before the checks pass, so a file that is moved aside is moved as found.
    // A check that stops with an error (a full disk, an I/O error) has found nothing wrong.
    sqlite3_stmt* s = nullptr;
    std::string firstProblem;
    rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &s, nullptr);
    while (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
        std::string line = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        if (line != "ok" && firstProblem.empty()) firstProblem = line;
        rc = SQLITE_OK;
    }
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE && rc != SQLITE_OK) return Classify(rc, "checking integrity");

    bool needsTable = false;
    Attempt schema = CheckSchema(&needsTable);
    if (schema.verdict != Verdict::Ok) return schema;

    // Load; for a file that failed quick_check this keeps what can still be read before moving it.
    if (!needsTable) {
        rc = sqlite3_prepare_v2(db_, loadSql.c_str(), -1, &s, nullptr);
        while (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
            onRow(s);
            ++*rowsSeen;
            rc = SQLITE_OK;
        }
        sqlite3_finalize(s);
    }
    if (!firstProblem.empty()) return {Verdict::Damaged, "it fails the integrity check: " + firstProblem};
    if (!needsTable && rc != SQLITE_DONE && rc != SQLITE_OK) return Classify(rc, "reading");
    if (readOnly) return {Verdict::Circumstance, "the file cannot be written", true};

    Attempt wal = [&]() -> Attempt {
        rc = sqlite3_prepare_v2(db_, "PRAGMA journal_mode=WAL", -1, &s, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_step(s);
        if (rc != SQLITE_ROW) {
            sqlite3_finalize(s);
            return Classify(rc, "setting journal_mode");
        }
        std::string mode = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
        if (mode != "wal")
            return {Verdict::Circumstance, "journal_mode stays '" + mode + "' instead of 'wal'"};
        // The write-ahead file stays small: checkpoints every ~800 KiB and truncation to 1 MiB.
        Exec("PRAGMA wal_autocheckpoint=200");
        Exec("PRAGMA journal_size_limit=1048576");
        return needsTable ? CreateTable() : Attempt{Verdict::Ok, ""};
    }();
    wal.loaded = true;
    return wal;
}

SqliteFile::Attempt SqliteFile::CreateTable() {
    // Another process may create it first: IF NOT EXISTS inside one immediate transaction (which waits
    // for the busy timeout) makes the creation idempotent, and the layout is checked again after it.
    std::string sql = "BEGIN IMMEDIATE; " + schema_.createSql +
                      "; PRAGMA application_id=" + std::to_string(kMunchApplicationId) + "; COMMIT;";
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        Attempt a = Classify(rc, "creating table '" + schema_.table + "'");
        if (!sqlite3_get_autocommit(db_)) Exec("ROLLBACK");
        return a;
    }
    bool needsTable = false;
    Attempt again = CheckSchema(&needsTable);
    if (again.verdict == Verdict::Ok && needsTable)
        return {Verdict::Circumstance, "table '" + schema_.table + "' is still missing after creating it"};
    return again;
}

SqliteFile::Attempt SqliteFile::CheckSchema(bool* needsTable) {
    *needsTable = false;
    std::vector<std::string> tables;
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(
        db_, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name",
        -1, &s, nullptr);
    while (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
        tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        rc = SQLITE_OK;
    }
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE && rc != SQLITE_OK) return Classify(rc, "reading the schema");

    int appId = 0;
    if (sqlite3_prepare_v2(db_, "PRAGMA application_id", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW) {
        appId = sqlite3_column_int(s, 0);
    }
    sqlite3_finalize(s);
    if (appId != 0 && appId != kMunchApplicationId) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "it belongs to another program (application_id 0x%08X)",
                      static_cast<unsigned>(appId));
        return {Verdict::Damaged, buf};
    }

    bool ours = false;
    for (const auto& t : tables) ours = ours || t == schema_.table;
    if (!ours) {
        if (!tables.empty()) {
            std::string list;
            for (const auto& t : tables) list += (list.empty() ? "" : ", ") + t;
            return {Verdict::Damaged,
                    "it holds another program's tables (" + list + "), expected '" + schema_.table + "'"};
        }
        *needsTable = true;
        return {Verdict::Ok, ""};
    }

    std::vector<std::string> columns;
    std::string info = "PRAGMA table_info(" + schema_.table + ")";
    rc = sqlite3_prepare_v2(db_, info.c_str(), -1, &s, nullptr);
    while (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
        columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
        rc = SQLITE_OK;
    }
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE && rc != SQLITE_OK) return Classify(rc, "reading the table layout");
    if (columns != schema_.columns) {
        auto join = [](const std::vector<std::string>& v) {
            std::string out;
            for (const auto& c : v) out += (out.empty() ? "" : ", ") + c;
            return out;
        };
        return {Verdict::Damaged, "its table '" + schema_.table + "' has columns (" + join(columns) +
                                      "), expected (" + join(schema_.columns) + ")"};
    }
    return {Verdict::Ok, ""};
}

bool SqliteFile::MoveAside(const std::string& reason, int rowsKept) {
    Close();
    const fs::path dir = file_.parent_path();
    const std::string base = file_.filename().string() + ".bad-" + TimeStamp();
    fs::path target = dir / base;
    for (int n = 2;
         Exists(target) || Exists(WithSuffix(target, "-wal")) || Exists(WithSuffix(target, "-shm")); ++n) {
        target = dir / (base + "-" + std::to_string(n));
    }
    std::error_code ec;
    if (Exists(file_)) fs::rename(file_, target, ec);
    // The -wal and -shm belong to the bad file: left behind, SQLite would replay them into the fresh one.
    for (const char* suffix : {"-wal", "-shm"}) {
        if (ec) break;
        if (Exists(WithSuffix(file_, suffix)))
            fs::rename(WithSuffix(file_, suffix), WithSuffix(target, suffix), ec);
    }
    if (ec) {
        Error(schema_.subsystem + ": " + Quote(file_) + " cannot be used (" + reason +
              ") and cannot be moved aside (" + ec.message() +
              "); progress is kept in memory for this run only");
        return false;
    }
    // The lock went with the old file; the fresh one is locked before SQLite creates it.
    if (options_.lockFile && TakeLock() == LockResult::InUse) {
        Error(schema_.subsystem + ": " + Quote(file_) + " cannot be used (" + reason +
              "); moved it aside to '" + target.filename().string() +
              "', but another game took the fresh file; progress is kept in memory for this run only");
        return false;
    }
    std::string kept;
    if (rowsKept > 0) kept = "; " + std::to_string(rowsKept) + " readable entries were carried over";
    Warn(schema_.subsystem + ": " + Quote(file_) + " cannot be used (" + reason + "); moved it aside to '" +
         target.filename().string() + "' and started a fresh one" + kept);
    movedAside_ = true;
    return true;
}

bool SqliteFile::LoadReadOnly(const std::string& loadSql, const RowFn& onRow) {
    if (!Exists(file_)) return true;  // nothing stored yet: nothing to miss
    std::error_code ec;
    const auto walSize = fs::file_size(WithSuffix(file_, "-wal"), ec);
    const bool walHoldsWrites = !ec && walSize > 0;
    // mode=ro reads like any reader but needs a usable -shm. A full disk cannot grow one; a
    // read-write connection in exclusive locking mode keeps the WAL index in its own memory instead
    // (the folder's lock says no other game reads beside it). immutable=1 ignores the -wal, so it
    // is used only when there is none to miss.
    struct Way {
        const char* query;
        int flags;
        bool exclusive;
    };
    const Way ways[] = {{"mode=ro", SQLITE_OPEN_READONLY, false},
                        {"mode=rw", SQLITE_OPEN_READWRITE, true},
                        {"immutable=1", SQLITE_OPEN_READONLY, false}};
    bool loaded = false;
    for (const Way& way : ways) {
        if (loaded) break;
        if (way.query[0] == 'i' && walHoldsWrites) continue;
        Close();
        std::string uri = FileUri(file_, way.query);
        if (sqlite3_open_v2(uri.c_str(), &db_, way.flags | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK) {
            continue;
        }
        sqlite3_busy_timeout(db_, options_.busyTimeoutMs);
        Exec("PRAGMA query_only=1");
        if (way.exclusive && Exec("PRAGMA locking_mode=EXCLUSIVE") != SQLITE_OK) continue;
        bool needsTable = false;
        if (CheckSchema(&needsTable).verdict != Verdict::Ok) continue;
        if (needsTable) {
            // No tables: nothing stored, if the file is empty indeed; else this way saw too little.
            loaded = fs::file_size(file_, ec) == 0 && !ec;
            continue;
        }
        sqlite3_stmt* s = nullptr;
        int rc = sqlite3_prepare_v2(db_, loadSql.c_str(), -1, &s, nullptr);
        while (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
            onRow(s);
            rc = SQLITE_OK;
        }
        sqlite3_finalize(s);
        loaded = rc == SQLITE_DONE;
    }
    Close();
    return loaded;
}

bool MakeDataFolder(const fs::path& dir, std::string* error) {
    if (dir.empty()) return true;
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return true;
    fs::path partial;
    for (const fs::path& part : dir) {
        partial /= part;
        if (fs::is_directory(partial, ec)) continue;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            *error = std::strerror(errno);
            return false;
        }
        if (!fs::is_directory(partial, ec)) {
            *error = "'" + partial.string() + "' is not a folder";
            return false;
        }
    }
    return true;
}

}  // namespace munch::detail
