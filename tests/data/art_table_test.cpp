// The compiled art contact table: its fixed records, its bounds, and that the checked-in
// CSV and the library both hold exactly what the pose model in tools/artgen writes now.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <tuple>
#include <string>

#include "../../tools/artgen/art_model.hpp"
#include "data/art.hpp"
#include "data/roster.hpp"

namespace Zelkor {
namespace {

struct FixedRecord {
    int variant, action, frame;
    double v[8];
};

TEST(ArtTable, FixedRecordsComeOutExactly) {
    const FixedRecord records[] = {
        {0, 0, 0, {98.75, -236.986, 29.309, -267.374, 29.309, -192.374, 115.423, -16.0}},
        {0, 0, 8, {92.641, -236.203, 25.852, -268.458, 25.852, -193.458, 115.423, -16.0}},
        {0, 4, 4, {198.636, -153.708, 54.275, -269.546, 54.275, -194.546, 115.423, -16.0}},
        {0, 6, 8, {413.645, -206.77, 153.465, -242.543, 153.465, -167.543, 115.423, -16.0}},
        {0, 12, 0, {187.804, -53.824, 45.348, -82.714, 0.0, -26.0, 115.423, -16.0}},
        {2, 0, 0, {-134.969, -216.721, -42.977, -264.2, -42.977, -189.2, -117.665, -16.0}},
    };
    for (const FixedRecord& r : records) {
        SCOPED_TRACE(testing::Message() << "record " << r.variant << "," << r.action << "," << r.frame);
        const ArtFrame& f = art_frame(r.variant, r.action, r.frame);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(f.p[k].x, r.v[2 * k]) << "point " << k;
            EXPECT_EQ(f.p[k].y, r.v[2 * k + 1]) << "point " << k;
        }
    }
}

bool is_technique_action(int a) { return (a >= 4 && a <= 9) || a == 15; }

TEST(ArtTable, EveryRecordFilledAndWithinTheArtBounds) {
    // The Sensei's slot draws his techniques with a lunge out to his doubled reach; every
    // other drawing keeps to the art's usual extremes.
    const int sensei_slot = art_slot(0);
    double lo_x = 0, hi_x = 0, lo_y = 0, hi_y = -1000;
    double sensei_reach_x = 0;
    for (int v = 0; v < kArtVariants; ++v)
        for (int a = 0; a < kArtActions; ++a)
            for (int fr = 0; fr < kArtFrames; ++fr) {
                const ArtFrame& f = art_frame(v, a, fr);
                const bool lunge = v / 4 == sensei_slot && is_technique_action(a);
                bool all_zero = true;
                for (const ArtPoint& p : f.p) {
                    all_zero = all_zero && p.x == 0.0 && p.y == 0.0;
                    if (lunge) {
                        sensei_reach_x = std::max(sensei_reach_x, std::abs(p.x));
                    } else {
                        lo_x = std::min(lo_x, p.x);
                        hi_x = std::max(hi_x, p.x);
                    }
                    lo_y = std::min(lo_y, p.y);
                    hi_y = std::max(hi_y, p.y);
                    EXPECT_LT(p.y, 0.0) << v << "," << a << "," << fr << ": every point lies above the floor";
                }
                EXPECT_FALSE(all_zero) << v << "," << a << "," << fr;
            }
    // "About" the extremes of the art: a few pixels either way.
    EXPECT_NEAR(lo_x, -473.0, 5.0);
    EXPECT_NEAR(hi_x, 431.0, 5.0);
    EXPECT_NEAR(lo_y, -353.0, 5.0);
    EXPECT_NEAR(hi_y, -3.0, 5.0);
    // The lunge goes past the usual art, but not past the doubled body kick reach in pixels
    // (with a margin for the Ao sets' longer stretch and the figure's size).
    EXPECT_GT(sensei_reach_x, 431.0 + 5.0);
    EXPECT_LE(sensei_reach_x, 2.0 * 155.0 / 1.4 * 4.0 + 50.0);
}

TEST(ArtTable, AkaSetsFaceGrowingXAndAoSetsFallingX) {
    for (int v = 0; v < kArtVariants; ++v) {
        SCOPED_TRACE(testing::Message() << "variant " << v);
        const bool ao = (v & 2) != 0;
        const ArtFrame& idle = art_frame(v, 0, 0);
        // The lead foot and the guard hand are in front of the standing point.
        EXPECT_EQ(idle.p[3].x > 0.0, !ao);
        EXPECT_EQ(idle.p[0].x > 0.0, !ao);
        // A kick at full stretch is far out in front.
        EXPECT_GT((ao ? -1.0 : 1.0) * art_frame(v, 6, 8).p[0].x, 380.0);
    }
}

TEST(ArtTable, OutOfRangeSelectionReadsNoRecord) {
    for (const auto& [v, a, f] : {std::tuple{-4, 0, 0}, std::tuple{-1, 0, 0}, std::tuple{52, 0, 0},
                                  std::tuple{0, 16, 0}, std::tuple{0, 0, -1}, std::tuple{0, 0, 16}}) {
        const ArtFrame& r = art_frame(v, a, f);
        for (const ArtPoint& p : r.p) EXPECT_TRUE(p.x == 0.0 && p.y == 0.0) << v << "," << a << "," << f;
    }
}

TEST(ArtTable, CheckedInCsvIsWhatTheGeneratorWritesNow) {
    std::ifstream in(ZELKOR_SOURCE_DIR "/data/art_contact_frames.csv", std::ios::binary);
    ASSERT_TRUE(in) << "data/art_contact_frames.csv not readable";
    std::ostringstream text;
    text << in.rdbuf();
    const std::string want = artgen::csv_text();
    // Compare by line, so that a difference names the record.
    std::istringstream have_lines(text.str()), want_lines(want);
    std::string h, w;
    int line = 0;
    while (std::getline(want_lines, w)) {
        ++line;
        ASSERT_TRUE(std::getline(have_lines, h)) << "the CSV ends at line " << line;
        ASSERT_EQ(h, w) << "line " << line << "; regenerate with the zelkor_art_csv target";
    }
    EXPECT_FALSE(std::getline(have_lines, h)) << "the CSV has lines after the last record";
    EXPECT_EQ(text.str(), want);
}

TEST(ArtTable, LibraryHoldsTheGeneratorsRecordsBitForBit) {
    const auto records = artgen::all_records();
    ASSERT_EQ(records.size(), static_cast<std::size_t>(kArtRecords));
    int mismatches = 0;
    for (int i = 0; i < kArtRecords; ++i) {
        const ArtFrame& f = art_frame(i / 256, (i / 16) % 16, i % 16);
        for (int k = 0; k < 4; ++k)
            if (f.p[k].x != records[i].p[k].x || f.p[k].y != records[i].p[k].y) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
} // namespace Zelkor
