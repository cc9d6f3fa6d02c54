// ZelkorSimulation: one GameSession behind the engine's RefCounted.
#include <new>

#include "host/gdextension/classes.hpp"
#include "host/gdextension/engine_values.hpp"
#include "host/session.hpp"

namespace Zelkor::gde {

namespace {

struct Simulation {
    GameSession session;
    KeyCache keys;  // per instance, so destruction releases every String it made
};

Simulation& sim(void* instance) { return *static_cast<Simulation*>(instance); }

template <class WriteFn>
Dictionary write_dictionary(Simulation& s, WriteFn write) {
    EngineWriter w(s.keys);
    write(w);
    return w.take_dictionary();
}

template <class WriteFn>
Array write_array(Simulation& s, WriteFn write) {
    EngineWriter w(s.keys);
    write(w);
    return w.take_array();
}

using K = ArgKind;
using R = ResultKind;

const MethodDecl kMethods[] = {
    {"reset", {{"fighter", K::Int32}, {"seed", K::Int32}, {"aka", K::Bool}, {"opponent", K::Int32, true, -1}}, 4, R::None,
     [](void* self, const Arg* a, Result&) { sim(self).session.reset(a[0].i32(), a[1].i32(), a[2].b, a[3].i32()); }},
    {"submit_action", {{"action", K::Int32}}, 1, R::None,
     [](void* self, const Arg* a, Result&) { sim(self).session.submit_action(a[0].i32()); }},
    {"set_held", {{"left", K::Bool}, {"right", K::Bool}, {"head", K::Bool}, {"body", K::Bool}}, 4, R::None,
     [](void* self, const Arg* a, Result&) { sim(self).session.set_held(a[0].b, a[1].b, a[2].b, a[3].b); }},
    {"step", {}, 0, R::None,
     [](void* self, const Arg*, Result&) { sim(self).session.step(); }},
    {"enable_recorded_referee", {}, 0, R::None,
     [](void* self, const Arg*, Result&) { sim(self).session.enable_recorded_referee(); }},
    {"referee_command", {{"command", K::Int32}}, 1, R::None,
     [](void* self, const Arg* a, Result&) { sim(self).session.referee_command(a[0].i32()); }},
    {"snapshot", {}, 0, R::Dictionary,
     [](void* self, const Arg*, Result& r) {
         Simulation& s = sim(self);
         r.dictionary.emplace(write_dictionary(s, [&](ValueWriter& w) { s.session.snapshot(w); }));
     }},
    {"consume_events", {}, 0, R::Array,
     [](void* self, const Arg*, Result& r) {
         Simulation& s = sim(self);
         r.array.emplace(write_array(s, [&](ValueWriter& w) { s.session.consume_events(w); }));
     }},
    {"load_timings", {{"json_text", K::Dictionary}}, 1, R::Bool,
     [](void* self, const Arg* a, Result& r) { r.b = sim(self).session.load_timings(import_document(a[0].opaque, timing_document_shape())); }},
    {"catalog", {}, 0, R::Array,
     [](void* self, const Arg*, Result& r) {
         r.array.emplace(write_array(sim(self), [](ValueWriter& w) { GameSession::catalog(w); }));
     }},
    {"campaign_stages", {}, 0, R::Array,
     [](void* self, const Arg*, Result& r) {
         r.array.emplace(write_array(sim(self), [](ValueWriter& w) { GameSession::campaign_stages(w); }));
     }},
    {"prepare_campaign",
     {{"fighter", K::Int32}, {"seed", K::Int32}, {"level", K::Int32}, {"unlocked", K::Int32}, {"carried_score", K::Int64, true, 0}}, 5, R::Bool,
     [](void* self, const Arg* a, Result& r) {
         r.b = sim(self).session.prepare_campaign(a[0].i32(), a[1].i32(), a[2].i32(), a[3].i32(), a[4].i);
     }},
    {"start_campaign_bout", {}, 0, R::Bool,
     [](void* self, const Arg*, Result& r) { r.b = sim(self).session.start_campaign_bout(); }},
    {"continue_campaign", {}, 0, R::None,
     [](void* self, const Arg*, Result&) { sim(self).session.continue_campaign(); }},
    {"stage_bout_stats", {{"response", K::Dictionary}}, 1, R::Bool,
     [](void* self, const Arg* a, Result& r) { r.b = sim(self).session.stage_bout_stats(import_document(a[0].opaque, bout_stats_shape())); }},
    {"has_bout_stats", {{"fighter", K::Int32}}, 1, R::Bool,
     [](void* self, const Arg* a, Result& r) { r.b = sim(self).session.has_bout_stats(a[0].i32()); }},
    {"clear_bout_stats", {}, 0, R::None,
     [](void* self, const Arg*, Result&) { sim(self).session.clear_bout_stats(); }},
};

constexpr const char* kClassName = "ZelkorSimulation";

ObjectPtr create(void*, Bool notify_postinitialize) {
    auto* instance = new (std::nothrow) Simulation();
    if (instance == nullptr) return nullptr;
    ObjectPtr obj = attach_new_object(kClassName, instance, notify_postinitialize);
    if (obj == nullptr) delete instance;
    return obj;
}

void destroy(void*, ClassInstancePtr instance) { delete static_cast<Simulation*>(instance); }

const ClassDecl kClass = {kClassName, kMethods, sizeof kMethods / sizeof kMethods[0], &create, &destroy};

}  // namespace

const ClassDecl& simulation_class() { return kClass; }

}  // namespace Zelkor::gde
