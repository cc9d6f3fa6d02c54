#pragma once
// JSON documents in: parsed with nlohmann/json and turned into the Value the engine would
// hand the loaders after parsing the same text (ints stay ints, keys keep their order).
#include <string>
#include <string_view>

#include "data/value.hpp"

namespace Zelkor::Cli {

// Documents nested deeper than this are refused rather than walked without bound.
inline constexpr int kMaxJsonDepth = 512;

// Parses one whole JSON text. On failure returns false, leaves `out` alone and says why
// in `error`.
bool parse_json(std::string_view text, Value& out, std::string& error);

} // namespace Zelkor::Cli
