#pragma once
// The difficulty curve: for each policy, the sweep of the arcade and of every campaign stage,
// counted by stage and bout of the series. Each of those sweeps is the one `sweep` plays with
// the same parameters (and the same shard), so a curve's cells are sums of sweep rows and its
// shards add up to the whole curve.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sweep.hpp"

namespace Zelkor::Lab {

struct CurveParams {
    std::vector<std::string> policies;
    int64_t bouts = 1;  // as sweep's --bouts at every stage
    uint64_t seed = 1;
    std::string timings, stats;  // document paths as given ("" none)
    int threads = 1;
    int shard = 0;
    int shards = 1;
};

// The stages a curve plays, in its order: the arcade, then the campaign.
inline constexpr int32_t kCurveStages[] = {-1, 0, 1, 2, 3, 4, 5, 6};

// One stage's bout of the series (round 1 to 3; the arcade has round 1 only) for one policy.
struct CurveCell {
    std::string policy;
    int32_t stage = -1;
    int32_t round = 1;
    int64_t bouts = 0;        // bouts played at this round
    int64_t player_wins = 0;
    int64_t series_won = 0;   // series the player won with this round's bout (campaign only)
};

// The CPU's difficulty index n = round + campaign stage; an arcade bout is fixed at 1.
int32_t difficulty(int32_t stage, int32_t round);

// Every cell of the curve, zero counts, in the CSV's order (policy, stage, round).
std::vector<CurveCell> empty_curve(const std::vector<std::string>& policies);
// Counts one sweep's rows (one policy, one stage, series in unit order) into `cells`.
void count_rows(const std::string& policy, const std::vector<BoutRecord>& rows, std::vector<CurveCell>& cells);
// The sweep a curve plays for one policy at one stage.
SweepParams stage_sweep(const CurveParams& c, const std::string& policy, int32_t stage);

// Splits --policy LIST at its commas; a piece holding '=' but no ':' continues the previous
// policy's parameters ("skilled:reaction=18,error=0.15,random" is two policies).
std::vector<std::string> split_policies(const std::string& list);

// Plays the curve's shard; `progress` as for run_sweep, over all its sweeps.
bool run_curve(const CurveParams& c, std::vector<CurveCell>& cells, std::string& error,
               const std::function<void(size_t, size_t)>& progress = {});

std::string curve_csv(const std::vector<CurveCell>& cells);
bool parse_curve_csv(const std::string& text, std::vector<CurveCell>& cells, std::string& error);
std::string curve_run_text(const CurveParams& c);
bool parse_curve_run_text(const std::string& text, CurveParams& c, std::string& error);
std::string curve_report(const CurveParams& c, const std::vector<CurveCell>& cells);

// What a curve writes into its folder.
inline std::vector<std::string> curve_outputs() { return {"curve.csv", "curve.html", "run.txt"}; }
// Writes curve.csv, curve.html and run.txt (last) into dir.
bool write_curve(const std::string& dir, const CurveParams& c, const std::vector<CurveCell>& cells,
                 std::string& error);
// Whether a folder holds a curve's outputs (so merge takes it as a curve shard).
bool is_curve_dir(const std::string& dir);
// Adds up the shards of one curve; refuses, naming them, missing or doubled shards.
bool merge_curve(const std::vector<std::string>& dirs, const std::string& out, std::string& error);

} // namespace Zelkor::Lab
