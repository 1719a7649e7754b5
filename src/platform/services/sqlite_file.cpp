// Opening, checking and moving aside the services' SQLite files. SQLite opens lazily: garbage fails
// only at the first statement (NOTADB), a truncated file with CORRUPT, and overwritten pages show
// only in quick_check, so every open runs the pragmas, quick_check and a schema check before use.
#include "platform/services/sqlite_file.h"

#include <fcntl.h>
#include <sqlite3.h>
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
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        Error(schema_.subsystem + ": cannot create the data folder " + Quote(dir) + " (" + ec.message() +
              "); progress is kept in memory for this run only");
        return state_ = SqliteState::MemoryOnly;
    }
    std::string why;
    if (!ProbeWritable(dir, &why)) {
        Error(schema_.subsystem + ": the data folder " + Quote(dir) + " cannot be written (" + why +
              "); values already stored are read, and changes are kept in memory for this run only");
        LoadReadOnly(loadSql, onRow);
        return state_ = SqliteState::MemoryOnly;
    }
    return state_ = OpenLoop(loadSql, onRow, false);
}

SqliteState SqliteFile::Retry(const std::string& loadSql, const RowFn& onRow) {
    movedAside_ = false;
    if (state_ == SqliteState::Open) return state_;
    return state_ = OpenLoop(loadSql, onRow, true);
}

SqliteState SqliteFile::OpenLoop(const std::string& loadSql, const RowFn& onRow, bool quietWhileLocked) {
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
        bool wasEmpty = false;
        if (st.type() == fs::file_type::regular && fs::file_size(file_, ec) == 0 && !ec) {
            std::error_code walEc;
            auto walSize = fs::file_size(WithSuffix(file_, "-wal"), walEc);
            wasEmpty = walEc || walSize == 0;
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
        if (a.verdict == Verdict::Bad) Close();
        if (kept && a.verdict == Verdict::Bad && !Exists(wal)) {
            fs::rename(keep, wal, ec);
        } else if (kept) {
            fs::remove(keep, ec);
        }
        switch (a.verdict) {
            case Verdict::Ok:
                if (wasEmpty) {
                    Warn(schema_.subsystem + ": " + Quote(file_) +
                         " was an empty file (0 bytes); started a fresh one in its place");
                }
                return SqliteState::Open;
            case Verdict::Busy:
                Close();
                if (!quietWhileLocked) {
                    Warn(schema_.subsystem + ": " + Quote(file_) + " is locked by another process (" +
                         a.reason +
                         "); the file is left untouched, changes are kept in memory and written once it is "
                         "free");
                }
                return SqliteState::Locked;
            case Verdict::Bad:
                Close();
                if (!MoveAside(a.reason, rowsSeen)) return SqliteState::MemoryOnly;
                continue;
            case Verdict::Fatal:
                Close();
                Error(schema_.subsystem + ": cannot use " + Quote(file_) + " (" + a.reason +
                      "); progress is kept in memory for this run only");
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
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return {Verdict::Busy, reason};
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
        case SQLITE_FORMAT:
        case SQLITE_IOERR:
        case SQLITE_READONLY:
        case SQLITE_PERM:
            return {Verdict::Bad, reason};
        case SQLITE_CANTOPEN:
            // An existing file we cannot open is unreadable; a missing one means the folder failed us.
            return {Exists(file_) ? Verdict::Bad : Verdict::Fatal, reason};
        default:
            return {Verdict::Fatal, reason};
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
    if (sqlite3_db_readonly(db_, "main") == 1) {
        Attempt bad{Verdict::Bad, "the file cannot be written"};
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, loadSql.c_str(), -1, &s, nullptr) == SQLITE_OK) {
            while (sqlite3_step(s) == SQLITE_ROW) {
                onRow(s);
                ++*rowsSeen;
            }
        }
        sqlite3_finalize(s);
        return bad;
    }

    // synchronous is per connection: FULL syncs the WAL on every commit, so a returned write survives.
    if ((rc = Exec("PRAGMA synchronous=FULL")) != SQLITE_OK) return Classify(rc, "setting synchronous");
    if (options_.maxPageCount > 0) {
        std::string sql = "PRAGMA max_page_count=" + std::to_string(options_.maxPageCount);
        if ((rc = Exec(sql.c_str())) != SQLITE_OK) return Classify(rc, "setting max_page_count");
    }

    // quick_check is the first statement that reads the file: garbage fails here with NOTADB.
    // Nothing is written before the checks pass, so a file that is moved aside is moved as found.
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

    if (firstProblem.empty()) {
        rc = sqlite3_prepare_v2(db_, "PRAGMA journal_mode=WAL", -1, &s, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_step(s);
        if (rc != SQLITE_ROW) {
            sqlite3_finalize(s);
            return Classify(rc, "setting journal_mode");
        }
        std::string mode = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
        if (mode != "wal") return {Verdict::Fatal, "journal_mode stays '" + mode + "' instead of 'wal'"};
        if (needsTable) {
            Attempt made = CreateTable();
            if (made.verdict != Verdict::Ok) return made;
        }
    }

    // Load; for a file that failed quick_check this keeps what can still be read before moving it.
    rc = sqlite3_prepare_v2(db_, loadSql.c_str(), -1, &s, nullptr);
    while (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
        onRow(s);
        ++*rowsSeen;
        rc = SQLITE_OK;
    }
    sqlite3_finalize(s);
    if (!firstProblem.empty()) return {Verdict::Bad, "it fails the integrity check: " + firstProblem};
    if (rc != SQLITE_DONE && rc != SQLITE_OK) return Classify(rc, "reading");
    return {Verdict::Ok, ""};
}

SqliteFile::Attempt SqliteFile::CreateTable() {
    std::string sql = "BEGIN IMMEDIATE; " + schema_.createSql +
                      "; PRAGMA application_id=" + std::to_string(kMunchApplicationId) + "; COMMIT;";
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        Attempt a = Classify(rc, "creating table '" + schema_.table + "'");
        Exec("ROLLBACK");
        return a;
    }
    return {Verdict::Ok, ""};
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
        return {Verdict::Bad, buf};
    }

    bool ours = false;
    for (const auto& t : tables) ours = ours || t == schema_.table;
    if (!ours) {
        if (!tables.empty()) {
            std::string list;
            for (const auto& t : tables) list += (list.empty() ? "" : ", ") + t;
            return {Verdict::Bad,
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
        return {Verdict::Bad, "its table '" + schema_.table + "' has columns (" + join(columns) +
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
    std::string kept;
    if (rowsKept > 0) kept = "; " + std::to_string(rowsKept) + " readable entries were carried over";
    Warn(schema_.subsystem + ": " + Quote(file_) + " cannot be used (" + reason + "); moved it aside to '" +
         target.filename().string() + "' and started a fresh one" + kept);
    movedAside_ = true;
    return true;
}

void SqliteFile::LoadReadOnly(const std::string& loadSql, const RowFn& onRow) {
    if (!Exists(file_)) return;
    // A WAL file in a read-only folder may not open normally; immutable=1 reads the main file as it is.
    for (const char* query : {"mode=ro", "immutable=1"}) {
        Close();
        std::string uri = FileUri(file_, query);
        if (sqlite3_open_v2(uri.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            continue;
        }
        sqlite3_busy_timeout(db_, options_.busyTimeoutMs);
        bool needsTable = false;
        if (CheckSchema(&needsTable).verdict != Verdict::Ok || needsTable) continue;
        sqlite3_stmt* s = nullptr;
        int rc = sqlite3_prepare_v2(db_, loadSql.c_str(), -1, &s, nullptr);
        bool any = false;
        while (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
            onRow(s);
            any = true;
            rc = SQLITE_OK;
        }
        sqlite3_finalize(s);
        if (rc == SQLITE_DONE || any) break;
    }
    Close();
}

}  // namespace munch::detail
