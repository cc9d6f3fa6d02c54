// Policies: they can reach the game only through a const snapshot record and the two input
// calls (checked at compile time), the snapshot record holds what zelkor-sim prints, the
// policies play as named, a graded player's parameters parse and grade it, and a policy plays
// by the rules the run was given.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <type_traits>

#include "data/roster.hpp"
#include "host/session.hpp"
#include "sim/match.hpp"
#include "json_writer.hpp"
#include "policy.hpp"
#include "sweep.hpp"

namespace Zelkor::Lab {
namespace {

// What a policy is handed. A policy that tried anything else would not compile:
template <typename C>
concept CanStep = requires(C& c) { c.step(); };
template <typename C>
concept CanReset = requires(C& c) { c.reset(10, 1, true, 0); };
template <typename C>
concept CanReachSession = requires(C& c) { c.session_; } || requires(C& c) { c.match(); };
template <typename S>
concept CanChangeSnapshot = requires(const S& s) { s.phase = 2; };

static_assert(!CanStep<Controls> && !CanReset<Controls> && !CanReachSession<Controls>);
static_assert(!std::is_copy_constructible_v<Controls> && !std::is_copy_assignable_v<Controls>);
// Only the bout runner makes a Controls; a policy cannot make one over a session of its own.
static_assert(!std::is_constructible_v<Controls, GameSession&, CallLog*>);
static_assert(!CanChangeSnapshot<Snapshot>);
static_assert(std::is_same_v<decltype(&Policy::act), int (Policy::*)(const Snapshot&, Controls&)>);

TEST(Policy, SnapshotRecordHoldsWhatZelkorSimPrints) {
    GameSession s;
    ASSERT_TRUE(s.prepare_campaign(11, 77, 6, 6, 0));
    ASSERT_TRUE(s.start_campaign_bout());
    s.set_held(true, false, false, false);
    for (int i = 0; i < 200; ++i) s.step();
    s.submit_action(2);
    for (int i = 0; i < 9; ++i) s.step();
    Snapshot snap;
    read_snapshot(s, snap);
    Cli::JsonWriter w;
    s.snapshot(w);
    const nlohmann::json j = nlohmann::json::parse(w.text());
    EXPECT_EQ(snap.phase, j["phase"].get<int64_t>());
    EXPECT_EQ(snap.remaining, j["remaining"].get<double>());
    EXPECT_EQ(snap.arcade, j["arcade"].get<bool>());
    EXPECT_EQ(snap.campaign_level, 6);
    EXPECT_EQ(snap.round, j["round"].get<int64_t>());
    EXPECT_EQ(snap.next_opponent, j["next_opponent"].get<int64_t>());
    EXPECT_EQ(snap.cue, j["cue"].get<std::string>());
    for (const char* side : {"player", "cpu"}) {
        SCOPED_TRACE(side);
        const FighterView& f = std::string(side) == "player" ? snap.player : snap.cpu;
        const nlohmann::json& g = j[side];
        EXPECT_EQ(f.id, g["id"].get<int64_t>());
        EXPECT_EQ(f.x, g["x"].get<double>());
        EXPECT_EQ(f.score, g["score"].get<int64_t>());
        EXPECT_EQ(f.stamina, g["stamina"].get<double>());
        EXPECT_EQ(f.guard, g["guard"].get<int64_t>());
        EXPECT_EQ(f.attack, g["attack"].get<int64_t>());
        EXPECT_EQ(f.active, g["active"].get<bool>());
        EXPECT_EQ(f.progress, g["progress"].get<double>());
        EXPECT_EQ(f.aka, g["aka"].get<bool>());
        EXPECT_EQ(f.down, g["down"].get<double>());
        EXPECT_EQ(f.warnings, g["warnings"].get<int64_t>());
        EXPECT_EQ(f.ground, g["ground"].get<bool>());
        EXPECT_EQ(f.right_lead, g["right_lead"].get<bool>());
    }
    EXPECT_EQ(snap.winner, j["winner"].get<int64_t>());
    EXPECT_EQ(snap.break_left, j["break"].get<double>());
    EXPECT_EQ(snap.referee_hold, j["referee_hold"].get<bool>());
    EXPECT_EQ(snap.run_score, j["run_score"].get<int64_t>());
    EXPECT_EQ(snap.player_round_wins, j["player_round_wins"].get<int64_t>());
    EXPECT_EQ(snap.sensei_round_wins, j["sensei_round_wins"].get<int64_t>());
    // The bracket's and rulings' dictionaries do not leak into the fighters' values.
    EXPECT_EQ(snap.cpu.id, 0);
}

TEST(Policy, PoliciesPlayAsNamed) {
    EXPECT_EQ(make_policy("aggressive", Rules{}, 1), nullptr);
    SweepParams p;
    p.stage = -1;
    p.bouts = 6;
    p.seed = 11;
    p.fighters = {10, 12};
    p.opponents = {1, 9, 20, 33};
    p.threads = 4;
    struct Result {
        int64_t wins = 0, bouts = 0, player_strikes = 0;
    };
    auto play = [&](const char* policy) {
        p.policy = policy;
        BoutSetup setup;
        setup.policy = policy;
        Result r;
        for (const BoutRecord& b : run_sweep(p, setup)) {
            ++r.bouts;
            r.wins += b.winner == 1;
            for (const auto& t : b.player.strikes)
                for (int64_t v : t) r.player_strikes += v;
        }
        return r;
    };
    const Result idle = play("idle"), random = play("random"), skilled = play("skilled");
    EXPECT_EQ(idle.player_strikes, 0);
    EXPECT_GT(random.player_strikes, 0);
    // The skilled player beats the arcade CPU most of the time, and far more often than the others.
    EXPECT_GT(skilled.wins * 10, skilled.bouts * 7);
    EXPECT_GT(skilled.wins, random.wins);
    EXPECT_GT(skilled.wins, idle.wins);
}

// docs/lab.md's table of policies is the registry's: the same names, in order, doing what it says.
TEST(Policy, DocsTableIsTheRegistry) {
    std::string doc;
    ASSERT_TRUE(read_file(ZELKOR_SOURCE_DIR "/docs/lab.md", doc));
    const size_t head = doc.find("| policy | plays |");
    ASSERT_NE(head, std::string::npos);
    std::vector<std::pair<std::string, std::string>> rows;
    std::istringstream in(doc.substr(head));
    std::string line;
    std::getline(in, line);
    std::getline(in, line);  // the rule under the header
    while (std::getline(in, line) && line.starts_with("| `")) {
        const size_t name_end = line.find("` | ");
        ASSERT_NE(name_end, std::string::npos) << line;
        ASSERT_TRUE(line.ends_with(" |")) << line;
        rows.emplace_back(line.substr(3, name_end - 3), line.substr(name_end + 4, line.size() - name_end - 6));
    }
    ASSERT_EQ(rows.size(), policies().size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].first, policies()[i].name);
        EXPECT_EQ(rows[i].second, policies()[i].plays);
        EXPECT_NE(make_policy(rows[i].first, Rules{}, 1), nullptr);
    }
}

TEST(Policy, SameSeedSameCalls) {
    // The random policy draws from its own seed only: two bouts with one seed make the same calls.
    BoutSetup setup;
    setup.policy = "random";
    ScriptLog a, b, c;
    BoutRunner::arcade(setup, 8, 3, 99, &a);
    BoutRunner::arcade(setup, 8, 3, 99, &b);
    BoutRunner::arcade(setup, 8, 3, 100, &c);
    EXPECT_EQ(a.text(), b.text());
    EXPECT_NE(a.text(), c.text());
    EXPECT_NE(a.text().find("submit_action"), std::string::npos);
}

TEST(Policy, ParametersParseAndErrorsNameTheBadOne) {
    PolicyChoice c;
    std::string error;
    ASSERT_TRUE(parse_policy("skilled:reaction=18,error=0.15,mix=punches,press=0.8,jitter=0", c, error)) << error;
    EXPECT_EQ(c.params.reaction, 18);
    EXPECT_EQ(c.params.jitter, 0);
    EXPECT_EQ(c.params.error, 0.15);
    EXPECT_EQ(c.params.mix, Mix::Punches);
    EXPECT_EQ(c.params.press, 0.8);
    // A preset is its parameters over the defaults, and what follows the colon overrides them.
    ASSERT_TRUE(parse_policy("novice:error=0.1", c, error)) << error;
    EXPECT_EQ(c.params.reaction, 20);
    EXPECT_EQ(c.params.error, 0.1);
    EXPECT_EQ(c.params.mix, Mix::All);

    const struct {
        const char* text;
        const char* error;
    } bad[] = {
        {"aggressive", "unknown policy 'aggressive'"},
        {"random:reaction=3", "policy 'random' takes no parameters"},
        {"skilled:speed=3", "unknown parameter 'speed' (reaction, jitter, error, mix, press)"},
        {"skilled:reaction=18,eror=0.1", "unknown parameter 'eror'"},
        {"skilled:reaction=0", "bad value '0' for parameter 'reaction'"},
        {"skilled:reaction=2.5", "bad value '2.5' for parameter 'reaction'"},
        {"club:error=1.5", "bad value '1.5' for parameter 'error'"},
        {"skilled:press=", "bad value '' for parameter 'press'"},
        {"skilled:press=0.9x", "bad value '0.9x' for parameter 'press'"},
        {"skilled:mix=elbows", "bad value 'elbows' for parameter 'mix' (all, punches, kicks or sweeps)"},
        {"skilled:", "unknown parameter ''"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.text);
        EXPECT_FALSE(parse_policy(b.text, c, error));
        EXPECT_NE(error.find(b.error), std::string::npos) << error;
    }
}

// On one fixed set of seeds, each pair's first player wins fewer bouts than its second: the
// presets climb from random to skilled, and a slower or more erring skilled player wins less.
TEST(Policy, GradesWinInOrderOnFixedSeeds) {
    const struct {
        const char* weaker;
        const char* stronger;
        int32_t stage;
    } pairs[] = {
        {"random", "novice", 4},
        {"novice", "club", 6},
        {"club", "expert", 6},
        {"expert", "skilled", 6},
        {"skilled:reaction=30", "skilled", 6},
        {"skilled:error=0.3", "skilled", 6},
    };
    auto wins = [](const char* policy, int32_t stage) {
        SweepParams p;
        p.policy = policy;
        p.stage = stage;
        p.bouts = 40;
        p.seed = 4242;
        p.fighters = {10, 11};
        p.threads = 4;
        BoutSetup setup;
        setup.policy = policy;
        int64_t w = 0, n = 0;
        for (const BoutRecord& b : run_sweep(p, setup)) w += b.winner == kPlayer, ++n;
        return static_cast<double>(w) / static_cast<double>(n);
    };
    for (const auto& pair : pairs) {
        SCOPED_TRACE(testing::Message() << pair.weaker << " against " << pair.stronger << " at stage " << pair.stage);
        EXPECT_LT(wins(pair.weaker, pair.stage), wins(pair.stronger, pair.stage));
    }
}

// A timing document that shortens the player's kicks to 60 cm: the policy's rules follow it, and
// the skilled player stops kicking from the old range (one handed the built-in reaches misses 81
// of its 91 kicks here).
TEST(Policy, ReadsTheReachesOfTheTimingDocumentGiven) {
    Documents docs;
    BoutSetup setup;
    std::string error;
    ASSERT_TRUE(load_setup("skilled", ZELKOR_SOURCE_DIR "/examples/timings.json", "", docs, setup, error)) << error;
    constexpr int32_t kFighter = 10;
    for (Value& row : docs.timings.entries[1].second.items) {
        const std::string technique = row.find("technique")->s;
        if (row.find("fighter")->s == fighter_key(kFighter) && (technique == "BodyKick" || technique == "HeadKick"))
            row.set("maximumReachCm", Value::real(60.0));
    }
    GameSession s;
    s.reset(kFighter, 5, true, 3);
    const Rules before = rules_of(s.match());
    s.load_timings(docs.timings);
    const Rules after = rules_of(s.match());
    const double scale = s.match().player.body_scale / kCmPerRingUnit;
    EXPECT_NE(before.technique[BodyKick].player_reach, after.technique[BodyKick].player_reach);
    EXPECT_DOUBLE_EQ(after.technique[BodyKick].player_reach, 60.0 * scale);
    EXPECT_DOUBLE_EQ(after.technique[HeadKick].player_reach, 60.0 * scale);
    EXPECT_EQ(after.technique[BodyPunch].player_reach, before.technique[BodyPunch].player_reach);

    int64_t kicks = 0, missed = 0;
    for (int32_t opponent : {0, 3, 20, 33})
        for (int32_t seed = 1; seed <= 5; ++seed) {
            const BoutRecord r = BoutRunner::arcade(setup, kFighter, opponent, seed);
            for (int t : {BodyKick, HeadKick}) {
                for (int64_t v : r.player.strikes[static_cast<size_t>(t)]) kicks += v;
                missed += r.player.strikes[static_cast<size_t>(t)][0];
            }
        }
    EXPECT_GT(kicks, 0);
    EXPECT_LT(missed * 10, kicks) << missed << " of " << kicks << " kicks missed";
}

} // namespace
} // namespace Zelkor::Lab
