// The work scripts/bench counts instructions of under callgrind. Run with
// --collect-atstart=no: the driver switches collection on around exactly the measured calls,
// so the totals are those calls alone, and prints how many it measured.
//
//   zelkor_bout_driver steps all|clock|break   steps of the fixed bout (state before the step:
//                                              clock running, or a break or hold)
//   zelkor_bout_driver snapshot                 the snapshot after every step of the fixed bout
//   zelkor_bout_driver snapshot-entries         the same through a writer that takes each key
//                                              and value apart
//   zelkor_bout_driver frame                    whole frames: input, step, snapshot, events
//   zelkor_bout_driver session                  creating a new session
//   zelkor_bout_driver saved                    save_state and restore_state, after every step of
//                                              the fixed bout
//   zelkor_bout_driver stats N                  stage_bout_stats of an N-entry response
//   zelkor_bout_driver empty                    empty measured regions (what the switching costs)
//
// Prints "measured M" (calls measured), "writer_calls W" (the writer calls of the measured
// snapshots) and "frames F" (frames played).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include "host/session.hpp"
#include "perf/scripted_player.hpp"
#include "sim/match.hpp"
#include "measure.hpp"

namespace {

using namespace Zelkor;

int usage() {
    std::fprintf(stderr,
                 "usage: zelkor_bout_driver steps all|clock|break | snapshot | snapshot-entries | frame | "
                 "session | saved | "
                 "stats N | empty\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string what = argv[1];
    const std::string arg = argc > 2 ? argv[2] : "";
    unsigned long long measured = 0;
    unsigned long long writer_calls = 0;
    unsigned long long frames = 0;

    if (what == "steps" || what == "snapshot" || what == "snapshot-entries" || what == "frame") {
        enum { All, Clock, Break } kind = All;
        if (what == "steps") {
            if (arg == "clock") kind = Clock;
            else if (arg == "break") kind = Break;
            else if (arg != "all") return usage();
        }
        GameSession s;
        perf::OpaqueWriter w;
        perf::OpaqueEntryWriter apart;
        perf::start_fixed_bout(s);
        while (s.match().phase == PhaseFighting) {
            const uint64_t t = frames++;
            if (what == "frame") {
                CALLGRIND_TOGGLE_COLLECT;
                perf::scripted_frame(s, t, w);
                CALLGRIND_TOGGLE_COLLECT;
                ++measured;
                continue;
            }
            perf::scripted_input(s, t);
            const bool stopped = !play_live(s.match());
            const bool measure = what == "steps" && (kind == All || (kind == Break) == stopped);
            if (measure) {
                CALLGRIND_TOGGLE_COLLECT;
                s.step();
                CALLGRIND_TOGGLE_COLLECT;
                ++measured;
            } else {
                s.step();
            }
            auto measure_snapshot = [&](perf::OpaqueCalls& writer) {
                const uint64_t before = writer.calls;
                CALLGRIND_TOGGLE_COLLECT;
                s.snapshot(writer);
                CALLGRIND_TOGGLE_COLLECT;
                writer_calls += writer.calls - before;
                ++measured;
            };
            if (what == "snapshot") measure_snapshot(w);
            else if (what == "snapshot-entries") measure_snapshot(apart);
            s.consume_events(w);
        }
    } else if (what == "session") {
        alignas(GameSession) static unsigned char storage[sizeof(GameSession)];
        for (int i = 0; i < 200; ++i) {
            CALLGRIND_TOGGLE_COLLECT;
            auto* s = new (storage) GameSession();
            CALLGRIND_TOGGLE_COLLECT;
            s->~GameSession();
            ++measured;
        }
    } else if (what == "saved") {
        GameSession s;
        perf::OpaqueWriter w;
        perf::start_fixed_bout(s);
        static uint8_t buffer[1 << 16];
        while (s.match().phase == PhaseFighting) {
            perf::scripted_frame(s, frames++, w);
            CALLGRIND_TOGGLE_COLLECT;
            const std::size_t size = s.saved_state_size();
            if (size <= sizeof buffer) s.save_state(buffer);
            const bool restored = size <= sizeof buffer && s.restore_state(buffer, size);
            CALLGRIND_TOGGLE_COLLECT;
            if (!restored) return 1;
            ++measured;
        }
    } else if (what == "stats") {
        const int entries = std::atoi(arg.c_str());
        if (entries < 1 || entries > 2048) return usage();
        const Value response = perf::stats_response(entries);
        GameSession s;
        if (!s.stage_bout_stats(response)) {
            std::fprintf(stderr, "zelkor_bout_driver: the %d-entry response was refused\n", entries);
            return 1;
        }
        const int repeats = 16384 / entries + 1;
        for (int i = 0; i < repeats; ++i) {
            CALLGRIND_TOGGLE_COLLECT;
            const bool staged = s.stage_bout_stats(response);
            CALLGRIND_TOGGLE_COLLECT;
            if (!staged) return 1;
            ++measured;
        }
    } else if (what == "empty") {
        for (int i = 0; i < 1000; ++i) {
            CALLGRIND_TOGGLE_COLLECT;
            CALLGRIND_TOGGLE_COLLECT;
            ++measured;
        }
    } else {
        return usage();
    }
    std::printf("measured %llu writer_calls %llu frames %llu\n", measured, writer_calls, frames);
    return 0;
}
