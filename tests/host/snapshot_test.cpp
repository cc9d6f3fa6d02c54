#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/session.hpp"
#include "data/writer.hpp"
#include "host/snapshot_layout.hpp"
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
    void end() override { --depth_; if (depth_ == 1) in_player_ = false; }
    void key(const char* k) override {
        if (depth_ == 1) {
            top.emplace_back(k);
            in_player_ = top.back() == "player";
        } else if (depth_ == 2 && in_player_) {
            fighter.emplace_back(k);
        }
    }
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
    void entries(const char* const* keys, const Scalar* values, std::size_t count) override {
        ++entries_calls;
        put(keys, values, count);
    }
    void record(const char* const* keys, const Scalar* values, std::size_t count) override {
        ++record_calls;
        dict(keys, values, count);
    }
    void records(const char* const* keys, std::size_t count, const Scalar* values, std::size_t rows) override {
        ++rows_calls;
        begin_array();
        for (std::size_t r = 0; r < rows; ++r) dict(keys, values + r * count, count);
        end();
    }
    void items(const Scalar* values, std::size_t count) override {
        ++items_calls;
        begin_array();
        for (std::size_t k = 0; k < count; ++k) write_scalar(values[k]);
        end();
    }

private:
    void put(const char* const* keys, const Scalar* values, std::size_t count) {
        for (std::size_t k = 0; k < count; ++k) {
            key(keys[k]);
            write_scalar(values[k]);
        }
    }
    void dict(const char* const* keys, const Scalar* values, std::size_t count) {
        begin_dict();
        put(keys, values, count);
        end();
    }
};

TEST(Snapshot, RecordsInOneCallWriteWhatTheEntriesWrite) {
    GameSession s;
    s.set_held(false, true, false, false);
    for (int i = 0; i < 240; ++i) {
        s.submit_action(i % 9);
        s.step();
        TextWriter plain;
        RecordTextWriter records;
        s.snapshot(plain);
        s.snapshot(records);
        ASSERT_EQ(records.out, plain.out) << "step " << i;
        // The two fighters as records; the bout and series scalars as entries; the seven
        // bracket bouts at once; the medalists at once.
        ASSERT_EQ(records.record_calls, 2);
        ASSERT_EQ(records.entries_calls, 2);
        ASSERT_EQ(records.rows_calls, 1);
        ASSERT_EQ(records.items_calls, 1);
    }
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
    EXPECT_EQ(out.rfind("{\"player\":{\"id\":10,\"x\":295.0,", 0), 0u) << out;
    EXPECT_NE(out.find("\"cpu\":{\"id\":11,\"x\":545.0,"), std::string::npos);
    EXPECT_NE(out.find("\"phase\":2,\"remaining\":30.0,\"tick\":0,"), std::string::npos);
    EXPECT_NE(out.find("\"judge_signals\":[],"), std::string::npos);
    EXPECT_NE(out.find("\"medalists\":[-1,-1,-1,-1]}"), std::string::npos);
    EXPECT_EQ(snapshot_of(s), out);  // no state changes between calls
}

TEST(Snapshot, AoPlayerIsMirrored) {
    GameSession s;
    s.match().player_aka = false;
    const std::string out = snapshot_of(s);
    EXPECT_EQ(out.rfind("{\"player\":{\"id\":10,\"x\":545.0,", 0), 0u) << out;
    EXPECT_NE(out.find("\"cpu\":{\"id\":11,\"x\":295.0,"), std::string::npos);
    EXPECT_NE(out.find("\"aka\":false,\"art_variant\""), out.find("\"cpu\""));
}

TEST(Snapshot, StaminaIsAClampedRatio) {
    GameSession s;
    s.match().player.stamina = 150;
    s.match().cpu.stamina_max = 0;
    const std::string out = snapshot_of(s);
    EXPECT_NE(out.find("\"score\":0,\"stamina\":1.0,"), std::string::npos);
    const std::size_t cpu = out.find("\"cpu\":");
    EXPECT_NE(out.find("\"stamina\":0.0,", cpu), std::string::npos);
}

TEST(Snapshot, UnpublishedRulingsAreListedButNotCounted) {
    GameSession s;
    Match& m = s.match();
    m.recorded_referee = true;
    m.round = 2;
    m.player.score = 3; m.player.ippons = 1;
    m.run_score = 2 * 900 * 3 + 400;
    m.rulings = {{true, BodyPunch, 3, true, false}};
    m.judge_signals_shown = true;
    std::string out = snapshot_of(s);
    EXPECT_NE(out.find("\"rulings\":[{\"aka\":true,\"move\":0,\"points\":3}]"), std::string::npos) << out;
    EXPECT_NE(out.find("\"score\":0,"), std::string::npos);
    EXPECT_NE(out.find("\"ippons\":0,"), std::string::npos);
    EXPECT_NE(out.find("\"run_score\":400,"), std::string::npos);
    EXPECT_NE(out.find("\"judge_signals\":[{\"aka\":true,\"points\":3}]"), std::string::npos);

    m.rulings[0].published = true;
    out = snapshot_of(s);
    EXPECT_NE(out.find("\"rulings\":[],"), std::string::npos);
    EXPECT_NE(out.find("\"score\":3,"), std::string::npos);
    EXPECT_NE(out.find("\"run_score\":5800,"), std::string::npos);
}

}  // namespace
}  // namespace Zelkor
