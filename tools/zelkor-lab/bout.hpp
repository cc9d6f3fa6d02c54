#pragma once
// Plays lab bouts: a policy against the CPU on one GameSession, an arcade bout from `reset`
// or a campaign series from `prepare_campaign`, recording each bout's result and strikes.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/types.hpp"
#include "data/value.hpp"
#include "policy.hpp"

namespace Zelkor {
struct Match;
}

namespace Zelkor::Lab {

inline constexpr int kTechniques = 6;  // BodyPunch..Sweep, then the ground punch
inline constexpr int kOutcomes = 5;    // missed, blocked, swept, scored, scored in a combination
inline constexpr std::array<const char*, kTechniques> kTechniqueNames = [] {
    std::array<const char*, kTechniques> a{};
    for (int t = 0; t < kTechniques; ++t) a[t] = kMoveNaming[t].column;
    return a;
}();
inline constexpr const char* kOutcomeNames[kOutcomes] = {"missed", "blocked", "swept", "scored", "combo"};

struct SideStrikes {
    std::array<std::array<int64_t, kOutcomes>, kTechniques> strikes{};  // [technique][outcome - 1]
    std::array<int64_t, kTechniques> points{};
};

// The stage a run plays: -1 the arcade, 0..6 a campaign stage.
struct BoutRecord {
    int32_t stage = -1;
    int32_t fighter = 0;
    int32_t opponent = 0;
    int64_t bout_seed = 0;
    int64_t winner = 0;
    int64_t player_score = 0;
    int64_t cpu_score = 0;
    int64_t steps = 0;
    int32_t series_bout = 0;
    SideStrikes player;
    SideStrikes cpu;
    int64_t player_warnings = 0;
    int64_t cpu_warnings = 0;
    std::string end;  // lead, time, senshu, ippons, wazaris, judges, penalties, unfinished
};

// What every bout of a run shares: the policy, and the documents handed to the session.
struct BoutSetup {
    std::string policy = "idle";
    const Value* timings = nullptr;  // handed to load_timings after each set-up
    const Value* stats = nullptr;    // staged with stage_bout_stats before it
    std::string timings_path;        // as they appear in a --script
    std::string stats_path;
};

// The zelkor-sim session script of the calls made, kept when asked for.
class ScriptLog final : public CallLog {
public:
    void line(const std::string& text);
    void submit_action(int32_t action) override;
    void set_held(bool left, bool right, bool head, bool body) override;
    void step();
    std::string text();
    // Steps logged so far.
    int64_t steps() const { return steps_; }

private:
    void flush_steps();
    std::string text_;
    int64_t pending_steps_ = 0;
    int64_t steps_ = 0;
};

class BoutRunner {
public:
    // One arcade bout: reset(fighter, seed, true, opponent), played to its decision.
    static BoutRecord arcade(const BoutSetup& setup, int32_t fighter, int32_t opponent, int32_t seed,
                             ScriptLog* log = nullptr);
    // One campaign series at `stage` (unlocked = stage, no carried score); every bout played,
    // up to and including bout `last_bout` (-1: all).
    static std::vector<BoutRecord> series(const BoutSetup& setup, int32_t fighter, int32_t stage,
                                          int32_t seed, int32_t last_bout = -1, ScriptLog* log = nullptr);
};

// Tells, across one step, which side's technique struck and what came of it, from the
// Match's strike serial and outcome, the techniques' states and the scores.
class StrikeWatch {
public:
    void before(const Match& m);
    void after(const Match& m, BoutRecord& rec) const;

    struct Pending {
        bool pending;  // a technique runs and has not been resolved
        int32_t attack;
        bool ground;
        double elapsed;
    };

private:
    Pending player_{}, cpu_{};
    uint32_t serial_ = 0;
    int64_t player_score_ = 0, cpu_score_ = 0;
};

// The finishing mix of the lab's seeds: every bit of `z` reaches every bit of the result.
inline uint64_t mix64(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The policy's own seed for one bout (apart from the session's stream).
uint64_t policy_seed(int64_t bout_seed, int32_t series_bout);

} // namespace Zelkor::Lab
