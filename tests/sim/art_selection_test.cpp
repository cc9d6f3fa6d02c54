// Which art variant, action and frame a fighter shows, on hand-placed sessions.
#include <gtest/gtest.h>

#include "sim/art_fixture.hpp"
#include "sim/art_pose.hpp"

namespace Zelkor {
namespace {

// The tests change the session `s` in place and then ask pick(), so a field set in one step stays
// set for the later steps until something overwrites it.
class ArtSelectionTest : public art_testing::HandPlacedSession {
protected:
    void SetUp() override { place(10, 9); }
    ArtSelection pick(bool is_player = true, double t = -1.0) const { return art_selection(s.match(), s.display, is_player, t); }
    // The phases end at 0.12, 0.34 and 0.66 s of elapsed time. The lead hand, ground and guard
    // fields stay as they were, so a test that depends on them sets them itself.
    void run_technique(FighterState& f, Move move, double elapsed) {
        f.active = true;
        f.attack = move;
        f.prep = 0.12;
        f.exec = 0.22;
        f.recovery = 0.32;
        f.elapsed = elapsed;
    }

};

TEST_F(ArtSelectionTest, VariantFromSlotSideAndLead) {
    struct Case { bool is_player; int32_t fighter; bool player_aka; bool right_lead; int32_t variant; };
    // The expected variant is four times the art slot, plus 2 for Ao, plus 1 for a right lead.
    // Fighter 9 as the CPU against an Aka player is Ao, so 48 + 2 = 50, and 51 with the right
    // lead. Fighter -1 has no slot: -4 + 2 + 1 = -1.
    const Case cases[] = {
        {true, 10, true, false, 0},   {true, 10, true, true, 1},    {true, 10, false, false, 2},
        {true, 10, false, true, 3},   {false, 9, true, false, 50},  {false, 9, true, true, 51},
        {false, 9, false, false, 48}, {true, 0, true, false, 16},   {true, 8, false, true, 15},
        // Without art: the slot term is -4 and the low terms still add.
        {true, 40, true, false, -4},  {true, -1, false, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fighter " << c.fighter << " aka " << c.player_aka << " lead " << c.right_lead);
        (c.is_player ? m.fighter : m.opponent) = c.fighter;
        m.player_aka = c.player_aka;
        side(m, c.is_player).right_lead = c.right_lead;
        EXPECT_EQ(pick(c.is_player).variant, c.variant);
    }
}

TEST_F(ArtSelectionTest, IdleBreathAlternatesEveryHalfSecond) {
    // The frame is 0 or 8 as ticks / 30 is even or odd: 59 / 30 = 1 gives 8, 60 / 30 = 2 gives 0.
    const std::pair<uint64_t, int32_t> cases[] = {{0, 0}, {29, 0}, {30, 8}, {59, 8}, {60, 0}, {90, 8}};
    for (const auto& [ticks, frame] : cases) {
        s.display.fight_ticks = ticks;
        const ArtSelection sel = pick();
        EXPECT_EQ(sel.action, 0) << ticks;
        EXPECT_EQ(sel.frame, frame) << ticks;
    }
}

TEST_F(ArtSelectionTest, DownShowsLyingThenGettingUp) {
    struct Case { double down; int32_t action; int32_t frame; };
    // The fighter lies while `down` is at least `getup_time`; below that the rise runs through 15
    // frames. With 0.625 of 1.25 s left it is half way, 7.5, cut to 7; with 0.01 s left 14.88 is
    // cut to 14.
    const Case cases[] = {{2.15, 12, 0}, {1.25, 12, 0}, {0.625, 13, 7}, {0.01, 13, 14}, {1.2499, 13, 0}};
    m.player.getup_time = 1.25;
    for (const Case& c : cases) {
        m.player.down = c.down;
        const ArtSelection sel = pick();
        EXPECT_EQ(sel.action, c.action) << c.down;
        EXPECT_EQ(sel.frame, c.frame) << c.down;
    }
}

TEST_F(ArtSelectionTest, TechniqueActionAndProgressFrame) {
    struct Case { Move attack; bool lead_hand; bool ground; int32_t action; };
    // GroundPunch and NoMove give the same action as the sweep. The ground punch, action 9, comes
    // from the `ground` flag, whichever punch and hand are set.
    const Case cases[] = {{BodyPunch, false, false, 4}, {FacePunch, false, false, 5}, {FacePunch, true, false, 15},
                          {BodyKick, false, false, 6},  {HeadKick, false, false, 7},  {Sweep, false, false, 8},
                          {GroundPunch, false, false, 8}, {NoMove, false, false, 8},      {BodyPunch, false, true, 9},
                          {FacePunch, true, true, 9}};
    for (const Case& c : cases) {
        run_technique(m.player, c.attack, 0.12);
        m.player.lead_hand = c.lead_hand;
        m.player.ground = c.ground;
        const ArtSelection sel = pick();
        EXPECT_EQ(sel.action, c.action) << c.attack;
        EXPECT_EQ(sel.frame, 3) << "elapsed = prep is progress 0.2";
    }
    // The last case left `lead_hand` and `ground` set, so from here on the checks look at the
    // frame and not at the action.
    run_technique(m.player, FacePunch, 0.66);
    EXPECT_EQ(pick().frame, 15) << "end of recovery";
    run_technique(m.player, FacePunch, 0.0);
    EXPECT_EQ(pick().frame, 0);
    // A given time replaces the fighter's own; a negative one means its own.
    EXPECT_EQ(pick(true, 0.34).frame, 10);
    // Frames are not spread evenly over time: 0.34 s, the end of the execution, is 52 % of 0.66 s
    // but already frame 10.
    EXPECT_EQ(pick(true, 0.5).frame, 12);
    EXPECT_EQ(pick(true, -0.5).frame, 0);
    // A zero-length technique must still give a frame inside the set.
    m.player.prep = m.player.exec = m.player.recovery = 0.0;
    // Progress through phases of length zero risks dividing 0 by 0, and turning a NaN into an
    // integer is undefined.
    const ArtSelection degenerate = pick(true, 0.0);
    EXPECT_GE(degenerate.frame, 0);
    EXPECT_LE(degenerate.frame, 15);
}

TEST_F(ArtSelectionTest, StateOrderDecidesWhatShows) {
    // Down beats a running technique.
    run_technique(m.cpu, BodyKick, 0.3);
    m.cpu.down = 2.0;
    m.cpu.getup_time = 1.25;
    EXPECT_EQ(pick(false).action, 12);
    // A technique beats the hit reaction.
    m.cpu.down = 0.0;
    s.display.fight_ticks = 5;
    s.display.hit_flash_until[1] = 20;
    EXPECT_EQ(pick(false).action, 6);
    // The hit reaction beats the guard.
    m.cpu.active = false;
    m.cpu.guard = 2;
    EXPECT_EQ(pick(false).action, 11);
    EXPECT_EQ(pick(false).frame, 0);
    // Guards, any non-zero value other than 2 being the body guard; the guard beats the switch.
    s.display.hit_flash_until[1] = 5;
    // The hit flash now ends at tick 5, which is the current tick, so it is over: the end tick is
    // exclusive. The switch runs to tick 10 and has to stay hidden behind each guard value.
    s.display.stance_switch_until[1] = 10;
    for (const auto& [guard, action] : {std::pair{2, 2}, std::pair{1, 3}, std::pair{7, 3}, std::pair{-1, 3}}) {
        m.cpu.guard = guard;
        EXPECT_EQ(pick(false).action, action) << guard;
    }
    // The stance switch beats the walk.
    m.cpu.guard = 0;
    s.display.moved[1] = true;
    EXPECT_EQ(pick(false).action, 10);
    s.display.stance_switch_until[1] = 0;
    EXPECT_EQ(pick(false).action, 1);
    // The other side's counters are not this side's.
    EXPECT_EQ(pick(true).action, 0);
}

TEST_F(ArtSelectionTest, StanceSwitchRunsFrameZeroToFourteen) {
    // The switch covers ticks 100 to 114. The last one gives 14 * 16 / 15 = 14, so a normal switch
    // ends without reaching frame 15.
    s.display.stance_switch_until[0] = 100 + 15;
    for (uint64_t k = 0; k < 15; ++k) {
        s.display.fight_ticks = 100 + k;
        const ArtSelection sel = pick();
        EXPECT_EQ(sel.action, 10);
        EXPECT_EQ(sel.frame, static_cast<int32_t>((k * 16) / 15)) << k;
    }
    s.display.fight_ticks = 115;
    EXPECT_EQ(pick().action, 0);
    // Set far ahead, the unsigned difference wraps and the frame clamps to the last one.
    s.display.fight_ticks = 100;
    s.display.stance_switch_until[0] = 1100;
    EXPECT_EQ(pick().frame, 15);
}

TEST_F(ArtSelectionTest, WalkFrameFollowsDistanceBothWays) {
    struct Case { double walk; int32_t frame; };
    // The frame is floor(walk * 0.99 * 16 / 36) wrapped into 0 to 15. 37.0 gives 16, which wraps
    // to 0; -1.0 gives -0.44, floored to -1 and wrapped to 15. Cutting towards zero would repeat
    // frame 0 around the start.
    const Case cases[] = {{0.0, 0}, {2.3, 1}, {-1.0, 15}, {-2.3, 14}, {36.0, 15}, {37.0, 0}, {100.0, 12}, {-100.0, 4}};
    s.display.moved[0] = true;
    for (const Case& c : cases) {
        s.display.walk_distance[0] = c.walk;
        const ArtSelection sel = pick();
        EXPECT_EQ(sel.action, 1) << c.walk;
        EXPECT_EQ(sel.frame, c.frame) << c.walk;
    }
    // Only while fighting: paused, the fighter stands idle.
    m.phase = PhasePaused;
    EXPECT_EQ(pick().action, 0);
}

TEST_F(ArtSelectionTest, TimeOnlyMovesARunningTechnique) {
    for (double t : {-1.0, 0.0, 0.5, 3.0}) {
        EXPECT_EQ(pick(true, t).action, 0) << t;
        EXPECT_EQ(pick(true, t).frame, 0) << t;
    }
    m.player.guard = 1;
    for (double t : {-1.0, 0.0, 0.5, 3.0}) EXPECT_EQ(pick(true, t).action, 3) << t;
}

} // namespace
} // namespace Zelkor
