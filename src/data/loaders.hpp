#pragma once
#include "data/types.hpp"
#include "data/value.hpp"

namespace Zelkor {

// Both validate the whole document first and change nothing when they return false.
bool load_timings(TimingTable& timings, const Value& document);
bool stage_bout_stats(BoutStatsMap& staged, const Value& response);

} // namespace Zelkor
