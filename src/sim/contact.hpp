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
bool simultaneous_exchange_of_unresolved(Match& m);
// Inline: both strikes must still be running and unresolved, which most steps are not.
inline bool simultaneous_exchange(Match& m) {
    if (!m.player.active || m.player.resolved || !m.cpu.active || m.cpu.resolved) return false;
    return simultaneous_exchange_of_unresolved(m);
}

} // namespace Zelkor
