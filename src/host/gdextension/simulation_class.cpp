// ZelkorSimulation: one GameSession behind the engine's RefCounted.
#include <memory>
#include <optional>
#include <type_traits>

#include "host/gdextension/classes.hpp"
#include "host/gdextension/engine_values.hpp"
#include "host/session.hpp"

namespace Zelkor::gde {

namespace {

struct Simulation {
    std::unique_ptr<GameSession> session = std::make_unique<GameSession>();
    KeyCache keys;  // per instance, so destruction releases every String it made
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
void write_dictionary(Simulation& s, std::optional<Dictionary>& out, WriteFn write) {
    EngineWriter w(s.keys, out.emplace());
    write(w);
}

template <class WriteFn>
void write_array(Simulation& s, std::optional<Array>& out, WriteFn write) {
    EngineWriter w(s.keys, out.emplace());
    write(w);
}

using K = ArgKind;
using R = ResultKind;

const MethodDecl kMethods[] = {
    {"reset", {{"fighter", K::Int32}, {"seed", K::Int32}, {"aka", K::Bool}, {"opponent", K::Int32, true, -1}}, 4, R::None,
     [](void* self, const Arg* a, Result&) { change(self, [&](GameSession& g) { g.reset(a[0].i32(), a[1].i32(), a[2].b, a[3].i32()); }); }},
    {"submit_action", {{"action", K::Int32}}, 1, R::None,
     [](void* self, const Arg* a, Result&) { in_place(self).submit_action(a[0].i32()); }},
    {"set_held", {{"left", K::Bool}, {"right", K::Bool}, {"head", K::Bool}, {"body", K::Bool}}, 4, R::None,
     [](void* self, const Arg* a, Result&) { in_place(self).set_held(a[0].b, a[1].b, a[2].b, a[3].b); }},
    {"step", {}, 0, R::None,
     [](void* self, const Arg*, Result&) { reserved(self).step(); }},
    {"enable_recorded_referee", {}, 0, R::None,
     [](void* self, const Arg*, Result&) { in_place(self).enable_recorded_referee(); }},
    {"referee_command", {{"command", K::Int32}}, 1, R::None,
     [](void* self, const Arg* a, Result&) { reserved(self).referee_command(a[0].i32()); }},
    {"snapshot", {}, 0, R::Dictionary,
     [](void* self, const Arg*, Result& r) {
         Simulation& s = sim(self);
         write_dictionary(s, r.dictionary, [&](ValueWriter& w) { s.session->snapshot(w); });
     }},
    {"consume_events", {}, 0, R::Array,
     [](void* self, const Arg*, Result& r) {
         // The queue is emptied only once the Array holding it is complete: a write that
         // fails leaves it whole.
         Simulation& s = sim(self);
         write_array(s, r.array, [&](ValueWriter& w) { s.session->consume_events(w); });
     }},
    {"load_timings", {{"json_text", K::Dictionary}}, 1, R::Bool,
     [](void* self, const Arg* a, Result& r) {
         const Value document = import_document(a[0].opaque, timing_document_shape());
         r.b = change(self, [&](GameSession& g) { return g.load_timings(document); });
     }},
    {"catalog", {}, 0, R::Array,
     [](void* self, const Arg*, Result& r) {
         write_array(sim(self), r.array, [](ValueWriter& w) { GameSession::catalog(w); });
     }},
    {"campaign_stages", {}, 0, R::Array,
     [](void* self, const Arg*, Result& r) {
         write_array(sim(self), r.array, [](ValueWriter& w) { GameSession::campaign_stages(w); });
     }},
    {"prepare_campaign",
     {{"fighter", K::Int32}, {"seed", K::Int32}, {"level", K::Int32}, {"unlocked", K::Int32}, {"carried_score", K::Int64, true, 0}}, 5, R::Bool,
     [](void* self, const Arg* a, Result& r) {
         r.b = change(self, [&](GameSession& g) {
             return g.prepare_campaign(a[0].i32(), a[1].i32(), a[2].i32(), a[3].i32(), a[4].i);
         });
     }},
    {"start_campaign_bout", {}, 0, R::Bool,
     [](void* self, const Arg*, Result& r) { r.b = change(self, [](GameSession& g) { return g.start_campaign_bout(); }); }},
    {"continue_campaign", {}, 0, R::None,
     [](void* self, const Arg*, Result&) { change(self, [](GameSession& g) { g.continue_campaign(); }); }},
    {"stage_bout_stats", {{"response", K::Dictionary}}, 1, R::Bool,
     [](void* self, const Arg* a, Result& r) {
         const Value response = import_document(a[0].opaque, bout_stats_shape());
         r.b = change(self, [&](GameSession& g) { return g.stage_bout_stats(response); });
     }},
    {"has_bout_stats", {{"fighter", K::Int32}}, 1, R::Bool,
     [](void* self, const Arg* a, Result& r) { r.b = view(self).has_bout_stats(a[0].i32()); }},
    {"clear_bout_stats", {}, 0, R::None,
     [](void* self, const Arg*, Result&) { in_place(self).clear_bout_stats(); }},
};

constexpr const char* kClassName = "ZelkorSimulation";

ObjectPtr create(void*, Bool notify_postinitialize) noexcept {
    return create_instance<Simulation>(kClassName, notify_postinitialize);
}

void destroy(void*, ClassInstancePtr instance) noexcept { free_instance<Simulation>(instance); }

const ClassDecl kClass = {kClassName, kMethods, sizeof kMethods / sizeof kMethods[0], &create, &destroy};

}  // namespace

const ClassDecl& simulation_class() { return kClass; }

}  // namespace Zelkor::gde
