#pragma once
// The two loader properties: nothing changes unless the loader accepts, and an accepted
// document installs exactly what it names. The expected outcome is derived here from the
// document, without the loaders' code.
#include <cstddef>
#include <cstdint>

#include "data/types.hpp"
#include "data/value.hpp"

namespace Zelkor::fuzz {

// True when the document must be accepted; `out` then holds the table it must install.
bool expect_timings(const Value& doc, TimingTable& out);
// True when the response must be accepted; `out` then holds the map it must stage.
bool expect_stats(const Value& doc, BoutStatsMap& out);

// One fuzz case each (the libFuzzer targets and the corpus replay call these).
void run_timings_case(const uint8_t* data, size_t size);
void run_stats_case(const uint8_t* data, size_t size);

// Runs the loader on `doc` from `before` and checks both properties.
void check_timings(const Value& doc, const TimingTable& before);
void check_stats(const Value& doc, const BoutStatsMap& before);

} // namespace Zelkor::fuzz
