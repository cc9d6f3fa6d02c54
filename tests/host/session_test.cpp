/*
 * Drives a GameSession one step at a time and checks that changes made to its Match between steps
 * come out as event records and display counters. The event tests write to the match, call step()
 * and compare the text from events_of; leftovers of set-up are read out first, so that the text
 * belongs to the step under test. The copy tests run or alter two sessions and compare digest(),
 * which stands for the whole replayed state. The document tests check when handed-in data takes
 * effect: timings at once, fighter statistics at the next reset.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "data/roster.hpp"
#include "data/timing.hpp"
#include "host/session.hpp"
#include "sim/scoring.hpp"
#include "data/value_build.hpp"
#include "support/state_fields.hpp"
#include "support/text_writer.hpp"

namespace Zelkor {
namespace {

using testing::events_of;
using testing::TextWriter;

struct DriverFixture : ::testing::Test {
    GameSession s;
    // Refers to the match inside s, so s has to be declared first. Writes through m count as
    // changes made between steps.
    Match& m = s.match();
    void SetUp() override {
        events_of(s);
        // Set far beyond the few steps a test takes, so that no CPU timer runs out in the middle
        // of one and disturbs the expected records.
        m.cpu_attack_timer = m.cpu_approach_timer = m.cpu_guard_timer = 1e9;
        s.step();  // the opening announcement
        events_of(s);
    }
};

TEST_F(DriverFixture, NewSessionReportsItsOpeningAnnouncementOnce) {
    // A session of its own is needed here, because SetUp has already used up the opening
    // announcement of s.
    GameSession fresh;
    fresh.step();
    const std::string first = events_of(fresh);
    // rfind with position 0 can match only at the very start, so this tests a prefix and leaves
    // the announcement's wording open.
    EXPECT_EQ(first.rfind("[{\"type\":\"announcement\",\"text\":\"", 0), 0u) << first;
    fresh.step();
    EXPECT_EQ(events_of(fresh), "[]");
    EXPECT_EQ(events_of(fresh), "[]");
}

TEST_F(DriverFixture, TwoPenaltiesInOneStepGiveOneWarning) {
    m.player.x = 80;  // outside: the step penalises once
    give_penalty(m, false, PenaltyReason::OutOfBounds);  // and another one before the step notices
    // Break and hold are cleared so that the step plays on and reaches its own out-of-bounds check
    // instead of waiting.
    m.break_left = 0;
    m.referee_hold = false;
    s.step();
    const std::string out = events_of(s);
    // The first and the last occurrence share one position, so there is no second warning record.
    EXPECT_EQ(out.find("\"type\":\"warning\""), out.rfind("\"type\":\"warning\"")) << out;
}

TEST_F(DriverFixture, StrikeRecordOfAMissKeepsTheLastAwardSide) {
    m.signal_aka = false;
    // Stands for an earlier award. The record of the miss is expected to keep that award's side
    // (aka false) but to give 0 points, not these 3.
    m.signal_points = 3;
    // The changed serial is what tells the step that a strike took place; the outcome alone would
    // not mark a new one.
    m.strike_serial += 1;
    m.strike_outcome = OutcomeMissed;
    s.step();
    EXPECT_NE(events_of(s).find(
                  "{\"type\":\"strike\",\"outcome\":1,\"player_points\":0,\"cpu_points\":0,\"aka\":false,\"points\":0}"),
              std::string::npos);
}

TEST_F(DriverFixture, StrikeRecordCountsRawScoreChanges) {
    m.strike_serial += 1;
    m.strike_outcome = OutcomeScored;
    m.signal_points = 2;
    m.signal_aka = true;
    m.player.score += 2;  // a change between steps is part of the next step's record
    s.step();
    const std::string out = events_of(s);
    EXPECT_NE(out.find("\"outcome\":4,\"player_points\":0,\"cpu_points\":0,\"aka\":true,\"points\":2"),
              std::string::npos)
        << out;
}

TEST_F(DriverFixture, AnnouncementRecordsOnlyOnChange) {
    m.announcement = "Hello";
    s.step();
    EXPECT_EQ(events_of(s), "[{\"type\":\"announcement\",\"text\":\"Hello\"}]");
    // The text is back at "Hello" before the step runs. Records follow the text found at the step,
    // so the passing "Other" leaves no trace.
    m.announcement = "Other";
    m.announcement = "Hello";
    s.step();
    EXPECT_EQ(events_of(s), "[]");
    m.announcement = "";
    s.step();
    EXPECT_EQ(events_of(s), "[{\"type\":\"announcement\",\"text\":\"\"}]");
}

// The step skips comparing an announcement nobody wrote; every kind of write is still seen,
// in a copy of the session too.
TEST_F(DriverFixture, AnnouncementWritesAreSeenAfterQuietSteps) {
    const std::string none = "[]";
    auto record = [](const char* text) { return std::string("[{\"type\":\"announcement\",\"text\":\"") + text + "\"}]"; };
    struct Case {
        const char* name;
        // Takes the match as a parameter and captures nothing, so the same write can be applied to
        // the original and to its copy.
        void (*write)(Match&);
        std::string want;
    } cases[] = {
        {"nothing written", [](Match&) {}, none},
        {"same text again", [](Match& x) { x.announcement = "Hello"; }, none},
        {"appended", [](Match& x) { x.announcement += "!"; }, record("Hello!")},
        {"assigned from another text", [](Match& x) { x.announcement = ShortText("Bye"); }, record("Bye")},
        {"cleared", [](Match& x) { x.announcement.clear(); }, record("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m.announcement = "Hello";
        s.step();
        events_of(s);
        s.step();  // a quiet step
        EXPECT_EQ(events_of(s), none);
        // Copied after the quiet step and before the write, so the copy must also carry over
        // whatever the step relies on to notice a later write.
        GameSession copy = s;
        c.write(m);
        c.write(copy.match());
        s.step();
        copy.step();
        EXPECT_EQ(events_of(s), c.want);
        EXPECT_EQ(events_of(copy), c.want);
    }
}

TEST_F(DriverFixture, TicksAndFightTicks) {
    const uint64_t tick = s.tick, fight = s.display.fight_ticks;
    s.step();
    EXPECT_EQ(s.tick, tick + 1);
    EXPECT_EQ(s.display.fight_ticks, fight + 1);
    // tick counts paused steps too, while fight_ticks stands still, so a duration measured in
    // fight ticks does not run out during a pause.
    m.phase = PhasePaused;
    s.step();
    EXPECT_EQ(s.tick, tick + 2);
    EXPECT_EQ(s.display.fight_ticks, fight + 1);
}

TEST_F(DriverFixture, HitFlashLastsEighteenFightTicks) {
    m.cpu.hit_serial += 1;
    s.step();
    // Index 1 is the CPU and 0 the player. The end is counted from fight_ticks as it stands after
    // the step: with 2 there, the flash lasts until 20.
    EXPECT_EQ(s.display.hit_flash_until[1], s.display.fight_ticks + 18);
    EXPECT_EQ(s.display.last_hit_serial[1], static_cast<uint32_t>(m.cpu.hit_serial));
    EXPECT_EQ(s.display.hit_flash_until[0], 0u);
}

TEST_F(DriverFixture, WalkDistanceCountsForwardForEachSide) {
    m.cpu_guard_holds = true;
    m.cpu.guard = 2;  // a guarding CPU stands still
    s.display.walk_distance = {};
    // The second flag walks the player forward, the first one back. One step covers 190 / 60,
    // about 3.17, so one step each way brings the sum back to 0.
    s.set_held(false, true, false, false);
    s.step();
    EXPECT_TRUE(s.display.moved[0]);
    EXPECT_NEAR(s.display.walk_distance[0], 190.0 / 60, 1e-9);
    EXPECT_FALSE(s.display.moved[1]);
    s.set_held(true, false, false, false);
    s.step();
    EXPECT_NEAR(s.display.walk_distance[0], 0.0, 1e-9);  // walking back subtracts
    m.cpu.x -= 2.0;  // moved between steps: not part of any step's walk
    s.step();
    EXPECT_NEAR(s.display.walk_distance[1], 0.0, 1e-9);

    m.cpu.guard = 0;  // free to walk, the CPU closes in: forward is towards smaller x
    m.cpu_close_in = true;
    const double x = m.cpu.x;
    s.set_held(false, false, false, false);
    s.step();
    EXPECT_LT(m.cpu.x, x);
    EXPECT_TRUE(s.display.moved[1]);
    // The sum for the CPU was still 0, so it now equals this single step. The CPU's x falls while
    // its distance grows, hence old minus new.
    EXPECT_NEAR(s.display.walk_distance[1], x - m.cpu.x, 1e-9);
    EXPECT_GT(x - m.cpu.x, 0.0);
}

TEST_F(DriverFixture, RecordedRefereeHoldsWhenTheBoutEnds) {
    m.recorded_referee = true;
    // Half a step is left on the clock, so the next step runs it out, and the 1-0 score decides
    // the bout.
    m.remaining = kStepSeconds / 2;
    m.player.score = 1;
    s.step();
    EXPECT_GE(m.phase, PhaseBoutWon);
    EXPECT_TRUE(m.referee_hold);
}

// The calls of one frame, drawn from a small seeded generator so that every run is the same.
struct CallScript {
    uint32_t state;
    // Unsigned arithmetic wraps modulo 2^32, which keeps the sequence the same on every platform.
    uint32_t next() { return state = state * 1103515245u + 12345u; }
    void frame(GameSession& s) {
        // One draw serves the whole frame, with different bits for each choice. The number of
        // draws therefore never depends on the session, and two scripts with equal state stay in
        // step.
        const uint32_t r = next();
        s.set_held((r >> 3) % 3 == 0, (r >> 5) % 2 == 0, (r >> 7) % 11 == 0, (r >> 9) % 13 == 0);
        // Submits values from -1 to 8, in about one frame of nine.
        if ((r >> 11) % 9 == 0) s.submit_action(static_cast<int32_t>((r >> 14) % 10) - 1);
        if ((r >> 18) % 97 == 0) s.referee_command(static_cast<int32_t>((r >> 20) % 5));
        if ((r >> 23) % 401 == 0) s.enable_recorded_referee();
        s.step();
        if (s.match().phase >= PhaseBoutWon && (r >> 27) % 4 == 0) {
            if (!s.start_campaign_bout()) s.reset(10 + static_cast<int32_t>(r % 3), static_cast<int32_t>(r), r % 2 == 0);
        }
    }
};

TEST(SessionCopy, RestoredStateReplaysTheSameDigests) {
    for (uint32_t seed : {1u, 7u, 2024u}) {
        SCOPED_TRACE(seed);
        GameSession s;
        // Seed 1 stays in the arcade, where the start_campaign_bout call below is refused; the
        // other seeds replay a campaign.
        if (seed != 1) {
            ASSERT_TRUE(s.prepare_campaign(12, static_cast<int32_t>(seed), seed % 7, 6));
        }
        s.start_campaign_bout();
        CallScript calls{seed};
        // Saves after 100 to 2099 frames, depending on the seed.
        const int save_at = 100 + static_cast<int>(calls.next() % 2000);
        for (int i = 0; i < save_at; ++i) calls.frame(s);

        const GameSession saved = s;
        EXPECT_EQ(saved.digest(), s.digest());
        // Restored into a session that held another game, then run beside the original on
        // the same calls.
        GameSession restored;
        restored.step();
        restored = saved;
        // Copying the script copies its place in the sequence, so both sessions get identical
        // calls from here on.
        CallScript again = calls;
        for (int i = 0; i < 3000; ++i) {
            calls.frame(s);
            again.frame(restored);
            // Compared after each step, so a failure names the first step at which the two part.
            ASSERT_EQ(restored.digest(), s.digest())
                << "step " << i << " after the restore: " << testing::first_difference(s, restored);
        }
    }
}

TEST(SessionCopy, CopiesAreIndependent) {
    GameSession a;
    GameSession b = a;
    b.set_held(false, true, false, false);
    for (int i = 0; i < 100; ++i) b.step();
    EXPECT_EQ(a.tick, 0u);
    EXPECT_NE(a.digest(), b.digest());
    // The copy draws from its own stream.
    const uint32_t state_a = a.match().random.state;
    b.match().draw();
    EXPECT_EQ(a.match().random.state, state_a);
}

}  // namespace
}  // namespace Zelkor

namespace Zelkor {
namespace {

TEST(SessionDocuments, LoadedTimingsLastUntilTheNextReset) {
    GameSession s;
    TimingTable slow = builtin_timings();
    // Rows are grouped by fighter, kMoveCount to a group, so this is the body punch in group 10.
    slow[10 * kMoveCount + BodyPunch].preparation = 1.5;
    ASSERT_TRUE(s.load_timings(test::timing_document(slow)));
    EXPECT_EQ(s.match().timings, TimingTableId::Loaded);
    EXPECT_EQ(timing_table(s.match())[10 * kMoveCount + BodyPunch].preparation, 1.5);
    s.start_campaign_bout();  // refused in the arcade: the table stays
    EXPECT_EQ(timing_table(s.match())[10 * kMoveCount + BodyPunch].preparation, 1.5);
    s.reset(10, 7, true);
    // The built-in table is named again, not copied.
    EXPECT_EQ(s.match().timings, TimingTableId::BuiltIn);
    EXPECT_EQ(&timing_table(s.match()), &builtin_timings());
}

// A copy reads the table its original loaded; a document loaded into one leaves the other's
// as it was, and a refused one leaves the session's own as it was.
TEST(SessionDocuments, CopiesKeepTheirOwnLoadedTables) {
    GameSession a;
    TimingTable slow = builtin_timings();
    slow[3].maximumReachCm = 99.0;
    ASSERT_TRUE(a.load_timings(test::timing_document(slow)));
    GameSession b = a;
    EXPECT_EQ(timing_table(b.match())[3].maximumReachCm, 99.0);
    EXPECT_EQ(a.digest(), b.digest());

    slow[3].maximumReachCm = 77.0;
    ASSERT_TRUE(b.load_timings(test::timing_document(slow)));
    EXPECT_EQ(timing_table(a.match())[3].maximumReachCm, 99.0);
    EXPECT_EQ(timing_table(b.match())[3].maximumReachCm, 77.0);
    // Both sessions name their table Loaded and neither has stepped, so the digest has to cover
    // the table's contents and not just its id.
    EXPECT_NE(a.digest(), b.digest());

    EXPECT_FALSE(a.load_timings(Value::dict()));
    EXPECT_EQ(timing_table(a.match())[3].maximumReachCm, 99.0);
    a = b;
    EXPECT_EQ(timing_table(a.match())[3].maximumReachCm, 77.0);
    EXPECT_EQ(a.digest(), b.digest());
}

TEST(SessionDocuments, StagedStatisticsReachTheNextBoutOnly) {
    GameSession s;
    Value attributes = Value::dict();
    for (const char* k : {"power", "mobility", "technique", "range", "speed", "stamina"}) attributes.set(k, Value::integer(3));
    Value entry = Value::dict();
    // Keyed to fighter 11, the CPU's fighter in a new session, so fighter 10 stays without staged
    // statistics.
    entry.set("key", Value::string(std::string(fighter_key(11))));
    entry.set("revision", Value::integer(1));
    entry.set("attributes", attributes);
    Value fighters = Value::array();
    fighters.items.push_back(entry);
    Value response = Value::dict();
    response.set("schemaVersion", Value::integer(1));
    response.set("fighters", fighters);

    ASSERT_TRUE(s.stage_bout_stats(response));
    EXPECT_TRUE(s.has_bout_stats(11));
    EXPECT_FALSE(s.has_bout_stats(10));
    EXPECT_EQ(s.match().cpu.power, 10);  // the running bout keeps its set-up
    // The reset sets up fighter 11 afresh and reads the staged set: power goes from 10 to 3.
    s.reset(10, 3, true);
    EXPECT_EQ(s.match().cpu.power, 3);
    EXPECT_EQ(s.match().cpu.stamina_max, 30.0);
    // Clearing drops what is staged for later bouts; the bout already set up keeps its power of 3.
    s.clear_bout_stats();
    EXPECT_FALSE(s.has_bout_stats(11));
    EXPECT_EQ(s.match().cpu.power, 3);
}

}  // namespace
}  // namespace Zelkor
