/*
 * Settles who wins a bout and what the mode does next. lead_winner reports a winner only once the
 * lead is large enough and leaves the choice to decision_winner. end_bout then adds the bonuses,
 * lets choose_next_phase update the bracket or round wins, and builds the closing texts from the
 * phase that was chosen.
 */
#include "sim/decision.hpp"

#include <algorithm>
#include <cstdlib>

#include "modes/modes.hpp"
#include "sim/scoring.hpp"

namespace Zelkor {

namespace {

constexpr int32_t kLeadToWin = 8;

std::string_view reason_text(const Match& m, bool lead) {
    const FighterState& p = m.player;
    const FighterState& c = m.cpu;
    if (lead) return "Eight-point lead!";
    if (p.score != c.score) return "Time is up!";
    if (m.senshu != kNobody) return "Tied on points - Senshu wins!";
    if (p.ippons != c.ippons) return "Tied on points - most Ippons wins!";
    if (p.wazaris != c.wazaris) return "Tied on points and Ippons - most Wazaris wins!";
    return "All scores equal - random judges' decision!";
}

} // namespace

int32_t decision_winner(const Match& m, double r) {
    const FighterState& p = m.player;
    const FighterState& c = m.cpu;
    if (p.score != c.score) return p.score > c.score ? kPlayer : kCpu;
    if (p.ippons != c.ippons) return p.ippons > c.ippons ? kPlayer : kCpu;
    if (p.wazaris != c.wazaris) return p.wazaris > c.wazaris ? kPlayer : kCpu;
    // r matters only when points, Ippons and Wazaris are all equal.
    return r < 0.5 ? kPlayer : kCpu;
}

// 10-2 is a lead of 8 and ends the bout, while 10-3 gives kNobody. A lead this large means the
// scores differ, so r has no effect here.
int32_t lead_winner(const Match& m, double r) {
    if (std::abs(m.player.score - m.cpu.score) < kLeadToWin) return kNobody;
    return decision_winner(m, r);
}

void choose_next_phase(Match& m, int32_t winner) {
    const bool player_won = winner == kPlayer;
    if (m.arcade) {
        m.phase = player_won ? PhaseSeriesWon : PhaseSeriesLost;
    } else if (is_sensei_stage(m)) {
        (player_won ? m.player_round_wins : m.sensei_round_wins) += 1;
        // The first to two round wins takes the series. PhaseBoutWon therefore also follows a
        // round the player lost, at 0-1 or 1-1, and lets start_bout set up the next one.
        m.phase = m.player_round_wins >= 2   ? PhaseSeriesWon
                  : m.sensei_round_wins >= 2 ? PhaseSeriesLost
                                             : PhaseBoutWon;
    } else {
        // Runs on a loss too, and before bracket_round is read below to tell a further bout from a
        // finished tournament.
        advance_bracket(m, player_won);
        if (!player_won) {
            m.phase = PhaseSeriesLost;
        } else {
            m.phase = m.bracket_round < 2 ? PhaseBoutWon : PhaseSeriesWon;
        }
    }
}

std::string_view mode_result_text(const Match& m) {
    if (m.arcade) {
        if (m.phase == PhaseSeriesWon || m.phase == PhaseSeriesLost) {
            return " Single match complete. Enter: choose fighters.";
        }
        return {};
    }
    const bool sensei = is_sensei_stage(m);
    switch (m.phase) {
    case PhaseBoutWon:
        return sensei ? " Enter: next round." : " Enter: next bout.";
    case PhaseSeriesWon:
        return sensei ? " Sensei challenge complete!" : " Tournament champion! Enter: choose fighter.";
    case PhaseSeriesLost:
        return sensei ? " Sensei wins the series." : " Eliminated. Enter: choose fighter.";
    default:
        return {};
    }
}

void end_bout(Match& m, int32_t winner, bool lead) {
    // choose_next_phase moves the phase on, so a second call for the same bout returns here and
    // cannot add the bonuses or advance the bracket twice.
    if (m.phase != PhaseFighting) return;
    const bool player_won = winner == kPlayer;
    if (player_won) {
        // The bonuses add up: 8-0 with time left brings 12000, 8-1 with time left 2000, and 3-0 at
        // the end of time 10000.
        if (m.cpu.score == 0) add_run_score(m, 10000);
        if (m.remaining > 0 && m.player.score - m.cpu.score >= kLeadToWin) add_run_score(m, 2000);
    }
    m.winner = winner;

    choose_next_phase(m, winner);
    if (!m.arcade && m.phase == PhaseSeriesWon) {
        // Winning level 2 unlocks level 3. The inner min stops at the sensei stage, and the outer
        // max keeps a replayed lower level from taking an unlock away.
        m.unlocked_level = std::max(m.unlocked_level, std::min(m.campaign_level + 1, kSenseiStage));
    }

    m.player.guard = HeightNone;
    m.cpu_tell = NoMove;
    m.player_prep_left = 0.0;
    // Appended, so the text of the ruling that ended the bout stays in front.
    m.announcement += player_won ? "  YOU WIN!" : "  OPPONENT WINS!";
    m.cue = reason_text(m, lead);
    m.cue += mode_result_text(m);
}

} // namespace Zelkor
