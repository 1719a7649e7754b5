// The balance report: statistics by level number, the worker line protocol, the run plan, the SVG
// charts, the report files read back by an independent checker (and the checker catching a report
// with a level missing), and `munch balance` end to end through real worker processes.
#include "tools/balance.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "support/temp_dir.h"
#include "tools/balance_report_check.h"
#include "tools/svg_plot.h"

namespace fs = std::filesystem;
using munch::BalanceRow;
using munch::LevelOutcome;
using munch::LevelResult;
using munch::test::TempDir;

namespace {

// Two fields are derived, and expected values below rest on them: the score is three times the
// kills, so 3 kills stand for a player score of 9, and the scene is 2 for levels 0 and 1 and 0
// from level 2 on.
BalanceRow Row(uint64_t seed, int attempt, int level, LevelOutcome outcome, double seconds, int kills,
               int coins, int spent = 0, int eater = 0) {
    BalanceRow row;
    row.seed = seed;
    row.result.index = attempt;
    row.result.levelNumber = level;
    row.result.scene = level < 2 ? 2 : 0;
    row.result.outcome = outcome;
    row.result.gameSeconds = seconds;
    row.result.kills = kills;
    row.result.coins = coins;
    row.result.score = kills * 3;
    row.result.spent = spent;
    row.result.eater = eater;
    return row;
}

// Two seeds that play levels 0.. like the bot does: a loss replays the same level number.
std::vector<BalanceRow> SyntheticRows() {
    using O = LevelOutcome;
    // Nine plays: six wins, two losses and one timeout. Many expected numbers below are worked out
    // by hand from these rows, so a change here means working them out again. Only the two losses
    // carry an eater size (21 and 9), and only two wins that follow a loss carry spending.
    return {
        Row(1, 0, 0, O::Win, 40.0, 10, 200),       Row(1, 1, 1, O::Loss, 20.0, 3, 0, 0, 21),
        Row(1, 2, 1, O::Win, 60.0, 12, 220, 1200), Row(1, 3, 2, O::Win, 80.0, 15, 250),
        Row(1, 4, 3, O::Timeout, 300.0, 30, 0),    Row(2, 0, 0, O::Win, 30.0, 8, 180),
        Row(2, 1, 1, O::Win, 50.0, 11, 210),       Row(2, 2, 2, O::Loss, 9.5, 2, 0, 0, 9),
        Row(2, 3, 2, O::Win, 90.0, 20, 300, 1300),
    };
}

// Puts the problems into one string, so a test can look for part of a message without knowing its
// place in the list.
std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

}  // namespace

// --- statistics -------------------------------------------------------------------------------------

TEST(BalanceStats, QuartilesInterpolateBetweenOrderStatistics) {
    struct Case {
        std::vector<double> values;
        double q1, median, q3;
    };
    // The quartile sits at position q * (n - 1) of the sorted values. For 10, 20, 30, 40 the first
    // is at 0.75, giving 10 + 0.75 * 10 = 17.5, and the third at 2.25, giving 32.5. The inputs are
    // unsorted on purpose, and no values at all must give zeros.
    const std::vector<Case> cases = {
        {{}, 0, 0, 0},
        {{7}, 7, 7, 7},
        {{5, 1, 4, 2, 3}, 2, 3, 4},
        {{40, 10, 30, 20}, 17.5, 25, 32.5},
    };
    for (const Case& c : cases) {
        const munch::Quartiles q = munch::QuartilesOf(c.values);
        EXPECT_DOUBLE_EQ(q.q1, c.q1) << c.values.size() << " values";
        EXPECT_DOUBLE_EQ(q.median, c.median) << c.values.size() << " values";
        EXPECT_DOUBLE_EQ(q.q3, c.q3) << c.values.size() << " values";
    }
}

TEST(BalanceStats, SummaryHasOneEntryPerLevelNumberWithItsOutcomes) {
    const auto levels = munch::SummariseByLevel(SyntheticRows());
    // An ASSERT, because the loop below indexes `levels` by position and must not run on a shorter
    // result.
    ASSERT_EQ(levels.size(), 4u);
    struct Want {
        int level, plays, wins, losses, timeouts;
        double winRate, medianSeconds, medianCoins;
    };
    // Medians by hand: level 0 took 40 and 30 seconds, so 35; level 1 took 20, 60 and 50, so 50.
    // The losing play counts too, with its 0 coins: level 1 has 0, 210 and 220, so 210.
    const std::vector<Want> want = {
        {0, 2, 2, 0, 0, 1.0, 35.0, 190.0},
        {1, 3, 2, 1, 0, 2.0 / 3.0, 50.0, 210.0},
        {2, 3, 2, 1, 0, 2.0 / 3.0, 80.0, 250.0},
        {3, 1, 0, 0, 1, 0.0, 300.0, 0.0},
    };
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("level " + std::to_string(want[i].level));
        EXPECT_EQ(levels[i].level, want[i].level);
        EXPECT_EQ(levels[i].plays, want[i].plays);
        EXPECT_EQ(levels[i].wins, want[i].wins);
        EXPECT_EQ(levels[i].losses, want[i].losses);
        EXPECT_EQ(levels[i].timeouts, want[i].timeouts);
        EXPECT_DOUBLE_EQ(levels[i].winRate, want[i].winRate);
        EXPECT_DOUBLE_EQ(levels[i].seconds.median, want[i].medianSeconds);
        EXPECT_DOUBLE_EQ(levels[i].coins.median, want[i].medianCoins);
    }
    // With three values the first quartile lies halfway between the lowest two, (3 + 11) / 2, and
    // the third halfway between the upper two, (11 + 12) / 2.
    EXPECT_DOUBLE_EQ(levels[1].kills.q1, 7.0);  // kills 3, 11, 12
    EXPECT_DOUBLE_EQ(levels[1].kills.q3, 11.5);
}

TEST(BalanceStats, BandsOfTenLevelsCountEarlyCatchesAndTheEatersSize) {
    using O = LevelOutcome;
    std::vector<BalanceRow> rows = SyntheticRows();
    // Band 1 (levels 10-19): a loss at 9.9 s counts as early, one at 10.0 s does not; a band without
    // losses has no eater ratio.
    rows.push_back(Row(3, 0, 12, O::Loss, 9.9, 1, 0, 0, 3));
    // Four kills make a player score of 12, so this loss has a catch ratio of 40 / 12. Together
    // with the row before it, it stands on either side of the ten-second limit.
    rows.push_back(Row(3, 1, 12, O::Loss, 10.0, 4, 0, 0, 40));
    rows.push_back(Row(3, 2, 12, O::Win, 70.0, 9, 190));
    // Level 25 puts a single win into band 2, the band that has no loss to take an eater size
    // from.
    rows.push_back(Row(3, 3, 25, O::Win, 65.0, 9, 190));
    const auto bands = munch::SummariseByBand(rows);
    ASSERT_EQ(bands.size(), 3u);
    const munch::BandSummary& b0 = bands[0];
    EXPECT_EQ(b0.band, 0);
    EXPECT_EQ(b0.plays, 9);
    EXPECT_EQ(b0.wins, 6);
    EXPECT_EQ(b0.losses, 2);
    EXPECT_EQ(b0.timeouts, 1);
    EXPECT_DOUBLE_EQ(b0.winRate, 6.0 / 9.0);
    EXPECT_EQ(b0.earlyCatches, 1);  // the loss at 9.5 s
    EXPECT_DOUBLE_EQ(b0.earlyShare, 1.0 / 9.0);
    // Eaters 21 and 9 against player scores 9 and 6: medians 15 and 7.5.
    EXPECT_DOUBLE_EQ(b0.eaterMedian, 15.0);
    EXPECT_DOUBLE_EQ(b0.playerMedian, 7.5);
    // The ratio of the two medians, 15 / 7.5. It is not the same figure as the median of the
    // per-loss ratios checked next, which comes to about 1.92.
    EXPECT_DOUBLE_EQ(b0.eaterRatio, 2.0);
    // Per loss: 21 / 9 and 9 / 6.
    EXPECT_DOUBLE_EQ(b0.catchRatio.median, (21.0 / 9.0 + 9.0 / 6.0) / 2.0);
    EXPECT_EQ(bands[1].band, 1);
    EXPECT_EQ(bands[1].earlyCatches, 1);
    // Band 1 has two losses, with eaters 3 and 40 and player scores 3 and 12; the win at level 12
    // must not enter either median.
    EXPECT_DOUBLE_EQ(bands[1].eaterMedian, 21.5);
    EXPECT_DOUBLE_EQ(bands[1].playerMedian, 7.5);
    // The ratios are 1 and about 3.33. With two values the third quartile lies three quarters of
    // the way between them, about 2.75.
    EXPECT_DOUBLE_EQ(bands[1].catchRatio.q3, 1.0 + (40.0 / 12.0 - 1.0) * 0.75);  // 3 / 3 and 40 / 12
    EXPECT_EQ(bands[2].band, 2);
    EXPECT_EQ(bands[2].losses, 0);
    // Without losses there is nothing to divide, and the summary must hold a plain 0 rather than
    // the result of 0 / 0.
    EXPECT_DOUBLE_EQ(bands[2].eaterRatio, 0.0);
    EXPECT_DOUBLE_EQ(bands[2].seconds.median, 65.0);
}

TEST(BalancePlan, RunsOfConsecutiveLevelsOnConsecutiveSeeds) {
    struct Case {
        int total;
        uint64_t firstSeed;
        int perRun;
        std::vector<std::pair<uint64_t, int>> runs;
    };
    // Each pair is a seed and its number of levels. A total that does not divide evenly leaves the
    // rest to the last run: 45 levels at 20 per run from seed 7 are 20, 20 and 5 on seeds 7, 8 and
    // 9. A total of 0 plans no run.
    const std::vector<Case> cases = {
        {200,
         1,
         20,
         {{1, 20}, {2, 20}, {3, 20}, {4, 20}, {5, 20}, {6, 20}, {7, 20}, {8, 20}, {9, 20}, {10, 20}}},
        {45, 7, 20, {{7, 20}, {8, 20}, {9, 5}}},
        {5, 3, 20, {{3, 5}}},
        {0, 1, 20, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<uint64_t, int>> got;
        for (const munch::BalanceRun& r : munch::PlanBalanceRuns(c.total, c.firstSeed, c.perRun))
            got.emplace_back(r.seed, r.levels);
        EXPECT_EQ(got, c.runs) << c.total << " levels from seed " << c.firstSeed;
    }
}

// --- the worker's lines -----------------------------------------------------------------------------

TEST(BalanceWorkerLine, RoundTripsEveryField) {
    // The seed does not fit in 32 bits, so a narrower type anywhere on the way through the text
    // would change it. The score follows from Row: 41 kills times 3 is 123.
    const BalanceRow row = Row(12345678901ULL, 7, 6, LevelOutcome::Timeout, 300.017, 41, 0);
    const std::string line = munch::FormatWorkerRow(row.seed, row.result);
    BalanceRow back;
    std::string error;
    ASSERT_TRUE(munch::ParseWorkerRow(line, back, error)) << error;
    EXPECT_EQ(back.seed, row.seed);
    EXPECT_EQ(back.result.index, 7);
    EXPECT_EQ(back.result.levelNumber, 6);
    EXPECT_EQ(back.result.scene, 0);
    EXPECT_EQ(back.result.outcome, LevelOutcome::Timeout);
    EXPECT_NEAR(back.result.gameSeconds, 300.017, 1e-9);
    EXPECT_EQ(back.result.kills, 41);
    EXPECT_EQ(back.result.coins, 0);
    EXPECT_EQ(back.result.score, 123);
    EXPECT_EQ(back.result.spent, 0);
    EXPECT_EQ(back.result.eater, 0);
    // The first row has 0 for both spent and eater, which a parser that skipped them would also
    // give. This row and the next carry real values there.
    BalanceRow spender = Row(3, 1, 4, LevelOutcome::Win, 50.0, 12, 220, 1200);
    ASSERT_TRUE(munch::ParseWorkerRow(munch::FormatWorkerRow(3, spender.result), back, error)) << error;
    EXPECT_EQ(back.result.spent, 1200);
    BalanceRow caught = Row(3, 2, 4, LevelOutcome::Loss, 8.0, 1, 0, 0, 17);
    ASSERT_TRUE(munch::ParseWorkerRow(munch::FormatWorkerRow(3, caught.result), back, error)) << error;
    EXPECT_EQ(back.result.eater, 17);
}

TEST(BalanceWorkerLine, BadLinesNameTheField) {
    // The first line has eleven fields. The second has twelve but does not start with "row", and
    // it must be refused with the same message. Each later line spoils a single field, so the
    // error has to name that one.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"row,1,0,0,2,win,40.0,10,200,30,0", "12 fields"},
        {"level,1,0,0,2,win,40.0,10,200,30,0,0", "12 fields"},
        {"row,1,0,0,2,draw,40.0,10,200,30,0,0", "field 'outcome' expects win, loss or timeout, got \"draw\""},
        {"row,1,0,0,2,win,fast,10,200,30,0,0", "field 'seconds'"},
        {"row,1,0,0,2,win,nan,10,200,30,0,0", "field 'seconds'"},
        {"row,1,0,0,2,win,40.0,-3,200,30,0,0", "field 'kills' expects a non-negative integer"},
        {"row,1,0,x,2,win,40.0,3,200,30,0,0", "field 'level'"},
        {"row,1,0,0,2,win,40.0,3,200,,0,0", "field 'score'"},
        {"row,1,0,0,2,win,40.0,3,200,30,-5,0", "field 'spent'"},
        {"row,1,0,0,2,loss,4.0,3,0,30,0,x", "field 'eater'"},
    };
    for (const auto& [line, expected] : cases) {
        BalanceRow row;
        std::string error;
        EXPECT_FALSE(munch::ParseWorkerRow(line, row, error)) << line;
        EXPECT_NE(error.find(expected), std::string::npos) << line << " -> " << error;
    }
}

// --- charts -----------------------------------------------------------------------------------------

TEST(BalanceChart, OneMarkPerLevelGivenAndTextEscaped) {
    std::vector<munch::ChartMark> marks;
    // Neither sorted nor consecutive: the chart must draw the four levels given and must not fill
    // the gaps between 3 and 7 with marks of its own.
    for (int level : {3, 0, 1, 7}) {
        munch::ChartMark m;
        m.level = level;
        m.value = level * 10.0;
        m.low = m.value - 2;
        m.high = m.value + 5;
        m.hasRange = true;
        marks.push_back(m);
    }
    munch::ChartSpec chart;
    chart.title = "Kills <by> level & more";
    chart.yLabel = "kills";
    for (auto kind : {munch::ChartKind::Bars, munch::ChartKind::Points}) {
        const std::string svg = munch::ChartSvg(kind, chart, marks);
        const std::string cls = kind == munch::ChartKind::Bars ? "bar" : "point";
        // The set and the count are both needed: the set alone would hide a level drawn twice, the
        // count alone a wrong level.
        std::set<int> seen;
        int count = 0;
        for (const auto& [markClass, level] : munch::test::ChartMarks(svg)) {
            EXPECT_EQ(markClass, cls);
            seen.insert(level);
            ++count;
        }
        EXPECT_EQ(count, 4) << cls;
        EXPECT_EQ(seen, (std::set<int>{0, 1, 3, 7})) << cls;
        // Unescaped, "<by>" in the title would read as a tag and break the SVG. The ampersand must
        // be escaped as well.
        EXPECT_NE(svg.find("Kills &lt;by&gt; level &amp; more"), std::string::npos);
        EXPECT_EQ(svg.find("<by>"), std::string::npos);
        // The axis spans the lowest to the highest level: 0..7 get tick labels, 8 does not exist.
        EXPECT_NE(svg.find(">7</text>"), std::string::npos);
        EXPECT_EQ(svg.find(">8</text>"), std::string::npos);
    }
}

TEST(BalanceChart, TicksAreRoundAndCoverTheData) {
    // Pairs of a span and the step expected for about five intervals: the first of 1, 2 or 5 times
    // a power of ten that is not below span / 5. So 213 / 5 = 42.6 gives 50, and 300 / 5 = 60
    // gives 100.
    const std::vector<std::pair<double, double>> cases = {
        {300.0, 100.0}, {213.0, 50.0}, {1.0, 0.2}, {7.0, 2.0}, {2400.0, 500.0}};
    for (const auto& [span, step] : cases) EXPECT_DOUBLE_EQ(munch::NiceTickStep(span, 5), step) << span;

    // The highest whisker sets the axis: 0..300 s in steps of 100, top label "300".
    munch::ChartMark m;
    // The value itself is only 120, so a label at 300 shows that the axis follows `high` and the
    // whisker is not cut off.
    m.value = 120;
    m.low = 90;
    m.high = 297;
    m.hasRange = true;
    munch::ChartSpec chart;
    const std::string svg = munch::ChartSvg(munch::ChartKind::Points, chart, {m});
    EXPECT_NE(svg.find(">300</text>"), std::string::npos);
    EXPECT_NE(svg.find(">200</text>"), std::string::npos);
    EXPECT_EQ(svg.find(">400</text>"), std::string::npos);
}

// --- report files, read back ------------------------------------------------------------------------

TEST(BalanceReport, FilesHaveTheirColumnsAndOneMarkPerLevel) {
    TempDir dir;
    const auto files = munch::WriteBalanceReport((dir.path() / "out").string(), SyntheticRows(), "synthetic");
    // Three CSV files and eight charts, the same eleven that CheckBalanceReport reads back.
    ASSERT_EQ(files.size(), 11u);
    EXPECT_EQ(munch::test::CheckBalanceReport(dir.path() / "out"), std::vector<std::string>{});
    // Rows come out sorted by seed and attempt whatever order the workers delivered them in.
    auto shuffled = SyntheticRows();
    // Reversed rather than shuffled at random, so the test does the same on each run.
    std::reverse(shuffled.begin(), shuffled.end());
    munch::WriteBalanceReport((dir.path() / "again").string(), shuffled, "synthetic");
    EXPECT_EQ(munch::test::ReadText(dir.path() / "again" / "balance.csv"),
              munch::test::ReadText(dir.path() / "out" / "balance.csv"));
    const std::string summary = munch::test::ReadText(dir.path() / "out" / "summary.csv");
    // Cuts the text before the row of level 2, leaving the header and two rows to compare
    // literally. For level 1, the seconds 20, 50 and 60 give quartiles 35, 50 and 55, and the
    // coins 0, 210 and 220 give 105, 210 and 215.
    EXPECT_EQ(summary.substr(0, summary.find("\n2,")),
              "level,plays,wins,losses,timeouts,win_rate,seconds_q1,seconds_median,seconds_q3,kills_q1,kills_"
              "median,"
              "kills_q3,coins_q1,coins_median,coins_q3,spent_total\n"
              "0,2,2,0,0,1.0000,32.50,35.00,37.50,8.50,9.00,9.50,185.00,190.00,195.00,0\n"
              "1,3,2,1,0,0.6667,35.00,50.00,55.00,7.00,11.00,11.50,105.00,210.00,215.00,1200");
}

// The checker must fail a report that lacks a level somewhere, or it checks nothing.
TEST(BalanceReport, CheckerFailsAReportWithALevelMissing) {
    enum Edit { RemoveLine, DoubleLine, Replace };
    struct Case {
        const char* name;
        const char* file;
        Edit edit;
        std::string find;  // the first line holding it (or the text itself, for Replace)
        std::string replacement;
        std::string expected;  // part of the problem reported
    };
    // Each case spoils one place in a sound report and names the message it must cause. The
    // leading newline in some search texts ties the match to the start of a row, so "3,1,0,0,1,"
    // cannot match in the middle of another one.
    const std::vector<Case> cases = {
        {"bar of level 2 removed", "win_rate.svg", RemoveLine, "<rect class=\"bar\" data-level=\"2\"", "",
         "win_rate.svg: 0 bars for level 2, expected one"},
        {"point of level 0 removed", "level_time.svg", RemoveLine, "<g class=\"point\" data-level=\"0\"", "",
         "level_time.svg: 0 points for level 0, expected one"},
        {"point of level 1 doubled", "kills.svg", DoubleLine, "<g class=\"point\" data-level=\"1\"", "",
         "kills.svg: 2 points for level 1, expected one"},
        {"point for a level never played", "coins.svg", Replace, "data-level=\"3\"", "data-level=\"9\"",
         "coins.svg: a point for level 9, which summary.csv does not have"},
        {"summary row of level 3 removed", "summary.csv", RemoveLine, "\n3,1,0,0,1,", "",
         "summary.csv: no row for level 3"},
        {"a column renamed", "balance.csv", Replace, "outcome", "result",
         "balance.csv: column 5 is 'result', expected 'outcome'"},
        {"a bar where points belong", "coins.svg", Replace, "class=\"point\" data-level=\"1\"",
         "class=\"bar\" data-level=\"1\"", "coins.svg: a bar where only points belong"},
        {"plays that do not add up", "summary.csv", Replace, "\n0,2,2,", "\n0,3,2,",
         "summary.csv: level 0 has 3 plays"},
        {"a band's early catches miscounted", "bands.csv", Replace, "\n0,0,9,6,2,1,0.6667,",
         "\n0,0,9,6,2,1,0.5,", "bands.csv: band 0 win_rate"},
        {"a band's bar removed", "bands_win_rate.svg", RemoveLine, "<rect class=\"bar\" data-level=\"0\"", "",
         "bands_win_rate.svg: 0 bars for level 0, expected one"},
    };
    auto apply = [](std::string text, const Case& c) {
        const size_t at = text.find(c.find);
        // Text that is not found comes back unchanged, which the ASSERT_NE in the loop below turns
        // into a failure.
        if (at == std::string::npos) return text;
        if (c.edit == Replace) return text.replace(at, c.find.size(), c.replacement);
        // The line holding the match (a leading newline in `find` belongs to the line before).
        const size_t from = c.find[0] == '\n' ? at + 1 : text.rfind('\n', at) + 1;
        // One past the line's newline, so removing takes the whole line and doubling inserts a
        // complete one; the line has to end in a newline for this. For a match on the first line
        // rfind finds nothing, and npos + 1 wraps to 0, the start of the file.
        const size_t to = text.find('\n', from) + 1;
        const std::string line = text.substr(from, to - from);
        return c.edit == RemoveLine ? text.erase(from, to - from) : text.insert(from, line);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh report for each case, so that one edit cannot cause the problem expected of
        // another.
        TempDir dir;
        munch::WriteBalanceReport(dir.path().string(), SyntheticRows(), "synthetic");
        const fs::path file = dir.path() / c.file;
        const std::string before = munch::test::ReadText(file);
        const std::string after = apply(before, c);
        // Tells a search text that no longer fits the report's format from a checker that
        // overlooked the damage.
        ASSERT_NE(before, after) << "the fixture did not change " << c.file;
        munch::test::WriteText(file, after);
        const std::string problems = Joined(munch::test::CheckBalanceReport(dir.path()));
        // Looks for one message among several, as an edit can have more than one effect: without
        // the summary row of level 3, the charts' marks for level 3 are also reported.
        EXPECT_NE(problems.find(c.expected), std::string::npos) << problems;
    }
}

TEST(BalanceReport, UnwritableFolderIsNamed) {
    TempDir dir;
    // An ordinary file stands where a parent folder is needed. That fails for root too, whom a
    // folder with its write permission removed would not stop.
    munch::test::WriteText(dir.path() / "file", "x");
    try {
        munch::WriteBalanceReport((dir.path() / "file" / "out").string(), SyntheticRows(), "");
        FAIL() << "expected an error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("balance: cannot create the output folder '"), std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("file/out'"), std::string::npos) << e.what();
    }
}

// --- worker processes -------------------------------------------------------------------------------

// Stand-in workers (shell scripts) for the ways a worker can go wrong; the parent must name the seed.
TEST(BalanceWorkers, AFailingWorkerStopsTheRunAndIsNamed) {
    struct Case {
        const char* name;
        std::string script;
        std::string expected;
    };
    // The scripts take no notice of their arguments and print what a faulty worker would. The rows
    // with "win" are well formed, so those cases fail on the row count and on the attempt number,
    // not on parsing. In the last one `$$` is the shell's own process id.
    const std::vector<Case> cases = {
        {"exits with an error", "exit 3",
         "the worker for seed 5 (munch balance-worker --seed 5 --levels 2) exited with code 3 after 0 of 2 "
         "levels"},
        {"prints a bad row", "echo 'row,5,0,0,2,draw,1.0,0,0,0,0,0'", "printed a bad row: field 'outcome'"},
        {"stops early", "echo 'row,5,0,0,2,win,1.0,1,10,3,0,0'",
         "ended without finishing its run after 1 of 2 levels"},
        {"skips an attempt", "echo 'row,5,1,0,2,win,1.0,1,10,3,0,0'",
         "printed attempt 1 of seed 5 where attempt 0 was expected"},
        {"is killed", "kill -9 $$", "was killed by signal 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path exe = dir.path() / "worker.sh";
        munch::test::WriteText(exe, "#!/bin/sh\n" + c.script + "\n");
        // WriteText creates an ordinary file; the script needs the execute permission before it
        // can be started as a worker.
        fs::permissions(exe, fs::perms::owner_all);
        munch::BalanceOptions o;
        // Two levels at two per run make a single run, so the only worker has seed 5, as the
        // expected messages say.
        o.levels = 2;
        o.levelsPerRun = 2;
        o.firstSeed = 5;
        o.outDir = (dir.path() / "out").string();
        o.workerExe = exe.string();
        o.progress = false;
        try {
            munch::RunBalance(o);
            FAIL() << "expected an error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
        // A failed run must not leave a balance.csv behind that could pass for a complete report.
        EXPECT_FALSE(fs::exists(dir.path() / "out" / "balance.csv"));
    }
}

// A stop signal to the parent stops its workers (here a stand-in that would sleep for a minute).
TEST(BalanceWorkers, AStopSignalStopsTheWorkersAndWritesNoReport) {
    TempDir dir;
    const fs::path exe = dir.path() / "worker.sh";
    const fs::path pidFile = dir.path() / "pids";
    // `exec` turns the shell into sleep under the same process id, so the id written to the file
    // is that of the process to be stopped, with no child left over. The ids are appended because
    // the workers share one file.
    munch::test::WriteText(exe, "#!/bin/sh\necho $$ >> " + pidFile.string() + "\nexec sleep 60\n");
    fs::permissions(exe, fs::perms::owner_all);
    munch::BalanceOptions o;
    // Six levels at two per run are three runs for two workers, so one run is still waiting when
    // the signal comes.
    o.levels = 6;
    o.levelsPerRun = 2;
    o.workers = 2;
    o.outDir = (dir.path() / "out").string();
    o.workerExe = exe.string();
    o.progress = false;
    // RunBalance blocks the test's own thread until it ends, so the signal has to come from
    // another one.
    std::thread signaller([&] {
        auto started = [&] {
            const std::string text = munch::test::ReadText(pidFile);
            // Counts whole lines, one for each worker that has started. Before the first worker
            // writes, the file does not exist and reads as empty, which counts as zero.
            return std::count(text.begin(), text.end(), '\n');
        };
        // Waits for both workers, but for no more than about five seconds (500 times 10 ms). The
        // signal is then sent in any case, so workers that never start cannot hang the test.
        for (int i = 0; i < 500 && started() < 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::kill(::getpid(), SIGTERM);
    });
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    try {
        munch::RunBalance(o);
    } catch (const std::runtime_error& e) {
        error = e.what();
    }
    // Joined before the checks, since destroying a thread that is still joinable ends the program.
    signaller.join();
    EXPECT_NE(error.find("balance: stopped by signal 15"), std::string::npos) << error;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    std::istringstream pids(munch::test::ReadText(pidFile));
    int count = 0;
    // Signal 0 delivers nothing and only asks whether the process exists. An ended child that
    // nobody has waited for still exists in this sense, so the parent must have collected its
    // workers as well as stopped them.
    for (pid_t pid; pids >> pid; ++count) EXPECT_NE(::kill(pid, 0), 0) << "worker " << pid << " still runs";
    EXPECT_EQ(count, 2);  // two workers at a time; the third run never started
    EXPECT_FALSE(fs::exists(dir.path() / "out" / "balance.csv"));
}

// The real thing: `munch balance` on the game's own scenes through balance-worker processes.
TEST(BalanceCommand, PlaysThroughWorkersAndTheReportDoesNotDependOnTheirCount) {
    const fs::path munchExe = fs::path(MUNCH_BINARY_DIR) / "bin" / "munch";
    ASSERT_TRUE(fs::exists(munchExe)) << munchExe << " is not built";
    TempDir dir;
    std::string out[2];
    int index = 0;
    // The same plan is played twice, by one worker and by two, and the two balance.csv files are
    // compared after the loop.
    for (int workers : {1, 2}) {
        const fs::path report = dir.path() / ("w" + std::to_string(workers));
        // Four levels at two per run from seed 3 give seeds 3 and 4. Only the second pass names a
        // data folder, so the folder checks after the loop look at what the two workers left
        // there.
        const std::string cmd = munchExe.string() + " --content-dir " + MUNCH_SOURCE_DIR "/content" +
                                " balance --levels 4 --run-levels 2 --seed 3 --workers " +
                                std::to_string(workers) + " --out " + report.string() +
                                (workers == 2 ? " --data-dir " + (dir.path() / "data").string() : "") +
                                " > " + (dir.path() / "stdout").string() + " 2>&1";
        // std::system returns a wait status and not the exit code, hence the two macros in the
        // check.
        const int status = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << cmd << "\n"
            << munch::test::ReadText(dir.path() / "stdout");
        const std::string printed = munch::test::ReadText(dir.path() / "stdout");
        EXPECT_NE(printed.find("balance: 4 levels over 2 seeds"), std::string::npos) << printed;
        EXPECT_NE(printed.find("on " + std::to_string(workers) + " workers"), std::string::npos) << printed;
        // Not a terminal: a plain line per finished run instead of a bar.
        EXPECT_NE(printed.find("balance: 4/4 levels, 2/2 runs"), std::string::npos) << printed;
        EXPECT_EQ(munch::test::CheckBalanceReport(report), std::vector<std::string>{});
        out[index++] = munch::test::ReadText(report / "balance.csv");
    }
    // The data folders the runs played in are private, as every data folder the game makes.
    for (const char* seed : {"seed-3", "seed-4"}) {
        EXPECT_TRUE(fs::exists(dir.path() / "data" / seed / "store.db")) << seed;
        // The comparison is exact: the owner has every right, and group and others have none.
        EXPECT_EQ(fs::status(dir.path() / "data" / seed).permissions(), fs::perms::owner_all) << seed;
    }
    EXPECT_EQ(fs::status(dir.path() / "data").permissions(), fs::perms::owner_all);
    // Equal to the byte, so neither the order in which workers finish nor their number may show in
    // the file.
    EXPECT_EQ(out[0], out[1]);
    // Seeds 3 and 4, two levels each, both starting from level 0.
    std::vector<std::string> starts;
    std::istringstream lines(out[0]);
    std::string line;
    std::getline(lines, line);  // header
    while (std::getline(lines, line)) {
        // The first two commas enclose the attempt: a row starting "3,1," becomes "3/1", which is
        // seed 3, attempt 1.
        const size_t a = line.find(','), b = line.find(',', a + 1);
        starts.push_back(line.substr(0, a) + "/" + line.substr(a + 1, b - a - 1));
    }
    EXPECT_EQ(starts, (std::vector<std::string>{"3/0", "3/1", "4/0", "4/1"}));
    // The list above shows seeds and attempts but no levels. These two lines add that attempt 0 of
    // each seed is played on level 0.
    EXPECT_NE(out[0].find("\n3,0,0,"), std::string::npos);
    EXPECT_NE(out[0].find("\n4,0,0,"), std::string::npos);
}
