// The balance report. The parent spawns one `munch balance-worker` process per run (posix_spawn of
// its own binary), at most one per core at a time, and reads each worker's stdout through a pipe
// with poll(): a line per level as it is decided, so the progress bar moves within a run. Rows are
// sorted by seed and attempt before aggregation, which makes every file independent of the worker
// count and of the order in which workers finish.
#include "tools/balance.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <thread>

#include "platform/scene/log.h"
#include "platform/services/store.h"
#include "tools/autoplay_command.h"
#include "tools/svg_plot.h"

// POSIX leaves this declaration to the program. StartWorker passes it to posix_spawn, so the
// workers inherit the parent's environment.
extern char** environ;

namespace munch {

namespace fs = std::filesystem;

// --- plan and statistics --------------------------------------------------------------------------

std::vector<BalanceRun> PlanBalanceRuns(int totalLevels, uint64_t firstSeed, int levelsPerRun) {
    // Each run takes the next seed and the last one gets the remainder: 25 levels from seed 7 at
    // 10 per run give (7, 10), (8, 10), (9, 5). A count of zero or less gives an empty plan, and
    // RunBalance then starts no worker.
    std::vector<BalanceRun> runs;
    if (totalLevels <= 0 || levelsPerRun <= 0) return runs;
    uint64_t seed = firstSeed;
    for (int left = totalLevels; left > 0; left -= levelsPerRun)
        runs.push_back({seed++, std::min(left, levelsPerRun)});
    return runs;
}

// Quartiles by linear interpolation between the two nearest sorted values. For 10, 20, 30, 40 the
// median sits at position 1.5 and is 25, q1 at 0.75 is 17.5 and q3 at 2.25 is 32.5. The vector
// comes by value because it is sorted here. An empty one gives the default Quartiles.
Quartiles QuartilesOf(std::vector<double> values) {
    Quartiles q;
    if (values.empty()) return q;
    std::sort(values.begin(), values.end());
    auto at = [&](double p) {
        const double pos = p * static_cast<double>(values.size() - 1);
        const size_t lo = static_cast<size_t>(std::floor(pos));
        // The clamp matters for a single value: lo is 0 and lo + 1 would lie past the end, so all
        // three results are that value.
        const size_t hi = std::min(lo + 1, values.size() - 1);
        return values[lo] + (values[hi] - values[lo]) * (pos - static_cast<double>(lo));
    };
    q.q1 = at(0.25);
    q.median = at(0.5);
    q.q3 = at(0.75);
    return q;
}

std::vector<LevelSummary> SummariseByLevel(const std::vector<BalanceRow>& rows) {
    // Quartiles need every sample, so the raw values are gathered beside the running counts and
    // reduced once all rows are in.
    struct Acc {
        LevelSummary s;
        std::vector<double> seconds, kills, coins;
    };
    // The ordered map makes the result ascend by level, whatever the order of the rows.
    std::map<int, Acc> byLevel;
    for (const BalanceRow& row : rows) {
        const LevelResult& r = row.result;
        Acc& a = byLevel[r.levelNumber];
        a.s.level = r.levelNumber;
        ++a.s.plays;
        // A comparison adds 1 or 0, so each play raises at most one of these three counters.
        a.s.wins += r.outcome == LevelOutcome::Win;
        a.s.losses += r.outcome == LevelOutcome::Loss;
        a.s.timeouts += r.outcome == LevelOutcome::Timeout;
        a.seconds.push_back(r.gameSeconds);
        a.kills.push_back(r.kills);
        a.coins.push_back(r.coins);
        a.s.spent += r.spent;
    }
    std::vector<LevelSummary> out;
    out.reserve(byLevel.size());
    for (auto& [level, a] : byLevel) {
        // An entry exists only because a row created it, so plays is at least 1 and the division
        // is sound.
        a.s.winRate = static_cast<double>(a.s.wins) / a.s.plays;
        a.s.seconds = QuartilesOf(std::move(a.seconds));
        a.s.kills = QuartilesOf(std::move(a.kills));
        a.s.coins = QuartilesOf(std::move(a.coins));
        out.push_back(a.s);
    }
    return out;
}

// Like SummariseByLevel, but grouped by integer division of the level number: with a width of ten,
// levels 50 to 59 share band 5. It also measures how losses came about, from the eater's and the
// player's scores.
std::vector<BandSummary> SummariseByBand(const std::vector<BalanceRow>& rows) {
    struct Acc {
        BandSummary s;
        std::vector<double> seconds, eaters, players, ratios;
    };
    std::map<int, Acc> byBand;
    for (const BalanceRow& row : rows) {
        const LevelResult& r = row.result;
        Acc& a = byBand[r.levelNumber / kBandWidth];
        a.s.band = r.levelNumber / kBandWidth;
        ++a.s.plays;
        a.s.wins += r.outcome == LevelOutcome::Win;
        a.s.timeouts += r.outcome == LevelOutcome::Timeout;
        a.seconds.push_back(r.gameSeconds);
        // From here on only losses count. Wins and timeouts have entered plays and seconds, but
        // must stay out of the score samples, which describe the moment of a catch.
        if (r.outcome != LevelOutcome::Loss) continue;
        ++a.s.losses;
        // The limit itself is excluded: a loss at exactly kEarlyCatchSeconds is not early.
        a.s.earlyCatches += r.gameSeconds < kEarlyCatchSeconds;
        a.eaters.push_back(r.eater);
        a.players.push_back(r.score);
        // A player score of zero is recorded as ratio 0 instead of dividing by it, so the loss
        // still has a sample in the quartiles.
        a.ratios.push_back(r.score > 0 ? static_cast<double>(r.eater) / r.score : 0.0);
    }
    std::vector<BandSummary> out;
    for (auto& [band, a] : byBand) {
        a.s.winRate = static_cast<double>(a.s.wins) / a.s.plays;
        // The share is taken over all plays, not over losses, so it can be compared directly with
        // the win rate.
        a.s.earlyShare = static_cast<double>(a.s.earlyCatches) / a.s.plays;
        a.s.seconds = QuartilesOf(std::move(a.seconds));
        a.s.eaterMedian = QuartilesOf(std::move(a.eaters)).median;
        a.s.playerMedian = QuartilesOf(std::move(a.players)).median;
        // Ratio of the two medians, which differs from the median of the per-loss ratios in
        // catchRatio. Losses of 30 against 10, 20 against 20 and 90 against 30 give 30 / 20 = 1.5
        // here, but a catchRatio median of 3.
        a.s.eaterRatio = a.s.playerMedian > 0.0 ? a.s.eaterMedian / a.s.playerMedian : 0.0;
        a.s.catchRatio = QuartilesOf(std::move(a.ratios));
        out.push_back(a.s);
    }
    return out;
}

// --- the worker's line protocol -------------------------------------------------------------------

std::string FormatWorkerRow(uint64_t seed, const LevelResult& r) {
    // The field order is shared with kRowFields, ParseWorkerRow and the header in BalanceCsv, so a
    // new field has to be added in all of them. Seconds travel with three decimals, so the
    // parent's statistics work on values rounded to the millisecond.
    char buf[192];
    std::snprintf(buf, sizeof buf, "row,%llu,%d,%d,%d,%s,%.3f,%d,%d,%d,%d,%d",
                  static_cast<unsigned long long>(seed), r.index, r.levelNumber, r.scene,
                  LevelOutcomeName(r.outcome), r.gameSeconds, r.kills, r.coins, r.score, r.spent, r.eater);
    return buf;
}

namespace {

// Indexed by position in the line. ParseWorkerRow takes the required field count from this array
// and names the offending field from it in errors.
const char* const kRowFields[] = {"row",     "seed",  "attempt", "level", "scene", "outcome",
                                  "seconds", "kills", "coins",   "score", "spent", "eater"};

// Accepts the text only if all of it is a number: "12x" stops short of the end and is refused.
// errno is cleared first because strtoll sets it on overflow but does not reset it on success.
bool ParseInt(const std::string& text, long long& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && end == text.c_str() + text.size();
}

bool ParseDouble(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // The finite check turns away "inf" and "nan", which strtod accepts, as well as values that
    // overflow to infinity.
    return end == text.c_str() + text.size() && std::isfinite(out);
}

// Empty fields are kept: "a,,b" gives three parts and a trailing comma gives an empty last one.
// That lets the caller check the number of fields and name the one that is blank.
std::vector<std::string> SplitCommas(const std::string& line) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t comma = line.find(',', start);
        parts.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return parts;
        start = comma + 1;
    }
}

}  // namespace

// Parses one "row," line strictly. On failure it fills error and leaves out untouched, since the
// row is built in a local and copied at the very end.
bool ParseWorkerRow(const std::string& line, BalanceRow& out, std::string& error) {
    const std::vector<std::string> f = SplitCommas(line);
    if (f.size() != std::size(kRowFields) || f[0] != "row") {
        error =
            "expected a line 'row,seed,attempt,level,scene,outcome,seconds,kills,coins,score,spent,eater' "
            "(12 fields), got \"" +
            line + "\"";
        return false;
    }
    // Returns false so that a failed check can set the message and leave the function in one
    // statement.
    auto bad = [&](size_t i, const char* what) {
        error = std::string("field '") + kRowFields[i] + "' expects " + what + ", got \"" + f[i] + "\"";
        return false;
    };
    // Slots share the index of their field. Those for the tag, the outcome and the seconds stay
    // zero, as these fields are read separately.
    long long v[12] = {};
    // Field 1 is the seed, which may use the wider range. The others are capped at 1000000000, so
    // the casts to int below cannot lose anything.
    for (size_t i : {1u, 2u, 3u, 4u, 7u, 8u, 9u, 10u, 11u})
        if (!ParseInt(f[i], v[i]) || v[i] < 0 || (i != 1 && v[i] > 1000000000LL))
            return bad(i, "a non-negative integer");
    BalanceRow row;
    row.seed = static_cast<uint64_t>(v[1]);
    LevelResult& r = row.result;
    r.index = static_cast<int>(v[2]);
    r.levelNumber = static_cast<int>(v[3]);
    r.scene = static_cast<int>(v[4]);
    if (f[5] == "win")
        r.outcome = LevelOutcome::Win;
    else if (f[5] == "loss")
        r.outcome = LevelOutcome::Loss;
    else if (f[5] == "timeout")
        r.outcome = LevelOutcome::Timeout;
    else
        return bad(5, "win, loss or timeout");
    // Parsed straight into the local row, which is discarded if the check fails.
    if (!ParseDouble(f[6], r.gameSeconds) || r.gameSeconds < 0.0)
        return bad(6, "a non-negative number of seconds");
    r.kills = static_cast<int>(v[7]);
    r.coins = static_cast<int>(v[8]);
    r.score = static_cast<int>(v[9]);
    r.spent = static_cast<int>(v[10]);
    r.eater = static_cast<int>(v[11]);
    out = row;
    return true;
}

// --- report files ---------------------------------------------------------------------------------

std::string BalanceCsv(const std::vector<BalanceRow>& rows) {
    std::string s = "seed,attempt,level,scene,outcome,seconds,kills,coins,score,spent,eater\n";
    for (const BalanceRow& row : rows) {
        // The worker line without its tag is exactly one CSV row.
        s += FormatWorkerRow(row.seed, row.result).substr(4);
        s += '\n';
    }
    return s;
}

std::string SummaryCsv(const std::vector<LevelSummary>& levels) {
    std::string s =
        "level,plays,wins,losses,timeouts,win_rate,seconds_q1,seconds_median,seconds_q3,"
        "kills_q1,kills_median,kills_q3,coins_q1,coins_median,coins_q3,spent_total\n";
    // The format below must follow the header column by column. snprintf cuts a line that does not
    // fit, its newline included, so the buffer has to grow along with any added columns.
    char buf[320];
    for (const LevelSummary& l : levels) {
        std::snprintf(
            buf, sizeof buf, "%d,%d,%d,%d,%d,%.4f,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%d\n", l.level,
            l.plays, l.wins, l.losses, l.timeouts, l.winRate, l.seconds.q1, l.seconds.median, l.seconds.q3,
            l.kills.q1, l.kills.median, l.kills.q3, l.coins.q1, l.coins.median, l.coins.q3, l.spent);
        s += buf;
    }
    return s;
}

// One line per band. first_level is derived from the band number, so with a width of ten band 5 is
// listed as starting at level 50.
std::string BandsCsv(const std::vector<BandSummary>& bands) {
    std::string s =
        "band,first_level,plays,wins,losses,timeouts,win_rate,seconds_q1,seconds_median,seconds_q3,"
        "early_catches,early_share,eater_median,player_median,eater_ratio,catch_ratio_q1,catch_ratio_median,"
        "catch_ratio_q3\n";
    char buf[400];
    for (const BandSummary& b : bands) {
        std::snprintf(buf, sizeof buf,
                      "%d,%d,%d,%d,%d,%d,%.4f,%.2f,%.2f,%.2f,%d,%.4f,%.2f,%.2f,%.4f,%.4f,%.4f,%.4f\n", b.band,
                      b.band * kBandWidth, b.plays, b.wins, b.losses, b.timeouts, b.winRate, b.seconds.q1,
                      b.seconds.median, b.seconds.q3, b.earlyCatches, b.earlyShare, b.eaterMedian,
                      b.playerMedian, b.eaterRatio, b.catchRatio.q1, b.catchRatio.median, b.catchRatio.q3);
        s += buf;
    }
    return s;
}

// Builds every chart in memory as a pair of file name and SVG text and touches no disk;
// WriteBalanceReport writes them in this order. The marks are collected first, then one ChartSpec
// is adjusted from chart to chart.
std::vector<std::pair<std::string, std::string>> BalanceCharts(const std::vector<LevelSummary>& levels,
                                                               const std::vector<BandSummary>& bands,
                                                               const std::string& subtitle) {
    auto plays = [](const LevelSummary& l) {
        return std::to_string(l.plays) + (l.plays == 1 ? " play" : " plays");
    };
    std::vector<ChartMark> win, time, kills, coins;
    for (const LevelSummary& l : levels) {
        ChartMark m;
        m.level = l.level;
        m.value = l.winRate;
        m.note = std::to_string(l.wins) + " of " + plays(l) + " won";
        m.caption = std::to_string(l.plays);
        win.push_back(m);
        // Shared by time, kills and coins: the point is the median, the range runs from q1 to q3,
        // and the note gives the quartiles with the number of plays behind them.
        auto quartileMark = [&](const Quartiles& q, const char* unit) {
            ChartMark p;
            p.level = l.level;
            p.value = q.median;
            p.low = q.q1;
            p.high = q.q3;
            p.hasRange = true;
            char buf[96];
            std::snprintf(buf, sizeof buf, "quartiles %.1f-%.1f%s, ", q.q1, q.q3, unit);
            p.note = buf + plays(l);
            p.caption = std::to_string(l.plays);
            return p;
        };
        time.push_back(quartileMark(l.seconds, " s"));
        kills.push_back(quartileMark(l.kills, ""));
        coins.push_back(quartileMark(l.coins, ""));
    }
    // The one spec serves all charts, so a setting stays in force until it is changed. Whatever a
    // chart switches on, such as percent or yMax, must be switched back before the next chart that
    // does not want it.
    ChartSpec chart;
    chart.subtitle = subtitle;
    chart.captionName = "plays";
    std::vector<std::pair<std::string, std::string>> charts;
    chart.title = "Win rate by level";
    chart.yLabel = "levels won";
    chart.percent = true;
    charts.emplace_back("win_rate.svg", ChartSvg(ChartKind::Bars, chart, win));
    chart.percent = false;
    chart.title = "Level time by level (median, whiskers from first to third quartile)";
    chart.yLabel = "game seconds";
    charts.emplace_back("level_time.svg", ChartSvg(ChartKind::Points, chart, time));
    chart.title = "Kills by level (median and quartiles)";
    chart.yLabel = "monsters and turtles swallowed";
    charts.emplace_back("kills.svg", ChartSvg(ChartKind::Points, chart, kills));
    chart.title = "Coins by level (median and quartiles)";
    chart.yLabel = "coins paid per play";
    charts.emplace_back("coins.svg", ChartSvg(ChartKind::Points, chart, coins));

    // By band: the x value is the band's number, its levels are in each mark's note.
    std::vector<ChartMark> bandWin, bandTime, bandEarly, bandEater;
    for (const BandSummary& b : bands) {
        char levels[48];
        // The last level is inclusive: with a width of ten, band 5 reads "levels 50-59, ".
        std::snprintf(levels, sizeof levels, "levels %d-%d, ", b.band * kBandWidth,
                      b.band * kBandWidth + kBandWidth - 1);
        ChartMark m;
        m.level = b.band;
        m.caption = std::to_string(b.plays);
        m.value = b.winRate;
        m.note = levels + std::to_string(b.wins) + " of " + std::to_string(b.plays) + " plays won";
        bandWin.push_back(m);
        // The same mark is reused for the early-catch chart. Level and caption still hold, only
        // the value and the note are replaced.
        m.value = b.earlyShare;
        m.note = levels + std::to_string(b.earlyCatches) + " of " + std::to_string(b.plays) +
                 " plays caught within 10 s";
        bandEarly.push_back(m);
        // A copy, so the range set here does not leak into m, which is copied again for the eater
        // chart.
        ChartMark t = m;
        t.value = b.seconds.median;
        t.low = b.seconds.q1;
        t.high = b.seconds.q3;
        t.hasRange = true;
        char buf[96];
        std::snprintf(buf, sizeof buf, "quartiles %.1f-%.1f s", b.seconds.q1, b.seconds.q3);
        t.note = levels + std::string(buf);
        bandTime.push_back(t);
        // The ratio exists per loss only. A band without losses gets no mark, since a point at 0
        // would read as a measured value.
        if (b.losses > 0) {
            ChartMark e = m;
            e.value = b.catchRatio.median;
            e.low = b.catchRatio.q1;
            e.high = b.catchRatio.q3;
            e.hasRange = true;
            char text[160];
            std::snprintf(text, sizeof text,
                          "%d losses, quartiles %.2f-%.2f; median eater %.0f against the player's %.0f",
                          b.losses, b.catchRatio.q1, b.catchRatio.q3, b.eaterMedian, b.playerMedian);
            e.note = levels + std::string(text);
            bandEater.push_back(e);
        }
    }
    // The label and the titles spell out ten levels and 10 s as plain text, while the figures come
    // from kBandWidth and kEarlyCatchSeconds. A change to either constant needs these texts and
    // the notes above changed with it.
    chart.xLabel = "band of ten levels (0: levels 0-9, 5: levels 50-59)";
    chart.title = "Win rate by band of ten levels";
    chart.yLabel = "plays won";
    chart.percent = true;
    charts.emplace_back("bands_win_rate.svg", ChartSvg(ChartKind::Bars, chart, bandWin));
    chart.title = "Plays lost within the first 10 s, by band";
    chart.yLabel = "plays caught early";
    // Meant for the early-catch chart alone and put back to 0.0 right after it, because the spec
    // is shared.
    chart.yMax = 0.1;
    charts.emplace_back("bands_early.svg", ChartSvg(ChartKind::Bars, chart, bandEarly));
    chart.yMax = 0.0;
    chart.percent = false;
    chart.title = "Level time by band (median, whiskers from first to third quartile)";
    chart.yLabel = "game seconds";
    charts.emplace_back("bands_time.svg", ChartSvg(ChartKind::Points, chart, bandTime));
    chart.title = "Catching rival's score over the player's, per loss (median, quartile whiskers, by band)";
    chart.yLabel = "eater score / player score";
    charts.emplace_back("bands_eater.svg", ChartSvg(ChartKind::Points, chart, bandEater));
    return charts;
}

namespace {

// Writes the whole text or throws. The explicit close matters: buffered data may reach the disk
// only then, and an error in the stream's destructor would go unnoticed.
void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (out) out.close();
    if (!out)
        throw std::runtime_error("balance: cannot write '" + path.string() + "': " + std::strerror(errno));
}

}  // namespace

// Writes the tables and charts to dir and returns their paths in the order written. The rows come
// by value because they are sorted here, so the caller's order does not matter. It throws on the
// first failure and leaves the files already written in place.
std::vector<std::string> WriteBalanceReport(const std::string& dir, std::vector<BalanceRow> rows,
                                            const std::string& subtitle) {
    std::sort(rows.begin(), rows.end(), [](const BalanceRow& a, const BalanceRow& b) {
        return a.seed != b.seed ? a.seed < b.seed : a.result.index < b.result.index;
    });
    // An existing folder is no error, so a report can be written over an earlier one.
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir))
        throw std::runtime_error("balance: cannot create the output folder '" + dir + "': " + ec.message());
    const std::vector<LevelSummary> levels = SummariseByLevel(rows);
    const std::vector<BandSummary> bands = SummariseByBand(rows);
    std::vector<std::string> written;
    auto put = [&](const std::string& name, const std::string& text) {
        const fs::path path = fs::path(dir) / name;
        WriteFile(path, text);
        // Added after the write has succeeded, so the list names only files that were completed.
        written.push_back(path.string());
    };
    put("balance.csv", BalanceCsv(rows));
    put("summary.csv", SummaryCsv(levels));
    put("bands.csv", BandsCsv(bands));
    for (const auto& [name, svg] : BalanceCharts(levels, bands, subtitle)) put(name, svg);
    return written;
}

// --- worker processes -----------------------------------------------------------------------------

namespace {

// SIGINT or SIGTERM to the parent stops the workers too (a terminal's Ctrl-C reaches them anyway;
// a plain kill of the parent would otherwise leave them playing to the end of their runs).
volatile std::sig_atomic_t gStopSignal = 0;
// Only stores the number, because a handler can interrupt the program at any point. ThrowIfStopped
// later turns it into an exception from ordinary code.
extern "C" void OnStopSignal(int sig) {
    gStopSignal = sig;
}

// Holds the two handlers for the length of a balance run and restores the previous ones when it
// goes out of scope. The signal number is a global, so one instance at a time is assumed.
class StopSignals {
  public:
    StopSignals() {
        // Forgets a signal left from an earlier run in this process, which would otherwise stop
        // the new one at its first check.
        gStopSignal = 0;
        // The zeroed flags leave out SA_RESTART, so a signal makes a blocking call return with
        // EINTR. That is why the loops around waitpid, poll and read handle that error.
        struct sigaction sa {};
        sa.sa_handler = OnStopSignal;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGINT, &sa, &oldInt_);
        ::sigaction(SIGTERM, &sa, &oldTerm_);
    }
    ~StopSignals() {
        ::sigaction(SIGINT, &oldInt_, nullptr);
        ::sigaction(SIGTERM, &oldTerm_, nullptr);
    }
    static void ThrowIfStopped() {
        if (gStopSignal != 0)
            throw std::runtime_error("balance: stopped by signal " + std::to_string(gStopSignal) +
                                     "; the workers were stopped and no report was written");
    }

  private:
    struct sigaction oldInt_ {
    }, oldTerm_{};
};

// One running process. StartWorker sets pid and fd; each goes back to -1 once the process is
// reaped or the pipe closed, and stopAll relies on that. buffer holds output not yet ended by a
// newline, and rows doubles as the attempt number expected next.
struct Worker {
    BalanceRun run;
    pid_t pid = -1;
    int fd = -1;
    std::string buffer;
    int rows = 0;
    bool done = false;  // its closing "done,<n>" line was read
    std::string command;
};

// Includes the command, so an error message shows how to run the failing worker by hand.
std::string Describe(const Worker& w) {
    return "the worker for seed " + std::to_string(w.run.seed) + " (" + w.command + ")";
}

void StartWorker(Worker& w, const BalanceOptions& o) {
    // argv[0] is the binary's real path (ps then shows "munch balance-worker"); the spawn itself goes
    // through workerExe, so /proc/self/exe keeps every worker on this very binary even if it is rebuilt.
    std::error_code linkError;
    // With the error code overload an unreadable link gives an empty path instead of an exception,
    // and argv[0] falls back to workerExe.
    const fs::path real =
        o.workerExe == "/proc/self/exe" ? fs::read_symlink(o.workerExe, linkError) : fs::path();
    std::vector<std::string> args = {real.empty() ? o.workerExe : real.string()};
    if (!o.contentDir.empty()) args.insert(args.end(), {"--content-dir", o.contentDir});
    if (o.scene != 0) args.insert(args.end(), {"--scene", std::to_string(o.scene)});
    args.insert(args.end(), {"balance-worker", "--seed", std::to_string(w.run.seed), "--levels",
                             std::to_string(w.run.levels)});
    // Every seed has its own folder, such as seed-12, so workers running side by side do not write
    // to each other's progress. Without a data folder the option is left out and the worker plays
    // on a fresh temporary one.
    if (!o.dataDir.empty()) {
        const fs::path folder = fs::path(o.dataDir) / ("seed-" + std::to_string(w.run.seed));
        std::string why;
        if (!MakeDataFolder(folder, &why))
            throw std::runtime_error("balance: cannot create the data folder '" + folder.string() +
                                     "': " + why);
        args.insert(args.end(), {"--data-dir", folder.string()});
    }
    // The command for messages, with the binary's path replaced by "munch". The arguments are
    // joined by plain spaces, without quoting.
    w.command.clear();
    for (size_t i = 0; i < args.size(); ++i)
        w.command += (i ? " " : "") + (i ? args[i] : std::string("munch"));

    int fds[2];
    // Close-on-exec keeps both original ends out of the worker, which holds only the copy on its
    // stdout. Later workers do not inherit the read ends of earlier ones either.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("balance: cannot make a pipe for " + Describe(w) + ": " +
                                 std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);  // dup2 clears close-on-exec
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change or go away before the spawn.
    // The list has to end with a null pointer.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawn returns its error number instead of setting errno, hence strerror(rc) below.
    const int rc = ::posix_spawn(&w.pid, o.workerExe.c_str(), &actions, nullptr, argv.data(), environ);
    // Needed whether or not the spawn worked. The parent's copy of the write end is closed next,
    // as read() would never see the end of the output while it stayed open.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        throw std::runtime_error("balance: cannot start " + Describe(w) + " from '" + o.workerExe +
                                 "': " + std::strerror(rc));
    }
    // Set last, so a failed start leaves fd at -1 and stopAll does not close the pipe a second
    // time.
    w.fd = fds[0];
}

// Waits for the worker to exit; an empty string when it ran its whole run.
std::string Finish(Worker& w) {
    int status = 0;
    // A stop signal can interrupt the wait. It is repeated so that the exit status is really
    // collected.
    while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The pid is free for reuse once reaped, so stopAll must not send a signal to it any more.
    w.pid = -1;
    std::string what;
    // The exit code means something only after a normal exit, so a death by signal is tested
    // first. Even code 0 is not enough: the closing line must have come, and as many rows as the
    // plan gave this run.
    if (WIFSIGNALED(status))
        what = "was killed by signal " + std::to_string(WTERMSIG(status));
    else if (WEXITSTATUS(status) != 0)
        what = "exited with code " + std::to_string(WEXITSTATUS(status));
    else if (!w.done || w.rows != w.run.levels)
        what = "ended without finishing its run";
    if (what.empty()) return what;
    return Describe(w) + " " + what + " after " + std::to_string(w.rows) + " of " +
           std::to_string(w.run.levels) + " levels";
}

// Progress on stderr, apart from the results on stdout. A terminal gets one bar redrawn in place;
// a log file or pipe gets a line whenever the number of finished runs changes.
class Progress {
  public:
    Progress(bool enabled, int total, int runs)
        : enabled_(enabled), tty_(enabled && ::isatty(STDERR_FILENO)), total_(total), runs_(runs) {}
    void Update(int levels, int runsDone, double seconds, bool force) {
        if (!enabled_) return;
        if (!tty_) {
            if (runsDone != lastRuns_)
                std::fprintf(stderr, "balance: %d/%d levels, %d/%d runs\n", levels, total_, runsDone, runs_);
            lastRuns_ = runsDone;
            return;
        }
        // At most about twenty redraws a second, as levels can finish far faster. A finished run
        // forces one, so the bar is not left behind. lastDraw_ starts at -1, which lets the first
        // update through.
        if (!force && seconds - lastDraw_ < 0.05) return;
        lastDraw_ = seconds;
        const int width = 32;
        // Integer arithmetic: 50 of 200 levels fill 50 * 32 / 200 = 8 of the 32 places. With
        // nothing to play the bar is full.
        const int filled = total_ > 0 ? levels * width / total_ : width;
        std::string bar(static_cast<size_t>(filled), '#');
        bar.resize(width, '.');
        // The carriage return overwrites the previous bar. No newline is printed until End, so the
        // next output starts on its own line.
        std::fprintf(stderr, "\r[%s] %d/%d levels  %.1f levels/s ", bar.c_str(), levels, total_,
                     seconds > 0.0 ? levels / seconds : 0.0);
        std::fflush(stderr);
    }
    void End() {
        if (tty_) std::fputc('\n', stderr);
    }

  private:
    bool enabled_, tty_;
    int total_, runs_;
    int lastRuns_ = 0;
    double lastDraw_ = -1.0;
};

}  // namespace

// Plays the whole plan and writes the report, or throws. Writing begins only after every run has
// ended in full, so a failed or stopped run leaves no report built from part of the levels.
BalanceRunReport RunBalance(const BalanceOptions& o) {
    if (o.outDir.empty()) throw std::runtime_error("balance: an output folder is required (--out DIR)");
    const std::vector<BalanceRun> plan = PlanBalanceRuns(o.levels, o.firstSeed, o.levelsPerRun);
    // hardware_concurrency may return 0 when the count is unknown; one core is assumed then.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // Zero or fewer workers means one per core, and there are never more than runs: 8 cores and 3
    // runs give 3. The inner max keeps the upper bound at 1 for an empty plan, because clamp needs
    // its bounds in order.
    const int workerCount =
        std::clamp(o.workers > 0 ? o.workers : cores, 1, std::max(1, static_cast<int>(plan.size())));

    BalanceRunReport report;
    report.workers = workerCount;
    report.runs = static_cast<int>(plan.size());
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };

    // Workers started and not yet finished. next is the first run of the plan not handed out, so
    // every run is started once and in seed order.
    std::vector<Worker> active;
    size_t next = 0;
    int runsDone = 0;
    Progress progress(o.progress, o.levels, static_cast<int>(plan.size()));
    // On any failure the workers still running are ours to stop: by their pids, then reaped.
    auto stopAll = [&] {
        for (Worker& w : active) {
            // A pid of -1 belongs to a worker that never started or was already reaped by Finish.
            // The wait after the signal leaves no zombie behind.
            if (w.pid > 0) {
                ::kill(w.pid, SIGTERM);
                int status = 0;
                while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
                }
            }
            if (w.fd >= 0) ::close(w.fd);
        }
        active.clear();
        progress.End();
    };

    // In place before the first worker starts and still there while stopAll runs in the handler
    // below, so a second signal does not cut the clean-up short.
    StopSignals stopSignals;
    try {
        std::vector<pollfd> polls;
        char chunk[4096];
        while (next < plan.size() || !active.empty()) {
            // Tops up to the limit on each turn, so a finished worker is replaced before the next
            // wait.
            while (static_cast<int>(active.size()) < workerCount && next < plan.size()) {
                active.emplace_back();
                active.back().run = plan[next++];
                // The entry is already in active and is filled in place, so stopAll can reach the
                // worker if a later step throws.
                StartWorker(active.back(), o);
            }
            // Rebuilt each turn so that polls[i] belongs to active[i]. The loop below depends on
            // that pairing.
            polls.clear();
            for (const Worker& w : active) polls.push_back({w.fd, POLLIN, 0});
            // A bounded wait, so a stop signal that lands just before poll() is still seen.
            const int ready = ::poll(polls.data(), polls.size(), 250);
            StopSignals::ThrowIfStopped();
            if (ready < 0) {
                // A stop signal has already thrown above, so any other interruption just starts
                // the turn again.
                if (errno == EINTR) continue;
                throw std::runtime_error(std::string("balance: waiting for the workers failed: ") +
                                         std::strerror(errno));
            }
            for (size_t i = 0; i < active.size(); ++i) {
                // A hang-up counts as ready too: a worker that has exited with nothing left to
                // read may report only that, and the read is what reveals the end of its output.
                if (!(polls[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                Worker& w = active[i];
                // One read per worker and turn, so a talkative worker does not hold up the others.
                const ssize_t n = ::read(w.fd, chunk, sizeof chunk);
                if (n < 0 && errno == EINTR) continue;
                if (n > 0) {
                    w.buffer.append(chunk, static_cast<size_t>(n));
                    // A chunk may end in the middle of a line. Complete lines are taken off the
                    // front and the rest waits in the buffer for the next read.
                    for (size_t nl; (nl = w.buffer.find('\n')) != std::string::npos;) {
                        const std::string line = w.buffer.substr(0, nl);
                        w.buffer.erase(0, nl + 1);
                        BalanceRow row;
                        std::string error;
                        if (line.rfind("row,", 0) == 0) {
                            if (!ParseWorkerRow(line, row, error))
                                throw std::runtime_error("balance: " + Describe(w) +
                                                         " printed a bad row: " + error);
                            // Rows must arrive in order and without gaps: after attempts 0 and 1
                            // w.rows is 2, and only attempt 2 of this worker's own seed is
                            // accepted. This catches a lost or repeated row before it can distort
                            // the figures.
                            if (row.seed != w.run.seed || row.result.index != w.rows)
                                throw std::runtime_error("balance: " + Describe(w) + " printed attempt " +
                                                         std::to_string(row.result.index) + " of seed " +
                                                         std::to_string(row.seed) + " where attempt " +
                                                         std::to_string(w.rows) + " was expected");
                            report.rows.push_back(row);
                            ++w.rows;
                            progress.Update(static_cast<int>(report.rows.size()), runsDone, elapsed(), false);
                        } else if (line.rfind("done,", 0) == 0) {
                            // The number after the comma is not read. Finish compares the rows
                            // actually received with the plan instead.
                            w.done = true;
                        } else if (!line.empty()) {
                            // Not ours to read; pass it on so nothing the game says is lost.
                            WriteLogLine(LogLevel::Warning,
                                         "balance: seed " + std::to_string(w.run.seed) + " printed: " + line);
                        }
                    }
                    continue;
                }
                // End of its output: the worker has finished (or died).
                ::close(w.fd);
                // Cleared at once, because the throws below lead to stopAll, which closes any
                // descriptor still set.
                w.fd = -1;
                const std::string failure = Finish(w);
                // Checked before the worker's own failure: Ctrl-C in a terminal kills the workers
                // as well, and the error should then name the stop, not a worker that died from
                // it.
                StopSignals::ThrowIfStopped();
                if (!failure.empty()) throw std::runtime_error("balance: " + failure);
                ++runsDone;
                // The later entries move down by one, so w no longer refers to this worker and
                // must not be used after this.
                active.erase(active.begin() + static_cast<std::ptrdiff_t>(i));
                progress.Update(static_cast<int>(report.rows.size()), runsDone, elapsed(), true);
                break;  // `polls` no longer matches `active`
            }
        }
    } catch (...) {
        stopAll();
        throw;
    }
    progress.End();
    // Covers the playing alone, not the writing of the report, so levels per second measure the
    // workers.
    report.wallSeconds = elapsed();

    // Rows arrived in the order the workers printed them. WriteBalanceReport sorts its own copy;
    // this sort gives the caller of RunBalance the same stable order.
    std::sort(report.rows.begin(), report.rows.end(), [](const BalanceRow& a, const BalanceRow& b) {
        return a.seed != b.seed ? a.seed < b.seed : a.result.index < b.result.index;
    });
    // Seeds are consecutive, so the first and last describe them all. With 25 levels from seed 7
    // at 10 per run the subtitle names seeds 7-9. An empty plan has no last run and uses the first
    // seed.
    const uint64_t lastSeed = plan.empty() ? o.firstSeed : plan.back().seed;
    const std::string subtitle = std::to_string(report.rows.size()) + " levels played by the bot, seeds " +
                                 std::to_string(o.firstSeed) + "-" + std::to_string(lastSeed) + ", up to " +
                                 std::to_string(o.levelsPerRun) + " levels per seed from level 0";
    report.files = WriteBalanceReport(o.outDir, report.rows, subtitle);
    return report;
}

// --- the sub-commands -----------------------------------------------------------------------------

int RunBalanceCommand(const AppOptions& a) {
    // Serves both sub-commands. A worker branches off here, before any of the parent's options are
    // read.
    if (a.command == Command::BalanceWorker) return RunBalanceWorker(a);
    BalanceOptions o;
    o.levels = a.levels;
    o.firstSeed = a.seed;
    o.levelsPerRun = a.runLevels;
    o.workers = a.workers;
    o.outDir = a.outDir;
    o.contentDir = a.contentDir;
    o.dataDir = a.dataDir;
    o.scene = a.scene;
    try {
        const BalanceRunReport r = RunBalance(o);
        std::printf("balance: %zu levels over %d seeds in %.2f s on %d workers: %.1f levels/s\n",
                    r.rows.size(), r.runs, r.wallSeconds, r.workers,
                    r.wallSeconds > 0.0 ? r.rows.size() / r.wallSeconds : 0.0);
        std::printf("%-6s %6s %6s %24s %8s %8s %8s\n", "level", "plays", "won", "seconds q1/median/q3",
                    "kills", "coins", "spent");
        // Summed in a wider type than a single row's int, as the totals run over every play.
        long long earned = 0, spent = 0;
        for (const BalanceRow& row : r.rows) earned += row.result.coins, spent += row.result.spent;
        // The report carries only rows, so the tables on the console are summarised again with the
        // same functions that fed the files.
        for (const LevelSummary& l : SummariseByLevel(r.rows))
            std::printf("%-6d %6d %5.0f%% %8.1f %7.1f %7.1f %8.1f %8.1f %8d\n", l.level, l.plays,
                        l.winRate * 100.0, l.seconds.q1, l.seconds.median, l.seconds.q3, l.kills.median,
                        l.coins.median, l.spent);
        std::printf("coins: %lld earned, %lld spent in the skin shop\n", earned, spent);
        std::printf("%-9s %6s %6s %22s %8s %20s %8s\n", "levels", "plays", "won", "seconds q1/median/q3",
                    "early", "eater/player medians", "per loss");
        int early = 0;
        for (const BandSummary& b : SummariseByBand(r.rows)) {
            // Every row falls in exactly one band, so the sum over bands is the count for all
            // plays and can be set against the number of rows below.
            early += b.earlyCatches;
            std::printf("%3d-%-5d %6d %5.1f%% %7.1f %6.1f %7.1f %7.1f%% %7.0f/%-5.0f %5.2f %8.2f\n",
                        b.band * kBandWidth, b.band * kBandWidth + kBandWidth - 1, b.plays, b.winRate * 100.0,
                        b.seconds.q1, b.seconds.median, b.seconds.q3, b.earlyShare * 100.0, b.eaterMedian,
                        b.playerMedian, b.eaterRatio, b.catchRatio.median);
        }
        std::printf("caught within %.0f s: %d of %zu plays (%.2f%%)\n", kEarlyCatchSeconds, early,
                    r.rows.size(), r.rows.empty() ? 0.0 : 100.0 * early / static_cast<double>(r.rows.size()));
        std::printf("wrote");
        for (const std::string& f : r.files) std::printf(" %s", f.c_str());
        std::printf("\n");
    } catch (const std::exception& e) {
        // Pushes out what was already printed, so the error does not appear ahead of it.
        std::fflush(stdout);
        WriteLogLine(LogLevel::Error, e.what());
        return 1;
    }
    return 0;
}

// The child side of the protocol: a "row," line per level and one "done," line at the end, all on
// stdout. The parent checks the seed and the running attempt number of each row.
int RunBalanceWorker(const AppOptions& a) {
    const AutoplayOptions ao = AutoplayOptionsFrom(a);
    try {
        const auto results = RunAutoplay(ao, [&](const LevelResult& r) {
            const std::string line = FormatWorkerRow(a.seed, r) + "\n";
            std::fwrite(line.data(), 1, line.size(), stdout);
            // Stdout is fully buffered on a pipe. Without the flush the rows would arrive in large
            // batches and the parent's bar would stand still in between.
            std::fflush(stdout);
        });
        // Reached only when RunAutoplay returned without throwing, so this line tells the parent
        // that the run came to its regular end.
        std::printf("done,%zu\n", results.size());
        std::fflush(stdout);
    } catch (const std::exception& e) {
        WriteLogLine(LogLevel::Error, "balance-worker --seed " + std::to_string(a.seed) + ": " + e.what());
        // Finish in the parent turns this exit code into the error that stops the whole balance
        // run.
        return 1;
    }
    return 0;
}

}  // namespace munch
