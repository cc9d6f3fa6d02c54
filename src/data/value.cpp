#include "data/value.hpp"

#include <algorithm>
#include <array>
#include <bit>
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
constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
constexpr int kRoundedUp[] = {0, 0, 1, 5, 2, 6, 9, 5, 6, 18, 10, 13, 17, 10, 12, 16};

// The spacing of the doubles just below x, which is no power of two.
constexpr double spacing_below(double x) {
    double gap = 0x1p-52;
    while (gap * 0x1p53 <= x) gap *= 2;
    return gap;
}

// Where each count of digits starts: exact, as every one lies a few units below its power.
constexpr auto kDigitsStart = [] {
    std::array<double, std::size(kPowersOfTen)> start{};
    for (size_t p = 0; p < start.size(); ++p) start[p] = kPowersOfTen[p] - kRoundedUp[p] * spacing_below(kPowersOfTen[p]);
    return start;
}();

int engine_floor_log10(double a) {
    // The power of two below a tells the power of ten below it, or the one under that:
    // floor(k log10(2)) is (k x 1233) >> 12 for these k.
    const int two = static_cast<int>(std::bit_cast<uint64_t>(a) >> 52) - 1023;
    const int e = (two * 1233) >> 12;
    return e + 1 < static_cast<int>(kDigitsStart.size()) && kDigitsStart[e + 1] <= a ? e + 1 : e;
}

__extension__ using Uint128 = unsigned __int128;

// The eight digits of v (below 10^8) as the bytes 0 to 9 of a word, the first digit in its
// lowest byte: halves, quarters and eighths of the word divided at once, each lane's quotient
// by a product and a shift.
uint64_t eight_digits(uint32_t v) {
    uint64_t x = (v / 10000) | uint64_t{v % 10000} << 32;
    uint64_t q = ((x * 10486) >> 20) & 0x0000007F0000007F;  // / 100, lanes below 10^4
    x = q | (x - q * 100) << 16;
    q = ((x * 103) >> 10) & 0x000F000F000F000F;  // / 10, lanes below 100
    return q | (x - q * 10) << 8;
}

// Bit i set for each byte i of `digits` (0 to 9) that is not 0.
uint32_t nonzero_bytes(uint64_t digits) {
    const uint64_t flags = ((digits + 0x7F7F7F7F7F7F7F7F) & 0x8080808080808080) >> 7;
    return static_cast<uint32_t>((flags * 0x0102040810204080) >> 56);
}

// q (below 10^16) in decimal, its last `decimals` digits (0 to 14) after a point, as printf's
// "%.*f" would print the number; then the zeros that end the fraction are dropped but one, and
// with no decimals there is no point. All 16 digits are made in two words and written in
// pieces of 16 bytes, so up to 34 bytes past `at` may change.
char* write_fixed(char* at, uint64_t q, int decimals) {
    const uint64_t high = eight_digits(static_cast<uint32_t>(q / 100000000));
    const uint64_t low = eight_digits(static_cast<uint32_t>(q % 100000000));
    const uint32_t nonzero = nonzero_bytes(high) | nonzero_bytes(low) << 8;
    constexpr uint64_t kAscii = 0x3030303030303030;
    const Uint128 text = (high | kAscii) | Uint128{low | kAscii} << 64;
    const int whole = 16 - decimals;  // digits before the point
    // The first digit shown, and the last: a whole part has one digit at least, and so has a
    // fraction.
    const int first = std::countr_zero(nonzero | 1u << (whole - 1));
    const auto put = [&at](Uint128 digits) { std::memcpy(at, &digits, sizeof digits); };
    put(text >> (8 * first));
    at += whole - first;
    if (decimals == 0) return at;
    const int last = std::bit_width(nonzero | 1u << whole) - 1;
    *at++ = '.';
    put(text >> (8 * whole));
    return at + (last - whole + 1);
}

// A non-whole a (0 < a < 10^15) rounded to `decimals` (0 to 14) as printf rounds it: the
// exact binary value, ties to even. a is m x 2^-s with m below 2^53, so a x 10^decimals is
// the 128-bit integer m x 10^decimals shifted right by s, and what the shift drops decides the
// rounding.
uint64_t rounded_decimals(double a, int decimals) {
    static constexpr uint64_t kPowers[] = {1,           10,           100,           1000,           10000,
                                    100000,      1000000,      10000000,      100000000,      1000000000,
                                    10000000000, 100000000000, 1000000000000, 10000000000000, 100000000000000};
    const auto bits = std::bit_cast<uint64_t>(a);
    const auto biased = static_cast<int>(bits >> 52);
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    const uint64_t m = biased == 0 ? fraction : fraction | uint64_t{1} << 52;
    const int s = biased == 0 ? 1074 : 1075 - biased;  // above 0: a is not whole
    // Below 2^100: the shift drops all of it at 128 or more, and it is below half of that.
    const Uint128 n = static_cast<Uint128>(m) * kPowers[decimals];
    if (s >= 128) return 0;
    const auto q = static_cast<uint64_t>(n >> s);
    const Uint128 dropped = n - (static_cast<Uint128>(q) << s);
    const Uint128 half = Uint128{1} << (s - 1);
    return q + ((dropped > half || (dropped == half && (q & 1) != 0)) ? 1 : 0);
}

// A float from 2^49 to 2^52 that is not whole, without its sign: eighths at the finest, which
// six decimals hold, the last three of them zeros that are dropped.
char* write_eighths(char* at, double a) {
    const auto whole = static_cast<uint64_t>(a);
    const auto thousandths = static_cast<int>((a - static_cast<double>(whole)) * 8) * 125;
    at = std::to_chars(at, at + kMaxFloatText, whole).ptr;
    *at++ = '.';
    const char digits[] = {static_cast<char>('0' + thousandths / 100), static_cast<char>('0' + thousandths / 10 % 10),
                           static_cast<char>('0' + thousandths % 10)};
    const int kept = digits[2] != '0' ? 3 : digits[1] != '0' ? 2 : 1;
    return std::copy(digits, digits + kept, at);
}

// What write_float leaves to the rare cases: not a number, infinities, and the floats from
// 10^15 on.
char* write_large(char* at, double f) {
    const auto put = [&at](std::string_view s) { return std::copy(s.begin(), s.end(), at); };
    if (std::isnan(f)) return put("nan");
    if (std::isinf(f)) return put(f < 0 ? "-inf" : "inf");
    if (f != std::trunc(f)) {
        if (f < 0) *at++ = '-';
        return write_eighths(at, std::fabs(f));
    }
    at = std::to_chars(at, at + kMaxFloatText, f, std::chars_format::fixed, 0).ptr;
    return put(".0");
}

} // namespace

// Whole floats print all their digits and ".0" (-0.0 too is "0.0"). Others get 14 decimals,
// less one for each digit before the point past the first (6 once that count goes below
// zero), rounded as printf rounds, and lose their trailing zeros but one after the point.
// Every digit matters: a statistics key's text decides which keys are duplicates.
char* write_float(char* at, double f) {
    const double a = std::fabs(f);
    if (!(a < 1e15)) return write_large(at, f);
    if (f < 0) *at++ = '-';
    const auto whole = static_cast<uint64_t>(a);
    // Ten times a whole float below 10^15 has 16 digits at most.
    if (static_cast<double>(whole) == a) return write_fixed(at, whole * 10, 1);
    int decimals = 14;
    if (a > 10) decimals -= engine_floor_log10(a);
    if (decimals >= 0) return write_fixed(at, rounded_decimals(a, decimals), decimals);
    return write_eighths(at, a);
}

std::string float_to_text(double f) {
    char text[kMaxFloatText];
    return std::string(text, write_float(text, f));
}

namespace {

// The escape a byte takes inside a quoted text, C's; empty for one shown as it is.
constexpr std::string_view escape(char c) {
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

// Whether a byte takes an escape, by its value: texts are long and escapes rare.
constexpr auto kEscaped = [] {
    std::array<bool, 256> escaped{};
    for (int c = 0; c < 256; ++c) escaped[static_cast<size_t>(c)] = !escape(static_cast<char>(c)).empty();
    return escaped;
}();

bool escaped(char c) { return kEscaped[static_cast<unsigned char>(c)]; }

} // namespace

// Every escape is two bytes.
size_t quoted_size(std::string_view text) {
    size_t n = text.size() + 2;
    for (const char c : text) n += escaped(c) ? 1 : 0;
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
        if (!escaped(text[i])) continue;
        put(text.substr(run, i - run));
        put(escape(text[i]));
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
