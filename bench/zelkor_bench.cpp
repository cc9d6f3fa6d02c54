// What a frame and the scripts' other calls cost: the step (by kind), a frame, a whole bout,
// the snapshot, a new session, the event queue, and the two documents.
#include <vector>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>
#include "json_input.hpp"

#include "data/value.hpp"
#include "host/session.hpp"
#include "perf/scripted_player.hpp"
#include "sim/match.hpp"
#include "measure.hpp"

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

// Real time is counted once, the same way everywhere: the bout's simulated seconds with the
// breaks, steps / 60. "realtime_x" is that per second of the benchmark's CPU time.
void count_real_time(benchmark::State& state, uint64_t steps) {
    state.counters["realtime_x"] =
        benchmark::Counter(static_cast<double>(steps) / 60.0, benchmark::Counter::kIsRate);
}

// Runs `one(session, t)` for frame t of the fixed bout once per iteration, starting the bout
// again at its end (untimed).
template <class F>
void per_frame_of_fixed_bout(benchmark::State& state, F&& one) {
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
        one(s, t++);
    }
    state.SetItemsProcessed(state.iterations());
    count_real_time(state, state.iterations());
}

// One fighting step of the fixed bout (the CPU deciding, walking and attacking against the
// scripted player), averaged over the bout, breaks included.
void BM_FightingStep(benchmark::State& state) {
    per_frame_of_fixed_bout(state, [](GameSession& s, uint64_t t) {
        perf::scripted_input(s, t);
        s.step();
        s.events.clear();
    });
}
BENCHMARK(BM_FightingStep);

// The fixed bout's steps timed by kind, clock running or stopped, one bout per iteration: the
// steps of one kind come in long runs, and each run is timed as a whole.
void BM_StepKinds(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    GameSession s;
    double ns[2] = {0.0, 0.0};
    uint64_t steps[2] = {0, 0};
    uint64_t played = 0;
    for (auto _ : state) {
        perf::start_fixed_bout(s);
        uint64_t t = 0;
        while (s.match().phase == PhaseFighting) {
            const int kind = !play_live(s.match()) ? 1 : 0;
            const auto start = Clock::now();
            uint64_t n = 0;
            do {
                perf::scripted_input(s, t++);
                s.step();
                s.events.clear();
                ++n;
            } while (s.match().phase == PhaseFighting && (!play_live(s.match()) ? 1 : 0) == kind);
            ns[kind] += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
            steps[kind] += n;
        }
        played += t;
    }
    state.counters["clock_step_ns"] = steps[0] ? ns[0] / static_cast<double>(steps[0]) : 0.0;
    state.counters["break_step_ns"] = steps[1] ? ns[1] / static_cast<double>(steps[1]) : 0.0;
    count_real_time(state, played);
}
BENCHMARK(BM_StepKinds)->Unit(benchmark::kMicrosecond);

// One game frame of the fixed bout as the scripts run it: input, step, snapshot, draining
// the queue; averaged over the bout.
void BM_Frame(benchmark::State& state) {
    perf::OpaqueWriter w;
    per_frame_of_fixed_bout(state, [&](GameSession& s, uint64_t t) { perf::scripted_frame(s, t, w); });
    benchmark::DoNotOptimize(w.calls);
}
BENCHMARK(BM_Frame);

// A whole arcade bout to its decision. "steps" runs only input and step; "frames" also reads
// the snapshot and drains the queue each frame, as the game's scripts do.
void BM_ArcadeBout(benchmark::State& state) {
    const bool frames = state.range(0) != 0;
    GameSession s;
    perf::OpaqueWriter w;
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
    count_real_time(state, played);
}
BENCHMARK(BM_ArcadeBout)->ArgName("with_snapshot_and_events")->Arg(0)->Arg(1)
    ->Unit(benchmark::kMicrosecond);

// The snapshot of a bout in progress, through a writer that does nothing.
void BM_Snapshot(benchmark::State& state) {
    GameSession s;
    perf::OpaqueWriter w;
    perf::start_fixed_bout(s);
    for (uint64_t t = 0; t < 400; ++t) perf::scripted_frame(s, t, w);
    for (auto _ : state) s.snapshot(w);
    benchmark::DoNotOptimize(w.calls);
}
BENCHMARK(BM_Snapshot);

// A new session, as the engine creates a ZelkorSimulation (and its release).
void BM_NewSession(benchmark::State& state) {
    for (auto _ : state) {
        GameSession s;
        benchmark::DoNotOptimize(&s);
    }
}
BENCHMARK(BM_NewSession);

// Saving a bout in progress and restoring it, as a rollback does every frame.
void BM_SaveRestore(benchmark::State& state) {
    GameSession s;
    perf::OpaqueWriter w;
    perf::start_fixed_bout(s);
    for (uint64_t t = 0; t < 400; ++t) perf::scripted_frame(s, t, w);
    std::vector<uint8_t> buffer(s.saved_state_size());
    for (auto _ : state) {
        s.save_state(buffer.data());
        benchmark::DoNotOptimize(s.restore_state(buffer.data(), buffer.size()));
    }
}
BENCHMARK(BM_SaveRestore);

// Draining a queue that holds one record of each kind a step makes.
void BM_ConsumeEvents(benchmark::State& state) {
    GameSession s;
    perf::OpaqueWriter w;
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

// stage_bout_stats of responses of growing size; the fitted complexity shows whether the
// cost grows linearly with the entries.
void BM_StageBoutStats(benchmark::State& state) {
    const Value response = perf::stats_response(static_cast<int>(state.range(0)));
    GameSession s;
    if (!s.stage_bout_stats(response)) {
        state.SkipWithError("the response was refused");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(s.stage_bout_stats(response));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_StageBoutStats)->Arg(32)->Arg(128)->Arg(512)->Arg(2048)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
