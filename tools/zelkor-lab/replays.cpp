/*
 * Chooses a few telling bouts from a sweep's tally and plays them again to write a script and a
 * page for each. pick_replays works from the rows the tally kept, and write_replays passes each
 * pick to bout_script, which reruns the bout from its seed with a log attached. The rerun must
 * match the recorded result before its files are written. The picks are shared between the two
 * stages, and the second fills in first_step.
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

std::vector<ReplayPick> pick_replays(const SweepTally& tally, int n) {
    std::vector<ReplayPick> picks;
    std::set<size_t> taken;
    const size_t want = n > 0 ? static_cast<size_t>(n) : 0;
    auto add = [&](const KeptRow& k, const std::string& why) {
        // insert comes last, so a row is marked taken only when it is really added. The first
        // reason wins: a bout that is both unfinished and the longest is listed as unfinished.
        if (k.set && picks.size() < want && taken.insert(k.row).second) picks.push_back({k.row, why, k.record, 1});
    };
    if (tally.rows == 0) return picks;
    add(tally.first_unfinished, "unfinished: no decision within the step cap");
    add(tally.longest, "longest bout");
    add(tally.shortest, "shortest bout");

    const std::vector<PairStats> pairs = tally.pair_list();
    auto bout_of = [&](const PairStats& s, int64_t winner) -> const KeptRow& {
        // Winner 1 is the player and 2 the CPU, stored at indexes 0 and 1. A side that has not won
        // leaves its row unset, and add skips it.
        return tally.pairs_by.at({s.stage, s.fighter, s.opponent}).first_win[static_cast<size_t>(winner - 1)];
    };
    auto rate = [](const PairStats& s) { return "player wins " + fixed(s.win_rate * 100.0, 0) + " %"; };
    if (!pairs.empty()) {
        size_t hard = 0, easy = 0;
        for (size_t k = 1; k < pairs.size(); ++k) {
            // Strict comparisons keep the earliest pair on a tie, so the choice depends only on
            // the order of pair_list.
            if (pairs[k].win_rate < pairs[hard].win_rate) hard = k;
            if (pairs[k].win_rate > pairs[easy].win_rate) easy = k;
        }
        add(bout_of(pairs[hard], 2), "hardest pair for the player (" + rate(pairs[hard]) + ")");
        add(bout_of(pairs[easy], 1), "easiest pair for the player (" + rate(pairs[easy]) + ")");
    }
    // Endings other than the lead and the clock are rare: one of each.
    for (const char* end : SweepTally::kRareEnds)
        if (const auto it = tally.first_end.find(end); it != tally.first_end.end())
            add(it->second, std::string("decided on ") + end);

    std::vector<size_t> order(pairs.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Most one-sided first: a rate of 0.9 is 0.4 from even and goes before 0.3, which is 0.2 away.
    // A stable sort keeps ties in pair order, so the picks are repeatable.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return std::fabs(pairs[a].win_rate - 0.5) > std::fabs(pairs[b].win_rate - 0.5);
    });
    for (size_t k : order) {
        if (picks.size() >= want) break;
        const PairStats& s = pairs[k];
        const int64_t favourite = s.win_rate >= 0.5 ? 1 : 2;
        add(bout_of(s, favourite), "lopsided pair (" + rate(s) + ")");
        // 3 - favourite names the other side: 1 becomes 2 and 2 becomes 1. An even 0.5 counts the
        // player as favourite.
        add(bout_of(s, 3 - favourite), "upset in a lopsided pair (" + rate(s) + ")");
    }
    return picks;
}

std::string replay_name(size_t row) { return "bout-" + std::to_string(row + 1); }

std::string bout_script(const BoutSetup& setup, const BoutRecord& row, BoutRecord* replayed, int64_t* steps) {
    ScriptLog log;
    const int32_t seed = static_cast<int32_t>(row.bout_seed);
    // A negative stage marks an arcade bout, which is replayed alone. A series bout needs its
    // series played up to series_bout, and the last record returned is the bout asked for.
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

bool write_replays(const std::string& dir, const BoutSetup& setup, std::vector<ReplayPick>& picks,
                   std::string& error) {
    const std::filesystem::path folder = std::filesystem::path(dir) / "replays";
    std::error_code ec;
    // Done even without picks, so pages of an earlier sweep do not linger. Errors land in ec and
    // are not reported here; a folder that cannot be used shows up when the script is written.
    std::filesystem::remove_all(folder, ec);
    if (picks.empty()) return true;
    std::filesystem::create_directories(folder, ec);
    for (ReplayPick& pick : picks) {
        const BoutRecord& row = pick.record;
        BoutRecord again;
        int64_t total = 0;
        const std::string script = bout_script(setup, row, &again, &total);
        // Compared before this pick's files are written, so a page is not made for a bout that
        // differs from its row in these values.
        if (again.winner != row.winner || again.player_score != row.player_score ||
            again.cpu_score != row.cpu_score || again.steps != row.steps || again.opponent != row.opponent) {
            error = "bout " + std::to_string(pick.row + 1) + " of bouts.csv plays differently now (has a document changed?)";
            return false;
        }
        // If the script takes 1000 steps in all and this bout 300, the bout first shows at step
        // 701.
        pick.first_step = total - row.steps + 1;
        const std::string name = replay_name(pick.row);
        const std::string script_path = (folder / (name + ".txt")).string();
        std::ostringstream out, err;
        std::istringstream in(script);
        // The script has to be on disk before the page is made; if writing it fails, the recorder
        // is not run.
        if (!write_file(script_path, script) ||
            Cli::run_script_with_page(in, script_path, folder.string(), (folder / (name + ".html")).string(), out,
                                      err) != 0) {
            error = "cannot write the replay page of bout " + std::to_string(pick.row + 1) + " into '" +
                    folder.string() + "'";
            std::string why = err.str();
            while (!why.empty() && why.back() == '\n') why.pop_back();
            if (!why.empty()) error += " (" + why + ")";
            // Stops at the first failure; pages already written for earlier picks stay in the
            // folder.
            return false;
        }
    }
    return true;
}

} // namespace Zelkor::Lab
