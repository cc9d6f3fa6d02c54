/*
 * Plays bouts with a policy at the controls, turns each into a record and can write the session
 * calls down as a script. BoutRunner sets up the session, BoutPlayer::play alternates policy
 * decisions and steps, and StrikeWatch compares the match before and after each step to find the
 * strikes that were ruled on. Order matters in the setup: stats are staged before the session is
 * reset or prepared, timings are loaded after it, and the policy is made last because it is given
 * the match's rules.
 */
#include "bout.hpp"

#include <algorithm>
#include <memory>
#include <string_view>

#include "host/session.hpp"
#include "sim/match.hpp"

namespace Zelkor::Lab {

// Writes out the waiting steps first, so a command stands after the steps that came before it.
void ScriptLog::line(const std::string& text) {
    flush_steps();
    text_ += text;
    text_ += '\n';
}

void ScriptLog::submit_action(int32_t action) { line("submit_action " + std::to_string(action)); }

void ScriptLog::set_held(bool left, bool right, bool head, bool body) {
    auto b = [](bool v) { return v ? " 1" : " 0"; };
    line(std::string("set_held") + b(left) + b(right) + b(head) + b(body));
}

// Only counts: three steps in a row become one "step 3" line at the next flush, while steps_ keeps
// the running total.
void ScriptLog::step() {
    ++pending_steps_;
    ++steps_;
}

void ScriptLog::flush_steps() {
    if (pending_steps_ == 0) return;
    text_ += pending_steps_ == 1 ? std::string("step") : "step " + std::to_string(pending_steps_);
    text_ += '\n';
    pending_steps_ = 0;
}

// Flushes first, or steps after the last command would be missing. Calling it in the middle of a
// run splits that run over two lines with the same sum.
std::string ScriptLog::text() {
    flush_steps();
    return text_;
}

// Gives each bout of a series its own policy seed, independent of how the earlier bouts went. An
// arcade bout passes 0 and so shares its policy seed with the first series bout of the same seed.
// The arithmetic is unsigned, so overflow wraps and is well defined.
uint64_t policy_seed(int64_t bout_seed, int32_t series_bout) {
    return mix64(static_cast<uint64_t>(bout_seed) * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(series_bout) + 1);
}

namespace {

// Far beyond any bout (30 s on the clock and the breaks): a bout that runs this long is
// recorded as unfinished rather than played forever.
constexpr int64_t kStepCap = 60 * 60 * 10;

using Pending = StrikeWatch::Pending;

Pending pending_of(const FighterState& f) { return {f.active && !f.resolved, f.attack, f.ground, f.elapsed}; }

// Tells whether a strike that was pending got settled in the step. The resolved flag is not
// enough, because a new strike may begin in the same step and replace it; a clock that ran back,
// say from 0.30 to 0.02, gives that away.
bool struck(const Pending& before, const FighterState& after) {
    return before.pending && (after.resolved || (after.active && after.elapsed < before.elapsed));
}

// A strike into the opponent's running combination is discarded while the combination's
// points are awarded: the step reports "scored", but not for the striker.
bool discarded(int32_t outcome, int64_t striker_gain) { return outcome == 4 && striker_gain <= 0; }

// Ground is tested first because a ground punch carries a standing move as its attack. Slots 0 to
// 4 are the moves, 5 is the ground punch, and -1 means not to count it.
int technique_of(const Pending& p) {
    if (p.ground) return 5;
    return p.attack >= 0 && p.attack <= 4 ? p.attack : -1;
}

// Outcomes start at 1 and columns at 0, so outcome 4 goes to column 3. Callers pass 0 to leave a
// strike out.
void count_strike(SideStrikes& side, const Pending& p, int64_t outcome) {
    const int t = technique_of(p);
    if (t < 0 || outcome < 1 || outcome > kOutcomes) return;
    ++side.strikes[static_cast<size_t>(t)][static_cast<size_t>(outcome - 1)];
}

// Points go to the move of the side's latest ruling (an award on a downed opponent is the
// ground punch's).
void count_points(SideStrikes& side, const Match& m, bool is_player, const Pending& p, int64_t gained) {
    if (gained <= 0) return;
    int t = technique_of(p);
    // Searches from the newest ruling back to the first one for this side. The pending strike's
    // technique is used only when there is none or its move is out of range.
    for (auto it = m.rulings.rbegin(); it != m.rulings.rend(); ++it) {
        if (it->scorer_is_player != is_player) continue;
        t = it->bonus ? 5 : (it->move >= 0 && it->move <= 4 ? it->move : t);
        break;
    }
    if (t >= 0) side.points[static_cast<size_t>(t)] += gained;
}

} // namespace

// Has to run right before the step, as after judges everything against these values.
void StrikeWatch::before(const Match& m) {
    player_ = pending_of(m.player);
    cpu_ = pending_of(m.cpu);
    serial_ = m.strike_serial;
    player_score_ = m.player.score;
    cpu_score_ = m.cpu.score;
}

void StrikeWatch::after(const Match& a, BoutRecord& rec) const {
    // Unsigned subtraction, so the count stays right if the serial wraps: from 0xFFFFFFFF to 0 is
    // still 1.
    const uint32_t delta = a.strike_serial - serial_;
    const bool sp = struck(player_, a.player);
    const bool sc = struck(cpu_, a.cpu);
    const int64_t player_gain = a.player.score - player_score_;
    const int64_t cpu_gain = a.cpu.score - cpu_score_;
    if (delta > 0) {
        if (sp && sc) {
            // Both in one step: one serial is the simultaneous exchange (both score); two are
            // two strikes, the player's first (a score would have stopped play), told by his score.
            count_strike(rec.cpu, cpu_, delta == 1 ? 4 : a.strike_outcome);
            // With two serials, no gain for the player and a final outcome of 3, the player's
            // strike is counted as 1 and the CPU's as 3, because strike_outcome holds only the
            // later ruling.
            count_strike(rec.player, player_, delta == 1 || player_gain > 0 ? 4 : 1);
        } else if (sp) {
            count_strike(rec.player, player_, discarded(a.strike_outcome, player_gain) ? 0 : a.strike_outcome);
        } else if (sc) {
            count_strike(rec.cpu, cpu_, discarded(a.strike_outcome, cpu_gain) ? 0 : a.strike_outcome);
        }
    }
    // Outside the serial check, so points awarded in a step without a new ruling are still
    // counted.
    count_points(rec.player, a, true, player_, player_gain);
    count_points(rec.cpu, a, false, cpu_, cpu_gain);
}

namespace {

// Recognises the decision by the opening words of the cue, so these texts must match the game's.
// Penalties are read from the warnings before any cue is looked at, and an unknown cue gives
// "other".
std::string end_reason(const Snapshot& s, bool finished) {
    if (!finished) return "unfinished";
    if (s.player.warnings >= 5 || s.cpu.warnings >= 5) return "penalties";
    const std::string_view cue = s.cue;
    if (cue.starts_with("Eight-point lead!")) return "lead";
    if (cue.starts_with("Time is up!")) return "time";
    if (cue.starts_with("Tied on points - Senshu")) return "senshu";
    if (cue.starts_with("Tied on points - most Ippons")) return "ippons";
    if (cue.starts_with("Tied on points and Ippons")) return "wazaris";
    if (cue.starts_with("All scores equal")) return "judges";
    return "other";
}

std::string arg(int64_t v) { return " " + std::to_string(v); }

} // namespace

// Plays the bout that is being fought in `s` to its decision.
class BoutPlayer {
public:
    static void play(GameSession& s, Policy& policy, Controls& controls, ScriptLog* log, BoutRecord& rec) {
        Snapshot snap;
        int wait = 0;
        bool finished = false;
        while (rec.steps < kStepCap) {
            const Match& m = s.match();
            if (m.phase != PhaseFighting && m.phase != PhasePaused) {
                finished = true;
                break;
            }
            // The policy returns how many steps to wait. A 3 means it acts again three steps
            // later; zero or less is raised to 1, which is every step. Starting from 0 makes it
            // act before the first step.
            if (--wait <= 0) {
                read_snapshot(s, snap);
                wait = std::max(1, policy.act(snap, controls));
            }
            StrikeWatch watch;
            // Taken after the policy has acted, so the comparison covers the step alone.
            watch.before(m);
            s.step();
            if (log) log->step();
            ++rec.steps;
            watch.after(s.match(), rec);
        }
        // The last snapshot dates from the policy's last turn and may be several steps old, so the
        // result needs a fresh one.
        read_snapshot(s, snap);
        rec.winner = snap.winner;
        rec.player_score = snap.player.score;
        rec.cpu_score = snap.cpu.score;
        rec.player_warnings = snap.player.warnings;
        rec.cpu_warnings = snap.cpu.warnings;
        rec.opponent = static_cast<int32_t>(snap.cpu.id);
        rec.end = end_reason(snap, finished);
    }
};

namespace {

// Called twice, with before true and then false, around the call that sets up the bout. The script
// names the documents by path, in the order they were applied.
void load_documents(GameSession& s, const BoutSetup& setup, ScriptLog* log, bool before) {
    if (before && setup.stats) {
        s.stage_bout_stats(*setup.stats);
        if (log) log->line("stage_bout_stats " + setup.stats_path);
    }
    if (!before && setup.timings) {
        s.load_timings(*setup.timings);
        if (log) log->line("load_timings " + setup.timings_path);
    }
}

} // namespace

BoutRecord BoutRunner::arcade(const BoutSetup& setup, int32_t fighter, int32_t opponent, int32_t seed,
                              ScriptLog* log) {
    auto s = std::make_unique<GameSession>();
    load_documents(*s, setup, log, true);
    s->reset(fighter, seed, true, opponent);
    if (log) log->line("reset" + arg(fighter) + arg(seed) + " true" + arg(opponent));
    load_documents(*s, setup, log, false);
    BoutRecord rec;
    // Marks a bout that belongs to no campaign stage.
    rec.stage = -1;
    rec.fighter = fighter;
    rec.opponent = opponent;
    rec.bout_seed = seed;
    auto policy = make_policy(setup.policy, rules_of(s->match()), policy_seed(seed, 0));
    Controls controls(*s, log);
    BoutPlayer::play(*s, *policy, controls, log, rec);
    if (log) log->line("snapshot");
    return rec;
}

// Plays bouts 0 to last_bout, so 2 means up to three bouts; a negative value goes on until the
// session starts no more. A failed preparation returns an empty list, with the attempt still in
// the log.
std::vector<BoutRecord> BoutRunner::series(const BoutSetup& setup, int32_t fighter, int32_t stage, int32_t seed,
                                           int32_t last_bout, ScriptLog* log) {
    std::vector<BoutRecord> out;
    auto s = std::make_unique<GameSession>();
    load_documents(*s, setup, log, true);
    const bool ok = s->prepare_campaign(fighter, seed, stage, stage, 0);
    if (log) log->line("prepare_campaign" + arg(fighter) + arg(seed) + arg(stage) + arg(stage));
    if (!ok) return out;
    load_documents(*s, setup, log, false);
    for (int32_t k = 0; last_bout < 0 || k <= last_bout; ++k) {
        if (!s->start_campaign_bout()) break;
        if (log) log->line("start_campaign_bout");
        BoutRecord rec;
        rec.stage = stage;
        rec.fighter = fighter;
        rec.bout_seed = seed;
        rec.series_bout = k;
        auto policy = make_policy(setup.policy, rules_of(s->match()), policy_seed(seed, k));
        Controls controls(*s, log);
        BoutPlayer::play(*s, *policy, controls, log, rec);
        out.push_back(std::move(rec));
        // The session is still in the middle of this bout, so the series cannot go on to the next.
        if (out.back().end == "unfinished") break;
    }
    if (log) log->line("snapshot");
    return out;
}

} // namespace Zelkor::Lab
