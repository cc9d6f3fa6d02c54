/*
 * Turns a strike at its moment of contact into a block, a sweep, a score or a miss.
 * evaluate_strike holds the rules for two fighters and changes nothing but them. resolve_strike
 * applies it to a Match: it deals first with penalties and the defender's pending combination,
 * then with announcements and awards. simultaneous_exchange_of_unresolved covers both sides
 * landing in one step; it tries the two strikes on copies and writes to the Match only when both
 * score.
 */
#include "sim/contact.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string_view>

#include "data/assert.hpp"
#include "sim/art_pose.hpp"
#include "sim/decision.hpp"
#include "sim/scoring.hpp"
#include "sim/technique.hpp"

namespace Zelkor {

namespace {

// The move is checked before it indexes kMoveRules; anything that is no technique maps to
// HeightNone.
int32_t target_level(int32_t move) { return is_technique(move) ? kMoveRules[move].target : HeightNone; }

std::string_view colour_word(const Match& m, bool is_player) {
    return side_is_aka(m, is_player) ? "RED" : "BLUE";
}

// Replaces the whole announcement, so text that should survive has to be appended afterwards, as
// end_bout does.
void announce(Match& m, bool is_player, std::string_view text) {
    m.announcement = colour_word(m, is_player);
    m.announcement += text;
}

double miss_cost(int32_t move) {
    switch (move) {
    case BodyKick:
    case Sweep:
        return 8.0;
    case HeadKick:
        return 10.0;
    default:
        return 5.0;
    }
}

// Stamina the defender loses. With power 6 a downed fighter loses 12; a standing one loses 6 to a
// body punch and 9 to a body kick, while face punches and head kicks score without draining any.
double hit_damage(const FighterState& a, int32_t move, bool on_downed) {
    if (on_downed) return 2.0 * a.power;
    switch (move) {
    case BodyPunch:
        return a.power;
    case BodyKick:
        return 1.5 * a.power;
    default:
        return 0.0;
    }
}

// Whether one side's running technique lands in this very step, judged as step_fighter
// would judge it (same window, reach and art test).
bool lands_now(const Match& m, const DisplayCounters& shown, bool is_player, ContactAnswer* answer = nullptr) {
    const FighterState& f = side(m, is_player);
    const FighterState& o = other(m, is_player);
    if (!f.active || f.resolved) return false;
    // Sweeps lie outside this range, so they never form an exchange.
    if (f.attack < BodyPunch || f.attack > HeadKick) return false;
    if (f.guard != HeightNone || o.guard == target_level(f.attack)) return false;
    if (!in_contact_window(f, is_player) || !reaches(m, f)) return false;
    // The art test comes last, so `answer` is written only when every earlier test has passed.
    const bool allows = contact_allows(m, shown, is_player, f.attack);
    if (answer != nullptr) *answer = allows ? ContactAnswer::Yes : ContactAnswer::No;
    return allows;
}

struct Award {
    int32_t points;
    Move move;
};

// A pending combination keeps its best hit if the exchange strike is worth less.
Award exchange_award(const FighterState& f, const StrikeResult& r) {
    // A tie goes to the strike of the exchange: 2 pending against 2 now is credited to f.attack.
    if (f.combo_points > r.points) return {f.combo_points, f.combo_move};
    return {r.points, f.attack};
}

} // namespace

// Both fighters are changed in place: a miss costs the striker stamina, a scoring hit costs the
// defender, and a block costs neither. A striker who is down gets OutcomeNothing and pays nothing.
StrikeResult evaluate_strike(FighterState& a, FighterState& d, int32_t move, bool contact) {
    StrikeResult result;
    if (!is_technique(move) || a.down > 0) return result;

    const bool in_reach = std::abs(a.x - d.x) <= a.reach * a.body_scale * a.reach_scale / kCmPerRingUnit;
    const bool defender_down = d.down > 0;
    // A kick at a downed fighter is no hit here and falls through to the miss cost. The guard is
    // tested only on a standing defender.
    if (contact && in_reach && !(defender_down && !is_punch(move))) {
        if (!defender_down && d.guard == kMoveRules[move].target) {
            result.outcome = OutcomeBlocked;
            return result;
        }
        d.hit_serial += 1;
        if (move == Sweep) {
            const double s = stamina_ratio(d);
            // A tired fighter stays down longer: with a stamina ratio of 0.5 and a getup_base of
            // 2.0, getup_time is 2.5 and down is 3.4. The art shows getting up only once down is
            // below getup_time, so the added 0.9 is spent lying flat.
            d.getup_time = (1.0 + 0.5 * (1.0 - s)) * d.getup_base;
            d.down = d.getup_time + 0.9;
            d.guard = HeightNone;
            result.outcome = OutcomeSwept;
            return result;
        }
        result.on_downed = defender_down;
        result.points = defender_down ? kDownedPoints : kMoveRules[move].points;
        count_award(a, result.points);
        d.stamina = std::max(d.stamina - hit_damage(a, move, defender_down), 0.0);
        result.outcome = OutcomeScored;
        return result;
    }

    a.stamina = std::max(a.stamina - miss_cost(move), 0.0);
    result.outcome = OutcomeMissed;
    return result;
}

void resolve_strike(Match& m, bool is_player, Move move, bool contact) {
    if (!play_live(m)) return;
    FighterState& a = side(m, is_player);
    FighterState& d = other(m, is_player);

    if (contact) {
        // Has to come before evaluate_strike, which would treat the kick as a plain miss.
        if (d.down > 0 && is_kick(move)) {
            give_penalty(m, is_player, PenaltyReason::KickingDowned);
            return;
        }
        // The defender's combination landed first: it scores, this strike is void.
        if (d.combo && d.combo_points > 0 && d.guard != target_level(move)) {
            flush_combination(m, !is_player);
            return;
        }
    }

    const StrikeResult result = evaluate_strike(a, d, move, contact);
    if (result.outcome == OutcomeNothing) return;
    m.strike_serial += 1;
    m.strike_outcome = result.outcome;

    // A sweep or score cuts off the defender's running technique, queued move and combination; a
    // block or miss leaves them alone.
    if (result.outcome == OutcomeSwept || result.outcome == OutcomeScored) {
        d.active = false;
        d.pose = NoMove;
        d.queued = NoMove;
        d.combo = false;
    }

    switch (result.outcome) {
    case OutcomeScored:
        // evaluate_strike has already counted the award, so the combination branch takes that
        // count back and keeps only the best hit for later.
        if (a.combo) {
            // Inside a combination only the best hit counts, and only at its end.
            count_award(a, result.points, -1);
            if (result.points > a.combo_points) {
                a.combo_points = result.points;
                a.combo_move = move;
            }
            m.strike_outcome = OutcomeComboScored;
            announce(m, is_player, " combo connected; finishing the combination.");
        } else {
            award_points(m, is_player, move, result.points, result.on_downed);
        }
        break;
    case OutcomeSwept:
        announce(m, is_player, " sweeps! Follow with a punch for Ippon.");
        if (is_player) {
            m.cpu_tell = NoMove;
            m.cpu_attack_timer = 0.8;
        }
        break;
    case OutcomeBlocked:
        announce(m, is_player, " attack blocked!");
        break;
    default:
        announce(m, is_player, " missed. Move closer or find an opening!");
        break;
    }
}

bool simultaneous_exchange_of_unresolved(Match& m, const DisplayCounters& shown, ContactAnswer* player_contact) {
    ZELKOR_ASSERT(m.player.active && !m.player.resolved && m.cpu.active && !m.cpu.resolved,
                  "both strikes running and unresolved (simultaneous_exchange tests it)");
    if (m.player.down > 0 || m.cpu.down > 0) return false;
    if (!lands_now(m, shown, true, player_contact) || !lands_now(m, shown, false)) return false;

    // Each strike is tried on the fighters as they stood before the exchange, so neither result
    // depends on the damage done by the other.
    FighterState p_hits = m.player, cpu_struck = m.cpu;
    const StrikeResult by_player = evaluate_strike(p_hits, cpu_struck, m.player.attack, true);
    FighterState cpu_hits = m.cpu, player_struck = m.player;
    const StrikeResult by_cpu = evaluate_strike(cpu_hits, player_struck, m.cpu.attack, true);
    if (by_player.outcome != OutcomeScored || by_cpu.outcome != OutcomeScored) return false;

    const Award player_award = exchange_award(m.player, by_player);
    const Award cpu_award = exchange_award(m.cpu, by_cpu);
    // The counts made by evaluate_strike went to the copies, and a pending combination may have
    // replaced the points, so the final awards are counted here on the real fighters.
    count_award(m.player, player_award.points);
    count_award(m.cpu, cpu_award.points);
    m.player.stamina = player_struck.stamina;
    m.player.hit_serial = player_struck.hit_serial;
    m.cpu.stamina = cpu_struck.stamina;
    m.cpu.hit_serial = cpu_struck.hit_serial;
    // Marking both strikes resolved keeps this function from judging them again.
    for (FighterState* f : {&m.player, &m.cpu}) {
        f->active = false;
        f->resolved = true;
    }

    m.rulings.clear();
    m.simultaneous = true;
    award_points(m, true, player_award.move, player_award.points, false);
    award_points(m, false, cpu_award.move, cpu_award.points, false);
    m.strike_serial += 1;
    m.simultaneous = false;
    m.judge_signals_shown = true;
    m.strike_outcome = OutcomeScored;

    // The lead is judged with both awards in: from 7 to 0, one point each leaves it at 7, although
    // the player's point alone would have made it 8. The draw is taken even when no lead is
    // reached, so skipping it would shift later random numbers.
    const int32_t winner = lead_winner(m, m.draw());
    if (winner != kNobody) end_bout(m, winner, true);
    return true;
}

} // namespace Zelkor
