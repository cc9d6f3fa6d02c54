#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "data/assert.hpp"
#include "data/timing.hpp"
#include "sim/contact.hpp"
#include "sim/cpu.hpp"
#include "sim/decision.hpp"
#include "sim/match.hpp"
#include "sim/scoring.hpp"
#include "sim/technique.hpp"

namespace Zelkor {

Match::Match(uint32_t seed) {
    random.state = seed;
    opponent = std::min(static_cast<int32_t>(draw() * 12.0), 11) + 1;
    reset_to_marks(*this);
}

namespace {
// max(t - dt, 0) for dt > 0. Most timers of a step are idle, and one at exactly +0.0 would come
// out +0.0 again: it is left as it is. (-0.0 and NaN still go through max.)
inline void count_down(double& t, double dt) {
    if (std::bit_cast<uint64_t>(t) != 0) t = std::max(t - dt, 0.0);
}

// All three timers at exactly +0.0.
inline bool timers_idle(const FighterState& f) {
    return (std::bit_cast<uint64_t>(f.pose_timer) | std::bit_cast<uint64_t>(f.down) |
            std::bit_cast<uint64_t>(f.busy)) == 0;
}
}  // namespace

void update_timers(FighterState& f, double dt) {
    if (!(dt > 0.0)) {
        f.pose_timer = std::max(f.pose_timer - dt, 0.0);
        f.down = std::max(f.down - dt, 0.0);
        f.busy = std::max(f.busy - dt, 0.0);
    } else {
        // The live step calls this only for a fighter with a timer running (timers_idle).
        count_down(f.pose_timer, dt);
        count_down(f.down, dt);
        count_down(f.busy, dt);
    }
    if (f.pose_timer == 0.0) f.pose = NoMove;
}

namespace {
double total_time(const FighterState& f) { return f.prep + f.exec + f.recovery; }

void advance_running(FighterState& f, double dt) {
    f.elapsed = std::min(f.elapsed + dt, total_time(f));
    f.progress = technique_progress(f);
}

bool outside_ring(double x) { return x < kRingLeft || x > kRingRight; }
}  // namespace

void advance_resolved(FighterState& f, double dt) {
    if (!f.active || !f.resolved) return;
    advance_running(f, dt);
    if (f.elapsed >= total_time(f)) {
        f.active = false;
        f.pose = NoMove;
    }
}

double min_gap(const Match& m) {
    return (m.player.body_scale * 17.0 + m.cpu.body_scale * 17.0 + 8.0) / kCmPerRingUnit;
}

void reset_to_marks(Match& m) {
    for (FighterState* f : {&m.player, &m.cpu}) {
        f->guard = HeightNone;
        f->down = f->busy = f->pose_timer = 0.0;
        f->pose = NoMove;
        f->queued = NoMove;
        f->combo = false;
        f->combo_points = 0;
        f->combo_move = NoMove;
        f->lead_hand = false;
        f->active = false;
        f->resolved = true;
        f->elapsed = 0.0;
        f->progress = 0.0;
    }
    m.player.x = kPlayerMark;
    m.cpu.x = kCpuMark;
    m.cpu_tell = NoMove;
    m.player_prep_left = m.cpu_prep_left = 0.0;
    m.signal_points = 0;
    m.judge_signals_shown = false;
    reset_cpu_timers(m);
}

namespace {

// Time up: pending combinations score first, then Senshu or the decision order.
void time_up(Match& m) {
    flush_combination(m, true);
    flush_combination(m, false);
    if (m.phase != PhaseFighting) return;
    if (m.player.score == m.cpu.score && m.senshu != kNobody) {
        end_bout(m, m.senshu, false);
        return;
    }
    const double r = m.draw();
    end_bout(m, decision_winner(m, r), false);
}

void player_guard(Match& m, const HeldInput& held) {
    FighterState& p = m.player;
    if ((p.active && p.elapsed < p.prep + p.exec) || p.down > 0.0) {
        p.guard = HeightNone;
    } else if (held.head) {
        p.guard = HeightHead;
        p.queued = NoMove;
    } else if (held.body) {
        p.guard = HeightBody;
        p.queued = NoMove;
    } else {
        p.guard = HeightNone;
    }
}

// Returns false when a penalty ended the step.
bool player_walk(Match& m, double dt, const HeldInput& held, double gap) {
    FighterState& p = m.player;
    if (p.down != 0.0 || p.active || p.busy > 0.0) return true;
    if (held.right == held.left) {
        // Standing: x + (a finite factor) x 0 is x, and the step began inside the ring.
        p.x = std::min(p.x, m.cpu.x - gap);
        return true;
    }
    const int toward = held.right ? 1 : -1;
    const int direction = m.player_aka ? toward : -toward;
    const double speed = p.guard != HeightNone ? 90.0 : 190.0;
    const double next = p.x + stamina_factor(p) * direction * speed * dt;
    if (outside_ring(next)) {
        give_penalty(m, true, PenaltyReason::OutOfBounds);
        return false;
    }
    p.x = std::min(next, m.cpu.x - gap);
    return true;
}

void update_tells(Match& m) {
    const FighterState& p = m.player;
    const FighterState& c = m.cpu;
    m.player_prep_left = p.active ? std::max(p.prep - p.elapsed, 0.0) : 0.0;
    m.cpu_tell = (c.active && c.prep > c.elapsed) ? c.attack : NoMove;
    m.cpu_prep_left = c.active ? std::max(c.prep - c.elapsed, 0.0) : 0.0;
}

}  // namespace

bool advance_bout(Match& m, double dt, const HeldInput& held, const DisplayCounters& shown) {
    if (!(dt > 0.0)) return false;
    if (!play_live(m)) {
        advance_stopped(m, dt);
        return false;
    }
    advance_live(m, dt, held, shown);
    return m.phase == PhaseDecided;
}

bool advance_stopped(Match& m, double dt) {
    // A break (not the referee's hold, nor a bout over) counts down.
    if (m.phase == PhaseFighting && !m.referee_hold) {
        if (!count_break(m, dt)) return false;
        restart_after_break(m);
        return true;
    }
    advance_resolved(m.player, dt);
    advance_resolved(m.cpu, dt);
    return false;
}

void restart_after_break(Match& m) {
    reset_to_marks(m);
    m.announcement = "Tsukite Hajime!";
    m.cue = "Find your next opening.";
}

void advance_live(Match& m, double dt, const HeldInput& held, const DisplayCounters& shown) {
    ZELKOR_ASSERT(play_live(m), "advance_live is the step of live play only");
    m.remaining = std::max(m.remaining - dt, 0.0);
    // Time up (0) is inside the last fifteen seconds: most steps pass both tests in one.
    if (m.remaining <= 15.0) {
        m.ato_shibaraku = true;
        if (m.remaining == 0.0) {
            time_up(m);
            return;
        }
    }

    // Most steps a fighter has no timer running: it only loses a pose it no longer has, and
    // only a fighter with one pays for the call.
    if (timers_idle(m.player)) m.player.pose = NoMove;
    else update_timers(m.player, dt);
    if (timers_idle(m.cpu)) m.cpu.pose = NoMove;
    else update_timers(m.cpu, dt);
    for (FighterState* f : {&m.player, &m.cpu}) {
        if (!f->active) continue;
        advance_running(*f, dt);
        if (f->down > 0.0) {
            f->active = false;
            f->pose = NoMove;
            f->queued = NoMove;
        }
    }

    player_guard(m, held);

    // Both inside, the common case, in one test; what it lets through the full tests would too
    // (a NaN x is never outside).
    if (!(std::min(m.player.x, m.cpu.x) >= kRingLeft && std::max(m.player.x, m.cpu.x) <= kRingRight)) {
        if (outside_ring(m.player.x)) {
            give_penalty(m, true, PenaltyReason::OutOfBounds);
            return;
        }
        if (outside_ring(m.cpu.x)) {
            give_penalty(m, false, PenaltyReason::OutOfBounds);
            return;
        }
    }
    // Both walks keep this distance; neither changes what it is made of.
    const double gap = m.cache.min_gap;
    ZELKOR_ASSERT(std::bit_cast<uint64_t>(gap) == std::bit_cast<uint64_t>(min_gap(m)),
                  "the kept gap is the fighters' (reset_to_marks sets it)");
    if (!player_walk(m, dt, held, gap)) return;
    if (!m.cpu.active && m.cpu.down == 0.0) cpu_walk_step(m, dt, gap);

    // The exchange may ask the art about the player's strike; unchanged, the answer stands.
    ContactAnswer player_contact = ContactAnswer::Unknown;
    if (simultaneous_exchange(m, shown, &player_contact)) return;
    if (step_fighter<true>(m, true, shown, player_contact)) return;
    if (step_fighter<true>(m, false, shown)) return;

    update_tells(m);
    if (m.cpu.down > 0.0) {
        m.cue = "Opponent is down! Move close and punch for Ippon + 3x run points.";
        return;
    }
    if (!m.cpu.active && m.cpu.busy <= 0.0) cpu_free_decision_step(m, dt);
}

}  // namespace Zelkor
