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
    mixed.entries.emplace_back(Value::integer(1), Value::integer(10));
    mixed.entries.emplace_back(Value::other(), Value::integer(11));
    EXPECT_EQ(mixed.find("1"), nullptr);
    EXPECT_FALSE(mixed.has("<object>"));

    // Bytes, not characters: an embedded NUL is part of the key.
    Value nul = Value::dict();
    nul.set(std::string_view("k\0x", 3), Value::integer(5));
    EXPECT_EQ(nul.find("k"), nullptr);
    EXPECT_EQ(nul.find(std::string_view("k\0x", 3))->i, 5);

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
        {str("+7"), 7.0},
        {str(".5"), 0.5},
        {str("5."), 5.0},
        {str("1e3"), 1000.0},
        {str("2.5E-2"), 0.025},
        {str("1e"), 1.0},
        {str("1e+"), 1.0},
        {str("3.0.1"), 3.0},
        {str("0x10"), 0.0},
        {str("1e999"), kInf},
        {str("-1e999"), -kInf},
        {str("1e-999"), 0.0},
        {str("0.000000000000000000000000000000000000000000000000000000000000001e99999999999"), kInf},
        {str("123456789012345678901234567890"), 1.2345678901234568e29},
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
        EXPECT_EQ(value_to_float(c.v), c.expected);
    }
    EXPECT_TRUE(std::isnan(value_to_float(Value::real(kNaN))));
    EXPECT_TRUE(std::signbit(value_to_float(str("-0"))));
}

struct IntCase {
    Value v;
    int64_t expected;
};

TEST(ValueToInt, EveryKind) {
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
        {str("abc"), 0},
        {str(""), 0},
        {str("9223372036854775807"), kMax},
        {str("9223372036854775808"), kMax},
        {str("-9223372036854775808"), kMin},
        {str("99999999999999999999"), kMax},
        {str("-99999999999999999999"), kMin},
        {array({Value::integer(5)}), 0},
        {Value::other(), 0},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(value_to_string(c.v));
        EXPECT_EQ(value_to_int(c.v), c.expected);
    }
}

TEST(ValueToString, EveryKind) {
    const std::pair<Value, const char*> cases[] = {
        {str("Sensei"), "Sensei"},
        {str(""), ""},
        {Value::integer(-5), "-5"},
        {Value::integer(kMin), "-9223372036854775808"},
        {Value::real(1.0), "1.0"},
        {Value::real(-0.5), "-0.5"},
        {Value::real(0.1116), "0.1116"},
        {Value::real(1.0 / 3.0), "0.33333333333333"},
        {Value::real(1e20), "1e+20"},
        {Value::real(kInf), "inf"},
        {Value::real(kNaN), "nan"},
        {Value::boolean(true), "true"},
        {Value::boolean(false), "false"},
        {Value::nil(), "<null>"},
        {array({Value::integer(1), str("a"), array({})}), "[1, a, []]"},
        {dict({{"k", Value::real(2.0)}, {"n", Value::nil()}}), "{k: 2.0, n: <null>}"},
    };
    for (const auto& [v, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(value_to_string(v), text);
    }
}

TEST(ValueToString, DeepNestingIsWalkedWithoutRecursion) {
    constexpr int kDepth = 20000;
    Value root = Value::array();
    Value* at = &root;
    for (int i = 0; i < kDepth; ++i) {
        at->items.push_back(i % 2 ? Value::array() : Value::dict());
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
        Value child = root.kind == Value::Kind::Array ? std::move(root.items.back())
                                                      : std::move(root.entries.back().second);
        root.items.clear();
        root.entries.clear();
        root = std::move(child);
    }
}

} // namespace
} // namespace Zelkor
