#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "data/timing.hpp"
#include "data/value_build.hpp"
#include "host/session.hpp"
#include "data/writer.hpp"
#include "host/snapshot_layout.hpp"
#include "perf/scripted_player.hpp"
#include "support/text_writer.hpp"

namespace Zelkor {
namespace {

using testing::TextWriter;

// Records the keys written directly inside the outermost dictionary (and of "player").
class KeyRecorder : public ValueWriter {
public:
    std::vector<std::string> top, fighter;
    void begin_dict() override { ++depth_; }
    void begin_array() override { ++depth_; }
    // Falling back to depth 1 means that a container directly under the outermost one has closed,
    // so later keys no longer belong to the player.
    void end() override { --depth_; if (depth_ == 1) in_player_ = false; }
    void key(const char* k) override {
        // For "player" the key is noted at depth 1 and raises the flag; its dictionary then opens
        // depth 2, where "id" goes to fighter. "cpu" lowers the flag again, so the CPU's keys are
        // not collected a second time.
        if (depth_ == 1) {
            top.emplace_back(k);
            in_player_ = top.back() == "player";
        } else if (depth_ == 2 && in_player_) {
            fighter.emplace_back(k);
        }
    }
    // Values are ignored, as only the keys and their order are compared.
    void value_int(int64_t) override {}
    void value_float(double) override {}
    void value_bool(bool) override {}
    void value_string(std::string_view) override {}

private:
    int depth_ = 0;
    bool in_player_ = false;
};

std::string snapshot_of(const GameSession& s) {
    TextWriter w;
    s.snapshot(w);
    return w.out;
}

TEST(Snapshot, KeysInOrder) {
    GameSession s;
    KeyRecorder r;
    s.snapshot(r);
    const std::vector<std::string> top = {
        "player", "cpu", "rulings", "phase", "remaining", "tick", "announcement", "cue", "winner",
        "break", "referee_hold", "signal_points", "signal_aka", "senshu", "senshu_shown",
        "senshu_lost", "ato_shibaraku", "judge_signals", "arcade", "campaign_level",
        "unlocked_level", "round", "run_score", "player_round_wins", "sensei_round_wins",
        "next_opponent", "campaign_available", "bracket", "medalists"};
    const std::vector<std::string> fighter = {
        "id", "x", "score", "stamina", "down", "warnings", "ippons", "wazaris", "guard", "pose",
        "attack", "active", "progress", "ground", "right_lead", "lead_hand", "hit_serial", "aka",
        "art_variant", "art_action", "art_frame", "body_scale"};
    // Comparing vectors checks the order too, so a moved key fails just like a missing or an added
    // one.
    EXPECT_EQ(r.top, top);
    EXPECT_EQ(r.fighter, fighter);
}

// A writer that takes each fixed-layout record, each array of such records and each array of
// scalars in one call, rendering them as the entry-by-entry writer would; the records' keys
// and rows must sit where the text had them.
class RecordTextWriter : public TextWriter {
public:
    int entries_calls = 0;
    int record_calls = 0;
    int rows_calls = 0;
    int items_calls = 0;
    void entries(const Shape& shape, const Scalar* values) override {
        ++entries_calls;
        put(shape, values);
    }
    void record(const char* at, const Shape& shape, const Scalar* values) override {
        ++record_calls;
        if (at != nullptr) key(at);
        dict(shape, values);
    }
    void records(const char* at, const Shape& shape, const Scalar* values, std::size_t rows) override {
        ++rows_calls;
        if (at != nullptr) key(at);
        begin_array();
        for (std::size_t r = 0; r < rows; ++r) dict(shape, values + r * shape.count);
        end();
    }
    void items(const char* at, Scalar::Kind kind, const Scalar* values, std::size_t count) override {
        ++items_calls;
        if (at != nullptr) key(at);
        begin_array();
        for (std::size_t k = 0; k < count; ++k) write_scalar(kind, values[k]);
        end();
    }

private:
    void put(const Shape& shape, const Scalar* values) {
        for (std::size_t k = 0; k < shape.count; ++k) {
            key(shape.keys[k]);
            write_scalar(shape.kinds[k], values[k]);
        }
    }
    void dict(const Shape& shape, const Scalar* values) {
        begin_dict();
        put(shape, values);
        end();
    }
};

TEST(Snapshot, RecordsInOneCallWriteWhatTheEntriesWrite) {
    GameSession arcade;
    GameSession campaign;  // a bracket with its fighters
    ASSERT_TRUE(campaign.prepare_campaign(12, 5, 2, 6));
    ASSERT_TRUE(campaign.start_campaign_bout());
    GameSession held;  // rulings waiting for the recorded referee
    held.enable_recorded_referee();
    for (GameSession* s : {&arcade, &campaign, &held}) {
        bool listed = false;
        for (int i = 0; i < 1500; ++i) {
            perf::scripted_input(*s, static_cast<uint64_t>(i));
            s->step();
            // Held a while after each call: publish, back to the marks, resume.
            if (s->match().referee_hold && i % 10 == 0) s->referee_command(i / 10 % 3);
            TextWriter plain;
            RecordTextWriter records;
            s->snapshot(plain);
            s->snapshot(records);
            ASSERT_EQ(records.out, plain.out) << "step " << i;
            // The two fighters as records; the bout and series scalars as entries; the seven
            // bracket bouts at once; the medalists, and "rulings" and "judge_signals" while
            // they are empty, as arrays of scalars.
            const bool rulings = plain.out.find("\"rulings\":[]") == std::string::npos;
            const bool judges = plain.out.find("\"judge_signals\":[]") == std::string::npos;
            listed = listed || rulings;
            ASSERT_EQ(records.record_calls, 2);
            ASSERT_EQ(records.entries_calls, 2);
            ASSERT_EQ(records.rows_calls, 1);
            ASSERT_EQ(records.items_calls, 1 + !rulings + !judges);
        }
        if (s == &held) {
            EXPECT_TRUE(listed) << "no ruling waited for the referee";
        }
    }
}

// The snapshot keeps what moves only with the bout, the series or the mode between calls. After
// any call it shows what a session taking the same state afresh shows, and a restored state
// shows what it showed when it was saved.
TEST(Snapshot, KeptValuesFollowEveryCall) {
    const TimingTable slowed = [] {
        TimingTable t = builtin_timings();
        for (TimingRow& r : t) r.preparation = std::min(r.preparation * 1.5, 2.0);
        return t;
    }();
    const Value document = test::timing_document(slowed);
    bool won = false;
    for (uint32_t seed : {1u, 11u, 18u}) {
        SCOPED_TRACE(seed);
        GameSession s;
        ASSERT_TRUE(s.prepare_campaign(12, static_cast<int32_t>(seed), seed % 7, 6));
        const std::vector<uint8_t> preview = s.save_state();
        const std::string preview_shown = snapshot_of(s);
        uint32_t r = seed;
        std::set<int32_t> phases;
        for (int i = 0; i < 16000; ++i) {
            r = r * 1103515245u + 12345u;
            perf::scripted_input(s, s.tick);
            if ((r >> 18) % 97 == 0) s.referee_command(static_cast<int32_t>((r >> 20) % 5));
            if ((r >> 23) % 2001 == 0) s.enable_recorded_referee();
            if ((r >> 12) % 1500 == 0) {
                ASSERT_TRUE(s.load_timings(document));
            }
            s.step();
            const int32_t phase = s.match().phase;
            phases.insert(phase);
            if ((phase >= PhaseBoutWon || phase <= PhasePreview) && (r >> 27) % 8 == 0) {
                switch ((r >> 24) % 6) {
                case 0: s.continue_campaign(); break;
                case 1: s.reset(10 + static_cast<int32_t>(r % 3), static_cast<int32_t>(r), r % 2 == 0); break;
                case 2: s.prepare_campaign(12 + static_cast<int32_t>(r % 2), static_cast<int32_t>(r), r % 7, 6); break;
                default: s.start_campaign_bout(); break;
                }
            }
            GameSession fresh;
            ASSERT_TRUE(fresh.restore_state(s.save_state().data(), s.save_state().size()));
            ASSERT_EQ(snapshot_of(s), snapshot_of(fresh)) << "frame " << i;
        }
        EXPECT_GE(*phases.rbegin(), PhaseBoutWon) << "no bout was decided";
        won = won || phases.count(PhaseBoutWon) > 0;
        ASSERT_TRUE(s.restore_state(preview.data(), preview.size()));
        EXPECT_EQ(snapshot_of(s), preview_shown);
    }
    EXPECT_TRUE(won) << "no bout of a series was won";
}

// In debug and sanitizer builds a record with a slot never set is not written: it would hand
// out whatever the stack held.
TEST(Snapshot, RecordWithAnUnsetSlotIsNotWritten) {
    namespace L = SnapshotLayout;
    if (!L::kCheckSlots) GTEST_SKIP() << "slot checks are off in this build";
    L::Record<L::kBracket> r;
    r.set<L::BracketKey::aka>(1);
    r.set<L::BracketKey::winner>(0);
    TextWriter w;
    EXPECT_DEATH(r.write_dict(w), "\"ao\" unset");
    r.set<L::BracketKey::ao>(2);
    r.write_dict(w);
    EXPECT_FALSE(w.out.empty());
}

TEST(Snapshot, NewSessionFightsTenAgainstEleven) {
    GameSession s;
    const std::string out = snapshot_of(s);
    // A prefix test: the player must come first, with id and x leading. Whole numbers in float
    // fields keep their ".0", while integer fields have none.
    EXPECT_EQ(out.rfind("{\"player\":{\"id\":10,\"x\":295.0,", 0), 0u) << out;
    EXPECT_NE(out.find("\"cpu\":{\"id\":11,\"x\":545.0,"), std::string::npos);
    EXPECT_NE(out.find("\"phase\":2,\"remaining\":30.0,\"tick\":0,"), std::string::npos);
    EXPECT_NE(out.find("\"judge_signals\":[],"), std::string::npos);
    EXPECT_NE(out.find("\"medalists\":[-1,-1,-1,-1]}"), std::string::npos);
    EXPECT_EQ(snapshot_of(s), out);  // no state changes between calls
}

TEST(Snapshot, AoPlayerIsMirrored) {
    GameSession s;
    s.reset(10, 1, false);
    const std::string out = snapshot_of(s);
    EXPECT_EQ(out.rfind("{\"player\":{\"id\":10,\"x\":545.0,", 0), 0u) << out;
    EXPECT_NE(out.find("\"cpu\":{\"id\":11,\"x\":295.0,"), std::string::npos);
    EXPECT_NE(out.find("\"aka\":false,\"art_variant\""), out.find("\"cpu\""));
}

TEST(Snapshot, StaminaIsAClampedRatio) {
    GameSession s;
    // More stamina than the maximum is reported as 1.0.
    s.match().player.stamina = 150;
    // A maximum of zero must give 0.0 and not a division by zero.
    s.match().cpu.stamina_max = 0;
    const std::string out = snapshot_of(s);
    EXPECT_NE(out.find("\"score\":0,\"stamina\":1.0,"), std::string::npos);
    // The search starts at the CPU's part, because the player's stamina comes earlier in the text.
    const std::size_t cpu = out.find("\"cpu\":");
    EXPECT_NE(out.find("\"stamina\":0.0,", cpu), std::string::npos);
}

TEST(Snapshot, UnpublishedRulingsAreListedButNotCounted) {
    GameSession s;
    Match& m = s.match();  // replaced by the restore below
    m.recorded_referee = true;
    m.round = 2;
    m.player.score = 3; m.player.ippons = 1;
    m.run_score = 2 * 900 * 3 + 400;
    m.rulings = {{true, BodyPunch, 3, true, false}};
    m.judge_signals_shown = true;
    // A round set by hand reaches the snapshot's kept series values as a restored state does.
    ASSERT_TRUE(s.restore_state(s.save_state().data(), s.save_state().size()));
    std::string out = snapshot_of(s);
    EXPECT_NE(out.find("\"rulings\":[{\"aka\":true,\"move\":0,\"points\":3}]"), std::string::npos) << out;
    EXPECT_NE(out.find("\"score\":0,"), std::string::npos);
    EXPECT_NE(out.find("\"ippons\":0,"), std::string::npos);
    EXPECT_NE(out.find("\"run_score\":400,"), std::string::npos);
    EXPECT_NE(out.find("\"judge_signals\":[{\"aka\":true,\"points\":3}]"), std::string::npos);

    s.match().rulings[0].published = true;
    out = snapshot_of(s);
    EXPECT_NE(out.find("\"rulings\":[],"), std::string::npos);
    EXPECT_NE(out.find("\"score\":3,"), std::string::npos);
    EXPECT_NE(out.find("\"run_score\":5800,"), std::string::npos);
}

}  // namespace
}  // namespace Zelkor
