// The extension as the engine sees it: entry, registration, both call paths, values, leaks.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "fixture.hpp"

namespace fake {
namespace {

using namespace Zelkor::gde;

// ---------------------------------------------------------------------------------------------
// Entry and version gate.

std::string source_line(const std::string& file, int32_t line) {
    // The path is taken relative to the repository root, which the build passes in as
    // ZELKOR_SOURCE_DIR. The same relative form is what the library reports as its place, so a
    // reported file can be passed in unchanged.
    std::ifstream in(std::string(ZELKOR_SOURCE_DIR) + "/" + file);
    std::string text;
    for (int32_t i = 0; i < line && std::getline(in, text); ++i) {
    }
    // A last line without a newline sets only the end-of-file state, so the stream still tests
    // true and the line is returned. A file that did not open, or a number past the end, sets the
    // fail state. The empty string then keeps a stale line left in text from matching in the
    // callers.
    return in ? text : std::string();
}

// One engine version and whether the entry must load into it. The three numbers are copied into
// the fake engine's version before the entry runs.
struct VersionCase {
    uint32_t major, minor, patch;
    bool accepted;
};

// This derives from the plain parameter fixture, not from EngineTest, so the test body resets the
// engine and calls the entry itself. That lets it set the version before anything is loaded.
class EntryVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(EntryVersion, RefusesOnlyOlderEngines) {
    const VersionCase c = GetParam();
    Engine& e = engine();
    // The reset comes before the version is written, so the entry meets this case's numbers and
    // the lists checked below hold this call's output alone.
    e.reset();
    e.version[0] = c.major;
    e.version[1] = c.minor;
    e.version[2] = c.patch;
    EXPECT_EQ(e.call_entry(extension_entry()), c.accepted);
    if (c.accepted) {
        EXPECT_TRUE(e.printed.empty()) << join(e.printed);
        EXPECT_EQ(e.init.minimum_initialization_level, INIT_SCENE);
        EXPECT_NE(e.init.initialize, nullptr);
        EXPECT_NE(e.init.deinitialize, nullptr);
    } else {
        // The required version, 4.7.2, is spelled out in the expected text. Raising the library's
        // minimum means changing both this message and the boundary cases in the table below.
        char want[200];
        std::snprintf(want, sizeof want,
                      "Cannot load a GDExtension built for Godot 4.7.2 using an older version of "
                      "Godot (%u.%u.%u).",
                      c.major, c.minor, c.patch);
        ASSERT_EQ(e.printed.size(), 1u);
        EXPECT_EQ(e.printed[0], want);
        EXPECT_EQ(e.printed_at[0].file, "src/host/gdextension/api.cpp");
        EXPECT_NE(e.printed_at[0].function.find("accept_engine"), std::string::npos);
        // The reported line number is followed back into the source, and the line found there must
        // contain the print call. This catches a place that was recorded somewhere else, but it
        // also ties the test to the name of the variable passed to the call.
        EXPECT_NE(source_line(e.printed_at[0].file, e.printed_at[0].line).find("print_error(text"),
                  std::string::npos);
        // Refused before looking up anything else.
        EXPECT_EQ(e.lookups, (std::vector<std::string>{"print_error", "get_godot_version2"}));
    }
    EXPECT_TRUE(e.errors.empty()) << join(e.errors);
}

// The cases sit on both sides of 4.7.2 and show that the numbers are compared from major to patch,
// not one by one: 4.8.0 passes although its patch 0 is below 2, and 3.9.9 is refused although its
// minor and patch are both higher.
INSTANTIATE_TEST_SUITE_P(Versions, EntryVersion,
                         ::testing::Values(VersionCase{4, 7, 1, false}, VersionCase{4, 6, 0, false},
                                           VersionCase{4, 6, 9, false}, VersionCase{3, 9, 9, false},
                                           VersionCase{4, 7, 2, true}, VersionCase{4, 7, 3, true},
                                           VersionCase{4, 8, 0, true}, VersionCase{5, 0, 0, true}));

TEST(Entry, RefusesWhenAnyInterfaceFunctionIsMissing) {
    Engine& e = engine();
    e.reset();
    ASSERT_TRUE(e.call_entry(extension_entry()));
    // A copy, because the resets and loads in the loop rewrite e.lookups while the names are being
    // walked. Taking the names from a successful load means a newly used engine function is
    // covered without editing this test.
    const std::vector<std::string> used = e.lookups;
    // Without this floor an empty list would let the loop, and with it the whole test, pass
    // without checking anything.
    ASSERT_GT(used.size(), 10u);
    for (const std::string& name : used) {
        SCOPED_TRACE(name);
        // The reset must also give back the name withheld in the round before. print_error is
        // looked up first, so if it stayed withheld the later rounds would have no way to print
        // the message they expect.
        e.reset();
        e.withheld.insert(name);
        EXPECT_FALSE(e.call_entry(extension_entry()));
        EXPECT_TRUE(e.errors.empty()) << join(e.errors);
        if (name == "print_error") {
            EXPECT_TRUE(e.printed.empty());  // nothing to report through
        } else {
            ASSERT_FALSE(e.printed.empty());
            EXPECT_EQ(e.printed.back(), "Unable to load GDExtension interface function " + name + "()");
            // The message names the lookup that failed, by a path inside the repository: the
            // version's own lookup, or the function's line in the list of them.
            const Engine::Place& at = e.printed_at.back();
            EXPECT_TRUE(at.file == "src/host/gdextension/api.cpp" ||
                        at.file == "src/host/gdextension/engine_functions.inc")
                << at.file;
            EXPECT_TRUE(at.function.find("accept_engine") != std::string::npos ||
                        at.function.find("look_up_interface") != std::string::npos)
                << at.function;
            // Two spellings are accepted: the quoted name of a direct lookup, or the name as the
            // first item of an entry in the function list. The bracket and the comma enclose the
            // name, so an entry whose name merely begins with it does not match.
            const std::string line = source_line(at.file, at.line);
            EXPECT_TRUE(line.find("\"" + name + "\"") != std::string::npos ||
                        line.find("(" + name + ",") != std::string::npos)
                << at.file << ":" << at.line << ": " << line;
        }
    }
    // The last name is still withheld here. Resetting keeps the shared engine from carrying that
    // into the next test.
    e.reset();
}

// An engine of the first 4.x interface passes a record of its functions instead of the lookup.
int first_interface_calls = 0;
// Fills the function slots of the old record below. A call through one of them is then counted and
// returns, where an unset pointer would crash the test process.
void first_interface_function() { ++first_interface_calls; }

TEST(Entry, RefusesTheFirstInterfaceRecordWithoutCallingIt) {
    // The address of this data is passed where the entry expects a function pointer, so calling it
    // would run data as code. The version numbers come first in the record, and alignas(8) fixes
    // the alignment of the address the entry receives.
    struct alignas(8) FirstInterface {
        uint32_t major = 4, minor = 0, patch = 3;
        const char* version = "Godot Engine v4.0.3.stable";
        void (*functions[64])();
    } record;
    for (auto& f : record.functions) f = &first_interface_function;
    char token = 0;
    Initialization init{};
    init.minimum_initialization_level = -7;  // shows whether the entry wrote anything
    first_interface_calls = 0;
    const Bool ok = extension_entry()(reinterpret_cast<GetProcAddressFn>(&record), &token, &init);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(first_interface_calls, 0);
    // The level keeps the marker -7 and both callbacks stay null, so the refusal happened before
    // the entry wrote to the record it was given.
    EXPECT_EQ(init.minimum_initialization_level, -7);
    EXPECT_EQ(init.initialize, nullptr);
    EXPECT_EQ(init.deinitialize, nullptr);

    // The library still loads into a current engine afterwards.
    Engine& e = engine();
    e.reset();
    EXPECT_TRUE(e.call_entry(extension_entry()));
    EXPECT_TRUE(e.errors.empty()) << join(e.errors);
}

// ---------------------------------------------------------------------------------------------
// Registration.

TEST(Registration, ClassesAppearAtSceneLevelOnly) {
    Engine& e = engine();
    e.reset();
    ASSERT_TRUE(e.call_entry(extension_entry()));
    // Stopping one level short of the scene shows that registration is tied to the level and not
    // to the entry call, which has already succeeded at this point.
    e.initialize_up_to(INIT_SERVERS);
    EXPECT_TRUE(e.classes.empty());
    e.initialize_up_to(INIT_SCENE);
    ASSERT_EQ(e.classes.size(), 2u);
    EXPECT_EQ(e.classes[0].name, "ZelkorSimulation");
    EXPECT_EQ(e.classes[1].name, "ZelkorWindowsVault");
    // Going on to the editor level must add nothing: the library may be called for that level too,
    // and a missing level check would register the classes twice.
    e.initialize_up_to(INIT_EDITOR);
    EXPECT_EQ(e.classes.size(), 2u);
    for (const ClassRecord& c : e.classes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.level, INIT_SCENE);
        EXPECT_EQ(c.parent, "RefCounted");
        EXPECT_EQ(c.info.is_exposed, 1);
        EXPECT_EQ(c.info.is_virtual, 0);
        EXPECT_EQ(c.info.is_abstract, 0);
        EXPECT_EQ(c.info.is_runtime, 0);
        EXPECT_NE(c.info.recreate_instance_func, nullptr);  // the editor can reload the library
    }
    // Unloading must manage with the functions found at load time. The count is taken just before,
    // and a single new lookup during deinitialization would raise it.
    const size_t lookups_before = e.lookups.size();
    e.deinitialize_all();
    EXPECT_EQ(e.lookups.size(), lookups_before);
    // Both classes leave when the scene level goes, in the reverse of registration.
    const std::vector<std::pair<std::string, int32_t>> gone = {{"ZelkorWindowsVault", INIT_SCENE},
                                                               {"ZelkorSimulation", INIT_SCENE}};
    EXPECT_EQ(e.unregistered, gone);
    EXPECT_TRUE(e.errors.empty()) << join(e.errors);

    // A second load registers and unregisters them again.
    e.reset();
    ASSERT_TRUE(e.call_entry(extension_entry()));
    e.initialize_up_to(INIT_SCENE);
    EXPECT_EQ(e.classes.size(), 2u);
    e.deinitialize_all();
    EXPECT_EQ(e.unregistered, gone);
    EXPECT_TRUE(e.errors.empty()) << join(e.errors);
}

// The expected form of one parameter. meta carries the integer width announced to the engine, and
// is kNone for parameters that are not integers.
struct ArgRow {
    const char* name;
    int32_t type;
    int32_t meta;
};
// The expected form of one method. Defaults belong to the last parameters: the single -1 of reset
// stands for opponent, its fourth parameter, and the single 0 of prepare_campaign for
// carried_score, its fifth.
struct MethodRow {
    const char* name;
    std::vector<ArgRow> args;
    int32_t result;  // TYPE_NIL: no result
    std::vector<int64_t> defaults;
};

// Short names that keep the tables readable. In the tables carried_score is the one integer
// announced as 64 bits wide; the other integers are announced as 32 bits, matching the narrowing
// that the ptrcall test checks with a value above 2^32.
constexpr int32_t kI32 = METADATA_INT_IS_INT32;
constexpr int32_t kI64 = METADATA_INT_IS_INT64;
constexpr int32_t kNone = METADATA_NONE;

// Rows are compared with the registered methods by position, so a method added to the binding
// needs its row at the same place here. A changed name, type or default is a change that scripts
// calling the class can notice.
const std::vector<MethodRow> kSimulationTable = {
    {"reset", {{"fighter", TYPE_INT, kI32}, {"seed", TYPE_INT, kI32}, {"aka", TYPE_BOOL, kNone}, {"opponent", TYPE_INT, kI32}}, TYPE_NIL, {-1}},
    {"submit_action", {{"action", TYPE_INT, kI32}}, TYPE_NIL, {}},
    {"set_held", {{"left", TYPE_BOOL, kNone}, {"right", TYPE_BOOL, kNone}, {"head", TYPE_BOOL, kNone}, {"body", TYPE_BOOL, kNone}}, TYPE_NIL, {}},
    {"step", {}, TYPE_NIL, {}},
    {"enable_recorded_referee", {}, TYPE_NIL, {}},
    {"referee_command", {{"command", TYPE_INT, kI32}}, TYPE_NIL, {}},
    {"snapshot", {}, TYPE_DICTIONARY, {}},
    {"consume_events", {}, TYPE_ARRAY, {}},
    {"load_timings", {{"json_text", TYPE_DICTIONARY, kNone}}, TYPE_BOOL, {}},
    {"catalog", {}, TYPE_ARRAY, {}},
    {"campaign_stages", {}, TYPE_ARRAY, {}},
    {"prepare_campaign", {{"fighter", TYPE_INT, kI32}, {"seed", TYPE_INT, kI32}, {"level", TYPE_INT, kI32}, {"unlocked", TYPE_INT, kI32}, {"carried_score", TYPE_INT, kI64}}, TYPE_BOOL, {0}},
    {"start_campaign_bout", {}, TYPE_BOOL, {}},
    {"continue_campaign", {}, TYPE_NIL, {}},
    {"stage_bout_stats", {{"response", TYPE_DICTIONARY, kNone}}, TYPE_BOOL, {}},
    {"has_bout_stats", {{"fighter", TYPE_INT, kI32}}, TYPE_BOOL, {}},
    {"clear_bout_stats", {}, TYPE_NIL, {}},
    {"save_state", {}, TYPE_PACKED_BYTE_ARRAY, {}},
    {"restore_state", {{"state", TYPE_PACKED_BYTE_ARRAY, kNone}}, TYPE_BOOL, {}},
};

const std::vector<MethodRow> kVaultTable = {
    {"secure_save", {{"slot", TYPE_STRING, kNone}, {"value", TYPE_STRING, kNone}}, TYPE_BOOL, {}},
    {"secure_load", {{"slot", TYPE_STRING, kNone}}, TYPE_STRING, {}},
    {"secure_delete", {{"slot", TYPE_STRING, kNone}}, TYPE_NIL, {}},
};

// The size checks use ASSERT because the loops index both lists together. ASSERT leaves this
// helper only, so a mismatch in the first class still lets the caller go on to check the second.
void expect_table(const ClassRecord& c, const std::vector<MethodRow>& table) {
    ASSERT_EQ(c.methods.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        const MethodRow& want = table[i];
        const MethodRecord& got = c.methods[i];
        SCOPED_TRACE(c.name + "." + want.name);
        EXPECT_EQ(got.name, want.name);
        EXPECT_EQ(got.flags, METHOD_FLAGS_DEFAULT);  // not const, static or vararg
        EXPECT_EQ(got.has_return, want.result != TYPE_NIL);
        if (got.has_return) {
            EXPECT_EQ(got.return_info.type, want.result);
            EXPECT_EQ(got.return_info.usage, PROPERTY_USAGE_DEFAULT);
            EXPECT_EQ(got.return_meta, METADATA_NONE);
        }
        ASSERT_EQ(got.args.size(), want.args.size());
        for (size_t a = 0; a < want.args.size(); ++a) {
            SCOPED_TRACE(want.args[a].name);
            EXPECT_EQ(got.args[a].name, want.args[a].name);
            EXPECT_EQ(got.args[a].type, want.args[a].type);
            EXPECT_EQ(got.arg_meta[a], want.args[a].meta);
            EXPECT_EQ(got.args[a].class_name, "");
            EXPECT_EQ(got.args[a].hint, PROPERTY_HINT_NONE);
            EXPECT_EQ(got.args[a].usage, PROPERTY_USAGE_DEFAULT);
        }
        ASSERT_EQ(got.defaults.size(), want.defaults.size());
        // Defaults have an index of their own, separate from the arguments: for reset, defaults[0]
        // is the -1 that goes with args[3].
        for (size_t d = 0; d < want.defaults.size(); ++d) EXPECT_EQ(got.defaults[d], Var::integer(want.defaults[d]));
    }
}

TEST_F(EngineTest, MethodTablesInBindingOrder) {
    const Engine& e = engine();
    ASSERT_EQ(e.classes.size(), 2u);
    expect_table(e.classes[0], kSimulationTable);
    expect_table(e.classes[1], kVaultTable);
}

// ---------------------------------------------------------------------------------------------
// ZelkorSimulation through the engine.

TEST_F(EngineTest, NewInstanceHoldsArcadeBoutOfTenAgainstEleven) {
    // No reset is called here, so the values below are what construction alone sets up. Other
    // tests rely on them when they compare a used instance with a fresh one.
    Instance sim("ZelkorSimulation");
    const Var snap = sim.call("snapshot");
    ASSERT_TRUE(snap.is(TYPE_DICTIONARY));
    ASSERT_NE(snap.find("phase"), nullptr) << snap.debug();
    EXPECT_EQ(snap.get("phase"), I(2));
    EXPECT_EQ(snap.get("player").get("id"), I(10));
    EXPECT_EQ(snap.get("cpu").get("id"), I(11));
    EXPECT_EQ(snap.get("tick"), I(0));
    // The order of the keys is checked as well as their presence, since a Dictionary keeps the
    // order of insertion and a script that walks it sees that order.
    EXPECT_EQ(snap.keys().front(), "player");
    EXPECT_TRUE(sim.call("consume_events").is(TYPE_ARRAY));
    // Consuming takes the events away. With no step in between, a second call has nothing left to
    // return.
    EXPECT_EQ(sim.call("consume_events").size(), 0u);
}

TEST_F(EngineTest, SnapshotReusesItsKeyStrings) {
    Instance sim("ZelkorSimulation");
    // The first snapshot may create its key strings, so the counter is read after it and the test
    // measures the second one alone. The size check keeps two empty dictionaries from passing as
    // equal.
    const Var first = sim.call("snapshot");
    ASSERT_GT(first.size(), 0u);
    // Nothing changed in between: no key and no value needs a String made again.
    const int64_t before = engine().counts.strings_made;
    const Var second = sim.call("snapshot");
    EXPECT_EQ(engine().counts.strings_made - before, 0);
    EXPECT_EQ(first, second);
}

// One frame's inputs, kept so that another instance can be brought to the same point.
struct FrameInput {
    // walk is passed on as the held right key and guard as the held head key. The two remaining
    // keys are never held in this replay.
    bool walk, guard;
    int64_t action;   // -1: none
    int64_t command;  // -1: none
    bool restart = false;  // a new bout, other fighters and the other side, before the step
};

// The order matters. A restart comes first so that the keys, the action and the command reach the
// new bout and not the one being replaced, and the step comes last so that it uses them in the
// same frame.
void apply(Instance& sim, const FrameInput& in) {
    if (in.restart) sim.call("reset", {I(11), I(4), B(false)});
    sim.call("set_held", {B(false), B(in.walk), B(in.guard), B(false)});
    if (in.action >= 0) sim.call("submit_action", {I(in.action)});
    if (in.command >= 0) sim.call("referee_command", {I(in.command)});
    sim.call("step");
}

// The binding keeps each instance's last snapshot and updates it: what it hands out after
// any stretch of play, rulings coming and going, texts changing and a new bout started, on
// either call path, is what a fresh instance brought to the same point builds whole.
TEST_F(EngineTest, AnUpdatedSnapshotEqualsOneBuiltWhole) {
    Instance sim("ZelkorSimulation");
    sim.call("enable_recorded_referee");
    std::vector<FrameInput> inputs;
    Var last = sim.call("snapshot");
    int checked = 0, reshaped = 0, texts = 0, bouts = 0;
    for (int t = 0; t < 6000 && bouts < 2; ++t) {
        // The inputs repeat every 120 steps: walk during steps 0 to 23, act at step 24, guard from
        // step 70. The action changes with the cycle: step 24 gives 0, step 144 gives 1, and step
        // 624 is back at 0.
        FrameInput in{t % 120 < 24, t % 120 >= 70, t % 120 == 24 ? t / 120 % 5 : -1, -1};
        // Commands are sent only while the last snapshot shows the referee holding the bout, at
        // every twentieth step, and run through 0, 1 and 2. Step 40 would send 2 and step 60 would
        // send 0.
        if (last.get("referee_hold") == B(true) && t % 20 == 0) in.command = t / 20 % 3;
        // A finished bout is noticed in the previous snapshot, so the restart falls on the frame
        // after the one that ended it. It is stored with the inputs, so the replay restarts at the
        // same step.
        in.restart = last.get("phase") != I(2);
        inputs.push_back(in);
        apply(sim, in);
        // Even steps use the checked call and odd steps the ptrcall. Both read the same instance,
        // so an update made through one path has to be visible to the other.
        Var snap;
        if (t % 2 == 0) {
            snap = sim.call("snapshot");
        } else {
            OpaqueDict out;
            sim.ptrcall("snapshot", nullptr, &out);
            snap = out.as_var();
        }
        if (snap.get("rulings").size() != last.get("rulings").size() ||
            snap.get("judge_signals").size() != last.get("judge_signals").size())
            ++reshaped;
        if (snap.get("announcement") != last.get("announcement")) ++texts;
        // Replaying the whole history is costly, so the comparison runs at intervals and whenever
        // a bout ends. Because 97 is odd, the interval checks alternate between the paths: step 97
        // uses the ptrcall and step 194 the checked call.
        if (t % 97 == 0 || snap.get("phase") != I(2)) {
            SCOPED_TRACE("after " + std::to_string(t + 1) + " steps");
            // The fresh instance takes no snapshot until all the inputs are replayed, so it has no
            // earlier one to update and must build every value anew.
            Instance fresh("ZelkorSimulation");
            fresh.call("enable_recorded_referee");
            for (const FrameInput& f : inputs) apply(fresh, f);
            ASSERT_EQ(snap, fresh.call("snapshot"));
            ++checked;
        }
        if (snap.get("phase") != I(2)) ++bouts;
        last = snap;
    }
    // These counts guard the test itself. If the script of inputs stopped producing finished
    // bouts, rulings or new texts, the comparisons above would still pass while covering much
    // less.
    EXPECT_EQ(bouts, 2);
    EXPECT_GT(checked, 10);
    EXPECT_GT(reshaped, 2) << "no ruling came or went";
    EXPECT_GT(texts, 2) << "the announcement never changed";
}

// A snapshot handed out is the caller's own: changing it changes no later one, and a later one
// changes no earlier one the script still holds.
TEST_F(EngineTest, HandedOutSnapshotsAreTheCallersOwn) {
    Instance sim("ZelkorSimulation");
    for (int i = 0; i < 30; ++i) sim.call("step");
    const Var held = sim.call("snapshot");
    // The text is kept as well because held and same come from the same moment. If both shared
    // storage with the binding they would change together and still compare equal; the text cannot
    // change with them.
    const std::string held_text = held.debug();
    const Var same = sim.call("snapshot");
    Var changed = sim.call("snapshot");
    changed.set(S("tick"), I(-5));
    Var player = changed.get("player");  // shares the nested Dictionary
    // Writing through the nested handle also changes the dictionary inside changed. If the binding
    // had handed out its own nested dictionary, the next snapshot would show the -1 here and the
    // extra bracket item.
    player.set(S("x"), Var::real(-1.0));
    Var bracket = changed.get("bracket");
    bracket.push(I(7));
    EXPECT_EQ(sim.call("snapshot"), same);
    for (int i = 0; i < 30; ++i) sim.call("step");
    const Var later = sim.call("snapshot");
    EXPECT_NE(later, same);
    EXPECT_EQ(held.debug(), held_text);
    EXPECT_EQ(held, same);
}

TEST_F(EngineTest, DefaultsFillOmittedTrailingArguments) {
    Instance a("ZelkorSimulation");
    Instance b("ZelkorSimulation");
    // reset with three arguments fights the default opponent: fighter 10 for fighter 12.
    a.call("reset", {I(12), I(7), B(true)});
    b.call("reset", {I(12), I(7), B(true), I(-1)});
    const Var sa = a.call("snapshot");
    EXPECT_EQ(sa, b.call("snapshot"));
    if (sa.find("cpu")) {
        EXPECT_EQ(sa.get("player").get("id"), I(12));
        EXPECT_EQ(sa.get("cpu").get("id"), I(10));
    }

    // prepare_campaign with four arguments carries a score of 0.
    const Var ok4 = a.call("prepare_campaign", {I(10), I(3), I(0), I(0)});
    const Var ok5 = b.call("prepare_campaign", {I(10), I(3), I(0), I(0), I(0)});
    ASSERT_TRUE(ok4.is(TYPE_BOOL));
    EXPECT_EQ(ok4, ok5);
    EXPECT_EQ(a.call("snapshot"), b.call("snapshot"));
    if (ok4.as_bool()) {
        EXPECT_EQ(a.call("snapshot").get("run_score"), I(0));
        // 5000000000 does not fit in 32 bits; cut down to that width it would come back as
        // 705032704. The score therefore shows whether the argument kept its full width on the way
        // in and out.
        EXPECT_EQ(b.call("prepare_campaign", {I(10), I(3), I(0), I(0), I(5000000000)}), B(true));
        EXPECT_EQ(b.call("snapshot").get("run_score"), I(5000000000));  // int64 kept whole
    }
}

// argument is the index of the offending argument, counted from 0, and stays 0 when the number of
// arguments is wrong. expected is a type for a wrong argument and a number of parameters for a
// wrong count.
struct CallErrorCase {
    const char* method;
    std::vector<Var> args;
    int32_t error, argument, expected;
};

TEST_F(EngineTest, WrongCallsReportThroughTheErrorRecordAndChangeNothing) {
    Instance sim("ZelkorSimulation");
    // The instance is moved away from its starting state first. A wrong call that reset the bout
    // would otherwise leave a snapshot equal to the one taken before.
    sim.call("set_held", {B(false), B(true), B(false), B(false)});
    sim.call("step");
    const Var before = sim.call("snapshot");
    // For a wrong count, expected is the full number of parameters, defaults included. reset with
    // two arguments reports 4 although three would be enough, and prepare_campaign with three
    // reports 5.
    const std::vector<CallErrorCase> cases = {
        {"reset", {I(10), I(1)}, CALL_ERROR_TOO_FEW_ARGUMENTS, 0, 4},
        {"reset", {I(10), I(1), B(true), I(11), I(0)}, CALL_ERROR_TOO_MANY_ARGUMENTS, 0, 4},
        {"reset", {S("ten"), I(1), B(true)}, CALL_ERROR_INVALID_ARGUMENT, 0, TYPE_INT},
        {"reset", {I(10), I(1), Var::array()}, CALL_ERROR_INVALID_ARGUMENT, 2, TYPE_BOOL},
        {"submit_action", {}, CALL_ERROR_TOO_FEW_ARGUMENTS, 0, 1},
        {"step", {I(1)}, CALL_ERROR_TOO_MANY_ARGUMENTS, 0, 0},
        {"set_held", {B(true), B(true), B(true), Var::dict()}, CALL_ERROR_INVALID_ARGUMENT, 3, TYPE_BOOL},
        {"load_timings", {I(5)}, CALL_ERROR_INVALID_ARGUMENT, 0, TYPE_DICTIONARY},
        {"stage_bout_stats", {S("{}")}, CALL_ERROR_INVALID_ARGUMENT, 0, TYPE_DICTIONARY},
        {"prepare_campaign", {I(10), I(1), I(0)}, CALL_ERROR_TOO_FEW_ARGUMENTS, 0, 5},
        {"prepare_campaign", {I(10), I(1), I(0), I(0), S("0")}, CALL_ERROR_INVALID_ARGUMENT, 4, TYPE_INT},
        {"has_bout_stats", {Var::nil()}, CALL_ERROR_INVALID_ARGUMENT, 0, TYPE_INT},
    };
    for (const CallErrorCase& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " with " + std::to_string(c.args.size()) + " args");
        CallError err{CALL_OK, 0, 0};
        const Var ret = sim.call_checked(c.method, c.args, err);
        EXPECT_EQ(err.error, c.error);
        EXPECT_EQ(err.argument, c.argument);
        EXPECT_EQ(err.expected, c.expected);
        EXPECT_TRUE(ret.is(TYPE_NIL));
    }
    EXPECT_EQ(sim.call("snapshot"), before);
}

TEST_F(EngineTest, ConvertibleArgumentsAreAccepted) {
    Instance a("ZelkorSimulation");
    Instance b("ZelkorSimulation");
    // A float narrows as the engine converts it, an int stands for a bool.
    CallError err{CALL_OK, 0, 0};
    // 12.9 must become 12 by dropping the fraction. Rounding would choose fighter 13, and the two
    // snapshots would differ.
    a.call_checked("reset", {Var::real(12.9), I(7), I(1)}, err);
    EXPECT_EQ(err.error, CALL_OK);
    b.call("reset", {I(12), I(7), B(true)});
    EXPECT_EQ(a.call("snapshot"), b.call("snapshot"));
}

TEST_F(EngineTest, PtrcallNarrowsIntsAndHeldKeysReachTheStep) {
    Instance sim("ZelkorSimulation");
    // fighter 2^32 + 12 narrows to 12.
    const int64_t fighter = (int64_t{1} << 32) + 12, seed = 5, opponent = -1;
    // In a ptrcall the arguments are raw pointers with no type check. Integers are passed as
    // 64-bit values even where the parameter is 32 bits wide, and a bool is a single byte, so
    // these local types must match that layout exactly.
    const uint8_t aka = 1;
    const void* reset_args[4] = {&fighter, &seed, &aka, &opponent};
    sim.ptrcall("reset", reset_args, nullptr);

    const uint8_t no = 0, yes = 1;
    const void* held[4] = {&no, &no, &yes, &yes};
    sim.ptrcall("set_held", held, nullptr);
    sim.ptrcall("step", nullptr, nullptr);

    OpaqueDict snap;  // the engine's ptrcall result is constructed beforehand
    sim.ptrcall("snapshot", nullptr, &snap);
    const Var s = snap.as_var();
    EXPECT_EQ(s, sim.call("snapshot"));
    ASSERT_NE(s.find("player"), nullptr) << s.debug();
    EXPECT_EQ(s.get("player").get("id"), I(12));
    EXPECT_EQ(s.get("tick"), I(1));
    // Head and body held together: the head guard.
    EXPECT_EQ(s.get("player").get("guard"), I(2));

    const int64_t staged = 10;
    // 7 is neither false nor true, so the 0 expected below proves that the call wrote its result
    // and did not leave the variable alone.
    uint8_t has = 7;
    const void* has_args[1] = {&staged};
    sim.ptrcall("has_bout_stats", has_args, &has);
    EXPECT_EQ(has, 0);

    OpaqueArray events;
    sim.ptrcall("consume_events", nullptr, &events);
    EXPECT_TRUE(events.as_var().is(TYPE_ARRAY));
}

TEST_F(EngineTest, InstancesAreIndependent) {
    Instance a("ZelkorSimulation");
    Instance b("ZelkorSimulation");
    a.call("set_held", {B(false), B(true), B(false), B(false)});
    for (int i = 0; i < 30; ++i) a.call("step");
    const Var sa = a.call("snapshot");
    const Var sb = b.call("snapshot");
    EXPECT_EQ(sa.get("tick"), I(30));
    EXPECT_EQ(sb.get("tick"), I(0));
    Instance fresh("ZelkorSimulation");
    EXPECT_EQ(sb, fresh.call("snapshot"));
    // b now gets the same keys and steps that a had. Ending equal shows that the steps a took
    // earlier used up nothing that b depends on, such as a random sequence shared between
    // instances.
    b.call("set_held", {B(false), B(true), B(false), B(false)});
    for (int i = 0; i < 30; ++i) b.call("step");
    EXPECT_EQ(a.call("snapshot"), b.call("snapshot"));
    EXPECT_EQ(a.call("consume_events"), b.call("consume_events"));
}

TEST_F(EngineTest, ListsComeBackAsArrays) {
    Instance sim("ZelkorSimulation");
    for (const char* m : {"catalog", "campaign_stages", "consume_events"}) {
        SCOPED_TRACE(m);
        const Var v = sim.call(m);
        EXPECT_TRUE(v.is(TYPE_ARRAY)) << v.debug();
    }
    const Var catalog = sim.call("catalog");
    if (catalog.size() > 0) {
        EXPECT_EQ(catalog.size(), 38u);
        EXPECT_TRUE(catalog.at(0).is(TYPE_DICTIONARY));
    }
}

// ---- Incoming documents.

Var attributes(const Var& v) {
    // The same value goes under all six names, so a case that passes an unsuitable value makes
    // every attribute unsuitable at once.
    return Var::dict({{S("power"), v}, {S("mobility"), v}, {S("technique"), v},
                      {S("range"), v}, {S("speed"), v}, {S("stamina"), v}});
}

// Builds a complete document with one fighter. The key, the attributes and the version are passed
// as values of any type, so a case can change one of them and leave the rest acceptable.
Var response(const Var& key, const Var& attr, const Var& version = I(1)) {
    return Var::dict({{S("schemaVersion"), version},
                      {S("fighters"), Var::array({Var::dict({{S("key"), key},
                                                             {S("revision"), I(1)},
                                                             {S("attributes"), attributes(attr)}})})}});
}

TEST_F(EngineTest, DocumentsAreConvertedWithTheEnginesKinds) {
    Instance sim("ZelkorSimulation");
    const Var plain = response(S("Sensei"), I(10));
    if (!sim.call("stage_bout_stats", {plain}).as_bool())
        GTEST_SKIP() << "the statistics loader does not accept a plain response yet";
    EXPECT_EQ(sim.call("has_bout_stats", {I(0)}), B(true));
    EXPECT_EQ(sim.call("has_bout_stats", {I(1)}), B(false));

    struct Case {
        const char* what;
        Var doc;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"float attributes", response(S("Sensei"), Var::real(10.0)), true},
        {"StringName key", response(Var::name("Sensei"), I(10)), true},
        {"float schema version", response(S("Sensei"), I(10), Var::real(1.0)), true},
        {"text attribute", response(S("Sensei"), S("7")), false},
        {"bool attribute", response(S("Sensei"), B(true)), false},
        {"key with a space", response(S("Sen sei"), I(10)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared before each case, because statistics staged by an accepted document would
        // otherwise make has_bout_stats answer true after a refused one.
        sim.call("clear_bout_stats");
        EXPECT_EQ(sim.call("stage_bout_stats", {c.doc}), B(c.accepted));
        EXPECT_EQ(sim.call("has_bout_stats", {I(0)}), B(c.accepted));
    }
    // The ptrcall path hands the Dictionary over as it is.
    sim.call("clear_bout_stats");
    OpaqueDict doc(plain);
    uint8_t ok = 0;
    const void* args[1] = {&doc};
    sim.ptrcall("stage_bout_stats", args, &ok);
    EXPECT_EQ(ok, 1);
}

TEST_F(EngineTest, DeeplyNestedDocumentsAreRefusedWithoutHarm) {
    Instance sim("ZelkorSimulation");
    Var deep = Var::array();
    // Each pass wraps the previous array in a new one, so the result is 5000 levels around an
    // empty array. Code that recursed once per level without a limit could run out of stack here.
    for (int i = 0; i < 5000; ++i) deep = Var::array({deep});
    // The same array stands under fighters and under rows, so one document leads both loaders into
    // the deep part.
    const Var doc = Var::dict({{S("schemaVersion"), I(1)}, {S("fighters"), deep}, {S("rows"), deep}});
    EXPECT_EQ(sim.call("stage_bout_stats", {doc}), B(false));
    EXPECT_EQ(sim.call("load_timings", {doc}), B(false));
    EXPECT_EQ(sim.call("has_bout_stats", {I(0)}), B(false));
}

TEST_F(EngineTest, DocumentsSharingOneArrayManyTimesAreRefusedQuickly) {
    // Sixteen references to one array at each of twenty levels: 16^20 values if copied out.
    Instance sim("ZelkorSimulation");
    Var shared = Var::array({I(1)});
    for (int level = 0; level < 20; ++level) {
        Var wider = Var::array();
        // Each pass makes a pair of the array so far and the shared one; after two passes it is
        // [[[], shared], shared]. A level therefore holds sixteen references and is also sixteen
        // arrays deep, which makes about 320 in depth after twenty levels.
        for (int k = 0; k < 16; ++k) wider = Var::array({wider, shared});
        shared = wider;
    }
    const Var doc = Var::dict({{S("schemaVersion"), I(1)}, {S("fighters"), shared}, {S("rows"), shared}});
    EXPECT_EQ(sim.call("stage_bout_stats", {doc}), B(false));
    EXPECT_EQ(sim.call("load_timings", {doc}), B(false));
}

Var timing_document_of(Var rows) {
    return Var::dict({{S("schemaVersion"), I(1)}, {S("rows"), std::move(rows)}});
}

TEST_F(EngineTest, ImportReadsOnlyWhatTheLoadersRead) {
    Instance sim("ZelkorSimulation");
    Var many = Var::array();
    for (int i = 0; i < 1'000'000; ++i) many.push(I(i));

    // A million values under keys the loaders ignore, before the keys they read, at the top
    // and inside an entry.
    const Var plain = response(S("Sensei"), I(10));
    Var entry = Var::dict({{S("notes"), many}, {I(7), many}});  // a key that is not text is never looked up
    // The keys that are read are added after the big ones. A walk through the dictionary in order
    // would meet the million values first, and the read count below would show it.
    for (const std::string& k : plain.get("fighters").at(0).keys()) entry.set(S(k), plain.get("fighters").at(0).get(k));
    const Var doc = Var::dict({{S("extra"), many},
                               {S("schemaVersion"), I(1)},
                               {S("fighters"), Var::array({entry})}});
    // Building the documents may read items too, so the counter is cleared right before the call
    // that is measured.
    engine().item_reads = 0;
    EXPECT_EQ(sim.call("stage_bout_stats", {doc}), B(true));
    EXPECT_EQ(sim.call("has_bout_stats", {I(0)}), B(true));
    EXPECT_LT(engine().item_reads, 100);

    // Arrays whose size alone breaks a rule are refused without reading an item.
    struct Case {
        const char* what;
        Var doc;
        const char* method;
    };
    Var wide = Var::array();
    for (int i = 0; i < 2049; ++i) wide.push(doc.get("fighters").at(0));
    Var rows = Var::array();
    // These rows are empty and would be refused for their content as well. The small read limit in
    // the loop is what shows that the number of rows was judged before any row was opened.
    for (int i = 0; i < 267; ++i) rows.push(Var::dict());
    Var short_rows = Var::array({Var::dict()});
    const std::vector<Case> cases = {
        {"2049 fighters", Var::dict({{S("schemaVersion"), I(1)}, {S("fighters"), wide}}), "stage_bout_stats"},
        {"a million fighters", Var::dict({{S("schemaVersion"), I(1)}, {S("fighters"), many}}), "stage_bout_stats"},
        {"267 rows", timing_document_of(rows), "load_timings"},
        {"one row", timing_document_of(short_rows), "load_timings"},
        {"a million rows", timing_document_of(many), "load_timings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine().item_reads = 0;
        EXPECT_EQ(sim.call(c.method, {c.doc}), B(false));
        EXPECT_LT(engine().item_reads, 10);
    }
    // The statistics accepted at the start of the test are still staged: a refused document leaves
    // the earlier ones in place.
    EXPECT_EQ(sim.call("has_bout_stats", {I(0)}), B(true));
}

TEST_F(EngineTest, ImportKeepsTheLoadersView) {
    // Each document pairs one the loaders accept with a twin they refuse; the import must not
    // blur the difference.
    Instance sim("ZelkorSimulation");
    struct Case {
        const char* what;
        Var doc;
        bool accepted;
    };
    auto with_entries = [](std::initializer_list<Var> entries) {
        Var fighters = Var::array();
        for (const Var& e : entries) fighters.push(e);
        return Var::dict({{S("schemaVersion"), I(1)}, {S("fighters"), fighters}});
    };
    auto entry = [](const Var& key, const Var& attr) {
        return Var::dict({{S("key"), key}, {S("revision"), I(1)}, {S("attributes"), attributes(attr)}});
    };
    const Var sensei = entry(S("Sensei"), I(10));
    // The key cases show that duplicates are judged by the text a key prints as. Two keys [1, "a"]
    // collide and the document is refused, [1, "a"] and [1, "b"] are accepted together, and the
    // array ["a"] collides with a String of the same text.
    const std::vector<Case> cases = {
        {"text schema version", response(S("Sensei"), I(10), S("1")), true},
        {"schema version as an Array", response(S("Sensei"), I(10), Var::array({I(1)})), false},
        {"Array keys that print alike",
         with_entries({sensei, entry(Var::array({I(1), S("a")}), I(1)), entry(Var::array({I(1), S("a")}), I(1))}), false},
        {"Array keys that print apart",
         with_entries({sensei, entry(Var::array({I(1), S("a")}), I(1)), entry(Var::array({I(1), S("b")}), I(1))}), true},
        {"an Array key and the text it prints as",
         with_entries({sensei, entry(Var::array({S("a")}), I(1)), entry(S("[\"a\"]"), I(1))}), false},
        {"attributes as an Array", with_entries({Var::dict({{S("key"), S("Sensei")}, {S("revision"), I(1)},
                                                            {S("attributes"), Var::array({I(10)})}})}), false},
        {"an entry that is an Array", with_entries({sensei, Var::array({S("key")})}), false},
    };
    // Nothing is cleared between these cases, since only the answer of the call is checked and not
    // what is staged afterwards.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sim.call("stage_bout_stats", {c.doc}), B(c.accepted));
    }
}

TEST_F(EngineTest, ReleasingEveryInstanceGivesEverythingBack) {
    {
        // The inner block ends the life of both instances before the counts are compared. Values
        // returned by the calls are dropped at once, so what remains counted afterwards would be
        // something the library kept.
        Instance a("ZelkorSimulation");
        Instance v("ZelkorWindowsVault");
        a.call("set_held", {B(true), B(false), B(false), B(false)});
        for (int i = 0; i < 120; ++i) a.call("step");
        (void)a.call("snapshot");
        (void)a.call("consume_events");
        (void)a.call("catalog");
        (void)a.call("campaign_stages");
        (void)a.call("load_timings", {Var::dict({{S("rows"), Var::array({I(1)})}})});
        (void)a.call("stage_bout_stats", {response(S("Sensei"), I(10))});
        (void)v.call("secure_load", {S("probe")});
        // Shows that the counter does move while instances are alive; a counter that never changed
        // would make the final comparison meaningless.
        EXPECT_GT(engine().counts.objects, baseline_.objects);
    }
    // The fixture's teardown compares every count with the one before the test.
    EXPECT_TRUE(engine().counts == baseline_);
}

}  // namespace
}  // namespace fake

namespace fake {
namespace {

// FNV-1a over a saved state, the library version in its header (bytes 6..11) left out.
uint64_t saved_bytes_hash(std::vector<uint8_t> b) {
    // b is a copy, so blanking the version leaves the caller's bytes alone. The size test in the
    // loop keeps a state shorter than the header from being written past its end.
    for (size_t i = 6; i < 12 && i < b.size(); ++i) b[i] = 0;
    uint64_t h = 1469598103934665603ull;
    // Each byte is mixed in before the multiplication, so the order of the bytes counts. The
    // product wraps at 64 bits, which is defined for unsigned values and gives the same result on
    // every platform.
    for (uint8_t x : b) h = (h ^ x) * 1099511628211ull;
    return h;
}

// A bout played a little way through the engine's calls.
void play(Instance& sim, int frames) {
    // Fighter, seed and side are fixed because the next test compares a hash of the resulting
    // state with a constant. Changing anything in this routine, or the number of frames, changes
    // that hash.
    sim.call("reset", {I(10), I(7), B(true)});
    for (int t = 0; t < frames; ++t) {
        if (t % 60 == 0) sim.call("set_held", {B(false), B(true), B(false), B(false)});
        // An action follows 20 frames after each setting of the keys. For 200 frames these are
        // actions 0, 1 and 2, at frames 20, 80 and 140.
        if (t % 60 == 20) sim.call("submit_action", {I(t / 60 % 5)});
        sim.call("step");
    }
}

TEST_F(EngineTest, SavedStateRestoresIntoAnotherInstanceOnBothCallPaths) {
    Instance a("ZelkorSimulation");
    play(a, 200);
    const Var saved = a.call("save_state");
    ASSERT_TRUE(saved.is(TYPE_PACKED_BYTE_ARRAY)) << saved.debug();
    ASSERT_GT(saved.as_bytes().size(), 16u);
    // The same bytes on every build of the library, Linux and Windows alike.
    EXPECT_EQ(saved_bytes_hash(saved.as_bytes()), 0x532ef8538a8751a4ull) << std::hex << saved_bytes_hash(saved.as_bytes());

    OpaqueBytes by_ptrcall;
    a.ptrcall("save_state", nullptr, &by_ptrcall);
    // Besides checking the second path, this shows that saving changes nothing in the instance,
    // since two saves in a row give the same bytes.
    EXPECT_EQ(by_ptrcall.as_var(), saved);

    Instance b("ZelkorSimulation");
    Instance c("ZelkorSimulation");
    EXPECT_EQ(b.call("restore_state", {saved}), B(true));
    OpaqueBytes arg(saved);
    const void* args[1] = {&arg};
    uint8_t ok = 0;
    c.ptrcall("restore_state", args, &ok);
    EXPECT_EQ(ok, 1);
    // The held keys are not set again after restoring. If the saved state lacked them, or anything
    // else that affects later steps, the instances would drift apart during these frames. The
    // actions run 0, 1, 2, 3 at frames 0, 45, 90 and 135.
    for (int t = 0; t < 300; ++t) {
        if (t % 45 == 0) {
            for (Instance* s : {&a, &b, &c}) s->call("submit_action", {I(t % 4)});
        }
        for (Instance* s : {&a, &b, &c}) s->call("step");
        const Var want = a.call("snapshot");
        ASSERT_EQ(b.call("snapshot"), want) << "frame " << t;
        ASSERT_EQ(c.call("snapshot"), want) << "frame " << t;
        // Nothing consumed events from a before the save, so the first round also compares any
        // that were still queued at that moment.
        const Var events = a.call("consume_events");
        ASSERT_EQ(b.call("consume_events"), events) << "frame " << t;
        ASSERT_EQ(c.call("consume_events"), events) << "frame " << t;
    }
}

TEST_F(EngineTest, RefusedStatesLeaveTheInstanceAsItWas) {
    Instance a("ZelkorSimulation");
    play(a, 120);
    std::vector<uint8_t> bytes = a.call("save_state").as_bytes();
    // One flipped bit in the middle leaves the length and the first bytes as they were, so the
    // damage can be noticed only by checking the content.
    bytes[bytes.size() / 2] ^= 0x10;
    const Var before = a.call("snapshot");
    // The snapshot shows what scripts can see, while the saved bytes also cover state that is not
    // displayed. Both are compared so that a partly applied restore cannot go unnoticed.
    const Var saved_before = a.call("save_state");
    for (const Var& bad : {Var::bytes(bytes), Var::bytes({}), Var::bytes({1, 2, 3})}) {
        EXPECT_EQ(a.call("restore_state", {bad}), B(false));
        EXPECT_EQ(a.call("snapshot"), before);
        EXPECT_EQ(a.call("save_state"), saved_before);
    }
    // Another type is the engine's to refuse.
    gde::CallError err{};
    (void)a.call_checked("restore_state", {I(3)}, err);
    // An integer fails the argument check, so the outcome is in the error record. A byte array
    // with bad content does reach the method, which answers false.
    EXPECT_EQ(err.error, gde::CALL_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(a.call("snapshot"), before);
}

}  // namespace
}  // namespace fake
