// Recorded referee: the scripts take over the restarts after each decision.
#include "host/session.hpp"
#include "sim/scoring.hpp"

namespace Zelkor {

void GameSession::enable_recorded_referee() {
    Match& m = match();
    m.recorded_referee = true;
    // A bout that has just been set up waits for the referee too.
    if (tick == 0 && m.phase == PhaseFighting) m.referee_hold = true;
}

void GameSession::referee_command(int32_t command) {
    Match& m = match();
    // Commands count only during a hold. Commands 2 and 4 can end it, and what follows is then
    // ignored until referee_hold is set again.
    if (!m.recorded_referee || !m.referee_hold) return;
    switch (command) {
    case 0: {
        // The event carries the change in score, so both scores are read before a ruling is
        // published: 2 before and 3 after gives 1 point.
        const int32_t player_before = published_view(m, true).score;
        const int32_t cpu_before = published_view(m, false).score;
        // Publishes just the first unpublished ruling in the list. If there is none, the event
        // still goes out with 0 for both sides.
        for (Ruling& r : m.rulings) {
            if (!r.published) {
                r.published = true;
                break;
            }
        }
        SimEvent e;
        e.type = EventType::PointsPublished;
        e.player_points = published_view(m, true).score - player_before;
        e.cpu_points = published_view(m, false).score - cpu_before;
        events.push_back(e);
        break;
    }
    case 1: {
        const Ruling* pending = nullptr;
        for (const Ruling& r : m.rulings) {
            if (!r.published) {
                pending = &r;
                break;
            }
        }
        if (pending) {
            // The referee keeps showing the unpublished award after the restart.
            m.signal_points = pending->points;
            // True when the scorer is on the aka side: with player_aka false, an award to the CPU
            // gives false == false, so true.
            m.signal_aka = pending->scorer_is_player == m.player_aka;
            // Saved here and written back after reset_to_marks, so the restart cannot change what
            // is shown.
            const int32_t signal = m.signal_points;
            const bool shown = m.judge_signals_shown;
            reset_to_marks(m);
            m.signal_points = signal;
            m.judge_signals_shown = shown;
        } else {
            reset_to_marks(m);
        }
        m.break_left = 0.0;
        // Display state from before the restart goes back to its defaults and does not carry over
        // to the marks.
        display.hit_flash_until = {};
        display.stance_switch_until = {};
        display.walk_distance = {};
        display.moved = {};
        SimEvent e;
        e.type = EventType::StartingMarks;
        events.push_back(e);
        break;
    }
    case 2:
        // Releases the hold only while fighting; command 4 is its counterpart for the other phases
        // and leaves the signals and cue alone.
        if (m.phase == PhaseFighting) {
            m.referee_hold = false;
            m.judge_signals_shown = false;
            m.signal_points = 0;
            m.cue = "Find your next opening.";
        }
        break;
    case 3:
        m.senshu_pending = false;
        m.senshu_shown = true;
        break;
    case 4:
        if (m.phase != PhaseFighting) m.referee_hold = false;
        break;
    default:
        break;
    }
}

}  // namespace Zelkor
