/*
 * Checks the computer-controlled fighter in three layers: the tuning numbers worked out from a
 * Match, the copy of them kept per bout, and the decision and walk steps that use them. The cache
 * tests alter a session, then compare the kept values with a new computation. The fixture tests
 * instead hand a fixed tuning to cpu_decision_step and cpu_walk_step, place the fighters and
 * timers by hand, and run single steps or short loops. Where a step uses chance, the random state
 * is read before and after it, so the number of draws is checked along with the result.
 */
#include <gtest/gtest.h>

#include "host/session.hpp"
#include "sim/cpu.hpp"
#include "sim/technique.hpp"
#include "data/timing.hpp"
#include <algorithm>
#include <bit>
#include "support/rng.hpp"

namespace Zelkor {
namespace {

using testing::draws_between;
using testing::state_before_draw;

TEST(CpuDifficultyTable, RowsForTheIndicesThatOccur) {
    // From 1 to 8 each index adds 10 to the walk speed and takes off 0.045, 0.025 and 0.07. At 9
    // the limits begin to bite: speed stops at 180 instead of 185 and drop at 0.06 instead of
    // 0.05. Index 30 shows the floors of 0.25 and 0.4 for the two intervals, and 0 gives the same
    // row as 1.
    struct Row { int n; double walk, interval, drop, guard; } rows[] = {
        {1, 105, 0.65, 0.25, 1.1},   {2, 115, 0.605, 0.225, 1.03}, {3, 125, 0.56, 0.2, 0.96},
        {4, 135, 0.515, 0.175, 0.89}, {5, 145, 0.47, 0.15, 0.82},  {6, 155, 0.425, 0.125, 0.75},
        {7, 165, 0.38, 0.1, 0.68},   {8, 175, 0.335, 0.075, 0.61}, {9, 180, 0.29, 0.06, 0.54},
        {0, 105, 0.65, 0.25, 1.1},   {30, 180, 0.25, 0.06, 0.4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.n);
        const CpuDifficulty d = cpu_difficulty(r.n);
        EXPECT_NEAR(d.walk_speed, r.walk, 1e-12);
        EXPECT_NEAR(d.attack_interval, r.interval, 1e-12);
        EXPECT_NEAR(d.guard_drop, r.drop, 1e-12);
        EXPECT_NEAR(d.guard_interval, r.guard, 1e-12);
    }
}

// The per-bout values equal a fresh computation bit for bit.
void expect_fresh_cache(const Match& m) {
    const CpuTuning want = cpu_tuning(m);
    const CpuTuning got = bout_cpu_tuning(m);
    // Comparing bits is stricter than comparing doubles: 0.0 equals -0.0 as a double but not as a
    // bit pattern, so a lost sign would show here.
    EXPECT_EQ(std::bit_cast<uint64_t>(got.speed), std::bit_cast<uint64_t>(want.speed));
    EXPECT_EQ(std::bit_cast<uint64_t>(got.interval), std::bit_cast<uint64_t>(want.interval));
    EXPECT_EQ(std::bit_cast<uint64_t>(got.drop), std::bit_cast<uint64_t>(want.drop));
    EXPECT_EQ(std::bit_cast<uint64_t>(got.guard_every), std::bit_cast<uint64_t>(want.guard_every));
    EXPECT_EQ(std::bit_cast<uint64_t>(cpu_body_punch_reach(m)),
              std::bit_cast<uint64_t>(bout_timing(m, m.opponent, BodyPunch).maximumReachCm));
    const std::array<double, 5>& reaches = cpu_strike_reaches(m);
    for (int32_t move = BodyPunch; move <= Sweep; ++move) {
        SCOPED_TRACE(move);
        EXPECT_EQ(std::bit_cast<uint64_t>(reaches[move]),
                  std::bit_cast<uint64_t>(bout_timing(m, m.opponent, move).maximumReachCm));
    }
}

// Returns a changed copy of the table the match reads; the match itself sees the new reach only
// after use_timings. Rows are numbered fighter * kMoveCount + move.
TimingTable with_reach(const Match& m, int32_t row, double reach) {
    TimingTable t = timing_table(m);
    t[static_cast<std::size_t>(row)].maximumReachCm = reach;
    return t;
}

// rebuild_bout_cache follows every input the per-bout values are computed from, one change at
// a time and in sequence.
TEST(CpuBoutCache, RebuildFollowsEveryInput) {
    GameSession s;
    Match& m = s.match();
    // The changes pile up and are not undone, so their order matters. Opponent 99 is set back to 3
    // by the next entry, because the table rows and staged stats after it belong to fighter 3 and
    // would not affect another opponent.
    struct Change {
        const char* name;
        void (*apply)(Match&);
    } changes[] = {
        {"round", [](Match& x) { x.round += 1; }},
        {"campaign level", [](Match& x) { x.campaign_level = 3; }},
        {"sensei stage", [](Match& x) { x.mode = Mode::Sensei; x.campaign_level = kSenseiStage; }},
        {"arcade", [](Match& x) { x.mode = Mode::Arcade; }},
        {"speed scale", [](Match& x) { x.cpu_speed_scale = 0.9; }},
        {"interval scale", [](Match& x) { x.cpu_interval_scale = 1.1; }},
        {"signed zero", [](Match& x) { x.cpu_speed_scale = -0.0; }},
        {"opponent", [](Match& x) { x.opponent = 3; }},
        {"opponent out of the roster", [](Match& x) { x.opponent = 99; }},
        {"timing row", [](Match& x) { x.opponent = 3; use_timings(x, with_reach(x, 3 * kMoveCount + BodyPunch, 140.0)); }},
        {"another strike's row", [](Match& x) { use_timings(x, with_reach(x, 3 * kMoveCount + Sweep, 90.0)); }},
        {"staged range", [](Match& x) { x.bout_stats.set(3, BoutStats{5, 5, 5, 9, 5, 5}); }},
        {"other staged range", [](Match& x) { x.bout_stats.set(3, BoutStats{5, 5, 5, 2, 5, 5}); }},
        {"staging cleared", [](Match& x) { x.bout_stats.clear(); }},
    };
    expect_fresh_cache(m);
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        c.apply(m);
        // The lambdas mostly write plain fields, which leaves the kept values stale until this
        // call.
        rebuild_bout_cache(m);
        expect_fresh_cache(m);
    }
}

// Every way a session changes those inputs outside the step leaves the values fresh: the
// set-ups, the next bout of a series, the next stage, a loaded table, a restore.
TEST(CpuBoutCache, FreshAfterEverySessionChange) {
    // No rebuild is called by hand in this test, so each session call has to leave the kept values
    // up to date by itself.
    GameSession s;
    expect_fresh_cache(s.match());
    s.reset(8, 9, false, 4);
    ASSERT_EQ(s.match().opponent, 4);
    expect_fresh_cache(s.match());
    TimingTable slow = builtin_timings();
    for (TimingRow& r : slow) r.maximumReachCm *= 0.75;
    use_timings(s.match(), slow);  // what load_timings does with a good document
    expect_fresh_cache(s.match());
    // The fourth value runs from 1 to 10 with the id, so neighbouring fighters get different
    // ranges and values kept from a previous opponent would not match.
    for (int32_t id = 0; id < kFighterCount; ++id) s.staged_bout_stats.set(id, BoutStats{5, 5, 5, 1 + id % 10, 5, 5});
    ASSERT_TRUE(s.prepare_campaign(8, 4, 1, 1));
    expect_fresh_cache(s.match());
    // Saved before the first bout, so the restore at the end has to bring back inputs that differ
    // from the level 2 ones reached by then.
    const std::vector<uint8_t> at_preview = s.save_state();
    int bouts = 0;
    // The count is tested first, so a fourth start is not attempted once three bouts have run.
    for (; bouts < 3 && s.start_campaign_bout(); ++bouts) {
        SCOPED_TRACE(bouts);
        expect_fresh_cache(s.match());
        // Won by the rules' own path: the eight-point lead decides at the next award.
        for (int i = 0; i < 20000 && s.match().phase == PhaseFighting; ++i) {
            // Keeps the player at least seven points ahead without ever lowering his score, so one
            // more point of his makes the lead eight. The 20000 steps only bound the wait for that
            // award.
            s.match().player.score = std::max(s.match().player.score, s.match().cpu.score + 7);
            s.step();
        }
    }
    EXPECT_EQ(bouts, 3);
    EXPECT_EQ(s.match().phase, PhaseSeriesWon);
    s.continue_campaign();
    EXPECT_EQ(s.match().campaign_level, 2);
    expect_fresh_cache(s.match());
    GameSession other;
    ASSERT_TRUE(other.restore_state(at_preview.data(), at_preview.size()));
    expect_fresh_cache(other.match());
}

TEST(CpuTuningOfATick, ArcadeAndSenseiStage) {
    GameSession s;
    Match& m = s.match();
    m.cpu_speed_scale = 0.65;
    m.cpu_interval_scale = 1.6;
    CpuTuning t = cpu_tuning(m);
    // These are the values for index 1 with the scales applied: 105 * 0.65 = 68.25, 0.65 * 1.6 =
    // 1.04 and 0.25 * 1.6 = 0.4. The guard interval stays at 1.1, untouched by either scale.
    EXPECT_NEAR(t.speed, 68.25, 1e-12);
    EXPECT_NEAR(t.interval, 1.04, 1e-12);
    EXPECT_NEAR(t.drop, 0.4, 1e-12);
    EXPECT_NEAR(t.guard_every, 1.1, 1e-12);

    m.mode = Mode::Sensei;
    m.campaign_level = kSenseiStage;
    m.round = 1;
    t = cpu_tuning(m);
    // The numbers agree with the row for index 7: 165 * 0.65 doubled is 214.5, 0.38 * 1.6 halved
    // is 0.304, and 0.68 halved is 0.34.
    EXPECT_NEAR(t.speed, 214.5, 1e-12);
    EXPECT_NEAR(t.interval, 0.304, 1e-12);
    EXPECT_NEAR(t.drop, 0.125, 1e-12);
    EXPECT_NEAR(t.guard_every, 0.34, 1e-12);
}

TEST(CpuTimers, FirstAttackDelayUsesTheRoundOnly) {
    GameSession s;
    Match& m = s.match();
    m.cpu_interval_scale = 1.6;
    m.mode = Mode::Sensei;
    m.campaign_level = kSenseiStage;  // no sensei halving here
    // Each value is the round's attack interval times the scale, plus 0.45: round 1 gives 0.65 *
    // 1.6 + 0.45 = 1.49 and round 2 gives 0.605 * 1.6 + 0.45 = 1.418.
    const double expected[] = {1.49, 1.418, 1.346};
    for (int round = 1; round <= 3; ++round) {
        m.round = round;
        reset_cpu_timers(m);
        EXPECT_NEAR(m.cpu_attack_timer, expected[round - 1], 1e-12);
        EXPECT_EQ(m.cpu_approach_timer, 0.7);
        EXPECT_FALSE(m.cpu_close_in);
    }
}

// The session must be declared before the reference that is bound to its match, since members are
// initialised in order of declaration. The timers start at five seconds so that just the one a
// test sets lower runs out during its step.
struct CpuFixture : ::testing::Test {
    GameSession s;
    Match& m = s.match();
    CpuTuning tuning{68.25, 1.04, 0.4, 1.1};
    void SetUp() override {
        m.cpu_guard_holds = true;
        m.cpu_approach_timer = 5.0;
        m.cpu_guard_timer = 5.0;
    }
};

TEST_F(CpuFixture, NothingInRangeRetriesWithoutADraw) {
    m.player.x = 100;
    m.cpu.x = 700;  // 600 ring units: no technique reaches
    m.cpu_attack_timer = 0.0;
    const uint32_t before = s.match().random.state;
    cpu_decision_step(m, kStepSeconds, tuning);
    // The retry delay is a fixed 0.15 s, so waiting out of range leaves the random stream where it
    // was.
    EXPECT_EQ(m.cpu_attack_timer, 0.15);
    EXPECT_EQ(s.match().random.state, before);
    EXPECT_FALSE(m.cpu.active);
}

TEST_F(CpuFixture, AttackDecisionDrawsPickComboAndInterval) {
    m.player.x = 300;
    m.cpu.x = 340;  // everything reaches
    m.cpu_attack_timer = 0.0;
    s.match().random.state = state_before_draw(0.0);  // pick the first candidate, BodyPunch
    const uint32_t before = s.match().random.state;
    cpu_decision_step(m, kStepSeconds, tuning);
    EXPECT_EQ(draws_between(before, s.match().random.state), 3);
    // The interval draw adds up to 0.35 s to the base, here 1.04 to just under 1.39.
    EXPECT_GE(m.cpu_attack_timer, tuning.interval);
    EXPECT_LT(m.cpu_attack_timer, tuning.interval + 0.35);
}

TEST_F(CpuFixture, DownedPlayerLimitsThePickToPunchesAndNoComboDraw) {
    m.player.x = 300;
    m.cpu.x = 340;
    m.player.down = 1.0;
    m.cpu_attack_timer = 0.0;
    s.match().random.state = state_before_draw(0.99);  // the last candidate: FacePunch of two
    const uint32_t before = s.match().random.state;
    cpu_decision_step(m, kStepSeconds, tuning);
    EXPECT_EQ(draws_between(before, s.match().random.state), 2);
    if (m.cpu.active) {
        EXPECT_EQ(m.cpu.attack, FacePunch);
        EXPECT_FALSE(m.cpu.combo);
    }
}

TEST_F(CpuFixture, GuardDecisionDrawsOnceToDropTwiceToGuard) {
    // Keeps the attack decision from coming due, so the draws counted below belong to the guard
    // alone.
    m.cpu_attack_timer = 10.0;
    // The first draw is held against the drop chance of 0.4: 0.1 lowers the guard and ends there,
    // while 0.9 keeps guarding and takes a second draw.
    struct Case { double first; int draws; } cases[] = {{0.1, 1}, {0.9, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        m.cpu_guard_timer = 0.0;
        m.cpu.guard = 1;
        s.match().random.state = state_before_draw(c.first);
        const uint32_t before = s.match().random.state;
        cpu_decision_step(m, kStepSeconds, tuning);
        EXPECT_EQ(draws_between(before, s.match().random.state), c.draws);
        EXPECT_EQ(m.cpu_guard_timer, tuning.guard_every);
        if (c.draws == 1) EXPECT_EQ(m.cpu.guard, 0);
        else EXPECT_NE(m.cpu.guard, 0);
    }
}

TEST_F(CpuFixture, ApproachFlipDrawsOnceAndGuardHoldsStill) {
    m.player.x = 295;
    m.cpu.x = 545;
    // Half a step is left, so the timer runs out within this one step and the approach flips from
    // keeping away to closing in.
    m.cpu_approach_timer = kStepSeconds / 2;
    const uint32_t before = s.match().random.state;
    cpu_walk_step(m, kStepSeconds, tuning);
    EXPECT_EQ(draws_between(before, s.match().random.state), 1);
    EXPECT_TRUE(m.cpu_close_in);
    EXPECT_GE(m.cpu_approach_timer, 0.7);
    EXPECT_LT(m.cpu_approach_timer, 1.5);
    EXPECT_LT(m.cpu.x, 545);  // closing in

    m.cpu.guard = 2;
    const double x = m.cpu.x;
    // The player moves further off, which would give a closing fighter more ground to cover; the
    // raised guard still keeps him in place.
    m.player.x = 100;
    cpu_walk_step(m, kStepSeconds, tuning);
    EXPECT_EQ(m.cpu.x, x);
}

TEST_F(CpuFixture, NeverBeyondTheEdgeNorInsideTheGap) {
    struct Case { double player_x, cpu_x; bool close_in; } cases[] = {
        {700, 720, true}, {740, 750, false}, {300, 310, true}, {100, 754, false}, {300, 330, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.player_x);
        m.player.x = c.player_x;
        m.cpu.x = c.cpu_x;
        m.cpu_close_in = c.close_in;
        m.cpu.guard = 0;
        for (int i = 0; i < 120; ++i) {
            cpu_walk_step(m, kStepSeconds, CpuTuning{400, 1, 0.4, 1});
            // The gap outranks the edge: with the player so near it that his x plus min_gap passes
            // 755, the limit moves out to that sum. The check follows every step, so a start
            // inside the gap must be opened at once.
            ASSERT_LE(m.cpu.x, std::max(755.0, m.player.x + min_gap(m)) + 1e-9);
            ASSERT_GE(m.cpu.x, m.player.x + min_gap(m) - 1e-9);
        }
    }
}

TEST_F(CpuFixture, WalksTowardsItsPreferredDistance) {
    m.player.x = 295;
    m.cpu.x = 545;
    m.cpu_close_in = false;
    m.cpu_approach_timer = 1e9;
    const double reach = bout_timing(m, m.opponent, BodyPunch).maximumReachCm;
    // Reach is in centimetres and 1.4 of them make a ring unit, so a reach of 140 gives 140 * 0.42
    // / 1.4 = 42 units. The gap is the lower bound, and 90 is added while not closing in.
    const double want = std::max(reach * 0.42 / 1.4, min_gap(m)) + 90;
    for (int i = 0; i < 600; ++i) cpu_walk_step(m, kStepSeconds, tuning);
    EXPECT_NEAR(m.cpu.x, 295 + want, 1e-9);
}

}  // namespace
}  // namespace Zelkor
