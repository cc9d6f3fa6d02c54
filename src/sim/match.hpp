#pragma once
// The whole state of one session's bout and game mode. A Match is a value: copying it is
// a saved state. Its two callables are plain function pointers with a context pointer
// that the owning session rebinds when it is copied.
#include <array>
#include <cstdint>
#include <vector>

#include "data/types.hpp"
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
};

// Heights: a guard covers one (0 none, 1 body, 2 head), a technique aims at one (legs: the
// sweep). A guard blocks what is aimed at its own height.
enum Height : int32_t {
    HeightNone = 0,
    HeightBody = 1,
    HeightHead = 2,
    HeightLegs = 3,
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
inline constexpr double kBreakSeconds = 1.8;
inline constexpr double kBoutSeconds = 30.0;
inline constexpr double kStepSeconds = 1.0 / 60.0;
// Campaign stages run 0..6; the last one is the sensei challenge.
inline constexpr int32_t kSenseiStage = 6;

struct FighterState {
    int32_t warnings = 0;
    double x = 0.0;
    int32_t power = 10;
    double reach_scale = 1.0;
    double speed_scale = 1.0;
    double stamina = 100.0;
    double stamina_max = 100.0;
    double body_scale = 1.0;
    double getup_time = 1.25;
    double getup_base = 1.25;
    double prep = 0.12;
    double exec = 0.22;
    double recovery = 0.32;
    double reach = 110.0;
    double elapsed = 0.0;
    double progress = 0.0;
    bool active = false;
    bool resolved = false;
    bool right_lead = false;
    bool lead_hand = false;
    int32_t queued = -1;
    int32_t combo_points = 0;
    int32_t combo_move = -1;
    bool combo = false;
    int32_t score = 0;
    int32_t ippons = 0;
    int32_t wazaris = 0;
    int32_t guard = 0;
    double down = 0.0;
    double busy = 0.0;
    double pose_timer = 0.0;
    int32_t pose = -1;
    int32_t hit_serial = 0;
    bool ground = false;
    int32_t attack = -1;
};

struct Ruling {
    bool scorer_is_player = false;
    int32_t move = 0;
    int32_t points = 0;
    bool bonus = false;
    bool published = false;
};

struct HeldInput {
    bool left = false;
    bool right = false;
    bool head = false;
    bool body = false;
};

struct BracketBout {
    int32_t aka = -1;
    int32_t ao = -1;
    int32_t winner = -1;
};

// The random source: one draw per call, uniform in [0, 1).
struct RandomSource {
    double (*draw)(void* ctx) = nullptr;
    void* ctx = nullptr;
};

// The art contact test; empty means the reach test alone decides.
struct ContactTest {
    bool (*test)(const void* ctx, bool is_player, int32_t move) = nullptr;
    const void* ctx = nullptr;
    explicit operator bool() const { return test != nullptr; }
};

struct Match {
    FighterState player;
    FighterState cpu;
    TimingTable timings{};
    ContactTest contact_test;
    double cpu_speed_scale = 1.0;
    double cpu_interval_scale = 1.0;
    bool cpu_guard_holds = false;
    bool player_right_lead = false;
    BoutStatsMap bout_stats;
    std::array<BracketBout, 7> bracket{};
    int32_t bracket_fighter = 0;
    int32_t bracket_round = 0;
    int32_t bracket_match = 0;
    int32_t fighter = 10;
    bool arcade = false;
    int32_t campaign_level = 0;
    int32_t unlocked_level = 0;
    int32_t player_round_wins = 0;
    int32_t sensei_round_wins = 0;
    bool player_aka = true;
    int32_t phase = PhaseSelection;
    int32_t winner = kNobody;
    int32_t round = 1;
    int32_t opponent = 0;
    int64_t run_score = 0;
    double remaining = kBoutSeconds;
    double break_left = 0.0;  // `break` in the rules; a keyword in C++
    double player_prep_left = 0.0;
    std::vector<Ruling> rulings;
    int32_t senshu = kNobody;
    bool senshu_lost = false;
    bool ato_shibaraku = false;
    bool senshu_revoked = false;
    bool senshu_pending = false;
    bool senshu_shown = false;
    bool simultaneous = false;
    bool recorded_referee = false;
    bool referee_hold = false;
    bool judge_signals_shown = false;
    uint32_t warning_serial = 0;
    bool warning_player = false;
    ShortText warning_reason;
    int32_t cpu_tell = -1;
    double cpu_prep_left = 0.0;
    int32_t signal_points = 0;
    bool signal_aka = true;
    uint32_t strike_serial = 0;
    int32_t strike_outcome = 0;
    ShortText announcement{"CHOOSE YOUR FIGHTER"};
    ShortText cue{"Left/right: choose avatar. Enter: enter tournament."};
    RandomSource random;
    double cpu_attack_timer = 0.0;
    double cpu_approach_timer = 0.7;
    double cpu_guard_timer = 0.0;
    bool cpu_close_in = false;

    // Builds a record as a new Match is built: defaults, the default timing table, one
    // draw for the provisional opponent, configure_fighters, reset_to_marks.
    explicit Match(RandomSource source);

    double draw() { return random.draw(random.ctx); }
};

// The LCG of the session's stream: state x 1664525 + 1013904223 (mod 2^32), returns
// the new state x 2^-32. `ctx` points at a uint32_t.
double lcg_draw(void* ctx);

// Side accessors keep routines taking `is_player` free of if/else copies.
inline FighterState& side(Match& m, bool is_player) { return is_player ? m.player : m.cpu; }
inline const FighterState& side(const Match& m, bool is_player) { return is_player ? m.player : m.cpu; }
inline FighterState& other(Match& m, bool is_player) { return is_player ? m.cpu : m.player; }
inline const FighterState& other(const Match& m, bool is_player) { return is_player ? m.cpu : m.player; }
// The fighter id of a side: `fighter` for the player, `opponent` for the CPU.
inline int32_t side_id(const Match& m, bool is_player) { return is_player ? m.fighter : m.opponent; }
// True when that side fights as Aka (red).
inline bool side_is_aka(const Match& m, bool is_player) { return is_player == m.player_aka; }
// The campaign's last stage: a best-of-three against the Sensei.
inline bool is_sensei_stage(const Match& m) { return !m.arcade && m.campaign_level == kSenseiStage; }

// ---- Step loop (step.cpp)
void advance_bout(Match& m, double dt, const HeldInput& held);
void reset_to_marks(Match& m);
void update_timers(FighterState& f, double dt);
void advance_resolved(FighterState& f, double dt);
double technique_progress(const FighterState& f);
double stamina_ratio(const FighterState& f);
double stamina_factor(const FighterState& f);
double min_gap(const Match& m);

} // namespace Zelkor
