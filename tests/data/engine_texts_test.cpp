// The engine's own conversions, as measured in the engine (tests/data/engine_texts.json), row
// by row; and, on Linux, float texts against the engine's recipe run on the same C library.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "data/value.hpp"
#include "json_input.hpp"
#include "value_build.hpp"

namespace Zelkor {
namespace {

const nlohmann::json& engine_table() {
    static const nlohmann::json table = nlohmann::json::parse(
        test::read_text(std::string(ZELKOR_SOURCE_DIR) + "/tests/data/engine_texts.json"));
    return table;
}

// The rows give a double as its 8 bytes, little-endian, in hex (or as nan, inf, -inf).
double from_bits(const std::string& hex) {
    if (hex == "nan") return NAN;
    if (hex == "inf") return INFINITY;
    if (hex == "-inf") return -INFINITY;
    uint64_t bits = 0;
    for (size_t i = 0; i < 8; ++i) {
        bits |= static_cast<uint64_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16)) << (8 * i);
    }
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

uint64_t to_bits(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

TEST(EngineTexts, FloatsPrintAndTruncateAsTheEngine) {
    const auto& table = engine_table();
    ASSERT_EQ(table["float_to_string"].size(), 204u);
    for (const auto& row : table["float_to_string"]) {
        SCOPED_TRACE(row["value"].get<std::string>());
        EXPECT_EQ(value_to_string(Value::real(from_bits(row["bits"]))), row["engine"].get<std::string>());
    }
    for (const auto& row : table["float_to_int"]) {
        SCOPED_TRACE(row["value"].get<std::string>());
        EXPECT_EQ(value_to_int(Value::real(from_bits(row["bits"]))), row["engine"].get<int64_t>());
    }
}

TEST(EngineTexts, TextsReadAsNumbersAsTheEngine) {
    const auto& table = engine_table();
    for (const auto& row : table["string_to_float"]) {
        const std::string text = row["text"];
        SCOPED_TRACE(text);
        const double ours = value_to_float(Value::string(text));
        if (text == "1.5e") {
            // The engine gives 15.0 here: an exponent without digits makes it drop the point.
            // That is its fault; we read 1.5, as for "1e" and "2.5e".
            EXPECT_EQ(ours, 1.5);
            continue;
        }
        EXPECT_EQ(to_bits(ours), to_bits(from_bits(row["engine_bits"])));
    }
    for (const auto& row : table["string_to_int"]) {
        const std::string text = row["text"];
        SCOPED_TRACE(text);
        const int64_t ours = value_to_int(Value::string(text));
        // Exactly 19 digits past the range wrap around in the engine; we saturate. Either way
        // such a number is no valid schemaVersion.
        if (text == "9223372036854775808") {
            EXPECT_EQ(ours, INT64_MAX);
        } else if (text == "-9223372036854775809") {
            EXPECT_EQ(ours, INT64_MIN);
        } else {
            EXPECT_EQ(ours, row["engine"].get<int64_t>());
        }
    }
}

TEST(EngineTexts, ParsedContainersPrintAsTheEngine) {
    for (const auto& row : engine_table()["container_to_string"]) {
        std::string json = row["json"];
        SCOPED_TRACE(json);
        // The engine's parser also takes a raw control character and "\v", which JSON does not.
        for (const auto& [from, to] : {std::pair{"\a", "\\u0007"}, std::pair{"\\v", "\\u000b"}}) {
            for (size_t at; (at = json.find(from)) != std::string::npos;) json.replace(at, std::strlen(from), to);
        }
        Value v;
        std::string error;
        ASSERT_TRUE(Cli::parse_json(json, v, error)) << error;
        EXPECT_EQ(value_to_string(v), row["engine"].get<std::string>());
    }
}

#ifndef _WIN32
// The engine's recipe run on glibc, as the engine runs it on Linux: 14 decimals less the
// integer digits past the first, printf's rounding, trailing zeros dropped but one.
std::string engine_recipe(double x) {
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    if (std::fabs(x) < 9.2e18 && x == static_cast<double>(static_cast<int64_t>(x))) {
        return std::to_string(static_cast<int64_t>(x)) + ".0";
    }
    int decimals = 14;
    if (std::fabs(x) > 10) decimals -= static_cast<int>(std::floor(std::log10(std::fabs(x))));
    static char buf[400];
    if (decimals < 0) {
        std::snprintf(buf, sizeof buf, "%lf", x);
    } else {
        std::snprintf(buf, sizeof buf, "%.*lf", decimals, x);
    }
    std::string s = buf;
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s += '0';
    }
    return s;
}

TEST(EngineTexts, FloatsMatchTheEnginesRecipeOnItsCLibrary) {
    auto check = [](double x) {
        ASSERT_EQ(value_to_string(Value::real(x)), engine_recipe(x)) << std::hexfloat << x;
    };
    // Around every power of ten, where the digit count steps and log10 rounds up early.
    for (int p = 1; p <= 17; ++p) {
        const double power = std::pow(10.0, p);
        double below = power, above = power;
        for (int k = 0; k < 40; ++k) {
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, INFINITY);
            check(below);
            check(-below);
            check(above);
        }
    }
    // Any bit pattern, and short decimals at every scale (exact ties and near-ties of rounding).
    std::mt19937_64 rng(29);
    for (int k = 0; k < 200000; ++k) {
        uint64_t bits = rng();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        check(d);
        const double m = static_cast<double>(static_cast<int64_t>(rng() % 2000001) - 1000000);
        const int e = static_cast<int>(rng() % 40) - 20;
        check(m * std::pow(10.0, e));
        check(m / 1024.0);
    }
}
#endif

} // namespace
} // namespace Zelkor
