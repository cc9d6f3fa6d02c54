#pragma once
// The engine-independent core of one ZelkorSimulation instance: the step driver's counters,
// the held keys, the staged statistics, the event queue and exactly one Match on the heap.
// The state is plain records (SessionState and the Match's MatchState): a copy is an
// assignment, and the digest and the saved state walk their field lists. A thin adapter: the rules live in sim/, data/ and modes/,
// and each method hands its state to them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "data/types.hpp"
#include "data/value.hpp"
#include "host/snapshot_cache.hpp"
#include "sim/display.hpp"
#include "sim/fields.hpp"
#include "sim/match.hpp"
#include "sim/short_text.hpp"

namespace Zelkor {

class ValueWriter;

enum class EventType : uint8_t { Warning, Strike, Announcement, PointsPublished, StartingMarks };

// One event record; which fields are written depends on the type.
struct SimEvent {
    EventType type = EventType::Announcement;
    bool aka = false;              // warning, strike
    int64_t count = 0;             // warning
    bool senshu_revoked = false;   // warning
    int64_t outcome = 0;           // strike
    int64_t player_points = 0;     // strike, points_published
    int64_t cpu_points = 0;        // strike, points_published
    int64_t points = 0;            // strike
    ShortText text;                // announcement
};
void write_event(ValueWriter& w, const SimEvent& e);

// What the step driver remembers to skip work: the announcement's version when it was last
// compared with last_announcement, tagged above its 32 bits so that one compare checks both.
// Derived: held beside the state, never saved or hashed.
struct DriverCache {
    static constexpr uint64_t kSeen = uint64_t{1} << 32;
    uint64_t announcement_seen = 0;  // kSeen | version; 0: compare the texts
};

// Everything a session owns beside its Match. A plain record: copying it copies them all.
struct SessionState {
    DisplayCounters display;           // what the art selection reads beside the Match
    BoutStatsMap staged_bout_stats;    // staged with stage_bout_stats, copied at each set-up
    HeldInput held;                    // held keys as set_held gave them; the step reads them here
    uint64_t tick = 0;                 // steps since the last set-up
    std::vector<SimEvent> events;      // queued until consume_events
    uint32_t last_strike_serial = 0;   // the Match's strike_serial when last queued
    ShortText last_announcement;       // the announcement when last queued
};

class GameSession : public SessionState {
public:
    // A new session holds an arcade bout, as reset(10, 1, true, -1).
    GameSession();
    // Copies the state and the Match by assignment.
    GameSession(const GameSession& other);
    GameSession& operator=(const GameSession& other);
    ~GameSession();

    // ---- The script-facing methods, in binding order.
    void reset(int32_t fighter, int32_t seed, bool aka, int32_t opponent = -1);
    void submit_action(int32_t action);
    void set_held(bool left, bool right, bool head, bool body);
    void step();
    void enable_recorded_referee();
    void referee_command(int32_t command);
    void snapshot(ValueWriter& w) const;
    void consume_events(ValueWriter& w);
    bool load_timings(const Value& document);
    static void catalog(ValueWriter& w);
    static void campaign_stages(ValueWriter& w);
    bool prepare_campaign(int32_t fighter, int32_t seed, int32_t level, int32_t unlocked,
                          int64_t carried_score = 0);
    bool start_campaign_bout();
    void continue_campaign();
    bool stage_bout_stats(const Value& response);
    bool has_bout_stats(int32_t fighter) const;
    void clear_bout_stats();

    // The most one step or one referee_command can add: a step queues a warning, a strike and
    // an announcement, a command one record; a step awards at most twice for each fighter (a
    // strike, then the end of its combination), or twice at the time-up or in a simultaneous
    // exchange, and a command awards nothing.
    static constexpr std::size_t kEventsPerCall = 3;
    static constexpr std::size_t kRulingsPerCall = 4;
    static_assert(kMaxRulings >= kRulingsPerCall, "room for what one call awards");
    // Makes room in the event queue for what one step or referee_command can add, growing it
    // geometrically (amortised), so that call allocates nothing and cannot fail half-way (the
    // rulings are held in place). Changes nothing a caller can observe.
    void reserve_for_call();

    // A hash over every field of the session and its Match (replay checks).
    uint64_t digest() const;

    // The saved state: everything that decides what the session does next, in the format of
    // docs/saved-state.md. save_state writes exactly saved_state_size() bytes.
    std::size_t saved_state_size() const;
    void save_state(uint8_t* out) const;
    std::vector<uint8_t> save_state() const;
    // False, and nothing changed, unless the bytes are a whole saved state this library can
    // vouch for: header, length, check value, and every field in its range.
    bool restore_state(const uint8_t* data, std::size_t size);

    Match& match() { return *match_; }
    const Match& match() const { return *match_; }

private:
    // ---- Step-driver bookkeeping around the rules' own routines.
    void clear_bout_counters();
    void reset_event_state();
    void rebase_event_state();

    // Seeds the stream, clears the per-bout counters and installs a new Match, which keeps
    // the stance picked on the selection screen; the mode's set-up fills it in.
    void begin_match(int32_t seed);
    // Pieces of step().
    void step_stopped(Match& m);
    void step_break(Match& m);
    void step_break_end(Match& m);
    void step_live(Match& m);
    void notice_hits(const Match& m);
    void queue_step_events(const Match& m, int32_t player_score, int32_t cpu_score);
    void queue_changes(const Match& m, int32_t player_score, int32_t cpu_score);
    void queue_strike(const Match& m, int32_t player_score, int32_t cpu_score);
    void queue_announcement(const Match& m);
    void queue_warning(const Match& m);
    // After every call that can move what SnapshotCache keeps.
    void refresh_snapshot_cache();
    std::unique_ptr<Match> match_;
    DriverCache driver_cache_;  // derived: see DriverCache
    SnapshotCache shown_;
    // restore_state reads into these records and takes them over when every field is good;
    // kept for the next restore, not part of the state (a copy of the session has none).
    std::unique_ptr<Match> spare_;
    std::unique_ptr<SessionState> spare_session_;
};

// The check value that ends a saved state, over the bytes before it (docs/saved-state.md).
struct SavedStateCheck {
    uint64_t sum;
    uint64_t sum_of_sums;
};
SavedStateCheck saved_state_check(const uint8_t* bytes, std::size_t n);

template <>
struct Fields<SimEvent> {
    using R = SimEvent;
    static constexpr auto all = std::tuple{
        ZELKOR_FIELD(R, type), ZELKOR_FIELD(R, aka), ZELKOR_FIELD(R, count),
        ZELKOR_FIELD(R, senshu_revoked), ZELKOR_FIELD(R, outcome), ZELKOR_FIELD(R, player_points),
        ZELKOR_FIELD(R, cpu_points), ZELKOR_FIELD(R, points), ZELKOR_FIELD(R, text)};
};

template <>
struct Fields<SessionState> {
    using R = SessionState;
    static constexpr auto all = std::tuple{
        ZELKOR_FIELD(R, display), ZELKOR_FIELD(R, staged_bout_stats), ZELKOR_FIELD(R, held),
        ZELKOR_FIELD(R, tick), ZELKOR_FIELD(R, events), ZELKOR_FIELD(R, last_strike_serial),
        ZELKOR_FIELD(R, last_announcement)};
};

static_assert(lists_every_field<SimEvent>(), "SimEvent has a field missing from its list");
static_assert(lists_every_field<SessionState>(), "SessionState has a field missing from its list");

} // namespace Zelkor
