// zelkor-lab's throughput: whole arcade bouts of the skilled policy against every opponent,
// on one thread and on several (each thread with the same share of bouts).

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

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
    size_t bytes = 0;
    const double cpu_before = process_cpu_seconds();
    for (auto _ : state) {
        // As `sweep` runs: the workers write the rows' lines, the calling thread tallies
        // them and hands the lines on (here to nowhere) while the sweep plays.
        SweepTally tally;
        stream_sweep(p, setup, pool, [&](const UnitRows& u) {
            for (const BoutRecord& r : u.rows) tally.add(r), steps += r.steps;
            bytes += u.lines.size();
        }, true);
        bouts += static_cast<int64_t>(tally.rows);
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["bouts_per_s"] = benchmark::Counter(static_cast<double>(bouts), benchmark::Counter::kIsRate);
    state.counters["bouts_per_s_per_thread"] =
        benchmark::Counter(static_cast<double>(bouts) / static_cast<double>(p.threads), benchmark::Counter::kIsRate);
    state.counters["steps_per_bout"] = static_cast<double>(steps) / static_cast<double>(bouts);
    // The CPU time of all the threads: on a busy machine the wall clock tells the other
    // programs' share, this tells whether more threads make a bout cost more.
    state.counters["cpu_us_per_bout"] = (process_cpu_seconds() - cpu_before) * 1e6 / static_cast<double>(bouts);
}
BENCHMARK(BM_SweepSkilled)->UseRealTime()->Unit(benchmark::kMillisecond)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(15);

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Where a sweep's wall time goes, per thread, as shares of the sweep's wall time (means over
// the threads and runs): `start` from the call until the thread's first bout begins, `tail`
// from its last bout's end until the call returns, `between` between its bouts, `bouts` in
// them; and `running`, the share of its bouts' wall time the thread had a CPU (below 1, the
// machine took the CPU away mid-bout). The same bouts as BM_SweepSkilled, on the pool alone.
void BM_SweepWhereTimeGoes(benchmark::State& state) {
    constexpr int64_t kPairs = 148;
    SweepParams p;
    p.policy = "skilled";
    p.threads = static_cast<int>(state.range(0));
    p.bouts = (100 * p.threads + kPairs - 1) / kPairs;
    p.seed = 1;
    BoutSetup setup;
    setup.policy = p.policy;
    const UnitPlan plan(p);
    SweepPool pool(p.threads);
    using Clock = std::chrono::steady_clock;
    struct alignas(64) Thread {
        Clock::time_point first, last;
        double busy = 0, cpu = 0;
        bool started = false;
    };
    std::vector<Thread> threads(static_cast<size_t>(p.threads));
    std::atomic<int> ids{0};
    std::atomic<uint64_t> run{0};
    double start = 0, tail = 0, between = 0, bouts = 0, running = 0;
    for (auto _ : state) {
        for (Thread& t : threads) t = Thread{};
        ids = 0;
        ++run;
        const std::function<void(size_t)> work = [&](size_t i) {
            thread_local uint64_t seen = 0;
            thread_local int me = 0;
            if (seen != run.load()) seen = run.load(), me = ids++;
            Thread& t = threads[static_cast<size_t>(me)];
            const Clock::time_point a = Clock::now();
            const double c = thread_cpu_seconds();
            const Unit u = plan.at(i);
            benchmark::DoNotOptimize(BoutRunner::arcade(setup, u.fighter, u.opponent, u.seed).steps);
            const Clock::time_point b = Clock::now();
            t.cpu += thread_cpu_seconds() - c;
            t.busy += std::chrono::duration<double>(b - a).count();
            if (!t.started) t.first = a, t.started = true;
            t.last = b;
        };
        const Clock::time_point t0 = Clock::now();
        pool.run(plan.size(), work);
        const Clock::time_point t1 = Clock::now();
        const double wall = std::chrono::duration<double>(t1 - t0).count();
        for (const Thread& t : threads) {
            if (!t.started) {  // never got a bout
                start += 1.0 / static_cast<double>(p.threads);
                continue;
            }
            const double n = static_cast<double>(p.threads) * wall;
            start += std::chrono::duration<double>(t.first - t0).count() / n;
            tail += std::chrono::duration<double>(t1 - t.last).count() / n;
            between += (std::chrono::duration<double>(t.last - t.first).count() - t.busy) / n;
            bouts += t.busy / n;
            running += t.cpu / t.busy / static_cast<double>(p.threads);
        }
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["start"] = start / runs;
    state.counters["tail"] = tail / runs;
    state.counters["between"] = between / runs;
    state.counters["bouts"] = bouts / runs;
    state.counters["running"] = running / runs;
}
BENCHMARK(BM_SweepWhereTimeGoes)->UseRealTime()->Unit(benchmark::kMillisecond)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(15);

// The machine's own ceiling: the same loop on 1 to 15 threads at once, each thread on its
// own data. Loop 0 is one dependent chain of multiplies (the cores' clock: it leaves most of a
// core idle), loop 1 eight independent chains (a core's whole width: it slows down where two
// of the machine's CPUs share one core), loop 2 a random walk over 2 MB of the thread's own
// (the caches and memory the cores share). A bout works in its first-level cache (cachegrind:
// about 130 first-level data misses a bout), so loop 1 is the one it resembles.
// rate_per_thread: loop turns a second per thread.
void BM_MachineCeiling(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const int64_t loop = state.range(1);
    const bool memory = loop == 2;
    constexpr uint64_t kTurns = 20'000'000;
    constexpr size_t kWords = (2u << 20) / sizeof(uint64_t);
    std::vector<std::vector<uint64_t>> data(static_cast<size_t>(memory ? threads : 0));
    for (auto& d : data) {
        d.resize(kWords);
        for (size_t i = 0; i < kWords; ++i) d[i] = (i * 0x9E3779B97F4A7C15ull) % kWords;
    }
    std::atomic<uint64_t> sink{0};
    double cpu = 0;
    for (auto _ : state) {
        const double before = process_cpu_seconds();
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                uint64_t x = static_cast<uint64_t>(t) + 1;
                if (memory) {
                    const uint64_t* d = data[static_cast<size_t>(t)].data();
                    for (uint64_t i = 0; i < kTurns / 8; ++i) x = d[(x + i) % kWords];
                } else if (loop == 1) {
                    uint64_t c[8];
                    for (int k = 0; k < 8; ++k) c[k] = x + static_cast<uint64_t>(k);
                    for (uint64_t i = 0; i < kTurns / 8; ++i)
                        for (uint64_t& v : c) v = v * 6364136223846793005ull + 1442695040888963407ull;
                    for (uint64_t v : c) x ^= v;
                } else {
                    for (uint64_t i = 0; i < kTurns; ++i) x = x * 6364136223846793005ull + 1442695040888963407ull;
                }
                sink += x;
            });
        for (std::thread& t : pool) t.join();
        cpu += process_cpu_seconds() - before;
    }
    const double turns = static_cast<double>(loop == 0 ? kTurns : kTurns / 8) * static_cast<double>(state.iterations());
    state.counters["rate_per_thread"] = benchmark::Counter(turns, benchmark::Counter::kIsRate);
    state.counters["cpu_ns_per_turn"] = cpu * 1e9 / (turns * threads);
    benchmark::DoNotOptimize(sink.load());
}
BENCHMARK(BM_MachineCeiling)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->ArgsProduct({{1, 2, 4, 8, 15}, {0, 1, 2}})
    ->ArgNames({"threads", "loop"});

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
