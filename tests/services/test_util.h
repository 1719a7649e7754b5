// Helpers shared by the service tests (their folders are support/temp_dir.h): a sink that keeps messages, raw
// SQLite access to set up faults, and running a function in a child process (optionally
// without root's permission override, so permission faults show when the tests run as root).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/services/service_log.h"
#include "support/temp_dir.h"

namespace munch::test {

struct LogCapture {
    struct Line {
        LogLevel level;
        std::string text;
    };
    std::vector<Line> lines;
    ServiceLogSink sink() {
        return [this](LogLevel level, const std::string& text) { lines.push_back({level, text}); };
    }
    // Warnings and errors, the messages a player's log would show as trouble.
    int problems() const;
    std::string all() const;
};

// A store in `dir` holding kFilledKeys keys "Key0000".. (KeyName(i) = i * 3 + 1) and Coins = 7:
// enough rows for several pages, so damage can hit one in the middle. Closed when it returns.
inline constexpr int kFilledKeys = 300;
std::string KeyName(int i);
void FillStore(const std::filesystem::path& dir);

// Names in `dir` of files moved aside (".bad-"), space-separated; "" when none.
std::string MovedAsideFiles(const std::filesystem::path& dir);
// rwxr-xr-x, so a child that dropped root can reach inside (data folders are made 0700).
void OpenToOthers(const std::filesystem::path& dir);

// Runs SQL on a file with a fresh connection; returns "" or SQLite's error text.
std::string RawExec(const std::filesystem::path& file, const std::string& sql);
// First column of the first row of a query, as text ("" when none).
std::string RawQuery(const std::filesystem::path& file, const std::string& sql);

void WriteBytes(const std::filesystem::path& file, const std::string& bytes);
std::string ReadBytes(const std::filesystem::path& file);

// Runs fn in a forked child; its returned text ("" = success) comes back to the caller.
// With unprivileged set, the child first drops to uid/gid 65534 when it runs as root.
std::string RunInChild(const std::function<std::string()>& fn, bool unprivileged);
// Whether dropping privileges works here (setuid in a container may be refused).
bool CanDropPrivileges();

}  // namespace munch::test
