#pragma once
// Small builders for script values in tests, and a reader for JSON files that hands numbers
// over as a parsed document would: integers stay ints, anything with a fraction is a float.
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>


#include "data/roster.hpp"
#include "data/types.hpp"
#include "data/value.hpp"
#include "json_input.hpp"

namespace Zelkor::test {

inline Value dict(std::initializer_list<std::pair<const char*, Value>> kv) {
    Value d = Value::dict();
    for (const auto& [k, v] : kv) d.set(k, v);
    return d;
}

inline Value array(std::initializer_list<Value> items) {
    Value a = Value::array();
    for (const auto& v : items) a.items.push_back(v);
    return a;
}

inline Value str(const char* s) { return Value::string(s); }

inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline std::string example_path(const char* name) {
    return std::string(ZELKOR_SOURCE_DIR) + "/examples/" + name;
}

// Parsed the way zelkor-sim hands documents to the loaders.
inline Value read_example(const char* name) {
    Value v;
    std::string error;
    if (!Cli::parse_json(read_text(example_path(name)), v, error)) return Value::nil();
    return v;
}

using Zelkor::kMoveNames;

// A timing document naming every row of `t`.
inline Value timing_row(int32_t f, int32_t m, const TimingRow& r) {
    return dict({{"fighter", Value::string(std::string(fighter_key(f)))},
                 {"technique", str(kMoveNames[m])},
                 {"preparation", Value::real(r.preparation)},
                 {"execution", Value::real(r.execution)},
                 {"recovery", Value::real(r.recovery)},
                 {"maximumReachCm", Value::real(r.maximumReachCm)}});
}

inline Value timing_document(const TimingTable& t) {
    Value rows = Value::array();
    for (int32_t f = 0; f < kFighterCount; ++f) {
        for (int32_t m = 0; m < kMoveCount; ++m) rows.items.push_back(timing_row(f, m, t[f * kMoveCount + m]));
    }
    return dict({{"schemaVersion", Value::integer(1)}, {"rows", rows}});
}

} // namespace Zelkor::test
