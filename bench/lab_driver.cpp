// The lab work scripts/bench counts instructions of under callgrind (run with
// --collect-atstart=no; collection is switched on around exactly the measured calls).
//
//   zelkor_lab_driver sweep   the skilled arcade sweep of the benchmark, one bout a pair,
//                             each played as run_sweep plays it: measured = bouts played
//   zelkor_lab_driver bout    BM_OneSkilledBout's first bout (fighter 10 against 11, seed 1)
//   zelkor_lab_driver rows    what a sweep adds to each of those bouts to stream it: the row's
//                             line of bouts.csv (a worker writes it) and the tally of the row
//                             (the calling thread): measured = rows
//   zelkor_lab_driver read    the policy's look at the game (read_snapshot) after each step
//                             of a skilled bout: measured = reads
//
// Prints "measured M steps S".
#include <cstdio>
#include <string>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include "host/session.hpp"
#include "sim/match.hpp"
#include "sweep.hpp"

int main(int argc, char** argv) {
    using namespace Zelkor;
    using namespace Zelkor::Lab;
    const std::string what = argc > 1 ? argv[1] : "";
    unsigned long long measured = 0, steps = 0;
    if (what == "sweep") {
        SweepParams p;
        p.policy = "skilled";
        p.bouts = 1;
        BoutSetup setup;
        setup.policy = p.policy;
        // On this thread: callgrind counts only the thread that switched collection on.
        for (const Unit& u : all_units(p)) {
            CALLGRIND_TOGGLE_COLLECT;
            const BoutRecord r = BoutRunner::arcade(setup, u.fighter, u.opponent, u.seed);
            CALLGRIND_TOGGLE_COLLECT;
            steps += static_cast<unsigned long long>(r.steps);
            ++measured;
        }
    } else if (what == "rows") {
        SweepParams p;
        p.policy = "skilled";
        p.bouts = 1;
        BoutSetup setup;
        setup.policy = p.policy;
        SweepTally tally;
        std::string lines;
        for (const Unit& u : all_units(p)) {
            const BoutRecord r = BoutRunner::arcade(setup, u.fighter, u.opponent, u.seed);
            lines.clear();
            CALLGRIND_TOGGLE_COLLECT;
            lines += bout_line(r);
            tally.add(r);
            CALLGRIND_TOGGLE_COLLECT;
            steps += static_cast<unsigned long long>(r.steps);
            ++measured;
        }
    } else if (what == "bout") {
        BoutSetup setup;
        setup.policy = "skilled";
        // Once unmeasured first, as in the benchmark's loop: the tables built on first use apart.
        BoutRunner::arcade(setup, 10, 11, 0);
        CALLGRIND_TOGGLE_COLLECT;
        const BoutRecord r = BoutRunner::arcade(setup, 10, 11, 1);
        CALLGRIND_TOGGLE_COLLECT;
        steps = static_cast<unsigned long long>(r.steps);
        measured = 1;
    } else if (what == "read") {
        GameSession s;
        s.reset(10, 3, true, 11);
        Snapshot snap;
        while (s.match().phase == PhaseFighting && measured < 3000) {
            s.step();
            ++steps;
            CALLGRIND_TOGGLE_COLLECT;
            read_snapshot(s, snap);
            CALLGRIND_TOGGLE_COLLECT;
            ++measured;
        }
    } else {
        std::fprintf(stderr, "usage: zelkor_lab_driver sweep | rows | bout | read\n");
        return 2;
    }
    std::printf("measured %llu steps %llu\n", measured, steps);
    return 0;
}
