// Whole series driven through the real bout decision: each bout is started with
// start_campaign_bout, decided with end_bout at 0 : 0 (the judges' decision text) and followed by
// the mode's choice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/roster.hpp"
#include "host/session.hpp"
#include "modes/modes.hpp"
#include "modes_fixture.hpp"
#include "sim/decision.hpp"

namespace Zelkor {
namespace {

using testing::draws_between;
using testing::ends_with;

// The step's decision and the mode's choice of what follows, as in one step.
void decide(Match& m, int32_t winner, bool lead) {
    end_bout(m, winner, lead);
    choose_what_follows(m);
}

// The reason end_bout gives at 0 : 0. The winner is still the one passed to decide, which is how
// these tests steer a series without depending on the seed.
constexpr std::string_view kTie = "All scores equal - random judges' decision!";

// player_wins holds one entry per bout and phases the phase expected after it, so both lists must
// have the same length. The two round counts and the cue tail describe the end of the series only.
struct SenseiCase {
    const char* name;
    std::vector<bool> player_wins;
    std::vector<int32_t> phases;
    int32_t player_rounds, sensei_rounds;
    const char* last_cue_tail;
};

TEST(SenseiSeries, BestOfThree) {
    // A row stops when one side has two rounds: "loss win loss" runs 0 : 1, 1 : 1, 1 : 2, while
    // "win win" never reaches a third bout.
    const SenseiCase cases[] = {
        {"win win", {true, true}, {PhaseBoutWon, PhaseSeriesWon}, 2, 0, " Sensei challenge complete!"},
        {"loss win loss", {false, true, false}, {PhaseBoutWon, PhaseBoutWon, PhaseSeriesLost}, 1, 2,
         " Sensei wins the series."},
        {"win loss win", {true, false, true}, {PhaseBoutWon, PhaseBoutWon, PhaseSeriesWon}, 2, 1,
         " Sensei challenge complete!"},
        {"loss loss", {false, false}, {PhaseBoutWon, PhaseSeriesLost}, 0, 2, " Sensei wins the series."},
    };
    for (const SenseiCase& c : cases) {
        SCOPED_TRACE(c.name);
        GameSession s;
        ASSERT_TRUE(s.prepare_campaign(10, 61, 6, 6));
        // The reference is kept across the later start_campaign_bout calls, so the test relies on
        // the session reusing the same match object between bouts.
        Match& m = s.match();
        for (std::size_t i = 0; i < c.player_wins.size(); ++i) {
            SCOPED_TRACE("bout " + std::to_string(i + 1));
            ASSERT_TRUE(s.start_campaign_bout());
            EXPECT_EQ(m.round, static_cast<int32_t>(i) + 1);
            EXPECT_EQ(m.announcement.view(),
                      "Shobu Hajime! Sensei challenge round vs " + std::string(roster_row(0).name));
            const uint32_t before = s.match().random.state;
            decide(m, c.player_wins[i] ? kPlayer : kCpu, false);
            // Neither the judges' text nor the Sensei mode may take a number from the stream;
            // there are no other bouts to settle as in a tournament.
            EXPECT_EQ(draws_between(before, s.match().random.state), 0);
            EXPECT_EQ(m.phase, c.phases[i]);
            if (m.phase == PhaseBoutWon) {
                EXPECT_EQ(m.cue.view(), std::string(kTie) + " Enter: next round.");
            }
        }
        EXPECT_EQ(m.round, static_cast<int32_t>(c.player_wins.size()));
        EXPECT_EQ(m.player_round_wins, c.player_rounds);
        EXPECT_EQ(m.sensei_round_wins, c.sensei_rounds);
        EXPECT_EQ(m.cue.view(), std::string(kTie) + c.last_cue_tail);
        EXPECT_EQ(m.unlocked_level, 6);
        // A Sensei series has no bracket to take medals from, so all four places stay at -1.
        EXPECT_EQ(medalists(m), (std::array<int32_t, 4>{-1, -1, -1, -1}));
        EXPECT_FALSE(s.start_campaign_bout());

        // Level 6 has no successor: continuing keeps the level and the round counts, whether the
        // series was won or lost.
        s.continue_campaign();
        EXPECT_EQ(m.campaign_level, 6);
        EXPECT_EQ(m.opponent, 0);
        EXPECT_FALSE(m.player_aka);
        EXPECT_EQ(m.player_round_wins, c.player_rounds);
    }
}

TEST(TournamentSeries, QuarterfinalWinAndLoss) {
    for (bool won : {true, false}) {
        SCOPED_TRACE(won ? "won" : "lost");
        GameSession s;
        ASSERT_TRUE(s.prepare_campaign(11, 404, 0, 0, 250));
        ASSERT_TRUE(s.start_campaign_bout());
        Match& m = s.match();
        const uint32_t before = s.match().random.state;
        decide(m, won ? kPlayer : kCpu, false);
        // One draw settles each bout the player is not in. After a win these are the other three
        // quarterfinals; after a loss the two semifinals and the final are played out as well, 3 +
        // 2 + 1 = 6.
        EXPECT_EQ(draws_between(before, s.match().random.state), won ? 3 : 6);
        EXPECT_EQ(m.phase, won ? PhaseBoutWon : PhaseSeriesLost);
        EXPECT_EQ(m.cue.view(), std::string(kTie) + (won ? " Enter: next bout." : " Eliminated. Enter: choose fighter."));
        EXPECT_EQ(m.run_score, won ? 250 + 10000 : 250);
        int decided = 0;
        for (const BracketBout& b : m.bracket) decided += b.winner != -1;
        // A win settles the four quarterfinals and leaves the later rounds open, while a loss
        // fills all seven slots.
        EXPECT_EQ(decided, won ? 4 : 7);
        if (won) {
            // Flipping the lowest bit gives the neighbouring quarterfinal, 0 with 1 or 2 with 3,
            // whose winner is the player's semifinal opponent.
            const int32_t paired = m.bracket_match ^ 1;
            EXPECT_EQ(next_opponent(m), m.bracket[paired].winner);
        } else {
            // A fighter beaten in the quarterfinal cannot hold a medal, even though the rest of
            // the bracket was decided in the same call.
            for (int32_t f : medalists(m)) EXPECT_NE(f, 11);
            EXPECT_FALSE(s.start_campaign_bout());
        }
        EXPECT_EQ(m.unlocked_level, 0);
    }
}

TEST(TournamentSeries, ChampionUnlocksTheNextStage) {
    // Level 0 leads to another tournament and level 5 to the Sensei stage, so both kinds of
    // successor are checked after the title.
    for (int32_t level : {0, 5}) {
        SCOPED_TRACE("level " + std::to_string(level));
        GameSession s;
        ASSERT_TRUE(s.prepare_campaign(8, 90 + level, level, level));
        Match& m = s.match();
        const char* labels[] = {"Quarterfinal", "Semifinal", "Final"};
        // The other bouts of each round take one draw apiece: 4 - 1, 2 - 1 and 1 - 1.
        const int expected_draws[] = {3, 1, 0};
        for (int bout = 0; bout < 3; ++bout) {
            SCOPED_TRACE(labels[bout]);
            ASSERT_TRUE(s.start_campaign_bout());
            EXPECT_TRUE(ends_with(m.announcement.view(), std::string(labels[bout]) + " vs " +
                                                            roster_row(m.opponent).name));
            const uint32_t before = s.match().random.state;
            decide(m, kPlayer, false);
            EXPECT_EQ(draws_between(before, s.match().random.state), expected_draws[bout]);
        }
        EXPECT_EQ(m.phase, PhaseSeriesWon);
        EXPECT_EQ(m.round, 3);
        // Three wins without the lead flag, at 10000 each.
        EXPECT_EQ(m.run_score, 30000);
        EXPECT_EQ(m.unlocked_level, level + 1);
        EXPECT_EQ(m.cue.view(), std::string(kTie) + " Tournament champion! Enter: choose fighter.");
        const auto med = medalists(m);
        EXPECT_EQ(med[0], 8);
        // The player may stand on either side of the final, so silver is whichever of the two is
        // not 8.
        EXPECT_EQ(med[1], m.bracket[6].aka == 8 ? m.bracket[6].ao : m.bracket[6].aka);
        for (int b : {4, 5}) {
            const BracketBout& semi = m.bracket[b];
            // The losers of semifinals 4 and 5 take medal places 2 and 3, hence the index b - 2.
            EXPECT_EQ(med[b - 2], semi.winner == semi.aka ? semi.ao : semi.aka);
        }

        s.continue_campaign();
        EXPECT_EQ(m.campaign_level, level + 1);
        EXPECT_EQ(m.unlocked_level, level + 1);
        EXPECT_EQ(m.run_score, 30000);
        // Before the next bout is started, the opponent field holds 8, the player's own number,
        // after level 0, and 0 for the Sensei after level 5.
        EXPECT_EQ(m.opponent, level == 5 ? 0 : 8);
        EXPECT_EQ(m.player_aka, level != 5);
    }
}

TEST(RunScore, CarriesThroughTheSeriesAndAddsTheLeadBonus) {
    GameSession s;
    ASSERT_TRUE(s.prepare_campaign(10, 12, 0, 0, 5000));
    ASSERT_TRUE(s.start_campaign_bout());
    Match& m = s.match();
    // Hand-placed 8 : 0 with time left, as after a decisive award.
    m.player.score = 8;
    m.remaining = 12.0;
    decide(m, kPlayer, true);
    // The starting 5000 plus 12000: the lead decision brings 2000 more than the 10000 of the plain
    // wins tested above.
    EXPECT_EQ(m.run_score, 5000 + 12000);
    EXPECT_TRUE(ends_with(m.cue.view(), "Eight-point lead! Enter: next bout."));
    ASSERT_TRUE(s.start_campaign_bout());
    // Starting the next bout clears the points of the bout but must keep the run score.
    EXPECT_EQ(m.run_score, 17000);
    EXPECT_EQ(m.player.score, 0);
}

} // namespace
} // namespace Zelkor
