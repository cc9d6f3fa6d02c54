/*
 * Checks how a bout is decided and closed. The first tests call the deciding functions directly
 * with hand-set scores and a given judges' value, then end_bout with a known winner. The time-up
 * tests instead leave one step on the clock and go through advance_bout, which scores a pending
 * combination, lets Senshu settle a tie, and only then draws for the remaining order. Draw counts
 * are checked too, because a skipped or extra draw would shift every later result of the stream.
 */
#include <gtest/gtest.h>

#include <string>

#include "sim/decision.hpp"
#include "sim/rules_fixture.hpp"
#include "sim/scoring.hpp"

namespace Zelkor {
namespace {

using rules_testing::Bout;

// Sets the totals and the counts separately, with nothing derived, so a case must itself supply
// counts that fit its score: 4 with one Ippon is 3 + 1, and 4 with two Wazaris is 2 + 2.
void set_scores(Match& m, int32_t ps, int32_t pi, int32_t pw, int32_t cs, int32_t ci, int32_t cw) {
    m.player.score = ps;
    m.player.ippons = pi;
    m.player.wazaris = pw;
    m.cpu.score = cs;
    m.cpu.ippons = ci;
    m.cpu.wazaris = cw;
}

TEST(DecisionWinner, OrderOfTheTieBreaks) {
    // Ippons are compared before Wazaris: at 4 : 4 one Ippon beats two Wazaris. The judges' value
    // r counts only when all three are equal, below 0.5 for the player and from 0.5 up for the
    // CPU. Most earlier cases use an r that would favour the loser, so a decision reached too late
    // would show.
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

TEST(LeadWinner, OnlyFromEightPointsApart) {
    struct Case {
        int32_t ps, cs, winner;
    } cases[] = {{8, 0, kPlayer}, {7, 0, kNobody}, {1, 9, kCpu}, {2, 9, kNobody}, {12, 1, kPlayer}};
    // The difference counts, not the total: 1 : 9 is eight apart and ends it, while 2 : 9 is only
    // seven.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ps << " : " << c.cs);
        Bout b;
        set_scores(b.m, c.ps, 0, 0, c.cs, 0, 0);
        EXPECT_EQ(lead_winner(b.m, 0.9), c.winner);
    }
}

TEST(EndBout, WinBonusesAndTexts) {
    // The run bonus has two parts, 10000 for a win with the opponent on zero and 2000 for a win by
    // lead, so 8 : 0 with time left gives 12000. The lead part follows the flag passed in, not the
    // score, and a CPU win adds nothing.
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
         "Eight-point lead!", "  YOU WIN!"},
        {"3 : 0 at time up", 3, 0, 0.0, kPlayer, false, 10000,
         "Time is up!", "  YOU WIN!"},
        {"9 : 1 with time left", 9, 1, 5.0, kPlayer, true, 2000,
         "Eight-point lead!", "  YOU WIN!"},
        {"8 : 0 at time up earns no lead bonus", 8, 0, 0.0, kPlayer, false, 10000,
         "Time is up!", "  YOU WIN!"},
        {"2 : 1 at time up", 2, 1, 0.0, kPlayer, false, 0,
         "Time is up!", "  YOU WIN!"},
        {"cpu 0 : 8", 0, 8, 12.0, kCpu, true, 0,
         "Eight-point lead!", "  OPPONENT WINS!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bout b;
        b.m.announcement = "Aka, Jodan geri Ippon.";
        b.m.player.guard = 2;
        b.m.cpu_tell = HeadKick;
        b.m.player_prep_left = 0.1;
        b.m.player.score = c.ps;
        b.m.cpu.score = c.cs;
        b.m.remaining = c.remaining;
        end_bout(b.m, c.winner, c.lead);
        EXPECT_EQ(b.m.winner, c.winner);
        EXPECT_EQ(b.m.phase, PhaseDecided);
        EXPECT_EQ(b.m.run_score, c.run);
        EXPECT_EQ(b.m.cue, c.cue);
        // The result is appended to the last award's text, so that award can still be read after
        // the bout has ended.
        EXPECT_EQ(b.m.announcement, std::string("Aka, Jodan geri Ippon.") + c.result);
        EXPECT_EQ(b.m.player.guard, 0);
        EXPECT_EQ(b.m.cpu_tell, -1);
        EXPECT_EQ(b.m.player_prep_left, 0.0);
        EXPECT_EQ(b.draws(), 0);
    }
}

TEST(EndBout, OnlyOncePerBout) {
    Bout b;
    end_bout(b.m, kCpu, false);
    const ShortText cue = b.m.cue, announcement = b.m.announcement;
    // The bout is already decided, so this call must change nothing; had it counted, the player's
    // win would have added run points.
    end_bout(b.m, kPlayer, true);
    EXPECT_EQ(b.m.winner, kCpu);
    EXPECT_EQ(b.m.phase, PhaseDecided);
    EXPECT_EQ(b.m.cue, cue);
    EXPECT_EQ(b.m.announcement, announcement);
    EXPECT_EQ(b.m.run_score, 0);
}

// Time up runs through the step: combinations first, then Senshu, then the decision order.
TEST(TimeUp, DecisionOrderAndItsDraw) {
    // The decision draw is taken even when the scores already differ, so those cases count one.
    // Only a tie settled by Senshu takes none, and its r of 0.1 would have given the player the
    // win had the judges been asked.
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
        // Exactly one step is left, so a single call brings the clock to zero and decides the
        // bout.
        b.m.remaining = kStepSeconds;
        b.next_draw(c.r);
        EXPECT_TRUE(advance_bout(b.m, kStepSeconds, HeldInput{}, b.shown));
        EXPECT_EQ(b.m.remaining, 0.0);
        EXPECT_EQ(b.m.winner, c.winner);
        EXPECT_EQ(b.draws(), c.draws);
        EXPECT_EQ(b.m.cue, c.reason);
    }
}

TEST(TimeUp, PendingCombinationScoresFirstAndMayTakeSenshu) {
    // Without the pending Wazari the player would lose 0 : 2. Scoring it first makes 2 : 2, and
    // since the CPU's points were set by hand without an award, it also earns him Senshu, which
    // then breaks the tie.
    Bout b;
    b.m.cpu.score = 2;
    b.m.cpu.wazaris = 1;
    b.m.player.combo = true;
    b.m.player.combo_points = 2;
    b.m.player.combo_move = BodyKick;
    b.m.remaining = kStepSeconds;
    EXPECT_TRUE(advance_bout(b.m, kStepSeconds, HeldInput{}, b.shown));
    EXPECT_EQ(b.m.player.score, 2);
    EXPECT_EQ(b.m.senshu, kPlayer);  // the bout's first award
    EXPECT_EQ(b.m.winner, kPlayer);
    EXPECT_EQ(b.draws(), 1);       // the award's own draw; Senshu decided the tie
    EXPECT_EQ(b.m.cue, "Tied on points - Senshu wins!");
    EXPECT_EQ(b.m.announcement, "Aka, Chudan geri Wazari.  YOU WIN!");
}

} // namespace
} // namespace Zelkor
