// The command line as a player types it: every bad form exits with status 2, one "munch:" line naming
// what was wrong and the usage; --help and --version exit 0 on stdout. Run on the real binary.
#include <gtest/gtest.h>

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
    EXPECT_EQ(r.err.rfind("munch: ", 0), 0u) << r.err;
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
    EXPECT_EQ(v.out.rfind("munch ", 0), 0u) << v.out;
    RunResult sub = RunMunch({"bench-arena", "--help"});
    EXPECT_EQ(sub.exitCode, 0) << sub.err;
    EXPECT_NE(sub.out.find("--monsters"), std::string::npos) << sub.out;
}

// A bad script or replay file is a bad command line too: status 2, naming the file and the place.
TEST(CommandLine, UnreadableTimelineFilesExitTwoNamingTheFile) {
    TempFolder dir, data;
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
}

}  // namespace
}  // namespace munch::test
