// The local log of the analytics service and the social SDK: every event goes to its own SQLite
// file beside the store (so erasing the store leaves it) with a timestamp and this run's id, and
// to an in-memory list that tests and the dump read. Appends are durable like store writes; an
// append that cannot be written waits in memory and goes out with the next one that can. The file
// keeps only the most recent rows (maxRows; older ones are deleted in the appending transaction).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/service_log.h"

namespace munch {

namespace detail {
class SqliteFile;
}

struct ServiceEvent {
    std::string service;  // "analytics" or "social"
    std::string name;  // what happened: "initialize", "progression", "init", "init-complete", "activate-app"
    std::string status;   // progression status ("start", "complete", "fail"), or an outcome; may be empty
    std::string label;    // progression label (the level number as text); may be empty
    std::int64_t unixMs;  // wall-clock time of the call, milliseconds since 1970
};

class EventLog {
  public:
    static constexpr const char* kFileName = "events.db";
    static constexpr std::int64_t kMaxRows = 10000;  // about 1,600 levels of events, under 1 MiB

    // An empty dataDir keeps the log in memory only (tests of a service alone).
    explicit EventLog(std::filesystem::path dataDir, ServiceLogSink sink = {},
                      std::int64_t maxRows = kMaxRows);
    ~EventLog();
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    void Append(std::string_view service, std::string_view name, std::string_view status,
                std::string_view label);

    const std::vector<ServiceEvent>& events() const { return events_; }  // this run's, in order
    const std::string& runId() const { return runId_; }
    const std::filesystem::path& path() const { return path_; }
    bool persistent() const;
    std::size_t unwritten() const { return events_.size() - written_; }

    std::string JournalMode() const;
    int Synchronous() const;
    // Copies the write-ahead file into the log file and truncates it (level ends, exit).
    void Checkpoint();

    // Every event of a log file, oldest first; for the sub-command that shows them. Works while a
    // game appends to it; a file the game has just made, with no table yet, holds no events.
    struct StoredEvent {
        std::string runId;
        ServiceEvent event;
    };
    static std::vector<StoredEvent> ReadFile(const std::filesystem::path& file, std::string* error);

  private:
    void WritePending();

    std::filesystem::path path_;
    ServiceLogSink sink_;
    std::unique_ptr<detail::SqliteFile> file_;
    std::string runId_;
    std::vector<ServiceEvent> events_;
    std::size_t written_ = 0;  // events_[0, written_) are in the file
    bool faultReported_ = false;
    std::int64_t maxRows_;
};

}  // namespace munch
