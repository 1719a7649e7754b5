// munch: the game, and its headless sub-commands for bots, balancing and benchmarks.
#include <iostream>
#include <string>
#include <vector>

#include "platform/app/options.h"
#include "platform/app/runner.h"
#include "platform/scene/log.h"
#include "tools/autoplay_command.h"
#include "tools/balance.h"
#include "tools/bench_arena.h"
#include "tools/stats.h"

// Parses the command line and passes the options to the runner its sub-command selects, whose
// return value becomes the process exit code. Parsing can end the run before any runner starts.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    munch::ParseResult parsed = munch::ParseCommandLine(args);
    // Missing options mean there is nothing to run, which need not be an error: the parser's text
    // then goes to stdout, with its own exit code.
    if (!parsed.options) {
        (parsed.isError ? std::cerr : std::cout) << parsed.output;
        return parsed.exitCode;
    }
    const munch::AppOptions& o = *parsed.options;
    // Set before the dispatch, so the threshold already holds when a runner starts.
    if (o.verbose) munch::SetLogThreshold(munch::LogLevel::Info);
    switch (o.command) {
        case munch::Command::Play:
            return munch::RunGame(o, munch::AutoplayBotPlayer());
        case munch::Command::Stats:
            return munch::RunStats(o);
        case munch::Command::Autoplay:
            return munch::RunAutoplayCommand(o);
        case munch::Command::Balance:
        case munch::Command::BalanceWorker:
            return munch::RunBalanceCommand(o);
        case munch::Command::BenchArena:
            return munch::RunBenchArenaCommand(o);
        default:
            munch::WriteLogLine(munch::LogLevel::Error, "this sub-command is not built into this binary yet");
            return 2;
    }
}
