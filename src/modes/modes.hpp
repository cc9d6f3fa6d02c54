#pragma once
#include <array>
#include <cstdint>

#include "sim/match.hpp"

namespace Zelkor {

class ValueWriter;

// ---- Bout set-up (setup.cpp); set_up_match lives on GameSession (it replaces the Match)
void start_bout(Match& m);
void configure_fighters(Match& m);

// ---- Tournament bracket (bracket.cpp)
void build_bracket(Match& m, int32_t fighter, int32_t tier);
void enter_series(Match& m);
struct BracketSide {
    int32_t opponent;
    bool player_is_aka;
};
BracketSide bracket_opponent(const Match& m);
// The series' opponent and the player's side: the Sensei with the player as Ao at the
// sensei stage, else the other entrant of the player's bracket bout.
void seat_series_opponent(Match& m);
void advance_bracket(Match& m, bool player_won);
void move_to_next_bracket_bout(Match& m);
int32_t next_opponent(const Match& m);
std::array<int32_t, 4> medalists(const Match& m);

// ---- Campaign (campaign.cpp)
struct Stage {
    const char* name;
    const char* city;
};
inline constexpr std::array<Stage, 7> kStages = {{
    {"Dojo Tournament", "Amelia Island"},
    {"Seaside Karate Classic", "Amelia Island"},
    {"US Open", "USA"},
    {"National Championship", "USA"},
    {"Pan American Games", "Sao Paulo, Brazil"},
    {"World Championship", "Cairo, Egypt"},
    {"Sensei Challenge", "Traditional dojo"},
}};
bool campaign_available(int32_t level);
void write_campaign_stages(ValueWriter& w);

} // namespace Zelkor
