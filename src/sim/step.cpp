#include <algorithm>
#include <cmath>
#include "sim/match.hpp"
#include "sim/cpu.hpp"
#include "data/timing.hpp"
#include "modes/modes.hpp"
namespace Zelkor {
double lcg_draw(void* ctx) { auto* s = static_cast<uint32_t*>(ctx); *s = *s * 1664525u + 1013904223u; return *s * 2.3283064365386963e-10; }
Match::Match(RandomSource source) : random(source) {
    timings = default_timings();
    if (random.draw) opponent = std::min(static_cast<int32_t>(draw() * 12), 11) + 1;
    configure_fighters(*this);
    reset_to_marks(*this);
}
void reset_to_marks(Match& m) { m.player.x = kPlayerMark; m.cpu.x = kCpuMark; reset_cpu_timers(m); }
void update_timers(FighterState&, double) {}
void advance_resolved(FighterState&, double) {}
double technique_progress(const FighterState&) { return 0; }
double stamina_ratio(const FighterState& f) { return f.stamina_max <= 0 ? 0.0 : std::clamp(f.stamina / f.stamina_max, 0.0, 1.0); }
double stamina_factor(const FighterState& f) { return 0.6 + 0.4 * stamina_ratio(f); }
double min_gap(const Match& m) { return (m.player.body_scale * 17 + m.cpu.body_scale * 17 + 8) / 1.4; }
void advance_bout(Match& m, double dt, const HeldInput&) { if (dt <= 0 || m.phase != PhaseFighting) return; m.remaining = std::max(m.remaining - dt, 0.0); }
} // namespace Zelkor
