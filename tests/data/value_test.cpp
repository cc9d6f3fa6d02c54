/*
 * Fixes how script values are looked up, converted to numbers and printed, including the odd
 * results that a stricter parser would not give. Most tests run a table of value and expected
 * result through one conversion, and print the value as the trace for a failing case. The float
 * and integer readers follow different rules for the same text: "1e0" is 1.0 to one and 10 to the
 * other. A change that makes a reader more correct will therefore fail here, and should be made
 * only if the scripts' results may change too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "data/value.hpp"
#include "value_build.hpp"

namespace Zelkor {
namespace {

using test::array;
using test::dict;
using test::str;

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Setting "a" again overwrites its value at position 0 instead of appending, so insertion order
// survives and a key set this way stays unique.
TEST(ValueDict, SetReplacesInPlaceAndFindMatchesBytes) {
    Value d = Value::dict();
    d.set("a", Value::integer(1));
    d.set("b", Value::integer(2));
    d.set("a", Value::integer(3));
    ASSERT_EQ(d.entries.size(), 2u);
    EXPECT_EQ(d.entries[0].first.s, "a");
    EXPECT_EQ(d.entries[0].second.i, 3);
    EXPECT_EQ(d.find("b")->i, 2);
    EXPECT_EQ(d.find("A"), nullptr);
    EXPECT_EQ(d.find("a "), nullptr);
    EXPECT_EQ(d.find(""), nullptr);

    // Only text keys answer a text lookup.
    Value mixed = Value::dict();
    // These go straight into entries because set() takes text keys only. Neither may be found
    // through its printed form: the integer 1 is not the text "1".
    mixed.entries.emplace_back(Value::integer(1), Value::integer(10));
    mixed.entries.emplace_back(Value::other(), Value::integer(11));
    EXPECT_EQ(mixed.find("1"), nullptr);
    EXPECT_FALSE(mixed.has("<object>"));

    // Bytes, not characters: an embedded NUL is part of the key.
    Value nul = Value::dict();
    // The explicit length keeps all three bytes; a view made from the bare literal would stop at
    // the NUL and look up "k".
    nul.set(std::string_view("k\0x", 3), Value::integer(5));
    EXPECT_EQ(nul.find("k"), nullptr);
    EXPECT_EQ(nul.find(std::string_view("k\0x", 3))->i, 5);

    // On a value that is not a dict, set() changes nothing and find() returns null.
    Value not_a_dict = array({str("a")});
    not_a_dict.set("a", Value::integer(1));
    EXPECT_TRUE(not_a_dict.entries.empty());
    EXPECT_EQ(not_a_dict.find("a"), nullptr);
    EXPECT_EQ(Value::nil().find("a"), nullptr);
}

struct FloatCase {
    Value v;
    double expected;
};

TEST(ValueToFloat, EveryKind) {
    // The scale is a power of ten capped at 10^511, which is already infinite as a double. So
    // 1e999 multiplies up to infinity, and 1e-999 divides by infinity and gives 0. 5e-324 also
    // ends at 0, since 10^324 overflows, although a double can hold a value that small.
    const FloatCase cases[] = {
        {Value::nil(), 0.0},
        {Value::boolean(true), 1.0},
        {Value::boolean(false), 0.0},
        {Value::integer(-3), -3.0},
        {Value::integer(kMax), 9223372036854775808.0},
        {Value::real(2.5), 2.5},
        {Value::real(-kInf), -kInf},
        {str("1.5"), 1.5},
        {str("0.1116"), 0.1116},
        {str("  -2.25xyz"), -2.25},
        {str("\t\n 8"), 8.0},
        {str("\r8"), 0.0},  // only spaces, tabs and newlines lead
        {str("+7"), 7.0},
        {str(".5"), 0.5},
        {str("5."), 5.0},
        {str("1e3"), 1000.0},
        {str("2.5E-2"), 0.025},
        {str("1e0"), 1.0},
        {str("1e"), 1.0},
        {str("1e+"), 1.0},
        {str("2.5e"), 2.5},  // an exponent without digits is not read
        {str("3.0.1"), 3.0},
        {str("0x10"), 0.0},
        {str("1e999"), kInf},
        {str("-1e999"), -kInf},
        {str("1e999999999999999999999999"), kInf},
        {str("1e-999"), 0.0},
        // Past the 18th digit only the exponent moves, so leading zeros use up the digits.
        {str("123456789012345678901234567890"), 0x1.8ee90ff6c373ep+96},
        {str("0.0000000000000000000001e22"), 0.0},
        {str("0.00000000000000000001"), 0.0},
        {str("123456789.123456789"), 0x1.d6f34547e6b75p+26},
        {str("9007199254740993"), 9007199254740992.0},
        // One product of the table, then one multiplication or division: not correctly rounded.
        {str("80993e39"), 0x1.d0e0847749ab5p+145},
        {str("837575e-30"), 0x1.03378739498d0p-80},
        {str("15572058754601589e35"), 0x1.0a5ef19d882e9p+170},
        {str("1.2345678901234567e-300"), 0.0},  // 10^316 overflows
        {str("5e-324"), 0.0},
        {str("1.7976931348623157e308"), 0x1.fffffffffffffp+1023},
        {str("1e23"), 1e23},
        {str(""), 0.0},
        {str("."), 0.0},
        {str("-"), 0.0},
        {str("abc"), 0.0},
        {str("inf"), 0.0},
        {str("nan"), 0.0},
        {array({Value::integer(1)}), 0.0},
        {dict({{"a", Value::integer(1)}}), 0.0},
        {Value::other(), 0.0},
    };
    for (const FloatCase& c : cases) {
        SCOPED_TRACE(value_to_string(c.v));
        // Equality treats -0.0 and 0.0 as the same and NaN as unequal to itself, so the sign of
        // "-0" and the NaN results need the separate checks below.
        EXPECT_EQ(value_to_float(c.v), c.expected);
    }
    EXPECT_TRUE(std::isnan(value_to_float(Value::real(kNaN))));
    EXPECT_TRUE(std::signbit(value_to_float(str("-0"))));
    // A zero scaled past the cap: 0 x 10^511, and 10^511 is infinite.
    EXPECT_TRUE(std::isnan(value_to_float(str("0e999"))));
    EXPECT_TRUE(std::isnan(value_to_float(
        str("0.000000000000000000000000000000000000000000000000000000000000001e99999999999"))));
}

struct IntCase {
    Value v;
    int64_t expected;
};

TEST(ValueToInt, EveryKind) {
    // Out of range, floats and text part ways: a float gives kMin whatever its sign, so 1e300
    // becomes kMin, while text stops at the nearer limit, so "99999999999999999999" becomes kMax.
    // Signs count until the first non-zero digit: "-0-5" flips twice and gives 5, while "0-5"
    // flips once and gives -5.
    const IntCase cases[] = {
        {Value::nil(), 0},
        {Value::boolean(true), 1},
        {Value::integer(kMin), kMin},
        {Value::real(2.9), 2},
        {Value::real(-2.9), -2},
        {Value::real(1.0), 1},
        {Value::real(9.2e18), 9200000000000000000},
        {Value::real(-9223372036854775808.0), kMin},
        {Value::real(9223372036854775808.0), kMin},  // 2^63 is just out of range
        {Value::real(1e300), kMin},
        {Value::real(-1e300), kMin},
        {Value::real(kInf), kMin},
        {Value::real(kNaN), kMin},
        {str("42"), 42},
        {str(" -17abc"), -17},
        {str("+8"), 8},
        {str("1.9"), 1},
        {str("12a34.56"), 1234},  // digits before the first point, everything else skipped
        {str("x1"), 1},
        {str("1 2"), 12},
        {str("1e0"), 10},
        {str("0x1"), 1},
        {str("--1"), 1},    // each '-' before the first non-zero digit flips the sign
        {str("-0-5"), 5},
        {str("0-5"), -5},
        {str("1-2"), 12},   // after it, a '-' is skipped like any other character
        {str(".5"), 0},
        {str("-"), 0},
        {str("abc"), 0},
        {str(""), 0},
        {str("9223372036854775807"), kMax},
        {str("9223372036854775808"), kMax},
        {str("-9223372036854775807"), kMin + 1},
        {str("-9223372036854775808"), kMin},
        {str("-9223372036854775809"), kMin},
        {str("99999999999999999999"), kMax},
        {str("-99999999999999999999"), kMin},
        {str("00000000000000000000000000042"), 42},
        {array({Value::integer(5)}), 0},
        {Value::other(), 0},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(value_to_string(c.v));
        EXPECT_EQ(value_to_int(c.v), c.expected);
    }
}

TEST(ValueToString, EveryKind) {
    // A float keeps ".0" so that it can be told from an integer, 1/3 stops after 14 decimals, and
    // -0.0 loses its sign. Text is quoted and escaped only inside a container, where byte 0x01 and
    // the UTF-8 bytes still pass through unescaped.
    const std::pair<Value, const char*> cases[] = {
        {str("Sensei"), "Sensei"},
        {str(""), ""},
        {Value::integer(-5), "-5"},
        {Value::integer(kMin), "-9223372036854775808"},
        {Value::real(1.0), "1.0"},
        {Value::real(-0.5), "-0.5"},
        {Value::real(0.1116), "0.1116"},
        {Value::real(1.0 / 3.0), "0.33333333333333"},
        {Value::real(1e20), "100000000000000000000.0"},
        {Value::real(kInf), "inf"},
        {Value::real(kNaN), "nan"},
        {Value::boolean(true), "true"},
        {Value::boolean(false), "false"},
        {Value::nil(), "<null>"},
        {str("say \"hi\"\n"), "say \"hi\"\n"},  // a text on its own is not quoted
        {array({}), "[]"},
        {dict({}), "{  }"},
        {array({Value::integer(1), str("a"), array({})}), "[1, \"a\", []]"},
        {dict({{"k", Value::real(2.0)}, {"n", Value::nil()}}), "{ \"k\": 2.0, \"n\": <null> }"},
        {dict({{"a", Value::real(0.5)}, {"b", Value::real(0.5)}}), "{ \"a\": 0.5, \"b\": 0.5 }"},
        {array({Value::real(0.0), Value::real(0.0), Value::real(-0.0), Value::integer(0)}), "[0.0, 0.0, 0.0, 0]"},
        {array({dict({}), dict({{"a", array({str("b")})}})}), "[{  }, { \"a\": [\"b\"] }]"},
        {array({str("\\ \a\b\f\n\r\t\v ' ? \" \x01 \xc3\xa9")}),
         "[\"\\\\ \\a\\b\\f\\n\\r\\t\\v \\' ? \\\" \x01 \xc3\xa9\"]"},
    };
    for (const auto& [v, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(value_to_string(v), text);
    }
}

TEST(ValueToString, KeysOfAnyKindPrintAsInsideAContainer) {
    Value d = Value::dict();
    d.entries.emplace_back(Value::integer(1), str("one"));
    d.entries.emplace_back(array({Value::integer(2), str("x")}), Value::boolean(true));
    d.entries.emplace_back(dict({{"k", Value::nil()}}), dict({}));
    EXPECT_EQ(value_to_string(d), "{ 1: \"one\", [2, \"x\"]: true, { \"k\": <null> }: {  } }");
}

TEST(ValueToString, DeepNestingIsWalkedWithoutRecursion) {
    constexpr int kDepth = 20000;
    Value root = Value::array();
    Value* at = &root;
    // Even steps add a dict holding an array, odd steps a single array, so 20000 steps put 30000
    // levels under the root.
    for (int i = 0; i < kDepth; ++i) {
        at->items.push_back(i % 2 ? Value::array() : Value::dict());
        // The pointer stays valid because each container gets just one element, so its vector
        // never grows again and moves it.
        Value* next = &at->items.back();
        if (next->kind == Value::Kind::Dict) {
            next->entries.emplace_back(str("x"), Value::array());
            next = &next->entries.back().second;
        }
        at = next;
    }
    const std::string text = value_to_string(root);
    EXPECT_EQ(text.front(), '[');
    EXPECT_EQ(text.back(), ']');
    EXPECT_GT(text.size(), static_cast<size_t>(kDepth));
    // Tear the chain down from the bottom so the test itself does not recurse deeply.
    while (!root.items.empty() || !root.entries.empty()) {
        // The child lives inside the vector about to be cleared, so it is moved out first.
        // Clearing then destroys only an emptied shell; with the child still in place it would
        // destroy the whole remaining chain, one nested destructor per level.
        Value child = root.kind == Value::Kind::Array ? std::move(root.items.back())
                                                      : std::move(root.entries.back().second);
        root.items.clear();
        root.entries.clear();
        root = std::move(child);
    }
}

} // namespace
} // namespace Zelkor
