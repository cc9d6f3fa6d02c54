#include "sim/scoring.hpp"
namespace Zelkor {
int64_t run_points(int32_t, int32_t, bool) { return 0; }
void award_points(Match&, bool, int32_t, int32_t, bool) {}
void flush_combination(Match&, bool) {}
void give_penalty(Match&, bool, std::string_view) {}
FighterState published_view(const Match& m, bool is_player) { return side(m, is_player); }
} // namespace Zelkor
