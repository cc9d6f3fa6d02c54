#pragma once
// Small builders for script values in tests, and a reader for JSON files that hands numbers
// over as a parsed document would: integers stay ints, anything with a fraction is a float.
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "data/value.hpp"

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

inline Value from_json(const nlohmann::ordered_json& j) {
    using T = nlohmann::ordered_json::value_t;
    switch (j.type()) {
    case T::boolean: return Value::boolean(j.get<bool>());
    case T::number_integer: return Value::integer(j.get<int64_t>());
    case T::number_unsigned: return Value::integer(static_cast<int64_t>(j.get<uint64_t>()));
    case T::number_float: return Value::real(j.get<double>());
    case T::string: return Value::string(j.get<std::string>());
    case T::array: {
        Value a = Value::array();
        for (const auto& e : j) a.items.push_back(from_json(e));
        return a;
    }
    case T::object: {
        Value d = Value::dict();
        for (auto it = j.begin(); it != j.end(); ++it) d.set(it.key(), from_json(it.value()));
        return d;
    }
    default: return Value::nil();
    }
}

inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline std::string example_path(const char* name) {
    return std::string(ZELKOR_SOURCE_DIR) + "/examples/" + name;
}

// nlohmann's default object sorts keys; ordered_json keeps the document's order.
inline Value read_example(const char* name) {
    return from_json(nlohmann::ordered_json::parse(read_text(example_path(name))));
}

} // namespace Zelkor::test
