#pragma once
// Hand-placed bouts for the rules tests: a Match in live play with known timing rows and
// a random source that counts its draws and returns whatever the test sets.
#include <cstdint>

#include "sim/match.hpp"

namespace Zelkor::rules_testing {

struct CountingRandom {
    double value = 0.25;
    int draws = 0;

    static double draw(void* ctx) {
        auto* self = static_cast<CountingRandom*>(ctx);
        ++self->draws;
        return self->value;
    }
    RandomSource source() { return RandomSource{&draw, this}; }
};

inline constexpr int32_t kPlayerId = 10;
inline constexpr int32_t kCpuId = 11;

inline void set_row(Match& m, int32_t fighter, int32_t move, TimingRow row) {
    m.timings.writable_row(fighter * kMoveCount + move) = row;
}

// Both fighters fresh and standing, fighting in an arcade bout with a full clock, every
// technique of both fighters on the 0.12 / 0.22 / 0.32 s, 110 cm row.
struct Bout {
    CountingRandom rng;
    Match m;

    Bout() : m(rng.source()) {
        m.fighter = kPlayerId;
        m.opponent = kCpuId;
        m.player = FighterState{};
        m.cpu = FighterState{};
        for (int32_t mv = 0; mv < kMoveCount; ++mv) {
            set_row(m, kPlayerId, mv, {0.12, 0.22, 0.32, 110.0});
            set_row(m, kCpuId, mv, {0.12, 0.22, 0.32, 110.0});
        }
        m.contact_test = ContactTest{};
        m.mode = Mode::Arcade;
        m.campaign_level = 0;
        m.player_aka = true;
        m.phase = PhaseFighting;
        m.winner = kNobody;
        m.round = 1;
        m.run_score = 0;
        m.remaining = kBoutSeconds;
        m.break_left = 0.0;
        m.referee_hold = false;
        m.recorded_referee = false;
        m.rulings.clear();
        m.senshu = kNobody;
        m.announcement = "";
        m.cue = "";
        apart(100.0);
        rng.draws = 0;
    }
    Bout(const Bout&) = delete;
    Bout& operator=(const Bout&) = delete;

    // Player on his mark, the CPU `distance` ring units towards him.
    void apart(double distance) {
        m.player.x = kPlayerMark;
        m.cpu.x = kPlayerMark + distance;
    }

    // A technique of `move` running on the fixture's row, `t` seconds in, not yet resolved.
    FighterState& running(bool is_player, Move move, double t) {
        FighterState& f = side(m, is_player);
        f.active = true;
        f.resolved = false;
        f.attack = move;
        f.pose = move;
        f.prep = 0.12;
        f.exec = 0.22;
        f.recovery = 0.32;
        f.reach = 110.0;
        f.elapsed = t;
        return f;
    }
};

} // namespace Zelkor::rules_testing
