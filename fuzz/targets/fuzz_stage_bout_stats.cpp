/*
 * Passes each libFuzzer input to run_stats_case, then returns 0.
 */
#include <cstddef>
#include <cstdint>

#include "loader_cases.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Zelkor::fuzz::run_stats_case(data, size);
    return 0;
}
