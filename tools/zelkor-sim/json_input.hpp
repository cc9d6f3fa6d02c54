#pragma once
// JSON documents in: parsed with nlohmann/json and turned into the Value the engine would
// hand the loaders after parsing the same text (keys keep their order).
#include <cstdint>
#include <string>
#include <string_view>

#include "data/limits.hpp"
#include "data/value.hpp"

namespace Zelkor::Cli {

// Documents nested deeper than this are refused rather than walked without bound.
inline constexpr int kMaxJsonDepth = kMaxDocumentDepth;

// Larger documents are refused unread: parsed, a document takes up to about 80 times its size;
// one the loaders accept stays far below this (2048 statistics entries fit in well under 1 MiB).
inline constexpr size_t kMaxJsonBytes = kMaxDocumentBytes;

// How a document's numbers arrive. The game parses with JSON.parse_string, which makes every
// number a float read by the engine's own text-to-float (11 is 11.0, whose text is "11.0").
// A script that builds the Dictionary itself may hand over ints: KeepInts reads integers as
// ints (past the 64-bit range, correctly rounded floats) and the rest as correctly rounded floats.
enum class JsonNumbers : uint8_t { Floats, KeepInts };

// Parses one whole JSON text. On failure returns false, leaves `out` alone and says why
// in `error`.
bool parse_json(std::string_view text, Value& out, std::string& error,
                JsonNumbers numbers = JsonNumbers::Floats);

} // namespace Zelkor::Cli
