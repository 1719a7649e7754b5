// A small SVG chart writer for the balance report: one series over integer level numbers, drawn as
// bars or as points with low-high whiskers, with axes, ticks, labels and a title. Each bar or point
// is one element carrying class="bar"/"point" and data-level="N", so a reader (or a test) can find
// the mark of every level. No library: the charts are plain text and open in any browser.
#pragma once

#include <string>
#include <vector>

namespace munch {

struct ChartMark {
    int level = 0;
    double value = 0.0;
    double low = 0.0, high = 0.0;  // whisker ends (points only, when hasRange)
    bool hasRange = false;
    std::string note;     // hover text after "level N: ", e.g. "4 of 5 won"
    std::string caption;  // small text under the level's tick label, e.g. the number of plays
};

struct ChartSpec {
    std::string title;
    std::string subtitle;
    std::string xLabel = "level number";
    std::string yLabel;
    std::string captionName;        // names the row of captions under the axis ("plays"); empty: no row
    bool percent = false;           // values are fractions 0..1 shown as percent; the axis 0..100 %
    double yMax = 0.0;              // 0: from the data (rounded up to a tick), or 100 % for percent
    int width = 960, height = 540;  // pixels
};

enum class ChartKind { Bars, Points };

// The whole SVG document. Marks may come in any order and may skip level numbers (the x axis spans
// the lowest to the highest level given; a skipped level gets no mark).
std::string ChartSvg(ChartKind kind, const ChartSpec& chart, const std::vector<ChartMark>& marks);

// Tick step of 1, 2 or 5 times a power of ten giving about `targetTicks` intervals over [0, span].
double NiceTickStep(double span, int targetTicks);

}  // namespace munch
