// Saved states: every field travels through the bytes, a restored session goes on exactly as
// the saved one did, and bytes the library cannot vouch for are refused with the session as
// it was.
#include <gtest/gtest.h>

#include <array>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "data/timing.hpp"
#include "data/value_build.hpp"
#include "host/session.hpp"
#include "perf/scripted_player.hpp"
#include "support/state_fields.hpp"
#include "support/text_writer.hpp"

namespace Zelkor {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::TextWriter;

// The statistics of a fighter with none staged are no state: only the staged entries count.
bool unstaged(const GameSession& s, const std::string& path) {
    for (const auto& [prefix, map] : {std::pair{"staged_bout_stats.stats[", &s.staged_bout_stats},
                                      std::pair{"match.bout_stats.stats[", &s.match().bout_stats}}) {
        const std::string p = prefix;
        if (path.rfind(p, 0) == 0) return !map->present[std::stoul(path.substr(p.size()))];
    }
    return false;
}

// "" when the two sessions agree on every field that is state, else the first that differs.
std::string state_difference(const GameSession& a, const GameSession& b) {
    const auto la = testing::state_leaves(a);
    const auto lb = testing::state_leaves(b);
    for (const auto& [path, value] : la) {
        if (unstaged(a, path)) continue;
        const auto it = lb.find(path);
        const std::string other = it == lb.end() ? "(absent)" : it->second;
        if (value != other) return path + ": " + value + " vs " + other;
    }
    return la.size() == lb.size() ? "" : "the sessions hold different numbers of fields";
}

// One frame as a game plays it: the referee's commands while it holds play, the next bout of
// a series, the player's input, the step; what the calls returned.
std::string frame(GameSession& s, uint64_t t) {
    const Match& m = s.match();
    if (m.referee_hold) s.referee_command(static_cast<int32_t>(t / 3 % 5));
    if (m.mode != Mode::Arcade && (m.phase == PhasePreview || m.phase == PhaseBoutWon) && t % 40 == 0) {
        s.start_campaign_bout();
    }
    perf::scripted_input(s, t);
    s.step();
    TextWriter w;
    s.snapshot(w);
    s.consume_events(w);
    return w.out;
}

// The check value as docs/saved-state.md gives it, computed here on its own: the two sums.
std::array<uint64_t, 2> documented_check(const uint8_t* p, std::size_t n) {
    uint64_t s1 = n, s2 = 0;
    for (std::size_t i = 0; i < n; i += 8) {
        uint64_t w = 0;
        for (std::size_t k = 0; k < 8 && i + k < n; ++k) w |= uint64_t{p[i + k]} << (8 * k);
        s1 += w;
        if (i % 32 == 24 || i + 8 >= n) s2 += s1;  // at the end of each 32-byte block
    }
    return {s1, s2};
}

// Writes a fresh check value (and length), as someone crafting bytes would.
void reseal(Bytes& b) {
    const auto n = static_cast<uint32_t>(b.size());
    for (int k = 0; k < 4; ++k) b[12 + k] = static_cast<uint8_t>(n >> (8 * k));
    const std::array<uint64_t, 2> h = documented_check(b.data(), b.size() - 16);
    for (int k = 0; k < 16; ++k) b[b.size() - 16 + k] = static_cast<uint8_t>(h[k / 8] >> (8 * (k % 8)));
}

bool restore(GameSession& s, const Bytes& b) { return s.restore_state(b.data(), b.size()); }

// A refusal must leave everything as it was, the bytes a save would write included.
void expect_refused(GameSession& target, const Bytes& bytes) {
    const uint64_t digest = target.digest();
    const Bytes before = target.save_state();
    EXPECT_FALSE(restore(target, bytes));
    EXPECT_EQ(target.digest(), digest);
    EXPECT_EQ(target.save_state(), before);
}

// A bout in progress: walked in, a technique or two thrown.
GameSession mid_bout() {
    GameSession s;
    for (uint64_t t = 0; t < 300; ++t) frame(s, t);
    return s;
}

// Gives the session's Match a table of its own with one row written.
void write_row(GameSession& s, int32_t row, TimingRow value) {
    TimingTable t = timing_table(s.match());
    t[static_cast<std::size_t>(row)] = value;
    use_timings(s.match(), t);
}

// The session with each event cut to the fields its type holds: the rest is not saved, and
// every event a session queues has them at their defaults.
GameSession held_fields_only(GameSession s) {
    for (SimEvent& e : s.events) {
        SimEvent k;
        k.type = e.type;
        switch (e.type) {
        case EventType::Warning: k.aka = e.aka; k.count = e.count; k.senshu_revoked = e.senshu_revoked; break;
        case EventType::Strike:
            k.outcome = e.outcome; k.player_points = e.player_points; k.cpu_points = e.cpu_points;
            k.aka = e.aka; k.points = e.points;
            break;
        case EventType::Announcement: k.text = e.text; break;
        case EventType::PointsPublished: k.player_points = e.player_points; k.cpu_points = e.cpu_points; break;
        case EventType::StartingMarks: break;
        }
        e = k;
    }
    return s;
}

TEST(SavedState, EveryFieldTravelsThroughTheBytes) {
    GameSession base = mid_bout();
    for (int32_t id = 0; id < kFighterCount; ++id) base.staged_bout_stats.set(id, BoutStats{2, 3, 4, 5, 6, 7});
    base.match().bout_stats = base.staged_bout_stats;
    base.match().rulings.push_back(Ruling{true, HeadKick, 3, false, false});
    // Numbers that hold the waiting award whichever side or size a nudge gives it.
    for (FighterState* f : {&base.match().player, &base.match().cpu}) {
        f->score = 9;
        f->ippons = 2;
        f->wazaris = 1;
    }
    for (EventType t : {EventType::Warning, EventType::Strike, EventType::Announcement, EventType::PointsPublished,
                        EventType::StartingMarks}) {
        SimEvent e;
        e.type = t;
        e.aka = e.senshu_revoked = true;
        e.count = e.outcome = e.player_points = e.cpu_points = e.points = 2;
        e.text = "Yame";
        base.events.push_back(e);
    }
    base = held_fields_only(base);
    write_row(base, 0, TimingRow{0.5, 0.25, 0.75, 90.0});

    std::vector<std::string> paths;
    testing::for_each_state_leaf(base, [&](const std::string& path, const auto&) { paths.push_back(path); });
    ASSERT_GT(paths.size(), 100u);
    std::set<std::string> refused;
    for (std::size_t k = 0; k < paths.size(); ++k) {
        if (unstaged(base, paths[k])) continue;
        GameSession changed = base;
        std::size_t i = 0;
        testing::for_each_state_leaf(changed, [&](const std::string&, auto& v) {
            using T = std::remove_cvref_t<decltype(v)>;
            if (i++ != k) return;
            // Nudged within what the rules allow, so the bytes stay restorable.
            if constexpr (std::is_same_v<T, bool>) v = !v;
            else if constexpr (std::is_floating_point_v<T>) v = v == 0.0 ? 0.0625 : v * 0.5;
            else if constexpr (std::is_same_v<T, ShortText>) v += "x";
            else if constexpr (std::is_enum_v<T> || std::is_integral_v<T>) {
                const auto n = static_cast<int64_t>(v);
                v = static_cast<T>(n == 0 ? 1 : n > 0 ? n - 1 : n + 1);
            }
        });
        const Bytes bytes = changed.save_state();
        GameSession restored;
        if (!restore(restored, bytes)) {
            refused.insert(paths[k]);  // a nudge outside the field's range
            continue;
        }
        // The digest covers every field of state; the difference names the one lost.
        const GameSession saved = held_fields_only(changed);
        if (restored.digest() != saved.digest()) ADD_FAILURE() << paths[k] << ": " << state_difference(saved, restored);
    }
    // Halved, a maximum falls below the stamina it bounds; round 1 becomes 0.
    EXPECT_EQ(refused, (std::set<std::string>{"match.cpu.stamina_max", "match.player.stamina_max", "match.round"}));
    // And the untouched session, whose every field is in range.
    GameSession restored;
    ASSERT_TRUE(restore(restored, base.save_state()));
    EXPECT_EQ(state_difference(base, restored), "");
}

struct Moment {
    const char* name;
    std::function<void(GameSession&)> set_up;
    std::function<bool(const GameSession&)> reached;
    bool document = false;
};

TimingTable slowed_table() {
    TimingTable t = builtin_timings();
    for (TimingRow& r : t) r.preparation = std::min(r.preparation * 1.5, 2.0);
    return t;
}

const std::vector<Moment>& moments() {
    static const std::vector<Moment> all = {
        {"mid-technique", [](GameSession&) {},
         [](const GameSession& s) { return s.match().player.active && !s.match().player.resolved && s.match().player.elapsed > 0.05; }},
        {"mid-combination", [](GameSession&) {}, [](const GameSession& s) { return s.match().player.combo; }},
        {"during a break", [](GameSession&) {}, [](const GameSession& s) { return s.match().break_left > 0.5; }},
        {"during a hit flash", [](GameSession&) {},
         [](const GameSession& s) {
             return s.display.hit_flash_until[0] > s.display.fight_ticks || s.display.hit_flash_until[1] > s.display.fight_ticks;
         }},
        {"an award waiting for the referee", [](GameSession& s) { s.enable_recorded_referee(); },
         [](const GameSession& s) {
             for (const Ruling& r : s.match().rulings) if (!r.published) return true;
             return false;
         }},
        {"recorded referee holding play", [](GameSession& s) { s.enable_recorded_referee(); },
         [](const GameSession& s) { return s.tick > 100 && s.match().referee_hold; }},
        {"in a tournament bracket", [](GameSession& s) { s.prepare_campaign(10, 5, 2, 2); },
         [](const GameSession& s) { return s.match().phase == PhaseFighting && s.tick > 400; }},
        {"the sensei challenge", [](GameSession& s) { s.prepare_campaign(12, 9, kSenseiStage, kSenseiStage, 5000); },
         [](const GameSession& s) { return s.match().phase == PhaseFighting && s.tick > 200; }},
        {"a timing document loaded", [](GameSession& s) { ASSERT_TRUE(s.load_timings(test::timing_document(slowed_table()))); },
         [](const GameSession& s) { return s.match().player.active; }, true},
        {"statistics staged and in play", [](GameSession& s) {
             for (int32_t id : {10, 11}) s.staged_bout_stats.set(id, BoutStats{3, 4, 5, 6, 7, 8});
             s.reset(10, 21, false);
         },
         [](const GameSession& s) { return s.tick > 150; }},
    };
    return all;
}

TEST(SavedState, ARestoredSessionGoesOnExactlyAsTheSavedOne) {
    for (const Moment& moment : moments()) {
        SCOPED_TRACE(moment.name);
        GameSession original;
        moment.set_up(original);
        uint64_t t = 0;
        while (!moment.reached(original) && t < 5000) frame(original, t++);
        ASSERT_TRUE(moment.reached(original)) << "never reached";
        // Events the scripts have not consumed yet travel too.
        original.submit_action(3);
        original.step();

        const Bytes bytes = original.save_state();
        if (!moment.document) {
            EXPECT_LE(bytes.size(), 2048u);
        }
        GameSession restored;
        ASSERT_TRUE(restore(restored, bytes));
        ASSERT_EQ(state_difference(original, restored), "");
        EXPECT_EQ(restored.save_state(), bytes);
        for (uint64_t end = t + 2400; t < end; ++t) {
            ASSERT_EQ(frame(restored, t), frame(original, t)) << "frame " << t;
            ASSERT_EQ(restored.digest(), original.digest()) << "frame " << t;
        }
    }
}

// What rollback does: every frame, go back and play the last frames again.
TEST(SavedState, EightFramesPlayedAgainAfterEveryRestoreGiveTheSameDigests) {
    GameSession s;
    int mismatches = 0;
    uint64_t frames = 0;
    for (uint64_t t = 0; s.match().phase == PhaseFighting && t < 4000; ++t, ++frames) {
        const Bytes saved = s.save_state();
        uint64_t first[8];
        for (uint64_t k = 0; k < 8; ++k) {
            frame(s, t + k);
            first[k] = s.digest();
        }
        ASSERT_TRUE(restore(s, saved));
        for (uint64_t k = 0; k < 8; ++k) {
            frame(s, t + k);
            mismatches += s.digest() != first[k];
        }
        ASSERT_TRUE(restore(s, saved));
        frame(s, t);
    }
    EXPECT_GT(frames, 1000u);
    EXPECT_EQ(mismatches, 0);
}

// Every kind of session the generated replays reach restores: the ranges are those of the
// rules, not tighter.
TEST(SavedState, EveryStateOfRandomPlayRestores) {
    GameSession s;
    uint32_t r = 12345;
    auto next = [&r](uint32_t n) {
        r = r * 1664525u + 1013904223u;
        return (r >> 8) % n;
    };
    for (int call = 0; call < 60000; ++call) {
        switch (next(40)) {
        case 0: s.reset(static_cast<int32_t>(next(40)) - 1, static_cast<int32_t>(next(1000)), next(2) == 0, static_cast<int32_t>(next(40)) - 2); break;
        case 1: s.prepare_campaign(static_cast<int32_t>(next(14)), static_cast<int32_t>(next(1000)), static_cast<int32_t>(next(8)), static_cast<int32_t>(next(8)), next(3) * 100000); break;
        case 2: s.start_campaign_bout(); break;
        case 3: s.continue_campaign(); break;
        case 4: s.enable_recorded_referee(); break;
        case 5: case 6: case 7: s.referee_command(static_cast<int32_t>(next(6))); break;
        case 8: case 9: case 10: case 11: s.submit_action(static_cast<int32_t>(next(10))); break;
        case 12: case 13: s.set_held(next(2), next(3) == 0, next(4) == 0, next(4) == 0); break;
        case 14: {
            TextWriter w;
            s.consume_events(w);
            break;
        }
        default:
            for (uint32_t k = next(30); k > 0; --k) s.step();
            break;
        }
        if (call % 7 == 0) {
            GameSession restored;
            ASSERT_TRUE(restore(restored, s.save_state())) << "call " << call;
            ASSERT_EQ(restored.digest(), s.digest()) << "call " << call;
        }
    }
}

TEST(SavedState, DamagedBytesAreRefusedAndChangeNothing) {
    const Bytes good = mid_bout().save_state();
    GameSession target;
    for (uint64_t t = 0; t < 50; ++t) frame(target, t);
    for (std::size_t n = 0; n < good.size(); ++n) {
        SCOPED_TRACE("cut to " + std::to_string(n) + " bytes");
        expect_refused(target, Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)));
    }
    {
        SCOPED_TRACE("one byte more");
        Bytes longer = good;
        longer.push_back(0);
        expect_refused(target, longer);
    }
    const uint64_t digest = target.digest();
    for (std::size_t i = 0; i < good.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            Bytes bad = good;
            bad[i] ^= static_cast<uint8_t>(1u << bit);
            ASSERT_FALSE(restore(target, bad)) << "byte " << i << " bit " << bit;
        }
    }
    EXPECT_EQ(target.digest(), digest);
    EXPECT_FALSE(target.restore_state(nullptr, 0));
    ASSERT_TRUE(restore(target, good));
}

TEST(SavedState, CraftedBytesWithAGoodCheckValueAreStillJudged) {
    const Bytes good = mid_bout().save_state();
    Bytes resealed = good;
    reseal(resealed);
    ASSERT_EQ(resealed, good) << "docs/saved-state.md's check value is not the library's";

    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"another magic", [](Bytes& b) { b[0] = 'X'; }},
        {"a later format version", [](Bytes& b) { b[4] = 2; }},
        {"format version 0", [](Bytes& b) { b[4] = 0; }},
        {"a byte after the last field", [](Bytes& b) { b.insert(b.end() - 16, 0); }},
        {"the last field cut", [](Bytes& b) { b.erase(b.end() - 17); }},
        // The first body fields: display's fight_ticks, hit_flash_until[2],
        // last_hit_serial[2], stance_switch_until[2], walk_distance[2], then moved[0] at 80.
        {"a bool that is 2", [](Bytes& b) { b[80] = 2; }},
        // Then the staged flags (5 bytes, none set), the held keys, tick; the events' count at 99.
        {"a count of events the bytes cannot hold", [](Bytes& b) { b[102] = 0xAE; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bad = good;
        c.damage(bad);
        reseal(bad);
        GameSession target;
        expect_refused(target, bad);
    }
    // The library version is a note for bug reports, not a condition.
    Bytes other_library = good;
    other_library[6] ^= 1;
    reseal(other_library);
    GameSession target;
    EXPECT_TRUE(restore(target, other_library));
}

TEST(SavedState, AFieldOutOfItsRangeIsRefused) {
    struct Case {
        const char* name;
        std::function<void(GameSession&)> damage;
    } cases[] = {
        {"phase 7 (decided, which no call returns in)", [](GameSession& s) { s.match().phase = PhaseDecided; }},
        {"mode 3", [](GameSession& s) { s.match().mode = static_cast<Mode>(3); }},
        {"the sensei challenge below its stage",
         [](GameSession& s) {
             s.match().mode = Mode::Sensei;
             s.match().campaign_level = 2;
         }},
        {"winner 3", [](GameSession& s) { s.match().winner = 3; }},
        {"senshu -1", [](GameSession& s) { s.match().senshu = -1; }},
        {"six warnings", [](GameSession& s) { s.match().player.warnings = 6; }},
        {"guard 3", [](GameSession& s) { s.match().cpu.guard = 3; }},
        {"attack 7", [](GameSession& s) { s.match().player.attack = static_cast<Move>(7); }},
        {"queued -2", [](GameSession& s) { s.match().cpu.queued = static_cast<Move>(-2); }},
        {"combination best 4", [](GameSession& s) { s.match().player.combo_points = 4; }},
        {"a frame beyond the technique's timing",
         [](GameSession& s) {
             FighterState& f = s.match().player;
             f.elapsed = f.prep + f.exec + f.recovery + 0.001;
         }},
        {"progress 1.5", [](GameSession& s) { s.match().cpu.progress = 1.5; }},
        {"stamina above its maximum", [](GameSession& s) { s.match().player.stamina = s.match().player.stamina_max + 1.0; }},
        {"an Ippon the score does not hold",
         [](GameSession& s) {
             s.match().cpu.ippons = 1;
             s.match().cpu.score = 2;
         }},
        {"a negative score", [](GameSession& s) { s.match().player.score = -1; }},
        {"31 s on the clock", [](GameSession& s) { s.match().remaining = 31.0; }},
        {"a clock that is NaN", [](GameSession& s) { s.match().remaining = std::nan(""); }},
        {"a position that is infinite", [](GameSession& s) { s.match().cpu.x = INFINITY; }},
        {"a negative break", [](GameSession& s) { s.match().break_left = -0.5; }},
        {"campaign stage 7", [](GameSession& s) { s.match().campaign_level = 7; }},
        {"round 0", [](GameSession& s) { s.match().round = 0; }},
        {"three sensei round wins", [](GameSession& s) { s.match().sensei_round_wins = 3; }},
        {"a negative run score", [](GameSession& s) { s.match().run_score = -1; }},
        {"a bracket winner 38", [](GameSession& s) { s.match().bracket[3].winner = 38; }},
        {"bracket bout 7", [](GameSession& s) { s.match().bracket_match = 7; }},
        {"an award of 4 points", [](GameSession& s) { s.match().rulings.push_back(Ruling{true, BodyPunch, 4, false, true}); }},
        {"an award for no technique", [](GameSession& s) { s.match().rulings.push_back(Ruling{true, NoMove, 1, false, true}); }},
        // A waiting award is already in its fighter's numbers; the scoreboard takes it back out.
        {"a waiting award beyond its fighter's score",
         [](GameSession& s) {
             s.match().cpu.score = s.match().cpu.ippons = s.match().cpu.wazaris = 0;
             s.match().rulings.push_back(Ruling{false, BodyKick, 2, false, false});
         }},
        {"a waiting Ippon its fighter was not given",
         [](GameSession& s) {
             FighterState& p = s.match().player;
             p.ippons = p.wazaris = 0;
             p.score = 3;
             s.match().rulings.push_back(Ruling{true, HeadKick, 3, false, false});
         }},
        {"signal of 4 points", [](GameSession& s) { s.match().signal_points = 4; }},
        {"strike outcome 6", [](GameSession& s) { s.match().strike_outcome = static_cast<StrikeOutcome>(6); }},
        {"a tell of move 7", [](GameSession& s) { s.match().cpu_tell = static_cast<Move>(7); }},
        {"an event of type 5",
         [](GameSession& s) {
             SimEvent e;
             e.type = static_cast<EventType>(5);
             s.events.push_back(e);
         }},
        {"a staged attribute of 11", [](GameSession& s) { s.staged_bout_stats.set(4, BoutStats{11, 1, 1, 1, 1, 1}); }},
        {"a bout attribute of 0", [](GameSession& s) { s.match().bout_stats.set(4, BoutStats{1, 1, 1, 1, 1, 0}); }},
        {"a cue that is not UTF-8", [](GameSession& s) { s.match().cue = "\xff\xfe"; }},
        {"an announcement beyond ASCII", [](GameSession& s) { s.last_announcement = "Ippon \xc3\xa9"; }},
        {"a reason with a NUL", [](GameSession& s) { s.match().warning_reason = std::string_view("Out\0of", 6); }},
        // The last bytes of a text beyond a whole word, one and seven of them.
        {"a reason ending beyond ASCII", [](GameSession& s) { s.match().warning_reason = "Jogai mu\xe9"; }},
        {"an announcement ending in a NUL",
         [](GameSession& s) { s.match().announcement = std::string_view("Aka no kachi!!\0", 15); }},
        {"a timing row that is NaN", [](GameSession& s) { write_row(s, 5, {0.1, std::nan(""), 0.1, 1.0}); }},
        {"a negative timing row", [](GameSession& s) { write_row(s, 7, {0.1, 0.1, -0.1, 1.0}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameSession damaged = mid_bout();
        c.damage(damaged);
        GameSession target = mid_bout();
        target.step();
        expect_refused(target, damaged.save_state());
    }
}

bool same_rows(const TimingTable& a, const TimingTable& b) {
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::memcmp(&a[i], &b[i], sizeof(TimingRow)) != 0) return false;
    }
    return true;
}

// Without a loaded timing document a save fits in 2,048 bytes at its largest: every text at
// its longest, the awards list full, statistics staged for every fighter and copied into the
// bout; beside that, 13 strike records waiting (an announcement's takes its text).
TEST(SavedState, ASaveWithoutATimingDocumentFitsIn2048Bytes) {
    GameSession s = mid_bout();
    const std::string longest(ShortText::capacity, 'A');
    s.match().announcement = s.match().cue = s.match().warning_reason = s.last_announcement = longest;
    while (!s.match().rulings.full()) s.match().rulings.push_back(Ruling{true, HeadKick, 3, true, false});
    for (int32_t id = 0; id < kFighterCount; ++id) s.staged_bout_stats.set(id, BoutStats{10, 10, 10, 10, 10, 10});
    s.match().bout_stats = s.staged_bout_stats;
    // The waiting Ippons stand in the player's numbers.
    FighterState& p = s.match().player;
    p.ippons = static_cast<int32_t>(kMaxRulings);
    p.score = 3 * p.ippons + 2 * p.wazaris;
    EXPECT_EQ(s.saved_state_size(), 1966u);  // docs/saved-state.md gives the figure

    // A strike record, the longest but for an announcement's text.
    SimEvent strike;
    strike.type = EventType::Strike;
    const std::size_t per_event = 6;
    while (s.saved_state_size() + per_event <= 2048) s.events.push_back(strike);
    EXPECT_EQ(s.events.size(), 13u);
    GameSession restored;
    ASSERT_TRUE(restore(restored, s.save_state()));
    EXPECT_EQ(restored.digest(), s.digest());
}

TEST(SavedState, StatisticsRestoredAfterOthersAreTheSavedOnes) {
    GameSession with = mid_bout();
    for (int32_t id = 0; id < kFighterCount; ++id) with.staged_bout_stats.set(id, BoutStats{2, 3, 4, 5, 6, 7});
    GameSession without = mid_bout();
    without.staged_bout_stats.set(4, BoutStats{9, 9, 9, 9, 9, 9});
    GameSession restored;
    ASSERT_TRUE(restore(restored, with.save_state()));
    ASSERT_TRUE(restore(restored, without.save_state()));
    EXPECT_TRUE(restored.staged_bout_stats == without.staged_bout_stats);
    EXPECT_FALSE(restored.has_bout_stats(3));
    EXPECT_EQ(restored.digest(), without.digest());
}

TEST(SavedState, TimingTablesTravelOnlyWhenTheSessionHasItsOwn) {
    GameSession s;
    const std::size_t built_in = s.saved_state_size();
    ASSERT_TRUE(s.load_timings(test::timing_document(slowed_table())));
    EXPECT_EQ(s.saved_state_size(), built_in + kTimingRows * sizeof(TimingRow));
    GameSession restored;
    ASSERT_TRUE(restore(restored, s.save_state()));
    EXPECT_TRUE(same_rows(timing_table(restored.match()), timing_table(s.match())));
    // A restored session's own table is its own: a later document changes it alone.
    ASSERT_TRUE(restored.load_timings(test::timing_document(builtin_timings())));
    EXPECT_TRUE(same_rows(timing_table(s.match()), slowed_table()));
}

}  // namespace
}  // namespace Zelkor
