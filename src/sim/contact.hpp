#pragma once
#include <cstdint>

#include "sim/display.hpp"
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
// When it is false the Match is as it was, and `player_contact` (if given) holds the contact
// test's answer for the player's strike if it was asked.
bool simultaneous_exchange_of_unresolved(Match& m, const DisplayCounters& shown,
                                         ContactAnswer* player_contact = nullptr);
// Inline: both strikes must still be running and unresolved, which most steps are not.
inline bool simultaneous_exchange(Match& m, const DisplayCounters& shown, ContactAnswer* player_contact = nullptr) {
    if (!m.player.active || m.player.resolved || !m.cpu.active || m.cpu.resolved) return false;
    return simultaneous_exchange_of_unresolved(m, shown, player_contact);
}

} // namespace Zelkor
