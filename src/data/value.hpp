#pragma once
// The engine-free image of a script value handed to the loaders. The binding converts an
// engine Dictionary once into this; the CLI builds it from parsed JSON.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Zelkor {

struct Value {
    enum class Kind : uint8_t { Nil, Bool, Int, Float, String, Array, Dict, Other };

    Kind kind = Kind::Nil;
    bool b = false;
    int64_t i = 0;
    double f = 0.0;
    std::string s;                                  // String: UTF-8 bytes
    std::vector<Value> items;                       // Array
    std::vector<std::pair<Value, Value>> entries;   // Dict, insertion order

    // Declared here and defaulted below the class: clang with libstdc++ cannot build the
    // entries' pair while Value is still incomplete.
    Value();
    Value(const Value&);
    Value(Value&&) noexcept;
    Value& operator=(const Value&);
    Value& operator=(Value&&) noexcept;
    ~Value();

    static Value nil() { return {}; }
    static Value boolean(bool v) { Value x; x.kind = Kind::Bool; x.b = v; return x; }
    static Value integer(int64_t v) { Value x; x.kind = Kind::Int; x.i = v; return x; }
    static Value real(double v) { Value x; x.kind = Kind::Float; x.f = v; return x; }
    static Value string(std::string v) { Value x; x.kind = Kind::String; x.s = std::move(v); return x; }
    static Value array() { Value x; x.kind = Kind::Array; return x; }
    static Value dict() { Value x; x.kind = Kind::Dict; return x; }
    static Value other() { Value x; x.kind = Kind::Other; return x; }

    // Dictionary helpers (no-ops / null on other kinds).
    void set(std::string_view key, Value v);
    const Value* find(std::string_view key) const;
    bool has(std::string_view key) const { return find(key) != nullptr; }
};

inline Value::Value() = default;
inline Value::Value(const Value&) = default;
inline Value::Value(Value&&) noexcept = default;
inline Value& Value::operator=(const Value&) = default;
inline Value& Value::operator=(Value&&) noexcept = default;
inline Value::~Value() = default;

// The engine's conversions, with its semantics, as the loaders rely on them.
double value_to_float(const Value& v);
int64_t value_to_int(const Value& v);
// The engine's float-to-int conversion: truncation, and INT64_MIN where no int64 holds the value.
// The engine casts in C++; on x86-64 that is cvttsd2si, which gives INT64_MIN for NaN and
// anything outside the range. Spelled out here so that it is not UB.
inline int64_t float_to_int(double f) {
    if (f >= -9223372036854775808.0 && f < 9223372036854775808.0) return static_cast<int64_t>(f);
    return INT64_MIN;
}
// Printed by data/key_text's ContainerText, the one printer of a value's text.
std::string value_to_string(const Value& v);

// The two number texts the conversions above use: the engine's reading of a leading number
// (also how its JSON parser reads every number) and its printing of a float.
double text_to_float(std::string_view text);
std::string float_to_text(double f);
// The same text written from `at` on, returning its end: the longest is DBL_MAX's 309 digits,
// a sign and ".0", and nothing past at + kMaxFloatText changes.
inline constexpr size_t kMaxFloatText = 312;
char* write_float(char* at, double f);

// A text as it shows inside a container: quoted, with the engine's escapes. write_quoted
// writes quoted_size(text) bytes from `at` on and returns their end.
size_t quoted_size(std::string_view text);
char* write_quoted(char* at, std::string_view text);

} // namespace Zelkor
