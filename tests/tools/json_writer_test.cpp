/*
 * Pins down the exact text the JSON output code produces, from single numbers and strings up to
 * nested records. The format_double and append_json_string tests run tables of inputs against
 * expected text, while the JsonWriter tests drive begin, key, value and end calls and compare the
 * accumulated result. Expected strings are matched byte for byte, so a change in spacing, digits
 * or escape style fails here.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "json_writer.hpp"

namespace Zelkor::Cli {
namespace {

struct FloatCase {
    double value;
    const char* text;
};

TEST(FormatDouble, ShortestRoundTripWithPointOrExponent) {
    const FloatCase cases[] = {
        {30.0, "30.0"},
        {0.1116, "0.1116"},
        {1e-05, "1e-05"},
        {-0.0, "-0.0"},
        {0.0, "0.0"},
        {1e300, "1e+300"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 60.0, "0.016666666666666666"},
        {-295.5, "-295.5"},
        {840.0, "840.0"},
        // Fixed notation is the shorter style here, and to_chars then gives the exact digits.
        {123456789012345680000.0, "123456789012345683968.0"},
        {1e22, "1e+22"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string s = format_double(c.value);
        EXPECT_EQ(s, c.text);
        // Reads back to the very same bits.
        const double back = std::strtod(s.c_str(), nullptr);
        // Comparing bytes rather than values makes -0.0 and 0.0 count as different.
        EXPECT_EQ(std::memcmp(&back, &c.value, sizeof back), 0);
    }
}

// JSON has no spelling for NaN or infinity, so all three, whatever their sign, collapse to null
// and can't be read back.
TEST(FormatDouble, NonFiniteBecomesNull) {
    EXPECT_EQ(format_double(std::numeric_limits<double>::quiet_NaN()), "null");
    EXPECT_EQ(format_double(std::numeric_limits<double>::infinity()), "null");
    EXPECT_EQ(format_double(-std::numeric_limits<double>::infinity()), "null");
}

TEST(JsonString, Escaping) {
    struct Case {
        // A std::string, since an input may contain a NUL; that case passes its length of 5
        // because a plain literal would end at "nul".
        std::string in;
        const char* out;
    };
    // Control characters below 0x20 use the six-character form with lowercase hex, even newline
    // and tab, which have shorter escapes in JSON. 0x7f lies outside that range and passes
    // through, as does the lone 0xff, which isn't valid UTF-8.
    const Case cases[] = {
        {"Aka, Jodan geri Ippon.", R"("Aka, Jodan geri Ippon.")"},
        {"", R"("")"},
        {"say \"Yame\"", R"("say \"Yame\"")"},
        {"a\\b", R"("a\\b")"},
        {"line\nnext\ttab\r", R"("line\u000anext\u0009tab\u000d")"},
        {std::string("nul\0x", 5), R"("nul\u0000x")"},
        {"\x1f\x7f", "\"\\u001f\x7f\""},
        {"S\xc3\xa3o \xff", "\"S\xc3\xa3o \xff\""},  // bytes >= 0x80 untouched
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        std::string s;
        append_json_string(s, c.in);
        EXPECT_EQ(s, c.out);
    }
}

TEST(JsonWriter, CompactNestedRecords) {
    JsonWriter w;
    w.begin_dict();
    w.key("a");
    w.value_int(1);
    w.key("b");
    w.begin_array();
    w.value_bool(true);
    w.value_float(2.5);
    // Empty containers sit between other items to check that they close as {} and [] and that the
    // commas around them are still right.
    w.begin_dict();
    w.end();
    w.begin_array();
    w.end();
    w.value_string("x\"y");
    w.end();
    w.key("c");
    w.begin_dict();
    w.key("min");
    w.value_int(std::numeric_limits<int64_t>::min());
    w.key("max");
    w.value_int(std::numeric_limits<int64_t>::max());
    w.key("f");
    w.value_float(30.0);
    w.end();
    w.key("d");
    w.value_bool(false);
    w.end();
    EXPECT_EQ(w.text(),
              R"({"a":1,"b":[true,2.5,{},[],"x\"y"],"c":{"min":-9223372036854775808,)"
              R"("max":9223372036854775807,"f":30.0},"d":false})");
}

// The second array must come out as "[2]", with neither the old text nor a comma carried over from
// the first.
TEST(JsonWriter, TakeStartsAfresh) {
    JsonWriter w;
    w.begin_array();
    w.value_int(1);
    w.end();
    EXPECT_EQ(w.take(), "[1]");
    w.begin_array();
    w.value_int(2);
    w.end();
    EXPECT_EQ(w.text(), "[2]");
}

// A key left without a value is given null, both when another key follows ("a") and when the dict
// closes ("c"), so the text still parses.
TEST(JsonWriter, MisuseStillGivesReadableJson) {
    JsonWriter w;
    w.begin_dict();
    w.key("a");
    w.key("b");
    w.value_int(2);
    w.key("c");
    w.end();
    w.end();  // nothing open: ignored
    EXPECT_EQ(w.text(), R"({"a":null,"b":2,"c":null})");
}

} // namespace
} // namespace Zelkor::Cli
