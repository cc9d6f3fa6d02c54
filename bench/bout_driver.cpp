// Plays the fixed arcade bout with the scripted player, for instruction counts under
// callgrind.
//
//   zelkor_bout_driver [FRAMES [snapshot]]
//
// plays at most FRAMES frames (default: to the decision) and prints the frames played, so
// that a second, shorter run can subtract the set-up. With "snapshot" every frame also reads
// the snapshot and drains the queue through a writer that does nothing, as the scripts do.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/session.hpp"
#include "perf/scripted_player.hpp"
#include "sim/match.hpp"

int main(int argc, char** argv) {
    using namespace Zelkor;
    const unsigned long long cap = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
    const bool frames_as_scripts = argc > 2 && std::strcmp(argv[2], "snapshot") == 0;
    GameSession s;
    perf::NullWriter w;
    perf::start_fixed_bout(s);
    unsigned long long frames = 0;
    unsigned long long records = 0;
    while (frames < cap && s.match().phase == PhaseFighting) {
        if (frames_as_scripts) {
            perf::scripted_frame(s, frames++, w);
        } else {
            perf::scripted_input(s, frames++);
            s.step();
            records += s.events.size();
            s.events.clear();
        }
    }
    std::printf("frames %llu records %llu score %d:%d writer_calls %llu\n", frames, records,
                s.match().player.score, s.match().cpu.score,
                static_cast<unsigned long long>(w.calls));
    return 0;
}
