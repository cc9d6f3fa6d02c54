/*
 * Turns landed strikes and fouls into the match's scores, Senshu, warnings and spoken texts. A
 * strike's points must already stand on the fighter when award_points runs, because the lead test
 * and the published scoreboard both start from the counted score. With the recorded referee an
 * award waits unpublished and play is held; otherwise it is published at once and a timed break
 * follows unless the bout ends. Finished combinations enter through flush_combination, fouls
 * through give_penalty, which stops both fighters and can decide the bout.
 */
#include "sim/scoring.hpp"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <limits>

#include "sim/decision.hpp"
#include "sim/technique.hpp"

namespace Zelkor {

namespace {

constexpr double kLeaderExitSeconds = 15.0;

int32_t side_code(bool is_player) { return is_player ? kPlayer : kCpu; }

std::string_view colour_name(const Match& m, bool is_player) {
    return side_is_aka(m, is_player) ? "Aka, " : "Ao, ";
}

// Any target but the head is called Chudan, a Sweep's included. A two-point BodyKick for Aka reads
// "Aka, Chudan geri Wazari."
void write_award_words(Match& m, bool is_player, int32_t move, int32_t points) {
    const bool head = is_technique(move) && kMoveRules[move].target == HeightHead;
    m.announcement = colour_name(m, is_player);
    m.announcement += head ? "Jodan " : "Chudan ";
    m.announcement += is_punch(move) ? "tsuki " : "geri ";
    m.announcement += points == 3 ? "Ippon." : points == 2 ? "Wazari." : "Yuko.";
}

struct WarningLevel {
    std::string_view word;
    std::string_view cue_suffix;
};

WarningLevel warning_level(int32_t warnings) {
    if (warnings >= kHansoku) return {"Hansoku", " - disqualification"};
    if (warnings == kHansokuChui) return {"Hansoku Chui", " - final warning"};
    return {"Chui", " - warning"};
}

} // namespace

// A bonus Ippon in round 2 gives 2 x 900 x 3 = 5400; points outside 1 to 3 give 0. The round is
// widened first, so the product is formed in 64 bits.
int64_t run_points(int32_t round, int32_t points, bool bonus) {
    int64_t value = 0;
    if (points == 1) value = 100;
    if (points == 2) value = 400;
    if (points == 3) value = 900;
    const int64_t multiplier = bonus && points == 3 ? 3 : 1;
    return static_cast<int64_t>(round) * value * multiplier;
}

// The limit is tested by subtraction because adding first could overflow; testing points > 0 keeps
// the subtraction itself in range.
void add_run_score(Match& m, int64_t points) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    m.run_score = points > 0 && m.run_score > kMax - points ? kMax : m.run_score + points;
}

namespace {
// A full list drops the awards already published (their points stand in the scores), else the
// oldest waiting one: its points stand too, as if the referee had shown it.
[[gnu::noinline]] void make_room_for_ruling(Match& m) {
    // remove_if returns end() only when nothing was published; shifting the rest down by one then
    // drops the front entry.
    Ruling* kept = std::remove_if(m.rulings.begin(), m.rulings.end(), [](const Ruling& r) { return r.published; });
    if (kept == m.rulings.end()) kept = std::move(m.rulings.begin() + 1, m.rulings.end(), m.rulings.begin());
    m.rulings.resize(static_cast<std::size_t>(kept - m.rulings.begin()));
}
} // namespace

void award_points(Match& m, bool is_player, Move move, int32_t points, bool bonus) {
    const bool all_published =
        std::all_of(m.rulings.begin(), m.rulings.end(), [](const Ruling& r) { return r.published; });
    // While simultaneous is set the list is kept, so an award just pushed for one side stays
    // beside the other's.
    if (all_published && !m.simultaneous) m.rulings.clear();
    if (m.rulings.full()) make_room_for_ruling(m);
    m.rulings.push_back(Ruling{is_player, move, points, bonus, !m.recorded_referee});

    // Senshu goes to the first award outside a simultaneous exchange, unless it was forfeited
    // earlier in the bout. Under the recorded referee it is held at once but stays pending and
    // unshown.
    if (!m.simultaneous && !m.senshu_lost && m.senshu == kNobody) {
        m.senshu = side_code(is_player);
        m.senshu_pending = m.recorded_referee;
        m.senshu_shown = !m.recorded_referee;
    }

    // Both sides lose their queued follow-up, so no combination carries on past the award.
    for (FighterState* f : {&m.player, &m.cpu}) {
        f->queued = NoMove;
        f->combo = false;
    }

    m.referee_hold = m.recorded_referee;
    m.signal_points = points;
    m.signal_aka = side_is_aka(m, is_player);
    if (is_player) add_run_score(m, run_points(m.round, points, bonus));

    write_award_words(m, is_player, move, points);
    if (bonus) m.announcement += " Sweep combo! 3x run bonus.";

    m.cpu_tell = NoMove;
    m.player_prep_left = 0.0;

    // Drawn before the lead is tested, so an award takes this draw whatever the score.
    const double r = m.draw();
    // A lead of 8, such as 9 to 1, can end the bout here, but not during a simultaneous exchange;
    // then the normal break is set.
    if (std::abs(m.player.score - m.cpu.score) >= 8) {
        const int32_t winner = lead_winner(m, r);
        if (winner != kNobody && !m.simultaneous) {
            end_bout(m, winner, true);
            return;
        }
    }
    m.break_left = kBreakSeconds;
    m.cue = "Point awarded. Resetting to the starting marks.";
}

void flush_combination(Match& m, bool is_player) {
    FighterState& f = side(m, is_player);
    if (!f.combo) return;
    const int32_t points = f.combo_points;
    const Move move = f.combo_move;
    // The points and move were copied above, so the combination can be cleared before the award; a
    // second call then returns at once.
    f.combo = false;
    f.queued = NoMove;
    f.combo_points = 0;
    f.combo_move = NoMove;
    if (points <= 0) return;

    // Must precede award_points, which compares the two scores for the lead.
    count_award(f, points);
    m.strike_serial += 1;
    m.strike_outcome = OutcomeScored;
    award_points(m, is_player, move, points, false);
}

std::string_view penalty_text(PenaltyReason reason) {
    switch (reason) {
    case PenaltyReason::OutOfBounds: return "Out of bounds";
    case PenaltyReason::KickingDowned: return "Kicking a downed opponent";
    }
    return {};
}

void give_penalty(Match& m, bool is_player, PenaltyReason why) {
    if (!play_live(m)) return;
    const std::string_view reason = penalty_text(why);
    FighterState& f = side(m, is_player);
    const FighterState& o = other(m, is_player);
    const int32_t code = side_code(is_player);

    // Leading includes a level score with Senshu: at 3 to 3 with 12 seconds left, the Senshu
    // holder stepping out counts as a lead exit.
    const bool lead_exit = m.remaining <= kLeaderExitSeconds && why == PenaltyReason::OutOfBounds &&
                           (f.score > o.score || (f.score == o.score && m.senshu == code));
    if (lead_exit && m.senshu == code) {
        m.senshu_revoked = true;
        m.senshu_pending = false;
        m.senshu = kNobody;
        m.senshu_shown = false;
        // Keeps award_points from granting Senshu again to either side.
        m.senshu_lost = true;
    } else {
        m.senshu_revoked = false;
    }

    // A lead exit jumps straight to at least Hansoku Chui: 0 warnings become 4, while 4 become 5.
    // The cap holds the count at Hansoku.
    f.warnings = std::min(std::max(lead_exit ? kHansokuChui : 0, f.warnings + 1), kHansoku);
    m.warning_player = is_player;
    m.warning_reason = reason;
    m.warning_serial += 1;

    // A running combination is dropped here without scoring its collected points.
    for (FighterState* s : {&m.player, &m.cpu}) {
        s->active = false;
        s->combo = false;
        s->queued = NoMove;
        s->pose = NoMove;
    }
    m.signal_points = 0;
    m.judge_signals_shown = false;

    const WarningLevel level = warning_level(f.warnings);
    m.announcement = colour_name(m, is_player);
    m.announcement += level.word;
    if (f.warnings >= kHansoku) end_bout(m, side_code(!is_player), false);

    m.cue = reason;
    m.cue += level.cue_suffix;
    m.referee_hold = m.recorded_referee;
    // The recorded referee's hold replaces the countdown, so no break time is set.
    m.break_left = m.recorded_referee ? 0.0 : kBreakSeconds;
}

// Starts from the full score and takes back each waiting award: 5 points with an unpublished Ippon
// show as 2, with one Ippon fewer.
PublishedScore published_score(const Match& m, bool is_player) {
    const FighterState& own = side(m, is_player);
    PublishedScore p{own.score, own.ippons, own.wazaris};
    for (const Ruling& r : m.rulings) {
        if (r.scorer_is_player != is_player || r.published) continue;
        count_award(p, r.points, -1);
    }
    return p;
}

} // namespace Zelkor
