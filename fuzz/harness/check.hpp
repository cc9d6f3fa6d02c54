#pragma once
// A broken property ends the case through one handler: the fuzz targets abort (libFuzzer
// then keeps the input), the replay tests turn it into a test failure.
#include <sstream>
#include <string>

namespace Zelkor::fuzz {

using FailureHandler = void (*)(const std::string& what);
// Default: print and abort.
void set_failure_handler(FailureHandler h);
[[noreturn]] void fail(const std::string& what);

} // namespace Zelkor::fuzz

#define ZF_CHECK(cond, msg)                                                     \
    do {                                                                        \
        if (!(cond)) {                                                          \
            std::ostringstream zf_os_;                                          \
            zf_os_ << __FILE__ << ":" << __LINE__ << ": " #cond ": " << msg;    \
            ::Zelkor::fuzz::fail(zf_os_.str());                                 \
        }                                                                       \
    } while (0)
