/*
 * Runs a fighter's technique from key press to recovery. submit_action checks the player's request
 * and start_technique fixes its timings; on each step, once the caller has advanced elapsed,
 * step_fighter_running settles the strike, then flushes a finished combination, then ends the
 * technique or starts the queued one. Phases are read from elapsed against prep, exec and
 * recovery, so those must stay unchanged while the technique runs. The active flag and the busy
 * and down timers together keep a fighter from starting another.
 */
#include "sim/technique.hpp"

#include <algorithm>
#include <cmath>

#include "data/assert.hpp"
#include "data/roster.hpp"
#include "data/timing.hpp"
#include "sim/art_pose.hpp"
#include "sim/contact.hpp"
#include "sim/scoring.hpp"

namespace Zelkor {

namespace {

bool free_to_act(const FighterState& f) { return !f.active && f.busy <= 0 && f.down <= 0; }

// A recovery of 0.10 gives the player 0.05 extra, one of 0.30 gives the capped 0.06.
double contact_grace(const FighterState& f, bool is_player) {
    return is_player ? std::min(f.recovery * 0.5, 0.06) : 0.0;
}

} // namespace

// Both ends count: with prep 0.20, exec 0.10 and a grace of 0.06, the player's window runs from
// 0.20 to 0.36.
bool in_contact_window(const FighterState& f, bool is_player) {
    return f.elapsed >= f.prep && f.elapsed <= f.prep + f.exec + contact_grace(f, is_player);
}

// The gap between the two positions is converted to centimetres, the unit of reach; a reach
// exactly equal to it is enough.
bool reaches(const Match& m, const FighterState& f) {
    return f.reach * f.body_scale * f.reach_scale >= std::abs(m.player.x - m.cpu.x) * kCmPerRingUnit;
}

TimingRow bout_timing(const Match& m, int32_t fighter, int32_t move) {
    return scaled_timing(timing_table(m), fighter, fighter_profile(m.bout_stats, fighter), move);
}

// The range test guards the table index, so NoMove yields an empty name.
std::string_view move_display_name(int32_t move) {
    return is_technique(move) ? kMoveNaming[move].shown : std::string_view{};
}

// Returns without any change when the fighter is not free, so callers that adjust the result must
// test free_to_act first.
void start_technique(Match& m, bool is_player, Move move, bool follow_up) {
    FighterState& f = side(m, is_player);
    const FighterState& o = other(m, is_player);
    if (!is_technique(move) || !free_to_act(f)) return;

    f.lead_hand = false;
    f.ground = o.down > 0 && is_punch(move);
    // A punch at a downed opponent takes the GroundPunch timings and reach, while attack and pose
    // below keep the move that was asked for.
    const TimingRow row = bout_timing(m, side_id(m, is_player), f.ground ? GroundPunch : move);
    f.prep = row.preparation;
    f.exec = row.execution;
    f.recovery = row.recovery;
    f.reach = row.maximumReachCm;

    // Tiredness slows all three phases: a stamina ratio of 1 gives 1.0, 0.5 gives 1.25 and 0 gives
    // 1.5, before dividing by the fighter's speed.
    const double k = (1.0 + 0.5 * (1.0 - stamina_ratio(f))) / f.speed_scale;
    f.prep *= k;
    f.exec *= k;
    f.recovery *= k;
    if (follow_up) f.prep *= 0.65;

    f.active = true;
    f.resolved = false;
    f.elapsed = 0.0;
    f.progress = 0.0;
    f.pose = move;
    f.attack = move;
    f.guard = HeightNone;
    // Covers the whole technique, so free_to_act refuses a new one until it is over.
    f.busy = f.pose_timer = f.prep + f.exec + f.recovery;

    if (is_player) {
        m.player_prep_left = f.prep;
        m.cue = "Preparing: ";
    } else {
        m.cpu_tell = move;
        m.cpu_prep_left = f.prep;
        m.cue = "Opponent prepares: ";
    }
    m.cue += move_display_name(move);
}

void start_combination(Match& m, bool is_player, bool kick) {
    FighterState& f = side(m, is_player);
    if (!play_live(m) || !free_to_act(f) || other(m, is_player).down > 0) return;

    start_technique(m, is_player, kick ? BodyKick : FacePunch, false);
    // Recovery is cut to 35 percent, 0.40 becoming 0.14, so the follow-up comes sooner. The timers
    // are summed again because start_technique used the full recovery.
    f.recovery *= 0.35;
    f.busy = f.pose_timer = f.prep + f.exec + f.recovery;
    f.combo_points = 0;
    f.combo_move = NoMove;
    f.combo = true;
    // Set after start_technique, which clears it; the queued second punch therefore runs without
    // it.
    f.lead_hand = !kick;
    f.queued = kick ? HeadKick : FacePunch;
}

template <bool kLive>
bool step_fighter_running(Match& m, bool is_player, const DisplayCounters& shown, ContactAnswer contact) {
    FighterState& f = side(m, is_player);
    ZELKOR_ASSERT(f.active && (!kLive || play_live(m)), "a running technique, in live play when kLive says so");

    bool decided = false;
    if (!f.resolved && f.elapsed >= f.prep) {
        // A raised guard closes the window early, which settles the strike as a miss. Inside the
        // window but out of reach or contact, nothing is settled and the next step tries again.
        const bool in_window = f.guard == HeightNone && in_contact_window(f, is_player);
        if (in_window && reaches(m, f) &&
            (contact != ContactAnswer::Unknown ? contact == ContactAnswer::Yes
                                               : contact_allows(m, shown, is_player, f.attack))) {
            f.resolved = true;
            resolve_strike(m, is_player, f.attack, true);
            decided = true;
        } else if (!in_window) {
            f.resolved = true;
            resolve_strike(m, is_player, f.attack, false);
            decided = true;
        }
    }

    // With nothing left in the queue and the last strike settled, the combination is complete and
    // its points become one award.
    if (f.combo && f.queued < 0 && f.resolved) {
        flush_combination(m, is_player);
        decided = true;
    }
    // A decision taken above owns the texts and the fighters from here on.
    if ((decided || !kLive) && !play_live(m)) return true;

    // Only the player's technique speaks through the cue.
    const bool writes_cue = is_player;
    if (f.elapsed >= f.prep + f.exec + f.recovery) {
        // Read before the queue is cleared; a fighter who is down or guarding loses the follow-up.
        const Move next = f.queued;
        f.active = false;
        f.pose = NoMove;
        f.queued = NoMove;
        if (next >= 0 && f.down <= 0 && f.guard == HeightNone) {
            // Recovery is over, but a remainder in busy would make start_technique refuse the
            // follow-up.
            f.busy = 0.0;
            start_technique(m, is_player, next, true);
            return false;
        }
        if (writes_cue) m.cue = "Ready. Find your next opening.";
        return false;
    }

    if (writes_cue) {
        static constexpr std::string_view kStageWords[3] = {"Preparing: ", "Executing: ", "Recovering: "};
        const int32_t stage = f.elapsed < f.prep ? 0 : (f.elapsed < f.prep + f.exec ? 1 : 2);
        // The cue this would write is already there when nothing else wrote it since.
        BoutCache& c = m.cache;
        if (c.cue_written && c.cue_version == m.cue.version() && c.cue_stage == stage && c.cue_move == f.attack) {
            return false;
        }
        m.cue = kStageWords[stage];
        m.cue += move_display_name(f.attack);
        c.cue_written = true;
        // Taken after both writes, since each one raises the version; an earlier value would not
        // match on the next step.
        c.cue_version = m.cue.version();
        c.cue_stage = stage;
        c.cue_move = f.attack;
    }
    return false;
}

template bool step_fighter_running<false>(Match&, bool, const DisplayCounters&, ContactAnswer);
template bool step_fighter_running<true>(Match&, bool, const DisplayCounters&, ContactAnswer);

void submit_action(Match& m, DisplayCounters& shown, int32_t action) {
    FighterState& p = m.player;
    switch (action) {
    case BodyPunch:
    case FacePunch:
    case BodyKick:
    case HeadKick:
    case Sweep:
        if (!play_live(m) || !free_to_act(p)) return;
        p.queued = NoMove;
        start_technique(m, true, static_cast<Move>(action), false);
        // start_technique cleared this flag, so it has to be set afterwards.
        if (action == FacePunch) p.lead_hand = true;
        return;
    case ActionPunchCombination:
    case ActionKickCombination:
        start_combination(m, true, action == ActionKickCombination);
        return;
    case ActionSwitchStance: {
        const bool allowed = m.phase == PhaseSelection || play_live(m);
        if (!allowed || !free_to_act(p)) return;
        p.right_lead = !p.right_lead;
        m.player_right_lead = p.right_lead;
        p.guard = HeightNone;
        // During the fight a switch blocks new actions for 0.25; in the selection phase it costs
        // nothing.
        p.busy = m.phase == PhaseFighting ? 0.25 : 0.0;
        m.cue = p.right_lead ? "Right foot forward" : "Left foot forward";
        shown.stance_switch_until[side_index(true)] = shown.fight_ticks + 15;
        return;
    }
    case ActionPause:
        if (m.phase == PhaseFighting) {
            m.phase = PhasePaused;
            p.guard = HeightNone;
            p.queued = NoMove;
            // Clearing the queues ends a running combination with its current strike once play
            // resumes, because step_fighter_running then finds nothing queued.
            m.cpu.queued = NoMove;
        } else if (m.phase == PhasePaused) {
            m.phase = PhaseFighting;
        }
        return;
    default:
        return;
    }
}

} // namespace Zelkor
