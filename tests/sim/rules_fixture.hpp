#pragma once
// Hand-placed bouts for the rules tests: a Match in live play with known timing rows and
// its stream placed so that the next draw returns what the test sets, its draws counted.
#include <cstdint>

#include "sim/match.hpp"
#include "support/rng.hpp"

namespace Zelkor::rules_testing {

inline constexpr int32_t kPlayerId = 10;
inline constexpr int32_t kCpuId = 11;

// Writes one row of the Match's own table (a copy of the one it reads, if not yet its own).
inline void set_row(Match& m, int32_t row, TimingRow value) {
    TimingTable table = timing_table(m);
    table[static_cast<std::size_t>(row)] = value;
    use_timings(m, table);
}
inline void set_row(Match& m, int32_t fighter, int32_t move, TimingRow row) {
    set_row(m, fighter * kMoveCount + move, row);
}

// Both fighters fresh and standing, fighting in an arcade bout with a full clock, every
// technique of both fighters on the 0.12 / 0.22 / 0.32 s, 110 cm row.
struct Bout {
    Match m;
    DisplayCounters shown;  // what the art contact test would read (the fixture's bouts go without it)

    Bout() {
        m.fighter = kPlayerId;
        m.opponent = kCpuId;
        m.player = FighterState{};
        m.cpu = FighterState{};
        for (int32_t mv = 0; mv < kMoveCount; ++mv) {
            set_row(m, kPlayerId, mv, {0.12, 0.22, 0.32, 110.0});
            set_row(m, kCpuId, mv, {0.12, 0.22, 0.32, 110.0});
        }
        m.art_contact = false;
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
        rebuild_bout_cache(m);
        next_draw(0.25);
    }
    Bout(const Bout&) = delete;
    Bout& operator=(const Bout&) = delete;

    // Places the stream so that its next draw returns `r` (the LCG run back one state), and
    // counts draws from here.
    void next_draw(double r) { m.random.state = counted_from_ = testing::state_before_draw(r); }
    // Draws taken since the last next_draw.
    int draws() const { return testing::draws_between(counted_from_, m.random.state); }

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

private:
    uint32_t counted_from_ = 0;
};

} // namespace Zelkor::rules_testing
