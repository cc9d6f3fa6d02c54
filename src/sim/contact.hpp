#pragma once
#include <cstdint>

#include "sim/match.hpp"

namespace Zelkor {

enum StrikeOutcome : int32_t {
    OutcomeNothing = 0,
    OutcomeMissed = 1,
    OutcomeBlocked = 2,
    OutcomeSwept = 3,
    OutcomeScored = 4,
    OutcomeComboScored = 5,
};

struct StrikeResult {
    int32_t outcome = OutcomeNothing;
    int32_t points = 0;
    bool on_downed = false;
};

void resolve_strike(Match& m, bool is_player, int32_t move, bool contact);
StrikeResult evaluate_strike(FighterState& attacker, FighterState& defender, int32_t move, bool contact);
// True when both fighters were awarded and the step ends.
bool simultaneous_exchange(Match& m);

} // namespace Zelkor
