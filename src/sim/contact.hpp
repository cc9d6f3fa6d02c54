#pragma once
#include <cstdint>

#include "sim/match.hpp"

namespace Zelkor {

struct StrikeResult {
    StrikeOutcome outcome = OutcomeNothing;
    int32_t points = 0;
    bool on_downed = false;
};

void resolve_strike(Match& m, bool is_player, Move move, bool contact);
StrikeResult evaluate_strike(FighterState& attacker, FighterState& defender, int32_t move, bool contact);
// True when both fighters were awarded and the step ends.
bool simultaneous_exchange(Match& m);

} // namespace Zelkor
