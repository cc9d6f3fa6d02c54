// What a frame and the scripts' other calls cost: the step, a whole bout, the snapshot, the
// event queue, and the two documents at their largest.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>
#include "json_input.hpp"

#include "data/roster.hpp"
#include "data/types.hpp"
#include "data/value.hpp"
#include "host/session.hpp"
#include "perf/scripted_player.hpp"
#include "sim/match.hpp"

namespace {

using namespace Zelkor;

Value example_document(const char* name) {
    std::ifstream in(std::string(ZELKOR_SOURCE_DIR) + "/examples/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    Value v;
    std::string error;
    Cli::parse_json(text.str(), v, error);
    return v;
}

// One fighting step with the CPU deciding, walking and attacking against the scripted player.
void BM_FightingStep(benchmark::State& state) {
    GameSession s;
    perf::start_fixed_bout(s);
    uint64_t t = 0;
    for (auto _ : state) {
        if (s.match().phase != PhaseFighting) {
            state.PauseTiming();
            perf::start_fixed_bout(s);
            t = 0;
            state.ResumeTiming();
        }
        perf::scripted_input(s, t++);
        s.step();
        s.events.clear();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FightingStep);

// A whole arcade bout to its decision. "steps" runs only input and step; "frames" also reads
// the snapshot and drains the queue each frame, as the game's scripts do. The counter
// "realtime_x" is bout time simulated per second of wall time.
void BM_ArcadeBout(benchmark::State& state) {
    const bool frames = state.range(0) != 0;
    GameSession s;
    perf::NullWriter w;
    uint64_t played = 0;
    for (auto _ : state) {
        perf::start_fixed_bout(s);
        uint64_t t = 0;
        while (s.match().phase == PhaseFighting) {
            if (frames) {
                perf::scripted_frame(s, t++, w);
            } else {
                perf::scripted_input(s, t++);
                s.step();
                s.events.clear();
            }
        }
        played += t;
    }
    benchmark::DoNotOptimize(w.calls);
    state.counters["frames"] = static_cast<double>(played) / static_cast<double>(state.iterations());
    state.counters["realtime_x"] =
        benchmark::Counter(static_cast<double>(played) / 60.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ArcadeBout)->ArgName("with_snapshot_and_events")->Arg(0)->Arg(1)
    ->Unit(benchmark::kMicrosecond);

// The snapshot of a bout in progress, through a writer that does nothing.
void BM_Snapshot(benchmark::State& state) {
    GameSession s;
    perf::NullWriter w;
    perf::start_fixed_bout(s);
    for (uint64_t t = 0; t < 400; ++t) perf::scripted_frame(s, t, w);
    for (auto _ : state) s.snapshot(w);
    benchmark::DoNotOptimize(w.calls);
}
BENCHMARK(BM_Snapshot);

// Draining a queue that holds one record of each kind a step makes.
void BM_ConsumeEvents(benchmark::State& state) {
    GameSession s;
    perf::NullWriter w;
    SimEvent warning;
    warning.type = EventType::Warning;
    warning.count = 1;
    SimEvent strike;
    strike.type = EventType::Strike;
    strike.outcome = 4;
    strike.player_points = 2;
    strike.points = 2;
    SimEvent announcement;
    announcement.type = EventType::Announcement;
    announcement.text = "Aka, Chudan geri Wazari.";
    for (auto _ : state) {
        s.events.push_back(warning);
        s.events.push_back(strike);
        s.events.push_back(announcement);
        s.consume_events(w);
    }
    benchmark::DoNotOptimize(w.calls);
    state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_ConsumeEvents);

// The 266-row timing document of the examples, already parsed (the engine parses it).
void BM_LoadTimings(benchmark::State& state) {
    const Value doc = example_document("timings.json");
    GameSession s;
    if (!s.load_timings(doc)) {
        state.SkipWithError("examples/timings.json was refused");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(s.load_timings(doc));
}
BENCHMARK(BM_LoadTimings)->Unit(benchmark::kMicrosecond);

// A statistics response at the limit: 2048 entries, every built-in fighter among them.
Value stats_response_2048() {
    Value fighters = Value::array();
    for (int i = 0; i < 2048; ++i) {
        Value attributes = Value::dict();
        const char* names[] = {"power", "mobility", "technique", "range", "speed", "stamina"};
        for (int a = 0; a < 6; ++a) attributes.set(names[a], Value::integer(1 + (i + a) % 10));
        Value entry = Value::dict();
        entry.set("key", Value::string(i < kFighterCount ? std::string(fighter_key(i))
                                                         : "Visitor" + std::to_string(i)));
        entry.set("revision", Value::integer(1 + i));
        entry.set("attributes", std::move(attributes));
        fighters.items.push_back(std::move(entry));
    }
    Value response = Value::dict();
    response.set("schemaVersion", Value::integer(1));
    response.set("fighters", std::move(fighters));
    return response;
}

void BM_StageBoutStats2048(benchmark::State& state) {
    const Value response = stats_response_2048();
    GameSession s;
    if (!s.stage_bout_stats(response)) {
        state.SkipWithError("the 2048-entry response was refused");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(s.stage_bout_stats(response));
}
BENCHMARK(BM_StageBoutStats2048)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
