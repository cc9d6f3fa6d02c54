/*
 * Holds load_timings and stage_bout_stats to one rule: a document is taken whole, or it is refused
 * with a text naming the fault and the target stays as it was. The table-driven tests build a
 * valid document in code, change one thing in it, and compare the verdict, the refusal text and
 * the target with what the case lists. Builders write the keys of an object in a fixed order and
 * many edits reach a key by position, so the two must change together. Further tests cover the
 * printing and cost of fighter keys, the example files, and the shapes that say which parts of a
 * document the loaders read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <tuple>
#include <string>
#include <vector>

#include "data/key_text.hpp"
#include "data/limits.hpp"
#include "data/loaders.hpp"
#include "data/roster.hpp"
#include "data/timing.hpp"
#include "value_build.hpp"

namespace Zelkor {
namespace {

using test::array;
using test::dict;
using test::str;
using test::kMoveNames;
using test::timing_document;
using test::timing_row;

// A Value can carry both of these, so range checks must cope with them. NaN is the harder one:
// every ordered comparison with it is false, so a check written as "below the minimum or above the
// maximum" would let it through.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A fighter whose display name has a space, so that name and key differ.
int32_t two_word_fighter() {
    // Gives the lowest such index, or -1 when no name differs from its key; callers assert on that
    // before using it as a roster index.
    for (int32_t i = 0; i < kFighterCount; ++i) {
        if (std::string(roster_row(i).name) != fighter_key(i)) return i;
    }
    return -1;
}

// ---------------------------------------------------------------- timing document

Value& rows_of(Value& doc) { return doc.entries[1].second; }

// Moves the row of (f, m) to the end, so that a fault put into it is met in the last row.
Value& last_row_for(Value& doc, int32_t f, int32_t m) {
    // The rows are reached as the document's second entry, not by key, so this works only while
    // schemaVersion still stands in front of them.
    std::vector<Value>& rows = rows_of(doc).items;
    // A row that has already lost its fighter or technique is passed over, so edits of one
    // document must look a row up before they remove its names.
    for (size_t i = 0; i < rows.size(); ++i) {
        const Value* fighter = rows[i].find("fighter");
        const Value* technique = rows[i].find("technique");
        if (fighter && technique && fighter->s == fighter_key(f) && technique->s == kMoveNames[m]) {
            // The row is moved out before the erase, which shifts the later rows down over its
            // place. The reference returned at the end holds only until the rows change again;
            // edits that need two rows therefore call this once for each and use the result at
            // once.
            Value moved = std::move(rows[i]);
            rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
            rows.push_back(std::move(moved));
            return rows.back();
        }
    }
    // ADD_FAILURE records the fault but does not leave the function, so some row must still be
    // returned. That needs at least one row in the document.
    ADD_FAILURE() << "row not found";
    return rows.back();
}

// The edit runs later, when the case is reached, so fighter, technique and value are captured by
// copy. Of the key only the pointer is copied: pass a string literal or something that lives as
// long as the case.
std::function<void(Value&)> set_field(int32_t f, int32_t m, const char* key, Value v) {
    return [=](Value& doc) { last_row_for(doc, f, m).set(key, v); };
}

// One change to an otherwise valid timing document. The edit gets a fresh document each time, so
// cases do not build on one another.
struct DocCase {
    const char* name;
    std::function<void(Value&)> edit;
    bool accepted;
    std::string why = {};  // Refusal::text() of a refused document
};

// Accepted cases must fill every row from the document; refused ones must give the listed text and
// leave the target byte for byte alone.
TEST(LoadTimings, AcceptsOnlyValidDocumentsAndFailsWithoutATrace) {
    const int32_t tw = two_word_fighter();
    ASSERT_GE(tw, 0);
    const auto none = [](Value&) {};
    // Refusals name rows[265] because last_row_for puts the edited row last of 266. A fault there
    // is met after 265 good rows, so a loader that wrote while it checked would be caught. The
    // repeated pair shows the normal order: fighter 12 with HeadKick, technique 3, is row 12 * 7 +
    // 3 = 87, and his Sweep row, 88, is the one moved to the end and renamed. The name in brackets
    // appears only where both fighter and technique were read.
    const std::vector<DocCase> cases = {
        {"built-in rows as they stand", none, true},
        {"schemaVersion 1.0 as a float", [](Value& d) { d.set("schemaVersion", Value::real(1.0)); }, true},
        {"schemaVersion as text", [](Value& d) { d.set("schemaVersion", str("1")); }, true},
        {"schemaVersion 1.9 truncates to 1", [](Value& d) { d.set("schemaVersion", Value::real(1.9)); }, true},
        {"rows in reverse order", [](Value& d) {
             // Rows are matched by their fighter and technique, never by their position, so any
             // order must give the same table.
             auto& r = rows_of(d).items;
             std::reverse(r.begin(), r.end());
         }, true},
        {"further keys ignored", [](Value& d) {
             // An unknown key is passed over both at the top and inside a row, whatever its value.
             d.set("comment", str("x"));
             last_row_for(d, 3, Sweep).set("note", Value::nil());
         }, true},
        {"reach 30 and 200 are limits", [](Value& d) {
             // Both ends of a range belong to it, and a limit may be given as an integer or as a
             // float.
             last_row_for(d, 4, BodyPunch).set("maximumReachCm", Value::integer(30));
             last_row_for(d, 5, BodyPunch).set("maximumReachCm", Value::real(200.0));
         }, true},
        {"preparation limits", [](Value& d) {
             // 0.03 and 2.0 are accepted here while 0.029 and 2.01 are refused below, which pins
             // each end from both sides. The execution and recovery cases do the same.
             last_row_for(d, 6, Sweep).set("preparation", Value::real(0.03));
             last_row_for(d, 7, Sweep).set("preparation", Value::real(2.0));
         }, true},
        {"execution limits", [](Value& d) {
             last_row_for(d, 6, Sweep).set("execution", Value::real(0.08));
             last_row_for(d, 7, Sweep).set("execution", Value::integer(3));
         }, true},
        {"recovery limits", [](Value& d) {
             last_row_for(d, 6, Sweep).set("recovery", Value::real(0.05));
             last_row_for(d, 7, Sweep).set("recovery", Value::real(4.0));
         }, true},
        {"a number given as text", set_field(2, FacePunch, "preparation", str("0.25")), true},

        {"not a dictionary", [](Value& d) { d = rows_of(d); }, false, R"(the document is an array, not an object)"},
        {"schemaVersion 2", [](Value& d) { d.set("schemaVersion", Value::integer(2)); }, false, R"(schemaVersion: 2, must be 1)"},
        {"schemaVersion missing", [](Value& d) { d.entries.erase(d.entries.begin()); }, false, R"(schemaVersion: missing, must be 1)"},
        {"schemaVersion 0.9 truncates to 0", [](Value& d) { d.set("schemaVersion", Value::real(0.9)); }, false, R"(schemaVersion: 0.9 (reads as 0), must be 1)"},
        {"rows missing", [](Value& d) { d.entries.pop_back(); }, false, R"(rows: missing)"},
        {"rows as a dictionary", [](Value& d) { d.set("rows", dict({{"0", Value::integer(0)}})); }, false, R"(rows: an object, must be an array of 266 rows)"},
        {"rows as text", [](Value& d) { d.set("rows", str("[]")); }, false, R"(rows: "[]", must be an array of 266 rows)"},
        {"265 rows", [](Value& d) { rows_of(d).items.pop_back(); }, false, R"(rows: 265 rows, must be 266)"},
        {"267 rows", [](Value& d) { rows_of(d).items.push_back(rows_of(d).items.front()); }, false, R"(rows: 267 rows, must be 266)"},
        {"no rows", [](Value& d) { rows_of(d).items.clear(); }, false, R"(rows: 0 rows, must be 266)"},
        {"GetUp with reach 30", set_field(0, GetUp, "maximumReachCm", Value::real(30)), false, R"(rows[265].maximumReachCm: 30, must be 0 for GetUp (Sensei GetUp))"},
        {"BodyPunch with reach 0", set_field(0, BodyPunch, "maximumReachCm", Value::real(0)), false, R"(rows[265].maximumReachCm: 0, must be from 30 to 200 (Sensei BodyPunch))"},
        {"BodyPunch with reach 29.9", set_field(0, BodyPunch, "maximumReachCm", Value::real(29.9)), false, R"(rows[265].maximumReachCm: 29.9, must be from 30 to 200 (Sensei BodyPunch))"},
        {"BodyPunch with reach 200.5", set_field(0, BodyPunch, "maximumReachCm", Value::real(200.5)), false, R"(rows[265].maximumReachCm: 200.5, must be from 30 to 200 (Sensei BodyPunch))"},
        {"BodyPunch with reach missing", [](Value& d) { last_row_for(d, 0, BodyPunch).entries.pop_back(); }, false, R"(rows[265].maximumReachCm: missing, must be from 30 to 200 (Sensei BodyPunch))"},
        {"preparation 0.029", set_field(1, Sweep, "preparation", Value::real(0.029)), false, R"(rows[265].preparation: 0.029, must be from 0.03 to 2 (MarcusCole Sweep))"},
        {"preparation 2.01", set_field(1, Sweep, "preparation", Value::real(2.01)), false, R"(rows[265].preparation: 2.01, must be from 0.03 to 2 (MarcusCole Sweep))"},
        {"execution 0.079", set_field(1, Sweep, "execution", Value::real(0.079)), false, R"(rows[265].execution: 0.079, must be from 0.08 to 3 (MarcusCole Sweep))"},
        {"execution 3.01", set_field(1, Sweep, "execution", Value::real(3.01)), false, R"(rows[265].execution: 3.01, must be from 0.08 to 3 (MarcusCole Sweep))"},
        {"recovery 0.049", set_field(1, Sweep, "recovery", Value::real(0.049)), false, R"(rows[265].recovery: 0.049, must be from 0.05 to 4 (MarcusCole Sweep))"},
        {"recovery 4.01", set_field(1, Sweep, "recovery", Value::real(4.01)), false, R"(rows[265].recovery: 4.01, must be from 0.05 to 4 (MarcusCole Sweep))"},
        {"preparation NaN", set_field(1, Sweep, "preparation", Value::real(kNaN)), false, R"(rows[265].preparation: nan, must be from 0.03 to 2 (MarcusCole Sweep))"},
        {"execution infinite", set_field(1, Sweep, "execution", Value::real(kInf)), false, R"(rows[265].execution: inf, must be from 0.08 to 3 (MarcusCole Sweep))"},
        {"recovery minus infinity", set_field(1, Sweep, "recovery", Value::real(-kInf)), false, R"(rows[265].recovery: -inf, must be from 0.05 to 4 (MarcusCole Sweep))"},
        {"GetUp reach NaN", set_field(9, GetUp, "maximumReachCm", Value::real(kNaN)), false, R"(rows[265].maximumReachCm: nan, must be 0 for GetUp (Danny GetUp))"},
        {"reach infinite", set_field(9, HeadKick, "maximumReachCm", Value::real(kInf)), false, R"(rows[265].maximumReachCm: inf, must be from 30 to 200 (Danny HeadKick))"},
        {"reach as words", set_field(9, HeadKick, "maximumReachCm", str("far")), false, R"(rows[265].maximumReachCm: "far" (reads as 0), must be from 30 to 200 (Danny HeadKick))"},
        {"technique in lower case", set_field(2, BodyPunch, "technique", str("bodypunch")), false, R"(rows[265].technique: "bodypunch", must be one of BodyPunch, FacePunch, BodyKick, HeadKick, Sweep, GroundPunch, GetUp)"},
        {"technique in capitals", set_field(2, BodyPunch, "technique", str("BODYPUNCH")), false, R"(rows[265].technique: "BODYPUNCH", must be one of BodyPunch, FacePunch, BodyKick, HeadKick, Sweep, GroundPunch, GetUp)"},
        {"technique with a space", set_field(2, BodyPunch, "technique", str("Body Punch")), false, R"(rows[265].technique: "Body Punch", must be one of BodyPunch, FacePunch, BodyKick, HeadKick, Sweep, GroundPunch, GetUp)"},
        {"technique missing", [](Value& d) {
             // The technique is a row's second entry, after the fighter. With no technique read,
             // the expected text cannot end in a fighter and technique name as the range faults
             // do.
             Value& r = last_row_for(d, 2, BodyPunch);
             r.entries.erase(r.entries.begin() + 1);
         }, false, R"(rows[265].technique: missing, must be one of BodyPunch, FacePunch, BodyKick, HeadKick, Sweep, GroundPunch, GetUp)"},
        {"technique as its number", set_field(2, BodyPunch, "technique", Value::integer(0)), false, R"(rows[265].technique: 0, must be one of BodyPunch, FacePunch, BodyKick, HeadKick, Sweep, GroundPunch, GetUp)"},
        {"fighter by display name with its space",
         set_field(tw, HeadKick, "fighter", Value::string(roster_row(tw).name)), false, R"(rows[265].fighter: "Marcus Cole", must be a fighter's key (written without spaces))"},
        {"fighter in lower case", set_field(0, HeadKick, "fighter", str("sensei")), false, R"(rows[265].fighter: "sensei", must be a fighter's key)"},
        {"fighter unknown", set_field(0, HeadKick, "fighter", str("Nobody")), false, R"(rows[265].fighter: "Nobody", must be a fighter's key)"},
        {"fighter as an index", set_field(0, HeadKick, "fighter", Value::integer(0)), false, R"(rows[265].fighter: 0, must be a fighter's key)"},
        {"fighter as an array", set_field(0, HeadKick, "fighter", array({str("Sensei")})), false, R"(rows[265].fighter: an array, must be a fighter's key)"},
        {"fighter missing", [](Value& d) {
             // The fighter is a row's first entry, and the reach its last, which is why the
             // missing reach case above uses pop_back.
             Value& r = last_row_for(d, 0, HeadKick);
             r.entries.erase(r.entries.begin());
         }, false, R"(rows[265].fighter: missing, must be a fighter's key)"},
        {"same pair twice", set_field(12, Sweep, "technique", str("HeadKick")), false, R"(rows[265].technique: repeats rows[87] (Megan HeadKick))"},
        {"a row that is not a dictionary", [](Value& d) { rows_of(d).items.back() = Value::integer(3); }, false, R"(rows[265]: 3, must be an object)"},
        {"a row that is an array", [](Value& d) { rows_of(d).items.back() = array({str("Sensei")}); }, false, R"(rows[265]: an array, must be an object)"},
    };

    for (const DocCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, since the edit changes it in place and may leave it without
        // rows or not even a Dictionary.
        Value doc = timing_document(builtin_timings());
        c.edit(doc);
        // Start from a table unlike any document, so that any write shows.
        TimingTable target = default_timings();
        target[0].preparation = 1.5;
        // Kept to prove a refusal wrote nothing: the whole table is compared as bytes, so one
        // changed field in one row is enough to fail.
        const TimingTable before = target;
        Refusal why;
        const bool ok = load_timings(target, doc, &why);
        EXPECT_EQ(ok, c.accepted);
        if (!ok) {
            // The text must come out the same from the loader's own report and from
            // timings_refusal, which judges the document without a table to fill.
            EXPECT_EQ(why.text(), c.why);
            EXPECT_EQ(timings_refusal(doc), c.why);
            EXPECT_EQ(std::memcmp(&target, &before, sizeof target), 0);
            continue;
        }
        EXPECT_EQ(timings_refusal(doc), "");
        // The document's rows are the reference, taken in whatever order the case left them, so
        // the reversed document and the moved rows are checked against the right place in the
        // table.
        for (const Value& row : rows_of(doc).items) {
            // These searches have no upper bound. They end because the document was accepted, so
            // each row names a known fighter and technique.
            int32_t f = 0;
            while (fighter_key(f) != row.find("fighter")->s) ++f;
            int32_t m = 0;
            while (kMoveNames[m] != row.find("technique")->s) ++m;
            // The table is laid out by fighter, then technique: fighter 2 with FacePunch,
            // technique 1, lies at 2 * 7 + 1 = 15.
            const TimingRow& got = target[f * kMoveCount + m];
            // The document's value goes through value_to_float because it may be an integer or a
            // text; the text "0.25" must arrive as 0.25. The comparison is exact, as the loader is
            // not to round.
            EXPECT_EQ(got.preparation, value_to_float(*row.find("preparation")));
            EXPECT_EQ(got.execution, value_to_float(*row.find("execution")));
            EXPECT_EQ(got.recovery, value_to_float(*row.find("recovery")));
            EXPECT_EQ(got.maximumReachCm, value_to_float(*row.find("maximumReachCm")));
        }
    }
}

// A second load has to overwrite the first one completely, not merge with it.
TEST(LoadTimings, BuiltInDocumentReplacesALoadedTableRowForRow) {
    TimingTable target = builtin_timings();
    // Changes each row, so that any row the load skipped would keep its 1.0 and show in the byte
    // comparison.
    for (TimingRow& r : target) r.preparation = 1.0;
    ASSERT_TRUE(load_timings(target, timing_document(builtin_timings())));
    EXPECT_EQ(std::memcmp(&target, &builtin_timings(), sizeof target), 0);
}

// ---------------------------------------------------------------- examples/timings.json

std::string shortest(double v) {
    // to_chars without a precision gives the shortest text that reads back as the same double,
    // which is what lets the file reproduce the table bit for bit. 64 bytes are ample for that
    // form.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, r.ptr);
    // A whole number comes out without a point, so 30 becomes 30.0 and stays recognisable as a
    // float. A text with an exponent is already one and is left alone.
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

// Lays the document out by hand, one row to a line, so that the checked-in file changes by line
// when a row changes. Any change of spacing here makes the file test fail until the file is
// rewritten.
std::string timing_document_text(const TimingTable& t) {
    std::string out = "{\n  \"schemaVersion\": 1,\n  \"rows\": [\n";
    // Fighters outside, techniques inside: the same order as the table's index.
    for (int32_t f = 0; f < kFighterCount; ++f) {
        for (int32_t m = 0; m < kMoveCount; ++m) {
            const TimingRow& r = t[f * kMoveCount + m];
            out += "    {\"fighter\": \"" + std::string(fighter_key(f)) + "\", \"technique\": \"" +
                   kMoveNames[m] + "\", \"preparation\": " + shortest(r.preparation) +
                   ", \"execution\": " + shortest(r.execution) + ", \"recovery\": " +
                   shortest(r.recovery) + ", \"maximumReachCm\": " + shortest(r.maximumReachCm) + "}";
            // JSON allows no comma after the last element, so only the very last pair ends without
            // one.
            out += (f == kFighterCount - 1 && m == kMoveCount - 1) ? "\n" : ",\n";
        }
    }
    out += "  ]\n}\n";
    return out;
}

// ZELKOR_WRITE_EXAMPLES=1 rewrites the file from the built-in table; otherwise the file must
// be exactly what would be written.
TEST(ExampleTimings, FileIsTheBuiltInTable) {
    const std::string path = test::example_path("timings.json");
    const std::string text = timing_document_text(builtin_timings());
    // Only the presence of the variable counts; setting it to 0 also rewrites the file.
    if (std::getenv("ZELKOR_WRITE_EXAMPLES") != nullptr) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the file is read again below. Binary mode keeps the line ends as written on every
        // platform.
        std::ofstream(path, std::ios::binary) << text;
    }
    EXPECT_EQ(test::read_text(path), text);

    // The exact text alone does not show that the file loads. This sends it through the parser and
    // the loader and asks for the built-in table back to the last bit.
    TimingTable target = default_timings();
    ASSERT_TRUE(load_timings(target, test::read_example("timings.json")));
    EXPECT_EQ(std::memcmp(&target, &builtin_timings(), sizeof target), 0);
}

// ---------------------------------------------------------------- statistics response

Value attributes(double power, double mobility, double technique, double range, double speed,
                 double stamina) {
    // Whole numbers become integers and the rest floats, as they would look in a response. Pass
    // only finite values that fit an int64_t, since the cast has no defined result otherwise; the
    // NaN and infinite cases go in through edit_attr instead.
    auto num = [](double v) { return v == std::floor(v) ? Value::integer(static_cast<int64_t>(v)) : Value::real(v); };
    // Stamina has to stay last, because the case that leaves it out removes the last entry.
    return dict({{"power", num(power)}, {"mobility", num(mobility)}, {"technique", num(technique)},
                 {"range", num(range)}, {"speed", num(speed)}, {"stamina", num(stamina)}});
}

// Key, revision and attributes stand in this order on purpose: the cases for a missing field erase
// the first, the second or the last entry by position.
Value entry(const std::string& key, Value attrs, Value revision = Value::integer(1)) {
    return dict({{"key", Value::string(key)}, {"revision", revision}, {"attributes", attrs}});
}

// The fighters are the second entry, which first_entry counts on. The version comes first and is
// removed by position in the case without one.
Value response(std::vector<Value> entries, Value version = Value::integer(1)) {
    Value fighters = Value::array();
    fighters.items = std::move(entries);
    return dict({{"schemaVersion", version}, {"fighters", fighters}});
}

// The smallest response that is accepted: one built-in fighter, revision 1, and each attribute at
// its upper limit. Most cases spoil one thing in it.
Value sensei_response() { return response({entry("Sensei", attributes(10, 10, 10, 10, 10, 10))}); }

// Needs a response whose fighters are still an Array with at least one entry.
Value& first_entry(Value& r) { return r.entries[1].second.items.front(); }
Value& first_attributes(Value& r) {
    // Looked up by key here, so it works whatever else was added to the entry. If nothing is found
    // the failure is recorded and the response itself returned, only to have something to refer
    // to.
    for (auto& e : first_entry(r).entries) {
        if (e.first.s == "attributes") return e.second;
    }
    ADD_FAILURE() << "no attributes";
    return r;
}

// A response and the fighters it must leave in the map. The list of indices doubles as the
// verdict: an accepted response stages at least one fighter, so an empty list can stand for a
// refusal.
struct StatsCase {
    const char* name;
    std::function<Value()> make;
    std::vector<int32_t> staged;  // empty: rejected
    std::string why = {};         // Refusal::text() of a refused response
};

TEST(StageBoutStats, AcceptsOnlyValidResponsesAndFailsWithoutATrace) {
    const int32_t tw = two_word_fighter();
    ASSERT_GE(tw, 0);
    const std::string tw_key(fighter_key(tw));
    const std::string tw_name(roster_row(tw).name);
    // Returns a maker, not a response: the response is built when the case runs. The value is
    // captured by copy, the attribute's name only as a pointer, so it must be a literal.
    auto edit_attr = [](const char* name, Value v) {
        return [=] {
            Value r = sensei_response();
            first_attributes(r).set(name, v);
            return r;
        };
    };
    auto edit_entry = [](const char* name, Value v) {
        return [=] {
            Value r = sensei_response();
            first_entry(r).set(name, v);
            return r;
        };
    };
    const std::vector<StatsCase> cases = {
        {"sensei with int attributes", sensei_response, {0}},
        {"sensei with float attributes", [] {
             // Floats are accepted as long as they are whole: 10.0 passes, while 10.5 is refused
             // below.
             Value r = sensei_response();
             for (auto& e : first_attributes(r).entries) e.second = Value::real(10.0);
             return r;
         }, {0}},
        {"schemaVersion 1.0", [] { Value r = sensei_response(); r.set("schemaVersion", Value::real(1.0)); return r; }, {0}},
        {"schemaVersion as text", [] { Value r = sensei_response(); r.set("schemaVersion", str("1")); return r; }, {0}},
        {"revision at 2^53 - 1", edit_entry("revision", Value::real(9007199254740991.0)), {0}},
        {"revision as text", edit_entry("revision", str("3")), {0}},
        {"further keys ignored", [] {
             // Unknown keys are passed over at all three levels: the response, an entry, and the
             // attributes, even where the value is a text that no attribute could have.
             Value r = sensei_response();
             r.set("source", str("x"));
             first_entry(r).set("extra", Value::nil());
             first_attributes(r).set("luck", str("high"));
             return r;
         }, {0}},
        {"two-word fighter by joined key", [=] { return response({entry(tw_key, attributes(1, 2, 3, 4, 5, 6))}); }, {tw}},
        {"unknown key beside a built-in one", [] {
             // A key that names nobody is skipped, not refused, provided another entry names a
             // built-in fighter. With none left, the whole response is refused, as the later case
             // with only Nobody shows.
             return response({entry("Nobody", attributes(5, 5, 5, 5, 5, 5)),
                              entry("Sensei", attributes(10, 10, 10, 10, 10, 10))});
         }, {0}},
        {"several fighters", [=] {
             // Index 37 is the last fighter, since 266 rows at 7 techniques make 38 fighters. The
             // order of the expected indices does not matter, as they are searched.
             return response({entry("Sensei", attributes(1, 1, 1, 1, 1, 1)),
                              entry(std::string(fighter_key(37)), attributes(2, 2, 2, 2, 2, 2)),
                              entry(tw_key, attributes(3, 3, 3, 3, 3, 3))});
         }, {0, tw, 37}},

        {"not a dictionary", [] { return array({sensei_response()}); }, {}, R"(the document is an array, not an object)"},
        {"schemaVersion 2", [] { Value r = sensei_response(); r.set("schemaVersion", Value::integer(2)); return r; }, {}, R"(schemaVersion: 2, must be 1)"},
        {"schemaVersion missing", [] { Value r = sensei_response(); r.entries.erase(r.entries.begin()); return r; }, {}, R"(schemaVersion: missing, must be 1)"},
        {"fighters missing", [] { Value r = sensei_response(); r.entries.pop_back(); return r; }, {}, R"(fighters: missing)"},
        {"fighters as a dictionary", [] {
             // The entry itself stays valid, so only the container's kind can be the reason for
             // the refusal.
             Value r = sensei_response();
             r.set("fighters", dict({{"0", first_entry(r)}}));
             return r;
         }, {}, R"(fighters: an object, must be an array)"},
        {"fighters empty", [] { return response({}); }, {}, R"(fighters: names no built-in fighter)"},
        {"entry not a dictionary", [] { return response({str("Sensei")}); }, {}, R"(fighters[0]: "Sensei", must be an object)"},
        {"attribute 10.5", edit_attr("power", Value::real(10.5)), {}, R"(fighters[0].attributes.power: 10.5, must be a whole number from 1 to 10)"},
        {"attribute 0", edit_attr("mobility", Value::integer(0)), {}, R"(fighters[0].attributes.mobility: 0, must be a whole number from 1 to 10)"},
        {"attribute 11", edit_attr("technique", Value::integer(11)), {}, R"(fighters[0].attributes.technique: 11, must be a whole number from 1 to 10)"},
        {"attribute 0.5", edit_attr("technique", Value::real(0.5)), {}, R"(fighters[0].attributes.technique: 0.5, must be a whole number from 1 to 10)"},
        {"attribute as text", edit_attr("range", str("7")), {}, R"(fighters[0].attributes.range: "7", must be a whole number from 1 to 10)"},
        {"attribute as bool", edit_attr("range", Value::boolean(true)), {}, R"(fighters[0].attributes.range: true, must be a whole number from 1 to 10)"},
        {"attribute NaN", edit_attr("speed", Value::real(kNaN)), {}, R"(fighters[0].attributes.speed: nan, must be a whole number from 1 to 10)"},
        {"attribute infinite", edit_attr("speed", Value::real(kInf)), {}, R"(fighters[0].attributes.speed: inf, must be a whole number from 1 to 10)"},
        {"attribute huge int", edit_attr("speed", Value::integer(int64_t{1} << 40)), {}, R"(fighters[0].attributes.speed: 1099511627776, must be a whole number from 1 to 10)"},
        {"stamina missing", [] { Value r = sensei_response(); first_attributes(r).entries.pop_back(); return r; }, {}, R"(fighters[0].attributes.stamina: missing)"},
        {"attributes missing", [] { Value r = sensei_response(); first_entry(r).entries.pop_back(); return r; }, {}, R"(fighters[0].attributes: missing)"},
        {"attributes as an array", edit_entry("attributes", array({Value::integer(10)})), {}, R"(fighters[0].attributes: an array, must be an object)"},
        {"revision 0", edit_entry("revision", Value::integer(0)), {}, R"(fighters[0].revision: 0, must be a whole number from 1 to 9007199254740991)"},
        {"revision 2.5", edit_entry("revision", Value::real(2.5)), {}, R"(fighters[0].revision: 2.5, must be a whole number from 1 to 9007199254740991)"},
        {"revision 2^53", edit_entry("revision", Value::real(9007199254740992.0)), {}, R"(fighters[0].revision: 9007199254740992, must be a whole number from 1 to 9007199254740991)"},
        {"revision NaN", edit_entry("revision", Value::real(kNaN)), {}, R"(fighters[0].revision: nan, must be a whole number from 1 to 9007199254740991)"},
        {"revision infinite", edit_entry("revision", Value::real(kInf)), {}, R"(fighters[0].revision: inf, must be a whole number from 1 to 9007199254740991)"},
        {"revision missing", [] { Value r = sensei_response(); first_entry(r).entries.erase(first_entry(r).entries.begin() + 1); return r; }, {}, R"(fighters[0].revision: missing, must be a whole number from 1 to 9007199254740991)"},
        {"key empty", edit_entry("key", str("")), {}, R"(fighters[0].key: "", must not be empty)"},
        {"key missing", [] { Value r = sensei_response(); first_entry(r).entries.erase(first_entry(r).entries.begin()); return r; }, {}, R"(fighters[0].key: missing)"},
        {"key as a number names nobody", edit_entry("key", Value::integer(0)), {}, R"(fighters: names no built-in fighter)"},
        {"keys as arrays are distinct texts naming nobody", [] {
             // Keys are compared by the text they print as, here [1] and [2]. Were containers all
             // given one text, the third entry would be refused as a repeat of the second.
             return response({entry("Sensei", attributes(9, 9, 9, 9, 9, 9)),
                              dict({{"key", array({Value::integer(1)})}, {"revision", Value::integer(1)},
                                    {"attributes", attributes(1, 1, 1, 1, 1, 1)}}),
                              dict({{"key", array({Value::integer(2)})}, {"revision", Value::integer(1)},
                                    {"attributes", attributes(1, 1, 1, 1, 1, 1)}})});
         }, {0}},
        {"only an unknown key", [] { return response({entry("Nobody", attributes(5, 5, 5, 5, 5, 5))}); }, {}, R"(fighters: names no built-in fighter)"},
        {"two-word display name with its space", [=] { return response({entry(tw_name, attributes(1, 2, 3, 4, 5, 6))}); }, {}, R"(fighters: names no built-in fighter)"},
        {"same key twice with equal values", [] {
             // Equal values do not excuse a repeated key.
             return response({entry("Sensei", attributes(9, 9, 9, 9, 9, 9)), entry("Sensei", attributes(9, 9, 9, 9, 9, 9))});
         }, {}, R"(fighters[1].key: "Sensei" repeats fighters[0])"},
        {"same unknown key twice", [] {
             // Repeats count even among keys that name nobody. The text refers to entries by their
             // place in the response, so fighters[2] repeats fighters[1] although neither would be
             // staged.
             return response({entry("Sensei", attributes(9, 9, 9, 9, 9, 9)), entry("X", attributes(1, 1, 1, 1, 1, 1)),
                              entry("X", attributes(1, 1, 1, 1, 1, 1))});
         }, {}, R"(fighters[2].key: "X" repeats fighters[1])"},
        {"fault in the last entry", [=] {
             // Two good entries come first, so a loader that stored each entry as soon as it was
             // checked would leave them in the target and fail the comparison.
             return response({entry("Sensei", attributes(9, 9, 9, 9, 9, 9)), entry(tw_key, attributes(1, 1, 1, 1, 1, 1)),
                              entry(std::string(fighter_key(37)), attributes(1, 1, 1, 1, 1, 12))});
         }, {}, R"(fighters[2].attributes.stamina: 12, must be a whole number from 1 to 10)"},
    };

    for (const StatsCase& c : cases) {
        SCOPED_TRACE(c.name);
        BoutStatsMap target;
        // Fighter 20 appears in no case. After a refusal he must still be there with his values;
        // after an acceptance he must be gone, since the response replaces the map.
        target.set(20, BoutStats{4, 4, 4, 4, 4, 4});
        const BoutStatsMap before = target;
        const Value doc = c.make();
        Refusal why;
        const bool ok = stage_bout_stats(target, doc, &why);
        EXPECT_EQ(ok, !c.staged.empty());
        if (!ok) {
            EXPECT_EQ(why.text(), c.why);
            EXPECT_EQ(bout_stats_refusal(doc), c.why);
            EXPECT_TRUE(target == before);
            continue;
        }
        EXPECT_EQ(bout_stats_refusal(doc), "");
        // Asks about every fighter, not only the expected ones, so that one staged by mistake, or
        // fighter 20 left over, is found too.
        for (int32_t i = 0; i < kFighterCount; ++i) {
            const bool want = std::find(c.staged.begin(), c.staged.end(), i) != c.staged.end();
            EXPECT_EQ(target.has(i), want) << "fighter " << i;
        }
    }
}

// Six different values, so two attributes swapped on the way into BoutStats would show; equal ones
// would hide it.
TEST(StageBoutStats, StoresTheSixValuesInAttributeOrder) {
    BoutStatsMap target;
    Value r = response({entry("Sensei", attributes(1, 2, 3, 4, 5, 6))});
    // Given as 5.0 to check that a float is stored as the whole number 5.
    first_attributes(r).set("speed", Value::real(5.0));
    ASSERT_TRUE(stage_bout_stats(target, r));
    const BoutStats* s = target.find(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->power, 1);
    EXPECT_EQ(s->mobility, 2);
    EXPECT_EQ(s->technique, 3);
    EXPECT_EQ(s->range, 4);
    EXPECT_EQ(s->speed, 5);
    EXPECT_EQ(s->stamina, 6);
}

// Three responses in a row on one map: the refused one in the middle leaves the first result
// standing, and the next accepted one drops fighter 3 instead of adding fighter 5 to him.
TEST(StageBoutStats, EachAcceptedResponseReplacesTheWholeMap) {
    BoutStatsMap target;
    ASSERT_TRUE(stage_bout_stats(target, response({entry(std::string(fighter_key(3)), attributes(3, 3, 3, 3, 3, 3))})));
    const BoutStatsMap after_first = target;
    EXPECT_FALSE(stage_bout_stats(target, response({entry("Nobody", attributes(5, 5, 5, 5, 5, 5))})));
    EXPECT_TRUE(target == after_first);
    ASSERT_TRUE(stage_bout_stats(target, response({entry(std::string(fighter_key(5)), attributes(5, 5, 5, 5, 5, 5))})));
    EXPECT_FALSE(target.has(3));
    EXPECT_TRUE(target.has(5));
}

// One Sensei entry, without which the response would name nobody, filled up to the count with
// Unknown1, Unknown2 and so on. Numbering by the current size keeps the keys distinct, so that no
// repeat can cause the refusal. A count below 1 still gives the Sensei.
Value many_entries(size_t count) {
    std::vector<Value> entries;
    entries.push_back(entry("Sensei", attributes(10, 10, 10, 10, 10, 10)));
    while (entries.size() < count) entries.push_back(entry("Unknown" + std::to_string(entries.size()), attributes(5, 5, 5, 5, 5, 5)));
    return response(std::move(entries));
}

TEST(StageBoutStats, AtMost2048Entries) {
    BoutStatsMap target;
    EXPECT_TRUE(stage_bout_stats(target, many_entries(2048)));
    EXPECT_TRUE(target.has(0));

    // Emptied first, so that anything found afterwards could only have come from the refused
    // response.
    target.clear();
    EXPECT_FALSE(stage_bout_stats(target, many_entries(2049)));
    EXPECT_TRUE(target.empty());

    // Over the limit, the entries are not looked at: even non-dictionaries do not matter.
    Value junk = response(std::vector<Value>(2049, Value::other()));
    EXPECT_FALSE(stage_bout_stats(target, junk));
}

// key_text has to give the same text as value_to_string while also counting towards a limit, and
// that count must be exact.
TEST(KeyText, PrintsContainersPieceByPieceAsValueToStringDoes) {
    Value deep = Value::array();
    // Wraps the Array again and again, which gives [[[], 0.5], 0.5] after two rounds, so the
    // printing has to go on with each outer Array after finishing the inner one.
    for (int i = 0; i < 600; ++i) deep = array({deep, Value::real(0.5)});
    const std::vector<std::pair<const char*, Value>> cases = {
        {"empty Array", Value::array()},
        {"empty Dictionary", Value::dict()},
        {"scalars of every kind", array({Value::nil(), Value::boolean(true), Value::integer(-3), Value::real(1e15),
                                         Value::real(0.1), Value::other(), str("")})},
        {"texts needing escapes", array({str("a\"b"), str("it's"), str("?"), str("tab\t\\"), str("\x07\x0b")})},
        {"Dictionaries inside Arrays and back", array({dict({{"k", array({Value::integer(1), dict({})})}}), dict({})})},
        {"keys of every kind", [] {
             // The entries are appended directly because the keys here are an integer, an Array
             // and a Dictionary, not texts.
             Value d = Value::dict();
             d.entries.emplace_back(Value::integer(1), str("x"));
             d.entries.emplace_back(array({str("k")}), Value::nil());
             d.entries.emplace_back(Value::dict(), Value::real(2.0));
             return d;
         }()},
        {"600 levels", deep},
    };
    for (const auto& [what, v] : cases) {
        SCOPED_TRACE(what);
        const std::string expected = value_to_string(v);
        std::string text;
        size_t spent = 0;
        // The first call has no practical limit and only measures. The count it reports then
        // serves as the limit: it must just suffice, and one less must not. Every case prints at
        // least two bytes, so the subtraction cannot wrap round.
        ASSERT_TRUE(key_text(v, SIZE_MAX, text, spent));
        EXPECT_EQ(text, expected);
        ASSERT_TRUE(key_text(v, spent, text, spent)) << "just the limit it counts";
        EXPECT_FALSE(key_text(v, spent - 1, text, spent)) << "one byte short of it";
    }
}

TEST(KeyText, ContainersAndTextsInsideAKeyCountMoreThanTheirText) {
    const size_t c = kKeyContainerCost;
    const size_t t = kKeyTextCost;
    // The plain number in each sum is the printed length and the rest are the extra costs. [[],
    // [[]]] prints as 10 bytes and holds four Arrays, the outer one included, hence 10 + 4 * c.
    // The Dictionary prints as { "k": "v" }, 12 bytes, with one container and two texts. A bare
    // number costs nothing beyond its 3 bytes.
    const std::vector<std::tuple<const char*, Value, size_t>> cases = {
        {"a number", Value::real(0.5), 3},
        {"an empty Array", Value::array(), 2 + c},
        {"numbers only", array({Value::integer(1), Value::real(2.0)}), 8 + c},
        {"a text inside", array({str("ab")}), 6 + c + t},
        {"Arrays inside", array({Value::array(), array({Value::array()})}), 10 + 4 * c},
        {"a Dictionary's text keys and values", dict({{"k", str("v")}}), 12 + c + 2 * t},
    };
    for (const auto& [what, v, counted] : cases) {
        SCOPED_TRACE(what);
        std::string text;
        size_t spent = 0;
        ASSERT_TRUE(key_text(v, SIZE_MAX, text, spent));
        EXPECT_EQ(spent, counted) << text;
    }
}

TEST(KeyText, FloatsGivenInBatchesPrintAsOneAtATime) {
    // Runs of one number, a run split across batches, numbers that only differ in sign or in
    // their last bit, in an Array and as a Dictionary's keys and values.
    std::vector<double> floats;
    // 70 equal values are longer than the batch of 64 used below, so the run has to continue
    // correctly in the next batch.
    for (int i = 0; i < 70; ++i) floats.push_back(0.0);
    for (double f : {-0.0, 0.0, 1.5, 1.5, 0.1, std::nextafter(0.1, 1.0), 1e300, 1e300, -2.0}) floats.push_back(f);
    // Gives 2.5, 7.0, 7.0 over and over, so runs of one and of two take turns. With the 70 zeros
    // and the nine above this makes 209 values.
    for (int i = 0; i < 130; ++i) floats.push_back(i % 3 == 0 ? 2.5 : 7.0);
    for (const bool dict : {false, true}) {
        SCOPED_TRACE(dict ? "Dictionary" : "Array");
        // A Dictionary takes its floats in pairs, key then value, so the odd one out is dropped:
        // 209 becomes 208.
        const size_t count = dict ? floats.size() / 2 * 2 : floats.size();
        std::string expected = dict ? "{ " : "[";
        for (size_t i = 0; i < count; ++i) {
            // Nothing goes before the first value. In a Dictionary an odd position is a value and
            // follows a colon; everything else follows a comma.
            expected += (i == 0 ? "" : dict && i % 2 == 1 ? ": " : ", ") + float_to_text(floats[i]);
        }
        expected += dict ? " }" : "]";
        // An odd batch size such as 1 or 7 also ends between a Dictionary's key and its value, so
        // the writer must remember across calls which of the two comes next.
        for (const size_t batch : {size_t{1}, size_t{7}, size_t{64}, count}) {
            SCOPED_TRACE(batch);
            // Exactly enough, one byte short, and half. The limit given here is measured against
            // the printed bytes alone, without the extra container cost that key_text counts.
            for (const size_t limit : {expected.size(), expected.size() - 1, expected.size() / 2}) {
                ContainerText text(limit);
                if (dict) {
                    text.begin_dict();
                } else {
                    text.begin_array();
                }
                // The last batch may be shorter: 209 values in batches of 64 leave 17.
                for (size_t at = 0; at < count; at += batch) text.reals(floats.data() + at, std::min(batch, count - at));
                text.end();
                EXPECT_EQ(text.over(), limit < expected.size()) << limit;
                // Must hold even when the text did not fit: running over may not leave more than
                // the limit stored.
                EXPECT_LE(text.size(), limit);
                if (!text.over()) {
                    EXPECT_EQ(text.take(), expected);
                }
            }
        }
    }
}

TEST(StageBoutStats, KeysHoldAtMostTheKeyTextLimitTogether) {
    // Sensei's key is 6 bytes; the rest of the limit goes to keys naming nobody.
    const Value sensei = entry("Sensei", attributes(10, 10, 10, 10, 10, 10));
    // 6 is the length of Sensei's own key, which counts towards the same total.
    const size_t rest = kMaxKeyTextBytes - 6;
    // The Sensei entry stays in front so that the response names someone; otherwise it would be
    // refused whatever the length of the other key.
    auto with_key = [&](Value key) {
        Value e = entry("-", attributes(5, 5, 5, 5, 5, 5));
        e.set("key", std::move(key));
        return response({sensei, e});
    };
    auto text_of = [](size_t n) { return Value::string(std::string(n, 'x')); };
    // A container key counts as the text it prints as, and its pieces' costs: ["xx...x"] takes
    // four bytes more, an Array's cost and a text's.
    auto array_of = [](size_t n) { return array({Value::string(std::string(n, 'x'))}); };
    // An Array around n letters counts n + extra. With n = rest - extra that is exactly rest, and
    // together with Sensei's 6 bytes exactly kMaxKeyTextBytes; one letter more goes over.
    const size_t extra = 4 + kKeyContainerCost + kKeyTextCost;
    const struct {
        const char* what;
        Value response;
        bool accepted;
    } cases[] = {
        {"text keys at the limit", with_key(text_of(rest)), true},
        {"one byte over", with_key(text_of(rest + 1)), false},
        {"an Array key at the limit", with_key(array_of(rest - extra)), true},
        {"an Array key one byte over", with_key(array_of(rest - extra + 1)), false},
    };
    // Only the verdict is checked: what matters is that the limit itself is still accepted and a
    // single byte more is not, for both kinds of key.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BoutStatsMap target;
        EXPECT_EQ(stage_bout_stats(target, c.response), c.accepted);
    }
}

// The example has to show that a fighter is named by the key without a space. Found here by
// comparing keys directly, the two fighters must also be the only ones the loader stages.
TEST(ExampleBoutStats, NamesTwoFightersOneOfThemByATwoWordName) {
    const Value doc = test::read_example("bout_stats.json");
    const Value* fighters = doc.find("fighters");
    ASSERT_NE(fighters, nullptr);
    ASSERT_EQ(fighters->items.size(), 2u);
    bool two_word = false;
    std::vector<int32_t> named;
    for (const Value& e : fighters->items) {
        const std::string key = e.find("key")->s;
        for (int32_t i = 0; i < kFighterCount; ++i) {
            if (fighter_key(i) == key) {
                named.push_back(i);
                // True once a fighter's display name differs from the key in the file.
                two_word = two_word || std::string(roster_row(i).name) != key;
            }
        }
    }
    // Has to stop the test on failure, since both elements are used as indices below.
    ASSERT_EQ(named.size(), 2u);
    EXPECT_TRUE(two_word);

    BoutStatsMap target;
    ASSERT_TRUE(stage_bout_stats(target, doc));
    for (int32_t i = 0; i < kFighterCount; ++i) {
        EXPECT_EQ(target.has(i), i == named[0] || i == named[1]) << "fighter " << i;
    }
}

} // namespace
} // namespace Zelkor

// ---------------------------------------------------------------- what the loaders read

namespace Zelkor {
namespace {

// The document as an importer following `shape` would copy it (the binding does this with
// engine values): unread keys dropped, impossible Array sizes as Other.
Value pruned(const Value& v, const DocumentShape& shape) {
    using Read = DocumentShape::Read;
    // Where a text is read, the value is kept whole even if it is a container, because the loader
    // prints it: a key of [1] must still differ from a key of [2].
    if (shape.read == Read::Text) return v;
    if (v.kind == Value::Kind::Array) {
        // An unwanted Array keeps its kind but loses its items. The loaders refuse it for being an
        // Array, so the contents cannot matter.
        if (shape.read != Read::Array) return Value::array();
        // Judged by the count before any item is copied: with rows fixed at 266, an Array of 265
        // or of a million becomes Other at no further cost.
        if (v.items.size() < shape.min_items || v.items.size() > shape.max_items) return Value::other();
        Value out = Value::array();
        for (const Value& item : v.items) out.items.push_back(pruned(item, *shape.item));
        return out;
    }
    if (v.kind == Value::Kind::Dict) {
        if (shape.read != Read::Dict) return Value::dict();
        Value out = Value::dict();
        // Walks the shape's fields, not the document's, so unread keys fall away and the result
        // follows the shape's order. A field the document lacks is left out here as well, which
        // keeps it missing for the loader.
        for (const auto& field : shape.fields) {
            if (const Value* f = v.find(field.key)) out.entries.emplace_back(str(std::string(field.key).c_str()), pruned(*f, *field.shape));
        }
        return out;
    }
    // Numbers, texts and the other values without contents pass unchanged, whether or not they
    // suit the shape; refusing them is left to the loader.
    return v;
}

// If a loader began to read a key its shape does not list, the pruned copy would lack it and the
// two results would part. The shapes therefore have to grow together with the loaders.
TEST(DocumentShapes, NameEverythingTheLoadersRead) {
    // Every example document, good and broken, judged the same whole and pruned, by both loaders.
    namespace fs = std::filesystem;
    std::vector<fs::path> files = {test::example_path("timings.json"), test::example_path("bout_stats.json")};
    for (const auto& e : fs::directory_iterator(fs::path(ZELKOR_SOURCE_DIR) / "examples/docs/documents")) {
        if (e.path().extension() == ".json") files.push_back(e.path());
    }
    // Guards against a directory with few or no documents, over which the loop would pass without
    // having compared much.
    ASSERT_GT(files.size(), 10u);
    int accepted = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        Value doc;
        std::string error;
        ASSERT_TRUE(Cli::parse_json(test::read_text(file.string()), doc, error)) << error;
        // Ignored keys holding anything change nothing.
        doc.set("ignored", array({doc, str("x")}));

        TimingTable whole = default_timings();
        TimingTable part = default_timings();
        // Each document goes to both loaders, although it can suit only one: refusals have to
        // agree as well. Only the verdict is compared, not the text, because an Array of the wrong
        // size reaches the loader as Other once pruned.
        const bool t = load_timings(whole, doc);
        EXPECT_EQ(load_timings(part, pruned(doc, timing_document_shape())), t);
        // On a refusal both tables still hold the defaults, so this comparison is valid for either
        // verdict.
        EXPECT_EQ(std::memcmp(whole.data(), part.data(), sizeof whole), 0);

        BoutStatsMap whole_stats;
        BoutStatsMap part_stats;
        const bool s = stage_bout_stats(whole_stats, doc);
        EXPECT_EQ(stage_bout_stats(part_stats, pruned(doc, bout_stats_shape())), s);
        EXPECT_TRUE(whole_stats == part_stats);
        accepted += t + s;
    }
    // Agreement on refusals alone would say little about the fields, so some documents must have
    // been accepted.
    EXPECT_GE(accepted, 4);
}

TEST(DocumentShapes, ArraysOfAnImpossibleSizeAreRefusedAsOther) {
    // The loaders refuse Other where an Array was due, as they refuse the Array itself.
    TimingTable timings = default_timings();
    // The version is valid, so the Other in place of the rows is the only thing left to refuse.
    EXPECT_FALSE(load_timings(timings, dict({{"schemaVersion", Value::integer(1)}, {"rows", Value::other()}})));
    BoutStatsMap staged;
    EXPECT_FALSE(stage_bout_stats(staged, dict({{"schemaVersion", Value::integer(1)}, {"fighters", Value::other()}})));
    // The rows are the shape's second field. Equal lower and upper bounds mean that only the full
    // table is ever copied.
    EXPECT_EQ(timing_document_shape().fields[1].shape->min_items, static_cast<size_t>(kTimingRows));
    EXPECT_EQ(timing_document_shape().fields[1].shape->max_items, static_cast<size_t>(kTimingRows));
    // The same 2048 as the entry limit tested above. A smaller bound here would turn a response
    // the loader accepts into Other.
    EXPECT_EQ(bout_stats_shape().fields[1].shape->max_items, 2048u);
}

} // namespace
} // namespace Zelkor
