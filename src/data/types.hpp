#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Zelkor {

// Techniques; only 0..4 are started as techniques, 5 and 6 exist as timing rows.
enum Move : int32_t {
    NoMove = -1,  // no technique: an idle fighter's attack, pose, queued move or tell
    BodyPunch = 0,
    FacePunch = 1,
    BodyKick = 2,
    HeadKick = 3,
    Sweep = 4,
    GroundPunch = 5,
    GetUp = 6,
};
inline constexpr int kMoveCount = 7;
// Each move's names, indexed by Move.
struct MoveNaming {
    const char* id;      // the timing document and the tools: "BodyPunch"
    const char* column;  // the lab's columns: "body_punch"
    std::string_view shown;  // the cue: "Body punch"; empty for the moves never started
};
inline constexpr std::array<MoveNaming, kMoveCount> kMoveNaming = {{
    {"BodyPunch", "body_punch", "Body punch"},
    {"FacePunch", "head_punch", "Head punch"},
    {"BodyKick", "body_kick", "Body kick"},
    {"HeadKick", "head_kick", "Head kick"},
    {"Sweep", "sweep", "Sweep"},
    {"GroundPunch", "ground_punch", ""},
    {"GetUp", "get_up", ""},
}};
// The ids alone, indexed by Move.
inline constexpr std::array<const char*, kMoveCount> kMoveNames = [] {
    std::array<const char*, kMoveCount> a{};
    for (int m = 0; m < kMoveCount; ++m) a[m] = kMoveNaming[m].id;
    return a;
}();
inline constexpr int kFighterCount = 38;
// Roster rows with a part of their own.
inline constexpr int32_t kSensei = 0;             // the sensei challenge's opponent
inline constexpr int32_t kDefaultFighter = 10;    // a new session's player; the row an unknown id reads
inline constexpr int32_t kDefaultOpponent = 11;   // the arcade's opponent for kDefaultFighter
inline constexpr int32_t kSelectionOpponent = 8;  // shown on the selection screen
inline constexpr int32_t kPunchingStylist = 9;    // the built-in table's punching style
// Rows below this are figures of their own; the rest wear the art of their visual_base.
inline constexpr int32_t kOwnFigures = 13;
inline constexpr int kTimingRows = kFighterCount * kMoveCount;  // 266
// Where a fighter's move sits in a timing table (a roster row and a Move 0..6).
inline constexpr std::size_t timing_row(int32_t fighter, int32_t move) {
    return static_cast<std::size_t>(fighter * kMoveCount + move);
}

struct TimingRow {
    double preparation = 0.0;
    double execution = 0.0;
    double recovery = 0.0;
    double maximumReachCm = 0.0;
};
using TimingTable = std::array<TimingRow, kTimingRows>;

// Six attributes in attribute order: power, mobility, technique, range, speed, stamina.
struct BoutStats {
    int32_t power = 0;
    int32_t mobility = 0;
    int32_t technique = 0;
    int32_t range = 0;
    int32_t speed = 0;
    int32_t stamina = 0;
    friend bool operator==(const BoutStats&, const BoutStats&) = default;
};

// Map fighter id (0..37) -> BoutStats, iterated in id order. Fixed storage so that a
// Match stays a plain value without heap allocation.
struct BoutStatsMap {
    std::array<BoutStats, kFighterCount> stats{};
    std::array<bool, kFighterCount> present{};

    bool has(int32_t id) const { return id >= 0 && id < kFighterCount && present[id]; }
    const BoutStats* find(int32_t id) const { return has(id) ? &stats[id] : nullptr; }
    void set(int32_t id, const BoutStats& s) {
        if (id < 0 || id >= kFighterCount) return;
        stats[id] = s;
        present[id] = true;
    }
    void clear() { *this = BoutStatsMap{}; }
    bool empty() const {
        for (bool p : present) if (p) return false;
        return true;
    }
    // The entries present decide: an absent slot's numbers are never read (a restore leaves
    // whatever they were).
    friend bool operator==(const BoutStatsMap& a, const BoutStatsMap& b) {
        if (a.present != b.present) return false;
        for (std::size_t i = 0; i < a.stats.size(); ++i) {
            if (a.present[i] && !(a.stats[i] == b.stats[i])) return false;
        }
        return true;
    }
};

} // namespace Zelkor
