#pragma once
// JSON documents in: parsed with nlohmann/json and turned into the Value the engine would
// hand the loaders after parsing the same text (ints stay ints, keys keep their order).
#include <string>
#include <string_view>

#include "data/value.hpp"

namespace Zelkor::Cli {

// Documents nested deeper than this are refused rather than walked without bound.
inline constexpr int kMaxJsonDepth = 512;

// Larger documents are refused unread: parsed, a document takes up to about 80 times its size;
// one the loaders accept stays far below this (2048 statistics entries fit in well under 1 MiB).
inline constexpr size_t kMaxJsonBytes = size_t{4} << 20;

// Parses one whole JSON text. On failure returns false, leaves `out` alone and says why
// in `error`.
bool parse_json(std::string_view text, Value& out, std::string& error);

} // namespace Zelkor::Cli
