#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "data/types.hpp"
#include "data/value.hpp"

namespace Zelkor {

// Why a loader refused a document: the entry and key at fault and the rule they break. The
// script methods answer only false; the tools show this.
struct Refusal {
    std::string_view list;  // "rows" or "fighters" when one of their entries is at fault
    int64_t entry = -1;     // its index from 0; -1: the document itself
    std::string field;      // the key at fault, dotted when nested; empty: the entry as a whole
    std::string why;
    // "rows[265].preparation: 0.029, must be from 0.03 to 2 (Ryan Sweep)"
    std::string text() const;
};

// Both validate the whole document first and change nothing when they return false; `why`,
// when given, then says what was wrong (the first fault met, in document order).
bool load_timings(TimingTable& timings, const Value& document, Refusal* why = nullptr);
bool stage_bout_stats(BoutStatsMap& staged, const Value& response, Refusal* why = nullptr);
// Refusal::text() of the loader's judgement of a document; empty when it is accepted.
std::string timings_refusal(const Value& document);
std::string bout_stats_refusal(const Value& response);

// What a loader reads of its document, so that an importer can copy that much and no more:
// keys not named here are never looked at, and an Array whose size alone breaks a rule can be
// handed over as Value::Kind::Other (the loader refuses it just the same).
struct DocumentShape {
    enum class Read : uint8_t {
        Scalar,  // as a number or a name: a container here is refused whatever it holds
        Text,    // converted to a String, contents and all
        Array,
        Dict,
    };
    struct Field {
        std::string_view key;
        const DocumentShape* shape;
    };
    Read read = Read::Scalar;
    size_t min_items = 0;  // Array: any other size cannot be valid
    size_t max_items = SIZE_MAX;
    const DocumentShape* item = nullptr;  // Array
    std::span<const Field> fields;        // Dict
};

const DocumentShape& timing_document_shape();
const DocumentShape& bout_stats_shape();

} // namespace Zelkor
