/*
 * Runs an eight-entrant knockout held in Match: four first-round bouts, two semifinals and a
 * final. build_bracket seats the player among shuffled opponents, and enter_series starts a fresh
 * series around that draw. After each bout advance_bracket settles the whole round and seats the
 * winners in the next one; only then may move_to_next_bracket_bout step the player's position
 * forward. Chance comes from m.draw() alone, so adding, dropping or reordering a draw changes what
 * the later ones decide.
 */
#include <utility>

#include "data/roster.hpp"
#include "modes/modes.hpp"

namespace Zelkor {
namespace {

constexpr int32_t kEntrants = 8;

bool valid_bout(int32_t b) { return b >= 0 && b < kBracketBouts; }

// Fisher-Yates from the top, one draw per position; the min() guards a draw of 1.0.
template <typename T>
void shuffle(Match& m, T* items, int32_t count) {
    // A count of 0 or 1 makes no draw. With i = 7, a draw of 0.5 gives j = 4, and a draw of 1.0
    // would give 8, one past the range still to place.
    for (int32_t i = count - 1; i >= 1; --i) {
        int32_t j = static_cast<int32_t>(m.draw() * static_cast<double>(i + 1));
        if (j > i) j = i;
        std::swap(items[i], items[j]);
    }
}

void coin_flip(Match& m, BracketBout& b) { b.winner = m.draw() < 0.5 ? b.aka : b.ao; }

// Gives aka when `fighter` is in neither corner, so the bout passed must be one the fighter is in.
int32_t other_entrant(const BracketBout& b, int32_t fighter) { return b.aka != fighter ? b.aka : b.ao; }

int32_t loser(const BracketBout& b) {
    if (b.winner < 0) return -1;
    return b.winner == b.aka ? b.ao : b.aka;
}

// The bout move_to_next_bracket_bout leads to.
int32_t following_bout(const Match& m) {
    // Must pair bouts as feed_next_round does: bout 3 of the first round gives 3 / 2 = 1, the
    // second semifinal, and either semifinal gives 0, the final.
    return (m.bracket_match - (m.bracket_round > 0 ? kFirstSemifinal : 0)) / 2 +
           (m.bracket_round == 0 ? kFirstSemifinal : kFinalBout);
}

int32_t round_first(int32_t r) { return r == 0 ? 0 : (r == 1 ? kFirstSemifinal : kFinalBout); }
int32_t round_count(int32_t r) { return r == 0 ? 4 : (r == 1 ? 2 : 1); }

// Winners of bouts 2k and 2k + 1 become aka and ao of bout k in the next round, so both must be
// decided before this runs.
void feed_next_round(Match& m, int32_t r) {
    const int32_t first = round_first(r);
    const int32_t target = round_first(r + 1);
    for (int32_t k = 0; k < round_count(r) / 2; ++k) {
        m.bracket[target + k].aka = m.bracket[first + 2 * k].winner;
        m.bracket[target + k].ao = m.bracket[first + 2 * k + 1].winner;
    }
}

} // namespace

void build_bracket(Match& m, int32_t fighter, int32_t tier) {
    m.bracket.fill(BracketBout{});
    m.bracket_fighter = fighter;
    m.bracket_round = 0;

    int32_t candidates[kFighterCount - 1] = {};
    int32_t count = 0;
    if (tier >= 0 && tier < kSenseiStage) {
        for (int32_t f = 0; f < kFighterCount; ++f) {
            if (f != kSensei && f != fighter && roster_row(f).introduced_at <= tier) candidates[count++] = f;
        }
    }
    // This shuffle picks who gets in, since only the first seven candidates are used; the second
    // one picks the seats.
    shuffle(m, candidates, count);

    // Places the roster cannot fill go to the Sensei.
    int32_t entrants[kEntrants] = {fighter};
    for (int32_t k = 1; k < kEntrants; ++k) entrants[k] = k - 1 < count ? candidates[k - 1] : kSensei;
    shuffle(m, entrants, kEntrants);

    // Neighbours in the shuffled list meet: a player at index 5 fights as ao in bout 2.
    m.bracket_match = 0;
    for (int32_t k = 0; k < 4; ++k) {
        m.bracket[k].aka = entrants[2 * k];
        m.bracket[k].ao = entrants[2 * k + 1];
        if (entrants[2 * k] == fighter || entrants[2 * k + 1] == fighter) m.bracket_match = k;
    }
}

void seat_series_opponent(Match& m) {
    if (is_sensei_stage(m)) {
        m.opponent = kSensei;
        m.player_aka = false;
    } else {
        const BracketSide s = bracket_opponent(m);
        m.opponent = s.opponent;
        m.player_aka = s.player_is_aka;
    }
}

void enter_series(Match& m) {
    const bool sensei = is_sensei_stage(m);
    m.player = FighterState{};
    m.cpu = FighterState{};
    m.round = 1;
    m.run_score = 0;
    m.player_round_wins = 0;
    m.sensei_round_wins = 0;
    m.remaining = kBoutSeconds;

    // The seating below reads the bracket and the cue reads the side it sets, so this order
    // matters.
    build_bracket(m, m.fighter, sensei ? 0 : m.campaign_level);

    seat_series_opponent(m);

    configure_fighters(m);
    reset_to_marks(m);
    m.phase = PhasePreview;
    m.announcement = sensei ? "SENSEI CHALLENGE - BEST OF THREE" : "TOURNAMENT BRACKET";
    m.cue = "Your first bout: ";
    m.cue += m.player_aka ? "Aka / RED" : "Ao / BLUE";
    m.cue += ". Enter: fight.";
}

BracketSide bracket_opponent(const Match& m) {
    if (!valid_bout(m.bracket_match)) return {-1, true};
    const BracketBout& b = m.bracket[m.bracket_match];
    if (b.aka != m.bracket_fighter) return {b.aka, false};
    return {b.ao, true};
}

void advance_bracket(Match& m, bool player_won) {
    const int32_t r = m.bracket_round;
    if (r < 0 || r > kFinalRound) return;

    const int32_t first = round_first(r);
    for (int32_t b = first; b < first + round_count(r); ++b) {
        BracketBout& bout = m.bracket[b];
        if (b != m.bracket_match) {
            coin_flip(m, bout);
        } else {
            bout.winner = player_won ? m.bracket_fighter : other_entrant(bout, m.bracket_fighter);
        }
    }
    if (r < kFinalRound) feed_next_round(m, r);

    // Out of the bracket: the rounds still to come are decided at once.
    if (!player_won && r < kFinalRound) {
        // The semifinals were seated by the feed above; their winners must be known before the
        // final can be drawn.
        if (r == 0) {
            coin_flip(m, m.bracket[kFirstSemifinal]);
            coin_flip(m, m.bracket[kFirstSemifinal + 1]);
            feed_next_round(m, 1);
        }
        coin_flip(m, m.bracket[kFinalBout]);
    }
}

void move_to_next_bracket_bout(Match& m) {
    // following_bout reads bracket_round, so the round may only be raised afterwards.
    m.bracket_match = following_bout(m);
    m.bracket_round += 1;
}

int32_t campaign_next_opponent(const Match& m) {
    if (is_sensei_stage(m)) return kSensei;
    // After a won bout bracket_match still names the bout just fought, while advance_bracket has
    // already seated the next one.
    const int32_t b = m.phase == PhaseBoutWon ? following_bout(m) : m.bracket_match;
    if (!valid_bout(b)) return -1;
    return other_entrant(m.bracket[b], m.bracket_fighter);
}

// Champion, beaten finalist, then the two beaten semifinalists; a loser is -1 while its bout has a
// negative winner.
std::array<int32_t, 4> medalists(const Match& m) {
    const BracketBout& final_bout = m.bracket[kFinalBout];
    return {final_bout.winner, loser(final_bout), loser(m.bracket[kFirstSemifinal]),
            loser(m.bracket[kFirstSemifinal + 1])};
}

} // namespace Zelkor
