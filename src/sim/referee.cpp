/*
 * Carries out the commands of a recorded referee on a Match that is being held. Once
 * enable_recorded_referee has switched this on, referee_command acts only while referee_hold is
 * set: it publishes awards one at a time, returns the fighters to their marks, shows senshu or
 * lifts the hold. The returned notice reports published points or a return to the marks, and
 * otherwise keeps its defaults.
 */
#include "sim/referee.hpp"

#include "sim/scoring.hpp"

namespace Zelkor {

void enable_recorded_referee(Match& m, bool fresh_bout) {
    m.recorded_referee = true;
    // A bout that has just been set up waits for the referee too.
    if (fresh_bout && m.phase == PhaseFighting) m.referee_hold = true;
}

namespace {

// The oldest award not yet published, if any.
Ruling* first_unpublished(Match& m) {
    for (Ruling& r : m.rulings) {
        if (!r.published) return &r;
    }
    return nullptr;
}

// Gets the points as the change in published_score around flipping one flag. With no award
// waiting, the notice is still PointsPublished.
RefereeNotice publish(Match& m) {
    const int32_t player_before = published_score(m, true).score;
    const int32_t cpu_before = published_score(m, false).score;
    if (Ruling* r = first_unpublished(m)) r->published = true;
    RefereeNotice notice;
    notice.kind = RefereeNotice::PointsPublished;
    notice.player_points = published_score(m, true).score - player_before;
    notice.cpu_points = published_score(m, false).score - cpu_before;
    return notice;
}

RefereeNotice back_to_marks(Match& m, DisplayCounters& shown) {
    if (const Ruling* pending = first_unpublished(m)) {
        // The referee keeps showing the unpublished award after the restart.
        m.signal_points = pending->points;
        // Equal also when both are false: a CPU award while the player fights as Ao is a signal
        // for Aka.
        m.signal_aka = pending->scorer_is_player == m.player_aka;
        // Copied before reset_to_marks and written back after it, so the reset cannot change them.
        const int32_t signal = m.signal_points;
        const bool shown_signals = m.judge_signals_shown;
        reset_to_marks(m);
        m.signal_points = signal;
        m.judge_signals_shown = shown_signals;
    } else {
        reset_to_marks(m);
    }
    // With the break gone, lifting the hold is enough to make play_live true during a bout.
    m.break_left = 0.0;
    shown.hit_flash_until = {};
    shown.stance_switch_until = {};
    shown.walk_distance = {};
    shown.moved = {};
    RefereeNotice notice;
    notice.kind = RefereeNotice::StartingMarks;
    return notice;
}

} // namespace

RefereeNotice referee_command(Match& m, DisplayCounters& shown, int32_t command) {
    RefereeNotice notice;
    if (!m.recorded_referee || !m.referee_hold) return notice;
    switch (command) {
    case RefereePublish:
        return publish(m);
    case RefereeToMarks:
        return back_to_marks(m, shown);
    case RefereeResume:
        // This command lifts the hold only during a bout and RefereeRelease only outside one, so
        // the wrong one for the phase leaves it set.
        if (m.phase == PhaseFighting) {
            m.referee_hold = false;
            m.judge_signals_shown = false;
            m.signal_points = 0;
            m.cue = "Find your next opening.";
        }
        break;
    case RefereeShowSenshu:
        m.senshu_pending = false;
        m.senshu_shown = true;
        break;
    case RefereeRelease:
        if (m.phase != PhaseFighting) m.referee_hold = false;
        break;
    default:
        break;
    }
    return notice;
}

} // namespace Zelkor
