/*
 * Checks how a bout is decided and what its end leaves behind, from the bare winner functions,
 * through end_bout, to the whole chain run by advance_bout when time expires. The Bout fixture
 * supplies a match together with a random source whose next value can be set and whose draws are
 * counted. Ending a bout writes the winner, phase, bonus score and texts, then applies the mode: a
 * single arcade match, a tournament bracket or the series against the sensei. Later tests build
 * the bracket by hand or replay several bouts on one match to reach the later stages.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/decision.hpp"
#include "sim/rules_fixture.hpp"
#include "sim/scoring.hpp"

namespace Zelkor {
namespace {

using rules_testing::Bout;

// Takes score, ippons and wazaris for the player, then the same three for the CPU. They are stored
// as given and need not add up, which lets a test tie the scores while the counts differ.
void set_scores(Match& m, int32_t ps, int32_t pi, int32_t pw, int32_t cs, int32_t ci, int32_t cw) {
    m.player.score = ps;
    m.player.ippons = pi;
    m.player.wazaris = pw;
    m.cpu.score = cs;
    m.cpu.ippons = ci;
    m.cpu.wazaris = cw;
}

// A text shorter than n comes back whole; without that check the unsigned subtraction would wrap
// around and substr would throw.
std::string tail(const ShortText& t, std::size_t n) {
    const std::string s(t.view());
    return s.size() < n ? s : s.substr(s.size() - n);
}

// Score comes first, then ippons, then wazaris, and the judges' value r counts when these are
// equal: below 0.5 for the player, otherwise for the CPU. In the first row r = 0.9 would favour
// the CPU, yet 3 : 2 on points gives the bout to the player, so r must not be consulted early.
TEST(DecisionWinner, OrderOfTheTieBreaks) {
    struct Case {
        const char* name;
        int32_t ps, pi, pw, cs, ci, cw;
        double r;
        int32_t winner;
    } cases[] = {
        {"higher score", 3, 1, 0, 2, 0, 1, 0.9, kPlayer},
        {"higher score for the cpu", 1, 0, 0, 4, 0, 2, 0.1, kCpu},
        {"more ippons", 4, 1, 0, 4, 0, 2, 0.9, kPlayer},
        {"more wazaris", 3, 0, 1, 3, 0, 0, 0.1, kPlayer},
        {"more wazaris for the cpu", 3, 0, 0, 3, 0, 1, 0.1, kCpu},
        {"judges just below one half", 2, 0, 1, 2, 0, 1, 0.4999999, kPlayer},
        {"judges at one half", 2, 0, 1, 2, 0, 1, 0.5, kCpu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bout b;
        set_scores(b.m, c.ps, c.pi, c.pw, c.cs, c.ci, c.cw);
        b.m.senshu = kCpu;  // Senshu is no part of the order
        EXPECT_EQ(decision_winner(b.m, c.r), c.winner);
    }
}

// The difference counts, not the leader's own score: 1 : 9 ends the bout, while 2 : 9 is seven
// apart and lets it go on.
TEST(LeadWinner, OnlyFromEightPointsApart) {
    struct Case {
        int32_t ps, cs, winner;
    } cases[] = {{8, 0, kPlayer}, {7, 0, kNobody}, {1, 9, kCpu}, {2, 9, kNobody}, {12, 1, kPlayer}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ps << " : " << c.cs);
        Bout b;
        set_scores(b.m, c.ps, 0, 0, c.cs, 0, 0);
        EXPECT_EQ(lead_winner(b.m, 0.9), c.winner);
    }
}

// A player's win earns 10000 when the CPU has no points and 2000 when it came by the eight-point
// lead. So 8 : 0 with time left gives 12000, 9 : 1 gives 2000 and 2 : 1 at time up gives nothing.
// The remaining seconds do not change the amount, and a CPU win adds nothing to the run score.
TEST(EndBout, WinBonusesAndTexts) {
    struct Case {
        const char* name;
        int32_t ps, cs;
        double remaining;
        int32_t winner;
        bool lead;
        int64_t run;
        const char* cue;
        const char* result;
    } cases[] = {
        {"8 : 0 with time left", 8, 0, 12.0, kPlayer, true, 12000,
         "Eight-point lead! Single match complete. Enter: choose fighters.", "  YOU WIN!"},
        {"3 : 0 at time up", 3, 0, 0.0, kPlayer, false, 10000,
         "Time is up! Single match complete. Enter: choose fighters.", "  YOU WIN!"},
        {"9 : 1 with time left", 9, 1, 5.0, kPlayer, true, 2000,
         "Eight-point lead! Single match complete. Enter: choose fighters.", "  YOU WIN!"},
        {"8 : 0 at time up earns no lead bonus", 8, 0, 0.0, kPlayer, false, 10000,
         "Time is up! Single match complete. Enter: choose fighters.", "  YOU WIN!"},
        {"2 : 1 at time up", 2, 1, 0.0, kPlayer, false, 0,
         "Time is up! Single match complete. Enter: choose fighters.", "  YOU WIN!"},
        {"cpu 0 : 8", 0, 8, 12.0, kCpu, true, 0,
         "Eight-point lead! Single match complete. Enter: choose fighters.", "  OPPONENT WINS!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bout b;
        // The award text must survive, because the result is appended to it. The guard, tell and
        // preparation set below stand for a bout stopped in mid-action, and end_bout has to clear
        // them.
        b.m.announcement = "Aka, Jodan geri Ippon.";
        b.m.player.guard = 2;
        b.m.cpu_tell = HeadKick;
        b.m.player_prep_left = 0.1;
        b.m.player.score = c.ps;
        b.m.cpu.score = c.cs;
        b.m.remaining = c.remaining;
        end_bout(b.m, c.winner, c.lead);
        EXPECT_EQ(b.m.winner, c.winner);
        EXPECT_EQ(b.m.phase, c.winner == kPlayer ? PhaseSeriesWon : PhaseSeriesLost);
        EXPECT_EQ(b.m.run_score, c.run);
        EXPECT_EQ(b.m.cue, c.cue);
        EXPECT_EQ(b.m.announcement, std::string("Aka, Jodan geri Ippon.") + c.result);
        EXPECT_EQ(b.m.player.guard, 0);
        EXPECT_EQ(b.m.cpu_tell, -1);
        EXPECT_EQ(b.m.player_prep_left, 0.0);
        EXPECT_EQ(b.m.unlocked_level, 0);  // arcade unlocks nothing
        EXPECT_EQ(b.rng.draws, 0);
    }
}

TEST(EndBout, OnlyOncePerBout) {
    Bout b;
    end_bout(b.m, kCpu, false);
    const ShortText cue = b.m.cue, announcement = b.m.announcement;
    // Names the other winner and claims a lead on purpose: if this call took effect, the winner,
    // phase and texts would change and the player would collect bonuses.
    end_bout(b.m, kPlayer, true);
    EXPECT_EQ(b.m.winner, kCpu);
    EXPECT_EQ(b.m.phase, PhaseSeriesLost);
    EXPECT_EQ(b.m.cue, cue);
    EXPECT_EQ(b.m.announcement, announcement);
    EXPECT_EQ(b.m.run_score, 0);
}

// Time up runs through the step: combinations first, then Senshu, then the decision order.
TEST(TimeUp, DecisionOrderAndItsDraw) {
    struct Case {
        const char* name;
        int32_t ps, pi, pw, cs, ci, cw;
        int32_t senshu;
        double r;
        int32_t winner;
        int draws;
        const char* reason;
    } cases[] = {
        {"scores differ", 3, 1, 0, 0, 0, 0, kNobody, 0.9, kPlayer, 1, "Time is up!"},
        {"Senshu decides a tie without a draw", 2, 0, 1, 2, 0, 1, kCpu, 0.1, kCpu, 0,
         "Tied on points - Senshu wins!"},
        {"most ippons", 4, 1, 0, 4, 0, 2, kNobody, 0.9, kPlayer, 1, "Tied on points - most Ippons wins!"},
        {"most wazaris", 3, 0, 0, 3, 0, 1, kNobody, 0.1, kCpu, 1,
         "Tied on points and Ippons - most Wazaris wins!"},
        {"judges below one half", 2, 0, 1, 2, 0, 1, kNobody, 0.25, kPlayer, 1,
         "All scores equal - random judges' decision!"},
        {"judges at one half", 2, 0, 1, 2, 0, 1, kNobody, 0.5, kCpu, 1,
         "All scores equal - random judges' decision!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bout b;
        set_scores(b.m, c.ps, c.pi, c.pw, c.cs, c.ci, c.cw);
        b.m.senshu = c.senshu;
        // Exactly one step remains, so a single advance_bout brings the clock to 0.0 and triggers
        // the decision.
        b.m.remaining = kStepSeconds;
        b.rng.value = c.r;
        advance_bout(b.m, kStepSeconds, HeldInput{});
        EXPECT_EQ(b.m.remaining, 0.0);
        EXPECT_EQ(b.m.winner, c.winner);
        // One draw is taken even when score, ippons or wazaris settle the bout, as in the 3 : 0
        // row; a tie settled by Senshu takes none. Drawing only when the judges are needed would
        // change the random sequence.
        EXPECT_EQ(b.rng.draws, c.draws);
        EXPECT_EQ(b.m.cue, std::string(c.reason) + " Single match complete. Enter: choose fighters.");
    }
}

// The CPU leads 2 : 0 when time runs out, so it would win if the pending combination were dropped.
// Scoring that first makes it 2 : 2 and gives the player Senshu, which then breaks the tie.
TEST(TimeUp, PendingCombinationScoresFirstAndMayTakeSenshu) {
    Bout b;
    b.m.cpu.score = 2;
    b.m.cpu.wazaris = 1;
    b.m.player.combo = true;
    b.m.player.combo_points = 2;
    b.m.player.combo_move = BodyKick;
    b.m.remaining = kStepSeconds;
    advance_bout(b.m, kStepSeconds, HeldInput{});
    EXPECT_EQ(b.m.player.score, 2);
    EXPECT_EQ(b.m.senshu, kPlayer);  // the bout's first award
    EXPECT_EQ(b.m.winner, kPlayer);
    EXPECT_EQ(b.rng.draws, 1);       // the award's own draw; Senshu decided the tie
    EXPECT_EQ(b.m.cue, "Tied on points - Senshu wins! Single match complete. Enter: choose fighters.");
    EXPECT_EQ(b.m.announcement, "Aka, Chudan geri Wazari.  YOU WIN!");
}

// One row of the mode test. Campaign level 6 is the sensei series; lower levels use the bracket,
// with bracket_round 0 for the quarterfinal, 1 for the semifinal and 2 for the final. The phases
// are read by the index of the winners, so both lists need the same length.
struct ModeCase {
    const char* name;
    int32_t campaign_level;
    int32_t unlocked;
    int32_t bracket_round;
    std::vector<int32_t> winners;  // one bout each
    std::vector<int32_t> phases;
    // What follows "Time is up!" in the cue after the last bout, including the leading space.
    const char* last_text;
    int32_t unlocked_after;
};

// Slots 0 to 3 hold the quarterfinals, 4 and 5 the semifinals and 6 the final; a winner of -1
// means undecided. The player is fighter 10 and always sits in the first bout of a round, so
// bracket_match becomes 0, 4 or 6. Earlier rounds are filled in as won by the first fighter of
// each pair.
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

// Winning the final of stage 2 raises the unlocked level from 2 to 3, but winning stage 1 with
// level 4 unlocked leaves it at 4. The sensei series goes to the first side with two wins. Until
// then the phase is PhaseBoutWon even after a lost round, so it means that the series continues,
// not that the player won.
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
        b.m.arcade = false;
        b.m.campaign_level = c.campaign_level;
        b.m.unlocked_level = c.unlocked;
        if (c.campaign_level < 6) place_bracket(b.m, c.bracket_round);
        int32_t player_wins = 0, sensei_wins = 0;
        for (std::size_t i = 0; i < c.winners.size(); ++i) {
            SCOPED_TRACE(i);
            // The same match carries on through the series so that round wins add up. An ended
            // bout ignores end_bout, so the phase must return to fighting before the next one can
            // be ended.
            b.m.phase = PhaseFighting;
            b.m.player.score = c.winners[i] == kPlayer ? 3 : 0;
            b.m.cpu.score = c.winners[i] == kPlayer ? 0 : 3;
            b.m.remaining = 0.0;
            end_bout(b.m, c.winners[i], false);
            (c.winners[i] == kPlayer ? player_wins : sensei_wins) += 1;
            EXPECT_EQ(b.m.phase, c.phases[i]);
        }
        EXPECT_EQ(tail(b.m.cue, std::string(c.last_text).size()), c.last_text);
        EXPECT_EQ(std::string(b.m.cue.view()), "Time is up!" + std::string(c.last_text));
        EXPECT_EQ(b.m.unlocked_level, c.unlocked_after);
        if (c.campaign_level == 6) {
            EXPECT_EQ(b.m.player_round_wins, player_wins);
            EXPECT_EQ(b.m.sensei_round_wins, sensei_wins);
        } else {
            // The bracket was advanced with the player's result.
            const BracketBout& bout = b.m.bracket[b.m.bracket_match];
            // After end_bout, bracket_match still points at the bout just decided. Its winner is
            // 10 exactly when the player won, and after a loss it must be some other fighter
            // rather than -1.
            EXPECT_EQ(bout.winner == 10, c.winners.back() == kPlayer);
            EXPECT_NE(bout.winner, -1);
        }
    }
}

TEST(ModeStep, ArcadeAgainstTheSenseiIsNoChallenge) {
    Bout b;
    b.m.campaign_level = 6;  // arcade wins over the stage number
    b.m.opponent = 0;
    end_bout(b.m, kPlayer, false);
    // A sensei series would need a second win; here one bout ends everything and no round win is
    // counted.
    EXPECT_EQ(b.m.phase, PhaseSeriesWon);
    EXPECT_EQ(b.m.player_round_wins, 0);
    EXPECT_EQ(b.m.unlocked_level, 0);
}

// A fresh bout has no result yet, so the text must be empty in arcade as well as in the campaign.
TEST(ModeResultText, EmptyOutsideTheEndPhases) {
    Bout b;
    EXPECT_EQ(mode_result_text(b.m), "");
    b.m.arcade = false;
    EXPECT_EQ(mode_result_text(b.m), "");
}

} // namespace
} // namespace Zelkor
