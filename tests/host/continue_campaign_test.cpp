// What the selection screen shows after continue_campaign: the reloaded fighters, not what was
// left over from the bout before.
#include <gtest/gtest.h>

#include <string>

#include "host/session.hpp"
#include "sim/scoring.hpp"
#include "support/text_writer.hpp"

namespace Zelkor {
namespace {

using testing::TextWriter;

std::string snapshot_of(const GameSession& s) {
    TextWriter w;
    s.snapshot(w);
    return w.out;
}

// The integer after "key": inside the fighter object that starts at `from`.
int64_t int_after(const std::string& out, const std::string& key, size_t from = 0) {
    const std::string needle = "\"" + key + "\":";
    const size_t at = out.find(needle, from);
    if (at == std::string::npos) return -999999;
    return std::stoll(out.substr(at + needle.size()));
}

// Hits taken in the bout must not start a hit flash on the selection screen, where the flash
// would never run out (fight ticks stand still outside a bout).
TEST(ContinueCampaign, ReloadedFightersStartNoHitFlash) {
    struct Case {
        const char* name;
        bool campaign;
        int steps;         // fought before the CPU is hit
        int32_t cpu_hits;  // then 30 more steps, long enough for any flash to run out
    };
    const Case cases[] = {
        {"arcade bout fought for 3000 steps", false, 3000, 0},
        {"campaign bout left while fighting, both sides hit", true, 200, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameSession s;
        if (c.campaign) {
            ASSERT_TRUE(s.prepare_campaign(10, 4, 0, 0));
            ASSERT_TRUE(s.start_campaign_bout());
            s.match().player.hit_serial += 2;
        }
        for (int i = 0; i < c.steps; ++i) s.step();
        s.match().cpu.hit_serial += c.cpu_hits;
        for (int i = 0; i < 30; ++i) s.step();
        ASSERT_GT(s.display.last_hit_serial[0], 0u) << "the fixture needs a hit player";
        ASSERT_EQ(c.campaign, s.match().phase == PhaseFighting);
        const auto flash = s.display.hit_flash_until;
        const uint64_t fight_ticks = s.display.fight_ticks;
        ASSERT_GE(fight_ticks, flash[0]);
        ASSERT_GE(fight_ticks, flash[1]);

        s.continue_campaign();
        EXPECT_EQ(s.display.last_hit_serial[0], 0u);
        EXPECT_EQ(s.display.last_hit_serial[1], 0u);
        for (int i = 0; i < 5; ++i) s.step();

        EXPECT_EQ(s.display.hit_flash_until, flash);
        EXPECT_EQ(s.display.fight_ticks, fight_ticks);
        const std::string out = snapshot_of(s);
        const size_t cpu_at = out.find("\"cpu\":");
        ASSERT_NE(cpu_at, std::string::npos);
        EXPECT_EQ(int_after(out, "phase"), 0);
        EXPECT_NE(int_after(out, "art_action"), 11) << out;
        EXPECT_NE(int_after(out, "art_action", cpu_at), 11) << out;
    }
}

// Awards the recorded referee has not published yet go with the fighters they were given to;
// their run points stay, since the rules awarded them.
TEST(ContinueCampaign, UnpublishedAwardsGoWithTheirFighters) {
    struct Case {
        const char* name;
        int awards;  // player Ippons awarded and left unpublished
        bool ended;
    };
    const Case cases[] = {
        {"bout abandoned with one award", 1, false},
        {"bout ended by the lead, awards held by the referee", 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameSession s;
        ASSERT_TRUE(s.prepare_campaign(10, 9, 0, 0, 5000));
        ASSERT_TRUE(s.start_campaign_bout());
        s.enable_recorded_referee();
        Match& m = s.match();
        for (int i = 0; i < c.awards; ++i) {  // as a scoring head kick: score first, then the award
            m.player.score += 3;
            m.player.ippons += 1;
            award_points(m, true, HeadKick, 3, false);
        }
        EXPECT_EQ(m.phase >= PhaseBoutWon, c.ended);
        ASSERT_EQ(m.rulings.size(), static_cast<size_t>(c.awards));
        const int64_t run = m.run_score;
        // The points, and for the won bout the bonus of a shut-out won by the lead before time.
        ASSERT_EQ(run, 5000 + c.awards * 900 + (c.ended ? 12000 : 0));

        s.continue_campaign();

        EXPECT_TRUE(m.rulings.empty());
        EXPECT_EQ(m.run_score, run);
        const std::string out = snapshot_of(s);
        EXPECT_EQ(int_after(out, "score"), 0) << out;
        EXPECT_EQ(int_after(out, "ippons"), 0);
        EXPECT_EQ(int_after(out, "run_score"), run);
        EXPECT_NE(out.find("\"rulings\":[],"), std::string::npos);
        EXPECT_NE(out.find("\"judge_signals\":[],"), std::string::npos);
    }
}

}  // namespace
}  // namespace Zelkor
