/*
 * Chooses which bouts of a sweep are worth replaying and produces their files. Picking looks only
 * at the rows and pair statistics; writing then plays each chosen bout again from its seed, checks
 * the result against its row and hands the logged script to the replay recorder. Picks refer to
 * bouts by index, so both stages need the same row vector in the same order. Where a page should
 * open is known only after the replay, which is why writing updates the picks.
 */
#include "replays.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "replay.hpp"
#include "sweep.hpp"

namespace Zelkor::Lab {

std::vector<ReplayPick> pick_replays(const std::vector<BoutRecord>& rows, const std::vector<PairStats>& pairs,
                                     int n) {
    std::vector<ReplayPick> picks;
    std::set<size_t> taken;
    const size_t want = n > 0 ? static_cast<size_t>(n) : 0;
    // The size test comes first, so a full list leaves `taken` alone. A row that is already in
    // keeps its first reason and uses up no second place.
    auto add = [&](size_t i, const std::string& why) {
        if (picks.size() < want && taken.insert(i).second) picks.push_back({i, why, 1});
    };
    if (rows.empty()) return picks;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].end == "unfinished") {
            add(i, "unfinished: no decision within the step cap");
            break;
        }
    size_t longest = 0, shortest = 0;
    // Strict comparisons keep the earliest row on a tie. When the bouts are all equally long, both
    // indexes stay 0 and the second add does nothing.
    for (size_t i = 1; i < rows.size(); ++i) {
        if (rows[i].steps > rows[longest].steps) longest = i;
        if (rows[i].steps < rows[shortest].steps) shortest = i;
    }
    add(longest, "longest bout");
    add(shortest, "shortest bout");

    // Per pair (stage, fighter, opponent), its first bout the player won and its first the CPU
    // won, found in one pass however many rows a run has.
    std::map<std::tuple<int32_t, int32_t, int32_t>, std::array<size_t, 2>> first_win;
    // Runs from the last row to the first, so the value left in a slot is the lowest index.
    // rows.size() marks a slot with no such bout; winners other than 1 and 2 fill no slot.
    for (size_t i = rows.size(); i-- > 0;) {
        const BoutRecord& r = rows[i];
        auto [it, added] = first_win.try_emplace({r.stage, r.fighter, r.opponent});
        if (added) it->second = {rows.size(), rows.size()};
        if (r.winner == 1 || r.winner == 2) it->second[static_cast<size_t>(r.winner - 1)] = i;
    }
    // `winner` must be 1 or 2, as it selects slot 0 or 1. Callers compare the answer with
    // rows.size() before using it as an index.
    auto bout_of = [&](const PairStats& s, int64_t winner) {
        const auto it = first_win.find({s.stage, s.fighter, s.opponent});
        return it == first_win.end() ? rows.size() : it->second[static_cast<size_t>(winner - 1)];
    };
    auto rate = [](const PairStats& s) { return "player wins " + fixed(s.win_rate * 100.0, 0) + " %"; };
    if (!pairs.empty()) {
        size_t hard = 0, easy = 0;
        for (size_t k = 1; k < pairs.size(); ++k) {
            if (pairs[k].win_rate < pairs[hard].win_rate) hard = k;
            if (pairs[k].win_rate > pairs[easy].win_rate) easy = k;
        }
        if (const size_t i = bout_of(pairs[hard], 2); i < rows.size())
            add(i, "hardest pair for the player (" + rate(pairs[hard]) + ")");
        if (const size_t i = bout_of(pairs[easy], 1); i < rows.size())
            add(i, "easiest pair for the player (" + rate(pairs[easy]) + ")");
    }
    // Endings other than the lead and the clock are rare: one of each.
    for (const char* end : {"penalties", "judges", "wazaris", "ippons", "senshu"})
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].end == end) {
                add(i, std::string("decided on ") + end);
                break;
            }

    std::vector<size_t> order(pairs.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Only indexes are sorted, and pairs equally far from 0.5, such as 0.25 and 0.75, keep their
    // order in `pairs`, so the picks are repeatable.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return std::fabs(pairs[a].win_rate - 0.5) > std::fabs(pairs[b].win_rate - 0.5);
    });
    for (size_t k : order) {
        if (picks.size() >= want) break;
        const PairStats& s = pairs[k];
        const int64_t favourite = s.win_rate >= 0.5 ? 1 : 2;
        if (const size_t i = bout_of(s, favourite); i < rows.size()) add(i, "lopsided pair (" + rate(s) + ")");
        if (const size_t i = bout_of(s, 3 - favourite); i < rows.size())
            add(i, "upset in a lopsided pair (" + rate(s) + ")");
    }
    return picks;
}

std::string replay_name(size_t row) { return "bout-" + std::to_string(row + 1); }

std::string bout_script(const BoutSetup& setup, const BoutRecord& row, BoutRecord* replayed, int64_t* steps) {
    ScriptLog log;
    const int32_t seed = static_cast<int32_t>(row.bout_seed);
    // A negative stage marks a single arcade bout. Otherwise the earlier bouts of the series are
    // played too, and the last record is the one that belongs to the row.
    if (row.stage < 0) {
        const BoutRecord r = BoutRunner::arcade(setup, row.fighter, row.opponent, seed, &log);
        if (replayed) *replayed = r;
    } else {
        const std::vector<BoutRecord> rs = BoutRunner::series(setup, row.fighter, row.stage, seed, row.series_bout, &log);
        if (replayed) *replayed = rs.empty() ? BoutRecord{} : rs.back();
    }
    if (steps) *steps = log.steps();
    return log.text();
}

bool write_replays(const std::string& dir, const BoutSetup& setup, const std::vector<BoutRecord>& rows,
                   std::vector<ReplayPick>& picks, std::string& error) {
    const std::filesystem::path folder = std::filesystem::path(dir) / "replays";
    std::error_code ec;
    // Clearing comes before the empty check, so pages of an earlier run do not outlive a run
    // without picks.
    std::filesystem::remove_all(folder, ec);
    if (picks.empty()) return true;
    std::filesystem::create_directories(folder, ec);
    for (ReplayPick& pick : picks) {
        const BoutRecord& row = rows[pick.row];
        BoutRecord again;
        int64_t total = 0;
        const std::string script = bout_script(setup, row, &again, &total);
        if (again.winner != row.winner || again.player_score != row.player_score ||
            again.cpu_score != row.cpu_score || again.steps != row.steps || again.opponent != row.opponent) {
            error = "bout " + std::to_string(pick.row + 1) + " of bouts.csv plays differently now (has a document changed?)";
            return false;
        }
        // For a bout of 1800 steps that ends a script of 5000, the page opens at 5000 - 1800 + 1 =
        // 3201. When the script holds only this bout, the result is 1.
        pick.first_step = total - row.steps + 1;
        const std::string name = replay_name(pick.row);
        const std::string script_path = (folder / (name + ".txt")).string();
        std::ostringstream out, err;
        std::istringstream in(script);
        if (!write_file(script_path, script) ||
            Cli::run_script_with_page(in, script_path, folder.string(), (folder / (name + ".html")).string(), out,
                                      err) != 0) {
            error = "cannot write the replay page of bout " + std::to_string(pick.row + 1) + " into '" +
                    folder.string() + "'";
            std::string why = err.str();
            while (!why.empty() && why.back() == '\n') why.pop_back();
            if (!why.empty()) error += " (" + why + ")";
            return false;
        }
    }
    return true;
}

} // namespace Zelkor::Lab
