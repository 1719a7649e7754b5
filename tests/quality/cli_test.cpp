// The command line as a player types it: every bad form exits with status 2, one "munch:" line naming
// what was wrong and the usage; --help and --version exit 0 on stdout; the manual page lists what the
// help lists. Run on the real binary.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run_munch.h"

namespace munch::test {
namespace {

struct BadForm {
    const char* name;
    std::vector<std::string> args;
    std::string says;  // part of the message naming the fault
};

void PrintTo(const BadForm& f, std::ostream* os) {
    *os << f.name;
}

const std::vector<BadForm>& BadForms() {
    static const std::vector<BadForm> rows = {
        {"UnknownOption", {"--fly"}, "--fly"},
        {"UnknownSubcommand", {"dance"}, "dance"},
        {"TwoSubcommands", {"stats", "autoplay", "--levels", "2"}, "autoplay"},
        {"MissingValue", {"--data-dir"}, "--data-dir"},
        {"SeedNotANumber", {"--seed", "x"}, "--seed"},
        {"NegativeSeed", {"--seed", "-4"}, "--seed"},
        {"NegativeFrames", {"--frames", "-1"}, "--frames"},
        {"SceneOutOfRange", {"--scene", "1001"}, "--scene"},
        {"ZeroFrameTime", {"--dt", "0"}, "--dt"},
        {"FrameTimeNotANumber", {"--dt", "fast"}, "--dt"},
        {"FrameTimeAboveTheCap", {"--dt", "0.5"}, "the cap on one frame"},
        {"FrameTimeNotFinite", {"--dt", "nan"}, "--dt"},
        // 2^64 and beyond silently became 2^64 - 1.
        {"SeedBeyond64Bits", {"--seed", "18446744073709551616"}, "--seed"},
        {"AutoplaySeedBeyond64Bits",
         {"autoplay", "--levels", "1", "--seed", "99999999999999999999"},
         "--seed"},
        {"SeedWithJunk", {"--seed", "12abc"}, "--seed"},
        {"HeadlessScreenshot",
         {"--headless", "--screenshot", "/tmp/munch-shot.png"},
         "--screenshot reads the window's pixels and cannot be combined with --headless"},
        {"SizeWithoutX", {"--size", "720"}, "--size expects WxH"},
        {"SizeTooSmall", {"--size", "10x10"}, "--size expects WxH"},
        {"SizeWithJunk", {"--size", "720x1280px"}, "--size expects WxH"},
        {"ScriptMissing", {"--script", "/nonexistent/munch-script.json"}, "--script"},
        {"ReplayMissing", {"--replay", "/nonexistent/munch-rec.json"}, "--replay"},
        {"ReplayAndScript",
         {"--replay", MUNCH_SOURCE_DIR "/CMakeLists.txt", "--script", MUNCH_SOURCE_DIR "/CMakeLists.txt"},
         "--replay and --script cannot be combined"},
        {"StrayPositional", {"level0.json"}, "level0.json"},
        {"AutoplayWithoutLevels", {"autoplay"}, "--levels"},
        {"AutoplayZeroLevels", {"autoplay", "--levels", "0"}, "--levels"},
        {"BalanceWithoutOut", {"balance", "--levels", "3"}, "--out"},
        {"BenchWithoutMonsters", {"bench-arena"}, "--monsters"},
        {"BenchOneMonster", {"bench-arena", "--monsters", "1"}, "--monsters"},
        {"BenchZeroFrames", {"bench-arena", "--monsters", "50", "--frames", "0"}, "--frames"},
        {"BenchNegativeWarmup", {"bench-arena", "--monsters", "50", "--warmup", "-3"}, "--warmup"},
    };
    return rows;
}

class BadCommandLine : public ::testing::TestWithParam<BadForm> {};

TEST_P(BadCommandLine, ExitsTwoWithAMessageAndTheUsage) {
    const BadForm& row = GetParam();
    RunResult r = RunMunch(row.args);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.err.rfind("[error] ", 0), 0u) << r.err;
    const std::string firstLine = r.err.substr(0, r.err.find('\n'));
    EXPECT_NE(firstLine.find(row.says), std::string::npos) << firstLine;
    EXPECT_NE(r.err.find("Usage: munch"), std::string::npos) << "no usage after the message:\n" << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Table, BadCommandLine, ::testing::ValuesIn(BadForms()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, HelpAndVersionExitZeroOnStdout) {
    for (const char* flag : {"--help", "-h"}) {
        RunResult r = RunMunch({flag});
        EXPECT_EQ(r.exitCode, 0) << flag << ": " << r.err;
        EXPECT_NE(r.out.find("Usage: munch"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("bench-arena"), std::string::npos) << r.out;
        EXPECT_TRUE(r.err.empty()) << r.err;
    }
    RunResult v = RunMunch({"--version"});
    EXPECT_EQ(v.exitCode, 0) << v.err;
    EXPECT_EQ(v.out, "munch " MUNCH_VERSION "\n") << "the version of project() in CMakeLists.txt";
    RunResult sub = RunMunch({"bench-arena", "--help"});
    EXPECT_EQ(sub.exitCode, 0) << sub.err;
    EXPECT_NE(sub.out.find("--monsters"), std::string::npos) << sub.out;
}

// The long options a --help text lists (the first column of its option lines; "-h,--help" counts as
// "--help") and its sub-commands.
struct HelpText {
    std::set<std::string> options;
    std::set<std::string> subcommands;
};

// Every long option named in `text` ("--" then a lower-case letter, then letters and dashes). A
// hand scan: g++ 12 warns falsely inside std::regex at -O1 with the sanitizers.
std::vector<std::string> LongOptions(const std::string& text) {
    std::vector<std::string> found;
    auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
    for (size_t i = text.find("--"); i != std::string::npos; i = text.find("--", i)) {
        size_t end = i + 2;
        if (end < text.size() && lower(text[end])) {
            while (end < text.size() && (lower(text[end]) || text[end] == '-')) ++end;
            found.push_back(text.substr(i, end - i));
        }
        i = end;
    }
    return found;
}

HelpText ReadHelp(const std::string& text) {
    HelpText help;
    std::istringstream in(text);
    std::string line, section;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] != ' ') {
            section = line;
            continue;
        }
        const size_t start = line.find_first_not_of(' ');
        if (start != 2) continue;  // continuation lines of a description are indented further
        const std::string first = line.substr(2, line.find(' ', 2) - 2);
        if (section == "Options:") {
            for (const std::string& option : LongOptions(first)) help.options.insert(option);
        } else if (section == "Subcommands:") {
            help.subcommands.insert(first);
        }
    }
    return help;
}

// The manual page's option tags (the line after each .TP) by the command they belong to: "" for
// OPTIONS, the sub-command's name for each .SS of COMMANDS.
std::map<std::string, std::set<std::string>> ReadManualPage(const std::string& path) {
    std::map<std::string, std::set<std::string>> out;
    std::istringstream in(ReadFile(path));
    EXPECT_FALSE(in.str().empty()) << "cannot read " << path;
    auto unescape = [](std::string s) {
        for (size_t i; (i = s.find("\\-")) != std::string::npos;) s.erase(i, 1);
        return s;
    };
    std::string line, section, command;
    bool tag = false;
    while (std::getline(in, line)) {
        if (line.rfind(".SH ", 0) == 0) {
            section = line.substr(4);
            command.clear();
            if (section == "OPTIONS") out[""];
        } else if (line.rfind(".SS ", 0) == 0 && section == "COMMANDS") {
            command = unescape(line.substr(4));
            out[command];
        } else if (line == ".TP") {
            tag = true;
            continue;
        } else if (tag && (section == "OPTIONS" || (section == "COMMANDS" && !command.empty()))) {
            const std::string text = unescape(line);
            for (const std::string& option : LongOptions(text)) out[command].insert(option);
        }
        tag = false;
    }
    return out;
}

// packaging/munch.6.in documents every option and sub-command of --help and nothing more: a new or
// renamed option fails here until the manual page says it. --help is documented once, for all.
TEST(CommandLine, ManualPageListsWhatTheHelpLists) {
    const auto manual = ReadManualPage(MUNCH_SOURCE_DIR "/packaging/munch.6.in");
    RunResult top = RunMunch({"--help"});
    ASSERT_EQ(top.exitCode, 0) << top.err;
    const HelpText help = ReadHelp(top.out);
    ASSERT_FALSE(help.options.empty()) << top.out;
    ASSERT_TRUE(manual.count("")) << "no OPTIONS section";
    EXPECT_EQ(manual.at(""), help.options) << "OPTIONS of munch.6.in against munch --help";
    std::set<std::string> manualCommands;
    for (const auto& [command, options] : manual)
        if (!command.empty()) manualCommands.insert(command);
    EXPECT_EQ(manualCommands, help.subcommands) << "COMMANDS of munch.6.in against munch --help";
    for (const std::string& command : help.subcommands) {
        RunResult sub = RunMunch({command, "--help"});
        ASSERT_EQ(sub.exitCode, 0) << command << ": " << sub.err;
        std::set<std::string> options = ReadHelp(sub.out).options;
        EXPECT_TRUE(options.erase("--help")) << sub.out;
        const auto it = manual.find(command);
        if (it != manual.end()) {
            EXPECT_EQ(it->second, options) << "munch.6.in against munch " << command << " --help";
        }
    }
}

// Shared options may come before or after a sub-command, a sub-command's own in any order, and
// every sub-command ends its output with a newline.
TEST(CommandLine, SubcommandsTakeOptionsInAnyOrderAndEndTheirLines) {
    TempDir a, b;
    const std::string content = MUNCH_SOURCE_DIR "/content", dirA = a.path().string(),
                      dirB = b.path().string();
    const struct {
        const char* name;
        std::vector<std::string> args;
        bool verbose = false;
    } rows[] = {
        {"autoplay, shared options after it",
         {"autoplay", "--levels", "1", "--data-dir", dirA, "--content-dir", content}},
        {"autoplay, shared options before it, --verbose",
         {"--content-dir", content, "--verbose", "--data-dir", dirB, "autoplay", "--seed", "2", "--levels",
          "1"},
         true},
        {"stats, data folder after it", {"stats", "--data-dir", dirA}},
        {"stats, data folder before it", {"--data-dir", dirB, "stats"}},
        {"bench-arena, data folder after it",
         {"bench-arena", "--warmup", "0", "--data-dir", dirA, "--frames", "2", "--monsters", "4",
          "--content-dir", content}},
        {"bench-arena, data folder before it",
         {"--data-dir", dirB, "bench-arena", "--monsters", "4", "--frames", "2", "--warmup", "0"}},
    };
    for (const auto& row : rows) {
        RunResult r = RunMunch(row.args);
        EXPECT_EQ(r.exitCode, 0) << row.name << ": " << r.err;
        ASSERT_FALSE(r.out.empty()) << row.name;
        EXPECT_EQ(r.out.back(), '\n') << row.name << ": the last line has no newline:\n" << r.out;
        // --verbose adds the bot's [info] lines (a swallow at least, in a level of play) on stderr,
        // in the log's one form; without it stderr holds no info line.
        EXPECT_EQ(r.err.find("[info] autoplay: ") != std::string::npos, row.verbose) << row.name << ":\n"
                                                                                     << r.err;
        std::istringstream lines(r.err);
        for (std::string line; std::getline(lines, line);)
            EXPECT_TRUE(line.rfind("[info] ", 0) == 0 || line.rfind("[warning] ", 0) == 0 ||
                        line.rfind("[error] ", 0) == 0)
                << row.name << ": a line on stderr not in the log's form: " << line;
    }
}

// A bad script or replay file is a bad command line too: status 2, naming the file and the place.
TEST(CommandLine, UnreadableTimelineFilesExitTwoNamingTheFile) {
    TempDir dir, data;
    struct Row {
        const char* option;
        const char* text;
        const char* says;
    } rows[] = {
        {"--script", "{\"events\": [{\"frame\": -1, \"key\": \"Space\"}]}",
         "/events/0/frame: expects a frame number >= 0"},
        {"--replay", "{\"frameTimes\": [0.016, \"x\"], \"events\": []}", "/frameTimes/1: expects a number"},
        {"--replay", "not json", "is not valid JSON"},
    };
    for (const Row& row : rows) {
        const std::string file = dir / "timeline.json";
        WriteFile(file, row.text);
        RunResult r = RunMunch({"--headless", "--content-dir", FixtureContentDir(), "--data-dir",
                                data.path().string(), "--frames", "3", row.option, file});
        EXPECT_EQ(r.exitCode, 2) << row.option << " " << row.text << ": " << r.err;
        EXPECT_NE(r.err.find("script '" + file + "'"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(row.says), std::string::npos) << r.err;
    }
    // A device that reads without end is refused at 16 MiB instead of taking the memory.
    RunResult zero = RunMunch({"--headless", "--content-dir", FixtureContentDir(), "--data-dir",
                               data.path().string(), "--frames", "3", "--script", "/dev/zero"});
    EXPECT_EQ(zero.exitCode, 2) << zero.err;
    EXPECT_EQ(zero.err,
              "[error] script '/dev/zero': larger than 16 MiB (expected a JSON timeline of inputs)\n");
}

// A scene number the content's list does not have is a bad command line: status 2, saying how many
// scenes there are (it exited 1 after a load error).
TEST(CommandLine, SceneBeyondTheSceneListExitsTwo) {
    TempDir data;
    RunResult r = RunMunch({"--headless", "--content-dir", FixtureContentDir(), "--data-dir",
                            data.path().string(), "--frames", "3", "--scene", "3"});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.err, "[error] --scene 3: the content lists scenes 0 to 0 (expected one of them)\n");
}

// An unusable MUNCH_CONTENT is said in one warning line, and the content is found elsewhere.
TEST(CommandLine, UnusableContentVariableWarnsAndTheGameRuns) {
    TempDir data, empty;
    RunResult r = RunMunch({"--headless", "--data-dir", data.path().string(), "--frames", "3"},
                           {{"MUNCH_CONTENT", empty.path().string()}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(
        r.err.find("[warning] content: MUNCH_CONTENT='" + empty.path().string() +
                   "' is not a content folder (expected a folder holding scenes.json); looking elsewhere"),
        std::string::npos)
        << r.err;
}

}  // namespace
}  // namespace munch::test
