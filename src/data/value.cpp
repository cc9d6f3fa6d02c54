#include "data/value.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <system_error>

namespace Zelkor {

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

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Text turns into numbers the way the engine's own String routines do it, step for step and
// with their rounding, so a document reads here exactly as it reads in the game.

// Only what stands before the first '.' counts: every digit there is taken in order and
// every other character skipped, except that a '-' met while the value is still 0 flips the
// sign. Past the 64-bit range the result saturates.
int64_t text_to_int(std::string_view s) {
    const size_t end = std::min(s.find('.'), s.size());
    uint64_t magnitude = 0;
    bool negative = false;
    for (size_t i = 0; i < end; ++i) {
        const char c = s[i];
        if (is_digit(c)) {
            // The sign is settled once a non-zero digit has been taken.
            const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
            const auto d = static_cast<uint64_t>(c - '0');
            if (magnitude > (limit - d) / 10) {
                return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
            }
            magnitude = magnitude * 10 + d;
        } else if (c == '-' && magnitude == 0) {
            negative = !negative;
        }
    }
    return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

// The signed exponent of an 'e' or 'E' at s[p] (0 without one). Saturated far beyond the cap:
// the total only matters up to 511 either way.
int64_t read_exponent(std::string_view s, size_t p) {
    const size_t n = s.size();
    if (!(p < n && (s[p] == 'e' || s[p] == 'E'))) return 0;
    size_t q = p + 1;
    bool negative = false;
    if (q < n && s[q] == '-') {
        negative = true;
        ++q;
    } else if (q < n && s[q] == '+') {
        ++q;
    }
    int64_t e = 0;
    for (; q < n && is_digit(s[q]); ++q) {
        if (e < (int64_t{1} << 40)) e = e * 10 + (s[q] - '0');
    }
    return negative ? -e : e;
}

// `count` digits (at most 18) from s[at] on, over the one point: 1e9 x the leading ones + the
// last nine.
double kept_digits(std::string_view s, size_t at, int64_t count) {
    auto next_digit = [&] {
        if (s[at] == '.') ++at;
        return static_cast<int32_t>(s[at++] - '0');
    };
    int32_t high = 0;
    int32_t low = 0;
    int64_t left = count;
    for (; left > 9; --left) high = 10 * high + next_digit();
    for (; left > 0; --left) low = 10 * low + next_digit();
    return 1.0e9 * high + low;
}

// 10^magnitude as a product of the table's powers, one per bit, smallest first.
double power_of_ten(int64_t magnitude) {
    constexpr double kPowersOfTen[] = {10., 100., 1.0e4, 1.0e8, 1.0e16, 1.0e32, 1.0e64, 1.0e128, 1.0e256};
    double scale = 1.0;
    for (const double* d = kPowersOfTen; magnitude != 0; magnitude >>= 1, ++d) {
        if (magnitude & 1) scale *= *d;
    }
    return scale;
}

} // namespace

// Leading blanks, a sign, digits with at most one point of which the first 18 are kept, an
// exponent only when it has digits. The kept digits make one double (1e9 x the leading ones
// + the last nine), which is then scaled once by a power of ten built from the table above,
// the total exponent capped at 511. Not correctly rounded; deliberately so.
double text_to_float(std::string_view s) {
    constexpr int64_t kMaxKeptDigits = 18;
    constexpr int64_t kMaxExponent = 511;
    const size_t n = s.size();
    size_t p = 0;
    while (p < n && (s[p] == ' ' || s[p] == '\t' || s[p] == '\n')) ++p;
    bool negative = false;
    if (p < n && s[p] == '-') {
        negative = true;
        ++p;
    } else if (p < n && s[p] == '+') {
        ++p;
    }

    const size_t mantissa = p;
    int64_t digits = 0;
    int64_t point = -1;  // digits before the point
    for (; p < n; ++p) {
        if (is_digit(s[p])) {
            ++digits;
        } else if (s[p] == '.' && point < 0) {
            point = digits;
        } else {
            break;
        }
    }
    if (point < 0) point = digits;
    const int64_t kept = std::min(digits, kMaxKeptDigits);
    if (kept == 0) return negative ? -0.0 : 0.0;

    const double value = kept_digits(s, mantissa, kept);
    const int64_t exponent = point - kept + read_exponent(s, p);  // of the last kept digit
    const bool divide = exponent < 0;
    const double scale = power_of_ten(std::min(divide ? -exponent : exponent, kMaxExponent));
    const double scaled = divide ? value / scale : value * scale;
    return negative ? -scaled : scaled;
}

namespace {

// floor(log10(a)) as the engine's C library gives it for 10 < a < 2^52. Its log10 rounds up to
// p for the last few doubles below 10^p, so those count one digit more; how many it takes
// below each power, from 10^2 to 10^15, is fixed here rather than asked of the platform's
// log10, which differs between C libraries.
int engine_floor_log10(double a) {
    constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    constexpr int kRoundedUp[] = {0, 0, 1, 5, 2, 6, 9, 5, 6, 18, 10, 13, 17, 10, 12, 16};
    int e = 1;
    while (e + 1 < static_cast<int>(std::size(kPowers)) && kPowers[e + 1] <= a) ++e;
    if (e + 1 < static_cast<int>(std::size(kPowers))) {
        const double next = kPowers[e + 1];
        // Both differences are exact: a lies within a few units of `next`.
        const double gap = next - std::nextafter(next, 0.0);
        if (next - a <= kRoundedUp[e + 1] * gap) ++e;
    }
    return e;
}

// Those decimals are coarser than f's spacing, so when a text of no more of them reads back as
// f, no other text of as many decimals lies as near f: rounding to them gives that text, padded
// with the zeros that are then dropped. Finding it takes a few products where rounding to a
// count of decimals takes hundreds of steps; false where none is found (in `decimals` tries).
bool few_decimals(double f, int decimals, std::string& out) {
    constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const double a = std::fabs(f);
    for (int k = 1; k <= decimals && k < static_cast<int>(std::size(kPowers)); ++k) {
        // Both numbers of the quotient are exact, so it is the double nearest their decimal.
        const double m = std::nearbyint(a * kPowers[k]);
        if (m >= 0x1p50) return false;
        if (m / kPowers[k] != a) continue;
        char digits[24];
        const auto r = std::to_chars(digits, digits + sizeof digits, static_cast<uint64_t>(m));
        std::string_view d(digits, static_cast<size_t>(r.ptr - digits));
        const size_t k_digits = static_cast<size_t>(k);
        out.clear();
        if (f < 0) out += '-';
        if (d.size() <= k_digits) {
            out += "0.";
            out.append(k_digits - d.size(), '0');
        } else {
            out.append(d.substr(0, d.size() - k_digits)) += '.';
            d.remove_prefix(d.size() - k_digits);
        }
        out += d;
        while (out.back() == '0') out.pop_back();  // a fraction of zeros only would be whole
        return true;
    }
    return false;
}

} // namespace

// Whole floats print all their digits and ".0" (-0.0 too is "0.0"). Others get 14 decimals,
// less one for each digit before the point past the first (6 once that count goes below
// zero), rounded as printf rounds, and lose their trailing zeros but one after the point.
// Every digit matters: a statistics key's text decides which keys are duplicates.
std::string float_to_text(double f) {
    if (std::isnan(f)) return "nan";
    if (std::isinf(f)) return f < 0 ? "-inf" : "inf";
    char buf[400];  // DBL_MAX has 309 digits
    if (f == std::trunc(f)) {
        if (f == 0.0) return "0.0";
        const auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed, 0);
        return std::string(buf, r.ptr) + ".0";
    }
    const double a = std::fabs(f);
    int decimals = 14;
    if (a > 10) decimals -= engine_floor_log10(a);
    if (decimals >= 0) {
        std::string out;
        if (few_decimals(f, decimals, out)) return out;
    } else {
        decimals = 6;
    }
    const auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed, decimals);
    std::string out(buf, r.ptr);
    if (out.find('.') != std::string::npos) {
        while (out.back() == '0') out.pop_back();
        if (out.back() == '.') out += '0';
    }
    return out;
}

namespace {

// The escape a byte takes inside a quoted text, C's; empty for one shown as it is.
std::string_view escape(char c) {
    switch (c) {
    case '\\': return "\\\\";
    case '\a': return "\\a";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    case '\v': return "\\v";
    case '\'': return "\\'";
    case '"': return "\\\"";
    default: return {};
    }
}

} // namespace

size_t quoted_size(std::string_view text) {
    size_t n = text.size() + 2;
    for (const char c : text) {
        const size_t e = escape(c).size();
        if (e > 0) n += e - 1;
    }
    return n;
}

// Runs of bytes shown as they are go in whole.
char* write_quoted(char* at, std::string_view text) {
    const auto put = [&at](std::string_view piece) {
        std::memcpy(at, piece.data(), piece.size());
        at += piece.size();
    };
    *at++ = '"';
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const std::string_view e = escape(text[i]);
        if (e.empty()) continue;
        put(text.substr(run, i - run));
        put(e);
        run = i + 1;
    }
    put(text.substr(run));
    *at++ = '"';
    return at;
}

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
    case Value::Kind::Float: return float_to_int(v.f);
    case Value::Kind::String: return text_to_int(v.s);
    default: return 0;
    }
}

} // namespace Zelkor
