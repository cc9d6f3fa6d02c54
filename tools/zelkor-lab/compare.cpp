/*
 * Sets two finished runs side by side and writes the change of the player's win rate from A to B
 * as CSV and HTML. compare loads both folders with read_run, refuses runs that do not match, and
 * passes them to compare_sweeps or compare_curves. These look up A's cells in B by key, test each
 * match with z_test and collect Tested rows; mark then corrects the whole set for multiple
 * testing. mark has to run before the rows are turned into text, because it appends the last five
 * columns. write_pages saves the results at the end.
 */
#include "compare.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <numeric>
#include <set>
#include <tuple>

#include "curve.hpp"
#include "data/roster.hpp"
#include "report.hpp"
#include "sweep.hpp"

namespace Zelkor::Lab {
namespace {

// The false discovery rate the marks keep to.
constexpr double kLevel = 0.05;

// `curve` decides which half is filled: c and cells for a curve, p, units and pairs for a sweep.
// For a sweep `described` may stay false, and then p must not be shown or compared.
struct Run {
    bool curve = false;
    bool described = false;  // run.txt read
    SweepParams p;
    size_t units = 0;
    CurveParams c;
    std::vector<PairStats> pairs;
    std::vector<CurveCell> cells;
};

// Loads a folder by its kind. A curve needs both of its files, while a sweep needs only pairs.csv,
// since the test can be made from the counts alone.
bool read_run(const std::string& dir, Run& run, std::string& error) {
    std::string text, desc;
    const std::string base = (std::filesystem::path(dir) / "").string();
    const bool has_run = read_file(base + "run.txt", desc);
    run.curve = is_curve_dir(dir);
    if (run.curve) {
        // The parsers fill `error` themselves. If it is still empty after a failure, a file was
        // missing, so the caller has to pass it in empty.
        if (!read_file(base + "curve.csv", text) || !parse_curve_csv(text, run.cells, error) || !has_run ||
            !parse_curve_run_text(desc, run.c, error)) {
            error = dir + ": " + (error.empty() ? "a curve's folder needs curve.csv and run.txt" : error);
            return false;
        }
        run.described = true;
        return true;
    }
    if (!read_file(base + "pairs.csv", text)) {
        error = "'" + dir + "' holds no pairs.csv (nor a curve's curve.csv)";
        return false;
    }
    if (!parse_pairs_csv(text, run.pairs, error)) {
        error = dir + ": " + error;
        return false;
    }
    // The reason goes into `why` and is dropped: a sweep whose run.txt is absent or unreadable can
    // still be compared, and compare turns the missing description into a warning.
    std::string why;
    run.described = has_run && parse_run_text(desc, run.p, run.units, why);
    return true;
}

// The parameters, other than the documents and the seed, in which the runs differ: a change
// seen between such runs is not the documents' doing.
std::vector<std::string> differences(const Run& a, const Run& b) {
    // Both runs must be of one kind and described, which compare checks first. Each entry reads
    // like `bouts (100 against 200)`.
    std::vector<std::string> d;
    const auto differ = [&](const std::string& name, const std::string& x, const std::string& y) {
        if (x != y) d.push_back(name + " (" + x + " against " + y + ")");
    };
    if (a.curve) {
        std::string pa, pb;
        // Joined in order with a semicolon, as a policy may hold commas. The same policies listed
        // in another order therefore count as a difference.
        for (const std::string& p : a.c.policies) pa += (pa.empty() ? "" : "; ") + p;
        for (const std::string& p : b.c.policies) pb += (pb.empty() ? "" : "; ") + p;
        differ("policies", pa, pb);
        differ("bouts", std::to_string(a.c.bouts), std::to_string(b.c.bouts));
        differ("shard", std::to_string(a.c.shard) + "/" + std::to_string(a.c.shards),
               std::to_string(b.c.shard) + "/" + std::to_string(b.c.shards));
        return d;
    }
    const auto shown = [](const Run& r) {
        std::map<std::string, std::string> m;
        for (const auto& [k, v] : shown_parameters(r.p)) m[k] = v;
        m["units"] = std::to_string(r.units);
        m["shard"] = std::to_string(r.p.shard) + "/" + std::to_string(r.p.shards);
        return m;
    };
    const auto ma = shown(a), mb = shown(b);
    for (const auto& [k, v] : ma) {
        // These must match the labels shown_parameters gives, or a changed document or seed would
        // be reported as a difference and stop the comparison without `force`.
        if (k == "seed" || k == "timing document" || k == "statistics response") continue;
        differ(k, v, mb.count(k) ? mb.at(k) : "");
    }
    return d;
}

// One compared cell. `cells` starts with the columns that name it and give both sides' bouts and
// rates; mark adds the rest. `t` and `q` keep the numbers unrounded for the page's marks and
// colours.
struct Tested {
    std::vector<std::string> cells;  // the CSV row
    ZTest t;
    double q = 1;
};

// Adds q_value and significant to each row, counts the marks.
int mark(std::vector<Tested>& rows) {
    std::vector<double> p;
    // The correction covers exactly the rows passed in, so each call is a family of its own. A
    // second call on the same rows would append the five columns twice.
    for (const Tested& r : rows) p.push_back(r.t.p);
    const std::vector<double> q = bh_adjusted(p);
    int significant = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].q = q[i];
        // Strictly below: a q of exactly 0.05 gets no mark. The pages test r.q the same way, so
        // their stars agree with the CSV.
        const bool sig = q[i] < kLevel;
        significant += sig;
        // The order has to follow the last five names in the callers' column lists: change, z,
        // p_value, q_value, significant.
        rows[i].cells.insert(rows[i].cells.end(), {fixed(rows[i].t.change, 4), fixed(rows[i].t.z, 3),
                                                   fixed(rows[i].t.p, 4), fixed(q[i], 4), sig ? "yes" : "no"});
    }
    return significant;
}

std::string summary(const std::string& what, const std::vector<Tested>& rows, int significant, int64_t wins_a,
                    int64_t n_a, int64_t wins_b, int64_t n_b) {
    int raw = 0;
    // Counts p-values before the correction. The text sets this against the number chance alone
    // would give: 200 rows at 0.05 make about 10.
    for (const Tested& r : rows) raw += r.t.p < kLevel;
    const ZTest pooled = z_test(wins_a, n_a, wins_b, n_b);
    return "<p id=\"summary\" data-" + what + "=\"" + std::to_string(rows.size()) + "\" data-significant=\"" +
           std::to_string(significant) + "\" data-raw-significant=\"" + std::to_string(raw) +
           "\" data-pooled-change=\"" + fixed(pooled.change, 4) + "\" data-pooled-p=\"" + fixed(pooled.p, 4) + "\">" +
           std::to_string(rows.size()) + " " + what + " compared: " + std::to_string(raw) +
           " with p &lt; 0.05 on its own (about " + fixed(static_cast<double>(rows.size()) * kLevel, 0) +
           " are expected by chance alone), " + std::to_string(significant) +
           " significant after the Benjamini-Hochberg correction (q &lt; 0.05, marked *). Pooled over all of them: "
           "the player wins " + percent_text(wins_a, n_a) + " of " + std::to_string(n_a) + " bouts in A and " +
           percent_text(wins_b, n_b) + " of " + std::to_string(n_b) + " in B, a change of " +
           (pooled.change >= 0 ? "+" : "") + fixed(pooled.change * 100.0, 2) + " points (z " + fixed(pooled.z, 2) +
           ", p " + fixed(pooled.p, 4) + ").</p>\n";
}

std::string warnings_html(const std::vector<std::string>& warnings) {
    std::string s;
    for (const std::string& w : warnings)
        s += "<p class=\"warning\" style=\"color:#c0392b;font-weight:bold\">Warning: " + escape(w) + "</p>\n";
    return s;
}

// Pairs the lists by position, not by name. The label comes from A while A has an entry there and
// from B after that, and the shorter side is left blank, so a sweep without a description still
// shows the other's parameters.
std::vector<std::vector<std::string>> side_by_side(const std::vector<std::pair<std::string, std::string>>& a,
                                                   const std::vector<std::pair<std::string, std::string>>& b) {
    std::vector<std::vector<std::string>> params;
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i)
        params.push_back({i < a.size() ? a[i].first : b[i].first, i < a.size() ? a[i].second : "",
                          i < b.size() ? b[i].second : ""});
    return params;
}

std::vector<std::pair<std::string, std::string>> curve_shown(const CurveParams& c) {
    std::string p;
    for (const std::string& x : c.policies) p += (p.empty() ? "" : "; ") + x;
    return {{"policies", p},
            {"bouts", std::to_string(c.bouts)},
            {"seed", std::to_string(c.seed)},
            {"timing document", c.timings.empty() ? "built-in timings" : c.timings},
            {"statistics response", c.stats.empty() ? "none" : c.stats}};
}

bool write_pages(const std::string& out, const std::vector<std::pair<std::string, std::string>>& files,
                 std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(out), ec);
    for (const auto& [name, text] : files)
        if (!write_file((std::filesystem::path(out) / name).string(), text)) {
            error = "cannot write the outputs into '" + out + "'";
            return false;
        }
    return true;
}

bool compare_sweeps(const Run& a, const Run& b, const std::string& dir_a, const std::string& dir_b,
                    const std::string& out, const std::vector<std::string>& warnings, std::string& error) {
    using Key = std::tuple<int32_t, int32_t, int32_t>;
    std::map<Key, PairStats> in_b;
    for (const PairStats& s : b.pairs) in_b[{s.stage, s.fighter, s.opponent}] = s;
    std::vector<Tested> rows;
    int64_t wa = 0, na = 0, wb = 0, nb = 0;
    for (const PairStats& x : a.pairs) {
        const auto it = in_b.find({x.stage, x.fighter, x.opponent});
        // Pairs found in one run only are left out of the rows, the correction and the totals.
        if (it == in_b.end()) continue;
        const PairStats& y = it->second;
        // Fighter and opponent sit at positions 1 and 2 and are read back from there for the heat
        // map, so a new column must not move them.
        rows.push_back({{stage_name(x.stage), std::to_string(x.fighter), std::to_string(x.opponent),
                         std::to_string(x.bouts), fixed(x.win_rate, 4), std::to_string(y.bouts), fixed(y.win_rate, 4)},
                        z_test(x.wins, x.bouts, y.wins, y.bouts)});
        // Only matched pairs are added, so the pooled change compares the same pairs on both
        // sides.
        wa += x.wins, na += x.bouts, wb += y.wins, nb += y.bouts;
    }
    if (rows.empty()) {
        error = "the two sweeps have no pair in common";
        return false;
    }
    const int significant = mark(rows);
    const std::vector<std::string> columns = {"stage",  "fighter", "opponent", "bouts_a", "win_rate_a",
                                              "bouts_b", "win_rate_b", "change", "z", "p_value", "q_value",
                                              "significant"};
    std::string csv = csv_line(columns);
    std::vector<std::vector<std::string>> trows;
    std::vector<HeatCell> cells;
    std::vector<double> changes = {-0.05, 0.05};  // the scale stays about no change
    std::set<int32_t> fs, os;
    auto name = [](int32_t f) { return std::to_string(f) + " " + roster_row(f).name; };
    for (const Tested& r : rows) {
        csv += csv_line(r.cells);
        trows.push_back(r.cells);
        const int32_t f = std::stoi(r.cells[1]), o = std::stoi(r.cells[2]);
        // Sets of numbers put the axes in numeric order; sorted as names, 10 would come before 2.
        fs.insert(f), os.insert(o);
        const bool sig = r.q < kLevel;
        // The label is in whole points: a change of 0.12 with q 0.01 reads "+12*", one of -0.12
        // with q 0.5 reads "-12".
        cells.push_back({name(f), name(o), r.t.change,
                         (r.t.change >= 0 ? "+" : "") + fixed(r.t.change * 100.0, 0) + (sig ? "*" : ""),
                         "data-fighter=\"" + r.cells[1] + "\" data-opponent=\"" + r.cells[2] + "\" data-change=\"" +
                             fixed(r.t.change, 4) + "\" data-significant=\"" + (sig ? "yes" : "no") + "\""});
        changes.push_back(r.t.change);
    }
    std::vector<std::string> rl, cl;
    for (int32_t f : fs) rl.push_back(name(f));
    for (int32_t o : os) cl.push_back(name(o));
    HeatScale scale = HeatScale::fitted(changes, 0.0, 0.05);
    scale.lo_text = fixed(scale.lo * 100.0, 0) + " pp";
    scale.hi_text = "+" + fixed(scale.hi * 100.0, 0) + " pp: the player wins more in B";
    const auto shown = [](const Run& r) {
        return r.described ? shown_parameters(r.p) : std::vector<std::pair<std::string, std::string>>{};
    };
    std::string body = warnings_html(warnings);
    body += "<h2>Runs</h2>\n" + table({"parameter", "A: " + dir_a, "B: " + dir_b}, side_by_side(shown(a), shown(b)), "parameters");
    body += summary("pairs", rows, significant, wa, na, wb, nb);
    body += heatmap("change", "Change of the player's win rate from A to B, percentage points", rl, cl, cells, scale);
    body += table(columns, trows, "pairs");
    return write_pages(out, {{"compare.csv", csv}, {"compare.html", page("zelkor-lab compare: A against B", body)}},
                       error);
}

bool compare_curves(const Run& a, const Run& b, const std::string& dir_a, const std::string& dir_b,
                    const std::string& out, const std::vector<std::string>& warnings, std::string& error) {
    using Key = std::tuple<std::string, int32_t, int32_t>;
    std::map<Key, CurveCell> in_b;
    for (const CurveCell& y : b.cells) in_b[{y.policy, y.stage, y.round}] = y;
    std::vector<Tested> rows, series;
    // Run parallel to `rows`: entry i is the pair of cells behind rows[i]. mark adds to the rows
    // without reordering them, so the index stays good for the chart. The pointers into in_b hold
    // because the map is not changed after it is filled.
    std::vector<const CurveCell*> ca, cb;
    int64_t wa = 0, na = 0, wb = 0, nb = 0;
    std::map<std::pair<std::string, int32_t>, std::array<int64_t, 4>> won;  // won a, entered a, won b, entered b
    for (const CurveCell& x : a.cells) {
        const auto it = in_b.find({x.policy, x.stage, x.round});
        if (it == in_b.end()) continue;
        const CurveCell& y = it->second;
        if (x.stage >= 0) {
            auto& w = won[{x.policy, x.stage}];
            // A series win is booked at the round that decided it, so wins are summed over the
            // rounds. Each series plays a first bout, so the bouts of round 1 are the series
            // entered.
            w[0] += x.series_won, w[2] += y.series_won;
            if (x.round == 1) w[1] = x.bouts, w[3] = y.bouts;
        }
        // This comes after the series totals so that a round reached on one side only still adds
        // its series wins. It also keeps `rate` from dividing by zero.
        if (x.bouts == 0 || y.bouts == 0) continue;  // nothing to compare at a round neither reached
        const auto rate = [](const CurveCell& c) { return static_cast<double>(c.player_wins) / static_cast<double>(c.bouts); };
        rows.push_back({{x.policy, stage_name(x.stage), std::to_string(x.round), std::to_string(difficulty(x.stage, x.round)),
                         std::to_string(x.bouts), fixed(rate(x), 4), std::to_string(y.bouts), fixed(rate(y), 4)},
                        z_test(x.player_wins, x.bouts, y.player_wins, y.bouts)});
        ca.push_back(&x), cb.push_back(&it->second);
        wa += x.player_wins, na += x.bouts, wb += y.player_wins, nb += y.bouts;
    }
    if (rows.empty()) {
        error = "the two curves have no cell in common";
        return false;
    }
    for (const auto& [key, w] : won) {
        if (w[1] == 0 || w[3] == 0) continue;
        series.push_back({{key.first, stage_name(key.second), std::to_string(w[1]),
                           fixed(static_cast<double>(w[0]) / static_cast<double>(w[1]), 4), std::to_string(w[3]),
                           fixed(static_cast<double>(w[2]) / static_cast<double>(w[3]), 4)},
                          z_test(w[0], w[1], w[2], w[3])});
    }
    // Cells and series are corrected apart, each over its own number of rows. Only the cells'
    // count goes into the summary.
    const int significant = mark(rows);
    mark(series);
    const std::vector<std::string> columns = {"policy", "stage", "round", "difficulty", "bouts_a", "win_rate_a",
                                              "bouts_b", "win_rate_b", "change", "z", "p_value", "q_value",
                                              "significant"};
    const std::vector<std::string> series_columns = {"policy", "stage", "series_a", "won_a", "series_b", "won_b",
                                                     "change", "z", "p_value", "q_value", "significant"};
    std::string csv = csv_line(columns), series_csv = csv_line(series_columns);
    std::vector<std::vector<std::string>> trows, srows;
    for (const Tested& r : rows) csv += csv_line(r.cells), trows.push_back(r.cells);
    for (const Tested& r : series) series_csv += csv_line(r.cells), srows.push_back(r.cells);
    // A's and B's win rates of each policy side by side, cell by cell.
    std::vector<std::string> names;
    for (const std::string& p : a.c.policies) names.push_back("A: " + p), names.push_back("B: " + p);
    std::vector<IntervalGroup> groups;
    std::map<std::pair<int32_t, int32_t>, size_t> group_of;
    for (size_t i = 0; i < rows.size(); ++i) {
        const CurveCell& x = *ca[i];
        const auto key = std::make_pair(x.stage, x.round);
        if (!group_of.count(key)) {
            // An index is stored, not a reference, because push_back may move the groups.
            group_of[key] = groups.size();
            IntervalGroup g{x.stage < 0 ? "arcade" : std::to_string(x.stage) + "." + std::to_string(x.round),
                            "n=" + std::to_string(difficulty(x.stage, x.round)), x.stage >= 0 && x.round == 1, {}};
            // Each slot starts as empty, so a policy with no compared cell at this round keeps its
            // place.
            g.points.assign(names.size(), IntervalPoint{0, 0, 1, true, "", ""});
            groups.push_back(g);
        }
        // `names` and the points hold two slots per policy, A then B. The second policy has `at`
        // 1, so its A point goes to slot 2 and its B point to slot 3.
        const size_t at = static_cast<size_t>(std::find(a.c.policies.begin(), a.c.policies.end(), x.policy) - a.c.policies.begin());
        for (int side = 0; side < 2; ++side) {
            const CurveCell& c = side == 0 ? x : *cb[i];
            IntervalPoint pt;
            pt.empty = false;
            pt.value = static_cast<double>(c.player_wins) / static_cast<double>(c.bouts);
            wilson(c.player_wins, c.bouts, pt.lo, pt.hi);
            pt.text = names[2 * at + static_cast<size_t>(side)] + ", " + stage_name(c.stage) + " bout " +
                      std::to_string(c.round) + ": " + percent_text(c.player_wins, c.bouts) + " of " +
                      std::to_string(c.bouts) + (rows[i].q < kLevel ? " (changed, q < 0.05)" : "");
            pt.attrs = "data-side=\"" + std::string(side == 0 ? "a" : "b") + "\" data-policy=\"" + escape(c.policy) +
                       "\" data-stage=\"" + stage_name(c.stage) + "\" data-round=\"" + std::to_string(c.round) + "\"";
            groups[group_of[key]].points[2 * at + static_cast<size_t>(side)] = pt;
        }
    }
    std::string body = warnings_html(warnings);
    body += "<h2>Runs</h2>\n" +
            table({"parameter", "A: " + dir_a, "B: " + dir_b}, side_by_side(curve_shown(a.c), curve_shown(b.c)), "parameters");
    body += summary("cells", rows, significant, wa, na, wb, nb);
    body += interval_chart("curve-change", "Player win rate in A and in B, by stage and bout of the series (log-odds scale)",
                           groups, names, "stage.bout of the series; n = difficulty index", true);
    body += "<h2>Cells</h2>\n" + table(columns, trows, "cells");
    body += "<h2>Series won, by stage</h2>\n<p>Benjamini-Hochberg over the stages' series.</p>\n" +
            table(series_columns, srows, "series");
    return write_pages(out,
                       {{"compare.csv", csv},
                        {"compare-series.csv", series_csv},
                        {"compare.html", page("zelkor-lab compare: curve A against curve B", body)}},
                       error);
}

} // namespace

// Example: 50 of 100 against 60 of 100 gives a pool of 0.55, a standard error of about 0.0704, a
// change of 0.1, z about 1.42 and p about 0.155.
ZTest z_test(int64_t wins_a, int64_t n_a, int64_t wins_b, int64_t n_b) {
    ZTest t;
    if (n_a <= 0 || n_b <= 0) return t;
    const double na = static_cast<double>(n_a), nb = static_cast<double>(n_b);
    const double pa = static_cast<double>(wins_a) / na, pb = static_cast<double>(wins_b) / nb;
    const double pool = static_cast<double>(wins_a + wins_b) / (na + nb);
    // Uses the shared rate for both sides, as the test assumes no difference. It is 0 when the
    // pool is 0 or 1, hence the check below.
    const double se = std::sqrt(pool * (1.0 - pool) * (1.0 / na + 1.0 / nb));
    t.change = pb - pa;
    t.z = se > 0 ? t.change / se : 0.0;
    // Two-sided p: the chance of a normal value at least this far from 0 in either direction. z 0
    // gives 1.
    t.p = std::erfc(std::fabs(t.z) / std::sqrt(2.0));
    return t;
}

// Example: 0.01, 0.04, 0.03 give 0.03, 0.04, 0.04. The middle value by rank, 0.03, would be 0.03 *
// 3 / 2 = 0.045, but the larger p already reached 0.04 and caps it.
std::vector<double> bh_adjusted(const std::vector<double>& p) {
    const size_t m = p.size();
    std::vector<size_t> order(m);
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return p[x] < p[y]; });
    std::vector<double> q(m);
    // Starting at 1 and going from the largest p down keeps q at most 1 and never smaller for a
    // larger p.
    double running = 1.0;
    // Counts down with an unsigned index: the test comes before the decrement, so the last pass
    // has k 0 and an empty input skips the loop.
    for (size_t k = m; k-- > 0;) {
        const size_t i = order[k];
        running = std::min(running, p[i] * static_cast<double>(m) / static_cast<double>(k + 1));
        q[i] = running;
    }
    return q;
}

bool compare(const std::string& dir_a, const std::string& dir_b, const std::string& out, bool force,
             std::vector<std::string>& warnings, std::string& error) {
    Run a, b;
    if (!read_run(dir_a, a, error) || !read_run(dir_b, b, error)) return false;
    if (a.curve != b.curve) {
        error = "a curve can only be compared with a curve, and a sweep with a sweep";
        return false;
    }
    if (!a.described || !b.described) {
        // Only sweeps get here, as a curve without run.txt was already refused. If both lack it,
        // A's folder is named. Neither the parameters nor the seeds are checked then.
        warnings.push_back("no run.txt in " + std::string(!a.described ? dir_a : dir_b) +
                           ": the runs' parameters cannot be checked to match");
    } else {
        const std::vector<std::string> d = differences(a, b);
        if (!d.empty()) {
            std::string list;
            for (const std::string& x : d) list += (list.empty() ? "" : "; ") + x;
            if (!force) {
                error = "the runs differ in more than their documents: " + list +
                        " (a change between them is not the documents' alone; --force compares them anyway)";
                return false;
            }
            warnings.push_back("the runs differ in more than their documents: " + list);
        }
        const bool same_seed = a.curve ? a.c.seed == b.c.seed : a.p.seed == b.p.seed;
        if (!same_seed)
            warnings.push_back("the runs' seeds differ: their bouts are independent, so the changes carry the "
                               "noise of both runs (with one seed both runs play the same draws)");
    }
    return a.curve ? compare_curves(a, b, dir_a, dir_b, out, warnings, error)
                   : compare_sweeps(a, b, dir_a, dir_b, out, warnings, error);
}

} // namespace Zelkor::Lab
