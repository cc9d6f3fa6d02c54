// Allocation failures inside the library: no exception reaches the engine, a failed method
// gives its type's empty result, and the instance is left as it was or as the whole call
// would have left it, never in between.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "alloc_faults.hpp"
#include "fixture.hpp"

namespace fake {
namespace {

using namespace Zelkor::gde;

Var empty_result(int32_t type) {
    switch (type) {
        case TYPE_BOOL: return B(false);
        case TYPE_STRING: return S("");
        case TYPE_DICTIONARY: return Var::dict();
        case TYPE_ARRAY: return Var::array();
        default: return Var::nil();
    }
}

// Everything a script could tell about a session, then the same after a stretch of play that
// draws on its random stream and its timings.
Var trace(Instance& sim) {
    Var t = Var::array();
    t.push(sim.call("snapshot"));
    t.push(sim.call("consume_events"));
    Var staged = Var::array();
    for (int64_t f = 0; f < 38; ++f) staged.push(sim.call("has_bout_stats", {I(f)}));
    t.push(staged);
    sim.call("set_held", {B(false), B(true), B(false), B(false)});
    sim.call("submit_action", {I(2)});
    for (int i = 0; i < 40; ++i) sim.call("step");
    t.push(sim.call("snapshot"));
    t.push(sim.call("consume_events"));
    return t;
}

void play(Instance& sim, int steps) {
    sim.call("set_held", {B(false), B(true), B(false), B(false)});
    for (int i = 0; i < steps; ++i) {
        if (i % 25 == 0) sim.call("submit_action", {I(i / 25 % 5)});
        sim.call("step");
    }
}

// Slow timings for every row the catalog names: a loaded table shows in the play that follows.
Var slow_timings(Instance& sim) {
    const char* moves[] = {"BodyPunch", "FacePunch", "BodyKick", "HeadKick", "Sweep", "GroundPunch", "GetUp"};
    const Var catalog = sim.call("catalog");
    Var rows = Var::array();
    for (size_t f = 0; f < catalog.size(); ++f) {
        for (int m = 0; m < 7; ++m) {
            rows.push(Var::dict({{S("fighter"), catalog.at(f).get("key")},
                                 {S("technique"), S(moves[m])},
                                 {S("preparation"), Var::real(1.5)},
                                 {S("execution"), Var::real(0.9)},
                                 {S("recovery"), Var::real(0.7)},
                                 {S("maximumReachCm"), Var::real(m == 6 ? 0.0 : 60.0)}}));
        }
    }
    return Var::dict({{S("schemaVersion"), I(1)}, {S("rows"), rows}});
}

Var stats_response() {
    auto attributes = [](int64_t v) {
        return Var::dict({{S("power"), I(v)}, {S("mobility"), I(v)}, {S("technique"), I(v)},
                          {S("range"), I(v)}, {S("speed"), I(v)}, {S("stamina"), I(v)}});
    };
    return Var::dict(
        {{S("schemaVersion"), I(1)},
         {S("fighters"), Var::array({Var::dict({{S("key"), S("Sensei")}, {S("revision"), I(4)}, {S("attributes"), attributes(10)}}),
                                     Var::dict({{S("key"), S("MarcoRossi")}, {S("revision"), I(2)}, {S("attributes"), attributes(3)}})})}});
}

class FaultTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (!alloc::supported())
            GTEST_SKIP() << "the library carries its own C++ runtime here, out of the test's reach";
        alloc::watch_library(reinterpret_cast<const void*>(extension_entry()));
    }
    void TearDown() override {
        alloc::disarm();
        EngineTest::TearDown();
    }
};

struct Scenario {
    const char* what;
    std::function<void(Instance&)> prepare;
    std::function<Var(Instance&)> call;
    int32_t result;  // TYPE_NIL: the method returns nothing
    // False for a call that runs in place: it must then allocate nothing at all, or a failure
    // could stop it half-way.
    bool allocates = true;
};

// Fails each library allocation of the call in turn, on a freshly prepared instance each time.
void fail_every_allocation(const Scenario& sc) {
    SCOPED_TRACE(sc.what);
    Var old_trace, new_trace, want;
    {
        Instance before("ZelkorSimulation");
        sc.prepare(before);
        old_trace = trace(before);
        Instance after("ZelkorSimulation");
        sc.prepare(after);
        alloc::count_library_allocations();
        want = sc.call(after);
        const int64_t count = alloc::library_allocations();
        alloc::disarm();
        if (sc.allocates) {
            ASSERT_GT(count, 0) << "the call allocates nothing: no failure to inject";
        } else {
            ASSERT_EQ(count, 0) << "the call runs in place, so it must not allocate";
        }
        new_trace = trace(after);
    }
    for (int64_t n = 0;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        Instance sim("ZelkorSimulation");
        sc.prepare(sim);
        alloc::fail_library_allocation(n);
        Var got;
        try {
            got = sc.call(sim);
        } catch (...) {
            alloc::disarm();
            FAIL() << "an exception left the library";
        }
        const bool failed = alloc::failure_happened();
        alloc::disarm();
        if (!failed) {
            EXPECT_EQ(got, want) << got.debug();
            break;
        }
        EXPECT_EQ(got, empty_result(sc.result)) << got.debug();
        const Var t = trace(sim);
        EXPECT_TRUE(t == old_trace || t == new_trace);
        ASSERT_TRUE(engine().errors.empty()) << join(engine().errors);
    }
}

TEST_F(FaultTest, FailedCallsLeaveTheSessionWholeOnTheVariantPath) {
    auto nothing = [](Instance&) {};
    auto fighting = [](Instance& s) { play(s, 90); };
    const std::vector<Scenario> scenarios = {
        {"reset", fighting, [](Instance& s) { return s.call("reset", {I(12), I(7), B(false)}); }, TYPE_NIL},
        {"step", fighting, [](Instance& s) { return s.call("step"); }, TYPE_NIL, false},
        {"submit_action", fighting, [](Instance& s) { return s.call("submit_action", {I(3)}); }, TYPE_NIL, false},
        {"set_held", fighting, [](Instance& s) { return s.call("set_held", {B(true), B(false), B(true), B(false)}); }, TYPE_NIL, false},
        {"enable_recorded_referee", fighting, [](Instance& s) { return s.call("enable_recorded_referee"); }, TYPE_NIL, false},
        {"clear_bout_stats", [](Instance& s) { s.call("stage_bout_stats", {stats_response()}); },
         [](Instance& s) { return s.call("clear_bout_stats"); }, TYPE_NIL, false},
        {"referee_command",
         [](Instance& s) { s.call("enable_recorded_referee"); play(s, 120); },
         [](Instance& s) { return s.call("referee_command", {I(1)}); }, TYPE_NIL, false},
        {"snapshot", fighting, [](Instance& s) { return s.call("snapshot"); }, TYPE_DICTIONARY},
        {"consume_events", fighting, [](Instance& s) { return s.call("consume_events"); }, TYPE_ARRAY},
        {"catalog", nothing, [](Instance& s) { return s.call("catalog"); }, TYPE_ARRAY},
        {"campaign_stages", nothing, [](Instance& s) { return s.call("campaign_stages"); }, TYPE_ARRAY},
        {"load_timings", nothing, [](Instance& s) { return s.call("load_timings", {slow_timings(s)}); }, TYPE_BOOL},
        {"stage_bout_stats", nothing, [](Instance& s) { return s.call("stage_bout_stats", {stats_response()}); }, TYPE_BOOL},
        {"prepare_campaign", fighting, [](Instance& s) { return s.call("prepare_campaign", {I(10), I(3), I(0), I(0), I(500)}); }, TYPE_BOOL},
        {"start_campaign_bout",
         [](Instance& s) { s.call("prepare_campaign", {I(10), I(3), I(0), I(0)}); },
         [](Instance& s) { return s.call("start_campaign_bout"); }, TYPE_BOOL},
        {"continue_campaign",
         [](Instance& s) { s.call("prepare_campaign", {I(10), I(3), I(0), I(0)}); s.call("start_campaign_bout"); play(s, 200); },
         [](Instance& s) { return s.call("continue_campaign"); }, TYPE_NIL},
    };
    for (const Scenario& sc : scenarios) fail_every_allocation(sc);
}

// A long undrained queue, filled close to its room: a later step has to grow it. The room is
// made before the step changes anything, so a failure there leaves the step undone whole.
TEST_F(FaultTest, AStepThatGrowsTheQueueHalfWayIsUndoneWhole) {
    // The command that has to grow the queue first, counted from a fresh bout (one record each).
    int grows_at = -1;
    {
        Instance probe("ZelkorSimulation");
        probe.call("enable_recorded_referee");
        for (int i = 0; i < 5000 && grows_at < 0; ++i) {
            alloc::count_library_allocations();
            probe.call("referee_command", {I(1)});
            if (alloc::library_allocations() > 0) grows_at = i;
        }
        alloc::disarm();
    }
    ASSERT_GT(grows_at, 2) << "no command grew the queue";
    // Two records short of that point: the room left is more than one call can add, and the
    // bout's first records use it up.
    auto base = [&](Instance& s) {
        s.call("enable_recorded_referee");
        for (int i = 0; i < grows_at - 2; ++i) s.call("referee_command", {I(1)});
        s.call("referee_command", {I(2)});
        s.call("set_held", {B(false), B(true), B(false), B(false)});
    };
    // The first step that allocates is the one that grows the queue.
    int steps = -1;
    {
        Instance probe("ZelkorSimulation");
        base(probe);
        for (int k = 0; k < 3000 && steps < 0; ++k) {
            alloc::count_library_allocations();
            probe.call("step");
            if (alloc::library_allocations() > 0) steps = k;
        }
        alloc::disarm();
    }
    ASSERT_GT(steps, 0) << "no step grew the queue";
    fail_every_allocation({"step growing the queue",
                           [&](Instance& s) {
                               base(s);
                               for (int k = 0; k < steps; ++k) s.call("step");
                           },
                           [](Instance& s) { return s.call("step"); }, TYPE_NIL});
}

// A game frame through the binding, on both call paths, once the bout runs: the library asks
// its heap for nothing (the engine's own containers are its business).
TEST_F(FaultTest, AFrameThroughTheBindingAllocatesNothing) {
    Instance sim("ZelkorSimulation");
    size_t events_seen = 0;
    auto frame = [&](int t) {
        const bool walk = t % 120 < 24;
        sim.call("set_held", {B(false), B(walk), B(t % 120 >= 70), B(false)});
        if (t % 120 == 24) sim.call("submit_action", {I(t / 120 % 5)});
        sim.call("step");
        if (t % 2 == 0) {
            (void)sim.call("snapshot");
            events_seen += sim.call("consume_events").size();
        } else {
            OpaqueDict snap;
            OpaqueArray events;
            sim.ptrcall("snapshot", nullptr, &snap);
            sim.ptrcall("consume_events", nullptr, &events);
        }
    };
    int t = 0;
    for (; t < 60; ++t) frame(t);  // the first records make the instance's keys
    alloc::count_library_allocations();
    events_seen = 0;
    for (; t < 1260; ++t) {
        frame(t);
        if (sim.call("snapshot").get("phase") != I(2)) break;
    }
    const int64_t count = alloc::library_allocations();
    alloc::disarm();
    EXPECT_GT(t, 600) << "the bout ended too soon to show anything";
    EXPECT_GT(events_seen, 0u) << "nothing happened in the bout";
    EXPECT_EQ(count, 0) << "over " << t - 60 << " frames";
}

TEST_F(FaultTest, FailedCallsGiveEmptyResultsOnThePtrcallPath) {
    Instance sim("ZelkorSimulation");
    play(sim, 90);
    const Var before = sim.call("snapshot");
    for (int64_t n = 0;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        OpaqueDict snap;
        alloc::fail_library_allocation(n);
        sim.ptrcall("snapshot", nullptr, &snap);
        const bool failed = alloc::failure_happened();
        alloc::disarm();
        if (!failed) {
            EXPECT_EQ(snap.as_var(), before);
            break;
        }
        EXPECT_EQ(snap.as_var(), Var::dict());
    }

    const Var doc = stats_response();
    for (int64_t n = 0;; ++n) {
        SCOPED_TRACE("stage_bout_stats, allocation " + std::to_string(n));
        sim.call("clear_bout_stats");
        OpaqueDict arg(doc);
        uint8_t ok = 7;
        const void* args[1] = {&arg};
        alloc::fail_library_allocation(n);
        sim.ptrcall("stage_bout_stats", args, &ok);
        const bool failed = alloc::failure_happened();
        alloc::disarm();
        EXPECT_EQ(ok, failed ? 0 : 1);
        EXPECT_EQ(sim.call("has_bout_stats", {I(0)}), B(!failed));
        if (!failed) break;
    }

    (void)sim.call("consume_events");
    play(sim, 90);
    for (int64_t n = 0;; ++n) {
        SCOPED_TRACE("consume_events, allocation " + std::to_string(n));
        OpaqueArray out;
        alloc::fail_library_allocation(n);
        sim.ptrcall("consume_events", nullptr, &out);
        const bool failed = alloc::failure_happened();
        alloc::disarm();
        if (!failed) {
            EXPECT_GT(out.as_var().size(), 0u);  // the queue survived every failed call
            break;
        }
        EXPECT_EQ(out.as_var(), Var::array());
    }
}

TEST_F(FaultTest, FailedCreationGivesTheEngineNoObject) {
    for (const char* cls : {"ZelkorSimulation", "ZelkorWindowsVault"}) {
        for (int64_t n = 0;; ++n) {
            SCOPED_TRACE(std::string(cls) + ", allocation " + std::to_string(n));
            engine().creations_refused = 0;
            alloc::fail_library_allocation(n);
            FObject* obj = engine().instantiate(cls);
            const bool failed = alloc::failure_happened();
            alloc::disarm();
            if (!failed) {
                ASSERT_NE(obj, nullptr);
                engine().unreference(obj);
                break;
            }
            EXPECT_EQ(obj, nullptr);
            EXPECT_EQ(engine().creations_refused, 1);
            ASSERT_TRUE(engine().errors.empty()) << join(engine().errors);
        }
    }
    // Nothing of the failed attempts is left: the fixture compares every count at the end.
}

TEST_F(FaultTest, FailedVaultCallsGiveEmptyResults) {
    Instance vault("ZelkorWindowsVault");
    struct Case {
        const char* method;
        std::vector<Var> args;
        int32_t result;
    };
    const std::vector<Case> cases = {
        {"secure_save", {S("probe"), S("token-123")}, TYPE_BOOL},
        {"secure_load", {S("probe")}, TYPE_STRING},
        {"secure_delete", {S("probe")}, TYPE_NIL},
    };
    for (const Case& c : cases) {
        for (int64_t n = 0;; ++n) {
            SCOPED_TRACE(std::string(c.method) + ", allocation " + std::to_string(n));
            alloc::fail_library_allocation(n);
            const Var got = vault.call(c.method, c.args);
            const bool failed = alloc::failure_happened();
            alloc::disarm();
            if (!failed) break;
            EXPECT_EQ(got, empty_result(c.result)) << got.debug();
        }
    }
}

// Loading, registering and unregistering ask the library's allocator for nothing, so no
// allocation failure can stop them half-way.
TEST_F(FaultTest, LoadingAndUnloadingNeedNoAllocation) {
    Engine& e = engine();
    e.deinitialize_all();
    e.reset();
    alloc::fail_library_allocation(0);
    ASSERT_TRUE(e.call_entry(extension_entry()));
    e.initialize_up_to(INIT_EDITOR);
    EXPECT_EQ(e.classes.size(), 2u);
    e.deinitialize_all();
    EXPECT_EQ(e.unregistered.size(), 2u);
    EXPECT_FALSE(alloc::failure_happened());
    alloc::disarm();
    // Loaded again for the fixture's own teardown.
    ASSERT_TRUE(e.call_entry(extension_entry()));
    e.initialize_up_to(INIT_SCENE);
}

}  // namespace
}  // namespace fake
