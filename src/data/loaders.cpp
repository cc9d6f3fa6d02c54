#include "data/loaders.hpp"
namespace Zelkor {
bool load_timings(TimingTable&, const Value&) { return false; }
bool stage_bout_stats(BoutStatsMap&, const Value&) { return false; }
} // namespace Zelkor
