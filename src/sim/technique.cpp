#include "sim/technique.hpp"
#include "host/session.hpp"
namespace Zelkor {
std::string_view move_display_name(int32_t) { return {}; }
void start_technique(Match&, bool, int32_t, bool) {}
void start_combination(Match&, bool, bool) {}
void step_fighter(Match&, bool) {}
void GameSession::submit_action(int32_t) {}
void GameSession::set_held(bool l, bool r, bool h, bool b) { held_left = l; held_right = r; held_head = h; held_body = b; }
} // namespace Zelkor
