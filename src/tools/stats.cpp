// Reads the event log through the services module and counts progression events by status.
#include "tools/stats.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <set>

#include "platform/scene/log.h"
#include "platform/services/event_log.h"
#include "platform/services/store.h"

namespace munch {

// Turns the event log of a data folder into a table of results per level on standard output.
// RunStats picks the folder, ReadFunnel fills a Funnel from the log and FormatFunnel renders it; a
// failed read goes to the log as an error and gives exit code 1 with no table. ReadFunnel adds to
// the level counts already in `out`, so callers hand it an empty Funnel.
bool ReadFunnel(const std::string& dataDir, Funnel& out, std::string& error) {
    const std::filesystem::path file = std::filesystem::path(dataDir) / EventLog::kFileName;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        error = "stats: no event log at '" + file.string() + "' (expected a folder the game has run with)";
        return false;
    }
    std::string err;
    auto events = EventLog::ReadFile(file, &err);
    if (!err.empty()) {
        error = "stats: " + err;
        return false;
    }
    std::set<std::string> runs;
    for (const auto& e : events) {
        // Taken before the filter below, so a run that logged no progression event still counts as
        // a run.
        runs.insert(e.runId);
        if (e.event.service != "analytics" || e.event.name != "progression") continue;
        long long level = 0;
        try {
            // A number too large for long long throws as well, so it is skipped just like a label
            // of plain text.
            level = std::stoll(e.event.label);
        } catch (const std::exception&) {
            continue;  // a label that is not a number is no level of ours
        }
        LevelFunnel& f = out.levels[level];
        if (e.event.status == "start") ++f.starts;
        if (e.event.status == "complete") ++f.completes;
        if (e.event.status == "fail") ++f.fails;
    }
    out.runs = static_cast<int>(runs.size());
    return true;
}

std::string FormatFunnel(const Funnel& funnel) {
    std::string s = "level  starts  completes  fails  win rate\n";
    char line[128];
    for (const auto& [level, f] : funnel.levels) {
        // The win rate is over finished attempts, not starts: 5 starts, 3 completes and 1 fail
        // give 75%. With nothing finished the column shows a dash, which also avoids dividing by
        // zero.
        const int ended = f.completes + f.fails;
        if (ended > 0) {
            std::snprintf(line, sizeof line, "%5lld  %6d  %9d  %5d  %7.0f%%\n", level, f.starts, f.completes,
                          f.fails, 100.0 * f.completes / ended);
        } else {
            std::snprintf(line, sizeof line, "%5lld  %6d  %9d  %5d  %8s\n", level, f.starts, f.completes,
                          f.fails, "-");
        }
        s += line;
    }
    std::snprintf(line, sizeof line, "%d run%s recorded\n", funnel.runs, funnel.runs == 1 ? "" : "s");
    s += line;
    return s;
}

int RunStats(const AppOptions& o) {
    const std::string dir = o.dataDir.empty() ? DefaultDataDir().string() : o.dataDir;
    Funnel funnel;
    std::string error;
    if (!ReadFunnel(dir, funnel, error)) {
        WriteLogLine(LogLevel::Error, error);
        return 1;
    }
    std::cout << FormatFunnel(funnel);
    return 0;
}

}  // namespace munch
