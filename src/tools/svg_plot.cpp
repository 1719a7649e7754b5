// Charts as SVG text. The plot area is split into one slot per level number between the lowest and
// the highest given, so neighbouring levels sit side by side however many plays each had; the y axis
// starts at zero so bar heights compare honestly. Numbers are written with "%g"-style C formatting
// (the game never sets a locale, so the decimal point stays a point).
#include "tools/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace munch {

namespace {

// Builds a chart as one growing string of SVG. ChartSvg first scans the marks for the level range
// and the largest value, then fixes the y scale and defines X and Y, which turn a level and a
// value into pixels. The grid, axes, captions and marks are appended after that in painting order,
// so later elements cover earlier ones. Text from the caller passes through Escape on its way in,
// and coordinates through Num.
std::string Escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string Num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

std::string TickText(double v, double step, bool percent) {
    char buf[32];
    if (percent)
        std::snprintf(buf, sizeof buf, "%.0f%%", v * 100.0);
    else if (step >= 1.0)
        std::snprintf(buf, sizeof buf, "%.0f", v);
    else
        std::snprintf(buf, sizeof buf, "%.*f", step >= 0.1 ? 1 : 2, v);
    return buf;
}

std::string ValueText(double v, bool percent) {
    char buf[32];
    if (percent)
        std::snprintf(buf, sizeof buf, v < 0.1 ? "%.1f%%" : "%.0f%%", v * 100.0);
    else
        std::snprintf(buf, sizeof buf, "%.4g", v);
    return buf;
}

// Smallest of 1, 2, 5, 10, 20, 50... that is at least `minimum`.
int NiceCount(double minimum) {
    // Candidates are tried in rising order, so the first that fits is the smallest: 3.1 passes
    // over 1 and 2 and gives 5.
    for (int scale = 1;; scale *= 10) {
        for (int m : {1, 2, 5})
            if (m * scale >= minimum) return m * scale;
        if (scale > 100000000) return scale * 10;
    }
}

}  // namespace

double NiceTickStep(double span, int targetTicks) {
    // Written as a negated comparison so that a NaN span also takes the fallback of 1.
    if (!(span > 0.0) || targetTicks < 1) return 1.0;
    const double raw = span / targetTicks;
    // The power of ten at or below the raw step. A span of 37 over 5 ticks gives raw 7.4 and power
    // 1; 1, 2 and 5 are all too small, so the step becomes 10.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    // The factor 0.999 lets a raw step that is a round number up to rounding error keep that
    // number instead of jumping to the next.
    for (double m : {1.0, 2.0, 5.0})
        if (m * power >= raw * 0.999) return m * power;
    return 10.0 * power;
}

// Marks are neither sorted nor merged: two with the same level are drawn at the same x, the later
// one on top.
std::string ChartSvg(ChartKind kind, const ChartSpec& chart, const std::vector<ChartMark>& marks) {
    const double W = chart.width, H = chart.height;
    const bool captions = !chart.captionName.empty();
    // The side margins take 102 pixels and the top and bottom 120 to 154, so the chart must be
    // larger than that for the plot area to be positive.
    const double left = 78, right = 24, top = chart.subtitle.empty() ? 56 : 74, bottom = captions ? 80 : 64;
    const double plotW = W - left - right, plotH = H - top - bottom;

    // Without marks both bounds stay 0, which leaves one slot for level 0 and keeps the division
    // by `slots` valid.
    int minLevel = 0, maxLevel = 0;
    double dataMax = 0.0;
    for (size_t i = 0; i < marks.size(); ++i) {
        const ChartMark& m = marks[i];
        // The first mark seeds both bounds; otherwise a chart of levels 10 to 20 would start at 0.
        if (i == 0) minLevel = maxLevel = m.level;
        minLevel = std::min(minLevel, m.level);
        maxLevel = std::max(maxLevel, m.level);
        // The upper whisker end counts too, so that an automatic axis reaches high enough to show
        // it.
        dataMax = std::max(dataMax, m.hasRange ? std::max(m.value, m.high) : m.value);
    }
    // A percent chart with its own yMax leaves the fixed 0 to 100% axis and gets its ticks like
    // any other chart.
    const bool fullPercent = chart.percent && !(chart.yMax > 0.0);
    double yTop = fullPercent ? 1.0 : (chart.yMax > 0.0 ? chart.yMax : dataMax);
    // All-zero or empty data would otherwise make Y divide by zero.
    if (!(yTop > 0.0)) yTop = 1.0;
    const double yStep = fullPercent ? 0.2 : NiceTickStep(yTop, 5);
    // Rounds the top up to a whole tick: 62.4 has a step of 20 and ends at 80. The small
    // subtraction stops an exact multiple from gaining an extra tick through rounding error.
    if (!fullPercent) yTop = std::ceil(yTop / yStep - 1e-9) * yStep;

    const int slots = maxLevel - minLevel + 1;
    const double slot = plotW / slots;
    // The half slot centres a level in its slot. For levels 3 to 7 at the default width a slot is
    // 171.6 wide, so level 3 sits at 78 + 85.8 = 163.8.
    auto X = [&](int level) { return left + (level - minLevel + 0.5) * slot; };
    // SVG y grows downwards, hence the 1 minus. Values above the axis are held at its top edge and
    // negative ones at the baseline.
    auto Y = [&](double v) { return top + plotH * (1.0 - std::clamp(v / yTop, 0.0, 1.0)); };

    std::string s;
    s.reserve(4096 + marks.size() * 256);
    s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Num(W) + "\" height=\"" + Num(H) +
         "\" viewBox=\"0 0 " + Num(W) + " " + Num(H) + "\" font-family=\"DejaVu Sans, Arial, sans-serif\">\n";
    s += "<rect x=\"0\" y=\"0\" width=\"" + Num(W) + "\" height=\"" + Num(H) + "\" fill=\"#ffffff\"/>\n";
    s += "<text class=\"title\" x=\"" + Num(W / 2) +
         "\" y=\"30\" text-anchor=\"middle\" font-size=\"20\" "
         "font-weight=\"bold\" fill=\"#222\">" +
         Escape(chart.title) + "</text>\n";
    if (!chart.subtitle.empty())
        s += "<text class=\"subtitle\" x=\"" + Num(W / 2) +
             "\" y=\"52\" text-anchor=\"middle\" font-size=\"13\" "
             "fill=\"#555\">" +
             Escape(chart.subtitle) + "</text>\n";

    // Horizontal grid and y ticks.
    s += "<g class=\"y-axis\" font-size=\"12\" fill=\"#444\">\n";
    // Each tick is computed from its index, so errors do not add up, and the tolerance in the
    // break keeps the topmost tick from being lost to rounding.
    for (int i = 0;; ++i) {
        const double v = i * yStep;
        if (v > yTop + yStep * 1e-6) break;
        const double y = Y(v);
        s += "<line x1=\"" + Num(left) + "\" y1=\"" + Num(y) + "\" x2=\"" + Num(left + plotW) + "\" y2=\"" +
             Num(y) + "\" stroke=\"" + (i == 0 ? "#333" : "#e3e3e3") + "\" stroke-width=\"1\"/>\n";
        s += "<text x=\"" + Num(left - 8) + "\" y=\"" + Num(y + 4) + "\" text-anchor=\"end\">" +
             TickText(v, yStep, chart.percent) + "</text>\n";
    }
    s += "</g>\n";
    s += "<line x1=\"" + Num(left) + "\" y1=\"" + Num(top) + "\" x2=\"" + Num(left) + "\" y2=\"" +
         Num(top + plotH) + "\" stroke=\"#333\" stroke-width=\"1\"/>\n";

    // x ticks: every level while they fit, else every 2nd, 5th, 10th... level.
    const int labelEvery = NiceCount(slots * 34.0 / plotW);
    s += "<g class=\"x-axis\" font-size=\"12\" fill=\"#444\">\n";
    for (int level = minLevel; level <= maxLevel; ++level) {
        // Labels sit on multiples of labelEvery, not on offsets from the first level. At the
        // default width 100 levels need 3.96, rounded to 5, so a chart starting at level 3 is
        // first labelled at 5.
        if (level % labelEvery != 0) continue;
        const double x = X(level);
        s += "<line x1=\"" + Num(x) + "\" y1=\"" + Num(top + plotH) + "\" x2=\"" + Num(x) + "\" y2=\"" +
             Num(top + plotH + 5) + "\" stroke=\"#333\"/>\n";
        s += "<text x=\"" + Num(x) + "\" y=\"" + Num(top + plotH + 20) + "\" text-anchor=\"middle\">" +
             std::to_string(level) + "</text>\n";
    }
    s += "</g>\n";
    // The caption row (plays per level) shows where a level's figures rest on only a few plays.
    if (captions && slot >= 22.0) {
        // At the default width the row fits up to 39 levels; beyond that it is dropped whole,
        // though its margin stays reserved.
        const double y = top + plotH + 36;
        s += "<g class=\"captions\" font-size=\"10\" fill=\"#777\">\n";
        s += "<text x=\"" + Num(left - 8) + "\" y=\"" + Num(y) + "\" text-anchor=\"end\">" +
             Escape(chart.captionName) + "</text>\n";
        for (const ChartMark& m : marks)
            if (!m.caption.empty())
                s += "<text x=\"" + Num(X(m.level)) + "\" y=\"" + Num(y) + "\" text-anchor=\"middle\">" +
                     Escape(m.caption) + "</text>\n";
        s += "</g>\n";
    }
    s += "<text class=\"x-label\" x=\"" + Num(left + plotW / 2) + "\" y=\"" + Num(H - (captions ? 12 : 16)) +
         "\" text-anchor=\"middle\" font-size=\"14\" fill=\"#222\">" + Escape(chart.xLabel) + "</text>\n";
    s += "<text class=\"y-label\" x=\"20\" y=\"" + Num(top + plotH / 2) +
         "\" text-anchor=\"middle\" font-size=\"14\" "
         "fill=\"#222\" transform=\"rotate(-90 20 " +
         Num(top + plotH / 2) + ")\">" + Escape(chart.yLabel) + "</text>\n";

    if (marks.empty())
        s += "<text x=\"" + Num(left + plotW / 2) + "\" y=\"" + Num(top + plotH / 2) +
             "\" text-anchor=\"middle\" font-size=\"16\" fill=\"#888\">no levels played</text>\n";

    // The marks, one element each. Value labels over bars only where a slot is wide enough to read.
    const bool labels = kind == ChartKind::Bars && slot >= 30.0;
    s += "<g class=\"marks\">\n";
    for (const ChartMark& m : marks) {
        // Reads like "level 3: 80% (4 of 5 won)"; it is still raw text here and is escaped once,
        // where it enters the title element.
        const std::string hover = "level " + std::to_string(m.level) + ": " +
                                  ValueText(m.value, chart.percent) +
                                  (m.note.empty() ? "" : " (" + m.note + ")");
        const double x = X(m.level);
        const std::string lv = std::to_string(m.level);
        if (kind == ChartKind::Bars) {
            // The bar leaves 28% of its slot as a gap, and the minimum of one pixel keeps bars
            // visible when there are very many levels.
            const double w = std::max(1.0, slot * 0.72);
            // A value of zero gives a bar of height 0, but the element is still written, so the
            // level can be found in the document.
            const double y = Y(m.value);
            s += "<rect class=\"bar\" data-level=\"" + lv + "\" x=\"" + Num(x - w / 2) + "\" y=\"" + Num(y) +
                 "\" width=\"" + Num(w) + "\" height=\"" + Num(top + plotH - y) +
                 "\" fill=\"#3d8fd6\"><title>" + Escape(hover) + "</title></rect>\n";
            if (labels)
                s += "<text x=\"" + Num(x) + "\" y=\"" + Num(y - 5) +
                     "\" text-anchor=\"middle\" font-size=\"11\" "
                     "fill=\"#333\">" +
                     ValueText(m.value, chart.percent) + "</text>\n";
        } else {
            const double r = std::clamp(slot * 0.18, 2.0, 5.0);
            s += "<g class=\"point\" data-level=\"" + lv + "\"><title>" + Escape(hover) + "</title>";
            // The whisker and its two end caps are written before the circle, so the point is
            // painted over them.
            if (m.hasRange) {
                const double cap = std::clamp(slot * 0.25, 2.0, 8.0);
                const double y0 = Y(m.low), y1 = Y(m.high);
                s += "<line x1=\"" + Num(x) + "\" y1=\"" + Num(y0) + "\" x2=\"" + Num(x) + "\" y2=\"" +
                     Num(y1) + "\" stroke=\"#777\" stroke-width=\"1.5\"/>";
                for (double yc : {y0, y1})
                    s += "<line x1=\"" + Num(x - cap) + "\" y1=\"" + Num(yc) + "\" x2=\"" + Num(x + cap) +
                         "\" y2=\"" + Num(yc) + "\" stroke=\"#777\" stroke-width=\"1.5\"/>";
            }
            s += "<circle cx=\"" + Num(x) + "\" cy=\"" + Num(Y(m.value)) + "\" r=\"" + Num(r) +
                 "\" fill=\"#e0673a\"/></g>\n";
        }
    }
    s += "</g>\n</svg>\n";
    return s;
}

}  // namespace munch
