/*
 * Pins the timing rows down at three stages: the built-in table with times rounded to four places,
 * the default table with the plain products, and rows rescaled to a bout's attributes. A time is a
 * base for the move, times 1.25 - 0.04 x speed, times a style factor for certain fighters; reach
 * in the tables is the base figure alone. Rescaling tests stage attributes in a BoutStatsMap
 * first, then read through scaled(). The factors are written out by hand, so a change of formula
 * must be repeated here.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "data/roster.hpp"
#include "data/timing.hpp"

namespace Zelkor {
namespace {

// Rows lie fighter by fighter. Nothing here checks the range, and the result refers into the
// table, which must therefore outlive it.
const TimingRow& row_of(const TimingTable& t, int32_t fighter, int32_t move) {
    return t[fighter * kMoveCount + move];
}

// A fighter's row as a bout reads it, with the attributes staged for it.
TimingRow scaled(const TimingTable& table, const BoutStatsMap& staged, int32_t fighter, int32_t move) {
    return scaled_timing(table, fighter, fighter_profile(staged, fighter), move);
}

struct ExactRow {
    int32_t fighter;
    int32_t move;
    TimingRow expected;
};

TEST(BuiltinTimings, RowsRoundedExactlyToFourPlaces) {
    const ExactRow rows[] = {
        {0, BodyPunch, {0.102, 0.187, 0.272, 110}},
        {0, GetUp, {0.0425, 0.8075, 0.2125, 0}},
        {10, BodyPunch, {0.1116, 0.2046, 0.2976, 110}},
        {10, HeadKick, {0.2418, 0.3906, 0.6696, 150}},
        {1, Sweep, {0.2222, 0.3838, 0.5454, 120}},
        {9, FacePunch, {0.1103, 0.2016, 0.2646, 105}},  // 0.11025 exactly: the half goes up
        {9, BodyKick, {0.231, 0.4389, 1.008, 155}},
        {9, GroundPunch, {0.1969, 0.2352, 0.3087, 90}},
        {35, FacePunch, {0.0893, 0.1632, 0.2142, 105}},
        {35, HeadKick, {0.2431, 0.3927, 0.9792, 150}},
        {35, Sweep, {0.187, 0.323, 0.459, 120}},
        {15, BodyPunch, {0.0909, 0.1778, 0.2262, 110}},
        {15, HeadKick, {0.2889, 0.4666, 1.1635, 150}},
        {15, Sweep, {0.2222, 0.3838, 0.5454, 120}},
    };
    for (const ExactRow& r : rows) {
        SCOPED_TRACE(testing::Message() << "fighter " << r.fighter << " move " << r.move);
        const TimingRow& got = row_of(builtin_timings(), r.fighter, r.move);
        EXPECT_EQ(got.preparation, r.expected.preparation);
        EXPECT_EQ(got.execution, r.expected.execution);
        EXPECT_EQ(got.recovery, r.expected.recovery);
        EXPECT_EQ(got.maximumReachCm, r.expected.maximumReachCm);
    }
}

// Independent of how the table is built: each time is within half a unit of the fourth
// place of the double product, and the style goes to 9 and the fighters wearing its art.
TEST(BuiltinTimings, EveryRowFollowsTheFormula) {
    const double base[7][4] = {
        {0.12, 0.22, 0.32, 110}, {0.14, 0.24, 0.36, 105}, {0.20, 0.38, 0.60, 155},
        {0.26, 0.42, 0.72, 150}, {0.22, 0.38, 0.54, 120}, {0.25, 0.28, 0.42, 90},
        {0.05, 0.95, 0.25, 0},
    };
    const double style[7][3] = {
        {0.75, 0.8, 0.7}, {0.75, 0.8, 0.7}, {1.1, 1.1, 1.6}, {1.1, 1.1, 1.6},
        {1, 1, 1}, {0.75, 0.8, 0.7}, {1, 1, 1},
    };
    for (int32_t f = 0; f < kFighterCount; ++f) {
        const bool styled = f == 9 || f == 15 || f == 21 || f == 32 || f == 35;
        // Speed 10 gives 0.85 and speed 8 gives 0.93, so higher speed shortens the times.
        const double sf = 1.25 - 0.04 * roster_row(f).speed;
        for (int32_t m = 0; m < kMoveCount; ++m) {
            SCOPED_TRACE(testing::Message() << "fighter " << f << " move " << m);
            const TimingRow& got = row_of(builtin_timings(), f, m);
            const double times[3] = {got.preparation, got.execution, got.recovery};
            for (int k = 0; k < 3; ++k) {
                const double want = base[m][k] * sf * (styled ? style[m][k] : 1.0);
                // A tie sits a full half unit from its product, as when 0.14 x 1.05 x 0.75 =
                // 0.11025 is stored as 0.1103; the extra 1e-12 absorbs binary error.
                EXPECT_NEAR(times[k], want, 0.00005 + 1e-12);
                const double tenthousandths = times[k] * 10000.0;
                EXPECT_NEAR(tenthousandths, std::round(tenthousandths), 1e-6);
                // A whole number over 10000.0 is the double nearest that decimal, the same one a
                // literal such as 0.1103 gives, so the exact rows above can use EXPECT_EQ.
                EXPECT_EQ(times[k], std::round(tenthousandths) / 10000.0);
            }
            EXPECT_EQ(got.maximumReachCm, base[m][3]);
        }
    }
}

TEST(DefaultTimings, UnroundedProductsWithTheStyleOnlyForNine) {
    const TimingTable& d = default_timings();
    const TimingRow& nine = row_of(d, 9, FacePunch);
    // Exact equality also depends on the order of the product: base, speed factor, style. Another
    // order could differ in the last bit.
    EXPECT_EQ(nine.preparation, 0.14 * 1.05 * 0.75);
    EXPECT_NE(nine.preparation, 0.1103);
    EXPECT_NEAR(nine.preparation, 0.11025, 1e-15);

    // Fighter 15 is styled in the built-in table but not here: 0.12 x 1.01 = 0.1212, against
    // 0.0909 there after the 0.75.
    const TimingRow& fifteen = row_of(d, 15, BodyPunch);
    EXPECT_NEAR(fifteen.preparation, 0.1212, 1e-15);
    EXPECT_NEAR(fifteen.execution, 0.2222, 1e-15);
    EXPECT_NEAR(fifteen.recovery, 0.3232, 1e-15);
    EXPECT_NEAR(row_of(d, 35, HeadKick).recovery, 0.72 * 0.85, 1e-15);

    for (int32_t f = 0; f < kFighterCount; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(row_of(d, f, GetUp).maximumReachCm, 0.0);
        EXPECT_EQ(row_of(d, f, BodyKick).maximumReachCm, 155.0);
    }
}

struct ScaledCase {
    const char* name;
    int32_t fighter;
    int32_t move;
    bool stage;
    int32_t staged_for;
    BoutStats stats;
    double time_factor;   // expected scale of the stored row's times
    double reach_factor;
    int32_t stored_row;   // fighter whose stored row is scaled
};

TEST(ScaledTiming, RebasesStoredRowsToCurrentAttributes) {
    // The fourth figure drives reach and the fifth speed. Stored rows already contain the old
    // speed factor, so taking fighter 10 from speed 8 to 10 multiplies by 0.85 / 0.93, not by
    // 0.85.
    const BoutStats fast_short{10, 10, 9, 5, 10, 10};
    const BoutStats sensei_slow{10, 10, 10, 10, 8, 10};
    const BoutStats short_getup{10, 10, 10, 3, 10, 10};
    // Indexes 40 and -5 both fall back to row 10, and 40 does not pick up the attributes staged
    // for 10. Stats staged for 13 leave fighter 3 alone.
    const ScaledCase cases[] = {
        {"built-in fighter unstaged", 0, BodyPunch, false, 0, {}, 1.0, 1.0, 0},
        {"faster and shorter", 10, BodyPunch, true, 10, fast_short, 0.85 / 0.93, 0.5, 10},
        {"slower sensei", 0, HeadKick, true, 0, sensei_slow, 0.93 / 0.85, 1.0, 0},
        {"stats of another fighter", 3, Sweep, true, 13, fast_short, 1.0, 1.0, 3},
        {"get-up reach stays zero", 0, GetUp, true, 0, short_getup, 1.0, 0.3, 0},
        {"index 40 reads row 10 as stored", 40, BodyPunch, true, 10, fast_short, 1.0, 1.0, 10},
        {"negative index", -5, HeadKick, false, 0, {}, 1.0, 1.0, 10},
    };
    for (const ScaledCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TimingTable& table = builtin_timings();
        BoutStatsMap staged;
        if (c.stage) staged.set(c.staged_for, c.stats);
        const TimingRow& stored = row_of(table, c.stored_row, c.move);
        const TimingRow got = scaled(table, staged, c.fighter, c.move);
        EXPECT_NEAR(got.preparation, stored.preparation * c.time_factor, 1e-15);
        EXPECT_NEAR(got.execution, stored.execution * c.time_factor, 1e-15);
        EXPECT_NEAR(got.recovery, stored.recovery * c.time_factor, 1e-15);
        EXPECT_NEAR(got.maximumReachCm, stored.maximumReachCm * c.reach_factor, 1e-12);
        // With nothing to rebase, the stored doubles must come back identical, not merely close.
        if (c.time_factor == 1.0 && c.reach_factor == 1.0) {
            EXPECT_EQ(got.preparation, stored.preparation);
            EXPECT_EQ(got.recovery, stored.recovery);
            EXPECT_EQ(got.maximumReachCm, stored.maximumReachCm);
        }
    }
}

// Fighter 10's stored times lost nothing to rounding (0.12 x 0.93 = 0.1116), so rebasing lands on
// fighter 0's times: 0.1116 x 0.85 / 0.93 = 0.102. Reach halves from 110 to 55.
TEST(ScaledTiming, StagedSpeedTenMatchesTheSensei) {
    BoutStatsMap staged;
    staged.set(10, BoutStats{10, 10, 9, 5, 10, 10});
    const TimingRow got = scaled(builtin_timings(), staged, 10, BodyPunch);
    EXPECT_NEAR(got.preparation, 0.102, 1e-12);
    EXPECT_NEAR(got.execution, 0.187, 1e-12);
    EXPECT_NEAR(got.recovery, 0.272, 1e-12);
    EXPECT_EQ(got.maximumReachCm, 55.0);
}

// The row is changed in a copy, which leaves the built-in table as it was for the other tests.
TEST(ScaledTiming, ReadsTheTableGivenNotTheBuiltIn) {
    TimingTable table = builtin_timings();
    table[timing_row(11, Sweep)] = TimingRow{0.5, 0.6, 0.7, 80};
    const TimingRow got = scaled(table, BoutStatsMap{}, 11, Sweep);
    EXPECT_EQ(got.preparation, 0.5);
    EXPECT_EQ(got.execution, 0.6);
    EXPECT_EQ(got.recovery, 0.7);
    EXPECT_EQ(got.maximumReachCm, 80.0);
}

} // namespace
} // namespace Zelkor
