// Reads a balance report folder back, independently of the code that wrote it, and lists what is
// wrong: the columns of balance.csv, summary.csv and bands.csv, one summary row per level number and
// one band row per band of ten levels played (their counts following balance.csv), and in each chart
// one bar or point per level number or band (no more, no fewer). Empty when the report is sound.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace munch::test {

std::vector<std::string> CheckBalanceReport(const std::filesystem::path& dir);

// The marks of a chart in document order: ("bar" or "point", level) for each class="..." data-level="N".
std::vector<std::pair<std::string, int>> ChartMarks(const std::string& svg);

std::string ReadText(const std::filesystem::path& path);
void WriteText(const std::filesystem::path& path, const std::string& text);

}  // namespace munch::test
