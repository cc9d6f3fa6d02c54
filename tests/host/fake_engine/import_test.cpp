// Documents zelkor-sim reads give the same answers in the game: each case is a JSON text, run
// through zelkor-sim and, converted as the engine's parser hands it over, through the binding.
// Then what only a script can build (one object reached many times), with the work counted.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "data/limits.hpp"
#include "data/value.hpp"
#include "fixture.hpp"
#include "json_input.hpp"
#include "runner.hpp"
#include "support/temp_dir.hpp"

namespace fake {
namespace {

using Zelkor::Value;
namespace fs = std::filesystem;

constexpr int kFighters = 38;

// The engine's image of a parsed JSON value, its kinds exactly the Value's.
Var to_var(const Value& v) {
    switch (v.kind) {
        case Value::Kind::Bool: return B(v.b);
        case Value::Kind::Int: return I(v.i);
        case Value::Kind::Float: return Var::real(v.f);
        case Value::Kind::String: return S(v.s);
        case Value::Kind::Array: {
            Var a = Var::array();
            a.u.a->items.reserve(v.items.size());
            for (const Value& item : v.items) a.u.a->items.push_back(to_var(item));
            return a;
        }
        case Value::Kind::Dict: {
            // A parsed object's keys are distinct already.
            Var d = Var::dict();
            d.u.d->entries.reserve(v.entries.size());
            for (const auto& [k, item] : v.entries) d.u.d->entries.emplace_back(to_var(k), to_var(item));
            return d;
        }
        default: return Var();
    }
}

// What `stage_bout_stats` said, then `has_bout_stats` for every fighter, as zelkor-sim prints it.
std::string answers_in_zelkor_sim(const std::string& json, const fs::path& dir) {
    // The stream is a temporary, closed at the end of this statement, so the whole text is on disk
    // before run_script opens it. Binary mode keeps the bytes as given on Windows too.
    std::ofstream(dir / "doc.json", std::ios::binary) << json;
    std::string script = "stage_bout_stats doc.json\n";
    for (int i = 0; i < kFighters; ++i) script += "has_bout_stats " + std::to_string(i) + "\n";
    std::istringstream in(script);
    std::ostringstream out, err;
    const int status = Zelkor::Cli::run_script(in, dir.string(), out, err);
    return status == 0 ? out.str() : "status " + std::to_string(status) + ": " + err.str();
}

// Gives the same layout as zelkor-sim's output: one line for the staging, then one for each
// fighter. A plain string comparison therefore checks the acceptance and all 38 fighters at once.
std::string answers_in_the_game(Instance& sim, const Var& doc) {
    std::string out = sim.call("stage_bout_stats", {doc}).as_bool() ? "true\n" : "false\n";
    for (int i = 0; i < kFighters; ++i) out += sim.call("has_bout_stats", {I(i)}).as_bool() ? "true\n" : "false\n";
    return out;
}

// key_json goes in as raw JSON, so a String key must bring its own quotes, while an Array or
// Dictionary text can stand there as it is. The six attributes all take the same number.
std::string entry_json(const std::string& key_json, int attribute = 7) {
    const std::string a = std::to_string(attribute);
    return R"({"key": )" + key_json + R"(, "revision": 1, "attributes": {"power": )" + a + R"(, "mobility": )" + a +
           R"(, "technique": )" + a + R"(, "range": )" + a + R"(, "speed": )" + a + R"(, "stamina": )" + a + "}}";
}

std::string response_json(const std::vector<std::string>& entries) {
    std::string fighters;
    for (const auto& e : entries) fighters += (fighters.empty() ? "" : ", ") + e;
    return R"({"schemaVersion": 1, "fighters": [)" + fighters + "]}";
}

// repeated("0", 3) gives "0,0,0", and n = 0 gives an empty text. The reservation counts one comma
// more than is written.
std::string repeated(const std::string& item, size_t n) {
    std::string out;
    out.reserve((item.size() + 1) * n);
    for (size_t i = 0; i < n; ++i) out += (i ? "," : "") + item;
    return out;
}

// nested_arrays(2, "0") gives [[0]]. The outermost Array is the key itself, so inner lies that
// many levels below the key.
std::string nested_arrays(int levels, const std::string& inner) {
    return std::string(static_cast<size_t>(levels), '[') + inner + std::string(static_cast<size_t>(levels), ']');
}

std::string nested_dicts(int levels, const std::string& inner) {
    std::string out;
    for (int i = 0; i < levels; ++i) out += R"({"a": )";
    return out + inner + std::string(static_cast<size_t>(levels), '}');
}

class ImportAgreement : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        dir_ = Zelkor::Test::scratch_dir("zelkor-import-" +
                                        std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
        EngineTest::TearDown();
    }
    fs::path dir_;
};

// Each text goes through both readers and the whole answers must match; then the staging answer is
// checked against the expected one, so that both being wrong alike also shows. Keys that name no
// fighter are passed over, yet they must still differ from each other in their printed text.
TEST_F(ImportAgreement, LargeAndDeepDocumentsGetZelkorSimsAnswer) {
    const std::string ryan = entry_json(R"("Ryan")");
    const std::string sensei = entry_json(R"("Sensei")", 10);
    // 30,000 entries of 40 values each, under keys of their own.
    std::string wide_dict = "{";
    for (int i = 0; i < 30'000; ++i) wide_dict += (i ? R"(, "k)" : R"("k)") + std::to_string(i) + R"(": [)" + repeated("0", 40) + "]";
    wide_dict += "}";
    // The document's deepest value sits on level (fighters, entry, key) 3 + the key's own.
    const int deepest = Zelkor::kMaxDocumentDepth - 1 - 3;
    // A key of n empty Arrays prints to 4n bytes and counts n + 1 Arrays; Ryan's takes 4 more.
    const size_t most_arrays = (Zelkor::kMaxKeyTextBytes - Zelkor::kKeyContainerCost - 4) / (4 + Zelkor::kKeyContainerCost);
    // With n = 2 this writes [[],[]], which prints as [[], []]: 8 bytes, or 4n, and three Arrays,
    // n + 1. most_arrays is the total with Ryan's key, solved for n and rounded down, so one Array
    // more passes the limit.
    const auto empty_arrays = [](size_t n) { return "[" + repeated("[]", n) + "]"; };
    const struct {
        const char* what;
        std::string json;
        const char* staged;  // the answer both give: "" when it is a refusal
    } cases[] = {
        {"a key of 2^20 zeros before Ryan", response_json({entry_json("[" + repeated("0", 1 << 20) + "]"), ryan}), "Ryan"},
        {"a key Dictionary of 30,000 entries of 40 values before Ryan", response_json({entry_json(wide_dict), ryan}), "Ryan"},
        {"two keys 80 deep that differ at the bottom",
         response_json({sensei, entry_json(nested_arrays(80, "0")), entry_json(nested_arrays(80, "1"))}), "Sensei"},
        {"two keys 80 deep alike", response_json({sensei, entry_json(nested_arrays(80, "0")), entry_json(nested_arrays(80, "0"))}), ""},
        {"two Dictionary keys 200 deep that differ at the bottom",
         response_json({sensei, entry_json(nested_dicts(200, "0")), entry_json(nested_dicts(200, "1"))}), "Sensei"},
        {"two Dictionary keys 200 deep alike",
         response_json({sensei, entry_json(nested_dicts(200, "0")), entry_json(nested_dicts(200, "0"))}), ""},
        {"keys reaching the deepest level", response_json({sensei, entry_json(nested_arrays(deepest, "0")),
                                                          entry_json(nested_arrays(deepest, "1"))}), "Sensei"},
        {"a key of as many empty Arrays as keys may count, before Ryan",
         response_json({entry_json(empty_arrays(most_arrays)), ryan}), "Ryan"},
        {"a key of one empty Array more", response_json({entry_json(empty_arrays(most_arrays + 1)), ryan}), ""},
        {"a key equal to another's printed text", response_json({sensei, entry_json(R"([["x"]])"),
                                                                 entry_json(R"("[[\"x\"]]")")}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LE(c.json.size(), Zelkor::kMaxDocumentBytes);
        Value parsed;
        std::string error;
        ASSERT_TRUE(Zelkor::Cli::parse_json(c.json, parsed, error)) << error;
        const std::string sim_answers = answers_in_zelkor_sim(c.json, dir_);
        Instance sim("ZelkorSimulation");
        EXPECT_EQ(answers_in_the_game(sim, to_var(parsed)), sim_answers);
        // The first five characters are the staging answer: "true" with its line break, or "false"
        // without.
        EXPECT_EQ(sim_answers.substr(0, 5), *c.staged ? "true\n" : "false");
    }
}

// ---- Built by a script: shared objects. Each call's work is counted, not timed (the time and
// memory targets are benchmarks in bench/document_bench.cpp).

Var attributes_of(int64_t v) {
    return Var::dict({{S("power"), I(v)}, {S("mobility"), I(v)}, {S("technique"), I(v)},
                      {S("range"), I(v)}, {S("speed"), I(v)}, {S("stamina"), I(v)}});
}

// The key is shared, not rebuilt, so callers can put one object into many entries, while
// attributes_of builds a new Dictionary for each.
Var entry_of(const Var& key) {
    return Var::dict({{S("key"), key}, {S("revision"), I(1)}, {S("attributes"), attributes_of(10)}});
}

Var response_of(const Var& fighters) { return Var::dict({{S("schemaVersion"), I(1)}, {S("fighters"), fighters}}); }

// The test does not read the text the binding prints for a key; duplicate detection serves as the
// comparison. A String equal to value_to_string's text must get the document refused, and the same
// String with a space added must let it through, which rules out a refusal for some other reason.
TEST_F(ImportAgreement, AKeysTextInTheGameIsValueToStringsText) {
    const auto array_of = [](std::vector<Value> items) {
        Value a = Value::array();
        a.items = std::move(items);
        return a;
    };
    std::vector<Value> runs;  // runs of floats longer than the binding's batch, and breaks in them
    for (int i = 0; i < 70; ++i) runs.push_back(Value::real(0.0));
    // -0.0 compares equal to the 0.0 before it, and 0.1 is followed by the very next double, so
    // taking an equal or close float for a repeat of the last one would show wherever their texts
    // differ.
    for (double f : {-0.0, 1.5, 1.5, 0.1, std::nextafter(0.1, 1.0), 1e300}) runs.push_back(Value::real(f));
    for (int i = 0; i < 130; ++i) runs.push_back(Value::real(i % 3 == 0 ? 2.5 : 7.0));
    std::vector<Value> mixed = runs;
    // The positions go from the back to the front, so an insertion does not move the places still
    // to come: each counts in the original 70 + 6 + 130 = 206 floats. Eight pieces go in at each,
    // making 246 items.
    for (size_t at : {size_t{200}, size_t{64}, size_t{63}, size_t{5}, size_t{0}}) {
        mixed.insert(mixed.begin() + static_cast<std::ptrdiff_t>(at),
                     {Value::integer(-3), Value::string("a\"b\\ it's ?"), Value::nil(), Value::boolean(true),
                      Value::string(std::string(100, 'q')), array_of({}), Value::dict(), array_of(runs)});
    }
    Value dict = Value::dict();
    for (int i = 0; i < 80; ++i) dict.entries.emplace_back(Value::real(i % 2 ? 1.0 : 0.5), Value::real(0.0));
    dict.entries.emplace_back(Value::string("k"), array_of(mixed));
    const struct {
        const char* what;
        Value key;
    } cases[] = {
        {"floats in runs", array_of(runs)},
        {"floats among pieces of every other kind", array_of(mixed)},
        {"a Dictionary of float keys and values", dict},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = Zelkor::value_to_string(c.key);
        // Beside a String of its printed text, a key is a duplicate; beside one byte more, not.
        for (const bool same : {true, false}) {
            Instance sim("ZelkorSimulation");
            const Var doc = response_of(Var::array({entry_of(S("Sensei")), entry_of(to_var(c.key)),
                                                    entry_of(S(same ? text : text + " "))}));
            EXPECT_EQ(sim.call("stage_bout_stats", {doc}), B(!same));
        }
    }
}

TEST_F(ImportAgreement, ALongTextSharedInKeysPrintsWhereverItStands) {
    // One String, long enough to be printed once and copied, in two keys and deep in one.
    const std::string long_text = std::string(100, 'q') + "\"";
    // Both keys refer to this one Var, whereas the Values further down hold their own copies and
    // give the expected text without any sharing.
    const Var shared = S(long_text);
    const Var first = Var::array({shared, I(1), Var::array({shared}), shared});
    const Var second = Var::dict({{shared, shared}});
    const Value text = Value::string(long_text);
    Value inner = Value::array();
    inner.items = {text};
    Value first_value = Value::array();
    first_value.items = {text, Value::integer(1), inner, text};
    Value second_value = Value::dict();
    second_value.entries.emplace_back(text, text);
    const std::string first_text = Zelkor::value_to_string(first_value);
    const std::string second_text = Zelkor::value_to_string(second_value);
    // The first two Strings each repeat the printed text of one key, so the document is refused;
    // the third is one space longer than the first and matches neither, so it passes.
    for (const auto& [printed, duplicate] : {std::pair{first_text, true}, std::pair{second_text, true},
                                             std::pair{first_text + " ", false}}) {
        SCOPED_TRACE(printed);
        Instance sim("ZelkorSimulation");
        const Var doc = response_of(Var::array({entry_of(S("Sensei")), entry_of(first), entry_of(second), entry_of(S(printed))}));
        EXPECT_EQ(sim.call("stage_bout_stats", {doc}), B(!duplicate));
    }
}

// The key here is one level deeper than the deepest in the test above. Counting the document
// itself as level 0, the key stands on level 3 and its 0 on level 3 + (kMaxDocumentDepth - 3) =
// kMaxDocumentDepth, while the last level allowed is one less.
TEST_F(ImportAgreement, DocumentsPastTheDepthLimitAreRefusedByBoth) {
    // One level more than the deepest: zelkor-sim will not read it, the game refuses it.
    const int levels = Zelkor::kMaxDocumentDepth - 3;
    const std::string json = response_json({entry_json(R"("Sensei")", 10), entry_json(nested_arrays(levels, "0"))});
    EXPECT_EQ(answers_in_zelkor_sim(json, dir_).substr(0, 9), "status 2:");

    Var key = I(0);
    for (int i = 0; i < levels; ++i) key = Var::array({key});
    Instance sim("ZelkorSimulation");
    EXPECT_EQ(sim.call("stage_bout_stats", {response_of(Var::array({entry_of(S("Sensei")), entry_of(key)}))}), B(false));
    // An Array that holds itself is as deep as it is reached.
    Var loop = Var::array();
    // Walking down this key never reaches a bottom, so the refusal has to come from a limit, not
    // from the end of the data.
    loop.push(loop);
    EXPECT_EQ(sim.call("stage_bout_stats", {response_of(Var::array({entry_of(S("Sensei")), entry_of(loop)}))}), B(false));
    loop.u.a->items.clear();  // the cycle would keep it alive
}

// Runs each document with the engine's two counters cleared and checks the answer together with
// upper bounds on the work. For the large shared objects the bounds are set so that handling the
// object in full at each reference would exceed them.
TEST_F(ImportAgreement, SharedObjectsCostWhatTheDocumentHoldsNotItsReferences) {
    const Var mebi = S(std::string(size_t{1} << 20, 'x'));
    const Var two_mebi = S(std::string(size_t{2} << 20, 'k'));
    const Var four_mebi = S(std::string(size_t{4} << 20, 'k'));
    Var shared_key_array = Var::array();
    // These are 2,000 references to one text: it takes 1 MiB in memory, but the key printed in
    // full would take about 2,000 MiB. The character bound, 2 * (1,048,576 + 1,000) = 2,099,152,
    // leaves room for a single conversion of it.
    for (int i = 0; i < 2000; ++i) shared_key_array.push(mebi);
    Var wide_entry = entry_of(S("Sensei"));
    for (int i = 0; i < 200'000; ++i) wide_entry.set(S("extra" + std::to_string(i)), I(i));

    const struct {
        const char* what;
        std::function<Var()> make;
        bool accepted;
        int64_t most_chars;  // characters converted to UTF-8 (twice a conversion: size, then bytes)
        int64_t most_reads;  // Array items read, at most
    } cases[] = {
        {"a key Array holding one 1 MiB text 2,000 times: its text would pass the limit",
         [&] { return response_of(Var::array({entry_of(S("Sensei")), entry_of(shared_key_array)})); }, false,
         2 * ((int64_t{1} << 20) + 1000), 3000},
        {"one entry of 200,000 keys shared 2,048 times: a duplicate key",
         [&] {
             Var fighters = Var::array();
             // The same entry goes in 2,048 times. With its three regular keys it has 200,003, so
             // reading them at every reference would take over 400 million reads, while the bound
             // of 402,068 leaves room for about two walks.
             for (int i = 0; i < 2048; ++i) fighters.push(wide_entry);
             return response_of(fighters);
         },
         false, 1000, 2 * 200'010 + 2048},
        {"a key name of 4 Mi characters in 2,048 entries, ignored",
         [&] {
             Var fighters = Var::array();
             for (int i = 0; i < 2048; ++i) {
                 Var e = entry_of(S(i == 0 ? std::string("Sensei") : "nobody" + std::to_string(i)));
                 // The bound for all the entries together, 2,048 * 200 = 409,600 characters, is
                 // less than a tenth of this one name, so an unknown key name has to be passed
                 // over without being converted even once.
                 e.set(four_mebi, I(1));
                 fighters.push(e);
             }
             return response_of(fighters);
         },
         true, 2048 * 200, 2048 * 11},
        {"a key of 2 Mi characters shared by 2,048 entries: a duplicate key",
         [&] {
             Var fighters = Var::array({entry_of(S("Sensei"))});
             // Each entry is a new Dictionary, but all 2,047 hold the same key String. The bound
             // of 4,196,304 characters allows one conversion in two passes, so the repeat has to
             // be noticed without converting the key for each entry.
             for (int i = 0; i < 2047; ++i) fighters.push(entry_of(two_mebi));
             return response_of(fighters);
         },
         false, 2 * ((int64_t{2} << 20) + 1000), 2048 * 11},
        {"one attributes Dictionary shared by three fighters, as scripts may write it",
         [&] {
             const Var shared = attributes_of(9);
             Var fighters = Var::array();
             for (const char* key : {"Sensei", "Ryan", "Kevin"}) {
                 fighters.push(Var::dict({{S("key"), S(key)}, {S("revision"), I(1)}, {S("attributes"), shared}}));
             }
             return response_of(fighters);
         },
         true, 1000, 100},
        {"a key of two-byte characters, fewer than the limit's bytes but more bytes",
         [&] {
             std::string e_acute;
             // The count is half the limit plus 1,048,576 characters of two bytes each, so the
             // bytes pass the limit by about 2 MiB. The bound allows a single pass over the
             // characters, so the refusal has to follow from the measured size, before the bytes
             // are written out.
             for (size_t i = 0; i < Zelkor::kMaxKeyTextBytes / 2 + (1 << 20); ++i) e_acute += "\xC3\xA9";
             return response_of(Var::array({entry_of(S("Sensei")), entry_of(S(e_acute))}));
         },
         false, static_cast<int64_t>(Zelkor::kMaxKeyTextBytes / 2) + (1 << 20) + 1000, 100},
    };
    // One instance serves all the cases. The last case is refused, so the check after the loop
    // also shows that a refusal leaves the stats staged before it in place.
    Instance sim("ZelkorSimulation");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Var doc = c.make();
        // Cleared after make, so that only the call is counted and not the building of the
        // document.
        engine().utf8_chars = 0;
        engine().item_reads = 0;
        EXPECT_EQ(sim.call("stage_bout_stats", {doc}), B(c.accepted));
        EXPECT_LE(engine().utf8_chars, c.most_chars);
        EXPECT_LE(engine().item_reads, c.most_reads);
    }
    // The last accepted one staged each of its three fighters.
    for (int i : {0, 10, 11}) EXPECT_EQ(sim.call("has_bout_stats", {I(i)}), B(true)) << i;
}

}  // namespace
}  // namespace fake
