#include "policy.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "host/session.hpp"
#include "sim/match.hpp"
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
    void begin_dict() override {}
    void begin_array() override {}
    void end() override {}
    void key(const char* literal) override { key_ = literal; }
    void value_int(int64_t) override {}
    void value_float(double) override {}
    void value_bool(bool) override {}
    void value_string(std::string_view) override {}

    void record(const char* const* keys, const Scalar* v, std::size_t count) override {
        if (!L::kFighter.is(keys, count)) return;
        FighterView& f = L::same_key(key_, L::key(L::TopKey::player)) ? out_.player : out_.cpu;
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
    void entries(const char* const* keys, const Scalar* v, std::size_t count) override {
        if (L::kBout.is(keys, count)) {
            using K = L::BoutKey;
            out_.phase = value_at<K::phase>(v);
            out_.remaining = value_at<K::remaining>(v);
            out_.winner = value_at<K::winner>(v);
            out_.break_left = value_at<K::break_left>(v);
            out_.referee_hold = value_at<K::referee_hold>(v);
            out_.cue.assign(value_at<K::cue>(v));
        } else if (L::kSeries.is(keys, count)) {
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
    void records(const char* const*, std::size_t, const Scalar*, std::size_t) override {}
    void items(const Scalar*, std::size_t) override {}

private:
    Snapshot& out_;
    const char* key_ = nullptr;
};

// The policies' own stream (the same generator as the game's, seeded apart from it).
class Dice {
public:
    explicit Dice(uint64_t seed) : state_(static_cast<uint32_t>(seed ^ (seed >> 32))) {}
    double next() { return lcg_draw(&state_); }
    int below(int n) { return std::min(static_cast<int>(next() * n), n - 1); }

private:
    uint32_t state_;
};

// Never acts.
class IdlePolicy final : public Policy {
public:
    int act(const Snapshot&, Controls&) override { return 1 << 20; }
};

// Presses a random legal key now and then (technique, combination or stance switch; never
// pause) and changes the held keys at random, at the pace of a human hand.
class RandomPolicy final : public Policy {
public:
    explicit RandomPolicy(uint64_t seed) : dice_(seed) {}
    int act(const Snapshot& snap, Controls& c) override {
        if (snap.phase != 2) return 10;
        const double r = dice_.next();
        if (r < 0.45) {
            c.submit_action(dice_.below(8));
        } else if (r < 0.9) {
            const int walk = dice_.below(3);  // none, left, right
            const int guard = dice_.below(4); // none (twice as likely), head, body
            c.set_held(walk == 1, walk == 2, guard == 2, guard == 3);
        }
        return 12 + dice_.below(24);  // 0.2 to 0.6 s
    }

private:
    Dice dice_;
};

// A practised player: knows the reach of each technique (the timing rows' reaches, doubled
// for the Sensei at the sensei stage), keeps to the range of his best open technique, guards
// the level of a coming technique, attacks what the CPU does not guard, finishes a downed
// CPU with a punch, mixes in combinations and keeps off the ring edges.
class SkilledPolicy final : public Policy {
public:
    explicit SkilledPolicy(uint64_t seed) : dice_(seed) {}
    int act(const Snapshot& snap, Controls& c) override {
        if (snap.phase != 2 || snap.break_left > 0.0 || snap.referee_hold) {
            c.set_held(false, false, false, false);
            return 10;
        }
        const FighterView& me = snap.player;
        const FighterView& cpu = snap.cpu;
        const double toward = cpu.x >= me.x ? 1.0 : -1.0;
        const double dist = std::fabs(cpu.x - me.x);
        const bool sensei = !snap.arcade && snap.campaign_level == 6;
        const double cpu_reach_scale = sensei ? 2.0 : 1.0;

        // The CPU's technique on its way: guard its level (a sweep cannot be guarded: step back).
        if (cpu.active && cpu.progress < 0.7 && me.down <= 0.0 && !me.active) {
            const int64_t m = cpu.attack;
            const bool in_danger = dist <= reach_ru(m) * cpu_reach_scale;
            if (in_danger && m == 4) {
                walk(c, -toward, me.x);
                return 4;
            }
            if (in_danger && m >= 0 && m <= 3) {
                const bool head = m == 1 || m == 3;
                c.set_held(false, false, head, !head);
                return 4;
            }
        }
        if (me.active || me.down > 0.0) {
            c.set_held(false, false, false, false);
            return 5;
        }
        // A downed CPU: close in and punch (an Ippon, three times the run points).
        if (cpu.down > 0.0) {
            if (dist > reach_ru(0) * 0.8) {
                walk(c, toward, me.x);
                return 5;
            }
            c.set_held(false, false, false, false);
            c.submit_action(dice_.next() < 0.5 ? 0 : 1);
            return 6;
        }
        // The best technique that reaches and is not guarded.
        int best = -1;
        double best_value = 0.0;
        for (int m = 0; m <= 4; ++m) {
            if (dist > reach_ru(m) * 0.92) continue;
            const int target = m == 1 || m == 3 ? 2 : (m == 4 ? 3 : 1);
            if (cpu.guard == target) continue;
            const double value = (m == 4 ? 1.5 : kPoints[m]) + dice_.next();
            if (value > best_value) best = m, best_value = value;
        }
        if (best >= 0) {
            c.set_held(false, false, false, false);
            const double r = dice_.next();
            if (r < 0.2 && best <= 1) c.submit_action(5);  // punch combination
            else if (r < 0.3 && (best == 2 || best == 3)) c.submit_action(6);  // kick combination
            else c.submit_action(best);
            return 8 + dice_.below(6);
        }
        // Nothing open: close in to a kick's range, or wait for the guard to drop.
        if (dist > reach_ru(2) * 0.8) walk(c, toward, me.x);
        else c.set_held(false, false, false, false);
        return 6;
    }

private:
    static constexpr double kReachCm[5] = {110, 105, 155, 150, 120};
    static constexpr double kPoints[5] = {1, 1, 2, 3, 0};
    static double reach_ru(int64_t m) { return m >= 0 && m <= 4 ? kReachCm[m] / 1.4 : 0.0; }

    // Walks one way unless that leads out of the ring; near an edge, towards the middle.
    static void walk(Controls& c, double dir, double x) {
        if ((dir < 0 && x < 130.0) || (dir > 0 && x > 710.0)) dir = -dir;
        c.set_held(dir < 0, dir > 0, false, false);
    }

    Dice dice_;
};

} // namespace

void read_snapshot(const GameSession& s, Snapshot& out) {
    SnapshotReader reader(out);
    s.snapshot(reader);
}

void Controls::submit_action(int32_t action) {
    if (log_) log_->submit_action(action);
    session_->submit_action(action);
}

void Controls::set_held(bool left, bool right, bool head, bool body) {
    const bool keys[4] = {left, right, head, body};
    if (std::equal(keys, keys + 4, held_)) return;
    std::copy(keys, keys + 4, held_);
    if (log_) log_->set_held(left, right, head, body);
    session_->set_held(left, right, head, body);
}

namespace {

template <typename P>
std::unique_ptr<Policy> make(uint64_t seed) {
    if constexpr (std::is_constructible_v<P, uint64_t>) return std::make_unique<P>(seed);
    else return std::make_unique<P>();
}

constexpr PolicyEntry kPolicies[] = {
    {"idle", "never presses anything", make<IdlePolicy>},
    {"random",
     "every 0.2 to 0.6 s a random technique, combination or stance switch, or new held keys (never pause), from "
     "its own seeded stream",
     make<RandomPolicy>},
    {"skilled",
     "looks at the game every 67 to 230 ms (a human's reaction time); keeps to the range of its best open "
     "technique, attacks a level the CPU does not guard, guards the level of a coming technique (steps back from "
     "a sweep), finishes a downed CPU with a punch, mixes in combinations, keeps off the ring edges",
     make<SkilledPolicy>},
};

} // namespace

std::span<const PolicyEntry> policies() { return kPolicies; }

std::string policy_names() {
    std::string out;
    for (const PolicyEntry& p : kPolicies) out += (out.empty() ? "" : ", ") + std::string(p.name);
    return out;
}

std::unique_ptr<Policy> make_policy(std::string_view name, uint64_t seed) {
    for (const PolicyEntry& p : kPolicies)
        if (name == p.name) return p.make(seed);
    return nullptr;
}

} // namespace Zelkor::Lab
