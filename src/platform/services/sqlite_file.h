// One SQLite database file of the device services (the store, the event log): opens it in WAL mode
// with synchronous=FULL on every connection, checks it (quick_check, expected table and columns),
// and tells damage from circumstance. A damaged file (SQLite says CORRUPT or NOTADB, quick_check
// completes and reports damage, or it is another program's file) is moved aside with its -wal and
// -shm so the game starts afresh with one warning; the rows that can still be read are handed to
// the owner first. Anything else (a full disk, an I/O error, a lock held too long, a read-only file
// or folder, no memory) leaves the file where it is: its rows are read, read-only if need be, and
// the owner retries the open before each write until it works.
// Internal to platform/services; no game code includes it.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/services/service_log.h"

struct sqlite3;
struct sqlite3_stmt;

namespace munch::detail {

struct SqliteSchema {
    std::string subsystem;             // message prefix: "store", "events"
    std::string table;                 // the table the owner reads and writes
    std::vector<std::string> columns;  // its columns, in order
    std::string createSql;             // creates the table in a new file
};

struct SqliteOptions {
    int busyTimeoutMs = 500;     // how long a statement waits for another process's lock
    long long maxPageCount = 0;  // cap on the file's pages (0 = SQLite's default); tests fill it
    // Hold an advisory lock (flock) on the file for the object's life, so a second process with the
    // same option refuses the file (InUse). The kernel drops it at any exit, SIGKILL included.
    bool lockFile = false;
};

enum class SqliteState {
    Open,        // the connection is live
    Waiting,     // the file stays in place, its rows were read; writing is retried (Retry) later
    MemoryOnly,  // the folder or the file cannot be used for this run; the file is never written
    InUse,       // another live process holds the file's lock: nothing was opened or read
};

class SqliteFile {
  public:
    using RowFn = std::function<void(sqlite3_stmt*)>;

    SqliteFile(std::filesystem::path file, SqliteSchema schema, ServiceLogSink sink, SqliteOptions options);
    ~SqliteFile();
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    // First open. `loadSql` selects what the owner keeps in memory; `onRow` sees each row, including
    // the readable rows of a file that is then moved aside (see movedAside()) or left in place.
    SqliteState Open(const std::string& loadSql, const RowFn& onRow);
    // Another try while Waiting; says nothing while the trouble lasts. `onRow` sees the file's rows
    // again once it opens.
    SqliteState Retry(const std::string& loadSql, const RowFn& onRow);
    // Copies the write-ahead file into the database and truncates it (at level ends and exit).
    // Returns the SQLite result code; SQLITE_BUSY while a reader holds an old snapshot.
    int Checkpoint();

    SqliteState state() const { return state_; }
    sqlite3* db() const { return db_; }
    const std::filesystem::path& path() const { return file_; }
    const std::string& subsystem() const { return schema_.subsystem; }
    // True when the last Open/Retry moved a bad file aside: rows seen before that are not in the new file.
    bool movedAside() const { return movedAside_; }

    // A prepared statement cached in `slot`, finalized when the connection closes.
    sqlite3_stmt* Statement(int slot, const char* sql);
    // Runs SQL with no result rows; returns the SQLite result code.
    int Exec(const char* sql);
    // Steps a cached statement once and resets it for its next use; returns the step's result code.
    // A null statement (its prepare failed) returns the connection's error, never SQLITE_OK.
    int Step(sqlite3_stmt* statement);
    // The connection's last error message, or SQLite's text for `rc`.
    std::string ErrorText(int rc) const;

    // Diagnostics of the live connection ("" / -1 when none).
    std::string JournalMode() const;
    int Synchronous() const;

    void Warn(const std::string& message) const { sink_(LogLevel::Warning, message); }
    void Error(const std::string& message) const { sink_(LogLevel::Error, message); }
    void Info(const std::string& message) const { sink_(LogLevel::Info, message); }

  private:
    // Damaged: the file is not a sound file of ours. Circumstance: it may be, but cannot be used now.
    enum class Verdict { Ok, Damaged, Circumstance };
    struct Attempt {
        Verdict verdict;
        std::string reason;
        bool loaded = false;  // every row was handed to onRow (or there were none to hand)
    };
    enum class LockResult { Held, InUse, Unavailable };

    SqliteState OpenLoop(const std::string& loadSql, const RowFn& onRow, bool quiet);
    Attempt TryOpen(const std::string& loadSql, const RowFn& onRow, int* rowsSeen);
    Attempt Classify(int rc, const std::string& what) const;
    Attempt CheckSchema(bool* needsTable);
    Attempt CreateTable();
    bool MoveAside(const std::string& reason, int rowsKept);
    bool LoadReadOnly(const std::string& loadSql, const RowFn& onRow);
    LockResult TakeLock();
    void Close();

    std::filesystem::path file_;
    SqliteSchema schema_;
    ServiceLogSink sink_;
    SqliteOptions options_;
    sqlite3* db_ = nullptr;
    std::vector<sqlite3_stmt*> statements_;
    SqliteState state_ = SqliteState::MemoryOnly;
    bool movedAside_ = false;
    int lockFd_ = -1;          // the flock on file_ (lockFile); closed only after the connection
    std::string lockProblem_;  // why no lock could be had, when not because of a holder
};

// The data folder: missing folders are made 0700 (XDG base directory rules); existing ones are left
// as they are. Returns false with `error` set when it cannot be made.
bool MakeDataFolder(const std::filesystem::path& dir, std::string* error);

// 'MNCH': marks files written by this game, so another program's database is told apart.
inline constexpr int kMunchApplicationId = 0x4D4E4348;

}  // namespace munch::detail
