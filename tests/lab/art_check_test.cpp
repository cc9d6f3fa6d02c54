// The art reach check: the built-in table has no gap at any stage, a gap planted in a copy of
// it is found where it was planted (and nowhere else), and the CSV form reads back exactly.
#include <gtest/gtest.h>

#include <string>

#include "art_check.hpp"
#include "data/roster.hpp"
#include "sweep.hpp"

namespace Zelkor::Lab {
namespace {

TEST(ArtCheck, BuiltInTableHasNoGapAtAnyStage) {
    const ArtCheck c = check_art(builtin_art_table());
    EXPECT_EQ(c.gaps, 0) << art_text(c);
    // 13 slots x 4 variants x 7 techniques, and the Sensei's slot again at the sensei stage.
    EXPECT_EQ(c.rows.size(), 13u * 4u * 7u + 4u * 7u);
    for (const ArtRow& r : c.rows)
        if (r.stages == "6") {
            EXPECT_EQ(r.slot, art_slot(0));
            EXPECT_GT(r.needed_hi, 120.0) << "the doubled reach: " << r.technique;
        }
}

TEST(ArtCheck, FindsAGapPlantedInADoctoredTable) {
    // Slot 2's Ao left-lead body kick (variant 10, action 6) stops short: its foot never gets
    // further out than the rest pose's guard hand.
    struct Case {
        int variant, action;
        const char* technique;
    };
    const Case cases[] = {{10, 6, "body_kick"}, {16, 7, "head_kick"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.technique);
        ArtTable t = builtin_art_table();
        for (int f = 0; f < kArtFrames; ++f) {
            ArtFrame& r = t[static_cast<size_t>((k.variant * kArtActions + k.action) * kArtFrames + f)];
            const double rest = t[static_cast<size_t>(k.variant * kArtActions * kArtFrames)].p[0].x;
            r.p[0].x = rest;
        }
        const ArtCheck c = check_art(t);
        ASSERT_GT(c.gaps, 0);
        for (const ArtRow& r : c.rows) {
            if (r.gaps.empty()) continue;
            EXPECT_EQ(r.variant, k.variant);
            EXPECT_EQ(r.technique, k.technique);
            // The gap runs out to the far end of what the rules need.
            EXPECT_NEAR(r.gaps.back().second, r.needed_hi, 0.5);
        }
        EXPECT_NE(art_text(c).find(std::string("GAP slot ") + std::to_string(k.variant / 4)), std::string::npos);
        EXPECT_NE(art_report(c).find("data-gap="), std::string::npos);
    }
}

TEST(ArtCheck, CsvOfTheRepositoryReadsBackAsTheBuiltInTable) {
    std::string text;
    ASSERT_TRUE(read_file(ZELKOR_SOURCE_DIR "/data/art_contact_frames.csv", text));
    ArtTable t;
    std::string error;
    ASSERT_TRUE(parse_art_csv(text, t, error)) << error;
    const ArtTable b = builtin_art_table();
    ASSERT_EQ(t.size(), b.size());
    for (size_t i = 0; i < t.size(); ++i)
        for (int k = 0; k < 4; ++k) {
            ASSERT_EQ(t[i].p[k].x, b[i].p[k].x) << i;
            ASSERT_EQ(t[i].p[k].y, b[i].p[k].y) << i;
        }
}

TEST(ArtCheck, RefusesTablesThatAreNotOneRecordPerIndex) {
    std::string text;
    ASSERT_TRUE(read_file(ZELKOR_SOURCE_DIR "/data/art_contact_frames.csv", text));
    const size_t second = text.find('\n') + 1;
    const size_t third = text.find('\n', second) + 1;
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"no header", text.substr(second)},
        {"a record left out", text.substr(0, second) + text.substr(third)},
        {"cut short", text.substr(0, text.size() / 2)},
        {"a number spoiled", text.substr(0, second) + "0,0,0,x" + text.substr(second + 7)},
    };
    for (const auto& c : cases) {
        ArtTable t;
        std::string error;
        EXPECT_FALSE(parse_art_csv(c.text, t, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

} // namespace
} // namespace Zelkor::Lab
