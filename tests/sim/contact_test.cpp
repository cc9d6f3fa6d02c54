/*
 * Checks how a strike is judged, from two bare fighters up to a whole bout. evaluate_strike is
 * given the contact answer and returns outcome and points while it updates the two fighters.
 * resolve_strike runs on a match and adds what surrounds the strike: announcements, warnings,
 * pending combinations, rulings and the CPU's timers. simultaneous_exchange handles both fighters
 * striking in the same step, and either awards both or refuses and leaves the scores, stamina and
 * running techniques as they were. Each case builds fresh fighters or a fresh bout, so no case
 * depends on the one before it.
 */
#include <gtest/gtest.h>

#include "sim/art_pose.hpp"
#include "sim/contact.hpp"
#include "sim/rules_fixture.hpp"
#include "sim/technique.hpp"

namespace Zelkor {
namespace {

using rules_testing::Bout;

// One strike and what it should leave behind. The `a_` fields belong to the attacker and the `d_`
// fields to the defender, whose stamina is not set and so starts at its default of 100.
struct EvalCase {
    const char* name;
    int32_t move;
    bool contact;
    double distance;   // ring units between the two
    double d_down;     // defender lying
    int32_t d_guard;
    double a_stamina;
    int32_t outcome;
    int32_t points;
    bool on_downed;
    double a_stamina_after;
    double d_stamina_after;
    int32_t hits;      // defender's hit_serial after
};

// Body hits cost the defender stamina by the attacker's power: 7 for the punch, 1.5 * 7 = 10.5 for
// the kick, and 2 * 7 = 14 for a punch on a downed opponent. A miss costs the attacker 5 for a
// punch, 8 for a body kick or sweep and 10 for a head kick. At 1.4 cm to the ring unit, 78 units
// are 109.2 cm and inside the reach, while 79 are 110.6 cm and outside it.
TEST(EvaluateStrike, Outcomes) {
    // Attacker power 7; a 110 cm reach covers 78 ring units.
    const EvalCase cases[] = {
        {"body punch scores a Yuko", BodyPunch, true, 40, 0, 0, 100, OutcomeScored, 1, false, 100, 93, 1},
        {"head punch costs no stamina", FacePunch, true, 40, 0, 0, 100, OutcomeScored, 1, false, 100, 100, 1},
        {"body kick scores a Wazari", BodyKick, true, 40, 0, 0, 100, OutcomeScored, 2, false, 100, 89.5, 1},
        {"head kick scores an Ippon", HeadKick, true, 40, 0, 0, 100, OutcomeScored, 3, false, 100, 100, 1},
        {"punch on a downed opponent", FacePunch, true, 40, 1.0, 0, 100, OutcomeScored, 3, true, 100, 86, 1},
        {"downed opponent cannot block", BodyPunch, true, 40, 1.0, 1, 100, OutcomeScored, 3, true, 100, 86, 1},
        {"kick on a downed opponent misses", BodyKick, true, 40, 1.0, 0, 100, OutcomeMissed, 0, false, 92, 100, 0},
        {"sweep on a downed opponent misses", Sweep, true, 40, 1.0, 0, 100, OutcomeMissed, 0, false, 92, 100, 0},
        {"head guard blocks head punch", FacePunch, true, 40, 0, 2, 100, OutcomeBlocked, 0, false, 100, 100, 0},
        {"head guard blocks head kick", HeadKick, true, 40, 0, 2, 100, OutcomeBlocked, 0, false, 100, 100, 0},
        {"body guard blocks body punch", BodyPunch, true, 40, 0, 1, 100, OutcomeBlocked, 0, false, 100, 100, 0},
        {"body guard blocks body kick", BodyKick, true, 40, 0, 1, 100, OutcomeBlocked, 0, false, 100, 100, 0},
        {"head guard leaves the body open", BodyPunch, true, 40, 0, 2, 100, OutcomeScored, 1, false, 100, 93, 1},
        {"body guard leaves the head open", HeadKick, true, 40, 0, 1, 100, OutcomeScored, 3, false, 100, 100, 1},
        {"nothing blocks a sweep", Sweep, true, 40, 0, 2, 100, OutcomeSwept, 0, false, 100, 100, 1},
        {"missed punch", BodyPunch, false, 40, 0, 0, 100, OutcomeMissed, 0, false, 95, 100, 0},
        {"missed body kick", BodyKick, false, 40, 0, 0, 100, OutcomeMissed, 0, false, 92, 100, 0},
        {"missed sweep", Sweep, false, 40, 0, 0, 100, OutcomeMissed, 0, false, 92, 100, 0},
        {"missed head kick", HeadKick, false, 40, 0, 0, 100, OutcomeMissed, 0, false, 90, 100, 0},
        {"miss cost stops at zero", HeadKick, false, 40, 0, 0, 3, OutcomeMissed, 0, false, 0, 100, 0},
        {"contact out of reach misses", BodyPunch, true, 79, 0, 0, 100, OutcomeMissed, 0, false, 95, 100, 0},
        {"edge of reach still hits", BodyPunch, true, 78, 0, 0, 100, OutcomeScored, 1, false, 100, 93, 1},
        {"no technique", GroundPunch, true, 40, 0, 0, 100, OutcomeNothing, 0, false, 100, 100, 0},
    };
    for (const EvalCase& c : cases) {
        SCOPED_TRACE(c.name);
        FighterState a, d;
        a.x = 300;
        d.x = 300 + c.distance;
        a.power = 7;
        a.stamina = c.a_stamina;
        d.down = c.d_down;
        d.guard = c.d_guard;
        // Contact is passed in, but the strike still has to be within reach, as the case at 79
        // units with contact true shows.
        const StrikeResult r = evaluate_strike(a, d, c.move, c.contact);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.points, c.points);
        EXPECT_EQ(r.on_downed, c.on_downed);
        // evaluate_strike books the points on the attacker itself, so a caller that wants to hold
        // them back has to deal with the score and both counters.
        EXPECT_EQ(a.score, c.points);
        EXPECT_EQ(a.ippons, c.points == 3 ? 1 : 0);
        EXPECT_EQ(a.wazaris, c.points == 2 ? 1 : 0);
        EXPECT_DOUBLE_EQ(a.stamina, c.a_stamina_after);
        EXPECT_DOUBLE_EQ(d.stamina, c.d_stamina_after);
        // The serial rises for scores and sweeps; a blocked or missed strike leaves it alone.
        EXPECT_EQ(d.hit_serial, c.hits);
    }
}

TEST(EvaluateStrike, DownedAttackerDoesNothing) {
    FighterState a, d;
    a.down = 0.3;
    d.x = 20;
    // Contact is true, so it is the attacker's own `down` that stops the strike. The outcome is
    // Nothing and not Missed, which is why no stamina is charged for a miss.
    const StrikeResult r = evaluate_strike(a, d, BodyPunch, true);
    EXPECT_EQ(r.outcome, OutcomeNothing);
    EXPECT_EQ(a.stamina, 100.0);
    EXPECT_EQ(d.hit_serial, 0);
}

TEST(EvaluateStrike, SweepGetUpLengthensWithFatigue) {
    struct Case {
        double stamina;
        double getup;
    } cases[] = {{100.0, 1.25}, {50.0, 1.25 * 1.25}, {0.0, 1.5 * 1.25}};
    // Getting up takes 1.25 s when fresh and up to half as long again when exhausted: at stamina
    // 50 the factor is 1.25, giving 1.5625 s, and at 0 it is 1.5, giving 1.875 s.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamina);
        FighterState a, d;
        d.x = 30;
        d.stamina = c.stamina;
        d.guard = 1;
        const StrikeResult r = evaluate_strike(a, d, Sweep, true);
        EXPECT_EQ(r.outcome, OutcomeSwept);
        EXPECT_DOUBLE_EQ(d.getup_time, c.getup);
        // `down` holds the lying time and the rise together: 0.9 s on the floor and then
        // `getup_time`, so a fresh fighter starts at 2.15.
        EXPECT_DOUBLE_EQ(d.down, c.getup + 0.9);
        EXPECT_EQ(d.guard, 0);
        EXPECT_DOUBLE_EQ(d.stamina, c.stamina);
    }
}

TEST(ResolveStrike, AnnouncesEachOutcomeWithTheStrikersColour) {
    struct Case {
        const char* name;
        bool is_player;
        bool player_aka;
        Move move;
        bool contact;
        int32_t d_guard;
        const char* announcement;
    } cases[] = {
        {"player missed as Aka", true, true, BodyPunch, false, 0, "RED missed. Move closer or find an opening!"},
        {"cpu missed as Ao", false, true, BodyPunch, false, 0, "BLUE missed. Move closer or find an opening!"},
        {"cpu blocked as Aka", false, false, HeadKick, true, 2, "RED attack blocked!"},
        {"player blocked as Ao", true, false, BodyKick, true, 1, "BLUE attack blocked!"},
        {"player sweeps", true, true, Sweep, true, 0, "RED sweeps! Follow with a punch for Ippon."},
        {"cpu scores as Aka", false, false, HeadKick, true, 0, "Aka, Jodan geri Ippon."},
    };
    // The striker is RED when `is_player` equals `player_aka`, so a CPU facing an Ao player is RED
    // too. Scores are called with Aka or Ao instead of the colour word.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bout b;
        b.apart(40.0);
        b.m.player_aka = c.player_aka;
        other(b.m, c.is_player).guard = c.d_guard;
        resolve_strike(b.m, c.is_player, c.move, c.contact);
        EXPECT_EQ(b.m.announcement, c.announcement);
        // Misses and blocks count as strikes here, just like sweeps and scores.
        EXPECT_EQ(b.m.strike_serial, 1u);
    }
}

TEST(ResolveStrike, PlayersSweepMakesTheCpuPause) {
    for (bool is_player : {true, false}) {
        SCOPED_TRACE(is_player);
        Bout b;
        b.apart(40.0);
        b.m.cpu_tell = HeadKick;
        b.m.cpu_attack_timer = 2.0;
        // The defender is caught early in a kick with another one queued and a combination open,
        // so the checks below can see the sweep cancel each of these.
        FighterState& d = b.running(!is_player, BodyKick, 0.05);
        d.queued = HeadKick;
        d.combo = true;
        resolve_strike(b.m, is_player, Sweep, true);
        EXPECT_EQ(b.m.strike_outcome, OutcomeSwept);
        EXPECT_FALSE(d.active);
        EXPECT_EQ(d.pose, -1);
        EXPECT_EQ(d.queued, -1);
        EXPECT_FALSE(d.combo);
        EXPECT_GT(d.down, 0.0);
        // When the player sweeps, the CPU's announced attack is dropped and its timer is set to
        // 0.8 whatever stood there. When the CPU is the one sweeping, its own tell and timer stay
        // untouched.
        EXPECT_EQ(b.m.cpu_tell, is_player ? -1 : HeadKick);
        EXPECT_EQ(b.m.cpu_attack_timer, is_player ? 0.8 : 2.0);
        EXPECT_EQ(b.m.break_left, 0.0);  // a sweep opens no break
        EXPECT_EQ(b.draws(), 0);
    }
}

// evaluate_strike calls such a kick a plain miss; the warning is added by resolve_strike. The
// strike serial stays at 0, so the foul is not counted as a strike.
TEST(ResolveStrike, KickOnADownedOpponentIsPenalised) {
    for (Move kick : {BodyKick, HeadKick}) {
        Bout b;
        b.apart(40.0);
        b.m.cpu.down = 1.0;
        resolve_strike(b.m, true, kick, true);
        EXPECT_EQ(b.m.player.warnings, 1);
        EXPECT_EQ(b.m.warning_reason, "Kicking a downed opponent");
        EXPECT_EQ(b.m.cue, "Kicking a downed opponent - warning");
        EXPECT_EQ(b.m.strike_serial, 0u);
        EXPECT_EQ(b.m.player.score, 0);
    }
}

TEST(ResolveStrike, PunchOnADownedOpponentIsABonusIppon) {
    Bout b;
    b.apart(40.0);
    b.m.round = 2;
    b.m.cpu.down = 1.0;
    resolve_strike(b.m, true, BodyPunch, true);
    EXPECT_EQ(b.m.player.score, 3);
    // This already includes the threefold bonus, so the same Ippon is worth 1800 without it.
    EXPECT_EQ(b.m.run_score, 5400);
    EXPECT_EQ(b.m.announcement, "Aka, Chudan tsuki Ippon. Sweep combo! 3x run bonus.");
    ASSERT_EQ(b.m.rulings.size(), 1u);
    EXPECT_TRUE(b.m.rulings[0].bonus);
}

// A defender with points pending from a combination gets them when the incoming strike would land,
// and that strike then scores nothing. If his guard stops the strike, nothing interrupts him and
// the combination stays open. Guard 1 covers the body, the level of the punch used here.
TEST(ResolveStrike, DefendersPendingCombinationLandsFirst) {
    struct Case {
        const char* name;
        int32_t d_guard;
        bool flushed;
    } cases[] = {
        {"unguarded defender scores his combination", 0, true},
        {"guard on the strike's level keeps it pending", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bout b;
        b.apart(40.0);
        b.m.cpu.combo = true;
        b.m.cpu.combo_points = 2;
        b.m.cpu.combo_move = BodyKick;
        b.m.cpu.guard = c.d_guard;
        resolve_strike(b.m, true, BodyPunch, true);
        if (c.flushed) {
            EXPECT_EQ(b.m.cpu.score, 2);
            EXPECT_EQ(b.m.player.score, 0);
            EXPECT_EQ(b.m.announcement, "Ao, Chudan geri Wazari.");
            EXPECT_FALSE(b.m.cpu.combo);
        } else {
            EXPECT_EQ(b.m.cpu.score, 0);
            EXPECT_EQ(b.m.strike_outcome, OutcomeBlocked);
            EXPECT_TRUE(b.m.cpu.combo);
        }
    }
}

// While the striker's combination is open, a hit is kept as pending points and not awarded. The
// pending pair of points and move is replaced when the new hit is worth more: 3 beats 2, but 1
// against 2 changes nothing.
TEST(ResolveStrike, HitsInsideACombinationKeepTheBestPending) {
    struct Case {
        const char* name;
        int32_t pending;
        Move pending_move;
        Move move;
        int32_t best;
        int32_t best_move;
    } cases[] = {
        {"first hit", 0, NoMove, FacePunch, 1, FacePunch},
        {"better hit replaces", 2, BodyKick, HeadKick, 3, HeadKick},
        {"weaker hit leaves the best", 2, BodyKick, FacePunch, 2, BodyKick},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bout b;
        b.apart(40.0);
        b.m.player.combo = true;
        b.m.player.combo_points = c.pending;
        b.m.player.combo_move = c.pending_move;
        resolve_strike(b.m, true, c.move, true);
        EXPECT_EQ(b.m.strike_outcome, OutcomeComboScored);
        EXPECT_EQ(b.m.player.score, 0);
        // A head kick judged by evaluate_strike alone raises the score and the Ippon count, so
        // resolve_strike must leave neither behind while the points are pending.
        EXPECT_EQ(b.m.player.ippons, 0);
        EXPECT_EQ(b.m.player.wazaris, 0);
        EXPECT_EQ(b.m.player.combo_points, c.best);
        EXPECT_EQ(b.m.player.combo_move, c.best_move);
        // The hit itself still shows on the defender, although its points are held back.
        EXPECT_EQ(b.m.cpu.hit_serial, 1);
        EXPECT_EQ(b.m.announcement, "RED combo connected; finishing the combination.");
        EXPECT_TRUE(b.m.rulings.empty());
        EXPECT_EQ(b.m.break_left, 0.0);
        EXPECT_EQ(b.draws(), 0);
    }
}

TEST(ResolveStrike, NothingOutsideLivePlay) {
    struct Case {
        const char* name;
        void (*setup)(Match&);
    } cases[] = {
        {"paused", [](Match& m) { m.phase = PhasePaused; }},
        {"held", [](Match& m) { m.referee_hold = true; }},
        {"break", [](Match& m) { m.break_left = 0.4; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bout b;
        b.apart(40.0);
        c.setup(b.m);
        // This head kick would score an Ippon in live play, so the state set up by the case is the
        // one thing that can stop it.
        resolve_strike(b.m, true, HeadKick, true);
        EXPECT_EQ(b.m.strike_serial, 0u);
        EXPECT_EQ(b.m.player.score, 0);
        EXPECT_EQ(b.m.cpu.hit_serial, 0);
        EXPECT_EQ(b.m.announcement, "");
    }
}

// ---- Simultaneous exchange: both in their windows in the same step.

struct Exchange : Bout {
    // At 0.2 s both techniques are inside their contact windows, which end at 0.34 s. The tests
    // below change one thing at a time from this state, in which the exchange succeeds.
    Exchange() {
        apart(40.0);
        running(true, BodyPunch, 0.2);
        running(false, BodyKick, 0.2);
    }
};

TEST(SimultaneousExchange, BothScoreSideBySideWithoutSenshu) {
    Exchange b;
    ASSERT_TRUE(simultaneous_exchange(b.m, b.shown));
    EXPECT_EQ(b.m.player.score, 1);
    EXPECT_EQ(b.m.cpu.score, 2);
    EXPECT_EQ(b.m.cpu.wazaris, 1);
    // The defender loses 1.5 * 10 = 15 to the body kick, and the CPU loses 10 to the body punch.
    EXPECT_DOUBLE_EQ(b.m.player.stamina, 85.0);  // body kick of power 10
    EXPECT_DOUBLE_EQ(b.m.cpu.stamina, 90.0);
    EXPECT_EQ(b.m.player.hit_serial, 1);
    EXPECT_EQ(b.m.cpu.hit_serial, 1);
    // Both techniques must be finished off together, or one of them could land again in a later
    // step.
    for (const FighterState* f : {&b.m.player, &b.m.cpu}) {
        EXPECT_FALSE(f->active);
        EXPECT_TRUE(f->resolved);
    }
    ASSERT_EQ(b.m.rulings.size(), 2u);
    EXPECT_TRUE(b.m.rulings[0].scorer_is_player);
    EXPECT_EQ(b.m.rulings[0].move, BodyPunch);
    EXPECT_FALSE(b.m.rulings[1].scorer_is_player);
    EXPECT_EQ(b.m.rulings[1].points, 2);
    EXPECT_EQ(b.m.senshu, kNobody);
    EXPECT_FALSE(b.m.simultaneous);
    EXPECT_TRUE(b.m.judge_signals_shown);
    // Two strikes landed, but the exchange counts as a single one.
    EXPECT_EQ(b.m.strike_serial, 1u);
    EXPECT_EQ(b.m.strike_outcome, OutcomeScored);
    EXPECT_EQ(b.m.break_left, kBreakSeconds);
    EXPECT_EQ(b.m.run_score, 100);
    EXPECT_EQ(b.m.announcement, "Ao, Chudan geri Wazari.");  // the CPU's award is the last
    EXPECT_EQ(b.draws(), 3);
    EXPECT_EQ(b.m.phase, PhaseFighting);
}

TEST(SimultaneousExchange, PendingCombinationPointsCountWhenLarger) {
    Exchange b;
    b.m.player.combo = true;
    b.m.player.combo_points = 2;
    b.m.player.combo_move = BodyKick;
    ASSERT_TRUE(simultaneous_exchange(b.m, b.shown));
    // The larger value counts and not the sum: 2 pending against 1 for the fresh punch gives 2,
    // not 3. The ruling then names the move that earned the pending points, the body kick, not the
    // punch that has just landed.
    EXPECT_EQ(b.m.player.score, 2);
    EXPECT_EQ(b.m.player.wazaris, 1);
    ASSERT_EQ(b.m.rulings.size(), 2u);
    EXPECT_EQ(b.m.rulings[0].points, 2);
    EXPECT_EQ(b.m.rulings[0].move, BodyKick);
}

TEST(SimultaneousExchange, EightPointLeadEndsTheBout) {
    Exchange b;
    // The awards make it 10 to 2, a lead of exactly eight, so reaching eight is enough.
    b.m.player.score = 9;
    ASSERT_TRUE(simultaneous_exchange(b.m, b.shown));
    EXPECT_EQ(b.m.phase, PhaseDecided);
    EXPECT_EQ(b.m.winner, kPlayer);
    EXPECT_EQ(b.m.cue, "Eight-point lead!");
    EXPECT_EQ(b.draws(), 3);
}

// A raised guard refuses the exchange even on the wrong level: guard 2 covers the head, yet it
// refuses although both strikes go to the body. For reach, 50 cm is about 35.7 ring units, short
// of the 40 between the fighters. The CPU is refused at 0.341 s, just past its window, because it
// has no grace time.
TEST(SimultaneousExchange, RefusedUnlessBothStrikesLand) {
    struct Case {
        const char* name;
        void (*setup)(Match&);
    } cases[] = {
        {"player sweeps", [](Match& m) { m.player.attack = Sweep; }},
        {"cpu sweeps", [](Match& m) { m.cpu.attack = Sweep; }},
        {"player guards", [](Match& m) { m.player.guard = 2; }},
        {"cpu guards", [](Match& m) { m.cpu.guard = 2; }},
        {"cpu blocks the player's level", [](Match& m) { m.cpu.guard = 1; }},
        {"player already resolved", [](Match& m) { m.player.resolved = true; }},
        {"cpu idle", [](Match& m) { m.cpu.active = false; }},
        {"player still preparing", [](Match& m) { m.player.elapsed = 0.1; }},
        {"cpu past its window", [](Match& m) { m.cpu.elapsed = 0.341; }},
        {"player out of reach", [](Match& m) { m.player.reach = 50.0; }},
        {"cpu out of reach", [](Match& m) { m.cpu.reach = 50.0; }},
        {"someone down", [](Match& m) { m.cpu.down = 0.1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exchange b;
        c.setup(b.m);
        // The copies are taken after the setup, which changes the fighters itself; what is
        // compared is the effect of the refused call alone.
        const FighterState player = b.m.player, cpu = b.m.cpu;
        EXPECT_FALSE(simultaneous_exchange(b.m, b.shown));
        EXPECT_EQ(b.m.player.score, player.score);
        EXPECT_EQ(b.m.cpu.score, cpu.score);
        EXPECT_EQ(b.m.player.stamina, player.stamina);
        EXPECT_EQ(b.m.cpu.stamina, cpu.stamina);
        EXPECT_EQ(b.m.player.active, player.active);
        EXPECT_EQ(b.m.cpu.active, cpu.active);
        EXPECT_EQ(b.m.strike_serial, 0u);
        EXPECT_EQ(b.draws(), 0);
    }
}

TEST(SimultaneousExchange, PlayersGraceCountsInTheExchange) {
    Exchange b;
    // This is 0.05 s past the end of the window, inside the player's grace of at most 0.06 s.
    b.m.player.elapsed = 0.34 + 0.05;
    EXPECT_TRUE(simultaneous_exchange(b.m, b.shown));
}

// With the art contact test on, the exchange needs both strikes to touch by the art: across
// distances where the reach covers both, one side touching alone occurs and is no exchange.
TEST(SimultaneousExchange, ArtContactTestDecidesEachSide) {
    // Without this flag the loop could pass with both sides agreeing at every distance, and would
    // not show that each strike is tested separately.
    bool one_side_alone = false;
    for (double apart = 20.0; apart <= 70.0; apart += 2.5) {
        SCOPED_TRACE(apart);
        Exchange b;
        b.m.art_contact = true;
        b.apart(apart);
        // Both contact tests have to run before the exchange, because a successful exchange ends
        // the techniques they look at.
        const bool player = art_contact_test(b.m, b.shown, true, BodyPunch);
        const bool cpu = art_contact_test(b.m, b.shown, false, BodyKick);
        one_side_alone |= player != cpu;
        EXPECT_EQ(simultaneous_exchange(b.m, b.shown), player && cpu);
        EXPECT_EQ(b.m.strike_serial, player && cpu ? 1u : 0u);
    }
    EXPECT_TRUE(one_side_alone) << "no distance had one strike touch and not the other";
}

} // namespace
} // namespace Zelkor
