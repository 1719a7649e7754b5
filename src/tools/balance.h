// `munch balance --levels N --out DIR`: the autoplay bot over many seeds, in parallel worker
// processes (the engine keeps process-wide state, so one world per process), aggregated by level
// number into DIR/balance.csv (one row per level played), DIR/summary.csv (one row per level
// number), DIR/bands.csv (one row per band of ten levels) and SVG charts of win rate, level time,
// kills and coins by level and of win rate, level time, early catches and eater size by band. Each seed is
// one run that plays its levels from level 0 through the real flow, so the report shows the road a player
// walks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/app/options.h"
#include "tools/bot.h"

namespace munch {

struct BalanceRow {
    uint64_t seed = 0;
    LevelResult result;
};

// One worker's job: seed `seed` plays `levels` levels from a fresh start.
struct BalanceRun {
    uint64_t seed = 0;
    int levels = 0;
};
// `totalLevels` split into runs of `levelsPerRun` (the last one shorter), seeds firstSeed, +1, ...
// The plan does not depend on the worker count, so the report does not either.
std::vector<BalanceRun> PlanBalanceRuns(int totalLevels, uint64_t firstSeed, int levelsPerRun);

struct Quartiles {
    double q1 = 0.0, median = 0.0, q3 = 0.0;
};
// Linear interpolation between order statistics; all zero for no values.
Quartiles QuartilesOf(std::vector<double> values);

struct LevelSummary {
    int level = 0;
    int plays = 0, wins = 0, losses = 0, timeouts = 0;
    double winRate = 0.0;  // wins / plays
    Quartiles seconds, kills, coins;
    int spent = 0;  // coins the bot spent in the skin shop before these plays, summed
};
// One entry per level number that was played, ascending.
std::vector<LevelSummary> SummariseByLevel(const std::vector<BalanceRow>& rows);

// Bands of ten level numbers, what the difficulty curve is tuned on: win rate, level time, the share
// of plays lost within the first seconds, and how much bigger the rivals that caught the player were.
constexpr int kBandWidth = 10;
constexpr double kEarlyCatchSeconds = 10.0;
struct BandSummary {
    int band = 0;  // levels band x 10 to band x 10 + 9
    int plays = 0, wins = 0, losses = 0, timeouts = 0;
    double winRate = 0.0;  // wins / plays
    Quartiles seconds;
    int earlyCatches = 0;       // losses decided within kEarlyCatchSeconds of the tap to play
    double earlyShare = 0.0;    // earlyCatches / plays
    double eaterMedian = 0.0;   // over the losses: the catching rival's score at the catch
    double playerMedian = 0.0;  // over the losses: the player's score then
    double eaterRatio = 0.0;    // eaterMedian / playerMedian; 0 without losses
    Quartiles catchRatio;       // over the losses: each catching rival's score over the player's
};
// One entry per band that was played, ascending.
std::vector<BandSummary> SummariseByBand(const std::vector<BalanceRow>& rows);

// The worker's stdout protocol: one line per level as it is decided,
// "row,<seed>,<attempt>,<level>,<scene>,<outcome>,<seconds>,<kills>,<coins>,<score>,<spent>,<eater>".
std::string FormatWorkerRow(uint64_t seed, const LevelResult& r);
bool ParseWorkerRow(const std::string& line, BalanceRow& out, std::string& error);

// The report files' text. Rows are written in the order given.
std::string BalanceCsv(const std::vector<BalanceRow>& rows);
std::string SummaryCsv(const std::vector<LevelSummary>& levels);
std::string BandsCsv(const std::vector<BandSummary>& bands);
// The charts as (file name, SVG text): win_rate.svg, level_time.svg, kills.svg, coins.svg by level,
// and bands_win_rate.svg, bands_time.svg, bands_early.svg, bands_eater.svg by band.
std::vector<std::pair<std::string, std::string>> BalanceCharts(const std::vector<LevelSummary>& levels,
                                                               const std::vector<BandSummary>& bands,
                                                               const std::string& subtitle);
// Sorts the rows by seed and attempt and writes every file into `dir` (created if missing); returns
// the paths written. Throws std::runtime_error naming the file when one cannot be written.
std::vector<std::string> WriteBalanceReport(const std::string& dir, std::vector<BalanceRow> rows,
                                            const std::string& subtitle);

struct BalanceOptions {
    int levels = 200;
    uint64_t firstSeed = 1;
    int levelsPerRun = 20;
    int workers = 0;  // 0: one per core
    std::string outDir;
    std::string contentDir;  // passed on to the workers when set
    std::string dataDir;     // set: each run plays in <dataDir>/seed-<S>; else a fresh temporary one
    int scene = 0;
    std::string workerExe = "/proc/self/exe";  // a munch binary that knows `balance-worker`
    bool progress = true;                      // progress on stderr: a bar on a terminal, else a line per run
};

struct BalanceRunReport {
    std::vector<BalanceRow> rows;  // sorted by seed and attempt
    int workers = 0;
    int runs = 0;
    double wallSeconds = 0.0;
    std::vector<std::string> files;
};

// Runs the plan in parallel worker processes and writes the report. Throws std::runtime_error
// naming the worker (its seed and command) when one fails or prints a line it cannot read.
BalanceRunReport RunBalance(const BalanceOptions& options);

int RunBalanceCommand(const AppOptions& options);  // `munch balance`
int RunBalanceWorker(const AppOptions& options);   // `munch balance-worker` (hidden)

}  // namespace munch
