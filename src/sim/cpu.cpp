/*
 * Drives the CPU opponent: how fast it walks, when it attacks and where it guards. The round and
 * campaign level become a CpuTuning, which rebuild_bout_cache keeps in the Match beside reaches
 * and distances derived from the timing table. Walking and deciding then run on countdown timers
 * held in the Match. Both steps come in a form that is handed a tuning and one that reads the
 * cache, and both forms share one template, so the cache must be rebuilt when its sources change.
 */
#include "sim/cpu.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>

#include "data/assert.hpp"
#include "data/roster.hpp"
#include "data/timing.hpp"
#include "sim/technique.hpp"

namespace Zelkor {

namespace {
// s between attack decisions at difficulty index n, before the Match's scale.
double attack_interval_at(int32_t n) { return std::max(0.65 - 0.045 * std::max(n - 1, 0), 0.25); }
} // namespace

// Each value moves in a straight line from its n = 1 setting to a limit: n = 5 gives speed 145,
// attack interval 0.47, guard drop 0.15 and guard interval 0.82. Any n below 1 counts as 1.
CpuDifficulty cpu_difficulty(int32_t n) {
    const double k = std::max(n - 1, 0);
    return CpuDifficulty{
        std::min(105.0 + 10.0 * k, 180.0),
        attack_interval_at(n),
        std::max(0.25 - 0.025 * k, 0.06),
        std::max(1.1 - 0.07 * k, 0.4),
    };
}

CpuTuning cpu_tuning(const Match& m) {
    const CpuDifficulty d = cpu_difficulty(m.round + m.campaign_level);
    CpuTuning t{
        m.cpu_speed_scale * d.walk_speed,
        m.cpu_interval_scale * d.attack_interval,
        std::min(d.guard_drop + 0.15, 0.65),
        d.guard_interval,
    };
    // At index 1 the drop chance of 0.40 becomes 0.20 here, so a sensei lowers its guard half as
    // readily while deciding twice as often.
    if (is_sensei_stage(m)) {
        t.speed *= 2.0;
        t.interval *= 0.5;
        t.drop *= 0.5;
        t.guard_every *= 0.5;
    }
    return t;
}

void rebuild_bout_cache(Match& m) {
    BoutCache& c = m.cache;
    c.tuning = cpu_tuning(m);
    // bout_timing's reaches, the fighter's factor found once.
    const TimingTable& table = timing_table(m);
    const int32_t base = roster_index(m.opponent);
    const double factor = reach_factor(m.opponent, fighter_profile(m.bout_stats, m.opponent));
    for (int32_t move = BodyPunch; move <= Sweep; ++move) {
        c.strike_reach[move] = table[timing_row(base, move)].maximumReachCm * factor;
    }
    c.cue_written = false;
    c.min_gap = min_gap(m);
    // Has to follow the reach loop, because cpu_stand_off reads the body punch reach from this
    // cache.
    c.cpu_stand_off = cpu_stand_off(m, c.min_gap);
}

void use_timings(Match& m, const TimingTable& table) {
    // The Match keeps its own copy, so the caller's table need not outlive this call.
    m.loaded_timings = std::make_shared<const TimingTable>(table);
    m.timings = TimingTableId::Loaded;
    rebuild_bout_cache(m);
}

// Round 1 with an interval scale of 1 gives 0.65 + 0.45 = 1.10 before the first attack decision.
void reset_cpu_timers(Match& m) {
    // The round alone sets the first delay: no difficulty index, no sensei halving.
    m.cpu_attack_timer = attack_interval_at(m.round) * m.cpu_interval_scale + 0.45;
    m.cpu_approach_timer = 0.7;
    m.cpu_close_in = false;
}

namespace {

void attack_decision(Match& m, const CpuTuning& tuning) {
    const bool player_down = m.player.down > 0.0;
    const double distance = m.cpu.x - m.player.x;
    Move candidates[5];
    int count = 0;
    const int last = cpu_last_candidate(m);
    const std::array<double, 5>& reach = cpu_strike_reaches(m);
    for (int32_t move = BodyPunch; move <= last; ++move) {
        if (cpu_reach_units(m, reach[move]) >= distance) candidates[count++] = static_cast<Move>(move);
    }
    // With nothing in reach the CPU tries again shortly, without using a random draw.
    if (count == 0) {
        m.cpu_attack_timer = 0.15;
        return;
    }
    // With 3 candidates a draw of 0.7 picks index 2; the min covers a draw of 1.0, which would
    // give 3, one past the last.
    const int index = std::min(static_cast<int>(m.draw() * count), count - 1);
    const Move pick = candidates[index];
    // Sweeps and attacks on a downed player go out as single techniques and take no second draw. A
    // combination is told only whether the pick was a kick, not which strike it was.
    if (!player_down && pick != Sweep) {
        if (m.draw() < 0.18) start_combination(m, false, is_kick(pick));
        else start_technique(m, false, pick, false);
    } else {
        start_technique(m, false, pick, false);
    }
    m.cpu_attack_timer = m.draw() * 0.35 + tuning.interval;
}

template <class Tuning>
void guard_decision(Match& m, double dt, Tuning tuning) {
    m.cpu_guard_timer -= dt;
    if (m.cpu_guard_timer > 0.0) return;
    const CpuTuning& t = tuning();
    // The drop is a probability: at 0.40 a draw of 0.3 lowers the guard, while 0.5 leads to a
    // second draw between head and body.
    if (t.drop > m.draw()) m.cpu.guard = HeightNone;
    else m.cpu.guard = m.draw() < 0.5 ? HeightHead : HeightBody;
    m.cpu_guard_timer = t.guard_every;
}

// `tuning()` gives the CpuTuning; it is asked for only where a step needs it.
// `stand_off` is cpu_stand_off(m, gap).
template <class Tuning>
void walk_step(Match& m, double dt, double gap, double stand_off, Tuning tuning) {
    FighterState& c = m.cpu;
    if (c.down != 0.0 || c.active) return;
    m.cpu_approach_timer -= dt;
    // The timer runs before the guard test, so the CPU keeps switching between closing in and
    // hanging back even while a guard holds it in place.
    if (m.cpu_approach_timer <= 0.0) {
        m.cpu_close_in = !m.cpu_close_in;
        m.cpu_approach_timer = m.draw() * 0.8 + 0.7;
    }
    if (m.cpu_guard_holds && c.guard != 0) return;
    double want = stand_off;
    if (!m.cpu_close_in) want += 90.0;
    // The outer max makes the gap to the player win over the ring edge, here and in the final
    // clamp.
    const double target = std::max(std::min(m.player.x + want, kRingRight), m.player.x + gap);
    const double delta = target - c.x;
    if (delta == 0.0) return;
    // Limiting the step to the remaining distance lands the CPU on its target instead of
    // overshooting and swinging back.
    const double reach = std::min(stamina_factor(c) * tuning().speed * dt, std::fabs(delta));
    const double step = delta > 0.0 ? reach : -reach;
    c.x = std::max(std::min(c.x + step, kRingRight), m.player.x + gap);
}

// The decision of a CPU free to take one (the callers test it).
template <class Tuning>
void free_decision_step(Match& m, double dt, Tuning tuning) {
    m.cpu_attack_timer -= dt;
    // The guard timer stands still on a step that takes an attack decision.
    if (m.cpu_attack_timer <= 0.0) attack_decision(m, tuning());
    else guard_decision(m, dt, tuning);
}
}  // namespace

void cpu_walk_step(Match& m, double dt, const CpuTuning& tuning) {
    const double gap = min_gap(m);
    walk_step(m, dt, gap, cpu_stand_off(m, gap), [&tuning]() -> const CpuTuning& { return tuning; });
}
void cpu_walk_step(Match& m, double dt, double gap) {
    ZELKOR_ASSERT(std::bit_cast<uint64_t>(m.cache.cpu_stand_off) == std::bit_cast<uint64_t>(cpu_stand_off(m, gap)),
                  "the kept stand-off is the CPU's (set with the kept gap)");
    walk_step(m, dt, gap, m.cache.cpu_stand_off, [&m]() -> const CpuTuning& { return bout_cpu_tuning(m); });
}

void cpu_decision_step(Match& m, double dt, const CpuTuning& tuning) {
    if (m.cpu.active || m.cpu.busy > 0.0) return;
    free_decision_step(m, dt, [&tuning]() -> const CpuTuning& { return tuning; });
}
void cpu_free_decision_step(Match& m, double dt) {
    ZELKOR_ASSERT(!m.cpu.active && m.cpu.busy <= 0.0, "a CPU free to decide (the live step tests it)");
    free_decision_step(m, dt, [&m]() -> const CpuTuning& { return bout_cpu_tuning(m); });
}

}  // namespace Zelkor
