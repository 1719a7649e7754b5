// The command line of `munch`: one table of options (README) and the sub-commands. Parsing never
// exits the process: it returns the options, or an exit code with the text to print (usage on bad
// arguments, exit 2; --help and --version, exit 0), so tests can check every form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace munch {

enum class Command { Play, Autoplay, Balance, Stats, BenchArena, BalanceWorker };

struct AppOptions {
    Command command = Command::Play;
    std::string dataDir;  // empty: $XDG_DATA_HOME/munch, else ~/.local/share/munch
    bool dataDirGiven = false;
    std::string contentDir;  // empty: found next to the binary or installed
    int scene = 0;
    uint64_t seed = 1;
    bool headless = false;
    int64_t frames = -1;      // exit after this many frames; -1 runs until quit
    float dt = 1.0f / 60.0f;  // headless frame time, seconds
    std::string script;
    std::string dump;
    int width = 720, height = 1280;  // points (headless: the virtual screen)
    bool dev = false;
    bool fullscreen = false;
    bool overlay = false;
    std::string screenshot;
    std::string record;
    std::string replay;
    std::string storeTrace;  // kill test: a line per durable store write, before and after it
    bool bot = false;        // the autoplay bot plays (soak and kill tests drive the real game so)
    bool verbose = false;    // [info] lines on stderr too (the log's threshold), for every command
    // Sub-commands.
    int levels = 0;
    std::string outDir;
    int workers = 0;     // balance: worker processes, 0 = one per core
    int runLevels = 20;  // balance: levels each seed plays from level 0
    int monsters = 50;
    int benchFrames = 1200;
    int warmup = 120;
};

struct ParseResult {
    std::optional<AppOptions> options;  // set when the program should run
    int exitCode = 0;                   // otherwise: the code to exit with
    std::string output;                 // text for stdout (help, version) or stderr (errors)
    bool isError = false;
};

ParseResult ParseCommandLine(const std::vector<std::string>& args);  // args without argv[0]
std::string VersionString();

}  // namespace munch
