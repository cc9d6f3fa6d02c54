#include "sim/contact.hpp"
namespace Zelkor {
void resolve_strike(Match&, bool, int32_t, bool) {}
StrikeResult evaluate_strike(FighterState&, FighterState&, int32_t, bool) { return {}; }
bool simultaneous_exchange(Match&) { return false; }
} // namespace Zelkor
