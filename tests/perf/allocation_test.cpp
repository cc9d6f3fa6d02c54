// Once a bout runs, a frame (input, step, snapshot, drained queue) must not touch the heap:
// the scripts call it sixty times a second for the whole game.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "host/session.hpp"
#include "perf/counting_new.hpp"
#include "perf/scripted_player.hpp"
#include "sim/match.hpp"

namespace Zelkor::perf {
namespace {

enum class Player { Scripted, Guarding, Idle };

struct Case {
    const char* name;
    bool campaign;       // a campaign bout (bracket, CPU difficulty by level) or arcade
    int32_t fighter;
    int32_t seed;
    int32_t level;       // campaign level, and the unlocked level
    Player player;
    bool recorded_referee;
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

const Case kCases[] = {
    {"arcade_scripted", false, 10, 20240611, 0, Player::Scripted, false},
    {"arcade_guarding", false, 12, 77, 0, Player::Guarding, false},
    {"arcade_idle_player", false, 8, 5, 0, Player::Idle, false},
    {"campaign_level_5", true, 11, 9, 5, Player::Scripted, false},
    {"sensei_challenge", true, 10, 31, 6, Player::Scripted, false},
    {"recorded_referee", false, 10, 3, 0, Player::Scripted, true},
};

class FrameAllocations : public ::testing::TestWithParam<Case> {};

void input(GameSession& s, const Case& c, uint64_t t) {
    switch (c.player) {
    case Player::Scripted:
        scripted_input(s, t);
        break;
    case Player::Guarding:
        if (t == 0) s.set_held(false, false, true, false);
        break;
    case Player::Idle:
        break;
    }
}

// The case's bout, set up as the scripts do it.
void start_bout(GameSession& s, const Case& c) {
    if (c.campaign) {
        ASSERT_TRUE(s.prepare_campaign(c.fighter, c.seed, c.level, c.level));
        ASSERT_TRUE(s.start_campaign_bout());
    } else {
        s.reset(c.fighter, c.seed, true, -1);
    }
    if (c.recorded_referee) s.enable_recorded_referee();
}

TEST_P(FrameAllocations, NoneOnceTheBoutRuns) {
    const Case& c = GetParam();
    GameSession s;
    start_bout(s, c);
    if (HasFatalFailure()) return;
    NullWriter w;

    // Warm-up: the opening call, the first exchanges, the queue drained as each frame does.
    uint64_t t = 0;
    for (; t < 90; ++t) {
        input(s, c, t);
        s.step();
        if (c.recorded_referee) s.referee_command(2);
        s.consume_events(w);
    }
    ASSERT_EQ(s.match().phase, PhaseFighting);

    const uint32_t strikes_before = s.match().strike_serial;
    bool cpu_attacked = false;
    int fighting_frames = 0;
    std::size_t allocations = 0;
    {
        CountAllocations counter;
        for (int k = 0; k < 1500; ++k, ++t) {
            input(s, c, t);
            s.step();
            if (c.recorded_referee) {
                // The referee answers each decision: publish, back to the marks, resume.
                s.referee_command(0);
                s.referee_command(3);
                s.referee_command(1);
                s.referee_command(2);
            }
            s.snapshot(w);
            s.consume_events(w);
            cpu_attacked = cpu_attacked || s.match().cpu.active;
            if (s.match().phase == PhaseFighting) ++fighting_frames;
        }
        allocations = counter.count();
    }
    // The stretch must have exercised what it claims to.
    EXPECT_TRUE(cpu_attacked) << "the CPU never started a technique";
    EXPECT_NE(s.match().strike_serial, strikes_before) << "no strike was resolved";
    EXPECT_GT(fighting_frames, 300);
    EXPECT_EQ(allocations, 0u) << "over 1500 frames, " << fighting_frames << " of them fighting";
}

INSTANTIATE_TEST_SUITE_P(Bouts, FrameAllocations, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With room made first, a step or a referee command allocates nothing, even with the queue
// never drained and a referee who never publishes (the rulings pile up): what one call adds
// stays within the stated bound, so the binding can run them in place.
TEST_P(FrameAllocations, NoneInAStepOrCommandAfterReserving) {
    const Case& c = GetParam();
    GameSession s;
    start_bout(s, c);
    if (HasFatalFailure()) return;

    std::size_t most_events = 0, most_rulings = 0, grown = 0;
    auto call = [&](auto&& fn) {
        s.reserve_for_call();
        const std::size_t events = s.events.size(), rulings = s.match().rulings.size();
        const std::size_t capacity = s.events.capacity();
        std::size_t allocations = 0;
        {
            CountAllocations counter;
            fn();
            allocations = counter.count();
        }
        ASSERT_EQ(allocations, 0u) << "after " << s.tick << " steps";
        if (s.match().rulings.size() > rulings) most_rulings = std::max(most_rulings, s.match().rulings.size() - rulings);
        most_events = std::max(most_events, s.events.size() - events);
        if (capacity > 256) ++grown;
    };
    for (uint64_t t = 0; t < 4000; ++t) {
        input(s, c, t);
        call([&] { s.step(); });
        if (c.recorded_referee) {
            call([&] { s.referee_command(1); });
            call([&] { s.referee_command(2); });
        }
        if (HasFatalFailure()) return;
    }
    EXPECT_LE(most_events, GameSession::kEventsPerCall);
    EXPECT_LE(most_rulings, GameSession::kRulingsPerCall);
    // Each command queues a record: there the queue outgrows its first room many times.
    if (c.recorded_referee) {
        EXPECT_GT(grown, 0u) << "the queue never outgrew its first room";
    }
}

// The counter itself must see what it is meant to see, or a zero above proves nothing.
int* volatile g_sink = nullptr;  // keeps the compiler from eliding the new-expressions

TEST(CountingAllocator, SeesAllocationsInsideTheGuardOnly) {
    int* outside = new int(1);
    g_sink = outside;
    CountAllocations counter;
    int* inside = new int(2);
    g_sink = inside;
    int* many = new int[16];
    g_sink = many;
    EXPECT_EQ(counter.count(), 2u);
    delete inside;
    delete[] many;
    delete outside;
    EXPECT_EQ(counter.count(), 2u);
}

} // namespace
} // namespace Zelkor::perf
