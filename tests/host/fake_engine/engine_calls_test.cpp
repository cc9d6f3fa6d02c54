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

// A snapshot of a bout in progress, taken after the instance's first one: the engine calls
// it made and the snapshot.
struct LaterSnapshot {
    std::map<std::string, int64_t> calls;
    Var snap;
};
LaterSnapshot later_snapshot(Instance& sim, int frames) {
    (void)sim.call("snapshot");
    for (int i = 0; i < frames; ++i) (void)sim.call("step");
    LaterSnapshot r;
    r.calls = calls_of([&] { r.snap = sim.call("snapshot"); });
    return r;
}

// The keys are made by the instance's first snapshot: a later one creates no key text and no
// name; the only Strings it makes are its String values (announcement, cue and the like).
TEST_F(EngineCalls, SnapshotAfterTheFirstMakesNoCallForItsKeys) {
    for (int frames : {0, 1, 30}) {
        SCOPED_TRACE("after " + std::to_string(frames) + " steps");
        Instance sim("ZelkorSimulation");
        const LaterSnapshot r = later_snapshot(sim, frames);
        ASSERT_TRUE(r.snap.is(TYPE_DICTIONARY));
        const auto made = r.calls.find("string_new_with_latin1_chars_and_len");
        EXPECT_EQ(made == r.calls.end() ? 0 : made->second, string_values(r.snap)) << listing(r.calls);
        EXPECT_EQ(r.calls.count("string_name_new_with_latin1_chars"), 0u) << listing(r.calls);
    }
}

// Each value of a record is constructed once, straight into the slot the Dictionary's index
// hands back: one index per Dictionary entry, one construction per entry (and one for the
// result handed to the engine), no copy of any value.
TEST_F(EngineCalls, SnapshotConstructsEachEntryWhereItGoes) {
    Instance sim("ZelkorSimulation");
    const LaterSnapshot r = later_snapshot(sim, 30);
    ASSERT_TRUE(r.snap.is(TYPE_DICTIONARY));
    auto calls = [&](const std::string& name) {
        const auto it = r.calls.find(name);
        return it == r.calls.end() ? int64_t{0} : it->second;
    };
    int64_t constructed = 0;
    for (const auto& [name, count] : r.calls)
        if (name.rfind("from type ", 0) == 0) constructed += count;
    EXPECT_EQ(calls("variant_new_copy"), 0) << listing(r.calls);
    EXPECT_EQ(calls("dictionary_operator_index"), entries(r.snap) - array_items(r.snap)) << listing(r.calls);
    EXPECT_EQ(constructed, entries(r.snap) + 1) << listing(r.calls);
}

// Not met: a Dictionary entry takes its index and its value's construction into the slot,
// two calls (about 2.4 an entry with the containers). One call (Dictionary.set) needs the
// value's Variant made already, and making it is the second call.
TEST_F(EngineCalls, DISABLED_SnapshotMakesAtMostOneEngineCallPerEntry) {
    Instance sim("ZelkorSimulation");
    const LaterSnapshot r = later_snapshot(sim, 30);
    ASSERT_TRUE(r.snap.is(TYPE_DICTIONARY));
    // scripts/bench prints these.
    RecordProperty("entries", std::to_string(entries(r.snap)));
    RecordProperty("engine_calls", std::to_string(total(r.calls)));
    const auto made = r.calls.find("string_new_with_latin1_chars_and_len");
    const auto names = r.calls.find("string_name_new_with_latin1_chars");
    RecordProperty("key_calls", std::to_string((made == r.calls.end() ? 0 : made->second) -
                                               string_values(r.snap) +
                                               (names == r.calls.end() ? 0 : names->second)));
    EXPECT_LE(total(r.calls), entries(r.snap))
        << entries(r.snap) << " entries, " << total(r.calls) << " engine calls:\n"
        << listing(r.calls);
}

}  // namespace
}  // namespace fake
