/*
 * Steps a bout forward by a fixed time and checks what each step does to the match. Most cases
 * write a situation straight into the Match fields, call run, which passes the held keys and step
 * length to advance_bout, and then read the same Match back. Steps within a case therefore build
 * on each other, while gtest gives each case a new fixture and so a new GameSession. A few cases
 * leave the step out and call the random stream, the progress and stamina formulas or the timers
 * directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>

#include "data/assert.hpp"
#include "host/session.hpp"
#include "sim/match.hpp"
#include "support/rng.hpp"

namespace Zelkor {
namespace {

using testing::draws_between;
using testing::state_before_draw;

// A live bout with the CPU kept out of the way, so a case sees only what it sets up.
struct StepFixture : ::testing::Test {
    GameSession s;
    Match& m = s.match();

    // At 1e9 seconds these timers cannot run out within a case, so no CPU decision timed by them
    // moves a fighter or the random state unnoticed.
    void SetUp() override {
        m.cpu_attack_timer = 1e9;
        m.cpu_approach_timer = 1e9;
        m.cpu_guard_timer = 1e9;
        m.cpu_close_in = true;
    }
    void run(const HeldInput& held = {}, double dt = kStepSeconds) { advance_bout(m, dt, held, s.display); }
};

// From state 1 the recurrence gives 1 * 1664525 + 1013904223 = 1015568748. The returned value is
// the new state times 2^-32, which keeps it below 1.
TEST(Random, LcgMatchesTheRecurrence) {
    RandomStream r{1};
    EXPECT_DOUBLE_EQ(draw(r), 1015568748.0 * 2.3283064365386963e-10);
    EXPECT_EQ(r.state, 1015568748u);
    // The largest state overflows the product. Both the stream and the expected value wrap modulo
    // 2^32, as unsigned 32-bit arithmetic does.
    r.state = 0xFFFFFFFFu;
    draw(r);
    EXPECT_EQ(r.state, 0xFFFFFFFFu * 1664525u + 1013904223u);
    r.state = state_before_draw(0.5);
    EXPECT_EQ(draw(r), 0.5);
}

TEST(FighterRoutines, ProgressCoversThePhases) {
    FighterState f;
    f.prep = 0.1; f.exec = 0.2; f.recovery = 0.4;
    // Preparation covers progress 0 to 0.2, execution 0.2 to 0.7 and recovery 0.7 to 1, whatever
    // their lengths in seconds. At 0.5 s half of the 0.4 s recovery has passed, so progress is 0.7
    // + 0.5 * 0.3 = 0.85; past the end it stays at 1.
    struct Case { double t, progress; } cases[] = {
        {0.0, 0.0}, {0.05, 0.1}, {0.1, 0.2}, {0.2, 0.45}, {0.3, 0.7}, {0.5, 0.85}, {0.7, 1.0}, {9.0, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        f.elapsed = c.t;
        EXPECT_NEAR(technique_progress(f), c.progress, 1e-12);
    }
}

TEST(FighterRoutines, StaminaRatioAndFactor) {
    FighterState f;
    // The ratio is clamped to 0..1, so overfull or negative stamina cannot push the factor outside
    // 0.6 to 1. A maximum of 0 counts as exhausted instead of dividing by zero.
    struct Case { double stamina, max, ratio; } cases[] = {
        {100, 100, 1.0}, {50, 100, 0.5}, {0, 100, 0.0}, {150, 100, 1.0}, {-5, 100, 0.0}, {10, 0, 0.0}};
    for (const Case& c : cases) {
        f.stamina = c.stamina;
        f.stamina_max = c.max;
        EXPECT_DOUBLE_EQ(stamina_ratio(f), c.ratio);
        EXPECT_DOUBLE_EQ(stamina_factor(f), 0.6 + 0.4 * c.ratio);
    }
}

TEST(FighterRoutines, TimersClampAndClearThePose) {
    FighterState f;
    // The pose timer and the lock-out are both shorter than one step of 1/60 s, so they must stop
    // at 0 instead of going negative. The pose drops to -1 in the same step that ends its timer.
    f.pose = HeadKick; f.pose_timer = 0.01; f.down = 0.5; f.busy = 0.005;
    update_timers(f, kStepSeconds);
    EXPECT_EQ(f.pose_timer, 0.0);
    EXPECT_EQ(f.pose, -1);
    EXPECT_EQ(f.busy, 0.0);
    EXPECT_DOUBLE_EQ(f.down, 0.5 - kStepSeconds);
}

// Every timer counts down to the bits of max(t - dt, 0), signed zeros and NaN included.
TEST(FighterRoutines, TimersCountDownBitForBit) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double t : {0.0, -0.0, nan, 1e-300, 0.01, 5.0, -2.0, inf}) {
        for (const double dt : {kStepSeconds, 1e-300, 0.0, -0.0, -1.0, nan, inf}) {
            SCOPED_TRACE(::testing::Message() << "t " << t << " dt " << dt);
            FighterState f;
            f.pose_timer = f.down = f.busy = t;
            update_timers(f, dt);
            // std::max returns its first argument unless that one is smaller, so a NaN or -0.0
            // from the subtraction survives; with the arguments swapped both would turn into 0.0.
            // The bits are compared because == finds NaN unequal to itself and -0.0 equal to 0.0.
            const uint64_t want = std::bit_cast<uint64_t>(std::max(t - dt, 0.0));
            EXPECT_EQ(std::bit_cast<uint64_t>(f.pose_timer), want);
            EXPECT_EQ(std::bit_cast<uint64_t>(f.down), want);
            EXPECT_EQ(std::bit_cast<uint64_t>(f.busy), want);
        }
    }
}

TEST_F(StepFixture, NonPositiveStepChangesNothing) {
    for (double dt : {0.0, -kStepSeconds, -1.0}) {
        const uint64_t before = s.digest();
        // The right key is held so that a step that did run would show up as movement in the
        // digest.
        run({false, true, false, false}, dt);
        EXPECT_EQ(s.digest(), before) << dt;
    }
}

// The builds that check preconditions (debug, sanitizer, fuzz) must really stop at a broken one.
TEST_F(StepFixture, LiveStepOutsideLivePlayStopsWhereAssertionsAreOn) {
#ifdef ZELKOR_ASSERTIONS
    // The threadsafe style starts the test program afresh for the dying child instead of
    // continuing from a bare fork. The running break set below is what breaks the precondition.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    m.break_left = 1.0;
    EXPECT_DEATH(advance_live(m, kStepSeconds, HeldInput{}, s.display), "advance_live is the step of live play only");
#else
    GTEST_SKIP() << "assertions are off in this build";
#endif
}

TEST_F(StepFixture, ClockStandsWhenNotFighting) {
    // A resolved technique still plays out; an unresolved one stays frozen.
    m.player.active = true; m.player.resolved = true; m.player.pose = FacePunch;
    m.player.prep = 0.01; m.player.exec = 0.01; m.player.recovery = 0.01; m.player.elapsed = 0.02;
    m.cpu.active = true; m.cpu.resolved = false; m.cpu.elapsed = 0.05;
    for (MatchPhase phase : {PhasePaused, PhaseBoutWon, PhaseSeriesLost, PhaseSeriesWon}) {
        SCOPED_TRACE(phase);
        m.phase = phase;
        const double remaining = m.remaining;
        run();
        EXPECT_EQ(m.remaining, remaining);
        EXPECT_EQ(m.cpu.elapsed, 0.05);
    }
    EXPECT_FALSE(m.player.active);
    EXPECT_EQ(m.player.pose, -1);
    EXPECT_TRUE(m.cpu.active);

    m.phase = PhaseFighting;
    // The phase alone does not start the clock: a referee's hold stops it during fighting too.
    m.referee_hold = true;
    const double remaining = m.remaining;
    run();
    EXPECT_EQ(m.remaining, remaining);
}

TEST_F(StepFixture, BreakEndsOnTheMarks) {
    // Two steps leave half a step of break, so the fighters still stand where they were put. The
    // third ends the break at exactly 0 and moves them to the marks, and no step of the three
    // takes time off the clock.
    m.break_left = 2.5 * kStepSeconds;
    m.player.x = 400; m.cpu.x = 500;
    const double remaining = m.remaining;
    run();
    run();
    EXPECT_EQ(m.remaining, remaining);
    EXPECT_EQ(m.player.x, 400);
    run();
    EXPECT_EQ(m.break_left, 0.0);
    EXPECT_EQ(m.player.x, 295.0);
    EXPECT_EQ(m.cpu.x, 545.0);
    EXPECT_EQ(m.announcement, "Tsukite Hajime!");
    EXPECT_EQ(m.cue, "Find your next opening.");
    EXPECT_EQ(m.remaining, remaining);
}

TEST_F(StepFixture, AtoShibarakuFromTheFirstStepAtFifteenSeconds) {
    // After one step 15 s plus half a step remain, so the flag is still off; the second step goes
    // below 15 s and sets it.
    m.remaining = 15.0 + 1.5 * kStepSeconds;
    run();
    EXPECT_FALSE(m.ato_shibaraku);
    run();
    EXPECT_LE(m.remaining, 15.0);
    EXPECT_TRUE(m.ato_shibaraku);
    m.remaining = 20.0;  // it stays for the rest of the bout
    run();
    EXPECT_TRUE(m.ato_shibaraku);
}

TEST_F(StepFixture, ClockRunsDownToTimeUp) {
    int steps = 0;
    // The cap of 2000 ends the loop should the clock never run out. A 30 s bout at 60 steps a
    // second takes 1800 steps, give or take one because the step length is a rounded fraction.
    while (m.phase == PhaseFighting && steps < 2000) {
        run();
        ++steps;
    }
    EXPECT_EQ(m.remaining, 0.0);
    EXPECT_NE(m.phase, PhaseFighting);
    EXPECT_NEAR(steps, 1800, 1);
}

TEST_F(StepFixture, TimeUpTieGoesToSenshuWithoutADraw) {
    m.player.score = 3; m.cpu.score = 3; m.senshu = kCpu;
    // Half a step of time makes the very next step the last. An unchanged random state then shows
    // that senshu settled the tie before any draw.
    m.remaining = kStepSeconds / 2;
    const uint32_t state = s.match().random.state;
    run();
    EXPECT_EQ(m.winner, kCpu);
    EXPECT_EQ(s.match().random.state, state);
}

TEST_F(StepFixture, TimeUpAllEqualIsTheJudgesDraw) {
    // With scores and ippons equal, a draw below 0.5 gives the bout to the player and 0.5 itself
    // to the CPU. The session is new for each case because the step ends the bout.
    struct Case { double r; int32_t winner; } cases[] = {{0.4999999, kPlayer}, {0.5, kCpu}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        GameSession fresh;
        Match& mm = fresh.match();
        mm.player.score = mm.cpu.score = 3;
        mm.player.ippons = mm.cpu.ippons = 1;
        mm.remaining = kStepSeconds / 2;
        mm.cpu_attack_timer = mm.cpu_approach_timer = 1e9;
        fresh.match().random.state = state_before_draw(c.r);
        const uint32_t before = fresh.match().random.state;
        advance_bout(mm, kStepSeconds, {}, fresh.display);
        EXPECT_EQ(mm.winner, c.winner);
        EXPECT_EQ(draws_between(before, fresh.match().random.state), 1);
    }
}

TEST_F(StepFixture, PlayerWalksByTheHeldKeys) {
    struct Case {
        const char* name; bool aka; HeldInput held; double stamina; double dx;
    } cases[] = {
        {"aka right", true, {false, true, false, false}, 100, 190.0 / 60},
        {"aka left", true, {true, false, false, false}, 100, -190.0 / 60},
        {"both keys", true, {true, true, false, false}, 100, 0},
        {"head guard", true, {false, true, true, false}, 100, 90.0 / 60},
        {"body guard", true, {false, true, false, true}, 100, 90.0 / 60},
        {"exhausted", true, {false, true, false, false}, 0, 0.6 * 190.0 / 60},
        {"ao left", false, {true, false, false, false}, 100, 190.0 / 60},
    };
    // A free walk covers 190 units a second, about 3.17 a step, and a raised guard cuts that to
    // 90. Zero stamina applies the factor 0.6, which gives 1.9 a step. For ao the direction is
    // mirrored, so the left key raises x.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m.player_aka = c.aka;
        m.player.x = 300; m.cpu.x = 545;
        m.player.stamina = c.stamina;
        m.player.active = false; m.player.busy = 0;
        run(c.held);
        EXPECT_NEAR(m.player.x, 300 + c.dx, 1e-9);
    }
}

TEST_F(StepFixture, WalkingStopsAtTheMinimumGap) {
    EXPECT_DOUBLE_EQ(min_gap(m), 42.0 / 1.4);
    // The gap is 31 and a full step would leave about 27.8, so the walk is cut short at 30.
    m.player.x = 514; m.cpu.x = 545;
    run({false, true, false, false});
    EXPECT_DOUBLE_EQ(m.player.x, 545 - 30.0);
}

// The step keeps the gap from the last set-up (reset_to_marks): new body scales take effect there,
// for a player who walks and for one who stands.
TEST_F(StepFixture, TheGapFollowsTheBodyScalesFromTheSetUp) {
    for (const bool walks : {true, false}) {
        m.player.body_scale = 1.5;
        m.cpu.body_scale = 0.5;
        // As a set-up ends.
        reset_to_marks(m);
        rebuild_bout_cache(m);
        // The gap is (25.5 + 8.5 + 8) / 1.4 = 30, but the fighters are placed 25 apart. The step
        // must therefore move the player back to 515 even when no key is held.
        const double gap = (1.5 * 17.0 + 0.5 * 17.0 + 8.0) / 1.4;
        m.player.x = 520; m.cpu.x = 545;
        run({false, walks, false, false});
        EXPECT_DOUBLE_EQ(m.player.x, 545 - gap) << "walks " << walks;
    }
}

TEST_F(StepFixture, WalkingOutOfTheRingIsRefusedAndPenalised) {
    m.player.x = 86;
    run({true, false, false, false});
    EXPECT_EQ(m.player.x, 86);
    EXPECT_EQ(m.player.warnings, 1);
    EXPECT_EQ(m.warning_reason, "Out of bounds");
}

TEST_F(StepFixture, KnockDownCancelsTheRunningTechnique) {
    m.cpu.active = true; m.cpu.resolved = false; m.cpu.pose = BodyKick; m.cpu.queued = HeadKick;
    m.cpu.prep = 0.2; m.cpu.exec = 0.3; m.cpu.recovery = 0.4;
    m.cpu.down = 1.0;
    run();
    EXPECT_FALSE(m.cpu.active);
    EXPECT_EQ(m.cpu.pose, -1);
    EXPECT_EQ(m.cpu.queued, -1);
}

TEST_F(StepFixture, GuardFromHeldKeys) {
    m.player.queued = FacePunch;
    run({false, false, true, true});
    EXPECT_EQ(m.player.guard, 2);  // head wins over body
    EXPECT_EQ(m.player.queued, -1);
    run({false, false, false, true});
    EXPECT_EQ(m.player.guard, 1);
    // No guard during the player's own preparation and execution.
    m.player.active = true; m.player.resolved = true;
    // One step takes elapsed from 0.1 to about 0.117, still inside the 0.2 s preparation. The head
    // key is then ignored, and the queued follow-up, which a raised guard would have dropped,
    // stays.
    m.player.prep = 0.2; m.player.exec = 0.2; m.player.recovery = 0.5; m.player.elapsed = 0.1;
    m.player.queued = FacePunch;
    run({false, false, true, false});
    EXPECT_EQ(m.player.guard, 0);
    EXPECT_EQ(m.player.queued, 1);
}

TEST_F(StepFixture, ResetToMarksKeepsScoresAndStance) {
    m.player.score = 4; m.cpu.warnings = 2; m.player.stamina = 40; m.player.right_lead = true;
    m.player.guard = 2; m.player.active = true; m.player.resolved = false; m.player.combo = true;
    m.cpu_tell = HeadKick; m.signal_points = 2; m.judge_signals_shown = true; m.round = 3;
    m.cpu_interval_scale = 1.6;
    reset_to_marks(m);
    EXPECT_EQ(m.player.score, 4);
    EXPECT_EQ(m.cpu.warnings, 2);
    EXPECT_EQ(m.player.stamina, 40);
    EXPECT_TRUE(m.player.right_lead);
    EXPECT_EQ(m.player.guard, 0);
    EXPECT_FALSE(m.player.active);
    EXPECT_TRUE(m.player.resolved);
    EXPECT_FALSE(m.player.combo);
    EXPECT_EQ(m.cpu_tell, -1);
    EXPECT_EQ(m.signal_points, 0);
    EXPECT_FALSE(m.judge_signals_shown);
    // The fixture left this timer and the next at 1e9 and cpu_close_in true, so the values here
    // can come only from the reset.
    EXPECT_DOUBLE_EQ(m.cpu_attack_timer, 1.346);
    EXPECT_EQ(m.cpu_approach_timer, 0.7);
    EXPECT_FALSE(m.cpu_close_in);
}

}  // namespace
}  // namespace Zelkor
