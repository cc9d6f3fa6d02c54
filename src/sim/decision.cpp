#include "sim/decision.hpp"
namespace Zelkor {
void end_bout(Match& m, int32_t winner, bool) { if (m.phase != PhaseFighting) return; m.winner = winner; m.phase = winner == kPlayer ? PhaseSeriesWon : PhaseSeriesLost; }
int32_t lead_winner(const Match&, double) { return 0; }
int32_t decision_winner(const Match& m, double r) { return m.player.score != m.cpu.score ? (m.player.score > m.cpu.score ? kPlayer : kCpu) : (r < 0.5 ? kPlayer : kCpu); }
void choose_next_phase(Match&, int32_t) {}
std::string_view mode_result_text(const Match&) { return {}; }
} // namespace Zelkor
