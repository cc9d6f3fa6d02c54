/*
 * Turns a policy's name and parameters into a scripted player and gives that player what it
 * decides from. parse_policy finds the table entry and lays its preset, then the caller's
 * parameters, over the defaults; make_policy hands the result to the entry's factory with the
 * Rules that rules_of drew from a Match. At a look, act reads a Snapshot filled by read_snapshot,
 * sends input through Controls and returns the steps to wait. Controls keeps the held keys from
 * look to look, so a policy must release what it no longer wants. Random choices come from a Dice
 * the policy owns.
 */
#include "policy.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <charconv>

#include "host/session.hpp"
#include "sim/match.hpp"
#include "sim/technique.hpp"
#include "data/timing.hpp"
#include "data/writer.hpp"
#include "host/snapshot_layout.hpp"

namespace Zelkor::Lab {
namespace {

namespace L = SnapshotLayout;
using L::value_at;

// Fills a Snapshot from the snapshot's fixed-layout records, by slot; the arrays (rulings,
// bracket, ...) and their entries are passed over without a look at their keys.
class SnapshotReader final : public ValueWriter {
public:
    explicit SnapshotReader(Snapshot& out) : out_(out) {}
    // The nested and single-value calls do nothing, because the wanted values arrive whole through
    // record and entries.
    void begin_dict() override {}
    void begin_array() override {}
    void end() override {}
    void key(const char*) override {}
    void value_int(int64_t) override {}
    void value_float(double) override {}
    void value_bool(bool) override {}
    void value_string(std::string_view) override {}

    void record(const char* at, const Shape& shape, const Scalar* v) override {
        // Other shapes must be dropped first: the slots read below are those of FighterKey and
        // mean nothing in another layout.
        if (!L::kFighter.is(shape)) return;
        // Both fighters share one shape, so the key tells them apart; a fighter under a key other
        // than the player's lands in cpu.
        FighterView& f = L::same_key(at, L::key(L::TopKey::player)) ? out_.player : out_.cpu;
        using K = L::FighterKey;
        f.id = value_at<K::id>(v);
        f.x = value_at<K::x>(v);
        f.score = value_at<K::score>(v);
        f.stamina = value_at<K::stamina>(v);
        f.down = value_at<K::down>(v);
        f.warnings = value_at<K::warnings>(v);
        f.guard = value_at<K::guard>(v);
        f.attack = value_at<K::attack>(v);
        f.active = value_at<K::active>(v);
        f.progress = value_at<K::progress>(v);
        f.ground = value_at<K::ground>(v);
        f.right_lead = value_at<K::right_lead>(v);
        f.aka = value_at<K::aka>(v);
    }
    // Bout and series values are told apart by shape. A shape that is neither changes nothing, so
    // the fields keep what they held before.
    void entries(const Shape& shape, const Scalar* v) override {
        if (L::kBout.is(shape)) {
            using K = L::BoutKey;
            out_.phase = value_at<K::phase>(v);
            out_.remaining = value_at<K::remaining>(v);
            out_.winner = value_at<K::winner>(v);
            out_.break_left = value_at<K::break_left>(v);
            out_.referee_hold = value_at<K::referee_hold>(v);
            out_.cue.assign(value_at<K::cue>(v));
        } else if (L::kSeries.is(shape)) {
            using K = L::SeriesKey;
            out_.arcade = value_at<K::arcade>(v);
            out_.campaign_level = value_at<K::campaign_level>(v);
            out_.round = value_at<K::round>(v);
            out_.run_score = value_at<K::run_score>(v);
            out_.player_round_wins = value_at<K::player_round_wins>(v);
            out_.sensei_round_wins = value_at<K::sensei_round_wins>(v);
            out_.next_opponent = value_at<K::next_opponent>(v);
        }
    }
    void records(const char*, const Shape&, const Scalar*, std::size_t) override {}
    void items(const char*, Scalar::Kind, const Scalar*, std::size_t) override {}

private:
    Snapshot& out_;
};

// The policies' own stream (the same generator as the game's, seeded apart from it).
class Dice {
public:
    // Folds both halves of the seed into 32 bits, so seeds that differ only in the high half still
    // give different streams: high 1 and low 2 give 3.
    explicit Dice(uint64_t seed) : stream_{static_cast<uint32_t>(seed ^ (seed >> 32))} {}
    double next() { return draw(stream_); }
    // Uniform over 0 to n - 1: a draw of 0.99 with n = 4 gives 3. The min keeps a draw that
    // reaches or rounds up to 1 in range. n must be at least 1, as 0 would give -1.
    int below(int n) { return std::min(static_cast<int>(next() * n), n - 1); }

private:
    RandomStream stream_;
};

// Never acts.
class IdlePolicy final : public Policy {
public:
    // About a million steps, so an idle player is hardly asked again.
    int act(const Snapshot&, Controls&) override { return 1 << 20; }
};

// Presses a random legal key now and then (technique, combination or stance switch; never
// pause) and changes the held keys at random, at the pace of a human hand.
class RandomPolicy final : public Policy {
public:
    explicit RandomPolicy(uint64_t seed) : dice_(seed) {}
    int act(const Snapshot& snap, Controls& c) override {
        // Returns before any draw, so the time spent outside the fighting phase does not shift the
        // random stream.
        if (snap.phase != PhaseFighting) return 10;
        const double r = dice_.next();
        if (r < 0.45) {
            // below excludes its bound, which is what keeps ActionPause and anything numbered
            // above it out of the draw.
            c.submit_action(dice_.below(ActionPause));
        } else if (r < 0.9) {
            const int walk = dice_.below(3);  // none, left, right
            const int guard = dice_.below(4); // none (twice as likely), head, body
            c.set_held(walk == 1, walk == 2, guard == 2, guard == 3);
        }
        // 12 to 35 steps. The remaining tenth of the looks, r from 0.9 up, changes nothing and
        // leaves the held keys as they are.
        return 12 + dice_.below(24);  // 0.2 to 0.6 s
    }

private:
    Dice dice_;
};

bool favoured(Mix mix, int m) {
    switch (mix) {
    case Mix::Punches: return is_punch(m);
    case Mix::Kicks: return is_kick(m);
    case Mix::Sweeps: return m == Sweep;
    // No technique is favoured under All, so none is doubled and their plain dues compete.
    case Mix::All: break;
    }
    return false;
}

// A practised player, graded by its parameters: keeps to the range of its best open technique
// (points a second of its own timing, recovery included; a sweep is worth the punch at a downed
// CPU it opens), strikes first at a CPU's technique when it can land before it,
// guards the level of a coming technique, attacks what the CPU does not guard, finishes a
// downed CPU with a punch, mixes in combinations and keeps off the ring edges.
class SkilledPolicy final : public Policy {
public:
    SkilledPolicy(const PlayerParams& p, const Rules& rules, uint64_t seed) : p_(p), rules_(rules), dice_(seed) {}

    int act(const Snapshot& snap, Controls& c) override {
        // Held keys outlast a look, so a walk or guard from before the break has to be let go
        // here.
        if (snap.phase != PhaseFighting || snap.break_left > 0.0 || snap.referee_hold) {
            c.set_held(false, false, false, false);
            return 10;
        }
        // The + 1 makes the jitter inclusive and keeps the bound of below at 1 or more when jitter
        // is 0. With reaction 4 and jitter 9 the wait is 4 to 13 steps.
        const int wait = p_.reaction + dice_.below(p_.jitter + 1);
        // With error at 0 the test stops before drawing. At 0.08, about 4 % of looks come late and
        // 4 % go wrong.
        if (p_.error > 0.0 && dice_.next() < p_.error) {
            // Late: nothing this look. Wrong: a random technique or guard, whatever the distance.
            if (dice_.next() < 0.5) return wait;
            // One value more than there are techniques up to Sweep; the extra one stands for a
            // guard.
            const int pick = dice_.below(Sweep + 2);
            if (pick <= Sweep) c.submit_action(pick);
            else c.set_held(false, false, dice_.next() < 0.5, true);
            return wait;
        }
        decide(snap, c);
        return wait;
    }

private:
    // The cases run by urgency and the first that applies ends the look: answer a technique that
    // can reach, wait out an own move or fall, punch a downed CPU, strike with the best open
    // technique, and last close the distance.
    void decide(const Snapshot& snap, Controls& c) {
        const FighterView& me = snap.player;
        const FighterView& cpu = snap.cpu;
        // 1 when the CPU stands to the right or on the same spot, so it is never 0 and walk always
        // gets a direction.
        const double toward = cpu.x >= me.x ? 1.0 : -1.0;
        const double dist = std::fabs(cpu.x - me.x);

        // The CPU's technique on its way: strike first with what lands before it, else guard
        // its level (a sweep cannot be guarded: step back).
        if (cpu.active && cpu.progress < 0.7 && me.down <= 0.0 && !me.active && is_technique(cpu.attack)) {
            const TechniqueRule& t = rules_.technique[static_cast<size_t>(cpu.attack)];
            // Out of the CPU's reach the technique is ignored, and the look goes on to the attack
            // choices below.
            if (dist <= t.cpu_reach) {
                // Seconds until the CPU's contact window, taking the first 0.2 of progress as its
                // preparation. At progress 0.05 with cpu_prep 0.4 s, 0.15 / 0.2 * 0.4 leaves 0.3
                // s. From 0.2 on nothing is left, so no counter is found and the player guards or
                // steps back.
                const double left = cpu.progress < 0.2 ? (0.2 - cpu.progress) / 0.2 * t.cpu_prep : 0.0;
                const int counter = first_to_land(dist, cpu.guard, left);
                if (counter >= 0) {
                    c.set_held(false, false, false, false);
                    c.submit_action(counter);
                } else if (t.target == HeightLegs) {
                    walk(c, -toward, me.x);
                } else {
                    c.set_held(false, false, t.target == HeightHead, t.target == HeightBody);
                }
                return;
            }
        }
        if (me.active || me.down > 0.0) {
            c.set_held(false, false, false, false);
            return;
        }
        // A downed CPU: close in and punch.
        if (cpu.down > 0.0) {
            // Walks in deeper than the press share alone asks, so a small drift does not put the
            // CPU out of range again. With a ground_reach of 100 and press 0.92 it stops at about
            // 80.
            if (dist > rules_.ground_reach * p_.press * 0.87) {
                walk(c, toward, me.x);
                return;
            }
            c.set_held(false, false, false, false);
            c.submit_action(dice_.next() < 0.5 ? BodyPunch : FacePunch);
            return;
        }
        int best = -1;
        double best_value = 0.0;
        double longest = 0.0;
        for (int m = BodyPunch; m <= Sweep; ++m) {
            const TechniqueRule& t = rules_.technique[static_cast<size_t>(m)];
            // Taken before the filter, so techniques that are guarded or too short for now still
            // set how near the player walks when nothing is open.
            longest = std::max(longest, t.player_reach);
            // The cycle test also keeps the divisions below from a zero divisor.
            if (dist > t.player_reach * p_.press || cpu.guard == t.target || t.player_cycle <= 0.0) continue;
            // A sweep is charged for the punch that follows it: with 3 ground points, a 1.0 s
            // sweep and a 0.5 s ground punch it is worth 2 points a second.
            const double due = t.target == HeightLegs ? rules_.ground_points / (t.player_cycle + rules_.ground_cycle)
                                                      : t.points / t.player_cycle;
            // The random factor runs from 1 to 2, so play varies without losing its bias: a due of
            // 1.5 can beat a due of 2, but a due under 1 cannot.
            const double value = due * (favoured(p_.mix, m) ? 2.0 : 1.0) * (1.0 + dice_.next());
            if (value > best_value) best = m, best_value = value;
        }
        if (best >= 0) {
            c.set_held(false, false, false, false);
            const double r = dice_.next();
            // One draw serves both tests: a chosen punch becomes a combination in 20 % of cases
            // and a chosen kick in 30 %.
            if (r < 0.2 && is_punch(best)) c.submit_action(ActionPunchCombination);
            else if (r < 0.3 && is_kick(best)) c.submit_action(ActionKickCombination);
            else c.submit_action(best);
            return;
        }
        // Nothing open: close in to the longest reach, or wait for the guard to drop.
        if (dist > longest * p_.press * 0.87) walk(c, toward, me.x);
        else c.set_held(false, false, false, false);
    }

    // The scoring technique that reaches and whose contact window opens within `left` s, the
    // quickest first; -1 for none.
    int first_to_land(double dist, int64_t guard, double left) const {
        int best = -1;
        for (int m = BodyPunch; m < Sweep; ++m) {
            const TechniqueRule& t = rules_.technique[static_cast<size_t>(m)];
            // A counter landing at the same moment as the CPU's technique is refused; it has to be
            // strictly sooner.
            if (dist > t.player_reach * p_.press || guard == t.target || t.player_prep >= left) continue;
            if (best < 0 || t.player_prep < rules_.technique[static_cast<size_t>(best)].player_prep) best = m;
        }
        return best;
    }

    // Walks one way unless that leads out of the ring; near an edge, towards the middle.
    void walk(Controls& c, double dir, double x) const {
        constexpr double kEdge = 45.0;  // ring units kept from either rope
        // With ring_left at 100, a step left from x = 140 is turned right, since 140 is under 145.
        // A retreat near the rope can therefore lead towards the CPU.
        if ((dir < 0 && x < rules_.ring_left + kEdge) || (dir > 0 && x > rules_.ring_right - kEdge)) dir = -dir;
        // Also drops both guards, as one call sets the state of all four keys.
        c.set_held(dir < 0, dir > 0, false, false);
    }

    // Parameters and rules are held by value, so the policy does not depend on the caller's
    // objects staying alive.
    PlayerParams p_;
    Rules rules_;
    Dice dice_;
};

} // namespace

void read_snapshot(const GameSession& s, Snapshot& out) {
    // The reader writes straight into out and resets nothing: a field whose record does not come
    // keeps its earlier value.
    SnapshotReader reader(out);
    s.snapshot(reader);
}

void Controls::submit_action(int32_t action) {
    // Logged before the session sees it. Unlike held keys, repeated presses are all passed on,
    // because each one is a separate action.
    if (log_) log_->submit_action(action);
    session_->submit_action(action);
}

void Controls::set_held(bool left, bool right, bool head, bool body) {
    const bool keys[4] = {left, right, head, body};
    // held_ starts with every key up, so a first call that releases everything sends and logs
    // nothing.
    if (std::equal(keys, keys + 4, held_)) return;
    std::copy(keys, keys + 4, held_);
    if (log_) log_->set_held(left, right, head, body);
    session_->set_held(left, right, head, body);
}

// Reads the scales and timing as they stand at the call, so the Match must already have its
// fighters and timing; later changes to it do not reach the returned Rules.
Rules rules_of(const Match& m) {
    Rules r;
    // Centimetres times the fighter's scales, turned into ring units so it compares directly with
    // snapshot distances. 120 cm at a body_scale of 1.1 with 2 cm to the unit would be 66.
    auto reach = [&m](bool is_player, int32_t move) {
        const FighterState& f = side(m, is_player);
        return bout_timing(m, side_id(m, is_player), move).maximumReachCm * f.body_scale * f.reach_scale /
               kCmPerRingUnit;
    };
    auto row = [&m](bool is_player, int32_t move) {
        TimingRow t = bout_timing(m, side_id(m, is_player), move);
        // A faster fighter takes less time: at speed_scale 1.25 a preparation of 0.30 s becomes
        // 0.24 s. The scaling is done on a local copy of the row.
        const double k = 1.0 / side(m, is_player).speed_scale;
        t.preparation *= k, t.execution *= k, t.recovery *= k;
        return t;
    };
    for (int32_t move = BodyPunch; move <= Sweep; ++move) {
        TechniqueRule& t = r.technique[static_cast<size_t>(move)];
        const TimingRow mine = row(true, move);
        t.player_reach = reach(true, move);
        t.cpu_reach = reach(false, move);
        t.player_prep = mine.preparation;
        // All three parts count, so points per cycle charges a technique for its recovery as well.
        t.player_cycle = mine.preparation + mine.execution + mine.recovery;
        t.cpu_prep = row(false, move).preparation;
        t.points = kMoveRules[move].points;
        t.target = kMoveRules[move].target;
    }
    const TimingRow ground = row(true, GroundPunch);
    r.ground_reach = reach(true, GroundPunch);
    r.ground_cycle = ground.preparation + ground.execution + ground.recovery;
    r.ground_points = kDownedPoints;
    r.ring_left = kRingLeft;
    r.ring_right = kRingRight;
    return r;
}

namespace {

std::unique_ptr<Policy> make_idle(const PlayerParams&, const Rules&, uint64_t) {
    return std::make_unique<IdlePolicy>();
}
std::unique_ptr<Policy> make_random(const PlayerParams&, const Rules&, uint64_t seed) {
    return std::make_unique<RandomPolicy>(seed);
}
std::unique_ptr<Policy> make_skilled(const PlayerParams& p, const Rules& rules, uint64_t seed) {
    return std::make_unique<SkilledPolicy>(p, rules, seed);
}

// parse_policy relies on the preset pointer: null refuses parameters, anything else accepts them.
// The first three graded entries are presets of the same SkilledPolicy, so a change to that class
// moves them all.
constexpr PolicyEntry kPolicies[] = {
    {"idle", "never presses anything", nullptr, make_idle},
    {"random",
     "every 0.2 to 0.6 s a random technique, combination or stance switch, or new held keys (never pause), from "
     "its own seeded stream",
     nullptr, make_random},
    {"novice", "`skilled` with `reaction=20,jitter=20,error=0.5,press=0.7`: slow, often wrong or late, strikes "
     "from short of its reach", "reaction=20,jitter=20,error=0.5,press=0.7", make_skilled},
    {"club", "`skilled` with `reaction=12,jitter=14,error=0.25,press=0.8`", "reaction=12,jitter=14,error=0.25,press=0.8",
     make_skilled},
    {"expert", "`skilled` with `reaction=6,jitter=10,error=0.08`", "reaction=6,jitter=10,error=0.08", make_skilled},
    {"skilled",
     "looks at the game every 4 to 13 steps (67 to 217 ms, a human's reaction time); strikes with the open "
     "technique worth most points a second by its own timing (a sweep worth the punch at a downed CPU it opens), "
     "from within its reach, attacks a level the CPU does not guard, guards the level of a coming technique "
     "(steps back from a sweep), finishes a downed CPU with a punch, mixes in combinations, keeps off the ring "
     "edges; takes the parameters below",
     "", make_skilled},
};

bool parse_number(std::string_view v, double lo, double hi, double& out) {
    double d = 0.0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
    // The whole text must be used up, so '12x' fails. The range test is written as a negation so
    // that NaN fails too. out is left alone on failure.
    if (v.empty() || ec != std::errc() || end != v.data() + v.size() || !(d >= lo && d <= hi)) return false;
    out = d;
    return true;
}

// One `key=value` of a graded player's parameters.
bool apply_param(std::string_view item, PlayerParams& p, std::string& error) {
    const size_t eq = item.find('=');
    const std::string_view k = item.substr(0, eq);
    // Without an '=' the whole item is the key and the value is empty, which the checks below turn
    // down.
    const std::string_view v = eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1);
    double d = 0.0;
    auto bad = [&](const char* range) {
        error = "bad value '" + std::string(v) + "' for parameter '" + std::string(k) + "' (" + range + ")";
        return false;
    };
    if (k == "reaction" || k == "jitter") {
        // Compared with its floor to refuse part steps: 4.5 fails and 4.0 passes. reaction starts
        // at 1 because act must return at least one step.
        if (!parse_number(v, 0, 600, d) || d != std::floor(d) || (k == "reaction" && d < 1))
            return bad(k == "reaction" ? "steps, 1 to 600" : "steps, 0 to 600");
        (k == "reaction" ? p.reaction : p.jitter) = static_cast<int32_t>(d);
    } else if (k == "error") {
        if (!parse_number(v, 0, 1, d)) return bad("a share, 0 to 1");
        p.error = d;
    } else if (k == "press") {
        if (!parse_number(v, 0.3, 1, d)) return bad("a share of the reach, 0.3 to 1");
        p.press = d;
    } else if (k == "mix") {
        if (v == "all") p.mix = Mix::All;
        else if (v == "punches") p.mix = Mix::Punches;
        else if (v == "kicks") p.mix = Mix::Kicks;
        else if (v == "sweeps") p.mix = Mix::Sweeps;
        else return bad("all, punches, kicks or sweeps");
    } else {
        error = "unknown parameter '" + std::string(k) + "' (reaction, jitter, error, mix, press)";
        return false;
    }
    return true;
}

// `key=value,...`; an empty item is an error, as a stray comma is a typing slip.
bool apply_params(std::string_view list, PlayerParams& p, std::string& error) {
    // Items apply from left to right, so a repeated key ends with its last value. Those before a
    // bad item have already changed p when this fails.
    for (;;) {
        const size_t comma = list.find(',');
        if (!apply_param(list.substr(0, comma), p, error)) return false;
        if (comma == std::string_view::npos) return true;
        list = list.substr(comma + 1);
    }
}

} // namespace

std::span<const PolicyEntry> policies() { return kPolicies; }

std::string policy_names() {
    std::string out;
    for (const PolicyEntry& p : kPolicies) out += (out.empty() ? "" : ", ") + std::string(p.name);
    return out;
}

bool parse_policy(std::string_view text, PolicyChoice& out, std::string& error) {
    const size_t colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    // Cleared first so nothing of an earlier choice survives. After a failure the result may be
    // partly filled and should not be used.
    out = PolicyChoice{};
    for (const PolicyEntry& p : kPolicies)
        if (name == p.name) out.entry = &p;
    if (!out.entry) {
        error = "unknown policy '" + std::string(name) + "' (" + policy_names() + ")";
        return false;
    }
    if (out.entry->preset && *out.entry->preset) {
        // The preset goes in before the caller's own list, so 'novice:error=0.2' changes the error
        // share and keeps the novice's reaction, jitter and press.
        const bool ok = apply_params(out.entry->preset, out.params, error);
        // Presets are constants of kPolicies, so a failure here is a mistake in the table and not
        // in the user's text.
        assert(ok);
        (void)ok;
    }
    if (colon == std::string_view::npos) return true;
    if (!out.entry->preset) {
        error = "policy '" + std::string(name) + "' takes no parameters";
        return false;
    }
    if (!apply_params(text.substr(colon + 1), out.params, error)) {
        error = "policy '" + std::string(text) + "': " + error;
        return false;
    }
    return true;
}

std::unique_ptr<Policy> make_policy(const PolicyChoice& choice, const Rules& rules, uint64_t seed) {
    // entry must be set, as it is after parse_policy has returned true.
    return choice.entry->make(choice.params, rules, seed);
}

std::unique_ptr<Policy> make_policy(std::string_view text, const Rules& rules, uint64_t seed) {
    PolicyChoice choice;
    std::string error;
    // The message is dropped here; a caller that wants to show it has to use parse_policy itself.
    return parse_policy(text, choice, error) ? make_policy(choice, rules, seed) : nullptr;
}

} // namespace Zelkor::Lab
