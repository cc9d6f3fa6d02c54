#include "sim/cpu.hpp"
namespace Zelkor {
CpuDifficulty cpu_difficulty(int32_t) { return {105, 0.65, 0.25, 1.1}; }
CpuTuning cpu_tuning(const Match&) { return {68.25, 1.04, 0.4, 1.1}; }
void reset_cpu_timers(Match& m) { m.cpu_close_in = false; m.cpu_approach_timer = 0.7; m.cpu_attack_timer = 1.49; }
void cpu_walk_step(Match&, double, const CpuTuning&) {}
void cpu_decision_step(Match&, double, const CpuTuning&) {}
} // namespace Zelkor
