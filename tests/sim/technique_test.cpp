/*
 * Follows a technique from its start to its end, first on a bare Bout and then through the
 * session's commands. start_technique and start_combination turn a row of timings and reach into
 * the fighter's own phases, and step_fighter then judges the strike, writes the cue, and ends the
 * technique or starts the queued follow-up. step_fighter takes no time step, so the cases set
 * elapsed themselves to land on an exact moment, while one case runs the whole path through
 * advance_bout. The last group sends numbered actions to submit_action and checks which ones take
 * effect and which leave the match untouched.
 */
#include <gtest/gtest.h>

#include <set>

#include <string>

#include "host/session.hpp"
#include "sim/art_pose.hpp"
#include "sim/contact.hpp"
#include "sim/technique.hpp"
#include "sim/rules_fixture.hpp"

namespace Zelkor {
namespace {

using rules_testing::Bout;
using rules_testing::kCpuId;
using rules_testing::kPlayerId;
using rules_testing::set_row;

// The row adds up to 0.12 + 0.22 + 0.32 = 0.66 s. Fatigue stretches it by up to half, so zero
// stamina gives 0.99 s and half stamina 0.66 * 1.25, while a speed scale of 2 halves it.
TEST(TechniqueStart, FatigueAndSpeedStretchTheRow) {
    struct Case {
        const char* name;
        double stamina;
        double speed_scale;
        double busy;
    } cases[] = {
        {"fresh", 100.0, 1.0, 0.66},
        {"exhausted", 0.0, 1.0, 0.99},
        {"half tired", 50.0, 1.0, 0.66 * 1.25},
        {"sensei speed", 100.0, 2.0, 0.33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bout b;
        b.m.player.stamina = c.stamina;
        b.m.player.speed_scale = c.speed_scale;
        set_row(b.m, kPlayerId, BodyPunch, {0.12, 0.22, 0.32, 123.0});
        start_technique(b.m, true, BodyPunch, false);
        const FighterState& f = b.m.player;
        // The stretch factor is recovered from the total, so the phases must all be scaled alike:
        // when exhausted it is 0.99 / 0.66 = 1.5 and preparation becomes 0.18 s.
        const double k = c.busy / 0.66;
        EXPECT_DOUBLE_EQ(f.prep, 0.12 * k);
        EXPECT_DOUBLE_EQ(f.exec, 0.22 * k);
        EXPECT_DOUBLE_EQ(f.recovery, 0.32 * k);
        EXPECT_DOUBLE_EQ(f.busy, c.busy);
        EXPECT_DOUBLE_EQ(f.pose_timer, c.busy);
        EXPECT_EQ(f.reach, 123.0);  // fatigue never shortens the reach
        EXPECT_TRUE(f.active);
        EXPECT_FALSE(f.resolved);
        EXPECT_EQ(f.attack, BodyPunch);
        EXPECT_EQ(f.pose, BodyPunch);
        EXPECT_DOUBLE_EQ(b.m.player_prep_left, f.prep);
        EXPECT_EQ(b.m.cue, "Preparing: Body punch");
    }
}

TEST(TechniqueStart, CpuShowsItsTell) {
    Bout b;
    // The guard is raised beforehand to show that starting a technique lowers it.
    b.m.cpu.guard = 2;
    set_row(b.m, kCpuId, HeadKick, {0.26, 0.42, 0.72, 150.0});
    start_technique(b.m, false, HeadKick, false);
    EXPECT_EQ(b.m.cpu_tell, HeadKick);
    EXPECT_DOUBLE_EQ(b.m.cpu_prep_left, 0.26);
    EXPECT_EQ(b.m.cpu.guard, 0);
    EXPECT_EQ(b.m.cue, "Opponent prepares: Head kick");
    // Each side has its own preparation countdown, so a CPU technique must leave the player's at
    // 0.
    EXPECT_EQ(b.m.player_prep_left, 0.0);
}

TEST(TechniqueStart, RefusedWhenNotFree) {
    struct Case {
        const char* name;
        Move move;
        void (*setup)(FighterState&);
    } cases[] = {
        {"ground punch is no technique", GroundPunch, [](FighterState&) {}},
        {"no move", NoMove, [](FighterState&) {}},
        {"down", BodyPunch, [](FighterState& f) { f.down = 0.5; }},
        {"busy", BodyPunch, [](FighterState& f) { f.busy = 0.01; }},
        {"active", BodyPunch, [](FighterState& f) { f.active = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bout b;
        c.setup(b.m.player);
        // The setups themselves change fields such as busy, so the result is compared with a copy
        // taken after the setup, not with fixed values. An empty cue shows that the refusal is
        // silent.
        const FighterState before = b.m.player;
        start_technique(b.m, true, c.move, false);
        EXPECT_EQ(b.m.player.attack, before.attack);
        EXPECT_EQ(b.m.player.prep, before.prep);
        EXPECT_EQ(b.m.player.busy, before.busy);
        EXPECT_EQ(b.m.cue, "");
    }
}

// Against a downed opponent both punches take their timings from the GroundPunch row, hence 0.25 s
// of preparation, while kicks and sweeps keep their own rows. GroundPunch is reached only this way
// here, since asking for it directly is refused.
TEST(TechniqueStart, PunchOnADownedOpponentRunsOnTheGroundRow) {
    struct Case {
        Move move;
        bool ground;
        double prep;
    } cases[] = {
        {BodyPunch, true, 0.25}, {FacePunch, true, 0.25}, {BodyKick, false, 0.20}, {Sweep, false, 0.22}};
    for (const Case& c : cases) {
        SCOPED_TRACE(move_display_name(c.move));
        Bout b;
        set_row(b.m, kPlayerId, BodyKick, {0.20, 0.38, 0.60, 155.0});
        set_row(b.m, kPlayerId, Sweep, {0.22, 0.38, 0.54, 120.0});
        set_row(b.m, kPlayerId, GroundPunch, {0.25, 0.28, 0.42, 90.0});
        b.m.cpu.down = 1.0;
        start_technique(b.m, true, c.move, false);
        EXPECT_EQ(b.m.player.ground, c.ground);
        EXPECT_DOUBLE_EQ(b.m.player.prep, c.prep);
        EXPECT_EQ(b.m.player.attack, c.move);  // the pose stays the punch thrown
    }
}

TEST(TechniqueCombination, FirstRecoveryShortenedAndFollowUpPrepared) {
    struct Case {
        bool kick;
        int32_t first;
        int32_t second;
        bool first_lead_hand;
        const char* follow_cue;
    } cases[] = {
        {false, FacePunch, FacePunch, true, "Preparing: Head punch"},
        {true, BodyKick, HeadKick, false, "Preparing: Head kick"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kick ? "kick" : "punch");
        Bout b;
        // Both set_row calls below hit the same row in the punch case, so they must carry the same
        // preparation or the later call would change what the follow-up is checked against.
        b.m.player.stamina = 0.0;  // fatigue applies before the combination factors
        // The punch combination throws the same technique twice, so it shares one row.
        const double second_prep = c.first == c.second ? 0.10 : 0.30;
        set_row(b.m, kPlayerId, c.second, {second_prep, 0.20, 0.40, 110.0});
        set_row(b.m, kPlayerId, c.first, {0.10, 0.20, 0.40, 110.0});
        start_combination(b.m, true, c.kick);
        FighterState& f = b.m.player;
        EXPECT_EQ(f.attack, c.first);
        EXPECT_TRUE(f.combo);
        EXPECT_EQ(f.queued, c.second);
        EXPECT_EQ(f.lead_hand, c.first_lead_hand);
        EXPECT_DOUBLE_EQ(f.prep, 0.10 * 1.5);
        // Fatigue and the combination factor multiply: 0.40 * 1.5 * 0.35 = 0.21 s of recovery
        // instead of 0.60. Lock-out and pose timer are then the sum of the shortened phases, not
        // of the original row.
        EXPECT_DOUBLE_EQ(f.recovery, 0.40 * 1.5 * 0.35);
        EXPECT_DOUBLE_EQ(f.busy, f.prep + f.exec + f.recovery);
        EXPECT_DOUBLE_EQ(f.pose_timer, f.busy);

        // The first technique ends (resolved, missed): the follow-up starts at once even
        // though the fighter's lock-out has not yet run down.
        f.resolved = true;
        f.elapsed = f.prep + f.exec + f.recovery;
        f.busy = 0.2;
        step_fighter(b.m, true, b.shown);
        EXPECT_TRUE(f.active);
        EXPECT_FALSE(f.resolved);
        EXPECT_EQ(f.attack, c.second);
        EXPECT_EQ(f.queued, -1);
        EXPECT_TRUE(f.combo);
        EXPECT_FALSE(f.lead_hand);
        // The follow-up reads its row afresh and has its preparation cut to 0.65, so the second
        // punch prepares for 0.10 * 1.5 * 0.65 = 0.0975 s. Its recovery gets no cut, since nothing
        // follows it.
        EXPECT_DOUBLE_EQ(f.prep, second_prep * 1.5 * 0.65);
        EXPECT_DOUBLE_EQ(f.recovery, 0.40 * 1.5);
        EXPECT_EQ(b.m.cue, c.follow_cue);
    }
}

// A refused combination must leave no trace: a queued move or a combo flag left behind would
// belong to a first technique that never started.
TEST(TechniqueCombination, RefusedOutsideLivePlayOrOnADownedOpponent) {
    struct Case {
        const char* name;
        void (*setup)(Match&);
    } cases[] = {
        {"paused", [](Match& m) { m.phase = PhasePaused; }},
        {"held", [](Match& m) { m.referee_hold = true; }},
        {"break", [](Match& m) { m.break_left = 0.5; }},
        {"opponent down", [](Match& m) { m.cpu.down = 1.0; }},
        {"busy", [](Match& m) { m.player.busy = 0.1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bout b;
        c.setup(b.m);
        start_combination(b.m, true, false);
        EXPECT_FALSE(b.m.player.active);
        EXPECT_FALSE(b.m.player.combo);
        EXPECT_EQ(b.m.player.queued, -1);
    }
}

// Contact window: the first step at or after the end of preparation that reaches
// resolves; the window closes after execution (plus the player's grace).
TEST(TechniqueWindow, ClosesAfterExecutionWithThePlayersGrace) {
    // The player's grace is 0.06 s but at most half the recovery, so a recovery of 0.08 s leaves
    // 0.04 s: 0.039 still scores and 0.041 misses. A guard raised during the grace gives up the
    // strike at once. The CPU has no grace, yet the exact end of execution still counts.
    struct Case {
        const char* name;
        bool is_player;
        double recovery;
        double past_exec;  // seconds after the end of execution
        int32_t guard;
        int32_t outcome;
    } cases[] = {
        {"player inside 0.06 s grace", true, 0.32, 0.059, 0, OutcomeScored},
        {"player past 0.06 s grace", true, 0.32, 0.061, 0, OutcomeMissed},
        {"short recovery halves the grace", true, 0.08, 0.039, 0, OutcomeScored},
        {"past half the short recovery", true, 0.08, 0.041, 0, OutcomeMissed},
        {"guard raised in the grace", true, 0.32, 0.03, 1, OutcomeMissed},
        {"cpu at the end of execution", false, 0.32, 0.0, 0, OutcomeScored},
        {"cpu just after", false, 0.32, 0.001, 0, OutcomeMissed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bout b;
        b.apart(40.0);
        FighterState& f = b.running(c.is_player, BodyPunch, 0.0);
        f.recovery = c.recovery;
        f.guard = c.guard;
        f.elapsed = f.prep + f.exec + c.past_exec;
        step_fighter(b.m, c.is_player, b.shown);
        EXPECT_TRUE(f.resolved);
        // The serial goes up for a miss as well as for a hit, so it counts resolved strikes and
        // not points.
        EXPECT_EQ(b.m.strike_serial, 1u);
        EXPECT_EQ(b.m.strike_outcome, c.outcome);
    }
}

TEST(TechniqueWindow, NothingBeforeThePreparationEnds) {
    Bout b;
    b.apart(40.0);
    // Preparation lasts 0.12 s, so 0.119 is just before the window opens. The fighters stand well
    // in reach, which leaves the timing as the only reason for no strike.
    FighterState& f = b.running(true, BodyPunch, 0.119);
    step_fighter(b.m, true, b.shown);
    EXPECT_FALSE(f.resolved);
    EXPECT_EQ(b.m.strike_serial, 0u);
    EXPECT_EQ(b.m.cue, "Preparing: Body punch");
}

TEST(TechniqueWindow, OutOfReachWaitsThenMisses) {
    Bout b;
    b.apart(100.0);  // 140 cm against a 110 cm reach
    FighterState& f = b.running(true, BodyPunch, 0.2);
    step_fighter(b.m, true, b.shown);
    EXPECT_FALSE(f.resolved);
    EXPECT_EQ(b.m.strike_serial, 0u);
    EXPECT_EQ(b.m.cue, "Executing: Body punch");

    // Execution ends at 0.34 s and the grace adds 0.06, so this is just past the window. Until
    // then being out of reach only means waiting; now the strike resolves as a miss, and the same
    // step already writes the recovery cue.
    f.elapsed = 0.34 + 0.061;
    step_fighter(b.m, true, b.shown);
    EXPECT_TRUE(f.resolved);
    EXPECT_EQ(b.m.strike_outcome, OutcomeMissed);
    EXPECT_EQ(b.m.announcement, "RED missed. Move closer or find an opening!");
    EXPECT_EQ(b.m.player.stamina, 95.0);
    EXPECT_EQ(b.m.cue, "Recovering: Body punch");
}

// The running technique's cue through its stages, rewritten whenever something else wrote
// the cue in between, also in a copied Match.
TEST(TechniqueCue, FollowsTheStageAndOtherWrites) {
    Bout b;
    b.apart(100.0);  // out of reach: the window stays open without a strike
    FighterState& f = b.running(true, FacePunch, 0.05);
    struct Case {
        const char* name;
        double elapsed;
        const char* other_write;  // written to the cue before the step, or nullptr
        const char* want;
    } cases[] = {
        {"preparing", 0.05, nullptr, "Preparing: Head punch"},
        {"still preparing", 0.06, nullptr, "Preparing: Head punch"},
        {"overwritten meanwhile", 0.07, "Something else", "Preparing: Head punch"},
        {"same text written meanwhile", 0.08, "Preparing: Head punch", "Preparing: Head punch"},
        {"executing", 0.2, nullptr, "Executing: Head punch"},
        {"cleared meanwhile", 0.21, "", "Executing: Head punch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.elapsed = c.elapsed;
        if (c.other_write) b.m.cue = c.other_write;
        // The copy is taken after the other write and before the step, so both matches face the
        // same stale cue. Each must repair it from its own contents; a record kept elsewhere of
        // what was last written would fail one of them.
        Match copy = b.m;
        step_fighter(b.m, true, b.shown);
        EXPECT_EQ(b.m.cue, c.want);
        step_fighter(copy, true, b.shown);
        EXPECT_EQ(copy.cue, c.want);
    }
    // The stage stays the same here, so a check that watched only for stage changes would keep the
    // old move's name.
    f.attack = BodyKick;  // another move in the same stage
    step_fighter(b.m, true, b.shown);
    EXPECT_EQ(b.m.cue, "Executing: Body kick");
}

TEST(TechniqueWindow, ReachScalesWithBodyAndReachScale) {
    // One unit of distance is 1.4 cm, and the 110 cm reach is multiplied by both the body scale
    // and the reach scale of the attacker. At 160 units the 224 cm distance is beyond even the
    // doubled reach of 220 cm.
    struct Case {
        double distance, body_scale, reach_scale;
        bool resolves;
    } cases[] = {
        {78.0, 1.0, 1.0, true},    // 109.2 cm
        {79.0, 1.0, 1.0, false},   // 110.6 cm
        {100.0, 1.3, 1.0, true},   // 143 cm reach
        {150.0, 1.0, 2.0, true},   // 220 cm reach against 210 cm
        {160.0, 1.0, 2.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        Bout b;
        b.apart(c.distance);
        FighterState& f = b.running(false, BodyPunch, 0.2);
        f.body_scale = c.body_scale;
        f.reach_scale = c.reach_scale;
        step_fighter(b.m, false, b.shown);
        EXPECT_EQ(f.resolved, c.resolves);
    }
}

// With the art contact test on, a strike in reach and in its window lands only where the
// art touches too: across distances, both answers occur and the step follows each.
TEST(TechniqueWindow, ArtContactTestMustAgree) {
    std::set<bool> seen;
    for (double apart = 20.0; apart <= 70.0; apart += 2.5) {
        SCOPED_TRACE(apart);
        Bout b;
        b.m.art_contact = true;
        b.apart(apart);
        FighterState& f = b.running(true, HeadKick, 0.2);
        // Reach is asserted at every distance, so where the strike does not resolve, the art test
        // alone held it back.
        ASSERT_TRUE(reaches(b.m, f));
        // The expected answer is taken before the step, because a strike that lands changes the
        // score and the state the test looks at.
        const bool touches = art_contact_test(b.m, b.shown, true, HeadKick);
        seen.insert(touches);
        step_fighter(b.m, true, b.shown);
        EXPECT_EQ(f.resolved, touches);
        EXPECT_EQ(b.m.player.score, touches ? 3 : 0);
    }
    // Without both answers the loop could pass while the art test had no influence at all.
    EXPECT_EQ(seen.size(), 2u) << "the distances never gave both answers";

    // A fighter without art never touches: the reach alone is not enough.
    Bout b;
    b.m.art_contact = true;
    b.apart(40.0);
    b.m.opponent = 40;
    FighterState& f = b.running(true, BodyPunch, 0.2);
    step_fighter(b.m, true, b.shown);
    EXPECT_FALSE(f.resolved);
}

TEST(TechniqueEnd, PlayerIsToldToFindAnOpening) {
    Bout b;
    // At 0.66 s the recovery is over. Marking the technique as resolved keeps the step from
    // judging a strike, so only the ending is seen.
    FighterState& f = b.running(true, BodyKick, 0.66);
    f.resolved = true;
    step_fighter(b.m, true, b.shown);
    EXPECT_FALSE(f.active);
    EXPECT_EQ(f.pose, -1);
    EXPECT_EQ(b.m.cue, "Ready. Find your next opening.");

    FighterState& cpu = b.running(false, BodyKick, 0.66);
    cpu.resolved = true;
    step_fighter(b.m, false, b.shown);
    EXPECT_FALSE(cpu.active);
    EXPECT_EQ(b.m.cue, "Ready. Find your next opening.");  // the CPU writes no cue
}

TEST(TechniqueEnd, GuardInRecoveryDropsTheFollowUpAndScoresTheCombination) {
    Bout b;
    // At 0.5 s the punch is still recovering, so the points are awarded before the technique has
    // run out. With the follow-up gone nothing more can be added, and the ruling opens a break
    // right away.
    FighterState& f = b.running(true, FacePunch, 0.5);
    f.resolved = true;
    f.combo = true;
    f.combo_points = 1;
    f.combo_move = FacePunch;
    f.queued = NoMove;  // the raised guard cancelled the rear-hand punch
    f.guard = 2;
    step_fighter(b.m, true, b.shown);
    EXPECT_FALSE(f.combo);
    EXPECT_EQ(f.combo_points, 0);
    EXPECT_EQ(b.m.player.score, 1);
    EXPECT_EQ(b.m.strike_outcome, OutcomeScored);
    EXPECT_EQ(b.m.announcement, "Aka, Jodan tsuki Yuko.");
    EXPECT_EQ(b.m.break_left, kBreakSeconds);
}

// Guarding and being down both cost the follow-up, but the first technique still ends normally:
// the queue is emptied and the player gets the usual ready cue, so no punch can start later on.
TEST(TechniqueEnd, FollowUpNeedsAnUnguardedStandingFighterInLivePlay) {
    struct Case {
        const char* name;
        void (*setup)(Match&);
    } cases[] = {
        {"guarding", [](Match& m) { m.player.guard = 1; }},
        {"down", [](Match& m) { m.player.down = 0.5; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bout b;
        FighterState& f = b.running(true, FacePunch, 0.66);
        f.resolved = true;
        f.queued = FacePunch;
        c.setup(b.m);
        step_fighter(b.m, true, b.shown);
        EXPECT_FALSE(f.active);
        EXPECT_EQ(f.queued, -1);
        EXPECT_EQ(b.m.cue, "Ready. Find your next opening.");
    }
}

// Through the step: a head guard raised in the first punch's recovery drops the rear-hand
// punch, and the combination scores what it has at once.
TEST(TechniqueEnd, CombinationThroughTheStepWithAndWithoutTheGuard) {
    for (bool guard_in_recovery : {false, true}) {
        SCOPED_TRACE(guard_in_recovery ? "guard raised" : "no guard");
        Bout b;
        b.apart(33.0);  // where a closing-in CPU wants to stand: it does not walk
        b.m.cpu_close_in = true;
        b.m.cpu_approach_timer = 100.0;
        b.m.cpu.busy = 100.0;  // and it does not attack
        start_combination(b.m, true, false);
        // A reference to the live fighter, so the conditions in the loop see the state that the
        // previous step left.
        const FighterState& p = b.m.player;
        bool follow_up_started = false;
        // The loop stops at the first ruling. The limit of 200 steps, a little over 3 s, only
        // keeps a bout without a ruling from hanging the test.
        for (int i = 0; i < 200 && b.m.rulings.empty(); ++i) {
            HeldInput held;
            // The key goes down only after the first punch has resolved and its execution is over.
            // Raised earlier in the grace, the guard would turn an open strike into a miss and
            // there would be nothing to score.
            held.head = guard_in_recovery && p.resolved && p.elapsed >= p.prep + p.exec;
            advance_bout(b.m, kStepSeconds, held, b.shown);
            // The follow-up is recognised by the rear hand and an empty queue while the
            // combination is still running; the first punch has lead_hand set and its successor
            // queued.
            if (p.active && !p.lead_hand && p.queued == -1 && p.combo) follow_up_started = true;
        }
        ASSERT_EQ(b.m.rulings.size(), 1u);
        EXPECT_EQ(follow_up_started, !guard_in_recovery);
        EXPECT_EQ(b.m.player.score, 1);
        EXPECT_EQ(b.m.rulings[0].move, FacePunch);
        // Each punch raises the serial once and so does the ruling on the combination: 1 + 1 = 2
        // with the guard, 2 + 1 = 3 without. The score is 1 either way, because the combination is
        // scored once and not per punch.
        EXPECT_EQ(b.m.strike_serial, guard_in_recovery ? 2u : 3u);
        EXPECT_EQ(b.m.strike_outcome, OutcomeScored);
        EXPECT_EQ(b.m.announcement, "Aka, Jodan tsuki Yuko.");
        EXPECT_FALSE(b.m.player.combo);
    }
}

// ---- The player's commands through the session.

struct SessionCase {
    GameSession s;
    // Puts the session straight into live play with neither break nor hold. Replacing the fighters
    // wipes their positions, so the marks must be set afterwards. The tick count of 40 gives the
    // display times in the stance case a known start.
    SessionCase() {
        Match& m = s.match();
        m.phase = PhaseFighting;
        m.break_left = 0.0;
        m.referee_hold = false;
        m.player = FighterState{};
        m.cpu = FighterState{};
        m.player.x = kPlayerMark;
        m.cpu.x = kCpuMark;
        s.display.fight_ticks = 40;
    }
};

TEST(PlayerActions, TechniqueCodesStartTheirMove) {
    // Codes 0 to 4 equal the move numbers, so the code can be compared with attack directly. The
    // move queued beforehand shows that a newly started technique discards an old follow-up.
    for (int32_t code = 0; code <= 4; ++code) {
        SCOPED_TRACE(code);
        SessionCase c;
        c.s.match().player.queued = HeadKick;
        c.s.submit_action(code);
        const FighterState& p = c.s.match().player;
        EXPECT_TRUE(p.active);
        EXPECT_EQ(p.attack, code);
        EXPECT_EQ(p.queued, -1);
        EXPECT_EQ(p.lead_hand, code == FacePunch);
        EXPECT_EQ(c.s.match().cue, std::string("Preparing: ") + std::string(move_display_name(code)));
    }
}

// Code 5 is the punch pair, opened by the lead hand, and code 6 goes from body kick to head kick.
// The second move waits in queued until the first one ends.
TEST(PlayerActions, CombinationCodes) {
    SessionCase punch;
    punch.s.submit_action(5);
    EXPECT_EQ(punch.s.match().player.attack, FacePunch);
    EXPECT_EQ(punch.s.match().player.queued, FacePunch);
    EXPECT_TRUE(punch.s.match().player.lead_hand);

    SessionCase kick;
    kick.s.submit_action(6);
    EXPECT_EQ(kick.s.match().player.attack, BodyKick);
    EXPECT_EQ(kick.s.match().player.queued, HeadKick);
}

// During a bout a switch locks the fighter for 0.25 s, while on the selection screen it costs
// nothing. The stance is kept both on the fighter and on the match, and the two must agree after
// each switch.
TEST(PlayerActions, StanceSwitch) {
    struct Case {
        const char* name;
        MatchPhase phase;
        bool start_right;
        double busy;
        const char* cue;
    } cases[] = {
        {"selection screen", PhaseSelection, false, 0.0, "Right foot forward"},
        {"in a bout", PhaseFighting, false, 0.25, "Right foot forward"},
        {"back to the left", PhaseFighting, true, 0.25, "Left foot forward"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SessionCase c;
        Match& m = c.s.match();
        m.phase = k.phase;
        m.player.right_lead = k.start_right;
        m.player.guard = 2;
        c.s.submit_action(7);
        EXPECT_EQ(m.player.right_lead, !k.start_right);
        EXPECT_EQ(m.player_right_lead, !k.start_right);
        EXPECT_EQ(m.player.guard, 0);
        EXPECT_DOUBLE_EQ(m.player.busy, k.busy);
        EXPECT_EQ(m.cue, k.cue);
        // The switch is shown for 15 ticks, from 40 to 55. The second entry stays 0 because only
        // the player changed stance.
        EXPECT_EQ(c.s.display.stance_switch_until[0], 55u);
        EXPECT_EQ(c.s.display.stance_switch_until[1], 0u);
    }
}

TEST(PlayerActions, PauseToggleKeepsTheClock) {
    SessionCase c;
    Match& m = c.s.match();
    m.remaining = 17.5;
    m.player.guard = 1;
    m.player.queued = FacePunch;
    // The CPU gets a queued move as well, since pausing must drop the follow-ups of both fighters
    // and not only the player's.
    m.cpu.queued = HeadKick;
    c.s.submit_action(8);
    EXPECT_EQ(m.phase, PhasePaused);
    EXPECT_EQ(m.player.guard, 0);
    EXPECT_EQ(m.player.queued, -1);
    EXPECT_EQ(m.cpu.queued, -1);
    c.s.submit_action(8);
    EXPECT_EQ(m.phase, PhaseFighting);
    EXPECT_EQ(m.remaining, 17.5);
}

TEST(PlayerActions, IgnoredCommandsChangeNothing) {
    struct Case {
        const char* name;
        int32_t action;
        void (*setup)(Match&);
    } cases[] = {
        {"code 9", 9, [](Match&) {}},
        {"code -1", -1, [](Match&) {}},
        {"technique while busy", 0, [](Match& m) { m.player.busy = 0.1; }},
        {"technique while down", 3, [](Match& m) { m.player.down = 0.4; }},
        {"technique while active", 2, [](Match& m) { m.player.active = true; }},
        {"technique in a break", 1, [](Match& m) { m.break_left = 1.0; }},
        {"technique while held", 4, [](Match& m) { m.referee_hold = true; }},
        {"technique while paused", 0, [](Match& m) { m.phase = PhasePaused; }},
        {"technique on selection", 0, [](Match& m) { m.phase = PhaseSelection; }},
        {"combination while busy", 5, [](Match& m) { m.player.busy = 0.1; }},
        {"combination on a downed opponent", 6, [](Match& m) { m.cpu.down = 1.0; }},
        {"combination after the bout", 5, [](Match& m) { m.phase = PhaseSeriesWon; }},
        {"stance while busy", 7, [](Match& m) { m.player.busy = 0.1; }},
        {"stance while active", 7, [](Match& m) { m.player.active = true; }},
        {"stance while down", 7, [](Match& m) { m.player.down = 0.2; }},
        {"stance in a break", 7, [](Match& m) { m.break_left = 1.0; }},
        {"stance while held", 7, [](Match& m) { m.referee_hold = true; }},
        {"stance in the preview", 7, [](Match& m) { m.phase = PhasePreview; }},
        {"pause on selection", 8, [](Match& m) { m.phase = PhaseSelection; }},
        {"pause after the bout", 8, [](Match& m) { m.phase = PhaseBoutWon; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SessionCase c;
        k.setup(c.s.match());
        // The digest is taken after the setup, so it already holds the blocking condition and any
        // difference comes from the command. The display's stance times are compared separately
        // beside it.
        const uint64_t before = c.s.digest();
        const auto stance_before = c.s.display.stance_switch_until;
        c.s.submit_action(k.action);
        EXPECT_EQ(c.s.digest(), before);
        EXPECT_EQ(c.s.display.stance_switch_until, stance_before);
    }
}

TEST(PlayerActions, HeldKeysPersistUntilTheNextCall) {
    SessionCase c;
    c.s.set_held(true, false, true, false);
    EXPECT_TRUE(c.s.held.left);
    EXPECT_FALSE(c.s.held.right);
    EXPECT_TRUE(c.s.held.head);
    EXPECT_FALSE(c.s.held.body);
    // Every key is flipped in the second call, which shows that a call replaces the whole set: a
    // key left out is released, not kept from before.
    c.s.set_held(false, true, false, true);
    EXPECT_FALSE(c.s.held.left);
    EXPECT_TRUE(c.s.held.right);
    EXPECT_FALSE(c.s.held.head);
    EXPECT_TRUE(c.s.held.body);
}

} // namespace
} // namespace Zelkor
