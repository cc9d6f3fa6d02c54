/*
 * Checks what follows once a hit or a foul has been judged: the texts, run points, Senshu, the
 * list of rulings and the pause in play. Awards go through a helper that adds the points before
 * calling award_points, which leaves the score itself alone. An award or penalty stops play, so
 * tests that make several clear the break and the referee's hold in between. With a recorded
 * referee, rulings wait unpublished, and published_score gives the score without them. Each test
 * builds its own bout, so no state passes from one to the next.
 */
#include <gtest/gtest.h>

#include <string>

#include "sim/rules_fixture.hpp"
#include "sim/scoring.hpp"
#include "sim/technique.hpp"

namespace Zelkor {
namespace {

using rules_testing::Bout;

// An award as the contact resolution makes it: the points are on the score first.
void land(Match& m, bool is_player, Move move, int32_t points, bool bonus = false) {
    // Three points also count as an Ippon and two as a Wazari; the counts must be in place before
    // the award because an award can end the bout.
    FighterState& f = side(m, is_player);
    f.score += points;
    if (points == 3) f.ippons += 1;
    if (points == 2) f.wazaris += 1;
    award_points(m, is_player, move, points, bonus);
}

// Lets the next decision through, as the end of the break would.
void end_break(Match& m) {
    // Both have to go: a break still running or a referee's hold is enough to block a penalty, and
    // with a recorded referee an award sets the two together.
    m.break_left = 0.0;
    m.referee_hold = false;
}

TEST(RunPoints, ByPointsRoundAndBonus) {
    // The run points are 100 * round * points squared, so a Wazari in round 3 gives 100 * 3 * 4 =
    // 1200. The bonus triples an Ippon only: 100 * 2 * 9 * 3 = 5400, while the Wazari with the
    // bonus set stays at 800. Points outside 1 to 3 give nothing.
    struct Case {
        int32_t round, points;
        bool bonus;
        int64_t run;
    } cases[] = {
        {1, 1, false, 100}, {1, 2, false, 400}, {1, 3, false, 900}, {3, 2, false, 1200},
        {2, 3, true, 5400}, {2, 2, true, 800},  {1, 0, false, 0},   {1, 4, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.round << " " << c.points << " " << c.bonus);
        EXPECT_EQ(run_points(c.round, c.points, c.bonus), c.run);
    }
}

TEST(AwardPoints, AnnouncementWords) {
    struct Case {
        bool is_player, player_aka;
        Move move;
        int32_t points;
        bool bonus;
        const char* text;
    } cases[] = {
        {true, true, HeadKick, 3, false, "Aka, Jodan geri Ippon."},
        {true, true, BodyKick, 2, false, "Aka, Chudan geri Wazari."},
        {true, false, FacePunch, 1, false, "Ao, Jodan tsuki Yuko."},
        {false, true, BodyPunch, 1, false, "Ao, Chudan tsuki Yuko."},
        {false, false, HeadKick, 3, false, "Aka, Jodan geri Ippon."},
        {true, true, FacePunch, 3, true, "Aka, Jodan tsuki Ippon. Sweep combo! 3x run bonus."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Bout b;
        b.m.player_aka = c.player_aka;
        land(b.m, c.is_player, c.move, c.points, c.bonus);
        EXPECT_EQ(b.m.announcement, c.text);
        EXPECT_EQ(b.m.signal_points, c.points);
        // The scorer is Aka when he is the player and the player wears Aka, or when neither holds;
        // comparing the two flags covers both.
        EXPECT_EQ(b.m.signal_aka, c.is_player == c.player_aka);
    }
}

TEST(AwardPoints, OpensTheBreakAndStopsBothFighters) {
    Bout b;
    b.m.player.queued = FacePunch;
    b.m.player.combo = true;
    b.m.cpu.queued = HeadKick;
    b.m.cpu.combo = true;
    b.m.cpu_tell = BodyKick;
    b.m.player_prep_left = 0.1;
    land(b.m, false, BodyKick, 2);
    // The CPU scored here, yet the player's queued technique and combination are dropped as well,
    // so nothing from before the award can run on after the break.
    for (const FighterState* f : {&b.m.player, &b.m.cpu}) {
        EXPECT_EQ(f->queued, -1);
        EXPECT_FALSE(f->combo);
    }
    EXPECT_EQ(b.m.cpu_tell, -1);
    EXPECT_EQ(b.m.player_prep_left, 0.0);
    EXPECT_EQ(b.m.break_left, kBreakSeconds);
    EXPECT_EQ(b.m.cue, "Point awarded. Resetting to the starting marks.");
    EXPECT_FALSE(b.m.referee_hold);
    EXPECT_EQ(b.m.run_score, 0);  // the CPU's awards earn no run points
    // An award takes exactly one draw, whoever scores.
    EXPECT_EQ(b.draws(), 1);
}

TEST(AwardPoints, RunPointsForThePlayer) {
    Bout b;
    b.m.round = 2;
    land(b.m, true, BodyPunch, 3, true);
    // Round 2, three points and the bonus give 100 * 2 * 9 * 3; the Wazari below adds 100 * 2 * 4
    // to it.
    EXPECT_EQ(b.m.run_score, 5400);
    end_break(b.m);
    land(b.m, true, BodyKick, 2);
    EXPECT_EQ(b.m.run_score, 5400 + 800);
}

TEST(AwardPoints, FirstAwardTakesSenshuForTheRestOfTheBout) {
    Bout b;
    land(b.m, true, BodyPunch, 1);
    EXPECT_EQ(b.m.senshu, kPlayer);
    EXPECT_TRUE(b.m.senshu_shown);
    EXPECT_FALSE(b.m.senshu_pending);
    end_break(b.m);
    // A later award does not move Senshu, even one worth more points.
    land(b.m, false, BodyKick, 2);
    EXPECT_EQ(b.m.senshu, kPlayer);
}

TEST(AwardPoints, NoSenshuOnceItWasTakenAway) {
    Bout b;
    // This flag alone rules Senshu out for both sides, so the CPU's first award leaves it with
    // nobody.
    b.m.senshu_lost = true;
    land(b.m, false, HeadKick, 3);
    EXPECT_EQ(b.m.senshu, kNobody);
    EXPECT_FALSE(b.m.senshu_shown);
}

TEST(AwardPoints, RulingsReplaceEachOtherUnlessUnpublished) {
    Bout b;
    land(b.m, true, BodyPunch, 1);
    end_break(b.m);
    land(b.m, false, BodyKick, 2);
    // Without a recorded referee a ruling counts as published at once, so the next award replaces
    // it and the list stays at one entry.
    ASSERT_EQ(b.m.rulings.size(), 1u);
    EXPECT_FALSE(b.m.rulings[0].scorer_is_player);
    EXPECT_TRUE(b.m.rulings[0].published);

    // With the recorded referee the rulings wait to be published and accumulate.
    Bout r;
    r.m.recorded_referee = true;
    land(r.m, true, HeadKick, 3);
    EXPECT_TRUE(r.m.referee_hold);
    EXPECT_EQ(r.m.break_left, kBreakSeconds);
    EXPECT_EQ(r.m.senshu, kPlayer);
    // Senshu already belongs to the player for the rules, but it stays pending and hidden until
    // the referee has shown it.
    EXPECT_TRUE(r.m.senshu_pending);
    EXPECT_FALSE(r.m.senshu_shown);
    end_break(r.m);
    land(r.m, false, BodyPunch, 1);
    ASSERT_EQ(r.m.rulings.size(), 2u);
    EXPECT_FALSE(r.m.rulings[0].published);
    EXPECT_FALSE(r.m.rulings[1].published);

    // Once all are published the next award starts a new list.
    for (Ruling& x : r.m.rulings) x.published = true;
    end_break(r.m);
    land(r.m, false, BodyPunch, 1);
    EXPECT_EQ(r.m.rulings.size(), 1u);
}

// A referee that resumes play without publishing lets the awards pile up to the cap; beyond it
// the published ones leave first, then the oldest waiting one, and every point still shows
// once the list is full (nothing the referee published or may publish is lost).
TEST(AwardPoints, AFullListOfRulingsMakesRoomWithoutLosingPoints) {
    Bout r;
    r.m.recorded_referee = true;
    // Alternating sides keep the lead under eight.
    auto award = [&](int i) {
        end_break(r.m);
        land(r.m, i % 2 == 0, BodyPunch, 1);
    };
    for (int i = 0; i < static_cast<int>(kMaxRulings); ++i) award(i);
    ASSERT_EQ(r.m.rulings.size(), kMaxRulings);
    // The points are on the raw scores, but all of their rulings are still waiting, so the
    // published score is zero.
    EXPECT_EQ(published_score(r.m, true).score, 0);
    r.m.rulings[0].published = r.m.rulings[3].published = true;  // the referee showed two

    award(0);  // the two published ones leave; the rest keep their order
    // Two entries leave and one is added, which makes one less than the cap. The first entry is
    // now the one that stood second, an award of the CPU.
    ASSERT_EQ(r.m.rulings.size(), kMaxRulings - 1);
    EXPECT_FALSE(r.m.rulings[0].published);
    EXPECT_TRUE(r.m.rulings[0].scorer_is_player == false);
    // The two removed entries go on counting, because the published score is the raw score less
    // the rulings still waiting in the list.
    EXPECT_EQ(published_score(r.m, true).score + published_score(r.m, false).score, 2);

    award(1);
    award(0);  // full of waiting awards: the oldest counts as published
    // With the list full again and nothing published, the oldest entry makes room for the new one.
    // Its point moves to the published side, 2 + 1 = 3, and no point is lost from the total.
    ASSERT_EQ(r.m.rulings.size(), kMaxRulings);
    EXPECT_EQ(published_score(r.m, true).score + published_score(r.m, false).score, 3);
    EXPECT_EQ(r.m.player.score + r.m.cpu.score, static_cast<int32_t>(kMaxRulings) + 3);
    EXPECT_EQ(r.m.phase, PhaseFighting);
}

TEST(AwardPoints, EightPointLeadEndsTheBoutInsteadOfABreak) {
    // The lead is judged with the new points included: 6 + 3 against 1 is eight apart and ends the
    // bout, while 5 + 3 against 1 is seven and opens an ordinary break.
    struct Case {
        const char* name;
        int32_t player_before, cpu_before;
        bool player_scores;
        int32_t points;
        bool ends;
        int32_t phase;
        const char* announcement_tail;
    } cases[] = {
        {"9 : 1 for the player", 6, 1, true, 3, true, PhaseDecided, "Ippon.  YOU WIN!"},
        {"1 : 9 for the cpu", 1, 7, false, 2, true, PhaseDecided, "Wazari.  OPPONENT WINS!"},
        {"8 : 1 opens a break", 5, 1, true, 3, false, PhaseFighting, "Ippon."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bout b;
        b.m.player.score = c.player_before;
        b.m.cpu.score = c.cpu_before;
        land(b.m, c.player_scores, c.player_scores ? HeadKick : BodyKick, c.points);
        EXPECT_EQ(b.m.phase, c.phase);
        EXPECT_EQ(b.m.break_left, c.ends ? 0.0 : kBreakSeconds);
        const std::string text(b.m.announcement.view());
        const std::string tail(c.announcement_tail);
        // Must hold before the subtraction below, since sizes are unsigned and a shorter text
        // would wrap round to a huge offset.
        ASSERT_GE(text.size(), tail.size());
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
        if (c.ends) {
            EXPECT_EQ(b.m.cue, "Eight-point lead!");
        }
        EXPECT_EQ(b.draws(), 1);
    }
}

TEST(FlushCombination, ScoresTheBestHitOnce) {
    Bout b;
    FighterState& f = b.m.cpu;
    f.combo = true;
    f.combo_points = 2;
    f.combo_move = BodyKick;
    f.queued = HeadKick;
    flush_combination(b.m, false);
    // The combination's state is cleared together with the award, which is what makes a second
    // flush harmless. The queued kick is dropped and earns nothing; only the best hit's two points
    // count.
    EXPECT_FALSE(f.combo);
    EXPECT_EQ(f.queued, -1);
    EXPECT_EQ(f.combo_points, 0);
    EXPECT_EQ(f.combo_move, -1);
    EXPECT_EQ(f.score, 2);
    EXPECT_EQ(f.wazaris, 1);
    EXPECT_EQ(b.m.strike_serial, 1u);
    EXPECT_EQ(b.m.strike_outcome, 4);
    EXPECT_EQ(b.m.announcement, "Ao, Chudan geri Wazari.");
    ASSERT_EQ(b.m.rulings.size(), 1u);
    EXPECT_EQ(b.m.rulings[0].move, BodyKick);
    EXPECT_FALSE(b.m.rulings[0].bonus);
    EXPECT_EQ(b.draws(), 1);

    flush_combination(b.m, false);  // nothing left to score
    EXPECT_EQ(f.score, 2);
    EXPECT_EQ(b.draws(), 1);
}

TEST(FlushCombination, EmptyCombinationEndsWithoutAnAward) {
    Bout b;
    b.m.player.combo = true;
    b.m.player.queued = FacePunch;
    // The combination is open but has no points yet, so it ends without a ruling, a strike or a
    // draw.
    flush_combination(b.m, true);
    EXPECT_FALSE(b.m.player.combo);
    EXPECT_EQ(b.m.player.queued, -1);
    EXPECT_EQ(b.m.strike_serial, 0u);
    EXPECT_TRUE(b.m.rulings.empty());
    EXPECT_EQ(b.draws(), 0);
}

TEST(GivePenalty, WarningLadder) {
    // Warnings one to three are Chui and the fourth is Hansoku Chui. The cue is the reason
    // followed by the step reached.
    struct Case {
        int32_t before;
        int32_t after;
        const char* word;
        const char* cue;
    } cases[] = {
        {0, 1, "Chui", "Out of bounds - warning"},
        {2, 3, "Chui", "Out of bounds - warning"},
        {3, 4, "Hansoku Chui", "Out of bounds - final warning"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        Bout b;
        b.m.player.warnings = c.before;
        b.m.player.active = true;
        b.m.cpu.combo = true;
        b.m.cpu.queued = HeadKick;
        b.m.cpu.pose = BodyKick;
        b.m.signal_points = 2;
        b.m.judge_signals_shown = true;
        give_penalty(b.m, true, PenaltyReason::OutOfBounds);
        EXPECT_EQ(b.m.player.warnings, c.after);
        EXPECT_EQ(b.m.announcement, std::string("Aka, ") + c.word);
        EXPECT_EQ(b.m.cue, c.cue);
        EXPECT_EQ(b.m.warning_serial, 1u);
        EXPECT_TRUE(b.m.warning_player);
        EXPECT_EQ(b.m.warning_reason, "Out of bounds");
        EXPECT_FALSE(b.m.player.active);
        // The fighter who committed no foul is stopped too: his combination, queued technique and
        // pose are cleared, as are the judges' signals left from the last award.
        EXPECT_FALSE(b.m.cpu.combo);
        EXPECT_EQ(b.m.cpu.queued, -1);
        EXPECT_EQ(b.m.cpu.pose, -1);
        EXPECT_EQ(b.m.signal_points, 0);
        EXPECT_FALSE(b.m.judge_signals_shown);
        EXPECT_EQ(b.m.break_left, kBreakSeconds);
        EXPECT_EQ(b.m.phase, PhaseFighting);
        EXPECT_EQ(b.draws(), 0);
    }
}

TEST(GivePenalty, FifthWarningDisqualifies) {
    Bout b;
    b.m.cpu.warnings = 4;
    b.m.player.score = 1;
    b.m.cpu.score = 3;
    give_penalty(b.m, false, PenaltyReason::KickingDowned);
    EXPECT_EQ(b.m.cpu.warnings, 5);
    EXPECT_EQ(b.m.phase, PhaseDecided);
    // Disqualification goes against the score: the CPU leads 3 : 1 and still loses.
    EXPECT_EQ(b.m.winner, kPlayer);
    EXPECT_EQ(b.m.announcement, "Ao, Hansoku  YOU WIN!");
    EXPECT_EQ(b.m.cue, "Kicking a downed opponent - disqualification");
    EXPECT_FALSE(b.m.warning_player);
    // The break is set even though the bout is over, unlike a win by an eight-point lead, which
    // leaves it at zero.
    EXPECT_EQ(b.m.break_left, kBreakSeconds);
}

TEST(GivePenalty, LeadersExitInTheLastFifteenSeconds) {
    // From 15.0 s down, leaving the area while ahead jumps straight to the fourth warning, and a
    // tie counts as ahead for the holder of Senshu. He also loses Senshu. At 15.1 s, when
    // trailing, when the other side holds Senshu in a tie, or for another foul, the usual single
    // warning is given.
    struct Case {
        const char* name;
        double remaining;
        int32_t own, their;
        int32_t senshu;
        PenaltyReason reason;
        int32_t warnings;
        bool revoked;
    } cases[] = {
        {"leader at 15.0 s", 15.0, 4, 2, kNobody, PenaltyReason::OutOfBounds, 4, false},
        {"leader at 15.1 s", 15.1, 4, 2, kNobody, PenaltyReason::OutOfBounds, 1, false},
        {"tied Senshu holder", 10.0, 2, 2, kPlayer, PenaltyReason::OutOfBounds, 4, true},
        {"tied, Senshu with the other", 10.0, 2, 2, kCpu, PenaltyReason::OutOfBounds, 1, false},
        {"leader holding Senshu", 5.0, 5, 2, kPlayer, PenaltyReason::OutOfBounds, 4, true},
        {"trailing fighter", 5.0, 1, 2, kNobody, PenaltyReason::OutOfBounds, 1, false},
        {"other foul while leading", 5.0, 4, 2, kPlayer, PenaltyReason::KickingDowned, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bout b;
        b.m.remaining = c.remaining;
        b.m.player.score = c.own;
        b.m.cpu.score = c.their;
        b.m.senshu = c.senshu;
        b.m.senshu_shown = c.senshu != kNobody;
        give_penalty(b.m, true, c.reason);
        EXPECT_EQ(b.m.player.warnings, c.warnings);
        EXPECT_EQ(b.m.senshu_revoked, c.revoked);
        EXPECT_EQ(b.m.senshu_lost, c.revoked);
        // Senshu changes only when the offender held it; in the tie where the CPU has it, it stays
        // there.
        EXPECT_EQ(b.m.senshu, c.revoked ? kNobody : c.senshu);
        if (c.revoked) {
            EXPECT_FALSE(b.m.senshu_shown);
        }
    }
}

TEST(GivePenalty, RevokedSenshuCannotBeWonAgain) {
    Bout b;
    b.m.remaining = 12.0;
    b.m.senshu = kPlayer;
    b.m.senshu_shown = true;
    give_penalty(b.m, true, PenaltyReason::OutOfBounds);
    ASSERT_TRUE(b.m.senshu_revoked);
    end_break(b.m);
    // The CPU now makes an award with nobody holding Senshu, which would normally win it; the
    // earlier loss shuts out both fighters, not just the one who was penalised.
    land(b.m, false, BodyPunch, 1);
    EXPECT_EQ(b.m.senshu, kNobody);

    // The flag tells of the last penalty only.
    end_break(b.m);
    give_penalty(b.m, false, PenaltyReason::OutOfBounds);
    EXPECT_FALSE(b.m.senshu_revoked);
    EXPECT_TRUE(b.m.senshu_lost);
}

TEST(GivePenalty, RecordedRefereeHoldsPlayWithoutABreak) {
    Bout b;
    b.m.recorded_referee = true;
    give_penalty(b.m, false, PenaltyReason::OutOfBounds);
    EXPECT_EQ(b.m.cpu.warnings, 1);
    EXPECT_TRUE(b.m.referee_hold);
    // A penalty leaves the break at zero under a recorded referee and relies on the hold alone,
    // whereas an award sets both.
    EXPECT_EQ(b.m.break_left, 0.0);
}

TEST(GivePenalty, NothingDuringABreakOrHoldOrOutsideTheBout) {
    // A penalty counts only in live play. In these states the call must return before it touches
    // anything, so even the running technique goes on.
    struct Case {
        const char* name;
        void (*setup)(Match&);
    } cases[] = {
        {"break", [](Match& m) { m.break_left = 1.0; }},
        {"held", [](Match& m) { m.referee_hold = true; }},
        {"paused", [](Match& m) { m.phase = PhasePaused; }},
        {"after the bout", [](Match& m) { m.phase = PhaseSeriesLost; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bout b;
        c.setup(b.m);
        b.m.player.active = true;
        give_penalty(b.m, true, PenaltyReason::OutOfBounds);
        EXPECT_EQ(b.m.player.warnings, 0);
        EXPECT_EQ(b.m.warning_serial, 0u);
        EXPECT_TRUE(b.m.player.active);
        EXPECT_EQ(b.m.cue, "");
    }
}

TEST(GivePenalty, ReasonsAsTheRefereeShowsThem) {
    const struct {
        PenaltyReason reason;
        const char* text;
    } cases[] = {
        {PenaltyReason::OutOfBounds, "Out of bounds"},
        {PenaltyReason::KickingDowned, "Kicking a downed opponent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Bout b;
        give_penalty(b.m, false, c.reason);
        EXPECT_EQ(b.m.warning_reason, c.text);
        EXPECT_EQ(b.m.cue, std::string(c.text) + " - warning");
    }
}

TEST(PublishedView, LeavesOutUnpublishedRulings) {
    Bout b;
    b.m.player.score = 6;
    b.m.player.ippons = 1;
    b.m.player.wazaris = 1;
    b.m.cpu.score = 1;
    // The player's 6 is 3 + 1 + 2, and only the single point is published. Taking off the waiting
    // Ippon and Wazari leaves a score of 1 with both counts at zero, and the CPU's one waiting
    // point leaves 0.
    b.m.rulings = {
        {true, HeadKick, 3, false, false},
        {true, BodyPunch, 1, false, true},
        {false, BodyPunch, 1, false, false},
        {true, BodyKick, 2, false, false},
    };
    const PublishedScore p = published_score(b.m, true);
    EXPECT_EQ(p.score, 1);
    EXPECT_EQ(p.ippons, 0);
    EXPECT_EQ(p.wazaris, 0);
    const PublishedScore c = published_score(b.m, false);
    EXPECT_EQ(c.score, 0);
    EXPECT_EQ(b.m.player.score, 6);  // the record itself keeps the raw score
}

} // namespace
} // namespace Zelkor
