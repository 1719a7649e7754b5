// The log: one line form for every level ("[error] ...", "[warning] ...", "[info] ..."), a threshold
// that hides info lines unless --verbose lowers it, and a world's entries kept whatever is printed.
#include "platform/scene/log.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/scene/world.h"

namespace munch {
namespace {

// Restores the process's threshold when a test ends, so no other test sees its change.
struct ThresholdGuard {
    LogLevel saved = LogThreshold();
    ~ThresholdGuard() { SetLogThreshold(saved); }
};

TEST(Log, EachLevelIsOneLineWithItsPrefixAndInfoOnlyAtTheVerboseThreshold) {
    ThresholdGuard guard;
    const struct {
        const char* name;
        LogLevel threshold;
        const char* printed;
    } rows[] = {
        {"default", LogLevel::Warning, "[warning] two: b\n[error] three: c\n"},
        {"--verbose", LogLevel::Info, "[info] one: a\n[warning] two: b\n[error] three: c\n"},
        {"errors only", LogLevel::Error, "[error] three: c\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SetLogThreshold(row.threshold);
        World world;
        world.log().echo = true;
        ::testing::internal::CaptureStderr();
        world.log().Info("one: a");
        LogWarning("two: b");  // through the current world
        world.log().Error("three: c");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), row.printed);
        ASSERT_EQ(world.log().entries().size(), 3u) << "the world keeps what it does not print";
        EXPECT_EQ(world.log().entries()[0].level, LogLevel::Info);
        EXPECT_EQ(world.log().entries()[1].message, "two: b");
    }
}

TEST(Log, WithoutAWorldAndWithoutEchoTheSameLinesOrNone) {
    ThresholdGuard guard;
    SetLogThreshold(LogLevel::Warning);
    {
        World quiet;
        quiet.log().echo = false;
        ::testing::internal::CaptureStderr();
        LogError("kept, not printed");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        ASSERT_EQ(quiet.log().entries().size(), 1u);
    }
    // No world is current once the last one is gone: the line goes straight to stderr.
    ::testing::internal::CaptureStderr();
    LogWarning("scene: no world");
    LogError("scene: still none");
    WriteLogLine(LogLevel::Info, "hidden below the threshold");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[warning] scene: no world\n[error] scene: still none\n");
}

}  // namespace
}  // namespace munch
