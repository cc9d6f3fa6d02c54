#pragma once
#include <cstdint>
#include <string_view>

#include "data/assert.hpp"
#include "sim/match.hpp"

namespace Zelkor {

// Run points of one award to the player: round x 100/400/900 x (3 for a bonus Ippon).
int64_t run_points(int32_t round, int32_t points, bool bonus);

// Adds to the run score, saturating: a carried score may already stand at the limit.
void add_run_score(Match& m, int64_t points);

// One award on a fighter's score and its Ippon/Wazari counts; -1 takes one back. `S` is a
// FighterState or a PublishedScore.
template <class S>
void count_award(S& f, int32_t points, int32_t sign = 1) {
    ZELKOR_ASSERT(sign == 1 || sign == -1, "one award given or taken back");
    f.score += sign * points;
    if (points == 3) f.ippons += sign;
    if (points == 2) f.wazaris += sign;
    ZELKOR_ASSERT(f.score >= 0 && f.ippons >= 0 && f.wazaris >= 0, "only an award given is taken back");
}

// The scoreboard's numbers of a fighter: unpublished rulings left out.
struct PublishedScore {
    int32_t score;
    int32_t ippons;
    int32_t wazaris;
};
PublishedScore published_score(const Match& m, bool is_player);

void award_points(Match& m, bool is_player, Move move, int32_t points, bool bonus);
void flush_combination(Match& m, bool is_player);
// The Chui ladder: the fourth warning is Hansoku Chui, the fifth Hansoku, which decides the bout.
inline constexpr int32_t kHansokuChui = 4;
inline constexpr int32_t kHansoku = 5;

enum class PenaltyReason : int32_t {
    OutOfBounds,
    KickingDowned,
};
// What the referee shows for a reason: the warning's reason and the cue.
std::string_view penalty_text(PenaltyReason reason);
void give_penalty(Match& m, bool is_player, PenaltyReason reason);

} // namespace Zelkor
