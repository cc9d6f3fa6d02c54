#include "modes/modes.hpp"
#include "host/session.hpp"
#include "data/timing.hpp"
namespace Zelkor {
void GameSession::set_up_match(SetupMode, int32_t fighter, int32_t seed, int32_t opponent, int32_t, int32_t, bool aka) {
    rng_state = static_cast<uint32_t>(seed);
    clear_bout_counters();
    install(std::make_unique<Match>(random_source()));
    Match& m = match();
    m.fighter = fighter; m.arcade = true; m.opponent = opponent < 0 ? (fighter == 10 ? 11 : 10) : opponent;
    m.timings = builtin_timings();
    start_bout(m);
    m.player_aka = aka;
    m.contact_test = art_contact();
}
void GameSession::reset(int32_t fighter, int32_t seed, bool aka, int32_t opponent) { set_up_match(SetupMode::Arcade, fighter, seed, opponent, 0, 0, aka); reset_event_state(); }
bool GameSession::prepare_campaign(int32_t, int32_t, int32_t, int32_t, int64_t) { return false; }
bool GameSession::start_campaign_bout() { return false; }
void GameSession::continue_campaign() {}
} // namespace Zelkor
