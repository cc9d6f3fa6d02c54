#pragma once
// A player that plays the way the game's scripts do each frame: walk in, strike, cover up,
// through every technique and both combinations. Shared by the allocation checks, the
// benchmarks and the instruction-count driver so they all measure the same bout.
#include <array>
#include <cstdint>

#include "host/session.hpp"
#include "data/writer.hpp"
#include "sim/match.hpp"

namespace Zelkor::perf {

// Swallows everything; what the scripts' reading of a record costs is not ours to count.
class NullWriter final : public ValueWriter {
public:
    uint64_t calls = 0;
    void begin_dict() override { ++calls; }
    void begin_array() override { ++calls; }
    void end() override { ++calls; }
    void key(const char*) override { ++calls; }
    void value_int(int64_t) override { ++calls; }
    void value_float(double) override { ++calls; }
    void value_bool(bool) override { ++calls; }
    void value_string(std::string_view) override { ++calls; }
    void entries(const Shape&, const Scalar*) override { ++calls; }
};

// The input for frame `t` of a bout, given to the session before its step.
inline void scripted_input(GameSession& s, uint64_t t) {
    static constexpr std::array<int32_t, 8> kActions = {2, 0, 3, 1, 6, 4, 5, 2};
    const uint64_t round = t / 120;
    switch (t % 120) {
    case 0: {
        // Walk towards the opponent: the keys follow the screen, where Ao stands on the right.
        const bool right = s.match().player_aka;
        s.set_held(!right, right, false, false);
        break;
    }
    case 24:
        s.set_held(false, false, false, false);
        s.submit_action(kActions[round % kActions.size()]);
        break;
    case 70:
        s.set_held(false, false, round % 2 == 0, round % 2 == 1);
        break;
    case 112:
        s.set_held(false, false, false, false);
        break;
    default:
        break;
    }
}

// One frame as the scripts run it: input, step, snapshot, drain the queue.
inline void scripted_frame(GameSession& s, uint64_t t, ValueWriter& w) {
    scripted_input(s, t);
    s.step();
    s.snapshot(w);
    s.consume_events(w);
}

// The fixed bout every measurement uses: Ryan against Kevin, player as Aka; a close, busy
// bout (9 to 9, decided at time up) of 2673 frames, breaks included.
inline void start_fixed_bout(GameSession& s) { s.reset(10, 325, true, 11); }

// Plays the fixed bout to its end (or `cap` frames); returns the frames played.
inline uint64_t play_fixed_bout(GameSession& s, NullWriter& w, uint64_t cap = 20000) {
    start_fixed_bout(s);
    uint64_t t = 0;
    while (t < cap && s.match().phase == PhaseFighting) scripted_frame(s, t++, w);
    return t;
}

} // namespace Zelkor::perf
