#pragma once
// ZELKOR_ASSERT(condition, "what it means"): a precondition or invariant of the rules. Checked in
// debug builds and wherever ZELKOR_ASSERTIONS is defined (the sanitizer and fuzz builds); a
// failure names the place and aborts. In Release the condition is compiled but never run.
#include <cstdio>
#include <cstdlib>

#if !defined(NDEBUG) && !defined(ZELKOR_ASSERTIONS)
#define ZELKOR_ASSERTIONS 1
#endif

namespace Zelkor::detail {
[[noreturn]] inline void assertion_failed(const char* condition, const char* meaning, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: assertion failed: %s (%s)\n", file, line, condition, meaning);
    std::fflush(stderr);
    std::abort();
}
}  // namespace Zelkor::detail

#ifdef ZELKOR_ASSERTIONS
#define ZELKOR_ASSERT(condition, meaning) \
    ((condition) ? static_cast<void>(0) : ::Zelkor::detail::assertion_failed(#condition, meaning, __FILE__, __LINE__))
#else
// sizeof keeps the condition compiling (and its names used) without evaluating it.
#define ZELKOR_ASSERT(condition, meaning) static_cast<void>(sizeof(!(condition)))
#endif
