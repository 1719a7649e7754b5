// `munch balance --levels 200 --out DIR` on the game's own scenes: the report's columns and one bar or
// point per level number in every chart, read back by the independent checker.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/temp_dir.h"
#include "tools/balance_report_check.h"

namespace fs = std::filesystem;

TEST(BalanceFull, TwoHundredLevelsWriteASoundReport) {
    const fs::path munchExe = fs::path(MUNCH_BINARY_DIR) / "bin" / "munch";
    ASSERT_TRUE(fs::exists(munchExe)) << munchExe << " is not built";
    const munch::test::TempDir temp("munch-balance-full");
    const fs::path& dir = temp.path();
    const std::string cmd = munchExe.string() +
                            " --content-dir " MUNCH_SOURCE_DIR "/content balance --levels 200 --out " +
                            (dir / "report").string() + " > " + (dir / "stdout").string() + " 2>&1";
    const int status = std::system(cmd.c_str());
    const std::string printed = munch::test::ReadText(dir / "stdout");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd << "\n" << printed;
    EXPECT_NE(printed.find("balance: 200 levels over 10 seeds"), std::string::npos) << printed;
    EXPECT_EQ(munch::test::CheckBalanceReport(dir / "report"), std::vector<std::string>{});
    // Every seed starts at level 0, so level 0 has a play per seed and the level numbers run 0..max.
    const std::string summary = munch::test::ReadText(dir / "report" / "summary.csv");
    EXPECT_EQ(summary.find("\n0,"), summary.find('\n'));
}
