#include "modes/modes.hpp"
#include "host/session.hpp"
#include "data/timing.hpp"
namespace Zelkor {
void start_bout(Match& m) { m.remaining = kBoutSeconds; m.break_left = 0; m.phase = PhaseFighting; m.winner = 0; m.referee_hold = m.recorded_referee; reset_to_marks(m); }
void configure_fighters(Match&) {}
} // namespace Zelkor
