// The store keeps every entry in a small ordered map and writes dirty entries in one SQLite
// transaction per Flush (one per Set outside a group, one per outermost group). A failed flush
// leaves the entries dirty, so they go out with the next flush that succeeds: nothing the game
// wrote or could read is dropped while the file is locked, full or read-only.
#include "platform/services/store.h"

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/services/sqlite_file.h"

namespace munch {

namespace fs = std::filesystem;

namespace {

enum Slot { kUpsert, kDeleteAll, kBegin, kCommit, kRollback };

const std::string kLoadSql = "SELECT key, value FROM prefs";

detail::SqliteSchema StoreSchema() {
    // `value` has no declared type, so SQLite keeps integers as INTEGER and floats as REAL.
    return {"store",
            "prefs",
            {"key", "value"},
            "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, value)"};
}

std::string FloatText(double f) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.9g", f);
    return buf;
}

}  // namespace

bool MakeDataFolder(const fs::path& dir, std::string* error) {
    return detail::MakeDataFolder(dir, error);
}

fs::path DefaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // Relative values of XDG_DATA_HOME are invalid by the XDG rules and are ignored.
    if (xdg && *xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "munch";
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h) home = h;
    if (home.empty()) {
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) home = pw->pw_dir;
    }
    if (home.empty()) home = ".";
    return fs::path(home) / ".local" / "share" / "munch";
}

Store::Store(fs::path dataDir, ServiceLogSink sink, StoreOptions options)
    : sink_(sink ? std::move(sink) : StderrServiceLog()) {
    if (dataDir.empty()) return;  // a store in memory by choice (tests): nothing to open, nothing to say
    path_ = std::move(dataDir);
    path_ /= kFileName;
    file_ = std::make_unique<detail::SqliteFile>(
        path_, StoreSchema(), sink_,
        detail::SqliteOptions{options.busyTimeoutMs, options.maxPageCount, options.lockFolder});
    Connect(false);
    if (file_->state() == detail::SqliteState::InUse) {
        throw DataFolderInUse("store: the data folder '" + path_.parent_path().string() +
                              "' is in use by another running game (it holds the lock on " + kFileName +
                              "); only one game runs on a data folder at a time");
    }
    if (file_->state() == detail::SqliteState::Waiting)
        lastFault_ = SQLITE_CANTOPEN;  // already reported by the open

    std::string odd;
    for (const auto& [key, e] : entries_) {
        if (e.value.kind == Value::Kind::Other) odd += (odd.empty() ? "'" : ", '") + key + "'";
    }
    if (!odd.empty()) {
        sink_(LogLevel::Warning,
              "store: " + path_.string() + ": entries " + odd +
                  " hold neither an integer nor a float; they read as the default until written");
    }
    Flush();  // rows carried over from a file that was moved aside
}

Store::~Store() {
    closing_ = true;
    if (!allWritten() && groups_.empty()) Flush();
    Checkpoint();
}

void Store::Checkpoint() {
    if (file_) file_->Checkpoint();
}

void Store::Connect(bool retry) {
    auto onRow = [this](sqlite3_stmt* s) {
        const unsigned char* text = sqlite3_column_text(s, 0);
        if (!text || clearPending_) return;
        std::string key(reinterpret_cast<const char*>(text),
                        static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
        auto it = entries_.find(key);
        if (it != entries_.end() && it->second.dirty) return;  // written during this run: newer than the file
        Value v;
        switch (sqlite3_column_type(s, 1)) {
            case SQLITE_INTEGER:
                v.kind = Value::Kind::Int;
                v.i = sqlite3_column_int64(s, 1);
                break;
            case SQLITE_FLOAT:
                v.kind = Value::Kind::Float;
                v.f = sqlite3_column_double(s, 1);
                break;
            default:
                v.kind = Value::Kind::Other;
                break;
        }
        entries_[std::move(key)] = Entry{v, false};
    };
    if (retry) {
        file_->Retry(kLoadSql, onRow);
    } else {
        file_->Open(kLoadSql, onRow);
    }
    if (file_->movedAside()) {
        // What could still be read from the old file goes into the fresh one.
        for (auto& [key, e] : entries_) {
            if (e.value.kind != Value::Kind::Other) e.dirty = true;
        }
    }
}

bool Store::persistent() const {
    return file_ && file_->state() != detail::SqliteState::MemoryOnly;
}

bool Store::allWritten() const {
    if (clearPending_) return false;
    for (const auto& [key, e] : entries_) {
        if (e.dirty) return false;
    }
    return true;
}

int Store::GetInt(std::string_view key, int def) const {
    auto it = entries_.find(key);
    if (it == entries_.end()) return def;
    const Value& v = it->second.value;
    if (v.kind == Value::Kind::Int && v.i >= std::numeric_limits<int>::min() &&
        v.i <= std::numeric_limits<int>::max()) {
        return static_cast<int>(v.i);
    }
    if (v.kind != Value::Kind::Other && typeWarned_.insert(std::string(key)).second) {
        std::string held = v.kind == Value::Kind::Int ? std::to_string(v.i) + ", outside the 32-bit range"
                                                      : "the float " + FloatText(v.f);
        sink_(LogLevel::Warning, "store: " + path_.string() + ": key '" + std::string(key) + "' holds " +
                                     held + " where an integer is read; it reads as the default " +
                                     std::to_string(def));
    }
    return def;
}

float Store::GetFloat(std::string_view key, float def) const {
    auto it = entries_.find(key);
    if (it == entries_.end()) return def;
    const Value& v = it->second.value;
    if (v.kind == Value::Kind::Float) return static_cast<float>(v.f);
    if (v.kind == Value::Kind::Int) return static_cast<float>(v.i);  // widening loses nothing the game uses
    return def;
}

bool Store::Has(std::string_view key) const {
    auto it = entries_.find(key);
    return it != entries_.end() && it->second.value.kind != Value::Kind::Other;
}

Store::Stored Store::Peek(std::string_view key) const {
    Stored out;
    auto it = entries_.find(key);
    if (it == entries_.end()) return out;
    const Value& v = it->second.value;
    out.kind = v.kind == Value::Kind::Int     ? Stored::Kind::Int
               : v.kind == Value::Kind::Float ? Stored::Kind::Real
                                              : Stored::Kind::Other;
    out.i = v.i;
    out.f = v.f;
    return out;
}

void Store::SetInt(std::string_view key, int value) {
    Value v;
    v.kind = Value::Kind::Int;
    v.i = value;
    Write(key, v);
}

void Store::SetFloat(std::string_view key, float value) {
    Value v;
    v.kind = Value::Kind::Float;
    v.f = value;  // float to double is exact, so the float comes back bit for bit
    Write(key, v);
}

void Store::DeleteAll() {
    entries_.clear();
    typeWarned_.clear();
    clearPending_ = true;
    Flush();
}

void Store::Write(std::string_view key, Value v) {
    auto it = entries_.find(key);
    if (it == entries_.end()) it = entries_.emplace(std::string(key), Entry{}).first;
    it->second.value = v;
    it->second.dirty = true;
    if (auto w = typeWarned_.find(key); w != typeWarned_.end()) typeWarned_.erase(w);
    Flush();
}

bool Store::Flush() {
    if (!groups_.empty() || allWritten()) return true;
#ifdef MUNCH_TEST_STORE_DEFERS_WRITES
    // Test-only build for the kill test's self-check (tests/services, never the game): a store that
    // keeps every write in memory until it closes, which a sound kill test must catch.
    if (!closing_) return false;
#endif
    if (!file_) {
        clearPending_ = false;
        for (auto& [key, e] : entries_) e.dirty = false;
        return true;
    }
    if (file_->state() == detail::SqliteState::Waiting) {
        Connect(true);
        if (file_->state() == detail::SqliteState::Waiting) {
            ReportWriteFault(SQLITE_CANTOPEN);
            return false;
        }
    }
    if (file_->state() != detail::SqliteState::Open) return false;

    sqlite3* db = file_->db();
    int rc = file_->Step(file_->Statement(kBegin, "BEGIN IMMEDIATE"));
    if (rc == SQLITE_DONE && clearPending_)
        rc = file_->Step(file_->Statement(kDeleteAll, "DELETE FROM prefs"));
    int written = 0;
    for (auto& [key, e] : entries_) {
        if (rc != SQLITE_DONE) break;
        if (!e.dirty) continue;
        sqlite3_stmt* up = file_->Statement(kUpsert,
                                            "INSERT INTO prefs(key, value) VALUES(?1, ?2) ON CONFLICT(key) "
                                            "DO UPDATE SET value = excluded.value");
        if (!up) {
            rc = file_->Step(nullptr);
            break;
        }
        // The key is always a bound parameter: names from scenes never become SQL text.
        sqlite3_bind_text(up, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (e.value.kind == Value::Kind::Int) {
            sqlite3_bind_int64(up, 2, e.value.i);
        } else {
            sqlite3_bind_double(up, 2, e.value.f);
        }
        rc = file_->Step(up);
        sqlite3_clear_bindings(up);
        ++written;
    }
    std::vector<Item> observed;
    if (observer_ && rc == SQLITE_DONE) {
        for (const auto& [key, e] : entries_) {
            if (!e.dirty) continue;
            const bool isFloat = e.value.kind == Value::Kind::Float;
            observed.push_back({key, isFloat, isFloat ? 0 : static_cast<int>(e.value.i),
                                static_cast<float>(isFloat ? e.value.f : e.value.i)});
        }
        observer_(false, clearPending_, observed);
    }
    if (rc == SQLITE_DONE) rc = file_->Step(file_->Statement(kCommit, "COMMIT"));
    if (rc != SQLITE_DONE) {
        if (!sqlite3_get_autocommit(db)) file_->Step(file_->Statement(kRollback, "ROLLBACK"));
        ReportWriteFault(rc);
        return false;
    }

    if (observer_) observer_(true, clearPending_, observed);
    clearPending_ = false;
    for (auto& [key, e] : entries_) e.dirty = false;
    if (lastFault_ != 0) {
        lastFault_ = 0;
        sink_(LogLevel::Info, "store: writes reach " + path_.string() + " again (" + std::to_string(written) +
                                  " values that were kept in memory are written)");
    }
    return true;
}

void Store::ReportWriteFault(int rc) {
    if (lastFault_ != 0) return;  // one warning per spell of trouble, not one per write
    lastFault_ = rc;
    std::string why = rc == SQLITE_BUSY       ? std::string("locked by another process")
                      : rc == SQLITE_CANTOPEN ? std::string("it cannot be opened for writing")
                                              : file_->ErrorText(rc);
    sink_(LogLevel::Warning,
          "store: cannot write to " + path_.string() + " (" + why +
              "); values are kept in memory and written with the next write that succeeds");
}

void Store::BeginGroup() {
    groups_.push_back(Snapshot{entries_, clearPending_});
}

void Store::EndGroup() {
    groups_.pop_back();
    if (groups_.empty()) Flush();
}

void Store::AbortGroup() {
    entries_ = std::move(groups_.back().entries);
    clearPending_ = groups_.back().clearPending;
    groups_.pop_back();
}

std::vector<Store::Item> Store::Entries() const {
    std::vector<Item> out;
    for (const auto& [key, e] : entries_) {
        const bool fits =
            e.value.i >= std::numeric_limits<int>::min() && e.value.i <= std::numeric_limits<int>::max();
        if (e.value.kind == Value::Kind::Int && fits) {  // what GetInt returns, nothing else
            out.push_back({key, false, static_cast<int>(e.value.i), static_cast<float>(e.value.i)});
        } else if (e.value.kind == Value::Kind::Float) {
            out.push_back({key, true, 0, static_cast<float>(e.value.f)});
        }
    }
    return out;
}

std::string Store::JournalMode() const {
    return file_ ? file_->JournalMode() : std::string();
}
int Store::Synchronous() const {
    return file_ ? file_->Synchronous() : -1;
}

}  // namespace munch
