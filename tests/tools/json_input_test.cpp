#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "json_input.hpp"
#include "runner.hpp"

namespace Zelkor::Cli {
namespace {

using Kind = Value::Kind;

Value parse_ok(const std::string& text) {
    Value v;
    std::string error;
    EXPECT_TRUE(parse_json(text, v, error)) << error;
    return v;
}

TEST(JsonInput, ScalarsKeepTheirKind) {
    struct Case {
        const char* text;
        Kind kind;
        int64_t i;
        double f;
    };
    const Case cases[] = {
        {"null", Kind::Nil, 0, 0.0},
        {"7", Kind::Int, 7, 0.0},
        {"-12", Kind::Int, -12, 0.0},
        {"0", Kind::Int, 0, 0.0},
        {"9223372036854775807", Kind::Int, INT64_MAX, 0.0},
        {"-9223372036854775808", Kind::Int, INT64_MIN, 0.0},
        // Past the engine's signed range: only a float can hold it.
        {"9223372036854775808", Kind::Float, 0, 9223372036854775808.0},
        {"18446744073709551615", Kind::Float, 0, 18446744073709551615.0},
        {"99999999999999999999999", Kind::Float, 0, 1e23},
        {"1.0", Kind::Float, 0, 1.0},
        {"1e2", Kind::Float, 0, 100.0},
        {"0.1116", Kind::Float, 0, 0.1116},
        {"-0.0", Kind::Float, 0, -0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Value v = parse_ok(c.text);
        ASSERT_EQ(v.kind, c.kind);
        if (c.kind == Kind::Int) {
            EXPECT_EQ(v.i, c.i);
        }
        if (c.kind == Kind::Float) {
            EXPECT_EQ(v.f, c.f);
            EXPECT_EQ(std::signbit(v.f), std::signbit(c.f));
        }
    }
    EXPECT_TRUE(parse_ok("true").b);
    EXPECT_EQ(parse_ok("false").kind, Kind::Bool);
    EXPECT_EQ(parse_ok(R"("Hiroshi \u00e9")").s, "Hiroshi \xc3\xa9");
}

TEST(JsonInput, ObjectsKeepInsertionOrderAndNesting) {
    const Value v = parse_ok(R"({"schemaVersion":1,"b":[1,2.5,"x",null],"a":{"z":true,"y":{}}})");
    ASSERT_EQ(v.kind, Kind::Dict);
    ASSERT_EQ(v.entries.size(), 3u);
    EXPECT_EQ(v.entries[0].first.s, "schemaVersion");
    EXPECT_EQ(v.entries[1].first.s, "b");
    EXPECT_EQ(v.entries[2].first.s, "a");
    EXPECT_EQ(v.entries[0].first.kind, Kind::String);

    const Value& b = v.entries[1].second;
    ASSERT_EQ(b.kind, Kind::Array);
    ASSERT_EQ(b.items.size(), 4u);
    EXPECT_EQ(b.items[0].kind, Kind::Int);
    EXPECT_EQ(b.items[1].kind, Kind::Float);
    EXPECT_EQ(b.items[2].kind, Kind::String);
    EXPECT_EQ(b.items[3].kind, Kind::Nil);

    const Value& a = v.entries[2].second;
    ASSERT_EQ(a.entries.size(), 2u);
    EXPECT_EQ(a.entries[0].first.s, "z");
    EXPECT_EQ(a.entries[1].first.s, "y");
    EXPECT_EQ(a.entries[1].second.kind, Kind::Dict);
}

TEST(JsonInput, RepeatedKeyKeepsFirstPlaceAndLastValue) {
    const Value v = parse_ok(R"({"a":1,"b":2,"a":3})");
    ASSERT_EQ(v.entries.size(), 2u);
    EXPECT_EQ(v.entries[0].first.s, "a");
    EXPECT_EQ(v.entries[0].second.i, 3);
    EXPECT_EQ(v.entries[1].first.s, "b");
}

TEST(JsonInput, MalformedTextIsRefusedAndLeavesOutputAlone) {
    const char* cases[] = {
        "", "   ", "{", R"({"a":})", "{} x", "[1,]", "{'a':1}", "01", "NaN",
        "\"\xff\"",  // not UTF-8
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        Value v = Value::integer(42);
        std::string error;
        EXPECT_FALSE(parse_json(text, v, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(v.kind, Kind::Int);
        EXPECT_EQ(v.i, 42);
    }
}

TEST(JsonInput, DepthIsBounded) {
    auto nested = [](int depth) {
        return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']');
    };
    Value v;
    std::string error;
    EXPECT_TRUE(parse_json(nested(kMaxJsonDepth), v, error)) << error;
    EXPECT_FALSE(parse_json(nested(kMaxJsonDepth + 1), v, error));
    EXPECT_FALSE(parse_json(nested(100000), v, error));
}

TEST(JsonInput, DocumentsOverTheSizeLimitAreRefusedUnread) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(::testing::TempDir()) / "zelkor_cli_size_limit";
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Valid JSON of exactly `size` bytes: an object padded with blanks.
    auto write = [&](const char* name, size_t size) {
        std::string text = R"({"schemaVersion":1,"fighters":[]})";
        text.resize(size, ' ');
        std::ofstream(dir / name, std::ios::binary) << text;
    };
    write("limit.json", kMaxJsonBytes);
    write("over.json", kMaxJsonBytes + 1);
    struct Case {
        const char* script;
        int status;
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        {"stage_bout_stats limit.json\n", 0, "false\n", "zelkor-sim: line 1: refused: fighters: names no built-in fighter\n"},
        {"has_bout_stats 1\nstage_bout_stats over.json\nhas_bout_stats 1\n", 2, "false\n",
         "zelkor-sim: line 2: 'over.json' is larger than 4 MiB\n"},
#ifndef _WIN32
        {"load_timings /dev/zero\n", 2, "", "zelkor-sim: line 1: '/dev/zero' is larger than 4 MiB\n"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::istringstream in(c.script);
        std::ostringstream out, err;
        EXPECT_EQ(run_script(in, dir.string(), out, err), c.status);
        EXPECT_EQ(out.str(), c.out);
        EXPECT_EQ(err.str(), c.err);
    }
    fs::remove_all(dir);
}

} // namespace
} // namespace Zelkor::Cli
