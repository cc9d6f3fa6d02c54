#pragma once
#include <algorithm>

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
// cpu_tuning as the Match's cache holds it (rebuild_bout_cache).
inline const CpuTuning& bout_cpu_tuning(const Match& m) { return m.cache.tuning; }
// The CPU's reaches in cm of the five strikes as bout_timing gives them, indexed by Move
// (BodyPunch..Sweep), as the Match's cache holds them.
inline const std::array<double, 5>& cpu_strike_reaches(const Match& m) { return m.cache.strike_reach; }
inline double cpu_body_punch_reach(const Match& m) { return m.cache.strike_reach[BodyPunch]; }
// The distance (ring units) the CPU closes in to: its body punch's reach at 0.42 of its
// scale, at least `gap`.
inline double cpu_stand_off(const Match& m, double gap) {
    return std::max(m.cpu.body_scale * cpu_body_punch_reach(m) * 0.42 / kCmPerRingUnit, gap);
}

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
// min_gap(m) given; the decision of a CPU not active, its busy time at most 0, which the
// caller has tested).
void cpu_walk_step(Match& m, double dt, double gap);
void cpu_free_decision_step(Match& m, double dt);

} // namespace Zelkor
