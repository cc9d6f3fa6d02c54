/*
 * Runs session scripts with a ReplayRecorder watching and checks its columns, events and finished
 * page against values obtained another way. For the fixture script those are snapshots taken by a
 * Witness at the same steps, a second run that drains the event queue after each step, and the
 * script's own text. Columns are indexed by step with the start at 0, so a run of N steps has N +
 * 1 entries. Shorter scripts cover the end of a run, a bad line, title escaping and writing the
 * page to disk.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/art.hpp"
#include "json_writer.hpp"
#include "replay.hpp"
#include "runner.hpp"
#include "sim/cpu.hpp"
#include "sim/technique.hpp"
#include "support/temp_dir.hpp"

namespace Zelkor::Cli {
namespace {

using Json = nlohmann::json;

// The event records hold 0 or 1, and a JSON true does not compare equal to a JSON 1.
int flag(const Json& b) { return b.get<bool>() ? 1 : 0; }

const std::string kFixtureDir = std::string(ZELKOR_SOURCE_DIR) + "/tests/tools";

std::string fixture() {
    std::ifstream f(kFixtureDir + "/replay-page.zsim", std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The page's reading of a column, written independently of the page's own code.
std::vector<int64_t> decode(const std::string& text) {
    // A token is a delta, or delta*count for a run, and v carries the running sum from one token
    // to the next. "1*4,6" gives 1, 2, 3, 4, 10, and "7,0*3" gives 7 four times. Empty text gives
    // no values.
    std::vector<int64_t> values;
    int64_t v = 0;
    std::stringstream in(text);
    for (std::string tok; std::getline(in, tok, ',');) {
        const auto star = tok.find('*');
        // Without a star the position is npos, and substr then takes the whole token.
        const int64_t d = std::stoll(tok.substr(0, star));
        const int64_t n = star == std::string::npos ? 1 : std::stoll(tok.substr(star + 1));
        for (int64_t k = 0; k < n; ++k) values.push_back(v += d);
    }
    return values;
}

// Forwards to the recorder and keeps the snapshot at every step the recorder sees.
class Witness final : public SessionObserver {
public:
    // Holds a reference, so the recorder must outlive the witness.
    explicit Witness(ReplayRecorder& r) : recorder_(r) {}
    std::vector<Json> snapshots;
    std::vector<bool> recorded_referee;
    // What the Match holds of the CPU's decision, and the held keys.
    struct Cpu {
        // Whole numbers in the units of the recorder's columns: distance and reach in hundredths,
        // the timers times 6000, in_range and held as bit masks.
        int64_t guard, distance, in_range, attack, approach, guard_timer, close_in, held;
        std::array<int64_t, 5> reach;
    };
    std::vector<Cpu> cpu;

    void started(const GameSession& s) override {
        recorder_.started(s);
        // The state at the start is entry 0, which makes the index of an entry its step number.
        keep(s);
    }
    void after_step(const GameSession& s) override {
        recorder_.after_step(s);
        keep(s);
    }
    // Passed on without keeping a snapshot: an extra entry here would shift the later ones off
    // their steps.
    void after_call(const GameSession& s, const Call& c) override { recorder_.after_call(s, c); }

private:
    void keep(const GameSession& s) {
        JsonWriter w;
        s.snapshot(w);
        snapshots.push_back(Json::parse(w.text()));
        recorded_referee.push_back(s.match().recorded_referee);
        const Match& m = s.match();
        // Halves go up for negative values too: -2.5 becomes -2, where std::round would give -3.
        // The recorded columns are compared exactly, so the rule matters.
        auto r = [](double v, double k) { return static_cast<int64_t>(std::floor(v * k + 0.5)); };
        // The values follow the order of Cpu's members. in_range and reach start at zero and are
        // filled in by the loop below. In held, left is 1, right 2, head 4 and body 8, so left
        // with head gives 5.
        Cpu c{m.cpu.guard, r(m.cpu.x - m.player.x, 100.0), 0, r(m.cpu_attack_timer, 6000.0),
              r(m.cpu_approach_timer, 6000.0), r(m.cpu_guard_timer, 6000.0), m.cpu_close_in ? 1 : 0,
              (s.held.left ? 1 : 0) | (s.held.right ? 2 : 0) | (s.held.head ? 4 : 0) | (s.held.body ? 8 : 0), {}};
        for (int32_t move = BodyPunch; move <= Sweep; ++move) {
            const double reach = cpu_reach_units(m, bout_timing(m, m.opponent, move).maximumReachCm);
            c.reach[static_cast<size_t>(move)] = r(reach, 100.0);
            // Bit number move is set when the CPU may choose that move and it reaches the player;
            // moves 0 and 2 give 1 + 4 = 5. The comparison uses the unrounded values, because two
            // that differ by less than a hundredth could round to the same number.
            if (move <= cpu_last_candidate(m) && reach >= m.cpu.x - m.player.x) c.in_range |= 1 << move;
        }
        cpu.push_back(c);
    }
    ReplayRecorder& recorder_;
};

int64_t rounded(double v, double k) { return static_cast<int64_t>(std::floor(v * k + 0.5)); }

// The first delta counts from 0, so a column opens with its first value. 1, 2, 3, 4, 10 has the
// deltas 1, 1, 1, 1, 6 and is written "1*4,6". In the last row the step from INT64_MIN to
// INT64_MAX is 2^64 - 1, which wraps to -1, and the way back wraps to 1.
TEST(DeltaColumn, RunsOfEqualDeltas) {
    struct Case {
        std::vector<int64_t> values;
        const char* text;
    };
    const Case cases[] = {
        {{}, ""},
        {{0}, "0"},
        {{7, 7, 7, 7}, "7,0*3"},
        {{1, 2, 3, 4, 10}, "1*4,6"},
        {{300, 300, 299, 299, 298}, "300,0,-1,0,-1"},
        {{-5, 5, -5}, "-5,10,-10"},
        {{INT64_MIN, INT64_MAX, INT64_MIN}, "-9223372036854775808,-1,1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DeltaColumn col;
        for (int64_t v : c.values) col.push(v);
        EXPECT_EQ(col.text(), c.text);
        EXPECT_EQ(col.size(), c.values.size());
        // decode adds in signed 64-bit arithmetic, which would overflow on the wrapping row, so
        // that row is checked by its text alone. The empty test comes first because values[0]
        // needs an element.
        if (c.values.empty() || c.values[0] != INT64_MIN) {
            EXPECT_EQ(decode(col.text()), c.values);
        }
    }
}

// Each test gets its own run of the fixture script. run_script is given the witness, and the
// recorder sees the session through it, so both look at the same states.
class ReplayFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::istringstream in(fixture());
        std::ostringstream err;
        // A fatal failure in SetUp keeps the test body from running on missing data.
        ASSERT_EQ(run_script(in, kFixtureDir, out_, err, &witness_), 0) << err.str();
        data_ = Json::parse(recorder_.data_json());
        for (auto& [name, text] : data_["columns"].items()) cols_[name] = decode(text.get<std::string>());
    }
    // Checks on each use that the column has one entry for the start and one per step. A short
    // column gives -999 after that failure instead of a read past its end.
    int64_t col(const std::string& name, size_t step) {
        const auto& c = cols_.at(name);
        EXPECT_EQ(c.size(), recorder_.steps() + 1) << name;
        return step < c.size() ? c[step] : -999;
    }
    // A text column stores positions in the shared texts table, so the words take a second lookup.
    std::string text(const std::string& name, size_t step) {
        return data_["texts"].at(static_cast<size_t>(col(name, step))).get<std::string>();
    }

    // Must stay declared before witness_, which binds to it: members are built in the order of
    // their declaration. The folder in the path is there to be dropped from the title.
    ReplayRecorder recorder_{"somewhere/replay-page.zsim"};
    Witness witness_{recorder_};
    std::ostringstream out_;
    Json data_;
    std::map<std::string, std::vector<int64_t>> cols_;
};

// Goes through the 717 states and compares the columns with the snapshot of the same step.
// Fractions are stored as scaled whole numbers: remaining in tenths, x in hundredths, stamina and
// body scale in thousandths.
TEST_F(ReplayFixture, EveryStepShowsTheSnapshotOfThatStep) {
    ASSERT_EQ(recorder_.steps(), 716u);
    ASSERT_EQ(witness_.snapshots.size(), 717u);
    EXPECT_EQ(data_["steps"], 716);
    EXPECT_EQ(data_["title"], "replay-page.zsim");
    bool saw_ao_player = false, saw_pending = false;
    for (size_t n = 0; n < witness_.snapshots.size(); ++n) {
        SCOPED_TRACE("step " + std::to_string(n));
        const Json& s = witness_.snapshots[n];
        EXPECT_EQ(col("tick", n), s["tick"]);
        EXPECT_EQ(col("phase", n), s["phase"]);
        EXPECT_EQ(col("remaining", n), rounded(s["remaining"], 10.0));
        EXPECT_EQ(text("announcement", n), s["announcement"]);
        EXPECT_EQ(text("cue", n), s["cue"]);
        EXPECT_EQ(col("winner", n), s["winner"]);
        EXPECT_EQ(col("hold", n), s["referee_hold"].get<bool>());
        EXPECT_EQ(col("signal_points", n), s["signal_points"]);
        EXPECT_EQ(col("signal_aka", n), s["signal_aka"].get<bool>());
        EXPECT_EQ(col("senshu", n), s["senshu"]);
        EXPECT_EQ(col("senshu_shown", n), s["senshu_shown"].get<bool>());
        EXPECT_EQ(col("stage", n), s["campaign_level"]);
        EXPECT_EQ(col("round", n), s["round"]);
        // run_score goes through the texts table, so it is compared as decimal text and not as a
        // number.
        EXPECT_EQ(text("run_score", n), std::to_string(s["run_score"].get<int64_t>()));
        EXPECT_EQ(col("pending", n), static_cast<int64_t>(s["rulings"].size()));
        EXPECT_EQ(col("referee", n), witness_.recorded_referee[n] ? 1 : 0);
        for (const char* side : {"player", "cpu"}) {
            SCOPED_TRACE(side);
            const Json& f = s[side];
            const std::string p = std::string(side) == "player" ? "p_" : "c_";
            EXPECT_EQ(col(p + "id", n), f["id"]);
            EXPECT_EQ(col(p + "x", n), rounded(f["x"], 100.0));
            EXPECT_EQ(col(p + "score", n), f["score"]);
            EXPECT_EQ(col(p + "ippons", n), f["ippons"]);
            EXPECT_EQ(col(p + "wazaris", n), f["wazaris"]);
            EXPECT_EQ(col(p + "warnings", n), f["warnings"]);
            EXPECT_EQ(col(p + "stamina", n), rounded(f["stamina"], 1000.0));
            EXPECT_EQ(col(p + "active", n), f["active"].get<bool>());
            EXPECT_EQ(col(p + "aka", n), f["aka"].get<bool>());
            EXPECT_EQ(col(p + "scale", n), rounded(f["body_scale"], 1000.0));
            // The frame drawn is the selection's, with the table's points.
            const Json& art = data_["art"].at(static_cast<size_t>(col(p + "art", n)));
            // Three numbers select the frame and four points of x and y follow: 3 + 2 * 4 = 11.
            // Point k sits at 3 + 2k and 4 + 2k, so the last one is at 9 and 10.
            ASSERT_EQ(art.size(), 11u);
            EXPECT_EQ(art[0], f["art_variant"]);
            EXPECT_EQ(art[1], f["art_action"]);
            EXPECT_EQ(art[2], f["art_frame"]);
            const ArtFrame& fr = art_frame(art[0], art[1], art[2]);
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(art[3 + 2 * k].get<double>(), fr.p[k].x);
                EXPECT_EQ(art[4 + 2 * k].get<double>(), fr.p[k].y);
            }
        }
        // Noted along the way so that the test fails if the fixture stops reaching these states,
        // which the comparisons alone would not notice.
        saw_ao_player |= !s["player"]["aka"].get<bool>() && s["player"]["score"] == 3;
        saw_pending |= !s["rulings"].empty();
    }
    // The fixture reaches the cases it is there for.
    EXPECT_TRUE(saw_ao_player);
    EXPECT_TRUE(saw_pending);
}

// Watching must not change the run: the output made with the observers attached has to equal that
// of the same script without them.
TEST_F(ReplayFixture, PrintsWhatThePlainRunPrints) {
    std::istringstream in(fixture());
    std::ostringstream plain, err;
    ASSERT_EQ(run_script(in, kFixtureDir, plain, err), 0);
    EXPECT_EQ(out_.str(), plain.str());
}

// The fixture again, draining the queue after every single step and every referee
// command: what each drain gives, tagged with the step the page should show it at.
std::vector<Json> drained_events() {
    std::istringstream in(fixture());
    std::string script;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string cmd, arg;
        words >> cmd >> arg;
        if (cmd == "step") {
            // "step 3" becomes three steps with a drain after each, which ties an event to a
            // single step instead of to the whole group. The fixture's own drains and snapshots
            // are left out, since they would empty the queue or print lines of their own.
            for (long k = arg.empty() ? 1 : std::stol(arg); k > 0; --k) script += "step\nconsume_events\n";
        } else if (cmd == "referee_command") {
            script += line + "\nconsume_events\n";
        } else if (!cmd.empty() && cmd != "consume_events" && cmd != "snapshot") {
            script += line + "\n";
        }
    }
    std::istringstream drained(script);
    std::ostringstream out, err;
    EXPECT_EQ(run_script(drained, kFixtureDir, out, err), 0) << err.str();
    std::vector<Json> events;
    // The rewritten script is walked again beside its output. One printed line is taken for each
    // consume_events, so any other command that printed would shift the batches after it.
    int64_t step = 0;
    std::istringstream lines(script), printed(out.str());
    std::string previous;
    for (std::string l; std::getline(lines, l);) {
        if (l == "step") ++step;
        if (l != "consume_events") {
            // Remembers what came before the drain, which decides the step. A drain after the
            // fourth step is tagged 4; one after a referee command that follows that step is
            // tagged 5.
            previous = l;
            continue;
        }
        std::string batch;
        std::getline(printed, batch);
        // A referee's record shows with the next step.
        const int64_t at = previous == "step" ? step : step + 1;
        for (Json e : Json::parse(batch)) {
            e["at"] = at;
            events.push_back(e);
        }
    }
    return events;
}

TEST_F(ReplayFixture, EventsAreTheQueuesRecordsAtTheirSteps) {
    const std::vector<Json> want = drained_events();
    Json got = Json::array();
    for (const Json& e : data_["events"])
        if (e[1] != 5) got.push_back(e);  // the player's presses are the script's, not the queue's
    // Equal counts come first, because the loop then pairs the records by position, which checks
    // their order as well.
    ASSERT_EQ(got.size(), want.size());
    const auto& texts = data_["texts"];
    int kinds_seen = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].dump());
        const Json& w = want[i];
        const Json& g = got[i];
        // A record starts with its step and its kind: 0 warning, 1 strike, 2 announcement, 3
        // points published, 4 starting marks, and 5 for a press.
        EXPECT_EQ(g[0], w["at"]);
        const std::string type = w["type"];
        if (type == "warning") {
            EXPECT_EQ(g, Json({w["at"], 0, flag(w["aka"]), w["count"], flag(w["senshu_revoked"])}));
        } else if (type == "strike") {
            ASSERT_EQ(g.size(), 9u);
            // The first seven values come from the queue's strike. The last two name the technique
            // and side, which the queue's record is not asked for here.
            EXPECT_EQ(Json(std::vector<Json>(g.begin(), g.begin() + 7)),
                      Json({w["at"], 1, w["outcome"], w["player_points"], w["cpu_points"], flag(w["aka"]), w["points"]}));
        } else if (type == "announcement") {
            ASSERT_EQ(g.size(), 3u);
            EXPECT_EQ(g[1], 2);
            EXPECT_EQ(texts.at(g[2].get<size_t>()), w["text"]);
        } else if (type == "points_published") {
            EXPECT_EQ(g, Json({w["at"], 3, w["player_points"], w["cpu_points"]}));
        } else {
            EXPECT_EQ(type, "starting_marks");
            EXPECT_EQ(g, Json({w["at"], 4}));
        }
        // One bit per kind: kinds 0 to 4 together make 1 + 2 + 4 + 8 + 16 = 31, which is 0x1f.
        kinds_seen |= 1 << g[1].get<int>();
    }
    EXPECT_EQ(kinds_seen, 0x1f);  // every kind of record is in the fixture
}

// The CPU's guard, the gap, its reaches and which of them it may strike with, its timers and the
// player's keys are the Match's at every step.
TEST_F(ReplayFixture, EveryStepShowsTheCpusStateAndThePlayersKeys) {
    ASSERT_EQ(witness_.cpu.size(), 717u);
    // Collects the distinct masks. More than two must turn up, or the comparison could pass on a
    // column that hardly changes.
    std::set<int64_t> in_range_seen;
    for (size_t n = 0; n < witness_.cpu.size(); ++n) {
        SCOPED_TRACE("step " + std::to_string(n));
        const Witness::Cpu& c = witness_.cpu[n];
        EXPECT_EQ(col("c_guard", n), c.guard);
        EXPECT_EQ(col("distance", n), c.distance);
        for (int m = 0; m < 5; ++m) EXPECT_EQ(col("c_reach_" + std::to_string(m), n), c.reach[static_cast<size_t>(m)]);
        EXPECT_EQ(col("c_in_range", n), c.in_range);
        EXPECT_EQ(col("cpu_attack_timer", n), c.attack);
        EXPECT_EQ(col("cpu_approach_timer", n), c.approach);
        EXPECT_EQ(col("cpu_guard_timer", n), c.guard_timer);
        EXPECT_EQ(col("cpu_close_in", n), c.close_in);
        EXPECT_EQ(col("held", n), c.held);
        in_range_seen.insert(c.in_range);
    }
    EXPECT_GT(in_range_seen.size(), 2u) << "the fixture comes in and out of the CPU's reach";
}

// Each press is the script's submit_action, shown with the next step; each strike names the
// side that struck and its technique (here always the player's last press), and a bout begins
// at the start and where the new session's bout does.
TEST_F(ReplayFixture, PressesStrikersAndBouts) {
    // Worked out from the script text alone. A press after four steps is expected at step 5, the
    // first step that can act on it.
    std::vector<std::pair<int64_t, int64_t>> presses;
    int64_t step = 0;
    std::istringstream in(fixture());
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string cmd, arg;
        words >> cmd >> arg;
        if (cmd == "step") step += arg.empty() ? 1 : std::stol(arg);
        if (cmd == "submit_action") presses.emplace_back(step + 1, std::stol(arg));
    }
    std::vector<std::pair<int64_t, int64_t>> got;
    int64_t last_press = -1, strikes = 0;
    for (const Json& e : data_["events"]) {
        // The comma keeps both actions under the one if. Events are read in order, so at a strike
        // last_press is the latest press recorded before it.
        if (e[1] == 5) got.emplace_back(e[0].get<int64_t>(), e[2].get<int64_t>()), last_press = e[2];
        if (e[1] != 1) continue;
        ++strikes;
        SCOPED_TRACE(e.dump());
        EXPECT_EQ(e[7], last_press);
        // Slot 7 holds the technique when the player struck; slot 8 stays at -1 throughout this
        // fixture.
        EXPECT_EQ(e[8], -1);
    }
    EXPECT_EQ(got, presses);
    EXPECT_EQ(strikes, 3);
    // These are step numbers: a second bout begins at step 491 of the 716.
    EXPECT_EQ(data_["bouts"], Json({0, 491}));
    EXPECT_EQ(data_["techniques"], Json({"Body punch", "Head punch", "Body kick", "Head kick", "Sweep", "Ground punch"}));
}

// A record made between steps normally shows with the next one. Here no step 3 follows the referee
// command, so its record must land on step 2 and not on a step the page does not have.
TEST(ReplayPage, RecordsAfterTheLastStepShowWithIt) {
    ReplayRecorder r("");
    // The referee holds play from the start; its command comes after the last step.
    std::istringstream in("reset 10 65 true\nenable_recorded_referee\nstep 2\nconsume_events\n"
                          "referee_command 1\n");
    std::ostringstream out, err;
    ASSERT_EQ(run_script(in, "", out, err, &r), 0) << err.str();
    const Json events = Json::parse(r.data_json())["events"];
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0][0], 1);  // the opening announcement, drained by the script
    EXPECT_EQ(events[0][1], 2);
    EXPECT_EQ(events[1], Json({2, 4}));
}

TEST(ReplayPage, SelfContainedWithTheTitleEscaped) {
    ReplayRecorder r("dir/a<b>&\"c\".zsim");
    std::istringstream in("step 3\n");
    std::ostringstream out, err;
    ASSERT_EQ(run_script(in, "", out, err, &r), 0);
    std::ostringstream page;
    r.write_page(page);
    const std::string html = page.str();
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(html.find("<title>Zelkor replay: a&lt;b&gt;&amp;&quot;c&quot;.zsim</title>"), std::string::npos);
    EXPECT_NE(html.find(R"("title":"a\u003cb>&\"c\".zsim")"), std::string::npos);
    // None of these may occur anywhere in the page: the first ones would load something from
    // outside, and "a<b" would be the title left unescaped.
    for (const char* outside : {"http:", "https:", "src=", "<link", "@import", "url(", "@ZR_", "a<b"}) {
        SCOPED_TRACE(outside);
        EXPECT_EQ(html.find(outside), std::string::npos);
    }
    size_t scripts = 0;
    // Counts closing tags. A third would mean that the data had ended a script early.
    for (size_t at = html.find("</script"); at != std::string::npos; at = html.find("</script", at + 1)) ++scripts;
    EXPECT_EQ(scripts, 2u);
}

TEST(ReplayPage, WritesTheFileOrSaysWhyNot) {
    namespace fs = std::filesystem;
    const fs::path dir = Zelkor::Test::scratch_dir("zelkor_replay_page");
    fs::remove_all(dir);
    fs::create_directories(dir);
    ReplayRecorder r("x.zsim");
    std::istringstream in("step 2\n");
    std::ostringstream out, err;
    ASSERT_EQ(run_script(in, "", out, err, &r), 0);
    // The page written to memory is the reference for the bytes of the file.
    std::ostringstream page;
    r.write_page(page);

    const std::string good = (dir / "x.html").string();
    EXPECT_TRUE(r.write_page_file(good, err));
    std::stringstream written;
    {
        std::ifstream f(good, std::ios::binary);  // closed before the folder goes (Windows)
        written << f.rdbuf();
    }
    EXPECT_EQ(written.str(), page.str());
    // Still empty after both the run and the good write, so the message compared below is the
    // whole of what the failed write adds.
    EXPECT_EQ(err.str(), "");

    // The parent folder does not exist, and the write must report that instead of creating it.
    const std::string bad = (dir / "missing" / "x.html").string();
    EXPECT_FALSE(r.write_page_file(bad, err));
    EXPECT_EQ(err.str(), "zelkor-sim: cannot write '" + bad + "'\n");
    fs::remove_all(dir);
}

TEST(ReplayPage, ABadLineKeepsTheStepsBeforeIt) {
    ReplayRecorder r("");
    std::istringstream in("step 5\nstep two\nstep 5\n");
    std::ostringstream out, err;
    EXPECT_EQ(run_script(in, "", out, err, &r), 2);
    EXPECT_EQ(r.steps(), 5u);
    const Json data = Json::parse(r.data_json());
    EXPECT_EQ(data["title"], "standard input");
    EXPECT_EQ(decode(data["columns"]["tick"]), (std::vector<int64_t>{0, 1, 2, 3, 4, 5}));
}

} // namespace
} // namespace Zelkor::Cli
