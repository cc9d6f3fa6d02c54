#include "data/value.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace Zelkor {

// Where the engine's exact behaviour is not known to us, the choice made here is noted at
// the routine. What matters to the loaders is that numbers read as the engine reads them
// for ordinary input, and that nothing but text ever converts to a fighter key.

void Value::set(std::string_view key, Value v) {
    if (kind != Kind::Dict) return;
    for (auto& e : entries) {
        if (e.first.kind == Kind::String && e.first.s == key) {
            e.second = std::move(v);
            return;
        }
    }
    entries.emplace_back(Value::string(std::string(key)), std::move(v));
}

const Value* Value::find(std::string_view key) const {
    if (kind != Kind::Dict) return nullptr;
    for (const auto& e : entries) {
        if (e.first.kind == Kind::String && e.first.s == key) return &e.second;
    }
    return nullptr;
}

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Moves `i` past leading blanks and one sign; true for a minus.
bool skip_blanks_and_sign(std::string_view s, size_t& i) {
    while (i < s.size() && is_space(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    return negative;
}

// A leading decimal number: optional blanks, sign, digits with at most one point (at least
// one digit), then an exponent only when it has digits. Anything else reads as 0. The
// engine's own reader may differ in the last bit for long mantissas or huge exponents, and
// its handling of "inf"/"nan" words is unknown; we round correctly and accept no words.
double text_to_float(std::string_view s) {
    size_t i = 0;
    const bool negative = skip_blanks_and_sign(s, i);
    std::string digits;  // canonical form handed to the correctly rounding parser
    size_t int_digits = 0;
    size_t frac_digits = 0;
    while (i < s.size() && is_digit(s[i])) { digits += s[i++]; ++int_digits; }
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (int_digits == 0) digits += '0';
        digits += '.';
        while (i < s.size() && is_digit(s[i])) { digits += s[i++]; ++frac_digits; }
        if (frac_digits == 0) digits += '0';
    }
    if (int_digits == 0 && frac_digits == 0) return 0.0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        bool exp_negative = false;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) { exp_negative = s[j] == '-'; ++j; }
        if (j < s.size() && is_digit(s[j])) {
            // Exponents beyond any double's range are capped: the value is 0 or infinite anyway.
            int64_t e = 0;
            while (j < s.size() && is_digit(s[j])) {
                if (e < 100000) e = e * 10 + (s[j] - '0');
                ++j;
            }
            digits += exp_negative ? "e-" : "e";
            digits += std::to_string(e);
        }
    }
    double v = 0.0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (r.ec == std::errc::result_out_of_range) {
        // Too small or too large: decide by the first significant digit's decimal position.
        int64_t magnitude = 0;
        const size_t e_at = digits.find('e');
        const std::string_view mant = std::string_view(digits).substr(0, e_at);
        const size_t point = mant.find('.');
        const size_t first = mant.find_first_of("123456789");
        if (first != std::string_view::npos) {
            const int64_t point_at = point == std::string_view::npos ? int64_t(mant.size()) : int64_t(point);
            magnitude = point_at - int64_t(first);
            if (int64_t(first) > point_at) magnitude += 1;
        }
        if (e_at != std::string::npos) {
            const std::string_view ex = std::string_view(digits).substr(e_at + 1);
            int64_t e = 0;
            std::from_chars(ex.data() + (ex.starts_with('-') ? 1 : 0), ex.data() + ex.size(), e);
            magnitude += ex.starts_with('-') ? -e : e;
        }
        v = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (r.ec != std::errc()) {
        v = 0.0;
    }
    return negative ? -v : v;
}

// An integer prefix: optional blanks, sign, digits; it ends at the first other character
// (the engine's treatment of text after the digits is unknown to us). Beyond 64 bits the
// value saturates, as the engine reports and clamps.
int64_t text_to_int(std::string_view s) {
    size_t i = 0;
    const bool negative = skip_blanks_and_sign(s, i);
    // Accumulate as a negative number so that INT64_MIN itself is representable.
    int64_t acc = 0;
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    while (i < s.size() && is_digit(s[i])) {
        const int d = s[i] - '0';
        if (acc < (kMin + d) / 10) {
            return negative ? kMin : std::numeric_limits<int64_t>::max();
        }
        acc = acc * 10 - d;
        ++i;
    }
    if (negative) return acc;
    return acc == kMin ? std::numeric_limits<int64_t>::max() : -acc;
}

// Floats print with up to 14 significant digits and keep a ".0" when whole, as the engine
// shows them; the exact digit count only matters for display, never for a key.
std::string float_to_text(double f) {
    if (std::isnan(f)) return "nan";
    if (std::isinf(f)) return f < 0 ? "-inf" : "inf";
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::general, 14);
    std::string out(buf, r.ptr);
    if (out.find_first_of(".e") == std::string::npos) out += ".0";
    return out;
}

std::string scalar_to_text(const Value& v) {
    switch (v.kind) {
    case Value::Kind::Nil: return "<null>";
    case Value::Kind::Bool: return v.b ? "true" : "false";
    case Value::Kind::Int: return std::to_string(v.i);
    case Value::Kind::Float: return float_to_text(v.f);
    case Value::Kind::String: return v.s;
    case Value::Kind::Other: return "<object>";
    case Value::Kind::Array:
    case Value::Kind::Dict: break;
    }
    return std::string();
}

} // namespace

double value_to_float(const Value& v) {
    switch (v.kind) {
    case Value::Kind::Bool: return v.b ? 1.0 : 0.0;
    case Value::Kind::Int: return static_cast<double>(v.i);
    case Value::Kind::Float: return v.f;
    case Value::Kind::String: return text_to_float(v.s);
    default: return 0.0;
    }
}

int64_t value_to_int(const Value& v) {
    switch (v.kind) {
    case Value::Kind::Bool: return v.b ? 1 : 0;
    case Value::Kind::Int: return v.i;
    case Value::Kind::Float:
        // The engine casts in C++; on x86-64 that is cvttsd2si, which gives INT64_MIN for
        // NaN and anything outside the range. Spelled out here so that it is not UB.
        if (v.f >= -9223372036854775808.0 && v.f < 9223372036854775808.0) {
            return static_cast<int64_t>(v.f);
        }
        return std::numeric_limits<int64_t>::min();
    case Value::Kind::String: return text_to_int(v.s);
    default: return 0;
    }
}

// Arrays and dictionaries print in brackets, "[a, b]" and "{k: v}". Walked with an explicit
// stack so that any depth of nesting is safe.
std::string value_to_string(const Value& v) {
    if (v.kind != Value::Kind::Array && v.kind != Value::Kind::Dict) return scalar_to_text(v);
    struct Frame {
        const Value* container;
        size_t next;
    };
    std::vector<Frame> stack;
    std::string out;
    auto open = [&](const Value& c) {
        out += c.kind == Value::Kind::Array ? '[' : '{';
        stack.push_back({&c, 0});
    };
    auto emit = [&](const Value& item) {
        if (item.kind == Value::Kind::Array || item.kind == Value::Kind::Dict) {
            open(item);
        } else {
            out += scalar_to_text(item);
        }
    };
    open(v);
    while (!stack.empty()) {
        Frame& top = stack.back();
        const Value& c = *top.container;
        const bool is_array = c.kind == Value::Kind::Array;
        const size_t count = is_array ? c.items.size() : c.entries.size();
        if (top.next >= count) {
            out += is_array ? ']' : '}';
            stack.pop_back();
            continue;
        }
        const size_t at = top.next++;
        if (at > 0) out += ", ";
        if (is_array) {
            emit(c.items[at]);  // may grow the stack; `top` is not used after this
        } else {
            const auto& e = c.entries[at];
            // Keys are texts or scalars in practice; a container key prints as brackets only.
            if (e.first.kind == Value::Kind::Array) out += "[...]";
            else if (e.first.kind == Value::Kind::Dict) out += "{...}";
            else out += scalar_to_text(e.first);
            out += ": ";
            emit(e.second);
        }
    }
    return out;
}

} // namespace Zelkor
