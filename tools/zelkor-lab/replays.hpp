#pragma once
// The bouts a sweep's report lists for watching: a few picked from the rows alone (so the pick
// is the same for any threads and for merged shards), each played again from its seed with its
// session script logged and run through zelkor-sim's replay recorder. replays/bout-R.txt is the
// script and replays/bout-R.html its page, R the bout's row in bouts.csv.
#include <cstddef>
#include <string>
#include <vector>

#include "bout.hpp"

namespace Zelkor::Lab {

struct SweepTally;

struct ReplayPick {
    size_t row;       // index into the rows
    std::string why;  // shown in the report
    BoutRecord record;
    // The page's step that first shows the bout: its first step, after those of the earlier
    // bouts of its series (a page shows the state after a step, never between calls).
    int64_t first_step = 1;
};

// Up to `n` distinct rows, in this order: the first unfinished bout; the longest and the
// shortest; a CPU win in the player's hardest pair and a player win in his easiest; the first
// bout decided on penalties, the judges, wazaris, ippons or Senshu; then, from the most
// lopsided pair on, a bout the favourite won and an upset.
// Found from the rows the tally kept, so the rows need not be held.
std::vector<ReplayPick> pick_replays(const SweepTally& tally, int n);

// "bout-R": R the 1-based row of bouts.csv.
std::string replay_name(size_t row);

// The session script of a recorded bout, as `zelkor-lab bout --script` prints it; `steps`
// gets how many steps it takes in all (a series' earlier bouts included).
std::string bout_script(const BoutSetup& setup, const BoutRecord& row, BoutRecord* replayed = nullptr,
                        int64_t* steps = nullptr);

// Writes each pick's script and page into dir/replays (emptied first; nothing when there are no
// picks) and fills in first_step. Fails when a bout plays differently from its row, as it would
// after a document changed.
bool write_replays(const std::string& dir, const BoutSetup& setup, std::vector<ReplayPick>& picks,
                   std::string& error);

} // namespace Zelkor::Lab
