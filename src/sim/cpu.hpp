#pragma once
#include "sim/match.hpp"

namespace Zelkor {

struct CpuDifficulty {
    double walk_speed;
    double attack_interval;
    double guard_drop;
    double guard_interval;
};
// The table row for difficulty index n = round + campaign_level.
CpuDifficulty cpu_difficulty(int32_t n);

CpuTuning cpu_tuning(const Match& m);
// cpu_tuning through the Match's cache (valid until the Match's cache is next refreshed).
const CpuTuning& bout_cpu_tuning(Match& m);
// The CPU's BodyPunch reach in cm as bout_timing gives it, through the Match's cache.
double cpu_body_punch_reach(Match& m);
// The same for the five strikes, indexed by Move (BodyPunch..Sweep).
const std::array<double, 5>& cpu_strike_reaches(Match& m);

// The CPU's reach in ring units of a strike that reaches `reach_cm` (its scales applied).
inline double cpu_reach_units(const Match& m, double reach_cm) {
    return m.cpu.body_scale * reach_cm * m.cpu.reach_scale / kCmPerRingUnit;
}
// The last strike the CPU may choose now: at a downed player, only a punch.
inline Move cpu_last_candidate(const Match& m) { return m.player.down > 0.0 ? FacePunch : Sweep; }

void reset_cpu_timers(Match& m);
void cpu_walk_step(Match& m, double dt, const CpuTuning& tuning);
void cpu_decision_step(Match& m, double dt, const CpuTuning& tuning);
// The same with the bout's tuning, looked up only on the steps that read it (the walk with
// min_gap(m) given).
void cpu_walk_step(Match& m, double dt, double gap);
void cpu_decision_step(Match& m, double dt);

} // namespace Zelkor
