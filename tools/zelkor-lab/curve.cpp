/*
 * Measures how each policy fares over the arcade and the campaign stages, as counts of bouts and
 * series won per policy, stage and round. run_curve lays out the grid with empty_curve, plays one
 * sweep per policy and stage, and lets count_rows add each finished unit to it; write_curve saves
 * the grid and the run's description. merge_curve reads such folders back, adds up the shards and
 * writes them as one run. The grid's order is shared by all of this, and the text writers and
 * their parsers have to change together.
 */
#include "curve.hpp"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>
#include <sstream>
#include <tuple>

#include "report.hpp"

namespace Zelkor::Lab {
namespace {

// The parser compares the whole header line with this, so a renamed or moved column makes
// curve.csv files written before unreadable.
const char* const kCurveColumns = "policy,stage,round,difficulty,bouts,player_wins,win_rate,low,high,series_won";

// Campaign stages have three rounds, the sensei's stage 6 too, where a series settled in two bouts
// adds nothing to round 3.
int32_t rounds_of(int32_t stage) { return stage < 0 ? 1 : 3; }

// A policy's parameters may hold commas: such a cell is quoted, as CSV readers expect.
std::string csv_cell(const std::string& s) {
    if (s.find_first_of(",\"") == std::string::npos) return s;
    std::string q = "\"";
    for (char ch : s) q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return q + "\"";
}

// Undoes csv_cell for one line: `"p:a=1,b=2",arcade` gives p:a=1,b=2 and arcade. An empty line
// gives one empty field, and a line that ends inside quotes fails.
bool csv_fields(const std::string& line, std::vector<std::string>& out) {
    out.assign(1, "");
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char ch = line[i];
        if (quoted) {
            if (ch != '"') out.back() += ch;
            else if (i + 1 < line.size() && line[i + 1] == '"') out.back() += '"', ++i;
            else quoted = false;
        } else if (ch == '"' && out.back().empty()) {
            // A quote opens a quoted cell only at the start of a field; further in it is kept as
            // text.
            quoted = true;
        } else if (ch == ',') {
            out.emplace_back();
        } else {
            out.back() += ch;
        }
    }
    return !quoted;
}

// The whole text has to be a number that fits: 12 and -1 pass, while 12x, +5 and an empty text
// fail.
bool whole(const std::string& s, int64_t& v) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Returns cells.size() when nothing fits. The callers index with at(), which then throws instead
// of counting into a wrong cell.
size_t cell_index(const std::vector<CurveCell>& cells, const std::string& policy, int32_t stage, int32_t round) {
    for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i].policy == policy && cells[i].stage == stage && cells[i].round == round) return i;
    return cells.size();
}

std::string stage_text(int32_t stage) { return stage < 0 ? "arcade" : "stage " + std::to_string(stage); }

} // namespace

// Stage 2, round 3 gives 5. The arcade's 1 equals stage 0, round 1.
int32_t difficulty(int32_t stage, int32_t round) { return stage < 0 ? 1 : stage + round; }

// Every cell exists from the start, so a round no series reached still has its row. merge_curve
// checks cells by position against this order.
std::vector<CurveCell> empty_curve(const std::vector<std::string>& policies) {
    std::vector<CurveCell> cells;
    for (const std::string& p : policies)
        for (int32_t stage : kCurveStages)
            for (int32_t r = 1; r <= rounds_of(stage); ++r) cells.push_back({p, stage, r});
    return cells;
}

// `rows` must hold whole series with their bouts in order, since the last bout is found by looking
// ahead and the wins by looking back. Counts are added to what `cells` already holds.
void count_rows(const std::string& policy, const std::vector<BoutRecord>& rows, std::vector<CurveCell>& cells) {
    for (size_t i = 0; i < rows.size(); ++i) {
        const BoutRecord& r = rows[i];
        // series_bout counts from 0, rounds from 1.
        CurveCell& c = cells.at(cell_index(cells, policy, r.stage, r.stage < 0 ? 1 : r.series_bout + 1));
        ++c.bouts;
        c.player_wins += r.winner == 1;
        if (r.stage < 0) continue;
        // The series' last bout decides it: a tournament is won by its third bout, the
        // sensei's best of three by the player's second win.
        const bool last = i + 1 == rows.size() || rows[i + 1].series_bout == 0;
        // The player cannot have won a series whose last bout was lost or left unfinished.
        if (!last || r.winner != 1 || r.end == "unfinished") continue;
        int64_t wins = 0;
        // Stepping back by series_bout lands on the series' first bout. At stage 6, win, loss, win
        // makes 2 wins and is booked in round 3, while two straight wins are booked in round 2.
        for (size_t k = i - static_cast<size_t>(r.series_bout); k <= i; ++k) wins += rows[k].winner == 1;
        if (r.stage == 6 ? wins == 2 : r.series_bout == 2) ++c.series_won;
    }
}

// The shard settings go along, so a shard plays its own part of every sweep rather than some
// sweeps whole.
SweepParams stage_sweep(const CurveParams& c, const std::string& policy, int32_t stage) {
    SweepParams p;
    p.policy = policy;
    p.stage = stage;
    p.bouts = c.bouts;
    p.seed = c.seed;
    p.timings = c.timings;
    p.stats = c.stats;
    p.threads = c.threads;
    p.shard = c.shard;
    p.shards = c.shards;
    return p;
}

std::vector<std::string> split_policies(const std::string& list) {
    std::vector<std::string> out;
    for (const std::string& piece : split(list, ',')) {
        // A piece with '=' but no ':' is a further parameter of the policy before it.
        // "idle,p:a=1,b=2" splits into idle, p:a=1 and b=2, and becomes idle and p:a=1,b=2.
        const bool continues = piece.find('=') != std::string::npos && piece.find(':') == std::string::npos;
        if (continues && !out.empty()) out.back() += "," + piece;
        else out.push_back(piece);
    }
    return out;
}

bool run_curve(const CurveParams& c, std::vector<CurveCell>& cells, std::string& error,
               const std::function<void(size_t, size_t)>& progress) {
    cells = empty_curve(c.policies);
    // Every policy and document is checked before a bout is played.
    std::vector<Documents> docs(c.policies.size());
    // A BoutSetup holds plain pointers to its documents, so `docs` is sized once and kept until
    // the last sweep has ended.
    std::vector<BoutSetup> setups(c.policies.size());
    for (size_t i = 0; i < c.policies.size(); ++i)
        if (!load_setup(c.policies[i], c.timings, c.stats, docs[i], setups[i], error)) return false;
    size_t total = 0, before = 0;
    for (int32_t stage : kCurveStages) {
        // Counted without a policy and multiplied, which relies on the number of units not
        // depending on the policy.
        const auto [first, last] = shard_range(UnitPlan(stage_sweep(c, "", stage)).size(), c.shard, c.shards);
        total += (last - first) * c.policies.size();
    }
    // One pool for every sweep of the curve: no threads started between them.
    SweepPool pool(c.threads);
    for (size_t i = 0; i < c.policies.size(); ++i)
        for (int32_t stage : kCurveStages) {
            const SweepParams p = stage_sweep(c, c.policies[i], stage);
            std::function<void(size_t, size_t)> step;
            // Adds this sweep's progress to the units of the sweeps before it: with 200 behind and
            // 5 done it reports 205. Without a progress function `step` stays empty.
            if (progress) step = [&](size_t done, size_t) { progress(before + done, total); };
            // Each series counted as it is handed on: no stage's rows are held.
            stream_sweep(p, setups[i], pool, [&](const UnitRows& u) { count_rows(c.policies[i], u.rows, cells); },
                         false, step);
            const auto [first, last] = shard_range(UnitPlan(p).size(), c.shard, c.shards);
            // Raised only after the sweep, because `step` reads it by reference while the sweep
            // runs.
            before += last - first;
        }
    return true;
}

std::string curve_csv(const std::vector<CurveCell>& cells) {
    std::string out = std::string(kCurveColumns) + "\n";
    for (const CurveCell& c : cells) {
        double lo = 0, hi = 1;
        wilson(c.player_wins, c.bouts, lo, hi);
        // With no bouts the rate and its interval are left blank, so a round never reached does
        // not read as a rate of 0.
        const bool any = c.bouts > 0;
        out += csv_line({csv_cell(c.policy), stage_name(c.stage), std::to_string(c.round),
                         std::to_string(difficulty(c.stage, c.round)), std::to_string(c.bouts),
                         std::to_string(c.player_wins),
                         any ? fixed(static_cast<double>(c.player_wins) / static_cast<double>(c.bouts), 4) : "",
                         any ? fixed(lo, 4) : "", any ? fixed(hi, 4) : "",
                         c.stage < 0 ? "" : std::to_string(c.series_won)});
    }
    return out;
}

bool parse_curve_csv(const std::string& text, std::vector<CurveCell>& cells, std::string& error) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kCurveColumns) {
        error = "not a curve.csv of zelkor-lab (header differs)";
        return false;
    }
    std::vector<std::string> f;
    for (int n = 2; std::getline(in, line); ++n) {
        CurveCell c;
        // An arcade row keeps this -1, as its stage is a word and is not parsed.
        int64_t stage = -1, round = 0, bouts = 0, wins = 0, won = 0;
        // Difficulty, rate and interval are not read, since they follow from the other columns.
        // series_won must be blank for the arcade and a number elsewhere, as curve_csv writes it.
        bool ok = csv_fields(line, f) && f.size() == 10 && (f[1] == "arcade" || whole(f[1], stage)) &&
                  whole(f[2], round) && whole(f[4], bouts) && whole(f[5], wins) &&
                  (f[1] == "arcade" ? f[9].empty() : whole(f[9], won));
        if (!ok) {
            error = "curve.csv line " + std::to_string(n) + " is malformed";
            return false;
        }
        c.policy = f[0];
        c.stage = static_cast<int32_t>(stage), c.round = static_cast<int32_t>(round);
        c.bouts = bouts, c.player_wins = wins, c.series_won = won;
        // Rows are appended, so `cells` has to be empty at the start.
        cells.push_back(c);
    }
    return true;
}

// The thread count is left out: merge_curve compares these texts, and shards run with different
// thread counts still have to match.
std::string curve_run_text(const CurveParams& c) {
    std::string s = "curve=" + std::to_string(c.policies.size()) + "\n";
    for (const std::string& p : c.policies) s += "policy=" + p + "\n";
    s += "bouts=" + std::to_string(c.bouts) + "\n";
    s += "seed=" + std::to_string(c.seed) + "\n";
    s += "timings=" + c.timings + "\n";
    s += "stats=" + c.stats + "\n";
    s += "shard=" + std::to_string(c.shard) + "/" + std::to_string(c.shards) + "\n";
    return s;
}

bool parse_curve_run_text(const std::string& text, CurveParams& c, std::string& error) {
    std::istringstream in(text);
    std::string line;
    int64_t policies = -1, seen = 0;
    bool ok = true;
    while (ok && std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        // Cut at the first '=', as a policy's own parameters hold more of them.
        const std::string k = line.substr(0, eq), v = line.substr(eq + 1);
        ++seen;
        if (k == "curve") ok = whole(v, policies);
        else if (k == "policy") c.policies.push_back(v);
        else if (k == "bouts") ok = whole(v, c.bouts);
        else if (k == "seed") ok = std::from_chars(v.data(), v.data() + v.size(), c.seed).ec == std::errc();
        else if (k == "timings") c.timings = v;
        else if (k == "stats") c.stats = v;
        else if (k == "shard") {
            const auto parts = split(v, '/');
            int64_t a = 0, b = 0;
            // Keeps the shard in 0..b-1, which merge_curve needs to use it as an index.
            ok = parts.size() == 2 && whole(parts[0], a) && whole(parts[1], b) && b >= 1 && a >= 0 && a < b;
            c.shard = static_cast<int>(a), c.shards = static_cast<int>(b);
        } else {
            --seen;
        }
    }
    // Six lines are expected besides the policies: curve, bouts, seed, timings, stats and shard.
    // Two policies make 8, so a text that was cut short is refused.
    if (!ok || policies < 1 || static_cast<int64_t>(c.policies.size()) != policies ||
        seen != 6 + policies) {
        error = "run.txt is not a whole curve's description";
        return false;
    }
    return true;
}

std::string curve_report(const CurveParams& c, const std::vector<CurveCell>& cells) {
    std::string body;
    std::vector<std::vector<std::string>> params = {
        {"policies", [&] {
             std::string s;
             for (const std::string& p : c.policies) s += (s.empty() ? "" : "; ") + p;
             return s;
         }()},
        {"bouts per pair (arcade), series per fighter (campaign)", std::to_string(c.bouts)},
        {"seed", std::to_string(c.seed)},
        {"timing document", c.timings.empty() ? "built-in timings" : c.timings},
        {"statistics response", c.stats.empty() ? "none" : c.stats}};
    int64_t played = 0;
    for (const CurveCell& x : cells) played += x.bouts;
    params.push_back({"bouts played", std::to_string(played)});
    body += "<h2>Run</h2>\n" + table({"parameter", "value"}, params, "parameters");

    const auto at = [&](const std::string& p, int32_t stage, int32_t round) -> const CurveCell& {
        return cells.at(cell_index(cells, p, stage, round));
    };
    const auto attrs = [](const std::string& p, int32_t stage, int32_t round) {
        return "data-policy=\"" + escape(p) + "\" data-stage=\"" + stage_name(stage) + "\"" +
               (round > 0 ? " data-round=\"" + std::to_string(round) + "\"" : std::string());
    };
    // Win rate at every stage's bout of the series, against the CPU's difficulty index.
    {
        std::vector<IntervalGroup> groups;
        for (int32_t stage : kCurveStages)
            for (int32_t r = 1; r <= rounds_of(stage); ++r) {
                IntervalGroup g{stage < 0 ? "arcade" : std::to_string(stage) + "." + std::to_string(r),
                                "n=" + std::to_string(difficulty(stage, r)), r == 1 && stage >= 0, {}};
                for (const std::string& p : c.policies) {
                    const CurveCell& x = at(p, stage, r);
                    IntervalPoint pt;
                    pt.empty = x.bouts == 0;
                    if (!pt.empty) {
                        pt.value = static_cast<double>(x.player_wins) / static_cast<double>(x.bouts);
                        wilson(x.player_wins, x.bouts, pt.lo, pt.hi);
                    }
                    pt.text = p + ", " + stage_text(stage) + " bout " + std::to_string(r) + ": player wins " +
                              percent_text(x.player_wins, x.bouts) + " of " + std::to_string(x.bouts) +
                              (pt.empty ? "" : " (95 %: " + fixed(pt.lo * 100.0, 1) + " to " + fixed(pt.hi * 100.0, 1) + " %)");
                    pt.attrs = attrs(p, stage, r) + " data-bouts=\"" + std::to_string(x.bouts) + "\" data-player-wins=\"" +
                               std::to_string(x.player_wins) + "\"";
                    g.points.push_back(pt);
                }
                groups.push_back(g);
            }
        body += interval_chart("curve-wins",
                               "Player win rate by stage and bout of the series, with 95 % interval, against the CPU's "
                               "difficulty index n (log-odds scale)",
                               groups, c.policies, "stage.bout of the series; n = difficulty index (bout + stage; the arcade 1)",
                               true);
    }
    // Series won, of the series entered, at each campaign stage.
    std::vector<std::vector<std::string>> series_rows;
    {
        std::vector<IntervalGroup> groups;
        for (int32_t stage : kCurveStages) {
            if (stage < 0) continue;
            IntervalGroup g{"stage " + std::to_string(stage), stage == 6 ? "sensei" : "tournament", false, {}};
            for (const std::string& p : c.policies) {
                int64_t won = 0;
                // count_rows books a series win at its deciding round, so all three are added. The
                // series entered are the bouts of round 1, which each series plays.
                for (int32_t r = 1; r <= 3; ++r) won += at(p, stage, r).series_won;
                const int64_t entered = at(p, stage, 1).bouts;
                IntervalPoint pt;
                pt.empty = entered == 0;
                if (!pt.empty) {
                    pt.value = static_cast<double>(won) / static_cast<double>(entered);
                    wilson(won, entered, pt.lo, pt.hi);
                }
                pt.text = p + ", stage " + std::to_string(stage) + ": series won " + percent_text(won, entered) + " of " +
                          std::to_string(entered);
                pt.attrs = attrs(p, stage, 0) + " data-series=\"" + std::to_string(entered) + "\" data-series-won=\"" +
                           std::to_string(won) + "\"";
                g.points.push_back(pt);
                series_rows.push_back({p, std::to_string(stage), std::to_string(entered), std::to_string(won),
                                       percent_text(won, entered),
                                       pt.empty ? "" : fixed(pt.lo * 100.0, 1) + " to " + fixed(pt.hi * 100.0, 1) + " %"});
            }
            groups.push_back(g);
        }
        body += interval_chart("curve-series",
                               "Series completed (won), of the series entered, with 95 % interval (log-odds scale)",
                               groups, c.policies, "campaign stage", true);
    }
    body += "<h2>Series</h2>\n" +
            table({"policy", "stage", "series", "series_won", "share", "95 % interval"}, series_rows, "series");
    std::vector<std::vector<std::string>> rows;
    // The table is read from the CSV text itself, so page and file show the same figures;
    // csv_fields takes the quotes off policies with commas.
    std::istringstream in(curve_csv(cells));
    std::string line;
    std::vector<std::string> f;
    while (std::getline(in, line)) csv_fields(line, f), rows.push_back(f);
    const std::vector<std::string> header = rows.front();
    rows.erase(rows.begin());
    body += "<h2>Cells</h2>\n" + table(header, rows, "curve");
    return page("zelkor-lab curve", body);
}

bool write_curve(const std::string& dir, const CurveParams& c, const std::vector<CurveCell>& cells,
                 std::string& error) {
    if (!prepare_out_dir(dir, curve_outputs(), error)) return false;
    const std::string base = (std::filesystem::path(dir) / "").string();
    // The chain stops at the first failure, so run.txt, which comes last, is written only once the
    // other two are saved.
    const bool ok = write_file(base + "curve.csv", curve_csv(cells)) &&
                    write_file(base + "curve.html", curve_report(c, cells)) &&
                    write_file(base + "run.txt", curve_run_text(c));
    if (!ok) error = "cannot write the outputs into '" + dir + "'";
    return ok;
}

bool is_curve_dir(const std::string& dir) {
    std::error_code ec;
    // With `ec` a path that cannot be looked up counts as no curve instead of throwing.
    return std::filesystem::exists(std::filesystem::path(dir) / "curve.csv", ec);
}

bool merge_curve(const std::vector<std::string>& dirs, const std::string& out, std::string& error) {
    if (dirs.empty()) {
        error = "merge needs at least one folder";
        return false;
    }
    CurveParams whole_run;
    std::vector<CurveCell> sum;
    std::vector<int> given;
    for (const std::string& d : dirs) {
        std::string run, csv;
        const std::string base = (std::filesystem::path(d) / "").string();
        if (!read_file(base + "run.txt", run) || !read_file(base + "curve.csv", csv)) {
            error = "'" + d + "' holds no curve outputs (run.txt, curve.csv)";
            return false;
        }
        CurveParams c;
        std::vector<CurveCell> cells;
        if (!parse_curve_run_text(run, c, error) || !parse_curve_csv(csv, cells, error)) {
            error = d + ": " + error;
            return false;
        }
        const int shard = c.shard;
        // Set to 0 so that the descriptions of sibling shards can be equal; the number of shards
        // is still compared.
        c.shard = 0;
        if (given.empty()) {
            // The first folder sets the run, the grid and the number of shards the others must
            // fit.
            whole_run = c, sum = empty_curve(c.policies), given.assign(static_cast<size_t>(c.shards), 0);
        } else if (curve_run_text(c) != curve_run_text(whole_run)) {
            error = "the folders are not shards of one curve (their run.txt differ)";
            return false;
        }
        // In range: the parser keeps shard below shards, and the check above makes shards the same
        // in every folder.
        ++given[static_cast<size_t>(shard)];
        if (cells.size() != sum.size()) {
            error = d + ": curve.csv does not hold the run's cells";
            return false;
        }
        for (size_t i = 0; i < cells.size(); ++i) {
            const CurveCell& x = cells[i];
            CurveCell& s = sum[i];
            // Counts are added by position, so each cell must name the same policy, stage and
            // round.
            if (x.policy != s.policy || x.stage != s.stage || x.round != s.round) {
                error = d + ": curve.csv does not hold the run's cells";
                return false;
            }
            // Only counts are added. write_curve works out the rates and intervals again, since
            // those of the shards cannot be summed.
            s.bouts += x.bouts, s.player_wins += x.player_wins, s.series_won += x.series_won;
        }
    }
    if (!shards_complete(given, error)) return false;
    // As shard 0 of 1 the merged folder reads like a run played in one piece.
    whole_run.shards = 1;
    return write_curve(out, whole_run, sum, error);
}

} // namespace Zelkor::Lab
