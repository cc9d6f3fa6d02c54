// Mode flow: choosing the fighters, setting up an arcade bout or a campaign series, and the
// way back to the selection screen.
#include <algorithm>
#include <iterator>
#include <string_view>

#include "data/roster.hpp"
#include "data/timing.hpp"
#include "modes/modes.hpp"
#include "sim/decision.hpp"

namespace Zelkor {
namespace {

bool choosable(int32_t fighter) { return is_playable(fighter) && has_own_art(fighter); }

// The line after a decided bout's reason, by the phase that follows, per Mode.
struct ResultTexts {
    // Each line is appended straight to the cue, hence the leading spaces.
    std::string_view bout_won;
    std::string_view series_won;
    std::string_view series_lost;
};
constexpr std::string_view kSingleMatchOver = " Single match complete. Enter: choose fighters.";
// Rows are picked by the numeric value of Mode, so they must keep its order; the assertion below
// checks only their number. Arcade has no bout_won line because series_phase_after never gives it
// PhaseBoutWon.
constexpr ResultTexts kResultTexts[] = {
    {{}, kSingleMatchOver, kSingleMatchOver},  // Arcade
    {" Enter: next bout.", " Tournament champion! Enter: choose fighter.", " Eliminated. Enter: choose fighter."},
    {" Enter: next round.", " Sensei challenge complete!", " Sensei wins the series."},  // Sensei
};
static_assert(std::size(kResultTexts) == kModeCount);

// The campaign's stage and the mode it is played in.
void enter_stage(Match& m, int32_t level) {
    m.campaign_level = level;
    m.mode = level == kSenseiStage ? Mode::Sensei : Mode::Tournament;
}

// Counts the win or advances the bracket as well as choosing the phase, so it must run exactly
// once per decided bout.
MatchPhase series_phase_after(Match& m, bool player_won) {
    switch (m.mode) {
    case Mode::Arcade:
        return player_won ? PhaseSeriesWon : PhaseSeriesLost;
    case Mode::Sensei:
        (player_won ? m.player_round_wins : m.sensei_round_wins) += 1;
        // First to two wins. PhaseBoutWon here means that the series goes on, even if the player
        // lost: 0-1 and 1-1 both give it.
        return m.player_round_wins >= 2   ? PhaseSeriesWon
               : m.sensei_round_wins >= 2 ? PhaseSeriesLost
                                          : PhaseBoutWon;
    case Mode::Tournament:
        advance_bracket(m, player_won);
        if (!player_won) return PhaseSeriesLost;
        // advance_bracket leaves bracket_round alone, so this still tests the round just fought; a
        // win in kFinalRound takes the series.
        return m.bracket_round < kFinalRound ? PhaseBoutWon : PhaseSeriesWon;
    }
    return PhaseSeriesLost;
}

// What every new record starts from, arcade or campaign: the built-in timings, the staged
// statistics and the session's art setting.
void set_up_common(Match& m, int32_t fighter, const BoutStatsMap& staged, bool art_contact) {
    m.cpu_speed_scale = 0.65;
    m.cpu_interval_scale = 1.6;
    m.cpu_guard_holds = true;
    m.fighter = fighter;
    m.timings = TimingTableId::BuiltIn;
    m.bout_stats = staged;
    m.art_contact = art_contact;
}

} // namespace

// A negative `opponent` asks for the default, while a returned -1 is a refusal. The default is
// kDefaultFighter, unless the player has chosen that one, which brings in kDefaultOpponent
// instead.
int32_t arcade_opponent(int32_t fighter, int32_t opponent) {
    if (!choosable(fighter)) return -1;
    if (opponent >= 0 && (opponent == fighter || art_slot(opponent) < 0)) return -1;
    if (opponent < 0) opponent = fighter == kDefaultFighter ? kDefaultOpponent : kDefaultFighter;
    return opponent;
}

bool campaign_choice_valid(int32_t fighter, int32_t level, int32_t unlocked) {
    if (!choosable(fighter)) return false;
    // campaign_available refuses a level off the ladder.
    return level <= unlocked && campaign_available(level);
}

void set_up_arcade(Match& m, const ArcadeSetup& s) {
    set_up_common(m, s.fighter, *s.staged, s.art_contact);
    m.mode = Mode::Arcade;
    m.opponent = s.opponent;
    start_bout(m);
    // Set after start_bout so that the caller's side is the one that stands, and before the cache
    // is rebuilt from the finished record.
    m.player_aka = s.aka;
    rebuild_bout_cache(m);
}

void set_up_campaign(Match& m, const CampaignSetup& s) {
    set_up_common(m, s.fighter, *s.staged, s.art_contact);
    // The stage comes before enter_series, which takes the bracket's tier from campaign_level. The
    // level is not checked here: campaign_choice_valid is the test for that.
    enter_stage(m, s.level);
    m.unlocked_level = std::clamp(s.unlocked, 0, kSenseiStage);
    enter_series(m);
    // enter_series zeroes run_score, so the carried score can only be put in after it; a negative
    // one counts as 0.
    m.run_score = s.carried_score > 0 ? s.carried_score : 0;
    rebuild_bout_cache(m);
}

bool start_campaign_bout(Match& m, const BoutStatsMap& staged) {
    if (m.mode == Mode::Arcade) return false;
    if (m.phase != PhasePreview && m.phase != PhaseBoutWon) return false;
    // All refusals come before the first write, which is what leaves the record unchanged on
    // false. In PhaseBoutWon of a tournament, next_opponent already looks ahead to the following
    // bracket bout.
    if (art_slot(next_opponent(m)) < 0) return false;

    m.bout_stats = staged;
    start_bout(m);
    rebuild_bout_cache(m);
    return true;
}

std::string_view mode_result_text(const Match& m) {
    const ResultTexts& t = kResultTexts[static_cast<std::size_t>(m.mode)];
    switch (m.phase) {
    case PhaseBoutWon: return t.bout_won;
    case PhaseSeriesWon: return t.series_won;
    case PhaseSeriesLost: return t.series_lost;
    default: return {};
    }
}

void choose_what_follows(Match& m) {
    // The phase chosen below is never PhaseDecided, so a second call for the same bout returns
    // here and cannot count the win or advance the bracket twice.
    if (m.phase != PhaseDecided) return;
    m.phase = series_phase_after(m, m.winner == kPlayer);
    if (m.mode != Mode::Arcade && m.phase == PhaseSeriesWon) {
        // Winning level 2 with 2 unlocked opens 3; winning level 0 again with 3 unlocked keeps 3.
        // The Sensei stage is the ceiling.
        m.unlocked_level = std::max(m.unlocked_level, std::min(m.campaign_level + 1, kSenseiStage));
    }
    // A disqualification's cue names the penalty alone.
    if (!disqualified(m)) m.cue += mode_result_text(m);
}

void continue_campaign(Match& m) {
    // Only a won campaign series below the Sensei stage moves up a level. Any other call, arcade
    // included, returns to the selection screen with the mode and level it had.
    if (m.mode != Mode::Arcade && m.phase == PhaseSeriesWon && m.campaign_level < kSenseiStage) {
        m.unlocked_level = std::max(m.unlocked_level, m.campaign_level + 1);
        // Has to precede the is_sensei_stage tests below, so that the opponent and the player's
        // side suit the stage being entered and not the one just won.
        enter_stage(m, m.campaign_level + 1);
    }

    m.phase = PhaseSelection;
    m.opponent = is_sensei_stage(m) ? kSensei : kSelectionOpponent;
    m.player = FighterState{};
    m.cpu = FighterState{};
    m.rulings.clear();  // they belong to the fighters just dropped; run_score keeps their points
    reset_to_marks(m);
    m.player_aka = !is_sensei_stage(m);
    configure_fighters(m);
    if (m.mode == Mode::Arcade) {
        m.announcement = "ARCADE - CHOOSE YOUR FIGHTER";
        m.cue = "Enter: choose CPU. Tab: tournament / arcade.";
    } else {
        m.announcement = "CHOOSE YOUR FIGHTER";
        m.cue = "Left/right: choose avatar. Enter: enter tournament.";
    }
    // Comes last because the fighters, opponent and side have all been replaced above.
    rebuild_bout_cache(m);
}

} // namespace Zelkor
