/*
 * Sends each failure to one process-wide handler; if none is set, or it returns, the message is
 * printed and the process aborts.
 */
#include "check.hpp"

#include <cstdio>
#include <cstdlib>

namespace Zelkor::fuzz {
namespace {
FailureHandler g_handler = nullptr;
}

void set_failure_handler(FailureHandler h) { g_handler = h; }

void fail(const std::string& what) {
    if (g_handler != nullptr) g_handler(what);  // may throw to its test
    std::fprintf(stderr, "PROPERTY BROKEN: %s\n", what.c_str());
    std::abort();
}

} // namespace Zelkor::fuzz
