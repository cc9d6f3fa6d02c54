/*
 * Turns a sweep's tallies into one HTML page of SVG charts and tables. Small helpers emit single
 * shapes as text, the chart functions place them by plain arithmetic and wrap the result with
 * figure(), and the section builders shape the tallies into cells, bars or stacks for those
 * charts. sweep_report joins the sections in reading order and hands them to page(). Nothing is
 * kept between calls: a chart works out its size from its data and returns a string. Labels,
 * titles and table cells are escaped here, while SVG bodies and extra attributes are inserted as
 * they come.
 */
#include "report.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "data/roster.hpp"
#include "replays.hpp"
#include "sweep.hpp"

namespace Zelkor::Lab {
namespace {

// Charts pick a colour by position, so the order matters: entries 0 and 1 are the player's and the
// CPU's bars in points_chart, entry 2 the grey of lengths_chart. A seventh series starts again at
// the first colour. The lookups write the size as a literal `% 6`, so adding or removing a colour
// means changing them too.
const char* const kPalette[] = {"#2c6fbb", "#c0392b", "#7f8c8d", "#27ae60", "#8e44ad", "#e67e22"};

std::string n1(double v) { return fixed(v, 1); }

// Blends two 0xRRGGBB colours channel by channel. With t = 0.5 from 0xc0392b to 0xf4f4f4 red goes
// from 192 to 244, giving 218, and the whole result is "#da9790". t must lie in 0..1: outside it a
// channel could leave 0..255 and no longer fit two hex digits.
std::string mix_colour(double t, int from, int to) {
    auto ch = [&](int shift) {
        const double a = (from >> shift) & 255, b = (to >> shift) & 255;
        return static_cast<int>(std::lround(a + (b - a) * t));
    };
    // Exactly a '#', six hex digits and the terminating zero.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", ch(16), ch(8), ch(0));
    return buf;
}

// The colour of v on the scale: diverging red, pale at the middle, blue; else pale to the
// scale's colour.
std::string heat_colour(double v, const HeatScale& scale) {
    // Tested first because clamp would pass a NaN on and lround has no usable result for it. White
    // stands apart from the pale grey used on the scale itself.
    if (std::isnan(v)) return "#ffffff";
    // Values outside the scale take the colour of the nearer end. The division needs hi above lo,
    // which HeatScale::fitted ensures for a positive step; a scale filled in by hand must keep to
    // it as well.
    const double t = std::clamp((v - scale.lo) / (scale.hi - scale.lo), 0.0, 1.0);
    if (scale.colour == HeatScale::Diverging)
        return t < 0.5 ? mix_colour(t * 2.0, 0xc0392b, 0xf4f4f4) : mix_colour((t - 0.5) * 2.0, 0xf4f4f4, 0x2c6fbb);
    // Runs backwards through 1 - t, so the lowest value gets the full red and the highest the pale
    // end. A Reds scale lies wholly below the middle, where lower means further from it.
    if (scale.colour == HeatScale::Reds) return mix_colour(1.0 - t, 0xf4f4f4, 0xc0392b);
    return mix_colour(t, 0xf4f4f4, 0x2c6fbb);
}

// `svg` goes in as markup, so its text must already be escaped; only id and title are escaped
// here. The viewBox has the same size as the image, which makes one chart unit one pixel, and
// anything drawn beyond w or h is cut off.
std::string figure(const std::string& id, const std::string& title, double w, double h, const std::string& svg) {
    return "<figure id=\"" + escape(id) + "\"><figcaption>" + escape(title) +
           "</figcaption>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + n1(w) + "\" height=\"" + n1(h) +
           "\" viewBox=\"0 0 " + n1(w) + " " + n1(h) + "\" font-family=\"sans-serif\" font-size=\"11\">\n" + svg +
           "</svg></figure>\n";
}

// `extra` is pasted straight after the anchor's closing quote and so must begin with its own
// space, unlike `attrs` in rect(), which gets one added.
std::string text_at(double x, double y, const std::string& s, const std::string& anchor = "start",
                    const std::string& extra = "") {
    return "<text x=\"" + n1(x) + "\" y=\"" + n1(y) + "\" text-anchor=\"" + anchor + "\"" + extra + ">" + escape(s) +
           "</text>\n";
}

// Negative sizes, which SVG does not allow, become 0. `attrs` must be finished name="value" pairs,
// since only the title is escaped; the title becomes a child element that browsers show as a
// tooltip.
std::string rect(double x, double y, double w, double h, const std::string& fill, const std::string& attrs = "",
                 const std::string& title = "") {
    std::string s = "<rect x=\"" + n1(x) + "\" y=\"" + n1(y) + "\" width=\"" + n1(std::max(w, 0.0)) + "\" height=\"" +
                    n1(std::max(h, 0.0)) + "\" fill=\"" + fill + "\"" + (attrs.empty() ? "" : " " + attrs);
    if (title.empty()) return s + "/>\n";
    return s + "><title>" + escape(title) + "</title></rect>\n";
}

std::string line(double x1, double y1, double x2, double y2, const std::string& stroke, double width = 1) {
    return "<line x1=\"" + n1(x1) + "\" y1=\"" + n1(y1) + "\" x2=\"" + n1(x2) + "\" y2=\"" + n1(y2) +
           "\" stroke=\"" + stroke + "\" stroke-width=\"" + n1(width) + "\"/>\n";
}

// Entries as wide as their names, wrapped to the next line before `right`.
std::string legend_svg(const std::vector<std::string>& names, double x, double y, double right) {
    std::string s = "<g class=\"legend\">\n";
    double lx = x;
    for (size_t i = 0; i < names.size(); ++i) {
        // An estimate, as the text cannot be measured here: 10 for the swatch, 4 before the name,
        // about 6.5 per character and 10 to the next entry. "player" takes 24 + 39 = 63.
        const double width = 24.0 + 6.5 * static_cast<double>(names[i].size());
        // The test lx > x keeps an entry wider than the whole line where it is; without it such a
        // name would leave an empty line above itself.
        if (lx > x && lx + width > right) lx = x, y += 16;
        s += rect(lx, y - 9, 10, 10, kPalette[i % 6]);
        s += text_at(lx + 14, y, names[i]);
        lx += width;
    }
    return s + "</g>\n";
}

} // namespace

// Rates from 0.42 to 0.63 with middle 0.5 and step 0.05 lie up to 0.13 from the middle, rounded up
// to 0.15, so the scale runs from 0.35 to 0.65. Rates from 0.12 to 0.31 stay below the middle and
// give 0.10 to 0.35 in reds. The legend texts are left empty for the caller, who knows the unit.
HeatScale HeatScale::fitted(const std::vector<double>& values, double middle, double step) {
    double lo = INFINITY, hi = -INFINITY;
    for (double v : values)
        if (!std::isnan(v)) lo = std::min(lo, v), hi = std::max(hi, v);
    HeatScale scale;
    // Still inverted means there was no value, or nothing but NaN. Putting both at the middle
    // sends this case through the symmetric branch, which yields one step to either side.
    if (lo > hi) lo = hi = middle;
    // The 1e-9 absorbs floating-point error in the quotient: 0.15 / 0.05 comes out just under 3,
    // and a bare floor would drop it to 2 and widen the scale by a needless step. `up` needs the
    // same slack in the other direction.
    const auto down = [&](double v) { return std::floor(v / step + 1e-9) * step; };
    const auto up = [&](double v) { return std::ceil(v / step - 1e-9) * step; };
    if (lo <= middle && hi >= middle) {
        // Both sides of the middle: symmetric about it, so the pale colour stays at the middle.
        const double d = std::max(up(std::max(hi - middle, middle - lo)), step);
        scale.lo = middle - d, scale.hi = middle + d;
        return scale;
    }
    // A single value already on a multiple, say 0.30, would give lo = hi; the second operand
    // stretches that to 0.30 to 0.35 so heat_colour can divide by the difference.
    scale.lo = down(lo), scale.hi = std::max(up(hi), scale.lo + step);
    scale.colour = hi < middle ? Reds : Blues;
    return scale;
}

// Cells find their place by label, not by index, so `cells` may come in any order and may leave
// pairs out; a pair without a cell stays blank.
std::string heatmap(const std::string& id, const std::string& title, const std::vector<std::string>& rows,
                    const std::vector<std::string>& cols, const std::vector<HeatCell>& cells, const HeatScale& scale) {
    size_t longest = 0;
    for (const std::string& c : cols) longest = std::max(longest, c.size());
    // The column labels, turned by 60 degrees, stand above the cells within the chart.
    const double cw = 30, ch = 22, left = 110, swatch = 18;
    // Height of the longest turned label: about 6 per character times 0.87, the sine of 60
    // degrees, plus 12. Twenty characters need 116.4; up to five fit in the minimum of 40.
    const double top = std::max(40.0, 12.0 + 6.0 * 0.87 * static_cast<double>(longest));
    const double legend_right = left + 11 * swatch + 6 + 6.5 * static_cast<double>(scale.hi_text.size()) + 10;
    // Right end of the last turned label, starting at the centre of its column and leaning out by
    // about 3.3 per character, half its length at 60 degrees. The width takes the largest of grid,
    // legend and this, so that none of them is cut off.
    const double last_label = left + cw * (static_cast<double>(cols.size()) - 0.5) + 3.3 * static_cast<double>(longest);
    const double w = std::max({left + cw * static_cast<double>(cols.size()) + 20, legend_right, last_label + 8});
    const double h = top + ch * static_cast<double>(rows.size()) + 40;
    // Label to index. Labels have to be unique within rows and within cols, as a repeated one
    // keeps just its last position.
    std::map<std::string, size_t> ri, ci;
    for (size_t i = 0; i < rows.size(); ++i) ri[rows[i]] = i;
    for (size_t i = 0; i < cols.size(); ++i) ci[cols[i]] = i;
    std::string s;
    for (size_t i = 0; i < cols.size(); ++i) {
        const double x = left + cw * static_cast<double>(i) + cw / 2;
        s += text_at(x, top - 6, cols[i], "start",
                     " transform=\"rotate(-60 " + n1(x) + " " + n1(top - 6) + ")\"");
    }
    for (size_t i = 0; i < rows.size(); ++i) s += text_at(left - 6, top + ch * static_cast<double>(i) + 15, rows[i], "end");
    for (const HeatCell& c : cells) {
        // The labels must match `rows` and `cols` exactly: operator[] gives an unknown label index
        // 0, which puts the cell in the first row or column.
        const double x = left + cw * static_cast<double>(ci[c.col]), y = top + ch * static_cast<double>(ri[c.row]);
        s += rect(x, y, cw - 1, ch - 1, heat_colour(c.value, scale), c.attrs, c.row + " vs " + c.col + ": " + c.text);
        s += text_at(x + cw / 2, y + 15, c.text, "middle", " font-size=\"10\"");
    }
    const double ly = top + ch * static_cast<double>(rows.size()) + 22;
    s += "<g class=\"legend\" data-lo=\"" + fixed(scale.lo, 4) + "\" data-hi=\"" + fixed(scale.hi, 4) + "\">\n";
    // Eleven swatches sample the scale at tenths through the same heat_colour as the cells, so
    // legend and cells cannot drift apart. On a diverging scale k = 5 is the pale middle.
    for (int k = 0; k <= 10; ++k)
        s += rect(left + k * swatch, ly - 10, swatch, 12, heat_colour(scale.lo + (scale.hi - scale.lo) * k / 10.0, scale));
    s += text_at(left - 6, ly, scale.lo_text, "end");
    s += text_at(left + 11 * swatch + 6, ly, scale.hi_text);
    s += "</g>\n";
    return figure(id, title, w, h, s);
}

std::string bar_chart(const std::string& id, const std::string& title, const std::vector<Bar>& bars, double max,
                      const std::vector<std::string>& legend) {
    const double bw = 26, gap = 8, left = 90, top = 30, ph = 180;
    const double w = std::max(left + (bw + gap) * static_cast<double>(bars.size()) + 20, 300.0);
    const double h = top + ph + 110;
    // Keeps the divisions below valid when there is nothing to show, as when points_chart finds no
    // points at all; the bars then have no height on an axis from 0 to 1.
    if (max <= 0) max = 1;
    std::string s;
    for (int k = 0; k <= 4; ++k) {
        const double y = top + ph - ph * k / 4.0;
        s += line(left - 4, y, w - 10, y, "#dddddd");
        s += text_at(left - 6, y + 4, fixed(max * k / 4.0, max < 10 ? 2 : 0), "end");
    }
    for (size_t i = 0; i < bars.size(); ++i) {
        const Bar& b = bars[i];
        const double x = left + (bw + gap) * static_cast<double>(i);
        const double bh = ph * std::clamp(b.value / max, 0.0, 1.0);
        s += rect(x, top + ph - bh, bw, bh, kPalette[b.series % 6], b.attrs, b.label + ": " + b.text);
        // The -1 default marks a bar without an interval. A lower bound of exactly 0 is a real one
        // and is drawn, hence >= and not >.
        if (b.lo >= 0) {
            const double y1 = top + ph - ph * std::clamp(b.lo / max, 0.0, 1.0);
            const double y2 = top + ph - ph * std::clamp(b.hi / max, 0.0, 1.0);
            s += line(x + bw / 2, y1, x + bw / 2, y2, "#222222", 1.5);
            s += line(x + bw / 2 - 5, y1, x + bw / 2 + 5, y1, "#222222");
            s += line(x + bw / 2 - 5, y2, x + bw / 2 + 5, y2, "#222222");
        }
        s += text_at(x + bw / 2, top + ph - bh - 4, b.text, "middle", " font-size=\"9\"");
        const double lx = x + bw / 2, ly = top + ph + 10;
        s += text_at(lx, ly, b.label, "end", " transform=\"rotate(-55 " + n1(lx) + " " + n1(ly) + ")\"");
    }
    s += line(left, top + ph, w - 10, top + ph, "#444444");
    if (!legend.empty()) s += legend_svg(legend, left, 14, w - 4);
    return figure(id, title, w, h, s);
}

// The shares of a stack go by position: entry k takes its colour and tooltip name from parts[k],
// so a stack must not hold more shares than there are parts. A share of 0.75 becomes 315 of the
// 420 units; a stack of zeros leaves its row with the label alone.
std::string stacked_chart(const std::string& id, const std::string& title, const std::vector<std::string>& parts,
                          const std::vector<Stack>& stacks) {
    size_t longest = 0;
    for (const Stack& st : stacks) longest = std::max(longest, st.label.size());
    // The left margin grows with the longest label at about 6.2 per character: 30 characters give
    // 200, while shorter ones up to 28 stay at the minimum of 190.
    const double left = std::max(190.0, 14.0 + 6.2 * static_cast<double>(longest)), top = 30, rh = 20, pw = 420;
    const double w = left + pw + 30, h = top + rh * static_cast<double>(stacks.size()) + 30;
    std::string s = legend_svg(parts, left, 14, w - 4);
    for (size_t i = 0; i < stacks.size(); ++i) {
        const Stack& st = stacks[i];
        const double y = top + rh * static_cast<double>(i);
        s += text_at(left - 6, y + 14, st.label, "end");
        double x = left;
        for (size_t k = 0; k < st.shares.size(); ++k) {
            const double sw = pw * st.shares[k];
            if (sw > 0)
                s += rect(x, y + 2, sw, rh - 4, kPalette[k % 6], k == 0 ? st.attrs : "",
                          st.label + " " + parts[k] + ": " + fixed(st.shares[k] * 100.0, 1) + " %");
            x += sw;
        }
    }
    return figure(id, title, w, h, s);
}

std::string range_chart(const std::string& id, const std::string& title, const std::vector<RangeRow>& rows,
                        double max) {
    const double left = 250, top = 24, rh = 16, pw = 520;
    const double w = left + pw + 30, h = top + rh * static_cast<double>(rows.size()) + 40;
    // Maps a distance to an x position and pins it to the plot, so an interval reaching past max
    // ends at the right edge. max must be above 0.
    const auto X = [&](double d) { return left + pw * std::clamp(d / max, 0.0, 1.0); };
    std::string s;
    for (int k = 0; k <= 8; ++k) {
        const double d = max * k / 8.0;
        s += line(X(d), top - 4, X(d), top + rh * static_cast<double>(rows.size()), "#eeeeee");
        s += text_at(X(d), top + rh * static_cast<double>(rows.size()) + 14, fixed(d, 0), "middle");
    }
    s += text_at(left + pw / 2, top + rh * static_cast<double>(rows.size()) + 30, "distance, ring units", "middle");
    for (size_t i = 0; i < rows.size(); ++i) {
        const RangeRow& r = rows[i];
        const double y = top + rh * static_cast<double>(i);
        s += text_at(left - 6, y + 11, r.label, "end", " font-size=\"10\"");
        for (const auto& [a, b] : r.covered)
            s += rect(X(a), y + 3, X(b) - X(a), rh - 6, "#27ae60", "", "connects " + fixed(a, 1) + " to " + fixed(b, 1));
        // Gaps come after the covered bars and stand taller, so they stay visible where they
        // touch. The minimum width of 2 matters for narrow ones: with max 200 a gap of 0.5 would
        // be just 1.3 wide.
        for (const auto& [a, b] : r.gaps)
            s += rect(X(a), y + 1, std::max(X(b) - X(a), 2.0), rh - 2, "#c0392b", "data-gap=\"" + fixed(a, 1) + "-" + fixed(b, 1) + "\"",
                      "gap " + fixed(a, 1) + " to " + fixed(b, 1));
        // Drawn last and without a fill, so the needed range frames the green and red beneath it
        // and does not hide them.
        s += "<rect x=\"" + n1(X(r.needed.first)) + "\" y=\"" + n1(y + 1) + "\" width=\"" +
             n1(X(r.needed.second) - X(r.needed.first)) + "\" height=\"" + n1(rh - 2) +
             "\" fill=\"none\" stroke=\"#222222\"" + (r.attrs.empty() ? "" : " " + r.attrs) + "/>\n";
    }
    return figure(id, title, w, h, s);
}

// The layout follows a fixed order: groups and series set the width, the width sets how many
// legend entries fit on a line, and the number of legend lines sets where the plot begins. Points
// match series by position, so points[i] has the colour and legend entry of series[i].
std::string interval_chart(const std::string& id, const std::string& title, const std::vector<IntervalGroup>& groups,
                           const std::vector<std::string>& series, const std::string& x_label, bool log_odds) {
    const double left = 56, ph = 220, pitch = 130;
    // A slot of 14 per series plus 8 at either side, the same numbers that place the points
    // further down; change them together.
    const double gw = std::max(46.0, 14.0 * static_cast<double>(series.size()) + 16.0);
    const double w = std::max(left + gw * static_cast<double>(groups.size()) + 16, 360.0);
    // The legend wraps inside the chart's width.
    const size_t per_line = std::max<size_t>(1, static_cast<size_t>((w - left - 8) / pitch));
    // Rounds up. Seven series at two per line need (7 + 1) / 2 = 4 lines, which moves the top of
    // the plot to 18 + 64 = 82.
    const double legend_lines = static_cast<double>((series.size() + per_line - 1) / per_line);
    const double top = 18 + 16 * legend_lines;
    const double h = top + ph + 58;
    // On the log-odds scale 99.5 % and 99.96 % lie apart as far as 12 % and 1.6 %: both ends of
    // a curve between a weak and a strong player stay readable.
    constexpr double kEdge = 1e-4;
    const auto logit = [](double v) { return std::log(v / (1.0 - v)); };
    // logit is symmetric about 0.5, so this one value, about 9.21, is the distance from the centre
    // to either end, and 2 * span covers the whole axis.
    const double span = logit(1.0 - kEdge);
    const auto Y = [&](double v) {
        if (!log_odds) return top + ph - ph * std::clamp(v, 0.0, 1.0);
        // Clamping comes before the logarithm because logit is infinite at 0 and 1. A share of 0.5
        // lands at half height; 0.9 has logit 2.197 and lands at (2.197 + 9.210) / 18.42 = 0.619
        // of the height.
        return top + ph - ph * (logit(std::clamp(v, kEdge, 1.0 - kEdge)) + span) / (2.0 * span);
    };
    std::string s = "<g class=\"legend\">\n";
    for (size_t i = 0; i < series.size(); ++i) {
        const double lx = left + static_cast<double>(i % per_line) * pitch;
        const double ly = 16 + 16 * static_cast<double>(i / per_line);
        s += rect(lx, ly - 9, 10, 10, kPalette[i % 6]);
        s += text_at(lx + 14, ly, series[i]);
    }
    s += "</g>\n";
    const std::vector<std::pair<double, const char*>> ticks =
        log_odds ? std::vector<std::pair<double, const char*>>{{0.0001, "0.01 %"}, {0.001, "0.1 %"}, {0.01, "1 %"},
                                                               {0.1, "10 %"},     {0.5, "50 %"},    {0.9, "90 %"},
                                                               {0.99, "99 %"},    {0.999, "99.9 %"}, {0.9999, "99.99 %"}}
                 : std::vector<std::pair<double, const char*>>{
                       {0.0, "0 %"}, {0.25, "25 %"}, {0.5, "50 %"}, {0.75, "75 %"}, {1.0, "100 %"}};
    for (const auto& [v, label] : ticks) {
        s += line(left - 4, Y(v), w - 10, Y(v), "#dddddd");
        s += text_at(left - 6, Y(v) + 4, label, "end");
    }
    for (size_t g = 0; g < groups.size(); ++g) {
        const IntervalGroup& gr = groups[g];
        const double x0 = left + gw * static_cast<double>(g);
        if (gr.break_before) s += line(x0, top, x0, top + ph + 30, "#bbbbbb");
        s += text_at(x0 + gw / 2, top + ph + 14, gr.label, "middle");
        s += text_at(x0 + gw / 2, top + ph + 27, gr.sublabel, "middle", " font-size=\"9\" fill=\"#555555\"");
        for (size_t i = 0; i < gr.points.size(); ++i) {
            const IntervalPoint& pt = gr.points[i];
            // Skipping leaves the slot open, since x and colour depend on i; the other series keep
            // their places in the group.
            if (pt.empty) continue;
            const double x = x0 + 8 + 14 * static_cast<double>(i) + 7;
            const std::string colour = kPalette[i % 6];
            s += line(x, Y(pt.lo), x, Y(pt.hi), colour, 1.5);
            s += line(x - 3, Y(pt.lo), x + 3, Y(pt.lo), colour);
            s += line(x - 3, Y(pt.hi), x + 3, Y(pt.hi), colour);
            s += "<circle cx=\"" + n1(x) + "\" cy=\"" + n1(Y(pt.value)) + "\" r=\"3.5\" fill=\"" + colour + "\"" +
                 (pt.attrs.empty() ? "" : " " + pt.attrs) + "><title>" + escape(pt.text) + "</title></circle>\n";
        }
    }
    s += line(left, top + ph, w - 10, top + ph, "#444444");
    s += text_at(left + (w - left) / 2, top + ph + 48, x_label, "middle");
    return figure(id, title, w, h, s);
}

// Adds decimals until the text differs from plain zero and plain hundred. 9999 of 10000 would read
// 100.0 with one digit, so it becomes "99.99 %"; one in a million still reads 0.000 with three and
// becomes "< 0.001 %". Exact 0 and n are answered first, otherwise they would fall through to
// those bounds.
std::string percent_text(int64_t k, int64_t n) {
    if (n <= 0) return "no bouts";
    if (k == 0 || k == n) return k == 0 ? "0 %" : "100 %";
    const double v = 100.0 * static_cast<double>(k) / static_cast<double>(n);
    for (int digits = 1; digits <= 3; ++digits) {
        const std::string t = fixed(v, digits);
        if (t != fixed(0.0, digits) && t != fixed(100.0, digits)) return t + " %";
    }
    return v < 50 ? "< 0.001 %" : "> 99.999 %";
}

// Cells are escaped, so markup passed in shows up as text. That is why watch_section, which needs
// links, writes its table itself.
std::string table(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows,
                  const std::string& id) {
    std::string s = "<table id=\"" + escape(id) + "\"><thead><tr>";
    for (const std::string& h : header) s += "<th>" + escape(h) + "</th>";
    s += "</tr></thead><tbody>\n";
    for (const auto& r : rows) {
        s += "<tr>";
        for (const std::string& c : r) s += "<td>" + escape(c) + "</td>";
        s += "</tr>\n";
    }
    return s + "</tbody></table>\n";
}

// The body is inserted as finished markup. The page declares the XHTML namespace, so sections
// should close their tags and escape their text.
std::string page(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\"><head><meta charset=\"utf-8\"/>"
           "<title>" + escape(title) + "</title>\n<style>"
           "body{font-family:sans-serif;margin:24px;color:#222}figure{margin:18px 0}"
           "figcaption{font-weight:bold;margin-bottom:6px}table{border-collapse:collapse;font-size:12px}"
           "td,th{border:1px solid #ccc;padding:2px 6px;text-align:right}th{background:#f0f0f0}"
           "</style></head>\n<body>\n<h1>" + escape(title) + "</h1>\n" + body + "</body></html>\n";
}

namespace {

// The leading number keeps labels distinct even if two roster rows share a name, which the label
// lookup in heatmap() relies on.
std::string fighter_name(int32_t f) { return std::to_string(f) + " " + roster_row(f).name; }

// A whole percentage for a small cell, never 0 or 100 unless it is exactly so.
std::string cell_percent(int64_t k, int64_t n) {
    if (n <= 0) return "";
    const std::string t = fixed(100.0 * static_cast<double>(k) / static_cast<double>(n), 0);
    if (t == "100" && k < n) return ">99";
    if (t == "0" && k > 0) return "<1";
    return t;
}

std::string parameters_section(const SweepParams& p, size_t bouts) {
    std::vector<std::vector<std::string>> params;
    for (const auto& [k, v] : shown_parameters(p)) params.push_back({k, v});
    params.push_back({"bouts played", std::to_string(bouts)});
    return "<h2>Run</h2>\n" + table({"parameter", "value"}, params, "parameters");
}

// The sets sort fighters and opponents by number and drop repeats, since a fighter turns up once
// per opponent. Axes and cells both build their labels with fighter_name, so they match exactly as
// heatmap() requires.
std::string win_rate_heatmap(const std::vector<PairStats>& pairs) {
    std::vector<std::string> rl, cl;
    std::set<int32_t> fs, os;
    for (const PairStats& s : pairs) fs.insert(s.fighter), os.insert(s.opponent);
    for (int32_t f : fs) rl.push_back(fighter_name(f));
    for (int32_t o : os) cl.push_back(fighter_name(o));
    std::vector<HeatCell> cells;
    std::vector<double> rates;
    for (const PairStats& s : pairs) {
        cells.push_back({fighter_name(s.fighter), fighter_name(s.opponent), s.win_rate, cell_percent(s.wins, s.bouts),
                         "data-stage=\"" + stage_name(s.stage) + "\" data-fighter=\"" + std::to_string(s.fighter) +
                             "\" data-opponent=\"" + std::to_string(s.opponent) + "\" data-win-rate=\"" +
                             fixed(s.win_rate, 4) + "\""});
        rates.push_back(s.win_rate);
    }
    // Centred on even odds and rounded to steps of five points, so the ends come out as whole
    // percentages. The texts are set afterwards because fitted() does not fill them in.
    HeatScale scale = HeatScale::fitted(rates, 0.5, 0.05);
    scale.lo_text = fixed(scale.lo * 100.0, 0) + " %";
    scale.hi_text = fixed(scale.hi * 100.0, 0) + " % player wins";
    return heatmap("heatmap", "Player win rate, fighter (rows) against opponent (columns), %", rl, cl, cells, scale);
}

// The map's key is stage and bout of the series, its value wins and bouts played. An entry must
// hold at least one bout, as the rate divides by that count.
std::string by_stage_chart(const SweepTally& tally) {
    std::vector<Bar> bars;
    for (const auto& [key, wn] : tally.by_round) {
        double lo, hi;
        wilson(wn.first, wn.second, lo, hi);
        const double rate = static_cast<double>(wn.first) / static_cast<double>(wn.second);
        // The bout counts from 0 in the key and from 1 in the label, while data-series-bout keeps
        // the raw number. Stages below 0 get no bout in their label.
        const std::string label = "stage " + stage_name(key.first) + (key.first >= 0 ? " bout " + std::to_string(key.second + 1) : "");
        bars.push_back({label, rate, lo, hi, percent_text(wn.first, wn.second),
                        "data-stage=\"" + stage_name(key.first) + "\" data-series-bout=\"" +
                            std::to_string(key.second) + "\" data-win-rate=\"" + fixed(rate, 4) + "\"",
                        0});
    }
    return bar_chart("by-stage", "Player win rate by stage (and bout of the series), with 95 % interval", bars, 1.0);
}

// Every technique of both sides gets its row, chosen or not: a technique never thrown is a
// finding, not a gap in the table.
std::string outcomes_section(const SweepTally& tally) {
    std::vector<Stack> stacks;
    std::vector<std::vector<std::string>> trows;
    for (int side = 0; side < 2; ++side)
        for (int t = 0; t < kTechniques; ++t) {
            const std::array<int64_t, kOutcomes>& n = tally.outcomes[side][t];
            int64_t total = 0;
            for (int64_t v : n) total += v;
            const std::string label = std::string(side == 0 ? "player " : "CPU ") + kTechniqueNames[t];
            Stack st{total == 0 ? label + " (never thrown)" : label, {}, ""};
            std::vector<std::string> tr = {side == 0 ? "player" : "cpu", kTechniqueNames[t], std::to_string(total)};
            for (int64_t v : n) {
                // Zero strikes would divide 0 by 0 and put NaN into the chart, so the shares are
                // set to 0, which draws no segments.
                st.shares.push_back(total == 0 ? 0.0 : static_cast<double>(v) / static_cast<double>(total));
                tr.push_back(std::to_string(v));
            }
            // Reads side, technique and strike total back from the front of the table row, so
            // chart and table carry the same text. The first three columns must keep this order.
            st.attrs = "data-side=\"" + tr[0] + "\" data-technique=\"" + tr[1] + "\" data-strikes=\"" + tr[2] + "\"";
            stacks.push_back(st);
            trows.push_back(tr);
        }
    std::vector<std::string> parts(kOutcomeNames, kOutcomeNames + kOutcomes);
    std::string body =
        stacked_chart("outcomes", "Strike outcomes per technique and side (shares of its strikes)", parts, stacks);
    std::vector<std::string> header = {"side", "technique", "strikes"};
    header.insert(header.end(), parts.begin(), parts.end());
    return body + table(header, trows, "outcome-counts");
}

// What each opponent throws, per bout: the CPU's mix by technique.
std::string opponent_mix_section(const SweepTally& tally) {
    std::vector<Stack> stacks;
    std::vector<std::vector<std::string>> trows;
    for (const auto& [o, entry] : tally.opponent_mix) {
        const auto& [bouts, n] = entry;
        int64_t total = 0;
        for (int64_t v : n) total += v;
        Stack st{fighter_name(o), {}, "data-opponent=\"" + std::to_string(o) + "\""};
        std::vector<std::string> tr = {std::to_string(o), std::to_string(bouts)};
        for (int t = 0; t < kTechniques; ++t) {
            st.shares.push_back(total == 0 ? 0.0 : static_cast<double>(n[t]) / static_cast<double>(total));
            tr.push_back(fixed(static_cast<double>(n[t]) / static_cast<double>(bouts), 2));
        }
        stacks.push_back(st);
        trows.push_back(tr);
    }
    std::vector<std::string> parts(kTechniqueNames.begin(), kTechniqueNames.end());
    std::vector<std::string> header = {"opponent", "bouts"};
    for (const char* t : kTechniqueNames) header.push_back(std::string(t) + "_per_bout");
    return stacked_chart("opponent-mix", "Each opponent's techniques (shares of the CPU's strikes)", parts, stacks) +
           table(header, trows, "opponent-mix-counts");
}

std::string points_chart(const SweepTally& tally) {
    std::vector<Bar> bars;
    double max = 0;
    // At least 1, so an empty sweep gives zeros and not a division by zero.
    const double n = std::max<double>(1.0, static_cast<double>(tally.rows));
    // Technique outside, side inside: this sets the player's and the CPU's bar for one technique
    // next to each other for comparison.
    for (int t = 0; t < kTechniques; ++t)
        for (int side = 0; side < 2; ++side) {
            const int64_t pts = tally.points[side][t];
            const double v = static_cast<double>(pts) / n;
            max = std::max(max, v);
            bars.push_back({std::string(kTechniqueNames[t]) + (side == 0 ? " (player)" : " (CPU)"), v, -1, -1,
                            fixed(v, 2),
                            std::string("data-side=\"") + (side == 0 ? "player" : "cpu") + "\" data-technique=\"" +
                                kTechniqueNames[t] + "\" data-points=\"" + std::to_string(pts) + "\"",
                            side});
        }
    // The extra tenth leaves room above the tallest bar for its text. The legend's order follows
    // the side index used as the bars' series.
    return bar_chart("points", "Points per bout by technique", bars, max * 1.1, {"player", "CPU"});
}

std::string lengths_chart(const SweepTally& tally) {
    constexpr int64_t kBin = SweepTally::kLengthBin;
    // Every bin up to the longest bout's, the empty ones too.
    std::map<int64_t, int64_t> bins;
    // Map keys are sorted, so the last one is the longest bout's bin. With no bouts, -1 keeps the
    // loop from adding a bin.
    const int64_t top = tally.length_bins.empty() ? -1 : tally.length_bins.rbegin()->first;
    for (int64_t b = 0; b <= top; ++b) bins[b] = 0;
    for (const auto& [b, c] : tally.length_bins) bins[b] = c;
    std::vector<Bar> bars;
    double max = 0;
    for (const auto& [b, c] : bins) {
        max = std::max(max, static_cast<double>(c));
        // The label counts 5 seconds per bin, so bin 3 reads "15-20 s", while data-bin gives the
        // bin's start in steps through kLengthBin. If the bin size changes, the fives here and the
        // chart title must change with it.
        bars.push_back({std::to_string(b * 5) + "-" + std::to_string(b * 5 + 5) + " s", static_cast<double>(c), -1,
                        -1, std::to_string(c), "data-bin=\"" + std::to_string(b * kBin) + "\" data-bouts=\"" + std::to_string(c) + "\"", 2});
    }
    return bar_chart("lengths", "Bout length (steps of 1/60 s, in 5 s bins), number of bouts", bars, max * 1.1);
}

std::string pairs_section(const std::vector<PairStats>& pairs) {
    std::vector<std::vector<std::string>> trows;
    // The header and the cells come from two separate functions, so pair_columns and pair_cells
    // must agree in number and order.
    for (const PairStats& s : pairs) trows.push_back(pair_cells(s));
    return "<h2>Pairs</h2>\n" + table(pair_columns(), trows, "pairs");
}

// Bouts to watch, each linked to its replay page (opened at the bout's first step) and script.
std::string watch_section(const std::vector<ReplayPick>& replays) {
    if (replays.empty()) return "";
    std::string body = "<h2>Bouts to watch</h2>\n<table id=\"replays\"><thead><tr>";
    for (const char* h : {"row", "why", "stage", "fighter", "opponent", "series_bout", "bout_seed", "winner",
                          "player_score", "cpu_score", "steps", "end", "replay"})
        body += std::string("<th>") + h + "</th>";
    body += "</tr></thead><tbody>\n";
    for (const ReplayPick& pick : replays) {
        const BoutRecord& r = pick.record;
        // Built from the row as stored, counting from 0, while the table shows row + 1. The links
        // resolve relative to the report, so the replays folder has to sit beside it, with an
        // .html and a .txt for each pick.
        const std::string name = "replays/" + replay_name(pick.row);
        auto cell = [](const std::string& v) { return "<td>" + escape(v) + "</td>"; };
        body += "<tr data-row=\"" + std::to_string(pick.row + 1) + "\">" + cell(std::to_string(pick.row + 1)) +
                "<td style=\"text-align:left\">" + escape(pick.why) + "</td>" + cell(stage_name(r.stage)) +
                cell(fighter_name(r.fighter)) + cell(fighter_name(r.opponent)) +
                cell(std::to_string(r.series_bout)) + cell(std::to_string(r.bout_seed)) +
                cell(std::to_string(r.winner)) + cell(std::to_string(r.player_score)) +
                cell(std::to_string(r.cpu_score)) + cell(std::to_string(r.steps)) + cell(r.end) +
                "<td><a href=\"" + escape(name) + ".html#step=" + std::to_string(pick.first_step) +
                "\">watch</a> <a href=\"" + escape(name) + ".txt\">script</a></td></tr>\n";
    }
    return body + "</tbody></table>\n";
}

} // namespace

// tally.rows serves as the number of bouts played in the parameter table and as the divisor for
// points per bout, so both rest on the same count. The builders only read their arguments; the
// order here is just the order on the page.
std::string sweep_report(const SweepParams& p, const SweepTally& tally, const std::vector<PairStats>& pairs,
                         const std::vector<ReplayPick>& replays) {
    const std::string body = parameters_section(p, tally.rows) + win_rate_heatmap(pairs) + by_stage_chart(tally) +
                             outcomes_section(tally) + opponent_mix_section(tally) + points_chart(tally) +
                             lengths_chart(tally) + pairs_section(pairs) + watch_section(replays);
    return page("zelkor-lab sweep: " + p.policy + " at stage " + stage_name(p.stage), body);
}

} // namespace Zelkor::Lab
