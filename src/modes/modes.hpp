#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "sim/match.hpp"

namespace Zelkor {

class ValueWriter;

// ---- Mode flow (flow.cpp). The session builds each new record and hands it to a set-up.
// The arcade opponent for the player's choice (-1: the default), or -1 when it is refused.
int32_t arcade_opponent(int32_t fighter, int32_t opponent);
bool campaign_choice_valid(int32_t fighter, int32_t level, int32_t unlocked);
struct ArcadeSetup {
    int32_t fighter;
    int32_t opponent;  // as arcade_opponent gave it
    bool aka;
    const BoutStatsMap* staged;
    bool art_contact;  // the art contact test decides with the reach
};
void set_up_arcade(Match& m, const ArcadeSetup& s);
struct CampaignSetup {
    int32_t fighter;
    int32_t level;
    int32_t unlocked;
    int64_t carried_score;
    const BoutStatsMap* staged;
    bool art_contact;
};
void set_up_campaign(Match& m, const CampaignSetup& s);
// After a step that decided the bout (PhaseDecided): the mode's counters and bracket, the phase
// that follows, the next stage opened by a won campaign, and the mode's line on the cue.
// Nothing otherwise.
void choose_what_follows(Match& m);
// That line, for the phase chosen: empty where the mode has none.
std::string_view mode_result_text(const Match& m);
// False (and nothing changed) unless a campaign series waits for its next bout.
bool start_campaign_bout(Match& m, const BoutStatsMap& staged);
void continue_campaign(Match& m);

// ---- Bout set-up (setup.cpp)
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
// The campaign's part of next_opponent.
int32_t campaign_next_opponent(const Match& m);
// The CPU of the next bout (the snapshot asks every frame): the arcade's own, the Sensei, or the
// other entrant of the bracket bout that follows; -1 off the bracket.
inline int32_t next_opponent(const Match& m) {
    return m.mode == Mode::Arcade ? m.opponent : campaign_next_opponent(m);
}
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
static_assert(kStages.size() == kSenseiStage + 1);
bool campaign_available(int32_t level);
void write_campaign_stages(ValueWriter& w);

} // namespace Zelkor
