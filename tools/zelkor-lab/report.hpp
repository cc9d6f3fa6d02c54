#pragma once
// Self-contained report pages: XHTML with inline SVG charts, no script, no other file. Every
// number a chart shows is also carried as the CSV's text in a data- attribute or a table.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "replay.hpp"

namespace Zelkor::Lab {

struct SweepParams;
struct SweepTally;
struct PairStats;
struct ReplayPick;

// The replay page's escaping serves the reports too.
inline std::string escape(std::string_view s) { return Cli::html_escaped(s); }

// ---- Chart pieces (each returns one <figure> with an <svg>).
struct HeatCell {
    std::string row, col;  // labels
    double value;          // on the heatmap's scale, NaN: no data
    std::string text;      // shown in the cell
    std::string attrs;     // extra attributes of the cell's rect (data-...)
};
// What the colours of a heatmap span: lo and hi at its ends, with their legend texts.
struct HeatScale {
    enum Colour { Diverging, Reds, Blues };
    double lo = 0, hi = 1;
    Colour colour = Diverging;
    std::string lo_text, hi_text;
    // A scale fitted to the values, at multiples of `step`: diverging and symmetric about
    // `middle` when they lie on both sides of it, else from the values' own lowest to highest
    // (red below the middle, deepest furthest from it; blue above).
    static HeatScale fitted(const std::vector<double>& values, double middle, double step);
};
std::string heatmap(const std::string& id, const std::string& title, const std::vector<std::string>& rows,
                    const std::vector<std::string>& cols, const std::vector<HeatCell>& cells, const HeatScale& scale);

struct Bar {
    std::string label;
    double value;
    double lo = -1, hi = -1;  // an interval drawn when lo >= 0
    std::string text;         // shown above the bar
    std::string attrs;
    int series = 0;           // colour
};
std::string bar_chart(const std::string& id, const std::string& title, const std::vector<Bar>& bars, double max,
                      const std::vector<std::string>& legend = {});

struct Stack {
    std::string label;
    std::vector<double> shares;  // sum 1 (or all 0)
    std::string attrs;
};
std::string stacked_chart(const std::string& id, const std::string& title, const std::vector<std::string>& parts,
                          const std::vector<Stack>& stacks);

// One row of a range chart: covered intervals (green), needed interval (outline), gaps (red).
struct RangeRow {
    std::string label;
    std::vector<std::pair<double, double>> covered;
    std::pair<double, double> needed;
    std::vector<std::pair<double, double>> gaps;
    std::string attrs;
};
std::string range_chart(const std::string& id, const std::string& title, const std::vector<RangeRow>& rows,
                        double max);

// Shares with their intervals, groups along x and one coloured series each within a group;
// `log_odds` draws the shares on the log-odds scale (0.01 % to 99.99 %, beyond clamped).
struct IntervalPoint {
    double value = 0, lo = 0, hi = 1;  // 0..1
    bool empty = false;                // no data: nothing drawn
    std::string text;                  // the point's tooltip
    std::string attrs;
};
struct IntervalGroup {
    std::string label, sublabel;
    bool break_before = false;  // a separator line before this group
    std::vector<IntervalPoint> points;  // one per series
};
std::string interval_chart(const std::string& id, const std::string& title, const std::vector<IntervalGroup>& groups,
                           const std::vector<std::string>& series, const std::string& x_label,
                           bool log_odds = false);

// k of n as a percentage that never rounds a share short of all (or above none) to 100 % (0 %).
std::string percent_text(int64_t k, int64_t n);

std::string table(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows,
                  const std::string& id);
std::string page(const std::string& title, const std::string& body);

// ---- The sweep's report.
// `replays`: the bouts whose replay pages lie in replays/ beside the report, listed with links.
std::string sweep_report(const SweepParams& p, const SweepTally& tally, const std::vector<PairStats>& pairs,
                         const std::vector<ReplayPick>& replays);

} // namespace Zelkor::Lab
