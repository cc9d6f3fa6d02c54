// zelkor-lab's throughput: whole arcade bouts of the skilled policy against every opponent,
// one thread and several (the same work split over more threads).

#include <benchmark/benchmark.h>

#include "host/session.hpp"
#include "sweep.hpp"

namespace {

using namespace Zelkor::Lab;

void BM_SweepSkilled(benchmark::State& state) {
    SweepParams p;
    p.policy = "skilled";
    p.stage = -1;
    p.bouts = 2;  // x 148 pairs
    p.seed = 1;
    p.threads = static_cast<int>(state.range(0));
    BoutSetup setup;
    setup.policy = p.policy;
    int64_t bouts = 0, steps = 0;
    for (auto _ : state) {
        const auto rows = run_sweep(p, setup);
        bouts += static_cast<int64_t>(rows.size());
        for (const BoutRecord& r : rows) steps += r.steps;
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["bouts_per_s"] = benchmark::Counter(static_cast<double>(bouts), benchmark::Counter::kIsRate);
    state.counters["bouts_per_s_per_thread"] =
        benchmark::Counter(static_cast<double>(bouts) / static_cast<double>(p.threads), benchmark::Counter::kIsRate);
    state.counters["steps_per_bout"] = static_cast<double>(steps) / static_cast<double>(bouts);
}
BENCHMARK(BM_SweepSkilled)->UseRealTime()->Unit(benchmark::kMillisecond)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(15);

// One bout, for the cost per step with the policy looking at the snapshot.
void BM_OneSkilledBout(benchmark::State& state) {
    BoutSetup setup;
    setup.policy = "skilled";
    int32_t seed = 1;
    for (auto _ : state) benchmark::DoNotOptimize(BoutRunner::arcade(setup, 10, 11, seed++).steps);
}
BENCHMARK(BM_OneSkilledBout)->Unit(benchmark::kMicrosecond);

// What a policy's look at the game costs: the snapshot read into the policy's record.
void BM_ReadSnapshot(benchmark::State& state) {
    Zelkor::GameSession s;
    s.reset(10, 3, true, 11);
    for (int i = 0; i < 300; ++i) s.step();
    Snapshot snap;
    for (auto _ : state) {
        read_snapshot(s, snap);
        benchmark::DoNotOptimize(snap.phase);
    }
}
BENCHMARK(BM_ReadSnapshot);

} // namespace

BENCHMARK_MAIN();
