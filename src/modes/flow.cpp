#include <algorithm>
#include <memory>

#include "data/roster.hpp"
#include "data/timing.hpp"
#include "host/session.hpp"
#include "modes/modes.hpp"

namespace Zelkor {
namespace {

bool choosable(int32_t fighter) { return is_playable(fighter) && has_own_art(fighter); }

} // namespace

void GameSession::set_up_match(SetupMode mode, int32_t fighter, int32_t seed, int32_t opponent,
                               int32_t level, int32_t unlocked, bool aka) {
    rng_state = static_cast<uint32_t>(seed);
    clear_bout_counters();
    // The stance picked on the selection screen goes into the bout that follows, although
    // the bout gets a new record.
    const bool right_lead = match_ ? match_->player_right_lead : false;
    install(std::make_unique<Match>(random_source()));

    Match& m = match();
    m.player_right_lead = right_lead;
    m.cpu_speed_scale = 0.65;
    m.cpu_interval_scale = 1.6;
    m.cpu_guard_holds = true;
    m.fighter = fighter;

    if (mode == SetupMode::Arcade) {
        m.arcade = true;
        m.opponent = opponent;
        m.bout_stats = staged_bout_stats;
        m.timings = builtin_timings();
        start_bout(m);
        m.player_aka = aka;
        m.contact_test = art_contact();
    } else {
        m.arcade = false;
        m.campaign_level = level;
        m.unlocked_level = std::clamp(unlocked, 0, 6);
        m.timings = builtin_timings();
        m.bout_stats = staged_bout_stats;
        m.contact_test = art_contact();
    }
}

void GameSession::reset(int32_t fighter, int32_t seed, bool aka, int32_t opponent) {
    if (!choosable(fighter)) return;
    if (opponent >= 0 && (opponent == fighter || art_slot(opponent) < 0)) return;
    if (opponent < 0) opponent = fighter == 10 ? 11 : 10;

    set_up_match(SetupMode::Arcade, fighter, seed, opponent, 0, 0, aka);
    reset_event_state();
}

bool GameSession::prepare_campaign(int32_t fighter, int32_t seed, int32_t level, int32_t unlocked,
                                   int64_t carried_score) {
    if (!choosable(fighter)) return false;
    if (level < 0 || level > 6 || level > unlocked) return false;
    if (!campaign_available(level)) return false;

    set_up_match(SetupMode::Campaign, fighter, seed, -1, level, unlocked, true);
    Match& m = match();
    enter_series(m);
    m.run_score = carried_score > 0 ? carried_score : 0;
    reset_event_state();
    return true;
}

bool GameSession::start_campaign_bout() {
    Match& m = match();
    if (m.arcade) return false;
    if (m.phase != PhasePreview && m.phase != PhaseBoutWon) return false;
    if (art_slot(next_opponent(m)) < 0) return false;

    clear_bout_counters();
    m.bout_stats = staged_bout_stats;
    start_bout(m);
    rebase_event_state();
    return true;
}

void GameSession::continue_campaign() {
    held_left = held_right = held_head = held_body = false;

    Match& m = match();
    if (!m.arcade && m.phase == PhaseSeriesWon && m.campaign_level < 6) {
        m.unlocked_level = std::max(m.unlocked_level, m.campaign_level + 1);
        m.campaign_level += 1;
    }

    m.phase = PhaseSelection;
    m.opponent = is_sensei_stage(m) ? 0 : 8;
    m.player = FighterState{};
    m.cpu = FighterState{};
    m.rulings.clear();  // they belong to the fighters just dropped; run_score keeps their points
    reset_to_marks(m);
    m.player_aka = m.arcade || m.campaign_level != 6;
    configure_fighters(m);
    // The reloaded fighters start a new hit count; seen as a change, it would start a hit flash.
    last_hit_serial = {static_cast<uint32_t>(m.player.hit_serial), static_cast<uint32_t>(m.cpu.hit_serial)};
    if (m.arcade) {
        m.announcement = "ARCADE - CHOOSE YOUR FIGHTER";
        m.cue = "Enter: choose CPU. Tab: tournament / arcade.";
    } else {
        m.announcement = "CHOOSE YOUR FIGHTER";
        m.cue = "Left/right: choose avatar. Enter: enter tournament.";
    }
}

} // namespace Zelkor
