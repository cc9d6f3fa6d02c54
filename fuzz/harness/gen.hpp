#pragma once
// Script values built from fuzz bytes: free-form trees of every kind, the two real
// documents with one field changed at a time, and huge or deeply nested inputs.
#include <string_view>

#include "bytes.hpp"
#include "data/value.hpp"

namespace Zelkor::fuzz {

enum class DocKind { Timings, Stats };

// Any value, nested up to `depth` levels.
Value gen_value(Bytes& in, int depth);
Value gen_scalar(Bytes& in);
Value gen_number(Bytes& in);

// The built-in table as a document: 266 rows, every pair once.
Value builtin_timing_document();
// A valid statistics response naming a few built-in fighters (and maybe unknown keys).
Value valid_stats_response(Bytes& in);

// One change somewhere in the tree: a value replaced, a key removed, renamed or repeated,
// an item dropped, repeated or swapped, a number moved to a limit or across it.
void mutate(Value& doc, Bytes& in);

// The case's document. An input starting like JSON text is parsed as such (the seed
// corpus is the project's own documents); otherwise the first byte chooses free-form,
// near-valid or huge/deep.
Value gen_document(DocKind kind, const uint8_t* data, size_t size);

// Destroys a tree of any depth without recursing.
void dismantle(Value& v);

} // namespace Zelkor::fuzz
