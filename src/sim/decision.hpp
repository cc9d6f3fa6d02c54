#pragma once
#include <cstdint>
#include <string_view>

#include "sim/match.hpp"

namespace Zelkor {

// Decides a fighting bout: the winner, the run score's bonuses, the announcement and the
// reason as the cue; the phase becomes PhaseDecided, and the mode chooses what follows.
void end_bout(Match& m, int32_t winner, bool lead);
int32_t lead_winner(const Match& m, double r);
int32_t decision_winner(const Match& m, double r);
// The fifth warning decided the bout.
bool disqualified(const Match& m);

} // namespace Zelkor
