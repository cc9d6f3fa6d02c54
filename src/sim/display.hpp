#pragma once
// Counters that only the drawn poses read: the step driver keeps them beside the Match for
// the art selection (hit flash, stance switch, walk cycle). Nothing in the bout reads them.
#include <array>
#include <cstdint>

namespace Zelkor {

// Index of a side in the per-fighter arrays: 0 player, 1 cpu.
inline constexpr int side_index(bool is_player) { return is_player ? 0 : 1; }

struct DisplayCounters {
    uint64_t fight_ticks = 0;                       // steps begun in phase 2 since the set-up; counts up
    std::array<uint64_t, 2> hit_flash_until{};      // fight_ticks up to which the hit pose shows
    std::array<uint32_t, 2> last_hit_serial{};      // the fighter's hit_serial as last seen by the step
    std::array<uint64_t, 2> stance_switch_until{};  // fight_ticks at which the stance-switch pose ends
    std::array<double, 2> walk_distance{};          // ring units walked forward this bout, signed
    std::array<bool, 2> moved{};                    // moved more than 0.0001 ring units in the last fight step
};

} // namespace Zelkor
