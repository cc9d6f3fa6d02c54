#pragma once
#include <cstddef>
#include <cstdint>

namespace Zelkor::fuzz {

// Runs the input as a sequence of the 17 script calls on one session, checking the bout's
// invariants after every call and every step; then replays it on a fresh session, without
// the copies the first run made of itself, and compares the two digests.
void run_session_case(const uint8_t* data, size_t size);

} // namespace Zelkor::fuzz
