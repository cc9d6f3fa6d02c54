// What follows a decided bout, per mode: the round counters or the bracket, the phase, the
// stage unlocked and the line after the decision's reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modes/modes.hpp"
#include "sim/decision.hpp"
#include "sim/rules_fixture.hpp"
#include "sim/scoring.hpp"

namespace Zelkor {
namespace {

using rules_testing::Bout;

// Plays decided bouts through choose_what_follows on a hand-built match and checks what it leaves
// behind. The table test sets mode and level, places a bracket for the tournament rows, then calls
// end_bout and choose_what_follows in that order for each listed winner, because the mode reacts
// only to a result that has just been settled. The other tests cover arcade, a disqualification
// decided by give_penalty, phases in which nothing may change, and the empty result text.
struct ModeCase {
    const char* name;
    int32_t campaign_level;
    int32_t unlocked;
    int32_t bracket_round;
    std::vector<int32_t> winners;  // one bout each
    std::vector<int32_t> phases;
    const char* last_text;
    int32_t unlocked_after;
};

// Builds a bracket in which fighter 10 has won through to `round`. Slots 0 to 3 are the
// quarterfinals, 4 and 5 the semifinals, 6 the final, and a winner of -1 means undecided. For
// round 2 the even ids win first, then 10 beats 12 and 14 beats 16, so bracket_match ends at 6
// with 10 against 14.
void place_bracket(Match& m, int32_t round) {
    m.fighter = 10;
    m.bracket_fighter = 10;
    m.bracket_round = round;
    const int32_t ids[8] = {10, 11, 12, 13, 14, 15, 16, 17};
    for (int32_t k = 0; k < 4; ++k) m.bracket[k] = BracketBout{ids[2 * k], ids[2 * k + 1], -1};
    if (round == 0) {
        m.bracket_match = 0;
        return;
    }
    for (int32_t k = 0; k < 4; ++k) m.bracket[k].winner = ids[2 * k];
    m.bracket[4] = BracketBout{10, 12, -1};
    m.bracket[5] = BracketBout{14, 16, -1};
    m.bracket_match = 4;
    if (round == 2) {
        m.bracket[4].winner = 10;
        m.bracket[5].winner = 14;
        m.bracket[6] = BracketBout{10, 14, -1};
        m.bracket_match = 6;
    }
}

TEST(ModeStep, SeriesPhasesTextsAndUnlocking) {
    const ModeCase cases[] = {
        {"quarterfinal won", 2, 2, 0, {kPlayer}, {PhaseBoutWon}, " Enter: next bout.", 2},
        {"semifinal won", 2, 2, 1, {kPlayer}, {PhaseBoutWon}, " Enter: next bout.", 2},
        {"final won", 2, 2, 2, {kPlayer}, {PhaseSeriesWon}, " Tournament champion! Enter: choose fighter.", 3},
        {"final won below the unlocked stage", 1, 4, 2, {kPlayer}, {PhaseSeriesWon},
         " Tournament champion! Enter: choose fighter.", 4},
        {"quarterfinal lost", 3, 3, 0, {kCpu}, {PhaseSeriesLost}, " Eliminated. Enter: choose fighter.", 3},
        {"final lost", 3, 3, 2, {kCpu}, {PhaseSeriesLost}, " Eliminated. Enter: choose fighter.", 3},
        {"sensei: win, win", 6, 6, 0, {kPlayer, kPlayer}, {PhaseBoutWon, PhaseSeriesWon},
         " Sensei challenge complete!", 6},
        {"sensei: loss, win, loss", 6, 6, 0, {kCpu, kPlayer, kCpu}, {PhaseBoutWon, PhaseBoutWon, PhaseSeriesLost},
         " Sensei wins the series.", 6},
        {"sensei: win, loss, win", 6, 6, 0, {kPlayer, kCpu, kPlayer},
         {PhaseBoutWon, PhaseBoutWon, PhaseSeriesWon}, " Sensei challenge complete!", 6},
        {"sensei: first round", 6, 6, 0, {kCpu}, {PhaseBoutWon}, " Enter: next round.", 6},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bout b;
        b.m.mode = c.campaign_level == kSenseiStage ? Mode::Sensei : Mode::Tournament;
        b.m.campaign_level = c.campaign_level;
        b.m.unlocked_level = c.unlocked;
        if (c.campaign_level < 6) place_bracket(b.m, c.bracket_round);
        int32_t player_wins = 0, sensei_wins = 0;
        for (std::size_t i = 0; i < c.winners.size(); ++i) {
            SCOPED_TRACE(i);
            // The previous pass left the match in a phase such as PhaseBoutWon. No bout is started
            // between passes, so a Sensei row with several winners has to be put back to fighting
            // by hand.
            b.m.phase = PhaseFighting;
            b.m.player.score = c.winners[i] == kPlayer ? 3 : 0;
            b.m.cpu.score = c.winners[i] == kPlayer ? 0 : 3;
            // An expired clock fits the "Time is up!" that the cue check below expects in front of
            // the mode's own text.
            b.m.remaining = 0.0;
            end_bout(b.m, c.winners[i], false);
            choose_what_follows(b.m);
            (c.winners[i] == kPlayer ? player_wins : sensei_wins) += 1;
            EXPECT_EQ(b.m.phase, c.phases[i]);
        }
        EXPECT_EQ(std::string(b.m.cue.view()), "Time is up!" + std::string(c.last_text));
        // The expected stage never drops: winning stage 2 with 2 unlocked gives 3, but winning
        // stage 1 with 4 unlocked leaves 4.
        EXPECT_EQ(b.m.unlocked_level, c.unlocked_after);
        if (c.campaign_level == 6) {
            EXPECT_EQ(b.m.player_round_wins, player_wins);
            EXPECT_EQ(b.m.sensei_round_wins, sensei_wins);
        } else {
            // The bracket was advanced with the player's result.
            const BracketBout& bout = b.m.bracket[b.m.bracket_match];
            EXPECT_EQ(bout.winner == 10, c.winners.back() == kPlayer);
            // Needed beside the check above: a lost bout still at -1 would also differ from 10 and
            // pass as a defeat.
            EXPECT_NE(bout.winner, -1);
        }
    }
}

TEST(ModeStep, ArcadeEndsTheSeriesAndUnlocksNothing) {
    for (const int32_t winner : {kPlayer, kCpu}) {
        SCOPED_TRACE(winner);
        Bout b;
        b.m.campaign_level = kSenseiStage;  // the mode decides, not the stage number
        b.m.opponent = kSensei;
        (winner == kPlayer ? b.m.player : b.m.cpu).score = 1;
        end_bout(b.m, winner, false);
        choose_what_follows(b.m);
        EXPECT_EQ(b.m.phase, winner == kPlayer ? PhaseSeriesWon : PhaseSeriesLost);
        // The stage number is that of the Sensei, so a round counted here would mean the level had
        // been taken for the mode.
        EXPECT_EQ(b.m.player_round_wins + b.m.sensei_round_wins, 0);
        EXPECT_EQ(b.m.unlocked_level, 0);
        EXPECT_EQ(b.m.cue, "Time is up! Single match complete. Enter: choose fighters.");
    }
}

// The fifth warning decides the bout inside give_penalty, whose cue follows the decision's.
TEST(ModeStep, DisqualificationCueNamesThePenaltyAlone) {
    for (const Mode mode : {Mode::Arcade, Mode::Sensei}) {
        SCOPED_TRACE(static_cast<int>(mode));
        Bout b;
        b.m.mode = mode;
        b.m.campaign_level = mode == Mode::Sensei ? kSenseiStage : 0;
        b.m.player.warnings = kHansokuChui;
        give_penalty(b.m, true, PenaltyReason::OutOfBounds);
        // choose_what_follows leaves other phases alone, so the checks after it mean something
        // only if the penalty really decided the bout.
        ASSERT_EQ(b.m.phase, PhaseDecided);
        choose_what_follows(b.m);
        // One lost round does not end a Sensei series, so the phase is PhaseBoutWon although the
        // player lost; in arcade the same defeat ends everything.
        EXPECT_EQ(b.m.phase, mode == Mode::Sensei ? PhaseBoutWon : PhaseSeriesLost);
        EXPECT_EQ(b.m.cue, "Out of bounds - disqualification");
        EXPECT_EQ(b.m.announcement, "Aka, Hansoku  OPPONENT WINS!");
    }
}

TEST(ModeStep, NothingUnlessTheBoutWasJustDecided) {
    for (const MatchPhase phase : {PhaseFighting, PhaseBoutWon, PhaseSeriesLost, PhaseSeriesWon}) {
        SCOPED_TRACE(phase);
        Bout b;
        b.m.mode = Mode::Sensei;
        b.m.phase = phase;
        // With a winner already set, a round counted in the wrong phase would show up in
        // player_round_wins.
        b.m.winner = kPlayer;
        b.m.cue = "as it was";
        choose_what_follows(b.m);
        EXPECT_EQ(b.m.phase, phase);
        EXPECT_EQ(b.m.player_round_wins, 0);
        EXPECT_EQ(b.m.cue, "as it was");
    }
}

TEST(ModeResultText, EmptyOutsideTheEndPhases) {
    for (const Mode mode : {Mode::Arcade, Mode::Tournament, Mode::Sensei}) {
        Bout b;
        b.m.mode = mode;
        EXPECT_EQ(mode_result_text(b.m), "");
    }
}

} // namespace
} // namespace Zelkor
