// The process's log threshold and line writer, and a world's log over them.
#include "platform/scene/log.h"

#include <atomic>
#include <cstdio>

namespace munch {

namespace {
// Read by every thread that logs (balance workers' readers, the audio device): an atomic.
std::atomic<LogLevel> g_threshold{LogLevel::Warning};
}  // namespace

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "info";
}

void SetLogThreshold(LogLevel lowest) {
    g_threshold.store(lowest);
}

LogLevel LogThreshold() {
    return g_threshold.load();
}

void WriteLogLine(LogLevel level, std::string_view message) {
    if (static_cast<int>(level) < static_cast<int>(LogThreshold())) return;
    // One write per line, so lines of two threads never interleave within a line.
    std::string line;
    line.reserve(message.size() + 12);
    line += '[';
    line += LogLevelName(level);
    line += "] ";
    line += message;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void Log::Info(std::string message) {
    Add(LogLevel::Info, std::move(message));
}
void Log::Warning(std::string message) {
    Add(LogLevel::Warning, std::move(message));
}
void Log::Error(std::string message) {
    Add(LogLevel::Error, std::move(message));
}

void Log::Add(LogLevel level, std::string message) {
    if (echo) WriteLogLine(level, message);
    entries_.push_back(LogEntry{level, std::move(message), frame});
}

}  // namespace munch
