#pragma once
#include <cstddef>
#include <cstdint>

#include "data/types.hpp"

namespace Zelkor {

struct RosterEntry;

const TimingTable& default_timings();
const TimingTable& builtin_timings();

// Which timing table a Match reads: the default one (a Match not yet set up), the built-in
// one, or the one a document loaded into it. A name, so the Match's state holds no pointer.
enum class TimingTableId : uint8_t { Default = 0, BuiltIn = 1, Loaded = 2 };

// The fighter's row of `table` for a move, re-based from the roster row's speed and range to
// those of `profile` (fighter_profile of the same fighter). An unknown move has a zero row.
TimingRow scaled_timing(const TimingTable& table, int32_t fighter, const RosterEntry& profile, int32_t move);
// The factor scaled_timing puts on every reach of the fighter: the profile's range over the
// roster row's.
double reach_factor(int32_t fighter, const RosterEntry& profile);

} // namespace Zelkor
