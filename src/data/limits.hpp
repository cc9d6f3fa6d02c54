#pragma once
// How large a document handed to the loaders may be, for every reader of one: zelkor-sim's
// JSON input and the binding's import of an engine Dictionary apply the same numbers, so a
// document one of them takes in means the same to the other.
#include <cstddef>
#include <cstdint>

namespace Zelkor {

// A document's JSON text, as zelkor-sim reads it.
inline constexpr size_t kMaxDocumentBytes = size_t{4} << 20;

// Levels of nesting, the document itself being level 0: a value on level 512 or deeper
// refuses the document.
inline constexpr int kMaxDocumentDepth = 512;

// Values the import looks at in one document: Array items and Dictionary keys, a shared
// container counted each time it is reached. No JSON text within kMaxDocumentBytes holds more
// (a value takes at least two bytes, its separator included), so only a document a script
// built itself, sharing containers or larger than any file zelkor-sim reads, can exceed it.
inline constexpr int64_t kMaxDocumentValues = int64_t{1} << 21;
static_assert(kMaxDocumentValues >= static_cast<int64_t>(kMaxDocumentBytes / 2));

// The UTF-8 bytes of all keys of one statistics response together, each as the text it is
// compared in (a container's printed form), where every Array or Dictionary inside a key
// counts kKeyContainerCost bytes more and every text inside one kKeyTextCost more: reading one
// from the engine costs about what printing that many bytes does, so the limit bounds the
// work of taking the keys in, whatever they hold. More refuses the response. A key Array of
// 2^20 zeros prints to 5 MiB.
inline constexpr size_t kMaxKeyTextBytes = size_t{8} << 20;
inline constexpr size_t kKeyContainerCost = 32;
inline constexpr size_t kKeyTextCost = 16;

}  // namespace Zelkor
