// zelkor-lab's throughput: whole arcade bouts of the skilled policy against every opponent,
// on one thread and on several (each thread with the same share of bouts).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "curve.hpp"
#include "host/session.hpp"
#include "sweep.hpp"

namespace {

using namespace Zelkor::Lab;

double process_cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

// At least 100 bouts a thread (whole bouts per pair over the 148 pairs), on one pool that
// lives for the whole benchmark: the same work per thread at every thread count, so the
// bouts per second per thread compare directly.
void BM_SweepSkilled(benchmark::State& state) {
    constexpr int64_t kPairs = 148;
    constexpr int64_t kBoutsPerThread = 100;
    SweepParams p;
    p.policy = "skilled";
    p.stage = -1;
    p.threads = static_cast<int>(state.range(0));
    p.bouts = (kBoutsPerThread * p.threads + kPairs - 1) / kPairs;
    p.seed = 1;
    BoutSetup setup;
    setup.policy = p.policy;
    SweepPool pool(p.threads);
    int64_t bouts = 0, steps = 0;
    const double cpu_before = process_cpu_seconds();
    for (auto _ : state) {
        const auto rows = run_sweep(p, setup, {}, &pool);
        bouts += static_cast<int64_t>(rows.size());
        for (const BoutRecord& r : rows) steps += r.steps;
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["bouts_per_s"] = benchmark::Counter(static_cast<double>(bouts), benchmark::Counter::kIsRate);
    state.counters["bouts_per_s_per_thread"] =
        benchmark::Counter(static_cast<double>(bouts) / static_cast<double>(p.threads), benchmark::Counter::kIsRate);
    state.counters["steps_per_bout"] = static_cast<double>(steps) / static_cast<double>(bouts);
    // The CPU time of all the threads: on a busy machine the wall clock tells the other
    // programs' share, this tells whether more threads make a bout cost more.
    state.counters["cpu_us_per_bout"] = (process_cpu_seconds() - cpu_before) * 1e6 / static_cast<double>(bouts);
}
BENCHMARK(BM_SweepSkilled)->UseRealTime()->Unit(benchmark::kMillisecond)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(15);

// The whole difficulty curve a designer asks for: three policies, the arcade and every
// campaign stage, 1,000 bouts a pair (arcade) or series a fighter (campaign). Once: it is long.
void BM_CurveThreePolicies(benchmark::State& state) {
    CurveParams c;
    c.policies = {"idle", "random", "skilled"};
    c.bouts = 1000;
    c.seed = 1;
    c.threads = static_cast<int>(state.range(0));
    int64_t bouts = 0;
    for (auto _ : state) {
        std::vector<CurveCell> cells;
        std::string error;
        if (!run_curve(c, cells, error)) state.SkipWithError(error.c_str());
        for (const CurveCell& x : cells) bouts += x.bouts;
    }
    state.counters["bouts"] = static_cast<double>(bouts);
    state.counters["bouts_per_s"] = benchmark::Counter(static_cast<double>(bouts), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CurveThreePolicies)->UseRealTime()->Unit(benchmark::kSecond)->Iterations(1)->Arg(15);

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
