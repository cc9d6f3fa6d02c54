#pragma once
#include <cstdint>

#include "data/types.hpp"

namespace Zelkor {

struct Match;

const TimingTable& default_timings();
const TimingTable& builtin_timings();
TimingRow scaled_timing(const Match& m, int32_t fighter, int32_t move);

} // namespace Zelkor
