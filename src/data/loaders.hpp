#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "data/types.hpp"
#include "data/value.hpp"

namespace Zelkor {

// Both validate the whole document first and change nothing when they return false.
bool load_timings(TimingTable& timings, const Value& document);
bool stage_bout_stats(BoutStatsMap& staged, const Value& response);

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
