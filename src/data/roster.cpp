#include "data/roster.hpp"
#include "sim/match.hpp"
namespace Zelkor {
namespace { const RosterEntry kStub{"11", "Stub", "E0B799", "735A3D", 0.83f, 15.0f, false, false, false, 10, 10, 9, 10, 8, 10, "USA", 0, -1}; }
const RosterEntry& roster_row(int32_t) { return kStub; }
std::string_view fighter_key(int32_t) { return "Stub"; }
bool is_playable(int32_t f) { for (int32_t p : kPlayable) if (p == f) return true; return false; }
bool has_own_art(int32_t f) { for (int32_t p : kArtSlots) if (p == f) return true; return false; }
RosterEntry fighter_profile(const Match&, int32_t f) { return roster_row(f); }
int32_t art_slot(int32_t f) { for (int i = 0; i < 13; ++i) if (kArtSlots[i] == f) return i; return (f >= 13 && f <= 37) ? 0 : -1; }
void write_catalog(ValueWriter&) {}
} // namespace Zelkor
