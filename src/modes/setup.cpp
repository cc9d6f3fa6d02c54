/*
 * Prepares a Match for its next bout: who meets whom, what each side brings to the ring, and the
 * opening announcement. start_bout settles the series state first, wipes both fighters and the
 * rulings of the last bout, and then has configure_fighters fill the fresh fighters from roster
 * and timing data. On the sensei stage the CPU gets doubled attributes and half the get-up time.
 */
#include <algorithm>
#include <string_view>

#include "data/roster.hpp"
#include "data/timing.hpp"
#include "modes/modes.hpp"
#include "sim/technique.hpp"

namespace Zelkor {
namespace {

std::string_view bout_label(const Match& m) {
    switch (m.mode) {
    case Mode::Arcade: return "Arcade match";
    case Mode::Sensei: return "Sensei challenge round";
    case Mode::Tournament: break;
    }
    if (m.round == 1) return "Quarterfinal";
    if (m.round == 2) return "Semifinal";
    return "Final";
}

double getup_total(const Match& m, int32_t fighter) {
    const TimingRow row = bout_timing(m, fighter, GetUp);
    return row.preparation + row.execution + row.recovery;
}

// Staged statistics may carry any int; doubling in 64 bits keeps the clamp exact.
int32_t clamp_attribute(int64_t v, int32_t cap) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, 1, cap));
}

} // namespace

void configure_fighters(Match& m) {
    const RosterEntry a = fighter_profile(m.bout_stats, m.fighter);
    const RosterEntry b = fighter_profile(m.bout_stats, m.opponent);
    const bool sensei = is_sensei_stage(m);

    // Doubling comes before the clamp, and the sensei cap is 20: a power of 7 becomes 14, while 12
    // becomes 24 and is held at 20.
    const int64_t b_power = sensei ? int64_t{b.power} * 2 : int64_t{b.power};
    const int64_t b_stamina = sensei ? int64_t{b.stamina} * 2 : int64_t{b.stamina};

    m.player.power = clamp_attribute(a.power, 10);
    m.player.right_lead = m.player_right_lead;
    // Attributes of 1 to 10 give 10 to 100 stamina, so stamina_max is never zero.
    m.player.stamina = m.player.stamina_max = clamp_attribute(a.stamina, 10) * 10.0;

    const int32_t cap = sensei ? 20 : 10;
    m.cpu.power = clamp_attribute(b_power, cap);
    m.cpu.stamina = m.cpu.stamina_max = clamp_attribute(b_stamina, cap) * 10.0;

    m.cpu.reach_scale = m.cpu.speed_scale = sensei ? 2.0 : 1.0;

    m.player.getup_base = m.player.getup_time = getup_total(m, m.fighter);
    const double cpu_getup = getup_total(m, m.opponent);
    m.cpu.getup_base = m.cpu.getup_time = sensei ? cpu_getup / 2.0 : cpu_getup;
}

void start_bout(Match& m) {
    if (m.mode == Mode::Arcade) {
        m.player_aka = true;
    } else {
        const bool sensei = is_sensei_stage(m);
        // Only a won bout moves the series on; from any other phase the same round starts again.
        // The phase is overwritten further down, so it has to be read here.
        if (m.phase == PhaseBoutWon) {
            if (!sensei) move_to_next_bracket_bout(m);
            m.round += 1;
        }
        seat_series_opponent(m);
    }

    // The reset must come before configure_fighters, which sets only some fields and relies on
    // defaults for the rest.
    m.player = FighterState{};
    m.cpu = FighterState{};

    m.break_left = 0.0;
    m.remaining = kBoutSeconds;
    m.rulings.clear();
    m.senshu = kNobody;
    m.senshu_lost = false;
    m.ato_shibaraku = false;
    m.senshu_revoked = false;
    m.senshu_pending = false;
    m.senshu_shown = false;
    m.warning_serial = 0;
    m.warning_reason.clear();
    // At zero the timer runs out on the first guard decision, so the CPU picks a guard at once.
    m.cpu_guard_timer = 0.0;

    configure_fighters(m);

    m.referee_hold = m.recorded_referee;
    m.phase = PhaseFighting;
    m.winner = kNobody;
    reset_to_marks(m);

    m.announcement = "Shobu Hajime! ";
    m.announcement += bout_label(m);
    m.announcement += " vs ";
    m.announcement += fighter_profile(m.bout_stats, m.opponent).name;
    m.cue = "Find your first opening.";
}

} // namespace Zelkor
