#pragma once
// Sessions placed by hand for the art tests: fighting, the player on Aka, both fighters fresh
// and the display's counters at zero.
#include <gtest/gtest.h>

#include <cstdint>

#include "host/session.hpp"
#include "sim/match.hpp"

namespace Zelkor::art_testing {

class HandPlacedSession : public testing::Test {
protected:
    // `fighter` (the player) against `opponent`.
    void place(int32_t fighter, int32_t opponent) {
        m.phase = PhaseFighting;
        m.player_aka = true;
        m.fighter = fighter;
        m.opponent = opponent;
        m.player = FighterState{};
        m.cpu = FighterState{};
        s.display.fight_ticks = 0;
        s.display.hit_flash_until = {};
        s.display.stance_switch_until = {};
        s.display.walk_distance = {};
        s.display.moved = {};
    }

    GameSession s;
    Match& m = s.match();
};

}  // namespace Zelkor::art_testing
