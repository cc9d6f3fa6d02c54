#pragma once
#include <cstdint>
#include <string_view>

#include "sim/display.hpp"
#include "sim/match.hpp"

namespace Zelkor {

struct MoveRule {
    int32_t target;  // Height aimed at
    int32_t points;  // clean hit on a standing opponent
};
inline constexpr MoveRule kMoveRules[5] = {
    {HeightBody, 1}, {HeightHead, 1}, {HeightBody, 2}, {HeightHead, 3}, {HeightLegs, 0}};
static_assert(sizeof(kMoveRules) / sizeof(kMoveRules[0]) == Sweep + 1);
// A clean punch at a downed opponent.
inline constexpr int32_t kDownedPoints = 3;

inline constexpr bool is_technique(int32_t move) { return move >= BodyPunch && move <= Sweep; }
inline constexpr bool is_punch(int32_t move) { return move == BodyPunch || move == FacePunch; }
inline constexpr bool is_kick(int32_t move) { return move == BodyKick || move == HeadKick; }

// From the end of preparation to the end of execution; the player's window stays open a
// little longer, so that a strike that lands on the last frame still counts (the CPU gets no
// such allowance).
bool in_contact_window(const FighterState& f, bool is_player);
// The running technique's reach covers the gap between the fighters.
bool reaches(const Match& m, const FighterState& f);

// A fighter's row for a move in the Match's table, scaled to the attributes staged for the bout.
TimingRow bout_timing(const Match& m, int32_t fighter, int32_t move);

// "Body punch", "Head punch", ...; empty for moves without a display name.
std::string_view move_display_name(int32_t move);

// Codes of submit_action beyond the techniques 0..4 (which are Move codes).
enum Action : int32_t {
    ActionPunchCombination = 5,
    ActionKickCombination = 6,
    ActionSwitchStance = 7,
    ActionPause = 8,
};

// The player's key press; codes that do not apply now are ignored.
void submit_action(Match& m, DisplayCounters& shown, int32_t action);
void start_technique(Match& m, bool is_player, Move move, bool follow_up);
void start_combination(Match& m, bool is_player, bool kick);
// `contact`: the contact test's answer for this side if already asked on this very Match.
// `kLive`: the caller knows that play is live (the live step does), so only a decision taken
// here can end it and play is tested again only after one.
// True when play is not live afterwards: the caller's step ends there.
template <bool kLive = false>
bool step_fighter_running(Match& m, bool is_player, const DisplayCounters& shown,
                          ContactAnswer contact = ContactAnswer::Unknown);
extern template bool step_fighter_running<false>(Match&, bool, const DisplayCounters&, ContactAnswer);
extern template bool step_fighter_running<true>(Match&, bool, const DisplayCounters&, ContactAnswer);
// Inline: most steps find a side with no technique running, and leave at once. True when
// play is not live afterwards (with kLive, only a decision taken here stops it).
template <bool kLive = false>
inline bool step_fighter(Match& m, bool is_player, const DisplayCounters& shown,
                         ContactAnswer contact = ContactAnswer::Unknown) {
    if (side(m, is_player).active) return step_fighter_running<kLive>(m, is_player, shown, contact);
    return !kLive && !play_live(m);
}

} // namespace Zelkor
