#include "data/timing.hpp"
#include "sim/match.hpp"
namespace Zelkor {
namespace { TimingTable make() { TimingTable t{}; for (auto& r : t) r = {0.12, 0.22, 0.32, 110}; return t; } }
const TimingTable& default_timings() { static const TimingTable t = make(); return t; }
const TimingTable& builtin_timings() { return default_timings(); }
TimingRow scaled_timing(const Match& m, int32_t fighter, int32_t move) { int32_t b = (fighter >= 0 && fighter < kFighterCount) ? fighter : 10; return m.timings[b * kMoveCount + move]; }
} // namespace Zelkor
