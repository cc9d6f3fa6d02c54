#include "host/session.hpp"

#include <algorithm>
#include <cmath>

#include "data/loaders.hpp"
#include "data/roster.hpp"
#include "data/writer.hpp"
#include "modes/modes.hpp"
#include "sim/referee.hpp"
#include "sim/technique.hpp"

namespace Zelkor {

GameSession::GameSession() {
    // Room for a long undrained stretch without reallocating on the step.
    events.reserve(256);
    reset(10, 1, true, -1);
}

GameSession::GameSession(const GameSession& o)
    : SessionState(o), match_(std::make_unique<Match>(o.match())), driver_cache_(o.driver_cache_), shown_(o.shown_) {
    events.reserve(256);
}

GameSession& GameSession::operator=(const GameSession& o) {
    if (this == &o) return *this;
    SessionState::operator=(o);
    events.reserve(256);
    *match_ = o.match();
    driver_cache_ = o.driver_cache_;
    shown_ = o.shown_;
    return *this;
}

GameSession::~GameSession() = default;

void GameSession::begin_match(int32_t seed) {
    clear_bout_counters();
    // The stance picked on the selection screen goes into the bout that follows, although
    // the bout gets a new record.
    const bool right_lead = match_ ? match_->player_right_lead : false;
    match_ = std::make_unique<Match>(static_cast<uint32_t>(seed));
    driver_cache_ = DriverCache{};
    match_->player_right_lead = right_lead;
}

void GameSession::reset(int32_t fighter, int32_t seed, bool aka, int32_t opponent) {
    const int32_t cpu = arcade_opponent(fighter, opponent);
    if (cpu < 0) return;
    begin_match(seed);
    set_up_arcade(match(), ArcadeSetup{fighter, cpu, aka, &staged_bout_stats, true});
    reset_event_state();
    refresh_snapshot_cache();
}

bool GameSession::prepare_campaign(int32_t fighter, int32_t seed, int32_t level, int32_t unlocked,
                                   int64_t carried_score) {
    if (!campaign_choice_valid(fighter, level, unlocked)) return false;
    begin_match(seed);
    set_up_campaign(match(), CampaignSetup{fighter, level, unlocked, carried_score, &staged_bout_stats, true});
    reset_event_state();
    refresh_snapshot_cache();
    return true;
}

bool GameSession::start_campaign_bout() {
    if (!Zelkor::start_campaign_bout(match(), staged_bout_stats)) return false;
    clear_bout_counters();
    rebase_event_state();
    refresh_snapshot_cache();
    return true;
}

void GameSession::continue_campaign() {
    held = HeldInput{};
    Zelkor::continue_campaign(match());
    // The reloaded fighters start a new hit count; seen as a change, it would start a hit flash.
    display.last_hit_serial = {static_cast<uint32_t>(match().player.hit_serial),
                               static_cast<uint32_t>(match().cpu.hit_serial)};
    refresh_snapshot_cache();
}

void GameSession::submit_action(int32_t action) { Zelkor::submit_action(match(), display, action); }

void GameSession::set_held(bool left, bool right, bool head, bool body) {
    held = HeldInput{left, right, head, body};
}

void GameSession::enable_recorded_referee() { Zelkor::enable_recorded_referee(match(), tick == 0); }

void GameSession::referee_command(int32_t command) {
    const RefereeNotice notice = Zelkor::referee_command(match(), display, command);
    refresh_snapshot_cache();
    if (notice.kind == RefereeNotice::None) return;
    SimEvent e;
    if (notice.kind == RefereeNotice::PointsPublished) {
        e.type = EventType::PointsPublished;
        e.player_points = notice.player_points;
        e.cpu_points = notice.cpu_points;
    } else {
        e.type = EventType::StartingMarks;
    }
    events.push_back(e);
}

void GameSession::clear_bout_counters() {
    tick = 0;
    display = DisplayCounters{};
    held = HeldInput{};
}

void GameSession::reset_event_state() {
    events.clear();
    last_strike_serial = 0;
    last_announcement.clear();
    driver_cache_ = DriverCache{};
}

void GameSession::rebase_event_state() {
    events.clear();
    last_strike_serial = match().strike_serial;
    last_announcement = match().announcement;
    driver_cache_ = DriverCache{};
}

namespace {
// Whether the fighter moved this step, and the distance walked, for the art selection.
inline void note_walk(DisplayCounters& d, int i, double moved_by) {
    d.moved[i] = std::fabs(moved_by) > 0.0001;
    d.walk_distance[i] += moved_by;
}

// note_walk of a step that moved nobody: |x - x| is 0 (NaN off any ring), never a move; the
// walk still adds it.
inline void note_standing(DisplayCounters& d, const Match& m) {
    d.moved[0] = d.moved[1] = false;
    d.walk_distance[0] += m.player.x - m.player.x;
    d.walk_distance[1] += m.cpu.x - m.cpu.x;
}
}  // namespace

// The events a step can queue beside warnings; `player_score` and `cpu_score` are the scores
// before the step. The checks are on every step, the queueing on few.
inline void GameSession::queue_step_events(const Match& m, int32_t player_score, int32_t cpu_score) {
    // Unwritten since the last step, the announcement is still what was last queued.
    if (m.strike_serial != last_strike_serial ||
        driver_cache_.announcement_seen != (DriverCache::kSeen | m.announcement.version())) {
        queue_changes(m, player_score, cpu_score);
    }
}

[[gnu::noinline]] void GameSession::queue_changes(const Match& m, int32_t player_score, int32_t cpu_score) {
    if (m.strike_serial != last_strike_serial) queue_strike(m, player_score, cpu_score);
    if (driver_cache_.announcement_seen != (DriverCache::kSeen | m.announcement.version())) {
        if (m.announcement != last_announcement) queue_announcement(m);
        driver_cache_.announcement_seen = DriverCache::kSeen | m.announcement.version();
    }
}

void GameSession::queue_strike(const Match& m, int32_t player_score, int32_t cpu_score) {
    SimEvent e;
    e.type = EventType::Strike;
    e.outcome = m.strike_outcome;
    e.player_points = std::max(m.player.score - player_score, 0);
    e.cpu_points = std::max(m.cpu.score - cpu_score, 0);
    e.aka = m.signal_aka;
    e.points = m.strike_outcome == OutcomeScored ? m.signal_points : 0;
    events.push_back(e);
    last_strike_serial = m.strike_serial;
}

void GameSession::queue_announcement(const Match& m) {
    SimEvent e;
    e.type = EventType::Announcement;
    e.text = m.announcement;
    events.push_back(e);
    last_announcement = m.announcement;
}

void GameSession::queue_warning(const Match& m) {
    SimEvent e;
    e.type = EventType::Warning;
    e.aka = m.warning_player == m.player_aka;
    e.count = (m.warning_player ? m.player : m.cpu).warnings;
    e.senshu_revoked = m.senshu_revoked;
    events.push_back(e);
}

inline void GameSession::notice_hits(const Match& m) {
    for (int i = 0; i < 2; ++i) {
        const auto serial = static_cast<uint32_t>((i == 0 ? m.player : m.cpu).hit_serial);
        if (serial != display.last_hit_serial[i]) {
            display.last_hit_serial[i] = serial;
            display.hit_flash_until[i] = display.fight_ticks + 18;
        }
    }
}

// A step while play is not live and no break counts down (the recorded referee's hold, or
// no bout being fought): advance_stopped leaves the phase, the scores and the warnings as
// they were, and moves nobody.
[[gnu::noinline]] void GameSession::step_stopped(Match& m) {
    const bool fighting = m.phase == PhaseFighting;
    if (fighting) ++display.fight_ticks;
    advance_stopped(m, kStepSeconds);
    ++tick;
    if (fighting) note_standing(display, m);
    notice_hits(m);
    queue_step_events(m, m.player.score, m.cpu.score);
}

// A step of the break: only its last step moves the fighters, back to their marks.
[[gnu::noinline]] void GameSession::step_break(Match& m) {
    ++display.fight_ticks;
    if (count_break(m, kStepSeconds)) return step_break_end(m);
    ++tick;
    note_standing(display, m);
    notice_hits(m);
    queue_step_events(m, m.player.score, m.cpu.score);
}

// The rest of the break's last step, once count_break has found it over.
[[gnu::noinline]] void GameSession::step_break_end(Match& m) {
    const double player_x = m.player.x;
    const double cpu_x = m.cpu.x;
    restart_after_break(m);
    ++tick;
    note_walk(display, 0, m.player.x - player_x);
    note_walk(display, 1, cpu_x - m.cpu.x);  // the CPU walks forward towards smaller x
    notice_hits(m);
    queue_step_events(m, m.player.score, m.cpu.score);
}

void GameSession::step() {
    Match& m = match();
    if (play_live(m)) step_live(m);
    else if (in_break(m)) step_break(m);
    else step_stopped(m);
}

// Each path out of line: step() only picks one, and none pays for the others' registers.
[[gnu::noinline]] void GameSession::step_live(Match& m) {
    const uint32_t warnings_before = m.warning_serial;
    const double player_x = m.player.x;
    const double cpu_x = m.cpu.x;
    const int32_t player_score = m.player.score;
    const int32_t cpu_score = m.cpu.score;

    ++display.fight_ticks;
    advance_live(m, kStepSeconds, held, display);
    ++tick;

    if (m.phase == PhaseFighting) {
        note_walk(display, 0, m.player.x - player_x);
        note_walk(display, 1, cpu_x - m.cpu.x);  // the CPU walks forward towards smaller x
    } else {
        choose_what_follows(m);  // a bout the step decided
        if (m.recorded_referee && m.phase >= PhaseBoutWon) m.referee_hold = true;
        refresh_snapshot_cache();
    }
    notice_hits(m);

    if (m.warning_serial != warnings_before) queue_warning(m);
    queue_step_events(m, player_score, cpu_score);
}

void GameSession::reserve_for_call() {
    if (events.capacity() - events.size() >= kEventsPerCall) return;
    events.reserve(std::max(events.size() + kEventsPerCall, 2 * events.capacity()));
}

void GameSession::consume_events(ValueWriter& w) {
    w.begin_array();
    for (const SimEvent& e : events) write_event(w, e);
    w.end();
    events.clear();
}

void write_event(ValueWriter& w, const SimEvent& e) {
    w.begin_dict();
    w.key("type");
    switch (e.type) {
    case EventType::Warning:
        w.value_string("warning");
        w.key("aka"); w.value_bool(e.aka);
        w.key("count"); w.value_int(e.count);
        w.key("senshu_revoked"); w.value_bool(e.senshu_revoked);
        break;
    case EventType::Strike:
        w.value_string("strike");
        w.key("outcome"); w.value_int(e.outcome);
        w.key("player_points"); w.value_int(e.player_points);
        w.key("cpu_points"); w.value_int(e.cpu_points);
        w.key("aka"); w.value_bool(e.aka);
        w.key("points"); w.value_int(e.points);
        break;
    case EventType::Announcement:
        w.value_string("announcement");
        w.key("text"); w.value_string(e.text.view());
        break;
    case EventType::PointsPublished:
        w.value_string("points_published");
        w.key("player_points"); w.value_int(e.player_points);
        w.key("cpu_points"); w.value_int(e.cpu_points);
        break;
    case EventType::StartingMarks:
        w.value_string("starting_marks");
        break;
    }
    w.end();
}

bool GameSession::load_timings(const Value& document) {
    // Validated as a whole before anything changes, so a refused document leaves the
    // shared table shared.
    TimingTable loaded = timing_table(match());
    if (!Zelkor::load_timings(loaded, document)) return false;
    use_timings(match(), loaded);
    refresh_snapshot_cache();
    return true;
}

void GameSession::catalog(ValueWriter& w) { write_catalog(w); }

void GameSession::campaign_stages(ValueWriter& w) { write_campaign_stages(w); }

bool GameSession::stage_bout_stats(const Value& response) {
    return Zelkor::stage_bout_stats(staged_bout_stats, response);
}

bool GameSession::has_bout_stats(int32_t fighter) const { return staged_bout_stats.has(fighter); }

void GameSession::clear_bout_stats() { staged_bout_stats.clear(); }

}  // namespace Zelkor
