#include "modes/modes.hpp"
namespace Zelkor {
void build_bracket(Match&, int32_t, int32_t) {}
void enter_series(Match&) {}
BracketSide bracket_opponent(const Match& m) { return {m.opponent, true}; }
void advance_bracket(Match&, bool) {}
void move_to_next_bracket_bout(Match&) {}
int32_t next_opponent(const Match& m) { return m.opponent; }
std::array<int32_t, 4> medalists(const Match&) { return {-1, -1, -1, -1}; }
} // namespace Zelkor
