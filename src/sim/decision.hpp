#pragma once
#include <cstdint>
#include <string_view>

#include "sim/match.hpp"

namespace Zelkor {

void end_bout(Match& m, int32_t winner, bool lead);
int32_t lead_winner(const Match& m, double r);
int32_t decision_winner(const Match& m, double r);
// The mode step: advances the bracket or the round counters, then sets `phase`.
void choose_next_phase(Match& m, int32_t winner);
// The text appended to the cue after the reason; reads the phase chosen.
std::string_view mode_result_text(const Match& m);

} // namespace Zelkor
