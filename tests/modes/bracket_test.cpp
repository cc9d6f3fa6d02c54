// Seeding and advancing the tournament bracket, and what the snapshot derives from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "data/roster.hpp"
#include "host/session.hpp"
#include "modes/modes.hpp"
#include "modes_fixture.hpp"

namespace Zelkor {
namespace {

using testing::draws_between;
using testing::upcoming_draws;

// Settles a bout between two CPUs from a single draw: below 0.5 Aka wins, and exactly 0.5 already
// goes to Ao. The tests feed it draws read ahead of the call, to predict who advance_bracket will
// pick.
int32_t coin(const BracketBout& b, double r) { return r < 0.5 ? b.aka : b.ao; }

TEST(BuildBracket, SeedsEightDistinctEntrantsOfTheStage) {
    for (int32_t fighter : kPlayable) {
        for (int32_t level = 0; level <= 6; ++level) {
            for (int32_t seed : {1, 99, -123456}) {
                SCOPED_TRACE("fighter " + std::to_string(fighter) + " level " + std::to_string(level) +
                             " seed " + std::to_string(seed));
                GameSession s;
                // The last argument unlocks up to level 6, so no level in the loop is refused for
                // being locked.
                ASSERT_TRUE(s.prepare_campaign(fighter, seed, level, 6));
                const Match& m = s.match();
                // Level 6 has no entrant pool of its own; its bracket is built from the tier 0
                // pool.
                const int32_t tier = level == 6 ? 0 : level;

                std::set<int32_t> seen;
                int player_count = 0;
                for (int k = 0; k < 4; ++k) {
                    for (int32_t e : {m.bracket[k].aka, m.bracket[k].ao}) {
                        seen.insert(e);
                        // The player must turn up exactly once, in the bout that bracket_match
                        // names, and is exempt from the roster and tier checks that the CPU
                        // entrants get below.
                        if (e == fighter) {
                            ++player_count;
                            EXPECT_EQ(m.bracket_match, k);
                            continue;
                        }
                        EXPECT_GE(e, 1);
                        EXPECT_LE(e, 37);
                        EXPECT_LE(roster_row(e).introduced_at, tier);
                    }
                    EXPECT_EQ(m.bracket[k].winner, -1);
                }
                EXPECT_EQ(player_count, 1);
                EXPECT_EQ(seen.size(), 8u);
                EXPECT_EQ(seen.count(0), 0u);
                // Bouts 4 and 5 are the semifinals and 6 is the final; their places stay -1 until
                // the earlier bouts have winners.
                for (int b = 4; b < 7; ++b) {
                    EXPECT_EQ(m.bracket[b].aka, -1);
                    EXPECT_EQ(m.bracket[b].ao, -1);
                    EXPECT_EQ(m.bracket[b].winner, -1);
                }
                EXPECT_EQ(m.bracket_fighter, fighter);
                EXPECT_EQ(m.bracket_round, 0);
                // The construction's draw, (candidates - 1) for the pool, 7 for the entrants.
                const int candidates = 11 + 5 * tier;
                // Counted from the raw seed, so the construction's draw is included. Tier 0 has 11
                // candidates, giving 1 + 10 + 7 = 18; tier 5 has 36, giving 1 + 35 + 7 = 43. A
                // negative seed wraps to its unsigned value in the cast.
                EXPECT_EQ(draws_between(static_cast<uint32_t>(seed), s.match().random.state), 1 + candidates - 1 + 7);
            }
        }
    }
}

TEST(BuildBracket, SameSeedSameBracketAndSidesFollowTheBout) {
    // Flattens the four quarterfinals into one comparable array: bout k fills places 2k (Aka) and
    // 2k + 1 (Ao), so both the entrants and their order count.
    auto entrants = [](const Match& m) {
        std::array<int32_t, 8> e{};
        for (int k = 0; k < 4; ++k) { e[2 * k] = m.bracket[k].aka; e[2 * k + 1] = m.bracket[k].ao; }
        return e;
    };
    std::set<std::array<int32_t, 8>> distinct;
    for (int32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        GameSession a, b;
        ASSERT_TRUE(a.prepare_campaign(11, seed, 3, 3));
        ASSERT_TRUE(b.prepare_campaign(11, seed, 3, 3));
        EXPECT_EQ(entrants(a.match()), entrants(b.match()));
        EXPECT_EQ(a.match().random.state, b.match().random.state);
        distinct.insert(entrants(a.match()));

        const Match& m = a.match();
        const BracketBout& bout = m.bracket[m.bracket_match];
        const bool aka = bout.aka == 11;
        EXPECT_EQ(m.player_aka, aka);
        EXPECT_EQ(m.opponent, aka ? bout.ao : bout.aka);
        // Before the first bout is fought, next_opponent must agree with the opponent already
        // stored in the match.
        EXPECT_EQ(next_opponent(m), m.opponent);
        EXPECT_EQ(m.cue.view(), std::string("Your first bout: ") + (aka ? "Aka / RED" : "Ao / BLUE") +
                                    ". Enter: fight.");
    }
    // At least 7 different brackets out of 12 seeds: loose enough to allow a chance repeat, yet it
    // fails if the seed stops mattering.
    EXPECT_GT(distinct.size(), 6u);
}

TEST(BuildBracket, TierOutsideTheStagesLeavesOnlyTheSenseiSlot) {
    for (int32_t tier : {-1, 6}) {
        SCOPED_TRACE("tier " + std::to_string(tier));
        Match m(3);
        // Read after construction, so the constructor's own draw is left out and only the 7
        // entrant draws remain. No pool draws are expected for a tier outside 0 to 5.
        const uint32_t before = m.random.state;
        build_bracket(m, 10, tier);
        EXPECT_EQ(draws_between(before, m.random.state), 7);
        int zeros = 0;
        for (int k = 0; k < 4; ++k) zeros += (m.bracket[k].aka == 0) + (m.bracket[k].ao == 0);
        // With no candidates to pick from, the seven places around the player all hold id 0; the
        // next check finds the player in the eighth.
        EXPECT_EQ(zeros, 7);
        EXPECT_EQ(m.bracket[m.bracket_match].aka == 10 || m.bracket[m.bracket_match].ao == 10, true);
    }
}

// A bracket placed by hand: the player (10) at entrant position `slot`, CPUs 1..7 around.
Match seeded(uint32_t seed, int slot) {
    Match m(seed);
    m.mode = Mode::Tournament;
    m.fighter = 10;
    // Clears all seven bouts, so that only the quarterfinals filled below have entrants.
    m.bracket.fill(BracketBout{});
    int32_t cpu = 1;
    // Position p belongs to bout p / 2, even positions being Aka and odd ones Ao. The CPU counter
    // skips the player's place: with slot 3, CPUs 1 to 3 take positions 0 to 2, the player is Ao
    // of bout 1, and CPUs 4 to 7 follow.
    for (int p = 0; p < 8; ++p) {
        const int32_t id = p == slot ? 10 : cpu++;
        (p % 2 == 0 ? m.bracket[p / 2].aka : m.bracket[p / 2].ao) = id;
    }
    m.bracket_fighter = 10;
    m.bracket_round = 0;
    m.bracket_match = slot / 2;
    return m;
}

TEST(AdvanceBracket, QuarterfinalWinFillsTheSemifinalsOnly) {
    for (int slot = 0; slot < 8; ++slot) {
        SCOPED_TRACE("player at entrant " + std::to_string(slot));
        Match m = seeded(static_cast<uint32_t>(1000 + slot), slot);
        const uint32_t before = m.random.state;
        // Computed from the saved state, so looking ahead does not move the match's own generator.
        const std::vector<double> r = upcoming_draws(before, 3);
        const Match start = m;

        advance_bracket(m, true);

        EXPECT_EQ(draws_between(before, m.random.state), 3);
        int used = 0;
        for (int b = 0; b < 4; ++b) {
            // The player's bout uses no draw, so the index moves on only for the other three. With
            // slot 2 the player is in bout 1, and bouts 0, 2 and 3 use r[0], r[1] and r[2].
            const int32_t expected = b == m.bracket_match ? 10 : coin(start.bracket[b], r[used++]);
            EXPECT_EQ(m.bracket[b].winner, expected) << "bout " << b;
        }
        EXPECT_EQ(m.bracket[4].aka, m.bracket[0].winner);
        EXPECT_EQ(m.bracket[4].ao, m.bracket[1].winner);
        EXPECT_EQ(m.bracket[5].aka, m.bracket[2].winner);
        EXPECT_EQ(m.bracket[5].ao, m.bracket[3].winner);
        for (int b = 4; b < 7; ++b) EXPECT_EQ(m.bracket[b].winner, -1);
        EXPECT_EQ(m.bracket[6].aka, -1);
        EXPECT_EQ(m.bracket[6].ao, -1);
        // advance_bracket records results and fills the next round but leaves the player's
        // position alone; move_to_next_bracket_bout does that as a separate step.
        EXPECT_EQ(m.bracket_round, 0);
        EXPECT_EQ(m.bracket_match, slot / 2);

        // next_opponent depends on the phase: once a bout is won it looks ahead to the following
        // round instead of naming the opponent just beaten.
        m.phase = PhaseBoutWon;
        // Flipping the lowest bit gives the neighbouring quarterfinal, 0 with 1 and 2 with 3,
        // whose winner meets the player in the semifinal.
        const int32_t paired = (slot / 2) ^ 1;
        EXPECT_EQ(next_opponent(m), m.bracket[paired].winner);
        EXPECT_EQ(m.bracket_match, slot / 2);  // asking changes nothing

        move_to_next_bracket_bout(m);
        EXPECT_EQ(m.bracket_round, 1);
        EXPECT_EQ(m.bracket_match, slot < 4 ? 4 : 5);
        const BracketSide side = bracket_opponent(m);
        EXPECT_EQ(side.opponent, m.bracket[paired].winner);
        // The winner of an even-numbered quarterfinal enters the semifinal as Aka, that of an odd
        // one as Ao, so the player's side can change between rounds.
        EXPECT_EQ(side.player_is_aka, (slot / 2) % 2 == 0);
    }
}

TEST(AdvanceBracket, QuarterfinalLossPlaysOutTheRest) {
    // These four slots put the player once in each quarterfinal, as Aka in 0 and 6 and as Ao in 3
    // and 5.
    for (int slot : {0, 3, 5, 6}) {
        SCOPED_TRACE("player at entrant " + std::to_string(slot));
        Match m = seeded(static_cast<uint32_t>(77 + slot), slot);
        const uint32_t before = m.random.state;
        const std::vector<double> r = upcoming_draws(before, 6);
        const BracketBout own = m.bracket[slot / 2];

        advance_bracket(m, false);

        // Nothing is left for the player to fight, so the whole bracket is decided at once: 3
        // quarterfinals, 2 semifinals and the final, one draw each.
        EXPECT_EQ(draws_between(before, m.random.state), 6);
        for (int b = 0; b < 7; ++b) EXPECT_NE(m.bracket[b].winner, -1) << "bout " << b;
        EXPECT_EQ(m.bracket[slot / 2].winner, own.aka == 10 ? own.ao : own.aka);
        // Coin flips in index order: the other quarterfinals, semifinal 4, 5, the final.
        EXPECT_EQ(m.bracket[4].winner, coin(m.bracket[4], r[3]));
        EXPECT_EQ(m.bracket[5].winner, coin(m.bracket[5], r[4]));
        EXPECT_EQ(m.bracket[6].aka, m.bracket[4].winner);
        EXPECT_EQ(m.bracket[6].ao, m.bracket[5].winner);
        EXPECT_EQ(m.bracket[6].winner, coin(m.bracket[6], r[5]));

        const std::array<int32_t, 4> med = medalists(m);
        std::set<int32_t> distinct(med.begin(), med.end());
        EXPECT_EQ(distinct.size(), 4u);
        for (int32_t f : med) {
            EXPECT_GE(f, 1);
            // Knocked out in a quarterfinal, the player cannot be among the four medalists, who
            // all reached a semifinal.
            EXPECT_NE(f, 10);
        }
        EXPECT_EQ(med[0], m.bracket[6].winner);
    }
}

// Quarterfinals decided with the player through to semifinal 4 as its Aka.
Match at_semifinal(uint32_t seed) {
    Match m = seeded(seed, 0);
    // The order matters: the results must fill semifinal 4 before the player is moved into it.
    advance_bracket(m, true);
    move_to_next_bracket_bout(m);
    return m;
}

TEST(AdvanceBracket, SemifinalAndFinalOutcomes) {
    struct Case {
        const char* name;
        bool win_semi;
        int final_result;  // -1 not fought, 0 lost, 1 won
        // Winning leaves only semifinal 5 to a draw; losing also hands the final to the CPUs,
        // which takes a second one.
        int semi_draws;
    };
    const Case cases[] = {
        {"semifinal won", true, -1, 1},
        {"semifinal lost", false, -1, 2},
        {"final won", true, 1, 1},
        {"final lost", true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Match m = at_semifinal(4242);
        ASSERT_EQ(m.bracket_match, 4);
        uint32_t before = m.random.state;
        const std::vector<double> r = upcoming_draws(before, 2);
        advance_bracket(m, c.win_semi);
        EXPECT_EQ(draws_between(before, m.random.state), c.semi_draws);
        EXPECT_EQ(m.bracket[5].winner, coin(m.bracket[5], r[0]));
        EXPECT_EQ(m.bracket[4].winner == 10, c.win_semi);
        EXPECT_EQ(m.bracket[6].aka, m.bracket[4].winner);
        EXPECT_EQ(m.bracket[6].ao, m.bracket[5].winner);
        if (!c.win_semi) {
            EXPECT_EQ(m.bracket[6].winner, coin(m.bracket[6], r[1]));
            const auto med = medalists(m);
            // Medalists come in the order champion, runner-up, loser of semifinal 4, loser of
            // semifinal 5.
            EXPECT_EQ(med[2], 10);  // the player lost semifinal 4
            continue;
        }
        if (c.final_result < 0) {
            EXPECT_EQ(m.bracket[6].winner, -1);
            m.phase = PhaseBoutWon;
            EXPECT_EQ(next_opponent(m), m.bracket[5].winner);
            const auto med = medalists(m);
            // First and second place stay -1 until the final has a winner, while both semifinal
            // losers are already known.
            EXPECT_EQ(med[0], -1);
            EXPECT_EQ(med[1], -1);
            EXPECT_EQ(med[2], m.bracket[4].ao);
            EXPECT_EQ(med[3], m.bracket[5].winner == m.bracket[5].aka ? m.bracket[5].ao : m.bracket[5].aka);
            continue;
        }
        move_to_next_bracket_bout(m);
        EXPECT_EQ(m.bracket_match, 6);
        EXPECT_EQ(m.bracket_round, 2);
        EXPECT_EQ(bracket_opponent(m).opponent, m.bracket[5].winner);
        EXPECT_TRUE(bracket_opponent(m).player_is_aka);
        // A fresh starting point, so that the final is counted alone. It is the player's own bout
        // and the only one left, hence no draws.
        before = m.random.state;
        advance_bracket(m, c.final_result == 1);
        EXPECT_EQ(draws_between(before, m.random.state), 0);
        const auto med = medalists(m);
        if (c.final_result == 1) {
            EXPECT_EQ(med[0], 10);
            EXPECT_EQ(med[1], m.bracket[5].winner);
        } else {
            EXPECT_EQ(med[0], m.bracket[5].winner);
            EXPECT_EQ(med[1], 10);
        }
        EXPECT_EQ(med[2], m.bracket[4].aka == 10 ? m.bracket[4].ao : m.bracket[4].aka);
        EXPECT_EQ(med[3], m.bracket[5].winner == m.bracket[5].aka ? m.bracket[5].ao : m.bracket[5].aka);
    }
}

TEST(NextOpponent, CoversEveryMode) {
    GameSession s;
    s.reset(10, 5, true, 7);
    EXPECT_EQ(next_opponent(s.match()), 7);
    ASSERT_TRUE(s.prepare_campaign(8, 5, 6, 6));
    EXPECT_EQ(next_opponent(s.match()), 0);
    s.match().phase = PhaseBoutWon;
    // A won round leaves the opponent at 0 on the Sensei stage, where next_opponent does not look
    // ahead in the bracket.
    EXPECT_EQ(next_opponent(s.match()), 0);
    // The bracket built for this stage has no decided bout, so all four places are -1.
    EXPECT_EQ(medalists(s.match()), (std::array<int32_t, 4>{-1, -1, -1, -1}));
}

} // namespace
} // namespace Zelkor
