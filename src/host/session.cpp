#include "host/session.hpp"
#include "host/writer.hpp"
#include "data/art.hpp"
#include "data/loaders.hpp"
#include "data/roster.hpp"
#include "modes/modes.hpp"
namespace Zelkor {
namespace {
bool contact_trampoline(const void* ctx, bool is_player, int32_t move) { return art_contact_test(*static_cast<const GameSession*>(ctx), is_player, move); }
}
GameSession::GameSession() { events.reserve(64); reset(10, 1, true, -1); }
GameSession::GameSession(const GameSession& o) { *this = o; }
GameSession& GameSession::operator=(const GameSession& o) {
    if (this == &o) return *this;
    rng_state = o.rng_state; fight_ticks = o.fight_ticks; hit_flash_until = o.hit_flash_until; last_hit_serial = o.last_hit_serial;
    stance_switch_until = o.stance_switch_until; walk_distance = o.walk_distance; moved = o.moved; staged_bout_stats = o.staged_bout_stats;
    held_left = o.held_left; held_right = o.held_right; held_head = o.held_head; held_body = o.held_body; tick = o.tick;
    events = o.events; last_strike_serial = o.last_strike_serial; last_announcement = o.last_announcement;
    install(std::make_unique<Match>(o.match()));
    return *this;
}
GameSession::~GameSession() = default;
RandomSource GameSession::random_source() { return RandomSource{&lcg_draw, &rng_state}; }
ContactTest GameSession::art_contact() const { return ContactTest{&contact_trampoline, this}; }
void GameSession::install(std::unique_ptr<Match> m) { match_ = std::move(m); bind(*match_); }
void GameSession::bind(Match& m) {
    m.random = RandomSource{&lcg_draw, &rng_state};
    if (m.contact_test) m.contact_test = ContactTest{&contact_trampoline, this};
}
void GameSession::step() { Match& m = match(); if (m.phase == PhaseFighting) ++fight_ticks; advance_bout(m, kStepSeconds, HeldInput{held_left, held_right, held_head, held_body}); ++tick; }
void GameSession::enable_recorded_referee() {}
void GameSession::referee_command(int32_t) {}
void GameSession::snapshot(ValueWriter&) const {}
void GameSession::consume_events(ValueWriter& w) { w.begin_array(); for (const auto& e : events) write_event(w, e); w.end(); events.clear(); }
void write_event(ValueWriter& w, const SimEvent&) { w.begin_dict(); w.end(); }
bool GameSession::load_timings(const Value& d) { return Zelkor::load_timings(match().timings, d); }
void GameSession::catalog(ValueWriter& w) { write_catalog(w); }
void GameSession::campaign_stages(ValueWriter& w) { write_campaign_stages(w); }
bool GameSession::stage_bout_stats(const Value& r) { return Zelkor::stage_bout_stats(staged_bout_stats, r); }
bool GameSession::has_bout_stats(int32_t f) const { return staged_bout_stats.has(f); }
void GameSession::clear_bout_stats() { staged_bout_stats.clear(); }
uint64_t GameSession::digest() const { return 0; }
void GameSession::clear_bout_counters() { tick = 0; fight_ticks = 0; hit_flash_until = {}; last_hit_serial = {}; stance_switch_until = {}; walk_distance = {}; moved = {}; held_left = held_right = held_head = held_body = false; }
void GameSession::reset_event_state() { events.clear(); last_strike_serial = 0; last_announcement.clear(); }
void GameSession::rebase_event_state() { events.clear(); last_strike_serial = match().strike_serial; last_announcement = match().announcement; }
} // namespace Zelkor
