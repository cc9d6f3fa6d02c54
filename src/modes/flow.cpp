// Mode flow: choosing the fighters, setting up an arcade bout or a campaign series, and the
// way back to the selection screen.
#include <algorithm>

#include "data/roster.hpp"
#include "data/timing.hpp"
#include "modes/modes.hpp"

namespace Zelkor {
namespace {

bool choosable(int32_t fighter) { return is_playable(fighter) && has_own_art(fighter); }

// What every new record gets before its mode's set-up.
// What every new record starts from, arcade or campaign: the built-in timings, the staged
// statistics and the session's contact test.
void set_up_common(Match& m, int32_t fighter, const BoutStatsMap& staged, const ContactTest& contact) {
    m.cpu_speed_scale = 0.65;
    m.cpu_interval_scale = 1.6;
    m.cpu_guard_holds = true;
    m.fighter = fighter;
    m.timings.share(builtin_timings());
    m.bout_stats = staged;
    m.contact_test = contact;
}

} // namespace

int32_t arcade_opponent(int32_t fighter, int32_t opponent) {
    if (!choosable(fighter)) return -1;
    if (opponent >= 0 && (opponent == fighter || art_slot(opponent) < 0)) return -1;
    if (opponent < 0) opponent = fighter == 10 ? 11 : 10;
    return opponent;
}

bool campaign_choice_valid(int32_t fighter, int32_t level, int32_t unlocked) {
    if (!choosable(fighter)) return false;
    // campaign_available refuses a level off the ladder.
    return level <= unlocked && campaign_available(level);
}

void set_up_arcade(Match& m, const ArcadeSetup& s) {
    set_up_common(m, s.fighter, *s.staged, s.contact);
    m.arcade = true;
    m.opponent = s.opponent;
    start_bout(m);
    m.player_aka = s.aka;
}

void set_up_campaign(Match& m, const CampaignSetup& s) {
    set_up_common(m, s.fighter, *s.staged, s.contact);
    m.arcade = false;
    m.campaign_level = s.level;
    m.unlocked_level = std::clamp(s.unlocked, 0, kSenseiStage);
    enter_series(m);
    m.run_score = s.carried_score > 0 ? s.carried_score : 0;
}

bool start_campaign_bout(Match& m, const BoutStatsMap& staged) {
    if (m.arcade) return false;
    if (m.phase != PhasePreview && m.phase != PhaseBoutWon) return false;
    if (art_slot(next_opponent(m)) < 0) return false;

    m.bout_stats = staged;
    start_bout(m);
    return true;
}

void continue_campaign(Match& m) {
    if (!m.arcade && m.phase == PhaseSeriesWon && m.campaign_level < kSenseiStage) {
        m.unlocked_level = std::max(m.unlocked_level, m.campaign_level + 1);
        m.campaign_level += 1;
    }

    m.phase = PhaseSelection;
    m.opponent = is_sensei_stage(m) ? 0 : 8;
    m.player = FighterState{};
    m.cpu = FighterState{};
    m.rulings.clear();  // they belong to the fighters just dropped; run_score keeps their points
    reset_to_marks(m);
    m.player_aka = m.arcade || m.campaign_level != kSenseiStage;
    configure_fighters(m);
    if (m.arcade) {
        m.announcement = "ARCADE - CHOOSE YOUR FIGHTER";
        m.cue = "Enter: choose CPU. Tab: tournament / arcade.";
    } else {
        m.announcement = "CHOOSE YOUR FIGHTER";
        m.cue = "Left/right: choose avatar. Enter: enter tournament.";
    }
}

} // namespace Zelkor
