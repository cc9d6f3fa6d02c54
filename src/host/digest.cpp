// FNV-1a over every field, value by value (never raw struct bytes: padding is not state).
#include <cstring>

#include "host/session.hpp"

namespace Zelkor {

namespace {

struct Hasher {
    uint64_t h = 1469598103934665603ull;

    void bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    }
    void add(bool v) { const unsigned char c = v ? 1 : 0; bytes(&c, 1); }
    void add(int32_t v) { bytes(&v, sizeof v); }
    void add(uint32_t v) { bytes(&v, sizeof v); }
    void add(int64_t v) { bytes(&v, sizeof v); }
    void add(uint64_t v) { bytes(&v, sizeof v); }
    void add(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        add(bits);
    }
    void add(const ShortText& t) {
        add(static_cast<uint64_t>(t.size()));
        bytes(t.c_str(), t.size());
    }
};

void hash_fighter(Hasher& h, const FighterState& f) {
    h.add(f.warnings); h.add(f.x); h.add(f.power); h.add(f.reach_scale); h.add(f.speed_scale);
    h.add(f.stamina); h.add(f.stamina_max); h.add(f.body_scale); h.add(f.getup_time);
    h.add(f.getup_base); h.add(f.prep); h.add(f.exec); h.add(f.recovery); h.add(f.reach);
    h.add(f.elapsed); h.add(f.progress); h.add(f.active); h.add(f.resolved); h.add(f.right_lead);
    h.add(f.lead_hand); h.add(f.queued); h.add(f.combo_points); h.add(f.combo_move); h.add(f.combo);
    h.add(f.score); h.add(f.ippons); h.add(f.wazaris); h.add(f.guard); h.add(f.down); h.add(f.busy);
    h.add(f.pose_timer); h.add(f.pose); h.add(f.hit_serial); h.add(f.ground); h.add(f.attack);
}

void hash_match(Hasher& h, const Match& m) {
    hash_fighter(h, m.player);
    hash_fighter(h, m.cpu);
    for (const TimingRow& r : m.timings) {
        h.add(r.preparation); h.add(r.execution); h.add(r.recovery); h.add(r.maximumReachCm);
    }
    h.add(static_cast<bool>(m.contact_test));
    h.add(m.cpu_speed_scale); h.add(m.cpu_interval_scale); h.add(m.cpu_guard_holds);
    h.add(m.player_right_lead);
    for (int i = 0; i < kFighterCount; ++i) {
        h.add(m.bout_stats.present[i]);
        if (!m.bout_stats.present[i]) continue;
        const BoutStats& s = m.bout_stats.stats[i];
        h.add(s.power); h.add(s.mobility); h.add(s.technique); h.add(s.range); h.add(s.speed);
        h.add(s.stamina);
    }
    for (const BracketBout& b : m.bracket) { h.add(b.aka); h.add(b.ao); h.add(b.winner); }
    h.add(m.bracket_fighter); h.add(m.bracket_round); h.add(m.bracket_match); h.add(m.fighter);
    h.add(m.arcade); h.add(m.campaign_level); h.add(m.unlocked_level); h.add(m.player_round_wins);
    h.add(m.sensei_round_wins); h.add(m.player_aka); h.add(m.phase); h.add(m.winner);
    h.add(m.round); h.add(m.opponent); h.add(m.run_score); h.add(m.remaining); h.add(m.break_left);
    h.add(m.player_prep_left);
    h.add(static_cast<uint64_t>(m.rulings.size()));
    for (const Ruling& r : m.rulings) {
        h.add(r.scorer_is_player); h.add(r.move); h.add(r.points); h.add(r.bonus); h.add(r.published);
    }
    h.add(m.senshu); h.add(m.senshu_lost); h.add(m.ato_shibaraku); h.add(m.senshu_revoked);
    h.add(m.senshu_pending); h.add(m.senshu_shown); h.add(m.simultaneous); h.add(m.recorded_referee);
    h.add(m.referee_hold); h.add(m.judge_signals_shown); h.add(m.warning_serial);
    h.add(m.warning_player); h.add(m.warning_reason); h.add(m.cpu_tell); h.add(m.cpu_prep_left);
    h.add(m.signal_points); h.add(m.signal_aka); h.add(m.strike_serial); h.add(m.strike_outcome);
    h.add(m.announcement); h.add(m.cue); h.add(m.cpu_attack_timer); h.add(m.cpu_approach_timer);
    h.add(m.cpu_guard_timer); h.add(m.cpu_close_in);
}

void hash_event(Hasher& h, const SimEvent& e) {
    h.add(static_cast<int32_t>(e.type)); h.add(e.aka); h.add(e.count); h.add(e.senshu_revoked);
    h.add(e.outcome); h.add(e.player_points); h.add(e.cpu_points); h.add(e.points); h.add(e.text);
}

}  // namespace

uint64_t GameSession::digest() const {
    Hasher h;
    h.add(rng_state);
    h.add(display.fight_ticks);
    for (int i = 0; i < 2; ++i) {
        h.add(display.hit_flash_until[i]); h.add(display.last_hit_serial[i]);
        h.add(display.stance_switch_until[i]); h.add(display.walk_distance[i]); h.add(display.moved[i]);
    }
    for (int i = 0; i < kFighterCount; ++i) {
        h.add(staged_bout_stats.present[i]);
        if (!staged_bout_stats.present[i]) continue;
        const BoutStats& s = staged_bout_stats.stats[i];
        h.add(s.power); h.add(s.mobility); h.add(s.technique); h.add(s.range); h.add(s.speed);
        h.add(s.stamina);
    }
    h.add(held_left); h.add(held_right); h.add(held_head); h.add(held_body);
    h.add(tick);
    h.add(static_cast<uint64_t>(events.size()));
    for (const SimEvent& e : events) hash_event(h, e);
    h.add(last_strike_serial);
    h.add(last_announcement);
    hash_match(h, match());
    return h.h;
}

}  // namespace Zelkor
