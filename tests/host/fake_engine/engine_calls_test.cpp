// How often the library calls into the engine. The entry gets a lookup that hands out
// counting stand-ins for every engine function, and for every function those hand out in
// turn (constructors, destructors, builtin methods), so each call the library makes into the
// engine is counted by name.
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>

#include "fixture.hpp"

namespace fake {
namespace {

using namespace Zelkor::gde;

std::map<std::string, int64_t> g_calls;  // by engine function
std::vector<std::string> g_unknown;      // functions the library asked for that we cannot count

int64_t total(const std::map<std::string, int64_t>& calls) {
    int64_t n = 0;
    for (const auto& [name, count] : calls) n += count;
    return n;
}

std::string listing(const std::map<std::string, int64_t>& calls) {
    std::string s;
    for (const auto& [name, count] : calls) s += "  " + name + ": " + std::to_string(count) + "\n";
    return s;
}

// Counting stand-ins for functions of one type: a fixed set of trampolines, each bound to
// one target the first time that target is handed out.
template <class Fn>
struct Counted;

template <class R, class... A>
struct Counted<R (*)(A...)> {
    using Fn = R (*)(A...);
    static constexpr size_t kSlots = 24;
    static inline std::array<Fn, kSlots> targets{};
    static inline std::array<const std::string*, kSlots> names{};

    template <size_t I>
    static R trampoline(A... args) {
        ++g_calls[*names[I]];
        return targets[I](args...);
    }
    template <size_t... I>
    static constexpr std::array<Fn, kSlots> make(std::index_sequence<I...>) {
        return {&trampoline<I>...};
    }
    static inline constexpr std::array<Fn, kSlots> trampolines = make(std::make_index_sequence<kSlots>{});

    static Fn wrap(Fn target, const std::string& name) {
        if (target == nullptr) return nullptr;
        static std::deque<std::string> storage;
        for (size_t i = 0; i < kSlots; ++i) {
            if (targets[i] == target) return trampolines[i];
            if (targets[i] == nullptr) {
                targets[i] = target;
                storage.push_back(name);
                names[i] = &storage.back();
                return trampolines[i];
            }
        }
        g_unknown.push_back("out of trampolines for " + name);
        return target;
    }
};

template <class Fn>
InterfaceFunctionPtr counted(InterfaceFunctionPtr f, const char* name) {
    return reinterpret_cast<InterfaceFunctionPtr>(Counted<Fn>::wrap(reinterpret_cast<Fn>(f), name));
}

// The engine's own getters, called through their counted stand-ins; what they return is
// counted in turn, under the getter's name and arguments.
struct Getters {
    GetVariantFromTypeCtorFn from_type = nullptr;
    GetVariantToTypeCtorFn to_type = nullptr;
    VariantGetPtrConstructorFn constructor = nullptr;
    VariantGetPtrDestructorFn destructor = nullptr;
    VariantGetPtrBuiltinMethodFn builtin = nullptr;
} g_real;

VariantFromTypeCtor from_type(int32_t type) {
    return Counted<VariantFromTypeCtor>::wrap(g_real.from_type(type), "from type " + std::to_string(type));
}
TypeFromVariantCtor to_type(int32_t type) {
    return Counted<TypeFromVariantCtor>::wrap(g_real.to_type(type), "to type " + std::to_string(type));
}
PtrConstructor constructor(int32_t type, int32_t index) {
    return Counted<PtrConstructor>::wrap(g_real.constructor(type, index),
                                         "constructor " + std::to_string(type) + "/" + std::to_string(index));
}
PtrDestructor destructor(int32_t type) {
    return Counted<PtrDestructor>::wrap(g_real.destructor(type), "destructor " + std::to_string(type));
}
PtrBuiltInMethod builtin(int32_t type, const void* method, Int hash) {
    return Counted<PtrBuiltInMethod>::wrap(g_real.builtin(type, method, hash),
                                           "builtin " + std::to_string(type) + "#" + std::to_string(hash));
}

template <class Fn>
InterfaceFunctionPtr getter(InterfaceFunctionPtr real, Fn& slot, Fn stand_in, const char* name) {
    if (real == nullptr) return nullptr;
    slot = reinterpret_cast<Fn>(real);
    return counted<Fn>(reinterpret_cast<InterfaceFunctionPtr>(stand_in), name);
}

InterfaceFunctionPtr counting_lookup(const char* name) {
    const InterfaceFunctionPtr f = get_proc_address(name);
    const std::string n = name;
    // The getters hand out functions, which are counted in turn.
    if (n == "get_variant_from_type_constructor")
        return getter(f, g_real.from_type, &from_type, "get_variant_from_type_constructor");
    if (n == "get_variant_to_type_constructor")
        return getter(f, g_real.to_type, &to_type, "get_variant_to_type_constructor");
    if (n == "variant_get_ptr_constructor")
        return getter(f, g_real.constructor, &constructor, "variant_get_ptr_constructor");
    if (n == "variant_get_ptr_destructor")
        return getter(f, g_real.destructor, &destructor, "variant_get_ptr_destructor");
    if (n == "variant_get_ptr_builtin_method")
        return getter(f, g_real.builtin, &builtin, "variant_get_ptr_builtin_method");
#define ZELKOR_ENGINE_FUNCTION(name, Type) \
    if (n == #name) return counted<Type>(f, #name);
#include "host/gdextension/engine_functions.inc"
    if (f != nullptr) g_unknown.push_back(n);
    return f;
}

class EngineCalls : public EngineTest {
protected:
    void SetUp() override {
        engine().proc_address = &counting_lookup;
        g_unknown.clear();
        EngineTest::SetUp();
        ASSERT_TRUE(g_unknown.empty()) << "not counted: " << join(g_unknown);
    }
    void TearDown() override {
        EngineTest::TearDown();
        engine().proc_address = nullptr;
    }
};

// The engine calls `what` makes, by function.
template <class F>
std::map<std::string, int64_t> calls_of(F&& what) {
    g_calls.clear();
    what();
    return g_calls;
}

// Keys and values of every Dictionary and items of every Array in v, nested ones included.
int64_t entries(const Var& v) {
    int64_t n = 0;
    if (v.is(TYPE_DICTIONARY))
        for (const auto& k : v.keys()) n += 1 + entries(v.get(k));
    if (v.is(TYPE_ARRAY))
        for (size_t i = 0; i < v.size(); ++i) n += 1 + entries(v.at(i));
    return n;
}

int64_t array_items(const Var& v) {
    int64_t n = 0;
    if (v.is(TYPE_DICTIONARY))
        for (const auto& k : v.keys()) n += array_items(v.get(k));
    if (v.is(TYPE_ARRAY))
        for (size_t i = 0; i < v.size(); ++i) n += 1 + array_items(v.at(i));
    return n;
}

int64_t string_values(const Var& v) {
    if (v.is(TYPE_STRING)) return 1;
    int64_t n = 0;
    if (v.is(TYPE_DICTIONARY))
        for (const auto& k : v.keys()) n += string_values(v.get(k));
    if (v.is(TYPE_ARRAY))
        for (size_t i = 0; i < v.size(); ++i) n += string_values(v.at(i));
    return n;
}

TEST_F(EngineCalls, EveryEngineFunctionIsCounted) {
    Instance sim("ZelkorSimulation");
    const auto calls = calls_of([&] { (void)sim.call("snapshot"); });
    EXPECT_GT(total(calls), 0) << "the counting lookup was not used";
    EXPECT_TRUE(g_unknown.empty()) << "not counted: " << join(g_unknown);
}

// How a later record differs from an earlier one of the same shape: the scalars that changed,
// bit for bit, and how many of them are Strings.
struct Changes {
    bool same_shape = true;
    int64_t values = 0;
    int64_t strings = 0;
};
void compare(const Var& was, const Var& now, Changes& c) {
    if (was.is(TYPE_DICTIONARY) || now.is(TYPE_DICTIONARY)) {
        if (!was.is(TYPE_DICTIONARY) || !now.is(TYPE_DICTIONARY) || was.keys() != now.keys()) {
            c.same_shape = false;
            return;
        }
        for (const auto& k : now.keys()) compare(was.get(k), now.get(k), c);
        return;
    }
    if (was.is(TYPE_ARRAY) || now.is(TYPE_ARRAY)) {
        if (!was.is(TYPE_ARRAY) || !now.is(TYPE_ARRAY) || was.size() != now.size()) {
            c.same_shape = false;
            return;
        }
        for (size_t i = 0; i < now.size(); ++i) compare(was.at(i), now.at(i), c);
        return;
    }
    const bool same = was.type == now.type &&
                      (was.is(TYPE_STRING) ? was.as_utf8() == now.as_utf8() : was.u.i == now.u.i);
    if (same) return;
    ++c.values;
    if (now.is(TYPE_STRING)) ++c.strings;
}
Changes changes(const Var& was, const Var& now) {
    Changes c;
    compare(was, now, c);
    return c;
}

int64_t count(const std::map<std::string, int64_t>& calls, const std::string& name) {
    const auto it = calls.find(name);
    return it == calls.end() ? 0 : it->second;
}

int64_t constructions(const std::map<std::string, int64_t>& calls) {
    int64_t n = 0;
    for (const auto& [name, c] : calls)
        if (name.rfind("from type ", 0) == 0) n += c;
    return n;
}

// A snapshot of a bout in progress, taken after the instance's first one: the engine calls
// it made, the snapshot and the one before it.
struct LaterSnapshot {
    std::map<std::string, int64_t> calls;
    Var before;
    Var snap;
};
LaterSnapshot later_snapshot(Instance& sim, int frames) {
    LaterSnapshot r;
    r.before = sim.call("snapshot");
    for (int i = 0; i < frames; ++i) (void)sim.call("step");
    r.calls = calls_of([&] { r.snap = sim.call("snapshot"); });
    return r;
}

// The keys are made by the instance's first snapshot: a later one creates no key text and no
// name; the only Strings it makes are the String values that changed (announcement, cue).
TEST_F(EngineCalls, SnapshotAfterTheFirstMakesNoCallForItsKeys) {
    for (int frames : {0, 1, 30, 200}) {
        SCOPED_TRACE("after " + std::to_string(frames) + " steps");
        Instance sim("ZelkorSimulation");
        const LaterSnapshot r = later_snapshot(sim, frames);
        ASSERT_TRUE(r.snap.is(TYPE_DICTIONARY));
        const Changes c = changes(r.before, r.snap);
        ASSERT_TRUE(c.same_shape);
        EXPECT_EQ(count(r.calls, "string_new_with_latin1_chars_and_len"), c.strings) << listing(r.calls);
        EXPECT_EQ(count(r.calls, "string_name_new_with_latin1_chars"), 0) << listing(r.calls);
    }
}

// The instance's first snapshot builds every value straight into the slot its Dictionary's
// index hands back: one index per Dictionary entry, no copy of any value.
TEST_F(EngineCalls, FirstSnapshotConstructsEachEntryWhereItGoes) {
    Instance sim("ZelkorSimulation");
    for (int i = 0; i < 30; ++i) (void)sim.call("step");
    Var snap;
    const auto calls = calls_of([&] { snap = sim.call("snapshot"); });
    ASSERT_TRUE(snap.is(TYPE_DICTIONARY));
    EXPECT_EQ(count(calls, "variant_new_copy"), 0) << listing(calls);
    EXPECT_EQ(count(calls, "dictionary_operator_index"), entries(snap) - array_items(snap)) << listing(calls);
}

// A later snapshot of the same shape changes the kept record where a value moved (its index,
// its construction) and hands out a deep copy of it: nothing for the values that stayed.
TEST_F(EngineCalls, LaterSnapshotUpdatesOnlyWhatChanged) {
    for (int frames : {0, 1, 30, 200}) {
        SCOPED_TRACE("after " + std::to_string(frames) + " steps");
        Instance sim("ZelkorSimulation");
        const LaterSnapshot r = later_snapshot(sim, frames);
        const Changes c = changes(r.before, r.snap);
        ASSERT_TRUE(c.same_shape);
        if (frames > 0) {
            EXPECT_GT(c.values, 0);
        }
        EXPECT_EQ(count(r.calls, "dictionary_operator_index"), c.values) << listing(r.calls);
        EXPECT_EQ(constructions(r.calls), c.values + 1) << listing(r.calls);  // and the result's
        EXPECT_EQ(count(r.calls, "builtin 28#" + std::to_string(HASH_ARRAY_DUPLICATE)), 1) << listing(r.calls);
        EXPECT_EQ(count(r.calls, "variant_new_copy"), 0) << listing(r.calls);
    }
}

// A whole bout at play with a snapshot every frame, as a game takes them: over the snapshots
// after the first, at most one engine call per entry, a record's changes of shape (rulings
// coming and going) included.
TEST_F(EngineCalls, SnapshotMakesAtMostOneEngineCallPerEntry) {
    Instance sim("ZelkorSimulation");
    sim.call("enable_recorded_referee");  // so unpublished rulings and the judges' flags show
    Var last = sim.call("snapshot");
    int64_t all_entries = 0, all_calls = 0, key_calls = 0, snapshots = 0, reshaped = 0;
    for (int t = 0; t < 6000; ++t) {
        sim.call("set_held", {B(false), B(t % 120 < 24), B(t % 120 >= 70), B(false)});
        if (t % 120 == 24) sim.call("submit_action", {I(t / 120 % 5)});
        // The referee publishes, sends back to the marks and resumes, a command every 20 steps.
        if (last.get("referee_hold") == B(true) && t % 20 == 0) sim.call("referee_command", {I(t / 20 % 3)});
        sim.call("step");
        Var snap;
        const auto calls = calls_of([&] { snap = sim.call("snapshot"); });
        const Changes c = changes(last, snap);
        if (c.same_shape) {
            key_calls += count(calls, "string_new_with_latin1_chars_and_len") - c.strings;
        } else {
            ++reshaped;
        }
        key_calls += count(calls, "string_name_new_with_latin1_chars");
        all_entries += entries(snap);
        all_calls += total(calls);
        ++snapshots;
        last = snap;
        if (snap.get("phase") != I(2)) break;
    }
    ASSERT_GT(snapshots, 600) << "the bout ended too soon to show anything";
    EXPECT_GT(reshaped, 0) << "no ruling came or went: the rebuild is not in the figure";
    // scripts/bench prints these: per snapshot, averaged over the bout.
    RecordProperty("snapshots", std::to_string(snapshots));
    RecordProperty("reshaped", std::to_string(reshaped));
    RecordProperty("entries", std::to_string(all_entries / snapshots));
    RecordProperty("engine_calls", std::to_string(all_calls / snapshots));
    RecordProperty("engine_calls_x100_per_entry", std::to_string(all_calls * 100 / all_entries));
    RecordProperty("key_calls", std::to_string(key_calls));
    EXPECT_EQ(key_calls, 0);
    EXPECT_LE(all_calls, all_entries) << all_entries << " entries, " << all_calls << " engine calls over "
                                      << snapshots << " snapshots";
}

// A save makes the one PackedByteArray it returns and nothing else the engine would allocate;
// a restore reads the bytes where they are and makes nothing.
TEST_F(EngineCalls, SaveMakesOneByteArrayAndRestoreNone) {
    Instance sim("ZelkorSimulation");
    for (int i = 0; i < 90; ++i) (void)sim.call("step");
    Engine& e = engine();
    const Counts before = e.counts;
    Var saved;
    const auto save_calls = calls_of([&] { saved = sim.call("save_state"); });
    EXPECT_EQ(e.counts.bytes_made - before.bytes_made, 1);
    EXPECT_EQ(e.counts.strings_made, before.strings_made);
    EXPECT_EQ(e.counts.dicts, before.dicts);
    EXPECT_EQ(e.counts.arrays, before.arrays);
    EXPECT_EQ(e.counts.names, before.names);
    EXPECT_LE(total(save_calls), 8) << "save_state made " << total(save_calls) << " engine calls";

    OpaqueBytes out;
    const int64_t made = e.counts.bytes_made;
    sim.ptrcall("save_state", nullptr, &out);
    EXPECT_EQ(e.counts.bytes_made - made, 1);
    EXPECT_EQ(out.as_var(), saved);

    Instance other("ZelkorSimulation");
    const Counts at_restore = e.counts;
    Var ok;
    const auto restore_calls = calls_of([&] { ok = other.call("restore_state", {saved}); });
    EXPECT_EQ(ok, Var::boolean(true));
    EXPECT_EQ(e.counts.bytes_made, at_restore.bytes_made);
    EXPECT_EQ(e.counts.strings_made, at_restore.strings_made);
    EXPECT_EQ(e.counts.dicts, at_restore.dicts);
    EXPECT_EQ(e.counts.arrays, at_restore.arrays);
    EXPECT_EQ(count(restore_calls, "packed_byte_array_operator_index"), 0) << "a write access would copy a shared buffer";
    EXPECT_EQ(other.call("snapshot"), sim.call("snapshot"));
}

}  // namespace
}  // namespace fake
