#include "compare.hpp"

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>

#include "data/roster.hpp"
#include "report.hpp"
#include "sweep.hpp"

namespace Zelkor::Lab {
namespace {

bool read_pairs(const std::string& dir, std::vector<PairStats>& pairs, std::vector<std::pair<std::string, std::string>>& shown,
                std::string& error) {
    std::string text, run;
    const std::string base = (std::filesystem::path(dir) / "").string();
    if (!read_file(base + "pairs.csv", text)) {
        error = "'" + dir + "' holds no pairs.csv";
        return false;
    }
    if (!parse_pairs_csv(text, pairs, error)) {
        error = dir + ": " + error;
        return false;
    }
    SweepParams p;
    size_t units = 0;
    if (read_file(base + "run.txt", run) && parse_run_text(run, p, units, error)) shown = shown_parameters(p);
    error.clear();
    return true;
}

} // namespace

bool compare(const std::string& dir_a, const std::string& dir_b, const std::string& out, std::string& error) {
    std::vector<PairStats> a, b;
    std::vector<std::pair<std::string, std::string>> shown_a, shown_b;
    if (!read_pairs(dir_a, a, shown_a, error) || !read_pairs(dir_b, b, shown_b, error)) return false;
    using Key = std::tuple<int32_t, int32_t, int32_t>;
    std::map<Key, PairStats> in_b;
    for (const PairStats& s : b) in_b[{s.stage, s.fighter, s.opponent}] = s;

    const std::vector<std::string> columns = {"stage", "fighter", "opponent", "bouts_a", "win_rate_a", "bouts_b",
                                              "win_rate_b", "change", "z", "p_value", "significant"};
    std::string csv = csv_line(columns);
    std::vector<std::vector<std::string>> trows;
    std::vector<HeatCell> cells;
    std::set<int32_t> fs, os;
    auto name = [](int32_t f) { return std::to_string(f) + " " + roster_row(f).name; };
    int compared = 0, significant = 0;
    for (const PairStats& x : a) {
        const auto it = in_b.find({x.stage, x.fighter, x.opponent});
        if (it == in_b.end()) continue;
        const PairStats& y = it->second;
        // Two-proportion z-test on the wins (pooled); no difference to test when both are
        // all wins or all losses.
        const double na = static_cast<double>(x.bouts), nb = static_cast<double>(y.bouts);
        const double pa = static_cast<double>(x.wins) / na, pb = static_cast<double>(y.wins) / nb;
        const double pool = static_cast<double>(x.wins + y.wins) / (na + nb);
        const double se = std::sqrt(pool * (1.0 - pool) * (1.0 / na + 1.0 / nb));
        const double z = se > 0 ? (pb - pa) / se : 0.0;
        const double pv = std::erfc(std::fabs(z) / std::sqrt(2.0));
        const bool sig = pv < 0.05;
        ++compared;
        significant += sig;
        std::vector<std::string> r = {stage_name(x.stage), std::to_string(x.fighter), std::to_string(x.opponent),
                                      std::to_string(x.bouts), fixed(pa, 4), std::to_string(y.bouts), fixed(pb, 4),
                                      fixed(pb - pa, 4), fixed(z, 3), fixed(pv, 4), sig ? "yes" : "no"};
        csv += csv_line(r);
        trows.push_back(r);
        fs.insert(x.fighter), os.insert(x.opponent);
        cells.push_back({name(x.fighter), name(x.opponent), pb - pa,
                         (pb - pa >= 0 ? "+" : "") + fixed((pb - pa) * 100.0, 0) + (sig ? "*" : ""),
                         "data-fighter=\"" + std::to_string(x.fighter) + "\" data-opponent=\"" +
                             std::to_string(x.opponent) + "\" data-change=\"" + fixed(pb - pa, 4) +
                             "\" data-significant=\"" + (sig ? "yes" : "no") + "\""});
    }
    if (compared == 0) {
        error = "the two sweeps have no pair in common";
        return false;
    }
    std::vector<std::string> rl, cl;
    for (int32_t f : fs) rl.push_back(name(f));
    for (int32_t o : os) cl.push_back(name(o));
    std::string body;
    std::vector<std::vector<std::string>> params;
    for (size_t i = 0; i < std::max(shown_a.size(), shown_b.size()); ++i)
        params.push_back({i < shown_a.size() ? shown_a[i].first : shown_b[i].first,
                          i < shown_a.size() ? shown_a[i].second : "", i < shown_b.size() ? shown_b[i].second : ""});
    body += "<h2>Runs</h2>\n" + table({"parameter", "A: " + dir_a, "B: " + dir_b}, params, "parameters");
    body += "<p id=\"summary\" data-pairs=\"" + std::to_string(compared) + "\" data-significant=\"" +
            std::to_string(significant) + "\">" + std::to_string(compared) + " pairs compared, " +
            std::to_string(significant) + " with a significant change (two-proportion z-test, p &lt; 0.05, marked *)." +
            "</p>\n";
    std::vector<double> changes;
    for (const HeatCell& c : cells) changes.push_back(c.value);
    // Always about no change, so red and blue keep meaning worse and better for the player.
    changes.push_back(-0.05), changes.push_back(0.05);
    HeatScale scale = HeatScale::fitted(changes, 0.0, 0.05);
    scale.lo_text = fixed(scale.lo * 100.0, 0) + " pp";
    scale.hi_text = "+" + fixed(scale.hi * 100.0, 0) + " pp: the player wins more in B";
    body += heatmap("change", "Change of the player's win rate from A to B, percentage points", rl, cl, cells, scale);
    body += table(columns, trows, "pairs");
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(out), ec);
    const std::string base = (std::filesystem::path(out) / "").string();
    if (!write_file(base + "compare.csv", csv) ||
        !write_file(base + "compare.html", page("zelkor-lab compare: A against B", body))) {
        error = "cannot write the outputs into '" + out + "'";
        return false;
    }
    return true;
}

} // namespace Zelkor::Lab
