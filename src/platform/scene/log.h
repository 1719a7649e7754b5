// The log: one set of levels and one line format for all the program says on stderr: "[error] ...",
// "[warning] ...", "[info] ...". A world keeps its own entries (the dump and the tests read them) and
// echoes each through WriteLogLine; code that has no world (the command line, the services' default
// sink, the audio device) writes through WriteLogLine itself. Lines below the process's threshold
// are not printed: errors and warnings by default, info too with --verbose. A world keeps its
// entries whatever the threshold, so a dump is the same with and without --verbose.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace munch {

enum class LogLevel { Info, Warning, Error };

const char* LogLevelName(LogLevel level);  // "info", "warning", "error"

// The lowest level printed on stderr (Warning unless set; --verbose sets Info).
void SetLogThreshold(LogLevel lowest);
LogLevel LogThreshold();
// "[level] message" and a newline on stderr, when `level` is at or above the threshold.
void WriteLogLine(LogLevel level, std::string_view message);

struct LogEntry {
    LogLevel level;
    std::string message;
    uint64_t frame;
};

// A world's log: its entries in order, each also written by WriteLogLine while `echo` is set.
class Log {
  public:
    void Info(std::string message);
    void Warning(std::string message);
    void Error(std::string message);
    const std::vector<LogEntry>& entries() const { return entries_; }
    void Clear() { entries_.clear(); }
    bool echo = true;  // also print to stderr
    uint64_t frame = 0;

  private:
    void Add(LogLevel level, std::string message);
    std::vector<LogEntry> entries_;
};

}  // namespace munch
