// Arcade set-up through reset, the opening of a bout and the fighters' configuration.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "data/roster.hpp"
#include "data/timing.hpp"
#include "host/session.hpp"
#include "modes/modes.hpp"
#include "modes_fixture.hpp"
#include "sim/technique.hpp"

namespace Zelkor {
namespace {

using testing::draws_between;

// Checks the state in which a bout opens, from the whole session down to the single calls. The
// session tests build a GameSession or call reset and look at the match, the random stream and the
// queue, including that a refused reset changes nothing. The later tests fill a Match by hand and
// call configure_fighters or start_bout directly, so that clamping, the Sensei scaling and the
// clearing of old values show without a session around them. Where an announcement is expected,
// its text is assembled from the roster.
std::string opening(std::string_view label, int32_t opponent) {
    return "Shobu Hajime! " + std::string(label) + " vs " + roster_row(opponent).name;
}

// Adds up the three parts of the get-up from the timing the match itself uses, so the expected
// times follow the table if its figures change.
double getup_sum(const Match& m, int32_t fighter) {
    const TimingRow r = bout_timing(m, fighter, GetUp);
    return r.preparation + r.execution + r.recovery;
}

TEST(NewSession, AlreadyFightsTenAgainstElevenFromSeedOne) {
    GameSession s;
    const Match& m = s.match();
    EXPECT_EQ(m.phase, PhaseFighting);
    EXPECT_EQ(m.mode, Mode::Arcade);
    EXPECT_EQ(m.fighter, 10);
    EXPECT_EQ(m.opponent, 11);
    EXPECT_TRUE(m.player_aka);
    EXPECT_EQ(m.round, 1);
    EXPECT_EQ(m.campaign_level, 0);
    // Only the construction's provisional-opponent draw has been taken.
    EXPECT_EQ(draws_between(1u, s.match().random.state), 1);
    EXPECT_EQ(m.announcement.view(), opening("Arcade match", 11));
    // The opening call already stands in the match, but nothing has been queued or published
    // before the first step.
    EXPECT_TRUE(s.events.empty());
    EXPECT_TRUE(s.last_announcement.empty());
}

// A negative opponent asks for the default one. In refused rows `fought` is only a filler, as the
// loop moves on before reading it.
struct ResetCase {
    int32_t fighter;
    bool aka;
    int32_t opponent;
    bool accepted;
    int32_t fought;  // the opponent of the new bout when accepted
};

TEST(Reset, ValidatesAndPicksTheDefaultOpponent) {
    // The default opponent is 10, or 11 when the player is 10 already. The rows also mark the
    // limits: 37 is accepted as opponent and 38 is not, 0 may be fought but not played, and nobody
    // may meet their own number.
    const ResetCase cases[] = {
        {11, false, -1, true, 10}, {10, true, -1, true, 11},  {12, true, -7, true, 10},
        {8, false, 37, true, 37},  {10, true, 0, true, 0},    {10, true, 10, false, 0},
        {9, true, -1, false, 0},   {10, true, 38, false, 0},  {13, true, -1, false, 0},
        {0, true, -1, false, 0},   {-1, true, -1, false, 0},  {10, true, 1000, false, 0},
        {8, true, 8, false, 0},
    };
    for (const ResetCase& c : cases) {
        SCOPED_TRACE("reset(" + std::to_string(c.fighter) + ", " + std::to_string(c.opponent) + ")");
        GameSession s;
        // The bout that is running first differs from every row in seed and pairing, so values
        // left over from it cannot pass for those of the new bout.
        s.reset(12, 4242, false, 3);
        s.step();
        // Staged while the first bout is already running: an accepted reset has to carry the entry
        // into the new match, which the has(4) check below confirms.
        s.staged_bout_stats.set(4, BoutStats{1, 1, 1, 1, 1, 1});
        const uint64_t digest_before = s.digest();
        const uint32_t rng_before = s.match().random.state;
        const uint64_t tick_before = s.tick;
        const Match* match_before = &s.match();

        s.reset(c.fighter, 777, c.aka, c.opponent);

        if (!c.accepted) {
            // A refused reset must not even rebuild the match, so the address is compared as well
            // as the digest.
            EXPECT_EQ(&s.match(), match_before);
            EXPECT_EQ(s.digest(), digest_before);
            EXPECT_EQ(s.match().random.state, rng_before);
            EXPECT_EQ(s.tick, tick_before);
            EXPECT_EQ(s.match().fighter, 12);
            EXPECT_EQ(s.match().opponent, 3);
            EXPECT_FALSE(s.match().player_aka);
            continue;
        }
        const Match& m = s.match();
        EXPECT_EQ(m.fighter, c.fighter);
        EXPECT_EQ(m.opponent, c.fought);
        EXPECT_EQ(m.player_aka, c.aka);
        EXPECT_EQ(m.mode, Mode::Arcade);
        EXPECT_EQ(m.phase, PhaseFighting);
        // One draw is taken whether the opponent was named or left to the default, so the stream
        // does not depend on that choice.
        EXPECT_EQ(draws_between(777u, s.match().random.state), 1);
        EXPECT_EQ(s.tick, 0u);
        EXPECT_TRUE(s.events.empty());
        EXPECT_TRUE(s.last_announcement.empty());
        EXPECT_EQ(s.last_strike_serial, 0u);
        EXPECT_TRUE(m.bout_stats.has(4));
        EXPECT_EQ(m.announcement.view(), opening("Arcade match", c.fought));
    }
}

TEST(Reset, OpensAFreshBoutWithTheArcadeTuning) {
    GameSession s;
    // Held before the reset so that the check further down can tell cleared input from input that
    // was never set.
    s.set_held(true, false, true, false);
    s.reset(8, -5, true, 4);
    const Match& m = s.match();
    // A negative seed wraps to unsigned, -5 becoming 4294967291, and the state then stands one
    // draw further on.
    EXPECT_EQ(s.match().random.state, testing::lcg_next(static_cast<uint32_t>(-5)));
    EXPECT_FALSE(s.held.left || s.held.right || s.held.head || s.held.body);
    EXPECT_DOUBLE_EQ(m.cpu_speed_scale, 0.65);
    EXPECT_DOUBLE_EQ(m.cpu_interval_scale, 1.6);
    EXPECT_TRUE(m.cpu_guard_holds);
    EXPECT_TRUE(m.art_contact);
    EXPECT_EQ(m.timings, TimingTableId::BuiltIn);
    EXPECT_EQ(m.remaining, 30.0);
    EXPECT_EQ(m.break_left, 0.0);
    EXPECT_EQ(m.winner, kNobody);
    EXPECT_EQ(m.player.score + m.cpu.score, 0);
    EXPECT_EQ(m.player.x, 295.0);
    EXPECT_EQ(m.cpu.x, 545.0);
    EXPECT_EQ(m.cue.view(), "Find your first opening.");
    // Profile values of fighter 4 reach the CPU as they are in the arcade.
    EXPECT_EQ(m.cpu.power, 7);
    EXPECT_EQ(m.cpu.stamina, 60.0);
    EXPECT_EQ(m.cpu.stamina_max, 60.0);
}

TEST(Reset, ArcadeBoutAgainstTheSenseiHasNoSenseiStageChanges) {
    GameSession s;
    s.reset(10, 3, true, 0);
    const Match& m = s.match();
    // The opponent alone does not make a Sensei stage: power 10, stamina 100 and scales of 1 stay
    // as they are, where the stage itself would double them.
    EXPECT_FALSE(is_sensei_stage(m));
    EXPECT_EQ(m.opponent, 0);
    EXPECT_EQ(m.cpu.power, 10);
    EXPECT_EQ(m.cpu.stamina, 100.0);
    EXPECT_EQ(m.cpu.reach_scale, 1.0);
    EXPECT_EQ(m.cpu.speed_scale, 1.0);
    EXPECT_EQ(m.cpu.getup_time, getup_sum(m, 0));
    EXPECT_EQ(m.player_round_wins + m.sensei_round_wins, 0);
    EXPECT_EQ(m.announcement.view(), opening("Arcade match", 0));
}

// configure_fighters on a hand-placed record: staged attributes of 0 / huge / in range.
struct ClampCase {
    bool sensei;
    int32_t power;
    int32_t stamina;
    int32_t player_power;
    double player_stamina;
    int32_t cpu_power;
    double cpu_stamina;
};

TEST(ConfigureFighters, ClampsPowerAndStaminaWithTheSenseiDoubling) {
    // Power is held to 1 to 10, and stamina likewise before it is multiplied by 10. On the Sensei
    // stage the CPU's value is doubled before the limits apply, with 20 as the top: 7 gives 14 and
    // 15 gives 20, but 0 stays 0 when doubled and ends at 1, not 2. In the last row a 32-bit
    // doubling of INT32_MAX or INT32_MIN would overflow, yet 20 and 10.0 are expected.
    const ClampCase cases[] = {
        {false, 0, -3, 1, 10.0, 1, 10.0},
        {false, 15, 40, 10, 100.0, 10, 100.0},
        {false, 5, 7, 5, 70.0, 5, 70.0},
        {true, 15, 40, 10, 100.0, 20, 200.0},
        {true, 7, 3, 7, 30.0, 14, 60.0},
        {true, 0, 0, 1, 10.0, 1, 10.0},
        {true, INT32_MAX, INT32_MIN, 10, 10.0, 20, 10.0},
    };
    for (const ClampCase& c : cases) {
        SCOPED_TRACE(std::string(c.sensei ? "sensei " : "arcade ") + std::to_string(c.power) + "/" +
                     std::to_string(c.stamina));
        Match m(5);
        m.fighter = 10;
        m.opponent = 3;
        m.mode = c.sensei ? Mode::Sensei : Mode::Arcade;
        m.campaign_level = c.sensei ? 6 : 0;
        // Both fighters get the same figures, so a difference between player and CPU can come only
        // from the stage.
        const BoutStats st{c.power, 2, 3, 4, 5, c.stamina};
        m.bout_stats.set(10, st);
        m.bout_stats.set(3, st);
        configure_fighters(m);
        EXPECT_EQ(m.player.power, c.player_power);
        EXPECT_EQ(m.player.stamina, c.player_stamina);
        EXPECT_EQ(m.player.stamina_max, c.player_stamina);
        EXPECT_EQ(m.cpu.power, c.cpu_power);
        EXPECT_EQ(m.cpu.stamina, c.cpu_stamina);
        EXPECT_EQ(m.cpu.stamina_max, c.cpu_stamina);
    }
}

TEST(ConfigureFighters, SenseiStageScalesTheCpuOnly) {
    for (bool sensei : {false, true}) {
        SCOPED_TRACE(sensei ? "sensei stage" : "arcade");
        Match m(9);
        m.fighter = 12;
        m.opponent = 0;
        m.mode = sensei ? Mode::Sensei : Mode::Arcade;
        m.campaign_level = sensei ? 6 : 0;
        m.player_right_lead = true;
        configure_fighters(m);
        EXPECT_EQ(m.cpu.power, sensei ? 20 : 10);
        EXPECT_EQ(m.cpu.stamina, sensei ? 200.0 : 100.0);
        EXPECT_EQ(m.cpu.reach_scale, sensei ? 2.0 : 1.0);
        EXPECT_EQ(m.cpu.speed_scale, sensei ? 2.0 : 1.0);
        // Twice the speed means half the time on the ground. getup_base must carry the halved
        // value too, as the next check shows.
        EXPECT_EQ(m.cpu.getup_time, sensei ? getup_sum(m, 0) / 2.0 : getup_sum(m, 0));
        EXPECT_EQ(m.cpu.getup_base, m.cpu.getup_time);
        // The player's figures must stay untouched on the Sensei stage; only the stance set on the
        // match is passed on to them.
        EXPECT_EQ(m.player.reach_scale, 1.0);
        EXPECT_EQ(m.player.speed_scale, 1.0);
        EXPECT_EQ(m.player.getup_time, getup_sum(m, 12));
        EXPECT_EQ(m.player.getup_base, getup_sum(m, 12));
        EXPECT_TRUE(m.player.right_lead);
    }
}

TEST(StartBout, ClearsThePreviousBoutButKeepsTheStance) {
    Match m(21);
    m.mode = Mode::Arcade;
    m.fighter = 10;
    m.opponent = 4;
    m.player_aka = false;
    m.phase = PhaseSeriesLost;
    m.winner = kCpu;
    m.player_right_lead = true;
    // From here on the fields get values a fresh bout would not have, so that each one start_bout
    // fails to clear is caught below.
    m.player.score = 5;
    m.player.warnings = 3;
    m.cpu.ippons = 2;
    m.cpu.x = 700.0;
    m.remaining = 2.5;
    m.break_left = 1.0;
    m.rulings.push_back(Ruling{true, FacePunch, 1, false, false});
    m.senshu = kPlayer;
    m.senshu_lost = m.ato_shibaraku = m.senshu_revoked = m.senshu_pending = m.senshu_shown = true;
    m.warning_serial = 7;
    m.warning_reason = "Out of bounds";
    m.cpu_guard_timer = 0.4;
    m.recorded_referee = true;
    // The run score belongs to the series and not to the bout, so it is the one total here that
    // has to survive.
    m.run_score = 1234;

    start_bout(m);

    EXPECT_EQ(m.phase, PhaseFighting);
    EXPECT_EQ(m.winner, kNobody);
    // start_bout alone puts the player back on aka although false went in. The side asked for in
    // reset does hold, as the Reset test checks, so code that calls start_bout directly cannot
    // count on an earlier choice.
    EXPECT_TRUE(m.player_aka);
    // With recorded_referee set, the new bout is expected to open on hold.
    EXPECT_TRUE(m.referee_hold);
    EXPECT_EQ(m.player.score, 0);
    EXPECT_EQ(m.player.warnings, 0);
    EXPECT_EQ(m.cpu.ippons, 0);
    EXPECT_TRUE(m.player.right_lead);
    EXPECT_EQ(m.player.x, 295.0);
    EXPECT_EQ(m.cpu.x, 545.0);
    EXPECT_EQ(m.remaining, 30.0);
    EXPECT_EQ(m.break_left, 0.0);
    EXPECT_TRUE(m.rulings.empty());
    EXPECT_EQ(m.senshu, kNobody);
    EXPECT_FALSE(m.senshu_lost || m.ato_shibaraku || m.senshu_revoked || m.senshu_pending || m.senshu_shown);
    EXPECT_EQ(m.warning_serial, 0u);
    EXPECT_TRUE(m.warning_reason.empty());
    EXPECT_EQ(m.cpu_guard_timer, 0.0);
    EXPECT_EQ(m.run_score, 1234);
    EXPECT_EQ(m.round, 1);
    // Fighter 4's own power shows that start_bout also configures the fighters, without a separate
    // call to configure_fighters.
    EXPECT_EQ(m.cpu.power, 7);
    EXPECT_EQ(m.announcement.view(), opening("Arcade match", 4));
    EXPECT_EQ(m.cue.view(), "Find your first opening.");
}

} // namespace
} // namespace Zelkor
