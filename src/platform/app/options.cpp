// Command-line parsing with CLI11. Sizes are "WxH" in points; numbers are range-checked so that a
// bad value is a usage error (exit 2) rather than a strange run.
#include "platform/app/options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <sstream>

#include "platform/scene/log.h"
#include "platform/scene/world.h"

namespace munch {

// Turns the argument list into an AppOptions, or into text and an exit code for the caller to act
// on; nothing is printed here. CLI11 writes straight into the fields of one local AppOptions,
// which the main command and the sub-commands share. Checks on a single value run during the
// parse, while the size and the combinations of options are checked after it. The options reach
// the result only when all of that has passed.
std::string VersionString() {
    return "munch " MUNCH_VERSION;
}

namespace {

// Accepts "720x1280" as w = 720 and h = 1280. The outputs may already be written when it returns
// false, for example when a side is out of range, so they count only on true.
bool ParseSize(const std::string& text, int& w, int& h) {
    auto x = text.find('x');
    if (x == std::string::npos) return false;
    try {
        size_t used = 0;
        // stoi stops at the first character that is not a digit, so the used count must cover the
        // whole part: "1280px" uses 4 of 6 characters and is refused. An empty part, as in
        // "x1280", makes stoi throw, which the catch turns into false.
        w = std::stoi(text.substr(0, x), &used);
        if (used != x) return false;
        std::string rest = text.substr(x + 1);
        h = std::stoi(rest, &used);
        if (used != rest.size()) return false;
    } catch (const std::exception&) {
        return false;
    }
    return w >= 64 && h >= 64 && w <= 16384 && h <= 16384;
}

// A seed is a whole number that fits 64 bits: checked on the text, since the conversion would
// silently saturate 2^64 and beyond to 2^64 - 1.
const CLI::Validator kSeed(
    [](std::string& text) -> std::string {
        uint64_t v = 0;
        const char* end = text.data() + text.size();
        // For an unsigned target from_chars takes no minus sign, so "-1" fails at once. "12a"
        // stops before the end, and 18446744073709551616 reports out of range. An empty return
        // string tells CLI11 that the value is valid.
        const auto [stop, ec] = std::from_chars(text.data(), end, v);
        if (text.empty() || ec != std::errc() || stop != end)
            return "expects a whole number in [0, 18446744073709551615], got \"" + text + "\"";
        return "";
    },
    "UINT64");

// A usage error as the log writes an error line ("[error] ..."), for the text printed before the usage.
std::string ErrorLine(const std::string& message) {
    return std::string("[") + LogLevelName(LogLevel::Error) + "] " + message + "\n";
}

}  // namespace

ParseResult ParseCommandLine(const std::vector<std::string>& args) {
    AppOptions o;
    CLI::App app{"Munch Arena: steer your monster, swallow the others, grow and evolve.", "munch"};
    app.set_version_flag("--version", VersionString());
    // Kept as text during the parse and split by ParseSize afterwards, so the default goes through
    // the same check as a size typed by the user.
    std::string size = "720x1280";

    // Options shared by the game and the sub-commands.
    app.add_option("--data-dir", o.dataDir, "folder of the saved progress (default $XDG_DATA_HOME/munch)");
    app.add_option("--content-dir", o.contentDir,
                   "folder of the game's content (default: found automatically)");
    app.add_option("--scene", o.scene, "scene number to start in (default 0)")->check(CLI::Range(0, 1000));
    app.add_option("--seed", o.seed, "seed of the random source (default 1)")->check(kSeed);
    app.add_flag("--headless", o.headless, "run without a window, at a fixed frame time");
    // The bound is built in int64_t because 1 << 40 does not fit a 32-bit int.
    app.add_option("--frames", o.frames, "exit after this many frames")
        ->check(CLI::Range(int64_t(0), int64_t(1) << 40));
    // The world caps one frame's time at maxDeltaTime; a longer --dt would be cut silently.
    const float maxDt = TimeState{}.maxDeltaTime;
    app.add_option("--dt", o.dt, "headless frame time in seconds (default 1/60, at most 0.1)")
        ->check(CLI::Validator(
            [maxDt](std::string& text) -> std::string {
                float v = 0.0f;
                try {
                    size_t used = 0;
                    v = std::stof(text, &used);
                    // Refuses trailing text that stof would ignore: "0.01s" uses 4 of its 5
                    // characters.
                    if (used != text.size()) return "expects seconds, got \"" + text + "\"";
                } catch (const std::exception&) {
                    return "expects seconds, got \"" + text + "\"";
                }
                // isfinite is needed for NaN, which compares false with both limits and would
                // otherwise be accepted.
                if (!std::isfinite(v) || v < 0.0001f || v > maxDt) {
                    std::ostringstream m;
                    m << "the frame time must be 0.0001 to " << maxDt
                      << " seconds (the cap on one frame), got " << text;
                    return m.str();
                }
                return "";
            },
            "SECONDS"));
    app.add_option("--script", o.script, "JSON timeline of inputs by frame")->check(CLI::ExistingFile);
    app.add_option("--dump", o.dump, "write the state as JSON to this file at exit");
    app.add_option("--size", size,
                   "window size in points (headless: virtual screen pixels), WxH (default 720x1280)");
    app.add_flag("--dev", o.dev, "development keys on");
    app.add_flag("--fullscreen", o.fullscreen, "start in full screen");
    app.add_flag("--overlay", o.overlay, "show the debug overlay (F3 toggles it)");
    app.add_option("--screenshot", o.screenshot, "write a PNG of the window after --frames frames and exit");
    app.add_option("--record", o.record, "record seed, frame times and inputs to this file");
    app.add_option("--replay", o.replay, "replay a recorded session")->check(CLI::ExistingFile);
    app.add_option("--store-trace", o.storeTrace, "append a line before and after each durable store write");
    app.add_flag("--bot", o.bot, "the autoplay bot plays, through the joystick and the buttons");
    app.add_flag("--verbose", o.verbose,
                 "print information lines ([info]) too, not only warnings and errors");

    auto* autoplay = app.add_subcommand("autoplay", "the bot plays levels headless through the real flow");
    autoplay->add_option("--levels", o.levels, "number of levels")->required()->check(CLI::Range(1, 1000000));
    // Bound to the same field as the shared --seed, so the seed can stand before or after the word
    // autoplay. The other sub-commands that repeat a shared option's field work the same way.
    autoplay->add_option("--seed", o.seed, "seed (default 1)")->check(kSeed);
    autoplay->add_option("--data-dir", o.dataDir, "data folder (default: a fresh temporary one)");

    auto* balance = app.add_subcommand("balance", "bot runs over many levels and seeds; CSV and SVG report");
    // A required option is demanded only when its own sub-command is used, so a plain game run
    // needs no --levels.
    balance->add_option("--levels", o.levels, "number of levels")->required()->check(CLI::Range(1, 1000000));
    balance->add_option("--out", o.outDir, "output folder")->required();
    balance->add_option("--seed", o.seed, "first seed (default 1)")->check(kSeed);
    balance->add_option("--workers", o.workers, "worker processes (default: one per core)")
        ->check(CLI::Range(1, 4096));
    balance->add_option("--run-levels", o.runLevels, "levels each seed plays from level 0 (default 20)")
        ->check(CLI::Range(1, 1000000));
    balance->add_option("--data-dir", o.dataDir,
                        "data folder, one sub-folder per seed (default: fresh temporary ones)");

    // Hidden: one balance run in a worker process, a machine-readable line per level on stdout.
    auto* balanceWorker = app.add_subcommand("balance-worker", "")->group("");
    balanceWorker->add_option("--levels", o.levels, "number of levels")
        ->required()
        ->check(CLI::Range(1, 1000000));
    balanceWorker->add_option("--seed", o.seed, "seed")->check(kSeed);
    balanceWorker->add_option("--data-dir", o.dataDir, "data folder");

    auto* stats = app.add_subcommand("stats", "the analytics event log as a funnel per level");
    stats->add_option("--data-dir", o.dataDir, "data folder");

    auto* bench = app.add_subcommand("bench-arena", "whole-frame benchmark on an arena of N monsters");
    bench->add_option("--monsters", o.monsters, "number of monsters")
        ->required()
        ->check(CLI::Range(2, 100000));
    // Here --frames fills benchFrames, not the shared frames field. Position therefore matters:
    // after bench-arena it sets the timed frames, before it the frame count at which the program
    // exits.
    bench->add_option("--frames", o.benchFrames, "timed frames (default 1200)")
        ->check(CLI::Range(1, 10000000));
    bench->add_option("--warmup", o.warmup, "warm-up frames (default 120)")->check(CLI::Range(0, 10000000));
    bench->add_option("--seed", o.seed, "seed (default 1)")->check(kSeed);
    bench->add_option("--data-dir", o.dataDir, "data folder (default: a fresh temporary one)");

    // Options come in any order: what a sub-command does not know goes to the shared options, so
    // `munch autoplay --levels 3 --content-dir DIR` works as `munch --content-dir DIR autoplay --levels 3`.
    for (CLI::App* sub : {autoplay, balance, balanceWorker, stats, bench}) sub->fallthrough();

    // No sub-command is allowed and leaves o.command at its default. More than one is a usage
    // error.
    app.require_subcommand(0, 1);

    // CLI11's vector overload takes arguments from the back, so the list is reversed: {autoplay,
    // --levels, 3} is passed as {3, --levels, autoplay}. The program name must not be among them.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    ParseResult result;
    try {
        // CLI11 reports help and version requests as exceptions derived from ParseError. Their
        // handlers have to come before the general one, or --help would end as a usage error with
        // exit code 2.
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        result.output = app.help();
        result.exitCode = 0;
        return result;
    } catch (const CLI::CallForVersion&) {
        result.output = VersionString() + "\n";
        result.exitCode = 0;
        return result;
    } catch (const CLI::ParseError& e) {
        result.output = ErrorLine(e.what()) + "\n" + app.help();
        result.exitCode = 2;
        result.isError = true;
        return result;
    }
    if (!ParseSize(size, o.width, o.height)) {
        result.output = ErrorLine("--size expects WxH in points (64..16384 each), got \"" + size + "\"") +
                        "\n" + app.help();
        result.exitCode = 2;
        result.isError = true;
        return result;
    }
    // Rules that involve two options wait until the parse is over, because the options may come in
    // any order.
    if (o.headless && !o.screenshot.empty()) {
        result.output =
            ErrorLine("--screenshot reads the window's pixels and cannot be combined with --headless") +
            "\n" + app.help();
        result.exitCode = 2;
        result.isError = true;
        return result;
    }
    // Covers --data-dir before and after a sub-command, since both write the same string. An empty
    // argument counts as not given.
    o.dataDirGiven = !o.dataDir.empty();
    // At most one of these tests is true, because the parser accepts a single sub-command, so
    // their order does not matter.
    if (autoplay->parsed()) o.command = Command::Autoplay;
    if (balance->parsed()) o.command = Command::Balance;
    if (balanceWorker->parsed()) o.command = Command::BalanceWorker;
    if (stats->parsed()) o.command = Command::Stats;
    if (bench->parsed()) o.command = Command::BenchArena;
    // Each of the two supplies the inputs of the run, so only one may be given.
    if (!o.replay.empty() && !o.script.empty()) {
        result.output = ErrorLine("--replay and --script cannot be combined") + "\n" + app.help();
        result.exitCode = 2;
        result.isError = true;
        return result;
    }
    result.options = o;
    return result;
}

}  // namespace munch
