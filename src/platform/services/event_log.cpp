// Event log file: one row per service call, appended in its own transaction.
#include "platform/services/event_log.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <random>

#include "platform/services/sqlite_file.h"

namespace munch {

namespace fs = std::filesystem;

namespace {

// Keeps service events in a memory list and copies that list into a SQLite table. Append adds to
// the list and calls WritePending, which retries a waiting file and then writes all events from
// written_ onward, plus the pruning, in one transaction. Only a commit moves written_, so a failed
// batch stays in memory for the next Append. ReadFile shares none of this state and opens its own
// read-only connection. The slots index SqliteFile's statement cache, so each must stay tied to
// one SQL text.
enum Slot { kInsert, kBegin, kCommit, kRollback, kPrune };

// The column list must match the CREATE TABLE text in names and order: the schema check compares
// it with the table's real layout, and a difference makes SqliteFile move the file aside as
// damaged.
detail::SqliteSchema EventSchema() {
    return {"events",
            "events",
            {"id", "unix_ms", "run_id", "service", "name", "status", "label"},
            "CREATE TABLE IF NOT EXISTS events(id INTEGER PRIMARY KEY, unix_ms INTEGER NOT NULL, run_id TEXT "
            "NOT NULL, "
            "service TEXT NOT NULL, name TEXT NOT NULL, status TEXT NOT NULL, label TEXT NOT NULL)"};
}

// Nothing is loaded at open: the log is only appended to. The statement still has to read the
// table, so a damaged file is found at open rather than at the first event.
const std::string kProbeSql = "SELECT id FROM events ORDER BY id DESC LIMIT 1";

// The clock is mixed in because random_device may be deterministic on some platforms. Zero padding
// gives ids a fixed 16 digits, so 0x2a becomes 000000000000002a.
std::string NewRunId() {
    std::random_device rd;
    std::uint64_t v = (static_cast<std::uint64_t>(rd()) << 32) ^ rd() ^
                      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

// SQL NULL becomes an empty string. The byte count is asked for after the text, since fetching the
// text may convert the value, and it keeps embedded zero bytes.
std::string ColumnText(sqlite3_stmt* s, int col) {
    const unsigned char* t = sqlite3_column_text(s, col);
    return t ? std::string(reinterpret_cast<const char*>(t),
                           static_cast<std::size_t>(sqlite3_column_bytes(s, col)))
             : std::string();
}

}  // namespace

EventLog::EventLog(fs::path dataDir, ServiceLogSink sink, std::int64_t maxRows)
    : sink_(sink ? std::move(sink) : StderrServiceLog()), runId_(NewRunId()), maxRows_(maxRows) {
    // file_ stays null here, which is how the other methods recognise a memory-only log.
    if (dataDir.empty()) return;
    path_ = std::move(dataDir);
    path_ /= kFileName;
    file_ = std::make_unique<detail::SqliteFile>(path_, EventSchema(), sink_, detail::SqliteOptions{});
    file_->Open(kProbeSql, [](sqlite3_stmt*) {});
    if (file_->state() == detail::SqliteState::Waiting) faultReported_ = true;  // the open said so
}

EventLog::~EventLog() {
    Checkpoint();
}

void EventLog::Checkpoint() {
    // The result is dropped because a checkpoint that cannot finish loses nothing: committed rows
    // stay in the write-ahead file.
    if (file_) file_->Checkpoint();
}

bool EventLog::persistent() const {
    // A waiting file counts as persistent, since held events can still reach it later.
    return file_ && file_->state() != detail::SqliteState::MemoryOnly;
}

void EventLog::Append(std::string_view service, std::string_view name, std::string_view status,
                      std::string_view label) {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    // The event joins the list before any write is tried, so it is there even if the write fails;
    // SocialSdk reads events().back() right after Append.
    events_.push_back(ServiceEvent{std::string(service), std::string(name), std::string(status),
                                   std::string(label),
                                   std::chrono::duration_cast<std::chrono::milliseconds>(now).count()});
    WritePending();
}

void EventLog::WritePending() {
    if (!file_) {
        written_ = events_.size();  // memory-only log: nothing waits
        return;
    }
    // Retry may change the state, so it is read again below. Returning there leaves written_ alone
    // and the events queued.
    if (file_->state() == detail::SqliteState::Waiting) file_->Retry(kProbeSql, [](sqlite3_stmt*) {});
    if (file_->state() != detail::SqliteState::Open) return;

    sqlite3* db = file_->db();
    // IMMEDIATE takes the write lock now, so a busy database fails before any row is inserted.
    // From here rc guards each further step.
    int rc = file_->Step(file_->Statement(kBegin, "BEGIN IMMEDIATE"));
    // With written_ at 3 and five events in the list, this inserts events 3 and 4.
    for (std::size_t i = written_; i < events_.size() && rc == SQLITE_DONE; ++i) {
        const ServiceEvent& e = events_[i];
        sqlite3_stmt* ins = file_->Statement(kInsert,
                                             "INSERT INTO events(unix_ms, run_id, service, name, status, "
                                             "label) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
        if (!ins) {
            // rc still holds SQLITE_DONE from the previous step; stepping null turns the failed
            // prepare into an error code, so the batch is not committed.
            rc = file_->Step(nullptr);
            break;
        }
        sqlite3_bind_int64(ins, 1, e.unixMs);
        sqlite3_bind_text(ins, 2, runId_.data(), static_cast<int>(runId_.size()), SQLITE_STATIC);
        sqlite3_bind_text(ins, 3, e.service.data(), static_cast<int>(e.service.size()), SQLITE_STATIC);
        sqlite3_bind_text(ins, 4, e.name.data(), static_cast<int>(e.name.size()), SQLITE_STATIC);
        sqlite3_bind_text(ins, 5, e.status.data(), static_cast<int>(e.status.size()), SQLITE_STATIC);
        sqlite3_bind_text(ins, 6, e.label.data(), static_cast<int>(e.label.size()), SQLITE_STATIC);
        rc = file_->Step(ins);
        // The bindings point straight into runId_ and the event's strings. Clearing them keeps the
        // cached statement from holding pointers that go stale when events_ grows.
        sqlite3_clear_bindings(ins);
    }
    // Ids only grow, so the newest maxRows rows are those within maxRows of the largest id.
    if (rc == SQLITE_DONE && maxRows_ > 0) {
        // With a largest id of 10005 and maxRows_ of 10000, ids up to 5 go and 6 to 10005 stay. A
        // maxRows_ of 0 or less turns pruning off.
        sqlite3_stmt* prune =
            file_->Statement(kPrune, "DELETE FROM events WHERE id <= (SELECT max(id) FROM events) - ?1");
        if (prune) sqlite3_bind_int64(prune, 1, maxRows_);
        rc = file_->Step(prune);
    }
    if (rc == SQLITE_DONE) rc = file_->Step(file_->Statement(kCommit, "COMMIT"));
    if (rc != SQLITE_DONE) {
        // Some SQLite errors end the transaction themselves, and ROLLBACK would then fail;
        // autocommit is off only while one is still open.
        if (!sqlite3_get_autocommit(db)) file_->Step(file_->Statement(kRollback, "ROLLBACK"));
        if (!faultReported_) {
            faultReported_ = true;
            sink_(LogLevel::Warning,
                  "events: cannot write to " + path_.string() + " (" + file_->ErrorText(rc) +
                      "); events are kept in memory and written with the next one that succeeds");
        }
        return;
    }
    written_ = events_.size();
    faultReported_ = false;
}

std::string EventLog::JournalMode() const {
    return file_ ? file_->JournalMode() : std::string();
}
int EventLog::Synchronous() const {
    return file_ ? file_->Synchronous() : -1;
}

std::vector<EventLog::StoredEvent> EventLog::ReadFile(const fs::path& file, std::string* error) {
    std::vector<StoredEvent> out;
    sqlite3* db = nullptr;
    // Takes the message as a string before closing, because SQLite's text dies with the
    // connection. A failed open can still leave a handle to close. Rows read before the failure
    // are returned along with the error.
    auto fail = [&](const std::string& what) {
        if (error) *error = "events: " + file.string() + ": " + what;
        if (db) sqlite3_close_v2(db);
        return out;
    };
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        return fail(db ? sqlite3_errmsg(db) : "cannot open");
    }
    // A game may be appending: wait out its short write locks rather than fail.
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* s = nullptr;
    // Stays -1 if the query cannot be prepared, so an unreadable file is not taken for one without
    // tables.
    int tables = -1;
    int rc = sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table'", -1, &s, nullptr);
    if (rc == SQLITE_OK) tables = 0;
    while (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
        ++tables;
        rc = SQLITE_OK;
    }
    sqlite3_finalize(s);
    s = nullptr;
    if (rc == SQLITE_DONE && tables == 0) {  // made by a game that has not created its table yet
        sqlite3_close_v2(db);
        if (error) error->clear();
        return out;
    }
    rc = sqlite3_prepare_v2(
        db, "SELECT run_id, service, name, status, label, unix_ms FROM events ORDER BY id", -1, &s, nullptr);
    while (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
        out.push_back(
            StoredEvent{ColumnText(s, 0), ServiceEvent{ColumnText(s, 1), ColumnText(s, 2), ColumnText(s, 3),
                                                       ColumnText(s, 4), sqlite3_column_int64(s, 5)}});
        rc = SQLITE_OK;
    }
    std::string msg = sqlite3_errmsg(db);
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) return fail("expected a munch event log, " + msg);
    sqlite3_close_v2(db);
    if (error) error->clear();
    return out;
}

}  // namespace munch
