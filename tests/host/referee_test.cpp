/*
 * Sends numbered referee commands to a GameSession and checks the events, the published scores and
 * the Match fields they leave behind. The fixture arranges a held bout with two rulings waiting,
 * and its tests edit Match through a reference into the session, so the next command sees those
 * edits. Reading the events also empties the queue, so an expected list covers what was reported
 * since the last read. Where a command must be ignored, the session digest is compared before and
 * after.
 */
#include <gtest/gtest.h>

#include "host/session.hpp"
#include "sim/scoring.hpp"
#include "support/text_writer.hpp"

namespace Zelkor {
namespace {

using testing::events_of;
using testing::TextWriter;

// A held bout under the recorded referee with two unpublished rulings, as a simultaneous
// exchange leaves it: player Ippon, CPU Yuko.
struct RefereeFixture : ::testing::Test {
    GameSession s;
    // Refers into s, so s has to be declared first: members are initialised in declaration order.
    Match& m = s.match();
    void SetUp() override {
        s.enable_recorded_referee();
        ASSERT_TRUE(m.referee_hold);
        m.player.score = 3; m.player.ippons = 1;
        m.cpu.score = 1;
        m.rulings = {{true, HeadKick, 3, false, false}, {false, BodyPunch, 1, false, false}};
        m.judge_signals_shown = true;
        m.signal_points = 1;
        m.signal_aka = false;
        m.player.x = 400; m.cpu.x = 460;
        // Drops what the set-up reported, so that a test's first read holds its own commands'
        // events alone.
        events_of(s);
    }
};

TEST_F(RefereeFixture, PublishesOneRulingPerCommand) {
    // The raw score is already 3, but the points of unpublished rulings are left out: 3 - 3 = 0.
    EXPECT_EQ(published_score(m, true).score, 0);
    s.referee_command(0);
    EXPECT_EQ(events_of(s), "[{\"type\":\"points_published\",\"player_points\":3,\"cpu_points\":0}]");
    EXPECT_EQ(published_score(m, true).score, 3);
    EXPECT_EQ(published_score(m, false).score, 0);
    s.referee_command(0);
    EXPECT_EQ(events_of(s), "[{\"type\":\"points_published\",\"player_points\":0,\"cpu_points\":1}]");
    // With no ruling left the command still reports, with zero points for both sides.
    s.referee_command(0);
    EXPECT_EQ(events_of(s), "[{\"type\":\"points_published\",\"player_points\":0,\"cpu_points\":0}]");
}

TEST_F(RefereeFixture, BackToTheMarksKeepsTheSignalOfTheUnpublishedAward) {
    s.referee_command(0);  // the player's Ippon is published, the CPU's Yuko is not
    s.display.hit_flash_until = {5, 6};
    s.display.walk_distance = {3.0, 4.0};
    s.referee_command(1);
    // The events were not read after command 0, so both commands appear here; command 1 published
    // nothing itself.
    EXPECT_EQ(events_of(s), "[{\"type\":\"points_published\",\"player_points\":3,\"cpu_points\":0},"
                            "{\"type\":\"starting_marks\"}]");
    EXPECT_EQ(m.player.x, 295.0);
    EXPECT_EQ(m.cpu.x, 545.0);
    // The one-point signal belongs to the Yuko still waiting, so returning to the marks must not
    // clear it.
    EXPECT_EQ(m.signal_points, 1);
    EXPECT_FALSE(m.signal_aka);
    EXPECT_TRUE(m.judge_signals_shown);
    EXPECT_EQ(m.break_left, 0.0);
    EXPECT_EQ(s.display.hit_flash_until[0], 0u);
    EXPECT_EQ(s.display.walk_distance[1], 0.0);
    EXPECT_TRUE(m.referee_hold);
}

TEST_F(RefereeFixture, ResumeOnlyWhileFighting) {
    s.referee_command(3);
    EXPECT_TRUE(m.senshu_shown);
    EXPECT_FALSE(m.senshu_pending);
    s.referee_command(4);  // release after the bout: not in phase 2
    EXPECT_TRUE(m.referee_hold);
    s.referee_command(2);
    EXPECT_FALSE(m.referee_hold);
    EXPECT_FALSE(m.judge_signals_shown);
    EXPECT_EQ(m.signal_points, 0);
    EXPECT_EQ(m.cue, "Find your next opening.");

    // Set up again by hand: once the series is won, command 2 is refused and command 4 is the one
    // that lifts the hold.
    m.referee_hold = true;
    m.phase = PhaseSeriesWon;
    s.referee_command(2);
    EXPECT_TRUE(m.referee_hold);
    s.referee_command(4);
    EXPECT_FALSE(m.referee_hold);
}

TEST_F(RefereeFixture, IgnoredCommandsChangeNothing) {
    const uint64_t before = s.digest();
    // -1 and 5 lie just outside the accepted range of 0 to 4.
    for (int32_t command : {-1, 5, 1000}) s.referee_command(command);
    EXPECT_EQ(s.digest(), before);
    m.referee_hold = false;
    const uint64_t released = s.digest();
    for (int32_t command : {0, 1, 2, 3, 4}) s.referee_command(command);
    EXPECT_EQ(s.digest(), released);
    EXPECT_EQ(events_of(s), "[]");
}

TEST(RecordedReferee, ModeOffIgnoresCommands) {
    GameSession s;
    // The hold is forced on, so that only the missing recorded-referee mode can be what refuses
    // the commands.
    s.match().referee_hold = true;
    const uint64_t before = s.digest();
    s.referee_command(0);
    s.referee_command(1);
    EXPECT_EQ(s.digest(), before);
}

TEST(RecordedReferee, EnablingAfterTheFirstStepHoldsOnlyTheNextDecision) {
    GameSession s;
    s.step();
    s.enable_recorded_referee();
    EXPECT_TRUE(s.match().recorded_referee);
    // The fixture enables the mode before any step and is held at once; after a step the running
    // fight goes on.
    EXPECT_FALSE(s.match().referee_hold);
}

}  // namespace
}  // namespace Zelkor
