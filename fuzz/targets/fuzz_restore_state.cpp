/*
 * Hands each libFuzzer input unchanged to the restore case, then returns 0.
 */
#include <cstddef>
#include <cstdint>

#include "restore_case.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Zelkor::fuzz::run_restore_case(data, size);
    return 0;
}
