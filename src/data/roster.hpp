#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "data/types.hpp"

namespace Zelkor {

class ValueWriter;

struct RosterEntry {
    const char* code;
    const char* name;
    const char* skin_color;
    const char* hair_color;
    float figure_scale;
    float figure_size;
    bool bald;
    bool ponytail;
    bool alt_look;
    int32_t power;
    int32_t mobility;
    int32_t technique;
    int32_t range;
    int32_t speed;
    int32_t stamina;
    const char* country;
    int32_t introduced_at;
    int32_t visual_base;
};

inline constexpr std::array<int32_t, 4> kPlayable = {10, 11, 12, 8};
inline constexpr std::array<int32_t, 13> kArtSlots = {10, 11, 12, 8, 0, 1, 2, 3, 4, 5, 6, 7, 9};

// The row an id reads: its own, or kDefaultFighter's for an id outside 0..37.
inline constexpr int32_t roster_index(int32_t fighter) {
    return (fighter >= 0 && fighter < kFighterCount) ? fighter : kDefaultFighter;
}
// The built-in row of roster_index(fighter).
const RosterEntry& roster_row(int32_t fighter);
// The display name with every space removed (the catalog's "key"); static storage.
std::string_view fighter_key(int32_t fighter);
bool is_playable(int32_t fighter);
// Occurs in kArtSlots itself (art of its own).
bool has_own_art(int32_t fighter);

// The built-in row with the attributes staged for the fighter, if any.
RosterEntry fighter_profile(const BoutStatsMap& staged, int32_t fighter);
int32_t art_slot(int32_t fighter);

void write_catalog(ValueWriter& w);

} // namespace Zelkor
