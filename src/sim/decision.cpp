/*
 * Settles who wins and closes the bout. lead_winner tests whether the lead is large enough and
 * hands the choice to decision_winner; end_bout records a winner chosen by its caller, pays the
 * player's bonuses and writes the closing text.
 */
#include "sim/decision.hpp"

#include <algorithm>
#include <cstdlib>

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
    return r < 0.5 ? kPlayer : kCpu;
}

// A lead of 8 means the scores differ, so r never decides the result here.
int32_t lead_winner(const Match& m, double r) {
    if (std::abs(m.player.score - m.cpu.score) < kLeadToWin) return kNobody;
    return decision_winner(m, r);
}

void end_bout(Match& m, int32_t winner, bool lead) {
    // Only the first call takes effect, which keeps the bonuses from being paid twice.
    if (m.phase != PhaseFighting) return;
    const bool player_won = winner == kPlayer;
    if (player_won) {
        // The bonuses add up: winning 8 to 0 with time left brings 12000, and the same score with
        // no time left 10000.
        if (m.cpu.score == 0) add_run_score(m, 10000);
        if (m.remaining > 0 && m.player.score - m.cpu.score >= kLeadToWin) add_run_score(m, 2000);
    }
    m.winner = winner;
    m.phase = PhaseDecided;

    m.player.guard = HeightNone;
    m.cpu_tell = NoMove;
    m.player_prep_left = 0.0;
    m.announcement += player_won ? "  YOU WIN!" : "  OPPONENT WINS!";
    m.cue = reason_text(m, lead);
}

// Only reports the state for either side; ending the bout is left to the caller.
bool disqualified(const Match& m) { return m.player.warnings >= kHansoku || m.cpu.warnings >= kHansoku; }

} // namespace Zelkor
