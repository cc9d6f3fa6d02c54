/*
 * Feeds JSON text to parse_json in its two number modes and checks the Value tree that comes back:
 * kinds, exact numbers, key order, refusals and limits. Two of the tests go further and run
 * command scripts through run_script, so that the loaders, exit status and messages are checked
 * along with the parser. The example documents are found by walking a folder and their expected
 * answer is read from the file name, so a new example is tested by being put there.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "json_input.hpp"
#include "runner.hpp"
#include "support/temp_dir.hpp"

namespace Zelkor::Cli {
namespace {

using Kind = Value::Kind;

// A failed parse is reported here with the parser's own message, but the test goes on with
// whatever v holds, because a function that returns a value cannot use ASSERT. Callers that index
// into the result therefore check its kind or size first.
Value parse_ok(const std::string& text, JsonNumbers numbers = JsonNumbers::KeepInts) {
    Value v;
    std::string error;
    EXPECT_TRUE(parse_json(text, v, error, numbers)) << error;
    return v;
}

// In KeepInts mode a whole number stays an Int as long as it fits in int64_t. 9223372036854775807
// is the last that does; one more becomes the Float 2^63. A fraction or an exponent makes a Float
// even when the value is whole, as in 1.0 and 1e2.
TEST(JsonInput, ScalarsKeepTheirKindWhenIntsAreKept) {
    struct Case {
        const char* text;
        // The kind decides which of the two numbers below is compared; the other is left at zero.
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
            // -0.0 == 0.0 holds for doubles, so the check above would accept a lost minus sign.
            EXPECT_EQ(std::signbit(v.f), std::signbit(c.f));
        }
    }
    EXPECT_TRUE(parse_ok("true").b);
    EXPECT_EQ(parse_ok("false").kind, Kind::Bool);
    // The raw string hands the parser the escape itself, which must come out as the two UTF-8
    // bytes c3 a9.
    EXPECT_EQ(parse_ok(R"("Hiroshi \u00e9")").s, "Hiroshi \xc3\xa9");
}

// In Floats mode whole numbers become doubles too, with what that costs: 9007199254740993 is 2^53
// + 1, which a double cannot hold, and reads as 2^53. "-0" keeps its sign here.
TEST(JsonInput, EveryNumberIsAFloatReadAsTheGameReadsIt) {
    const std::pair<const char*, double> cases[] = {
        {"7", 7.0},
        {"-0", -0.0},
        {"-12", -12.0},
        {"9007199254740993", 9007199254740992.0},
        {"12345678901234567890", 12345678901234567168.0},
        {"9223372036854775808", 9223372036854775808.0},
        {"0.1116", 0.1116},
        // The engine's reading, not a correctly rounded one (KeepInts reads ...ab4p+145).
        {"80993e39", 0x1.d0e0847749ab5p+145},
        {"837575e-30", 0x1.03378739498d0p-80},
        {"1.7976931348623157e308", 0x1.fffffffffffffp+1023},
    };
    for (const auto& [text, f] : cases) {
        SCOPED_TRACE(text);
        const Value v = parse_ok(text, JsonNumbers::Floats);
        ASSERT_EQ(v.kind, Kind::Float);
        EXPECT_EQ(v.f, f);
        EXPECT_EQ(std::signbit(v.f), std::signbit(f));
    }
    // The same text in the other mode ends in ab4 instead of ab5, one unit in the last place
    // lower. This pins the two modes to their separate readings.
    EXPECT_EQ(parse_ok("80993e39").f, 0x1.d0e0847749ab4p+145);

    // Each number is read from its own text, past strings holding digits, quotes and escapes.
    const Value d = parse_ok(R"({"k\"9": 5, "-1": [-1.5e2, "3\\", 4, {"2": 0.5}], "t": true})",
                             JsonNumbers::Floats);
    // The size is asserted before the entries are indexed, so a short result ends the test instead
    // of reading past the end.
    ASSERT_EQ(d.entries.size(), 3u);
    EXPECT_EQ(d.entries[0].first.s, "k\"9");
    EXPECT_EQ(d.entries[0].second.f, 5.0);
    const Value& a = d.entries[1].second;
    ASSERT_EQ(a.items.size(), 4u);
    EXPECT_EQ(a.items[0].f, -150.0);
    EXPECT_EQ(a.items[1].s, "3\\");
    EXPECT_EQ(a.items[2].kind, Kind::Float);
    EXPECT_EQ(a.items[2].f, 4.0);
    EXPECT_EQ(a.items[3].entries[0].second.f, 0.5);
    // Whole floats print with a trailing ".0", so this one line also shows that 5 and 4 arrived as
    // floats while the keys "-1" and "2" stayed strings.
    EXPECT_EQ(value_to_string(d), R"({ "k\"9": 5.0, "-1": [-150.0, "3\\", 4.0, { "2": 0.5 }], "t": true })");

    // A repeated key keeps its first place and its last value here too.
    const Value r = parse_ok(R"({"a":1,"b":2,"a":3})", JsonNumbers::Floats);
    ASSERT_EQ(r.entries.size(), 2u);
    EXPECT_EQ(r.entries[0].second.f, 3.0);
}

// The keys are deliberately out of alphabetical order: a sorted container would give a, b,
// schemaVersion and fail here. Each key is a Value too, of kind String.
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

// The second "a" overwrites the value in the slot the first one took, so "b" stays second and the
// size is 2, not 3.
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
        for (const JsonNumbers numbers : {JsonNumbers::Floats, JsonNumbers::KeepInts}) {
            SCOPED_TRACE(text);
            // A fresh 42 for each run: a refused parse must leave kind and number as they were,
            // and a write by one run cannot hide behind the next.
            Value v = Value::integer(42);
            std::string error;
            EXPECT_FALSE(parse_json(text, v, error, numbers));
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(v.kind, Kind::Int);
            EXPECT_EQ(v.i, 42);
        }
    }
}

TEST(JsonInput, EveryExampleDocumentGivesTheExpectedAnswerBothWays) {
    namespace fs = std::filesystem;
    // Whole numbers load the same as ints or floats, so only a key's text can tell them apart.
    struct Differs {
        // The first output line expected in each mode, for documents whose answer depends on the
        // mode.
        const char* file;
        const char* floats;
        const char* ints;
    };
    const Differs differs[] = {
        // 11 arrives as 11.0 from the game's parser, the same text as "11.0"; an int 11 is "11".
        {"bout-stats-bad-converted-duplicate.json", "false", "true"},
    };
    int documents = 0;
    for (const auto& e : fs::recursive_directory_iterator(fs::path(ZELKOR_SOURCE_DIR) / "examples")) {
        if (e.path().extension() != ".json") continue;
        const std::string name = e.path().filename().string();
        SCOPED_TRACE(name);
        std::string command;
        if (name.rfind("timings", 0) == 0) {
            command = "load_timings ";
        } else if (name.rfind("bout-stats", 0) == 0 || name.rfind("bout_stats", 0) == 0) {
            command = "stage_bout_stats ";
        }
        // An example whose name matches no known prefix fails the test instead of being passed
        // over.
        ASSERT_FALSE(command.empty()) << "which loader takes it?";
        // "-bad-" in the file name is what marks a document the loader must refuse.
        std::string floats = name.find("-bad-") == std::string::npos ? "true" : "false";
        std::string ints = floats;
        for (const Differs& d : differs) {
            if (name == d.file) {
                floats = d.floats;
                ints = d.ints;
            }
        }
        std::string digests[2];
        for (const bool keep_ints : {false, true}) {
            // The digest is printed before and after a reset, so a difference that shows up only
            // in the new session is caught too.
            const std::string script = command + e.path().filename().string() + (keep_ints ? " ints" : "") +
                                       "\ndigest\nreset 11 1 true\ndigest\n";
            std::istringstream in(script);
            std::ostringstream out, err;
            ASSERT_EQ(run_script(in, e.path().parent_path().string(), out, err), 0) << err.str();
            const std::string text = out.str();
            EXPECT_EQ(text.substr(0, text.find('\n')), keep_ints ? ints : floats) << (keep_ints ? "ints" : "floats");
            // The bool is the index: slot 0 holds the output for floats, slot 1 for ints. It is
            // the whole output, the loader's answer included, so the two can match only where the
            // same answer is expected.
            digests[keep_ints] = text;
        }
        // Staged values and loaded rows are the same whichever way the numbers came.
        if (floats == ints) {
            EXPECT_EQ(digests[0], digests[1]);
        }
        ++documents;
    }
    // Without a minimum, an empty or misplaced folder would pass with nothing checked.
    EXPECT_GE(documents, 25);
}

// nested(3) gives "[[[]]]". The limit itself is accepted and one level more is refused; 100000
// levels must also come back as an ordinary refusal.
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
    const fs::path dir = Zelkor::Test::scratch_dir("zelkor_cli_size_limit");
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Valid JSON of exactly `size` bytes: an object padded with blanks.
    auto write = [&](const char* name, size_t size) {
        std::string text = R"({"schemaVersion":1,"fighters":[]})";
        // JSON allows blanks after the value, so padding changes the size and not the meaning.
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
