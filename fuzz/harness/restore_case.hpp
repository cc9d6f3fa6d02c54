#pragma once
#include <cstddef>
#include <cstdint>

namespace Zelkor::fuzz {

// The input as a saved state, or as changes to a real one (with its check value made good
// again, so that the changes reach the field checks). A refusal must leave the session as it
// was; an accepted state must save back to the same bytes and play on within the rules.
void run_restore_case(const uint8_t* data, size_t size);

} // namespace Zelkor::fuzz
