#include "policy.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/session.hpp"
#include "sim/match.hpp"
#include "data/writer.hpp"

namespace Zelkor::Lab {
namespace {

// Fills a Snapshot from the writer calls: top-level values and the two fighter dictionaries;
// everything inside arrays (rulings, bracket, ...) is passed over.
class SnapshotReader final : public ValueWriter {
public:
    explicit SnapshotReader(Snapshot& out) : out_(out) {}
    void begin_dict() override { open(); }
    void begin_array() override { open(); }
    void end() override {
        --depth_;
        if (depth_ <= 1) fighter_ = nullptr;
    }
    void key(const char* literal) override { key_ = literal; }
    void value_int(int64_t v) override {
        if (FighterView* f = at_fighter()) {
            if (is("id")) f->id = v;
            else if (is("score")) f->score = v;
            else if (is("warnings")) f->warnings = v;
            else if (is("guard")) f->guard = v;
            else if (is("attack")) f->attack = v;
        } else if (at_top()) {
            if (is("phase")) out_.phase = v;
            else if (is("winner")) out_.winner = v;
            else if (is("campaign_level")) out_.campaign_level = v;
            else if (is("round")) out_.round = v;
            else if (is("run_score")) out_.run_score = v;
            else if (is("player_round_wins")) out_.player_round_wins = v;
            else if (is("sensei_round_wins")) out_.sensei_round_wins = v;
            else if (is("next_opponent")) out_.next_opponent = v;
        }
    }
    void value_float(double v) override {
        if (FighterView* f = at_fighter()) {
            if (is("x")) f->x = v;
            else if (is("stamina")) f->stamina = v;
            else if (is("down")) f->down = v;
            else if (is("progress")) f->progress = v;
        } else if (at_top()) {
            if (is("remaining")) out_.remaining = v;
            else if (is("break")) out_.break_left = v;
        }
    }
    void value_bool(bool v) override {
        if (FighterView* f = at_fighter()) {
            if (is("active")) f->active = v;
            else if (is("ground")) f->ground = v;
            else if (is("right_lead")) f->right_lead = v;
            else if (is("aka")) f->aka = v;
        } else if (at_top()) {
            if (is("referee_hold")) out_.referee_hold = v;
            else if (is("arcade")) out_.arcade = v;
        }
    }
    void value_string(std::string_view bytes) override {
        if (at_top() && is("cue")) out_.cue.assign(bytes);
    }

private:
    void open() {
        ++depth_;
        if (depth_ == 2 && (is("player") || is("cpu"))) fighter_ = is("player") ? &out_.player : &out_.cpu;
        else if (depth_ == 2) fighter_ = nullptr;
    }
    bool is(const char* k) const { return key_ && std::strcmp(key_, k) == 0; }
    bool at_top() const { return depth_ == 1; }
    FighterView* at_fighter() const { return depth_ == 2 ? fighter_ : nullptr; }

    Snapshot& out_;
    int depth_ = 0;
    const char* key_ = nullptr;
    FighterView* fighter_ = nullptr;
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

std::unique_ptr<Policy> make_policy(std::string_view name, uint64_t seed) {
    if (name == "idle") return std::make_unique<IdlePolicy>();
    if (name == "random") return std::make_unique<RandomPolicy>(seed);
    if (name == "skilled") return std::make_unique<SkilledPolicy>(seed);
    return nullptr;
}

} // namespace Zelkor::Lab
