/*
 * Passes each libFuzzer input to run_session_case, then returns 0.
 */
#include <cstddef>
#include <cstdint>

#include "session_case.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Zelkor::fuzz::run_session_case(data, size);
    return 0;
}
