/*
 * Reads a report folder back as plain text and collects what is wrong as lines of text in one
 * vector, which the helpers get by reference. balance.csv comes first and is tallied by level and
 * by band of ten; summary.csv and bands.csv are then held against those tallies. The level and
 * band numbers these two list become the sets that the charts must match mark for mark. ReadCsv
 * hands on only rows with the right field count and well-formed numbers, which is why the later
 * code indexes fields and converts them without testing again.
 */
#include "tools/balance_report_check.h"

#include <cctype>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace munch::test {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, without an error, so a caller that must
// tell missing from empty tests fs::exists first. Binary mode keeps the bytes as they are, which
// lets tests compare two reports exactly.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the whole file. The stream is a temporary that ends with the statement, so the file is
// flushed and closed on return and can be read or executed at once.
void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

namespace {

// Empty fields between separators are kept ("1,,2" gives three fields), while an empty line gives
// none at all.
std::vector<std::string> Split(const std::string& line, char sep) {
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, sep)) out.push_back(part);
    // std::getline yields nothing after a closing separator, so "3,7," would give two fields. The
    // added empty string makes it three, and an empty last column is then judged as a bad value
    // rather than as a short row.
    if (!line.empty() && line.back() == sep) out.push_back("");
    return out;
}

// The whole string must match: an optional minus, at least one digit and, unless `integer`, a
// point with at least one digit after it. "-3" and "0.50" pass; "", "-", "5.", ".5", "1e3" and
// "nan" do not.
bool IsNumber(const std::string& s, bool integer) {
    size_t i = s.size() > 1 && s[0] == '-' ? 1 : 0;
    const size_t digitsStart = i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    if (i == digitsStart) return false;
    if (i == s.size()) return true;
    if (integer || s[i] != '.') return false;
    // Steps over the point and remembers the first decimal place, so that "5." fails below: no
    // digit moves `i` past `fraction`.
    const size_t fraction = ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    return i == s.size() && i > fraction;
}

// Rows of a CSV as field vectors; checks the header and the field count and types of every row.
std::vector<std::vector<std::string>> ReadCsv(const fs::path& path, const std::vector<std::string>& columns,
                                              const std::set<size_t>& textColumns,
                                              std::vector<std::string>& problems) {
    std::vector<std::vector<std::string>> rows;
    const std::string name = path.filename().string();
    if (!fs::exists(path)) {
        problems.push_back(name + ": missing");
        return rows;
    }
    std::istringstream in(ReadText(path));
    std::string line;
    if (!std::getline(in, line)) {
        problems.push_back(name + ": empty");
        return rows;
    }
    const std::vector<std::string> header = Split(line, ',');
    // Callers pick fields by position, so under a wrong header no row can be used and none is
    // returned. Only the first differing column is named, since one missing column shifts all that
    // follow.
    if (header != columns) {
        // Runs to the longer of the two headers, so a column missing at the end or one too many
        // shows up as "(none)" on one side.
        for (size_t i = 0; i < std::max(header.size(), columns.size()); ++i) {
            const std::string got = i < header.size() ? header[i] : "(none)";
            const std::string want = i < columns.size() ? columns[i] : "(none)";
            if (got != want) {
                problems.push_back(name + ": column " + std::to_string(i + 1) + " is '" + got +
                                   "', expected '" + want + "'");
                break;
            }
        }
        return rows;
    }
    for (int lineNo = 2; std::getline(in, line); ++lineNo) {
        std::vector<std::string> f = Split(line, ',');
        if (f.size() != columns.size()) {
            problems.push_back(name + ":" + std::to_string(lineNo) + ": " + std::to_string(f.size()) +
                               " fields, expected " + std::to_string(columns.size()));
            continue;
        }
        bool ok = true;
        for (size_t i = 0; i < f.size() && ok; ++i) {
            if (textColumns.count(i)) continue;
            // The expected type follows from the column's name: "plays" or "level" must be an
            // integer, while "seconds" and names with an underscore, such as "win_rate" or
            // "kills_q1", may have a fraction.
            const bool integer = columns[i] != "seconds" && columns[i].find('_') == std::string::npos;
            if (!IsNumber(f[i], integer)) {
                problems.push_back(name + ":" + std::to_string(lineNo) + ": '" + columns[i] + "' is \"" +
                                   f[i] + "\", expected " + (integer ? "an integer" : "a number"));
                ok = false;
            }
        }
        // A bad row is reported and dropped, so it is also absent from the caller's tallies and
        // can lead to further problems about counts.
        if (ok) rows.push_back(std::move(f));
    }
    return rows;
}

// Wants exactly one mark of `markClass` for each number in `levels` and no mark for other numbers.
// For the band charts the set holds band numbers instead of level numbers.
void CheckChart(const fs::path& path, const std::string& markClass, const std::set<int>& levels,
                std::vector<std::string>& problems) {
    const std::string name = path.filename().string();
    if (!fs::exists(path)) {
        problems.push_back(name + ": missing");
        return;
    }
    const std::string svg = ReadText(path);
    if (svg.find("<svg") == std::string::npos || svg.rfind("</svg>") == std::string::npos)
        problems.push_back(name + ": not an SVG document");
    for (const char* part : {"class=\"title\"", "class=\"x-label\"", "class=\"y-label\"", "class=\"x-axis\"",
                             "class=\"y-axis\""})
        if (svg.find(part) == std::string::npos) problems.push_back(name + ": no " + part);
    std::map<int, int> marks;
    for (const auto& [cls, level] : ChartMarks(svg)) {
        // A mark of the wrong class is not counted, so a bar drawn in place of a point gives two
        // problems: the stray bar, and 0 points for its level.
        if (cls != markClass) {
            problems.push_back(name + ": a " + cls + " where only " + markClass + "s belong");
            continue;
        }
        ++marks[level];
    }
    for (int level : levels) {
        const int n = marks.count(level) ? marks[level] : 0;
        if (n != 1)
            problems.push_back(name + ": " + std::to_string(n) + " " + markClass + "s for level " +
                               std::to_string(level) + ", expected one");
    }
    for (const auto& [level, n] : marks)
        if (!levels.count(level))
            problems.push_back(name + ": a " + markClass + " for level " + std::to_string(level) +
                               ", which summary.csv does not have");
}

}  // namespace

// Searches the text rather than parsing XML: data-level must follow class directly, after a single
// space. Titles and axes have a class but no data-level there and are passed over.
std::vector<std::pair<std::string, int>> ChartMarks(const std::string& svg) {
    std::vector<std::pair<std::string, int>> marks;
    const std::string classKey = "class=\"", levelKey = "\" data-level=\"";
    for (size_t at = svg.find(classKey); at != std::string::npos; at = svg.find(classKey, at + 1)) {
        const size_t start = at + classKey.size();
        const size_t end = svg.find('"', start);
        if (end == std::string::npos) break;
        if (svg.compare(end, levelKey.size(), levelKey) != 0) continue;
        const std::string cls = svg.substr(start, end - start);
        const size_t number = end + levelKey.size();
        const size_t close = svg.find('"', number);
        const std::string digits = svg.substr(number, close - number);
        if (cls != "bar" && cls != "point") continue;
        // A data-level that is not an integer becomes -1 instead of being dropped, so the mark
        // still reaches the caller and can be reported.
        marks.emplace_back(cls, IsNumber(digits, true) ? std::stoi(digits) : -1);
    }
    return marks;
}

std::vector<std::string> CheckBalanceReport(const fs::path& dir) {
    std::vector<std::string> problems;
    const auto plays = ReadCsv(dir / "balance.csv",
                               {"seed", "attempt", "level", "scene", "outcome", "seconds", "kills", "coins",
                                "score", "spent", "eater"},
                               {4}, problems);
    // Missing keys read as zero through operator[], so each tally needs no setup. Integer division
    // makes the band: levels 0 to 9 fall in band 0, level 12 in band 1.
    std::map<int, int> playsByLevel, winsByLevel, playsByBand, winsByBand, earlyByBand;
    for (const auto& f : plays) {
        const int level = std::stoi(f[2]);
        ++playsByLevel[level];
        ++playsByBand[level / 10];
        if (f[4] != "win" && f[4] != "loss" && f[4] != "timeout")
            problems.push_back("balance.csv: outcome \"" + f[4] + "\" is not win, loss or timeout");
        winsByLevel[level] += f[4] == "win";
        winsByBand[level / 10] += f[4] == "win";
        // Early means a loss before ten seconds of play: 9.9 counts, 10.0 does not.
        earlyByBand[level / 10] += f[4] == "loss" && std::stod(f[5]) < 10.0;
    }
    const auto summary = ReadCsv(dir / "summary.csv",
                                 {"level", "plays", "wins", "losses", "timeouts", "win_rate", "seconds_q1",
                                  "seconds_median", "seconds_q3", "kills_q1", "kills_median", "kills_q3",
                                  "coins_q1", "coins_median", "coins_q3", "spent_total"},
                                 {}, problems);
    std::set<int> levels;
    for (const auto& f : summary) {
        const int level = std::stoi(f[0]);
        if (!levels.insert(level).second) problems.push_back("summary.csv: two rows for level " + f[0]);
        const int n = std::stoi(f[1]), wins = std::stoi(f[2]);
        if (n != playsByLevel[level])
            problems.push_back("summary.csv: level " + f[0] + " has " + f[1] + " plays, balance.csv " +
                               std::to_string(playsByLevel[level]));
        if (wins != winsByLevel[level] || n != wins + std::stoi(f[3]) + std::stoi(f[4]))
            problems.push_back("summary.csv: level " + f[0] + " outcomes do not add up to balance.csv");
        // The tolerance allows for the rounding in the file: 2 wins in 3 plays is written 0.6667,
        // about 0.00003 off. The test of `n` comes first to avoid dividing by zero.
        if (n > 0 && std::fabs(std::stod(f[5]) - static_cast<double>(wins) / n) > 1e-3)
            problems.push_back("summary.csv: level " + f[0] + " win_rate " + f[5] + " is not wins/plays");
        // Columns 6 to 14 hold three triples of q1, median and q3. At q = 15 the bound q + 2 < 16
        // fails, which leaves spent_total out.
        for (size_t q = 6; q + 2 < f.size(); q += 3)
            if (!(std::stod(f[q]) <= std::stod(f[q + 1]) && std::stod(f[q + 1]) <= std::stod(f[q + 2])))
                problems.push_back("summary.csv: level " + f[0] + " quartiles out of order in column " +
                                   std::to_string(q + 1));
    }
    // Looking up a level above may have added a zero entry here for one that only summary.csv has;
    // such a level is already in `levels`, so it raises no problem in this loop.
    for (const auto& [level, n] : playsByLevel)
        if (!levels.count(level))
            problems.push_back("summary.csv: no row for level " + std::to_string(level));
    CheckChart(dir / "win_rate.svg", "bar", levels, problems);
    for (const char* chart : {"level_time.svg", "kills.svg", "coins.svg"})
        CheckChart(dir / chart, "point", levels, problems);

    // Bands of ten levels: the counts follow balance.csv, the shares the counts.
    const auto bandRows =
        ReadCsv(dir / "bands.csv",
                {"band", "first_level", "plays", "wins", "losses", "timeouts", "win_rate", "seconds_q1",
                 "seconds_median", "seconds_q3", "early_catches", "early_share", "eater_median",
                 "player_median", "eater_ratio", "catch_ratio_q1", "catch_ratio_median", "catch_ratio_q3"},
                {}, problems);
    std::set<int> bands, bandsWithLosses;
    for (const auto& f : bandRows) {
        const int band = std::stoi(f[0]), n = std::stoi(f[2]), wins = std::stoi(f[3]);
        const std::string b = "bands.csv: band " + f[0];
        if (!bands.insert(band).second) problems.push_back(b + " twice");
        if (std::stoi(f[1]) != band * 10) problems.push_back(b + " starts at level " + f[1]);
        if (n != playsByBand[band] || wins != winsByBand[band])
            problems.push_back(b + " plays or wins differ from balance.csv");
        if (n > 0 && std::fabs(std::stod(f[6]) - static_cast<double>(wins) / n) > 1e-3)
            problems.push_back(b + " win_rate " + f[6] + " is not wins/plays");
        if (std::stoi(f[10]) != earlyByBand[band] ||
            (n > 0 && std::fabs(std::stod(f[11]) - static_cast<double>(earlyByBand[band]) / n) > 1e-3))
            problems.push_back(b + " early catches differ from balance.csv");
        // The eater chart compares sizes at a loss, so it must have points for just the bands with
        // losses, unlike the other band charts.
        if (std::stoi(f[4]) > 0) bandsWithLosses.insert(band);
    }
    for (const auto& [band, n] : playsByBand)
        if (!bands.count(band)) problems.push_back("bands.csv: no row for band " + std::to_string(band));
    CheckChart(dir / "bands_win_rate.svg", "bar", bands, problems);
    CheckChart(dir / "bands_early.svg", "bar", bands, problems);
    CheckChart(dir / "bands_time.svg", "point", bands, problems);
    CheckChart(dir / "bands_eater.svg", "point", bandsWithLosses, problems);
    return problems;
}

}  // namespace munch::test
