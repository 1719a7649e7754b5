// The persistent key-value store: 32-bit integers and single floats under text keys, in an SQLite
// file of the data folder. Every write is durable when it returns (WAL, synchronous=FULL); a
// Transaction groups writes so a killed process keeps all of them or none. Values live in memory
// too, so reads never touch the disk and a store that cannot write keeps working for the run.
// Trouble is reported once through the caller's sink, never to the game: the game checks nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/services/service_log.h"

namespace munch {

namespace detail {
class SqliteFile;
}

// $XDG_DATA_HOME/munch when XDG_DATA_HOME is an absolute path, else ~/.local/share/munch.
std::filesystem::path DefaultDataDir();
// Makes the missing parts of a data folder as the store does: 0700 each (XDG base directory rules);
// existing folders are left as they are. Returns false with `error` saying why when it cannot.
bool MakeDataFolder(const std::filesystem::path& dir, std::string* error);

struct StoreOptions {
    int busyTimeoutMs = 500;     // wait for another process's lock before keeping a write in memory
    long long maxPageCount = 0;  // cap on the file's pages (0 = none); lets tests fill the "disk"
    // One game per data folder: the store holds a lock on its file while it lives, and a second
    // store with the option on refuses the folder (DataFolderInUse). Off only where a test opens
    // the same folder twice in one process.
    bool lockFolder = true;
};

// Thrown by the Store's constructor when another running process holds the data folder: the one
// case where the game must not start. The message is one line naming the folder.
class DataFolderInUse : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Store {
  public:
    static constexpr const char* kFileName = "store.db";

    // Opens (or creates) dataDir/store.db. Never throws for a bad file or folder: see the sink.
    // Throws DataFolderInUse when another live process holds the folder (StoreOptions::lockFolder).
    // An empty dataDir gives a store in memory only, silently (tests of game code).
    explicit Store(std::filesystem::path dataDir, ServiceLogSink sink = {}, StoreOptions options = {});
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Reads come from memory. A float entry read as an int gives `def` (truncating would invent a
    // value; one warning per key); an int entry read as a float is converted. Entries another tool
    // wrote as text or blobs, or integers outside 32 bits, read as `def`.
    int GetInt(std::string_view key, int def = 0) const;
    float GetFloat(std::string_view key, float def = 0.0f) const;
    // True when the key holds an int or a float (what the game calls "has key"; it never asks).
    bool Has(std::string_view key) const;
    // The entry as it is held, for readers with their own rule for odd values (the game's stored-key
    // catalogue): absent, an integer (any 64-bit value), a real (NaN and infinities too), or anything
    // else another tool wrote (text, blob, null). Reading never changes the entry.
    struct Stored {
        enum class Kind : std::uint8_t { Absent, Int, Real, Other };
        Kind kind = Kind::Absent;
        std::int64_t i = 0;
        double f = 0.0;
    };
    Stored Peek(std::string_view key) const;

    // Durable when it returns, unless the file cannot be written: then the value is kept in memory,
    // one warning is given, and it is written with the next write that succeeds (a file that could
    // not be opened for writing is opened again before each write).
    void SetInt(std::string_view key, int value);
    void SetFloat(std::string_view key, float value);
    void DeleteAll();

    // Runs fn; its writes reach the file together when it returns (nested groups join the outer one).
    // If fn throws, its writes are undone in memory too and the exception goes on.
    template <class Fn>
    void Transaction(Fn&& fn) {
        BeginGroup();
        try {
            fn();
        } catch (...) {
            AbortGroup();
            throw;
        }
        EndGroup();
    }

    // Where the store lives and whether writes reach it.
    const std::filesystem::path& path() const { return path_; }
    bool persistent() const;  // false when the run keeps its values in memory only
    bool allWritten() const;  // no value waits in memory for the file

    // Copies the write-ahead file into the store file and truncates it; at level ends and exit, so
    // the -wal never grows with the number of levels played. Never waits for another process.
    void Checkpoint();
    // Int and float entries in key order, for the dump and tools.
    struct Item {
        std::string key;
        bool isFloat;
        int intValue;
        float floatValue;
    };
    std::vector<Item> Entries() const;

    // Watches writes reaching the file, for kill tests: called with durable=false just before a
    // commit (these values may be in the file from now on) and durable=true once COMMIT returned
    // (they are). One call pair per commit: an outermost Transaction is one pair however many
    // values it sets. `cleared` says an erase-all went first. Not called for writes kept in memory.
    using WriteObserver = std::function<void(bool durable, bool cleared, const std::vector<Item>& items)>;
    void SetWriteObserver(WriteObserver observer) { observer_ = std::move(observer); }

    // Diagnostics of the live connection, for tests: "wal" and 2 once open; "" and -1 without one.
    std::string JournalMode() const;
    int Synchronous() const;

  private:
    struct Value {
        enum class Kind : std::uint8_t { Int, Float, Other };
        Kind kind = Kind::Other;
        std::int64_t i = 0;
        double f = 0.0;
    };
    struct Entry {
        Value value;
        bool dirty = false;  // newer in memory than in the file
    };
    void Write(std::string_view key, Value v);
    bool Flush();
    void Connect(bool retry);
    void BeginGroup();
    void EndGroup();
    void AbortGroup();
    void ReportWriteFault(int rc);

    std::filesystem::path path_;
    ServiceLogSink sink_;
    std::unique_ptr<detail::SqliteFile> file_;
    std::map<std::string, Entry, std::less<>> entries_;
    bool clearPending_ = false;  // a DeleteAll not yet in the file
    int lastFault_ = 0;          // SQLite code of the write failure already reported (0 = none)
    mutable std::set<std::string, std::less<>> typeWarned_;
    WriteObserver observer_;
    bool closing_ = false;  // the destructor's last flush is under way

    // Open groups, innermost last: what memory held when each began, restored if it throws.
    // Groups are rare (a few per level), so a copy of the dozen entries is the simple undo.
    struct Snapshot {
        std::map<std::string, Entry, std::less<>> entries;
        bool clearPending;
    };
    std::vector<Snapshot> groups_;
};

}  // namespace munch
