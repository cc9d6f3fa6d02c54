// ZelkorSimulation: one GameSession behind the engine's RefCounted.
#include <array>
#include <iterator>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "host/gdextension/classes.hpp"
#include "host/gdextension/engine_values.hpp"
#include "host/gdextension/kept_record.hpp"
#include "host/methods.hpp"
#include "host/session.hpp"

namespace Zelkor::gde {

namespace {

struct Simulation {
    std::unique_ptr<GameSession> session = std::make_unique<GameSession>();
    KeyCache keys;  // per instance, so destruction releases every String it made
    KeptRecord snapshot;  // the last snapshot, which the next one updates
    // Recreated by a reload and not called yet: the engine may hand back the saved session.
    bool awaiting_saved_state = false;
};

Simulation& sim(void* instance) { return *static_cast<Simulation*>(instance); }
const GameSession& view(void* instance) { return *sim(instance).session; }

// A rare method that changes the session runs on a copy that replaces it only when the call
// has finished: a call that throws (an allocation failing half-way) leaves the old session
// whole.
template <class Fn>
auto change(void* instance, Fn fn) {
    Simulation& s = sim(instance);
    auto work = std::make_unique<GameSession>(*s.session);
    if constexpr (std::is_void_v<decltype(fn(*work))>) {
        fn(*work);
        s.session = std::move(work);
    } else {
        auto result = fn(*work);
        s.session = std::move(work);
        return result;
    }
}

// The calls a game makes every frame change the session in place. They allocate nothing,
// so nothing can stop them half-way: set_held and the like never do, and a step or a referee
// command finds room for what it adds made before anything changes.
GameSession& in_place(void* instance) { return *sim(instance).session; }
GameSession& reserved(void* instance) {
    GameSession& g = *sim(instance).session;
    g.reserve_for_call();
    return g;
}

template <class WriteFn>
void write_array(Simulation& s, std::optional<Array>& out, WriteFn write) {
    EngineWriter w(s.keys, out.emplace());
    write(w);
}

// The methods in the order and with the arguments of the shared method table; only what each
// one does is written here.
struct MethodBody {
    std::string_view name;
    Thunk thunk;
};

constexpr MethodBody kBodies[] = {
    {"reset",
     [](void* self, const Arg* a, Result&) { change(self, [&](GameSession& g) { g.reset(a[0].i32(), a[1].i32(), a[2].b, a[3].i32()); }); }},
    {"submit_action",
     [](void* self, const Arg* a, Result&) { in_place(self).submit_action(a[0].i32()); }},
    {"set_held",
     [](void* self, const Arg* a, Result&) { in_place(self).set_held(a[0].b, a[1].b, a[2].b, a[3].b); }},
    {"step",
     [](void* self, const Arg*, Result&) { reserved(self).step(); }},
    {"enable_recorded_referee",
     [](void* self, const Arg*, Result&) { in_place(self).enable_recorded_referee(); }},
    {"referee_command",
     [](void* self, const Arg* a, Result&) { reserved(self).referee_command(a[0].i32()); }},
    {"snapshot",
     [](void* self, const Arg*, Result& r) {
         Simulation& s = sim(self);
         s.snapshot.write(s.keys, r.dictionary, [&](ValueWriter& w) { s.session->snapshot(w); });
     }},
    {"consume_events",
     [](void* self, const Arg*, Result& r) {
         // The queue is emptied only once the Array holding it is complete: a write that
         // fails leaves it whole.
         Simulation& s = sim(self);
         write_array(s, r.array, [&](ValueWriter& w) { s.session->consume_events(w); });
     }},
    {"load_timings",
     [](void* self, const Arg* a, Result& r) {
         const Value document = import_document(a[0].opaque, timing_document_shape());
         r.b = change(self, [&](GameSession& g) { return g.load_timings(document); });
     }},
    {"catalog",
     [](void* self, const Arg*, Result& r) {
         write_array(sim(self), r.array, [](ValueWriter& w) { GameSession::catalog(w); });
     }},
    {"campaign_stages",
     [](void* self, const Arg*, Result& r) {
         write_array(sim(self), r.array, [](ValueWriter& w) { GameSession::campaign_stages(w); });
     }},
    {"prepare_campaign",
     [](void* self, const Arg* a, Result& r) {
         r.b = change(self, [&](GameSession& g) {
             return g.prepare_campaign(a[0].i32(), a[1].i32(), a[2].i32(), a[3].i32(), a[4].i);
         });
     }},
    {"start_campaign_bout",
     [](void* self, const Arg*, Result& r) { r.b = change(self, [](GameSession& g) { return g.start_campaign_bout(); }); }},
    {"continue_campaign",
     [](void* self, const Arg*, Result&) { change(self, [](GameSession& g) { g.continue_campaign(); }); }},
    {"stage_bout_stats",
     [](void* self, const Arg* a, Result& r) {
         const Value response = import_document(a[0].opaque, bout_stats_shape());
         r.b = change(self, [&](GameSession& g) { return g.stage_bout_stats(response); });
     }},
    {"has_bout_stats",
     [](void* self, const Arg* a, Result& r) { r.b = view(self).has_bout_stats(a[0].i32()); }},
    {"clear_bout_stats",
     [](void* self, const Arg*, Result&) { in_place(self).clear_bout_stats(); }},
    {"save_state",
     [](void* self, const Arg*, Result& r) {
         // Written straight into the one array the engine gets.
         const GameSession& g = view(self);
         PackedByteArray& out = r.bytes.emplace();
         if (!out.resize(static_cast<int64_t>(g.saved_state_size()))) {
             out.resize(0);
             return;
         }
         g.save_state(out.data());
     }},
    {"restore_state",
     [](void* self, const Arg* a, Result& r) {
         // Read in place. The session checks everything and makes its room before it changes
         // anything, so it is restored whole or not at all.
         int64_t size = 0;
         const uint8_t* bytes = PackedByteArray::bytes(a[0].opaque, size);
         r.b = in_place(self).restore_state(bytes, static_cast<size_t>(size));
     }},
};
static_assert(std::size(kBodies) == kSimulationMethods.size());

constexpr bool bodies_follow_the_table() {
    for (size_t i = 0; i < kSimulationMethods.size(); ++i) {
        if (kBodies[i].name != kSimulationMethods[i].name) return false;
    }
    return true;
}
static_assert(bodies_follow_the_table(), "kBodies must list the methods in the shared table's order");

constexpr size_t body_index(std::string_view name) {
    for (size_t i = 0; i < std::size(kBodies); ++i) {
        if (kBodies[i].name == name) return i;
    }
    return std::size(kBodies);
}

// Any call ends the window in which a reload's saved session may come back, so a script
// cannot use it in place of restore_state.
template <size_t I>
void called(void* self, const Arg* a, Result& r) {
    sim(self).awaiting_saved_state = false;
    kBodies[I].thunk(self, a, r);
}

template <size_t... I>
constexpr std::array<Thunk, sizeof...(I)> called_thunks(std::index_sequence<I...>) {
    return {&called<I>...};
}
constexpr auto kThunks = called_thunks(std::make_index_sequence<std::size(kBodies)>{});

constexpr ArgKind arg_kind(ArgType t) {
    switch (t) {
    case ArgType::Bool: return ArgKind::Bool;
    case ArgType::Int32: return ArgKind::Int32;
    case ArgType::Int64: return ArgKind::Int64;
    case ArgType::Dictionary: return ArgKind::Dictionary;
    case ArgType::PackedByteArray: return ArgKind::PackedByteArray;
    }
    return ArgKind::Int32;
}

constexpr ResultKind result_kind(ReturnType t) {
    switch (t) {
    case ReturnType::Nil: return ResultKind::None;
    case ReturnType::Bool: return ResultKind::Bool;
    case ReturnType::Dictionary: return ResultKind::Dictionary;
    case ReturnType::Array: return ResultKind::Array;
    case ReturnType::PackedByteArray: return ResultKind::PackedByteArray;
    }
    return ResultKind::None;
}

// Names in the shared table are string literals, so their bytes end with a NUL.
constexpr std::array<MethodDecl, kSimulationMethods.size()> kMethods = [] {
    std::array<MethodDecl, kSimulationMethods.size()> out{};
    for (size_t i = 0; i < kSimulationMethods.size(); ++i) {
        const MethodInfo& m = kSimulationMethods[i];
        MethodDecl& d = out[i];
        d.name = m.name.data();
        d.arg_count = static_cast<size_t>(m.arg_count);
        for (size_t k = 0; k < d.arg_count; ++k) {
            d.args[k] = ArgDecl{m.args[k].name.data(), arg_kind(m.args[k].type), m.args[k].has_default,
                                m.args[k].default_value};
        }
        d.result = result_kind(m.returns);
        d.thunk = kThunks[i];
    }
    return out;
}();

constexpr const char* kClassName = "ZelkorSimulation";

ObjectPtr create(void*, Bool notify_postinitialize) noexcept {
    return create_instance<Simulation>(kClassName, notify_postinitialize);
}

void destroy(void*, ClassInstancePtr instance) noexcept { free_instance<Simulation>(instance); }

// The engine frees the session with the old library and carries across only stored
// properties: the session goes across as its saved state.
ClassInstancePtr recreate(void*, ObjectPtr object) noexcept {
    auto* s = static_cast<Simulation*>(recreate_instance<Simulation>(object));
    if (s != nullptr) s->awaiting_saved_state = true;
    return s;
}

constexpr size_t kSaveState = body_index("save_state");
constexpr size_t kRestoreState = body_index("restore_state");
static_assert(kSaveState < std::size(kBodies) && kRestoreState < std::size(kBodies));

// Taken once, whatever it holds.
bool restore_saved(void* self, const void* bytes) {
    Simulation& s = sim(self);
    if (!s.awaiting_saved_state) return false;
    s.awaiting_saved_state = false;
    Arg state;
    state.opaque = bytes;
    Result r;
    kBodies[kRestoreState].thunk(self, &state, r);
    return r.b;
}

constexpr StoredProperty kSavedSession = {"_zelkor_saved_state", kBodies[kSaveState].thunk, &restore_saved};

const ClassDecl kClass = {kClassName, kMethods.data(), kMethods.size(), &create, &destroy, &recreate,
                          stored_property_callbacks<kSavedSession>()};

}  // namespace

const ClassDecl& simulation_class() { return kClass; }

}  // namespace Zelkor::gde
