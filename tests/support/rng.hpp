#pragma once
// Steering the session's stream in tests: the state whose next draw is exactly `r`.
#include <cstdint>

namespace Zelkor::testing {

inline uint32_t lcg_inverse_multiplier() {
    uint32_t a = 1664525u, x = 1;  // Newton iteration for a^-1 mod 2^32
    for (int i = 0; i < 5; ++i) x *= 2u - a * x;
    return x;
}

// r in [0, 1): the draw after this state returns floor(r * 2^32) * 2^-32.
inline uint32_t state_before_draw(double r) {
    const auto target = static_cast<uint32_t>(r * 4294967296.0);
    return (target - 1013904223u) * lcg_inverse_multiplier();
}

// Number of draws that lead from state `from` to state `to` (up to `limit`), or -1.
inline int draws_between(uint32_t from, uint32_t to, int limit = 1000) {
    for (int n = 0; n <= limit; ++n) {
        if (from == to) return n;
        from = from * 1664525u + 1013904223u;
    }
    return -1;
}

}  // namespace Zelkor::testing
