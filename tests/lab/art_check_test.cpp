// The art reach check: the built-in table has no gap over the whole reach of either side, the
// CPU's throws past a technique's reach are listed apart, a gap planted in a copy of the table
// is found where it was planted (and nowhere else), and the CSV form reads back exactly.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>

#include "art_check.hpp"
#include "data/roster.hpp"
#include "sweep.hpp"

namespace Zelkor::Lab {
namespace {

TEST(ArtCheck, BuiltInTableHasNoGapOverTheWholeReachOfEitherSide) {
    const ArtCheck c = check_art(builtin_art_table());
    EXPECT_EQ(c.gaps, 0) << art_text(c);
    // The CPU: 13 slots x 4 variants x 7 techniques, and the Sensei's slot again at the sensei
    // stage; the player: the 4 slots of the fighters he chooses.
    EXPECT_EQ(c.rows.size(), 13u * 4u * 7u + 4u * 7u + 4u * 4u * 7u);
    // Contact is asked for out to the whole reach (cm over 1.4 cm a ring unit), not short of it.
    struct Reach {
        const char* side;
        const char* technique;
        const char* stages;
        double ring_units;
        int rows;  // one per variant: of every slot, the Sensei's, the player's four slots
    };
    const Reach reaches[] = {
        {"cpu", "head_punch_rear", "6", 2 * 105 / 1.4, 4},   {"cpu", "body_kick", "arcade-5", 155 / 1.4, 52},
        {"player", "head_kick", "all", 150 / 1.4, 16},       {"player", "ground_punch", "all", 90 / 1.4, 16},
    };
    for (const Reach& want : reaches) {
        int seen = 0;
        for (const ArtRow& r : c.rows) {
            if (r.side != want.side || r.technique != want.technique || r.stages != want.stages) continue;
            EXPECT_NEAR(r.needed_hi, want.ring_units, 1e-9) << r.side << " " << r.technique;
            ++seen;
        }
        EXPECT_EQ(seen, want.rows) << want.technique;
    }
    for (const ArtRow& r : c.rows) {
        if (r.stages == "6") {
            EXPECT_EQ(r.slot, art_slot(0));
        }
        if (r.side == "player") {
            EXPECT_TRUE(is_playable(kArtSlots[static_cast<size_t>(r.slot)])) << r.slot;
        }
    }
}

// What no art can mend: the CPU throws a combination's techniques from the reach of the one it
// picked, and a ground punch from the standing punches' reach, past their own reach.
TEST(ArtCheck, ListsTheTechniquesTheCpuThrowsFromBeyondTheirReach) {
    struct Want {
        const char* technique;
        const char* stages;
        const char* picked_on;
        double thrown_from_cm, reaches_cm;
        int fighters;
    };
    const Want want[] = {
        {"head_punch_lead", "arcade-5", "body_punch", 110, 105, kFighterCount},
        {"head_punch_lead", "6", "body_punch", 220, 210, 1},
        {"head_punch_rear", "arcade-5", "body_punch", 110, 105, kFighterCount},
        {"head_punch_rear", "6", "body_punch", 220, 210, 1},
        {"head_kick", "arcade-5", "body_kick", 155, 150, kFighterCount},
        {"head_kick", "6", "body_kick", 310, 300, 1},
        {"ground_punch", "arcade-5", "body_punch", 110, 90, kFighterCount},
        {"ground_punch", "6", "body_punch", 220, 180, 1},
    };
    const ArtCheck c = check_art(builtin_art_table());
    ASSERT_EQ(c.shortfalls.size(), std::size(want)) << art_text(c);
    for (size_t i = 0; i < std::size(want); ++i) {
        const ReachShortfall& s = c.shortfalls[i];
        SCOPED_TRACE(s.technique + " at " + s.stages);
        EXPECT_EQ(s.technique, want[i].technique);
        EXPECT_EQ(s.stages, want[i].stages);
        EXPECT_EQ(s.picked_on, want[i].picked_on);
        EXPECT_NEAR(s.thrown_from, want[i].thrown_from_cm / 1.4, 1e-9);
        EXPECT_NEAR(s.reaches, want[i].reaches_cm / 1.4, 1e-9);
        EXPECT_EQ(s.fighters, want[i].fighters);
    }
    // Listed, and told apart from the art's gaps.
    EXPECT_NE(art_text(c).find("SHORT cpu head_punch_rear at stage 6: thrown from up to 157.1 ring units (picked on "
                               "body_punch), reaches 150.0 (1 fighter)\n"),
              std::string::npos);
    EXPECT_NE(art_text(c).find(", 0 gaps; 8 techniques the CPU throws from beyond their reach\n"), std::string::npos);
}

TEST(ArtCheck, FindsAGapPlantedInADoctoredTable) {
    // Slot 2's Ao left-lead body kick (variant 10, action 6) stops short: its foot never gets
    // further out than the rest pose's guard hand.
    // Slot 2 is a fighter the player chooses, so his strike shows the gap too; slot 4 is the
    // Sensei's, who only ever fights as the CPU.
    struct Case {
        int variant, action;
        const char* technique;
        size_t sides;
    };
    const Case cases[] = {{10, 6, "body_kick", 2}, {16, 7, "head_kick", 1}};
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
        std::set<std::string> sides;
        for (const ArtRow& r : c.rows) {
            if (r.gaps.empty()) continue;
            sides.insert(r.side);
            EXPECT_EQ(r.variant, k.variant);
            EXPECT_EQ(r.technique, k.technique);
            // The gap runs out to the far end of what the rules need.
            EXPECT_NEAR(r.gaps.back().second, r.needed_hi, 0.5);
        }
        EXPECT_EQ(sides.size(), k.sides);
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
