// One game per data folder, tried with real processes: a second game on a folder in use says so
// in one line and exits non-zero, `munch stats` reads the folder while the game writes to it, and
// the lock goes with the holder however it ends (SIGKILL included).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/services/event_log.h"
#include "run_munch.h"

namespace munch::test {
namespace {

namespace fs = std::filesystem;

std::string GameContent() {
    return std::string(MUNCH_SOURCE_DIR) + "/content";
}

std::vector<std::string> Game(const TempDir& data, std::vector<std::string> extra) {
    std::vector<std::string> args = {"--headless", "--content-dir", GameContent(), "--data-dir",
                                     data.path().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

int Lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

constexpr const char* kInUse = "is in use by another running game";

TEST(DataFolder, SecondGameRefusedStatsReadsWhileItRunsLockGoesWithAKill) {
    TempDir data;
    RunningMunch first(Game(data, {"--bot", "--frames", "100000000"}));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(data.path() / "events.db") && first.running() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(first.running()) << first.Wait().err;

    // From its first event on, the game's folder is always readable by the stats sub-command.
    bool sawLevel = false;
    for (int i = 0; i < 40 && !sawLevel && std::chrono::steady_clock::now() < deadline; ++i) {
        RunResult stats = RunMunch({"stats", "--data-dir", data.path().string()});
        ASSERT_EQ(stats.exitCode, 0) << "stats while the game runs: " << stats.err;
        sawLevel = stats.out.find("\n    0 ") != std::string::npos;
    }
    EXPECT_TRUE(sawLevel) << "the running game logged no level in time";

    RunResult second = RunMunch(Game(data, {"--frames", "5"}));
    EXPECT_NE(second.exitCode, 0);
    EXPECT_NE(second.err.find(kInUse), std::string::npos) << second.err;
    EXPECT_NE(second.err.find(data.path().string()), std::string::npos) << second.err;
    EXPECT_EQ(Lines(second.err), 1) << second.err;
    ASSERT_TRUE(first.running()) << "the refused start disturbed the running game";

    first.Kill(SIGKILL);
    first.Wait();
    RunResult third = RunMunch(Game(data, {"--frames", "5"}));
    EXPECT_EQ(third.exitCode, 0) << third.err;
    EXPECT_EQ(third.err.find("store:"), std::string::npos) << third.err;
    RunResult stats = RunMunch({"stats", "--data-dir", data.path().string()});
    EXPECT_EQ(stats.exitCode, 0) << stats.err;
    // The killed game and the one after it; the refused start recorded nothing.
    EXPECT_NE(stats.out.find("2 runs recorded"), std::string::npos) << stats.out;
}

// Two games started at once on a fresh folder: one plays and saves, the other is refused (or
// starts after the first ended); neither ever runs unsaved.
TEST(DataFolder, TwoGamesStartingOnAFreshFolderNeverBothRunAndTheWinnerSaves) {
    for (int trial = 0; trial < 3; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        TempDir data;
        // Long enough for the bot to win the first onboarding level (about 65 s of game time).
        RunningMunch a(Game(data, {"--bot", "--frames", "6000"}));
        RunningMunch b(Game(data, {"--bot", "--frames", "6000"}));
        RunResult ra = a.Wait(), rb = b.Wait();
        int played = 0;
        for (const RunResult* r : {&ra, &rb}) {
            if (r->exitCode == 0) {
                ++played;
                EXPECT_EQ(r->err.find("store:"), std::string::npos) << r->err;
                EXPECT_EQ(r->err.find("events:"), std::string::npos) << r->err;
            } else {
                EXPECT_NE(r->err.find(kInUse), std::string::npos) << r->err;
                EXPECT_EQ(Lines(r->err), 1) << r->err;
            }
        }
        EXPECT_GE(played, 1);
        // Two that both played must have played one after the other: their events do not interleave.
        std::string error;
        std::map<std::string, std::pair<std::int64_t, std::int64_t>> spans;
        for (const auto& e : EventLog::ReadFile(data.path() / EventLog::kFileName, &error)) {
            auto [it, added] = spans.try_emplace(e.runId, e.event.unixMs, e.event.unixMs);
            it->second.first = std::min(it->second.first, e.event.unixMs);
            it->second.second = std::max(it->second.second, e.event.unixMs);
        }
        EXPECT_EQ(error, "");
        EXPECT_EQ(static_cast<int>(spans.size()), played);
        if (spans.size() == 2) {
            auto first = spans.begin()->second, second = std::next(spans.begin())->second;
            EXPECT_TRUE(first.second < second.first || second.second < first.first)
                << "the two games overlapped";
        }
        const std::string dump = (data.path() / "dump.json").string();
        RunResult check = RunMunch(Game(data, {"--frames", "1", "--dump", dump}));
        ASSERT_EQ(check.exitCode, 0) << check.err;
        auto state = nlohmann::json::parse(ReadFile(dump));
        EXPECT_GE(state["services"]["store"].value("CurrentLevel", 0), 1)
            << state["services"]["store"].dump();
    }
}

}  // namespace
}  // namespace munch::test
