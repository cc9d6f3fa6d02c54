#pragma once
// The whole state of one session's bout and game mode. A Match is a value: its state is a
// plain record (no pointer, nothing to rebind), so copying it is a saved state.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>

#include "data/timing.hpp"
#include "data/assert.hpp"
#include "data/types.hpp"
#include "sim/display.hpp"
#include "sim/short_text.hpp"

namespace Zelkor {

enum MatchPhase : int32_t {
    PhaseSelection = 0,
    PhasePreview = 1,
    PhaseFighting = 2,
    PhasePaused = 3,
    PhaseBoutWon = 4,
    PhaseSeriesLost = 5,
    PhaseSeriesWon = 6,
    // The bout is decided and the mode has yet to choose what follows: set by the step that
    // decided it, replaced by choose_what_follows right after that step.
    PhaseDecided = 7,
};

// The game mode. Both campaign modes are stages of one ladder: the tournaments below
// kSenseiStage, the sensei challenge at it.
enum class Mode : int32_t {
    Arcade,      // a single bout
    Tournament,  // an eight-fighter bracket
    Sensei,      // best of three against the Sensei
};
inline constexpr std::size_t kModeCount = 3;

// Heights: a guard covers one (0 none, 1 body, 2 head), a technique aims at one (legs: the
// sweep). A guard blocks what is aimed at its own height.
enum Height : int32_t {
    HeightNone = 0,
    HeightBody = 1,
    HeightHead = 2,
    HeightLegs = 3,
};

enum StrikeOutcome : int32_t {
    OutcomeNothing = 0,
    OutcomeMissed = 1,
    OutcomeBlocked = 2,
    OutcomeSwept = 3,
    OutcomeScored = 4,
    OutcomeComboScored = 5,  // scored inside a combination: counted at its end
};

// Winner and Senshu codes.
inline constexpr int32_t kNobody = 0;
inline constexpr int32_t kPlayer = 1;
inline constexpr int32_t kCpu = 2;

// Ring geometry, in ring units (1.4 cm each).
inline constexpr double kCmPerRingUnit = 1.4;
inline constexpr double kPlayerMark = 295.0;
inline constexpr double kCpuMark = 545.0;
inline constexpr double kRingLeft = 85.0;
inline constexpr double kRingRight = 755.0;
// Mirrors an x across the ring's middle (Ao's view): kRingMirror - x.
inline constexpr double kRingMirror = kRingLeft + kRingRight;
inline constexpr double kBreakSeconds = 1.8;
inline constexpr double kBoutSeconds = 30.0;
inline constexpr double kStepSeconds = 1.0 / 60.0;
// Campaign stages run 0..6; the last one is the sensei challenge.
inline constexpr int32_t kSenseiStage = 6;

// One fighter's block. Times in seconds (counted down and clamped at 0 unless said),
// positions in ring units, reaches in centimetres.
struct FighterState {
    int32_t warnings = 0;          // Chui ladder, 0..5 (5: Hansoku)
    double x = 0.0;                // position, ring units; the ring is 85..755
    int32_t power = 10;            // attribute 1..10 (the Sensei up to 20); sets hit damage
    double reach_scale = 1.0;      // factor on technique reach: 1, or 2 for the Sensei
    double speed_scale = 1.0;      // divides technique times: 1, or 2 for the Sensei
    double stamina = 100.0;        // 0..stamina_max
    double stamina_max = 100.0;    // 10..100 (the Sensei up to 200)
    double body_scale = 1.0;       // figure scale, about 1; scales reach, gap and art
    double getup_time = 1.25;      // s to get up from the current knock-down, >= getup_base
    double getup_base = 1.25;      // s, the fighter's GetUp timing row in total
    double prep = 0.12;            // s, preparation of the running technique (after fatigue)
    double exec = 0.22;            // s, execution
    double recovery = 0.32;        // s, recovery
    double reach = 110.0;          // cm, maximum reach of the running technique
    double elapsed = 0.0;          // s into the running technique, 0..prep+exec+recovery
    double progress = 0.0;         // technique_progress at the last advance, 0..1
    bool active = false;           // a technique is running
    bool resolved = false;         // its contact window has been decided
    bool right_lead = false;       // right foot forward
    bool lead_hand = false;        // the running punch comes from the lead hand
    Move queued = NoMove;          // Move that follows inside a combination
    int32_t combo_points = 0;      // best hit so far inside the running combination, 0..3
    Move combo_move = NoMove;      // Move of that hit
    bool combo = false;            // a combination is running
    int32_t score = 0;             // points, unpublished awards included, >= 0
    int32_t ippons = 0;            // awards of 3 points
    int32_t wazaris = 0;           // awards of 2 points
    int32_t guard = HeightNone;    // Height covered: none, body or head
    double down = 0.0;             // s left on the floor; 0 standing
    double busy = 0.0;             // s before the fighter may act again
    double pose_timer = 0.0;       // s the technique pose stays
    Move pose = NoMove;            // Move shown as the pose
    int32_t hit_serial = 0;        // counts hits taken (scored or swept); wraps
    bool ground = false;           // the running punch goes to a downed opponent
    Move attack = NoMove;          // Move of the running or last technique
};

// At most N items held in place, oldest first: a plain value, copied by assignment.
template <class T, std::size_t N>
struct FixedList {
    using value_type = T;
    std::array<T, N> items{};
    uint32_t count = 0;  // 0..N

    static constexpr std::size_t capacity() { return N; }
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    bool full() const { return count == N; }
    T* begin() { return items.data(); }
    T* end() { return items.data() + count; }
    const T* begin() const { return items.data(); }
    const T* end() const { return items.data() + count; }
    std::reverse_iterator<const T*> rbegin() const { return std::reverse_iterator<const T*>(end()); }
    std::reverse_iterator<const T*> rend() const { return std::reverse_iterator<const T*>(begin()); }
    T& operator[](std::size_t i) { return items[i]; }
    const T& operator[](std::size_t i) const { return items[i]; }
    void clear() { count = 0; }
    void resize(std::size_t n) {
        ZELKOR_ASSERT(n <= N, "a FixedList holds at most N items");
        for (std::size_t i = count; i < n; ++i) items[i] = T{};
        count = static_cast<uint32_t>(n);
    }
    void push_back(const T& v) {
        ZELKOR_ASSERT(count < N, "room in the FixedList (its owner makes it)");
        items[count++] = v;
    }
    T& emplace_back() {
        push_back(T{});
        return items[count - 1];
    }
    FixedList& operator=(std::initializer_list<T> list) {
        clear();
        for (const T& v : list) push_back(v);
        return *this;
    }
};

// One point award.
struct Ruling {
    bool scorer_is_player = false;
    Move move = BodyPunch;     // that scored
    int32_t points = 0;        // 1 Yuko, 2 Wazari, 3 Ippon
    bool bonus = false;        // Ippon on a swept opponent: 3x run points
    bool published = false;    // the referee has shown it
};

// The held keys given to each step.
struct HeldInput {
    bool left = false;
    bool right = false;
    bool head = false;
    bool body = false;
};

// The bracket: quarterfinals from 0 (round 0), semifinals from kFirstSemifinal (round 1),
// the final last (round kFinalRound).
inline constexpr int32_t kBracketBouts = 7;
inline constexpr int32_t kFirstSemifinal = 4;
inline constexpr int32_t kFinalBout = 6;
inline constexpr int32_t kFinalRound = 2;
// One bout of the bracket; fighter ids, -1 while not known.
struct BracketBout {
    int32_t aka = -1;
    int32_t ao = -1;
    int32_t winner = -1;
};

// The session's random stream: an LCG, state x 1664525 + 1013904223 (mod 2^32).
struct RandomStream {
    uint32_t state = 1;
};
// One draw, uniform in [0, 1): the new state x 2^-32.
inline double draw(RandomStream& r) {
    r.state = r.state * 1664525u + 1013904223u;
    return static_cast<double>(r.state) * 2.3283064365386963e-10;
}

// An answer of the contact test already asked this step, on a Match unchanged since.
enum class ContactAnswer : int8_t { Unknown, No, Yes };

// The awards a Match holds at once. An exchange adds at most kRulingsPerCall; with the
// recorded referee they wait for it, and a referee that resumes play without publishing lets
// them pile up within the bout (start_bout clears them). A bout lasts 30 s of live play and
// every award holds play until the referee resumes it: a referee calling every award gets to a
// handful, a game that never publishes to a few dozen. Beyond the cap award_points makes room
// (scoring.cpp): awards already published leave first (their points stand in the scores), then
// the oldest waiting award counts as published.
inline constexpr std::size_t kMaxRulings = 32;

// Values derived from the Match's state, held beside it (never saved, compared or hashed):
// rebuild_bout_cache recomputes every one from the state after a set-up, a loaded document, a
// restore or any other change of their inputs outside the step.
// The CPU's effective tuning of one fighting tick (scales and the sensei stage applied).
struct CpuTuning {
    double speed;
    double interval;
    double drop;
    double guard_every;
};

struct BoutCache {
    // From round, campaign_level, mode, cpu_speed_scale, cpu_interval_scale.
    CpuTuning tuning{};
    // The CPU's scaled reaches (cm) of the five strikes, BodyPunch..Sweep: from the opponent,
    // the timing table and the staged statistics.
    std::array<double, 5> strike_reach{};
    // The technique cue last written by step_fighter: the cue's version after it, the stage
    // (0 preparing, 1 executing, 2 recovering) and the move.
    bool cue_written = false;
    uint32_t cue_version = 0;
    int32_t cue_stage = 0;
    Move cue_move = NoMove;
    // min_gap(m), ring units: the body scales change only where a set-up ends in
    // rebuild_bout_cache.
    double min_gap = 0.0;
    // cpu_stand_off(m, min_gap), ring units: set with min_gap (it reads strike_reach too).
    double cpu_stand_off = 0.0;
};

// Every field of a Match: a plain record, copied by assignment, compared and hashed field by
// field. Times in seconds, counted down and clamped at 0; fighter ids are roster rows 0..37;
// texts are ASCII, at most 191 bytes.
struct MatchState {
    FighterState player;
    FighterState cpu;
    TimingTableId timings = TimingTableId::Default;  // rows fighter x 7 + move; s and cm
    bool art_contact = false;          // the art contact test decides with the reach; else the reach alone
    double cpu_speed_scale = 1.0;      // factor on the CPU's walking speed (0.65 once set up)
    double cpu_interval_scale = 1.0;   // factor on the CPU's attack interval (1.6 once set up)
    bool cpu_guard_holds = false;      // the CPU stands still while it guards
    bool player_right_lead = false;    // stance picked on the selection screen
    BoutStatsMap bout_stats;           // staged statistics as copied at the last set-up
    std::array<BracketBout, kBracketBouts> bracket{};
    int32_t bracket_fighter = 0;       // the player's entrant id in the bracket
    int32_t bracket_round = 0;         // 0 quarterfinal, 1 semifinal, 2 final
    int32_t bracket_match = 0;         // index into bracket of the player's bout
    int32_t fighter = kDefaultFighter; // the player's fighter id
    Mode mode = Mode::Tournament;      // Sensei exactly at campaign_level kSenseiStage
    int32_t campaign_level = 0;        // campaign stage, 0..kSenseiStage
    int32_t unlocked_level = 0;        // highest stage open, 0..kSenseiStage
    int32_t player_round_wins = 0;     // sensei challenge, 0..2
    int32_t sensei_round_wins = 0;     // sensei challenge, 0..2
    bool player_aka = true;            // the player fights as Aka (red)
    MatchPhase phase = PhaseSelection;
    int32_t winner = kNobody;          // kNobody, kPlayer or kCpu
    int32_t round = 1;                 // bout of the series, 1..3
    int32_t opponent = 0;              // the CPU's fighter id
    int64_t run_score = 0;             // campaign run points, >= 0, saturating
    double remaining = kBoutSeconds;   // s on the bout clock, 30..0
    double break_left = 0.0;           // s of the break after a decision; `break` in the rules
    double player_prep_left = 0.0;     // s of preparation left of the player's technique
    FixedList<Ruling, kMaxRulings> rulings;  // awards of the current exchange, oldest first
    int32_t senshu = kNobody;          // kNobody, kPlayer or kCpu
    bool senshu_lost = false;          // revoked this bout: nobody gets it any more
    bool ato_shibaraku = false;        // 15 s or less on the clock
    bool senshu_revoked = false;       // the last warning revoked it
    bool senshu_pending = false;       // won, not yet shown by the recorded referee
    bool senshu_shown = false;
    bool simultaneous = false;         // inside the awards of a simultaneous exchange
    bool recorded_referee = false;     // the scripts command the restarts
    bool referee_hold = false;         // play waits for the recorded referee
    bool judge_signals_shown = false;  // the judges' flags show the exchange
    uint32_t warning_serial = 0;       // counts warnings this bout; wraps
    bool warning_player = false;       // the last warning went to the player
    ShortText warning_reason;          // and why
    Move cpu_tell = NoMove;            // Move the CPU prepares, shown as a tell
    double cpu_prep_left = 0.0;        // s of preparation left of the CPU's technique
    int32_t signal_points = 0;         // points the referee signals, 0..3
    bool signal_aka = true;            // the signal is for Aka
    uint32_t strike_serial = 0;        // counts resolved strikes; wraps
    StrikeOutcome strike_outcome = OutcomeNothing;  // of the last resolved strike
    ShortText announcement{"CHOOSE YOUR FIGHTER"};
    ShortText cue{"Left/right: choose avatar. Enter: enter tournament."};
    RandomStream random;               // the session's stream
    double cpu_attack_timer = 0.0;     // s to the CPU's next attack decision
    double cpu_approach_timer = 0.7;   // s to the CPU's next switch between closing in and backing off
    double cpu_guard_timer = 0.0;      // s to the CPU's next guard decision
    bool cpu_close_in = false;         // the CPU is closing in
};

// The state and what goes with it: the derived values and the table that a document loaded
// (shared by copies and never written, so a copy is an assignment).
struct Match : MatchState {
    // Builds a record as a new Match is built: defaults, the default timing table, one
    // draw from `seed`'s stream for the provisional opponent, reset_to_marks. The fighters'
    // attributes and the derived values are the mode's set-up (configure_fighters,
    // rebuild_bout_cache).
    explicit Match(uint32_t seed = 1);

    double draw() { return Zelkor::draw(random); }

    BoutCache cache;                                    // derived: see BoutCache
    std::shared_ptr<const TimingTable> loaded_timings;  // what TimingTableId::Loaded names
};

// The table `id` names for this Match.
inline const TimingTable& timing_table(const std::shared_ptr<const TimingTable>& loaded, TimingTableId id) {
    switch (id) {
    case TimingTableId::BuiltIn: return builtin_timings();
    case TimingTableId::Loaded: return *loaded;
    case TimingTableId::Default: break;
    }
    return default_timings();
}
inline const TimingTable& timing_table(const Match& m) { return timing_table(m.loaded_timings, m.timings); }
// Makes `table` the Match's own (TimingTableId::Loaded) and rebuilds what derives from it.
void use_timings(Match& m, const TimingTable& table);
// Recomputes every value of m.cache from the state.
void rebuild_bout_cache(Match& m);


// Side accessors keep routines taking `is_player` free of if/else copies.
inline FighterState& side(Match& m, bool is_player) { return is_player ? m.player : m.cpu; }
inline const FighterState& side(const Match& m, bool is_player) { return is_player ? m.player : m.cpu; }
inline FighterState& other(Match& m, bool is_player) { return is_player ? m.cpu : m.player; }
inline const FighterState& other(const Match& m, bool is_player) { return is_player ? m.cpu : m.player; }
// The fighter id of a side: `fighter` for the player, `opponent` for the CPU.
inline int32_t side_id(const Match& m, bool is_player) { return is_player ? m.fighter : m.opponent; }
// True when that side fights as Aka (red).
inline bool side_is_aka(const Match& m, bool is_player) { return is_player == m.player_aka; }
// Play is live: a bout is being fought and neither a break nor the recorded referee holds it.
inline bool play_live(const Match& m) {
    return m.phase == PhaseFighting && !m.referee_hold && !(m.break_left > 0.0);
}
// The break after an exchange: a bout being fought, not held, and not live.
inline bool in_break(const Match& m) { return m.phase == PhaseFighting && !m.referee_hold && m.break_left > 0.0; }
// The campaign's last stage: a best-of-three against the Sensei.
inline bool is_sensei_stage(const Match& m) { return m.mode == Mode::Sensei; }

// ---- Step loop (step.cpp)
// One step of dt > 0 (else nothing): advance_live while play is live, else advance_stopped.
// True when the step decided the bout: the phase is PhaseDecided and the mode's flow
// (choose_what_follows) takes it from there.
bool advance_bout(Match& m, double dt, const HeldInput& held, const DisplayCounters& shown);
// A step while play is not live: the fighters finish the techniques already resolved and a
// break counts down; the phase, the scores, the serials and the warnings stay as they were,
// and the fighters move only back to their marks, when a break ends: then it returns true.
bool advance_stopped(Match& m, double dt);
// A fighter's technique already resolved runs on; the fighter stands when it is over.
void advance_resolved(FighterState& f, double dt);
// The two halves of advance_stopped in a break (a bout being fought that the referee does
// not hold): count_break finishes the fighters' resolved techniques and counts the break
// down, true when it ran out; restart_after_break then puts the fighters back on their marks.
// Inline: most steps of a break are this countdown.
inline bool count_break(Match& m, double dt) {
    if (m.player.active) advance_resolved(m.player, dt);
    if (m.cpu.active) advance_resolved(m.cpu, dt);
    m.break_left = std::max(m.break_left - dt, 0.0);
    return m.break_left == 0.0;
}
void restart_after_break(Match& m);
// A step of live play (play_live holds on entry): the clock, the fighters, the CPU and every
// exchange. A step that decides the bout leaves the phase at PhaseDecided. `shown`: what the
// art contact test reads beside the Match.
void advance_live(Match& m, double dt, const HeldInput& held, const DisplayCounters& shown);
void reset_to_marks(Match& m);
void update_timers(FighterState& f, double dt);
// Inline: the step and the snapshot read these several times each.
// The progress the running technique has (or had) at t seconds into it.
inline double technique_progress_at(const FighterState& f, double t) {
    const double p = f.prep, e = f.exec, r = f.recovery;
    double v;
    if (t < p) v = 0.2 * t / p;
    else if (t < p + e) v = 0.2 + 0.5 * (t - p) / e;
    else v = 0.7 + 0.3 * (t - p - e) / r;
    // A zero-length phase divides to NaN; clamp keeps NaN, so settle it explicitly.
    if (std::isnan(v)) v = 1.0;
    return std::clamp(v, 0.0, 1.0);
}
inline double technique_progress(const FighterState& f) { return technique_progress_at(f, f.elapsed); }
inline double stamina_ratio(const FighterState& f) {
    if (f.stamina_max <= 0.0) return 0.0;
    return std::clamp(f.stamina / f.stamina_max, 0.0, 1.0);
}
inline double stamina_factor(const FighterState& f) { return 0.6 + 0.4 * stamina_ratio(f); }
double min_gap(const Match& m);

} // namespace Zelkor
