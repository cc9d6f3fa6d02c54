// The fuzz cases are only as good as the expected outcome they compare the loaders with:
// these cases pin that outcome on hand-made documents at the limits, and run the loaders
// against it from a table that differs from the default.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

#include "check.hpp"
#include "data/roster.hpp"
#include "data/timing.hpp"
#include "gen.hpp"
#include "json_input.hpp"
#include "loader_cases.hpp"

using Zelkor::BoutStatsMap;
using Zelkor::TimingTable;
using Zelkor::Value;
namespace fz = Zelkor::fuzz;

namespace {

// Turns a broken property into an exception, so check_timings and check_stats stop at the first
// one and the test can report it under the name of its case.
void throw_broken(const std::string& what) { throw std::runtime_error(what); }

// Finds the row list by position, not by key: it must be the second entry of the document. A case
// that removes schemaVersion, the first entry, can't use this helper afterwards.
Value& rows(Value& doc) { return doc.entries[1].second; }
// at() throws on an index outside the list, so a case that names a row too many fails instead of
// touching foreign memory.
Value& row(Value& doc, size_t i) { return rows(doc).items.at(i); }

// One edit to an otherwise valid document, with the verdict expect_timings must give on it.
struct TimingCase {
    const char* name;
    std::function<void(Value&)> change;
    bool accepted;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A table that differs from the built-in one in a single value, so a loader that keeps the old
// table can be told from one that falls back to the default. The 1.5 lies inside the accepted
// range for preparation, 0.03 to 2.0.
TimingTable changed_table() {
    TimingTable t = Zelkor::builtin_timings();
    t[5].preparation = 1.5;
    return t;
}

} // namespace

TEST(Oracle, TimingDocumentsAtTheLimits) {
    fz::set_failure_handler(&throw_broken);
    // Row 0 is Sensei's BodyPunch, row 6 Sensei's GetUp.
    const TimingCase cases[] = {
        {"built-in table", [](Value&) {}, true},
        {"schemaVersion 1.0", [](Value& d) { d.set("schemaVersion", Value::real(1.0)); }, true},
        {"schemaVersion as text", [](Value& d) { d.set("schemaVersion", Value::string("1")); }, true},
        {"schemaVersion 2", [](Value& d) { d.set("schemaVersion", Value::integer(2)); }, false},
        {"schemaVersion NaN", [](Value& d) { d.set("schemaVersion", Value::real(kNaN)); }, false},
        {"no schemaVersion", [](Value& d) { d.entries.erase(d.entries.begin()); }, false},
        {"265 rows", [](Value& d) { rows(d).items.pop_back(); }, false},
        {"267 rows", [](Value& d) { rows(d).items.push_back(row(d, 0)); }, false},
        {"rows as a dictionary", [](Value& d) { rows(d) = Value::dict(); }, false},
        {"one pair twice", [](Value& d) { row(d, 1) = row(d, 0); }, false},
        {"rows in another order", [](Value& d) { std::swap(row(d, 0), row(d, 265)); }, true},
        {"preparation 0.03", [](Value& d) { row(d, 0).set("preparation", Value::real(0.03)); }, true},
        {"preparation 2.0", [](Value& d) { row(d, 0).set("preparation", Value::integer(2)); }, true},
        {"preparation just below 0.03",
         [](Value& d) { row(d, 0).set("preparation", Value::real(std::nextafter(0.03, 0.0))); }, false},
        {"preparation 2.01", [](Value& d) { row(d, 0).set("preparation", Value::real(2.01)); }, false},
        {"execution 3.0 and recovery 4.0",
         [](Value& d) { row(d, 0).set("execution", Value::real(3.0)); row(d, 0).set("recovery", Value::real(4.0)); }, true},
        {"recovery 0.049", [](Value& d) { row(d, 0).set("recovery", Value::real(0.049)); }, false},
        {"reach 29.9", [](Value& d) { row(d, 0).set("maximumReachCm", Value::real(29.9)); }, false},
        {"reach 200", [](Value& d) { row(d, 0).set("maximumReachCm", Value::integer(200)); }, true},
        {"reach infinite", [](Value& d) { row(d, 0).set("maximumReachCm", Value::real(kInf)); }, false},
        {"GetUp reach 30", [](Value& d) { row(d, 6).set("maximumReachCm", Value::real(30.0)); }, false},
        {"GetUp reach -0", [](Value& d) { row(d, 6).set("maximumReachCm", Value::real(-0.0)); }, true},
        {"missing preparation", [](Value& d) { row(d, 0).entries.erase(row(d, 0).entries.begin() + 2); }, false},
        {"technique in lower case", [](Value& d) { row(d, 0).set("technique", Value::string("bodypunch")); }, false},
        {"fighter with its space",
         [](Value& d) { row(d, 7 * 18).set("fighter", Value::string("Marco Rossi")); }, false},
        {"fighter as a list", [](Value& d) { row(d, 0).set("fighter", Value::array()); }, false},
        {"a row that is text", [](Value& d) { row(d, 100) = Value::string("Sensei"); }, false},
        {"the last row broken", [](Value& d) { row(d, 265).set("execution", Value::real(kNaN)); }, false},
        {"an earlier key of the same name counts",
         [](Value& d) {
             // The first entry with a given key wins. Putting 5.0 in front hides the valid
             // preparation and breaks the upper limit of 2.0; the next case appends the same 5.0
             // at the end, where it is never used.
             auto& e = row(d, 0).entries;
             e.insert(e.begin(), {Value::string("preparation"), Value::real(5.0)});
         },
         false},
        {"a later key of the same name is ignored",
         [](Value& d) { row(d, 0).entries.emplace_back(Value::string("preparation"), Value::real(5.0)); }, true},
        {"a non-text key is no field",
         [](Value& d) { row(d, 0).entries[2].first = Value::integer(3); }, false},
    };
    // Shared by all cases, so each one is checked from the same starting table.
    const TimingTable before = changed_table();
    for (const TimingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, since the change edits the document in place and would
        // otherwise leak into the next one.
        Value doc = fz::builtin_timing_document();
        c.change(doc);
        // Only the verdict is compared here; the table that expect_timings fills in is not looked
        // at.
        TimingTable expected{};
        EXPECT_EQ(fz::expect_timings(doc, expected), c.accepted);
        // Caught inside the loop, so one broken case is recorded and the remaining ones still run.
        try {
            fz::check_timings(doc, before);
        } catch (const std::runtime_error& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

namespace {

// Gives all six attributes the same value. The order of the set calls matters: attributes must
// stay the third entry and stamina the last attribute, because other code here reaches them by
// position. The revision is a double so that 2.5 and 2^53 can be written too.
Value stats_entry(const char* key, double revision, int v) {
    Value attributes = Value::dict();
    for (const char* a : {"power", "mobility", "technique", "range", "speed", "stamina"}) {
        attributes.set(a, Value::integer(v));
    }
    Value e = Value::dict();
    e.set("key", Value::string(key));
    e.set("revision", Value::real(revision));
    e.set("attributes", attributes);
    return e;
}

// Keeps the list of fighters as the second entry, which the cases with 2048 and 2049 entries rely
// on.
Value stats_response(std::initializer_list<Value> entries) {
    Value list = Value::array();
    for (const Value& e : entries) list.items.push_back(e);
    Value d = Value::dict();
    d.set("schemaVersion", Value::integer(1));
    d.set("fighters", list);
    return d;
}

struct StatsCase {
    const char* name;
    Value response;
    bool accepted;
};

// Takes the entry by value, so the caller's valid one stays usable for the next case.
Value with_attribute(Value entry, const char* name, Value v) {
    entry.entries[2].second.set(name, std::move(v));
    return entry;
}

} // namespace

TEST(Oracle, StatisticsResponsesAtTheLimits) {
    fz::set_failure_handler(&throw_broken);
    const Value sensei = stats_entry("Sensei", 1, 10);
    Value no_stamina = sensei;
    // Drops stamina, the attribute stats_entry adds last.
    no_stamina.entries[2].second.entries.pop_back();
    Value many = stats_response({});
    // Fills the list with K0 to K2047, none of them a known key.
    for (int i = 0; i < 2048; ++i) many.entries[1].second.items.push_back(stats_entry(("K" + std::to_string(i)).c_str(), 1, 5));
    // The only known fighter sits in the very last place, so the response counts as accepted only
    // if all 2048 entries are read.
    many.entries[1].second.items[2047] = sensei;
    // Copied after the known fighter is in, so the count of 2049 is the only reason left to refuse
    // it: an unknown key beside a known one is allowed.
    Value too_many = many;
    too_many.entries[1].second.items.push_back(stats_entry("Other", 1, 5));

    // Attributes are whole numbers from 1 to 10, and 10.0 counts as whole. Revisions are whole
    // numbers from 1 to 2^53 - 1; from 2^53 on, a double can no longer tell neighbouring integers
    // apart. At least one key must be known, and none may come twice.
    const StatsCase cases[] = {
        {"one built-in fighter", stats_response({sensei}), true},
        {"floats for attributes", stats_response({with_attribute(sensei, "power", Value::real(10.0))}), true},
        {"attribute 10.5", stats_response({with_attribute(sensei, "power", Value::real(10.5))}), false},
        {"attribute 0", stats_response({with_attribute(sensei, "speed", Value::integer(0))}), false},
        {"attribute 11", stats_response({with_attribute(sensei, "speed", Value::integer(11))}), false},
        {"attribute as text", stats_response({with_attribute(sensei, "range", Value::string("7"))}), false},
        {"attribute INT64_MIN",
         stats_response({with_attribute(sensei, "range", Value::integer(std::numeric_limits<int64_t>::min()))}), false},
        {"missing stamina", stats_response({no_stamina}), false},
        {"revision 0", stats_response({stats_entry("Sensei", 0, 10)}), false},
        {"revision 2.5", stats_response({stats_entry("Sensei", 2.5, 10)}), false},
        {"revision 2^53 - 1", stats_response({stats_entry("Sensei", 9007199254740991.0, 10)}), true},
        {"revision 2^53", stats_response({stats_entry("Sensei", 9007199254740992.0, 10)}), false},
        {"the same key twice", stats_response({sensei, sensei}), false},
        {"only an unknown key", stats_response({stats_entry("Nobody", 1, 5)}), false},
        {"an unknown key beside a known one", stats_response({stats_entry("Nobody", 1, 5), sensei}), true},
        {"a display name with its space", stats_response({stats_entry("Marco Rossi", 1, 5)}), false},
        {"empty list", stats_response({}), false},
        {"2048 entries", many, true},
        {"2049 entries", too_many, false},
    };
    BoutStatsMap before;
    // Six different values under key 3, which no case sends, so a lost or mixed-up earlier entry
    // can show.
    before.set(3, Zelkor::BoutStats{1, 2, 3, 4, 5, 6});
    for (const StatsCase& c : cases) {
        SCOPED_TRACE(c.name);
        BoutStatsMap expected;
        EXPECT_EQ(fz::expect_stats(c.response, expected), c.accepted);
        // Every accepted response contains Sensei, whose statistics are stored under 0.
        if (c.accepted) {
            EXPECT_TRUE(expected.has(0));
        }
        try {
            fz::check_stats(c.response, before);
        } catch (const std::runtime_error& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

// The project's example documents: the valid ones are accepted, every "bad" one refused.
TEST(Oracle, ExampleDocumentsAreJudgedByTheirNames) {
    fz::set_failure_handler(&throw_broken);
    namespace fs = std::filesystem;
    int seen = 0;
    for (const fs::path& dir : {fs::path(ZELKOR_SOURCE_DIR) / "examples", fs::path(ZELKOR_SOURCE_DIR) / "examples/docs/documents"}) {
        // Iterating over a folder that does not exist would throw; the count at the end notices if
        // too little was read.
        if (!fs::is_directory(dir)) continue;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (e.path().extension() != ".json") continue;
            SCOPED_TRACE(name);
            std::ifstream in(e.path());
            std::stringstream text;
            text << in.rdbuf();
            Value doc;
            std::string error;
            // Every JSON file in these folders has to parse, even one that is neither timings nor
            // statistics. A failure ends the whole test, since there is no document to judge.
            ASSERT_TRUE(Zelkor::Cli::parse_json(text.str(), doc, error)) << error;
            const bool bad = name.find("-bad-") != std::string::npos;
            TimingTable table{};
            BoutStatsMap map;
            // Looked for first, so a name holding both words is judged as a timing document.
            if (name.find("timings") != std::string::npos) {
                EXPECT_EQ(fz::expect_timings(doc, table), !bad);
                EXPECT_NO_THROW(fz::check_timings(doc, changed_table()));
                ++seen;
            } else if (name.find("stats") != std::string::npos) {
                EXPECT_EQ(fz::expect_stats(doc, map), !bad);
                EXPECT_NO_THROW(fz::check_stats(doc, BoutStatsMap{}));
                ++seen;
            }
        }
    }
    // Without this the test would pass when the folders are missing or empty.
    EXPECT_GE(seen, 4);
}
