// What the lab records of a strike, on bouts placed by hand: who struck with what, the
// outcome, and where the points went (a strike into a running combination is the
// combination's award, not the striker's).
#include <gtest/gtest.h>

#include "bout.hpp"
#include "host/session.hpp"
#include "sim/match.hpp"
#include "sim/technique.hpp"

namespace Zelkor::Lab {
namespace {

struct Case {
    const char* name;
    int32_t move;
    double distance;
    bool player_body_guard;
    int32_t player_combo_points;  // pending, with the combination's body kick
    bool player_down;
    // Expected: the CPU's technique row and outcome column (-1: none counted), points.
    int technique;
    int outcome;
    int64_t cpu_points;
    int64_t player_points;  // on the body kick
};

TEST(StrikeWatch, TellsWhoStruckWhatCameOfItAndWhereThePointsWent) {
    const Case cases[] = {
        {"body punch lands", BodyPunch, 40, false, 0, false, 0, 3, 1, 0},
        {"head punch from too far", FacePunch, 120, false, 0, false, 1, 0, 0, 0},
        {"body punch into a body guard", BodyPunch, 40, true, 0, false, 0, 1, 0, 0},
        {"punch into a pending combination", BodyPunch, 40, false, 2, false, -1, -1, 0, 2},
        {"punch on a downed player", BodyPunch, 40, false, 0, true, 5, 3, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameSession s;
        s.reset(10, 5, true, 11);
        Match& m = s.match();
        m.cpu.x = m.player.x + c.distance;
        if (c.player_body_guard) s.set_held(false, false, false, true);
        if (c.player_combo_points > 0) {
            m.player.combo = true;
            m.player.combo_points = c.player_combo_points;
            m.player.combo_move = BodyKick;
        }
        if (c.player_down) {
            m.player.getup_time = 1.25;
            m.player.down = 2.15;
        }
        start_technique(m, false, static_cast<Move>(c.move), false);
        ASSERT_TRUE(m.cpu.active);
        BoutRecord rec;
        for (int i = 0; i < 120 && s.match().phase == PhaseFighting; ++i) {
            StrikeWatch w;
            w.before(s.match());
            s.step();
            w.after(s.match(), rec);
        }
        int64_t counted = 0;
        for (int t = 0; t < kTechniques; ++t)
            for (int o = 0; o < kOutcomes; ++o) {
                const int64_t n = rec.cpu.strikes[t][o];
                counted += n;
                if (t == c.technique && o == c.outcome) {
                    EXPECT_EQ(n, 1) << kTechniqueNames[t] << " " << kOutcomeNames[o];
                }
            }
        EXPECT_EQ(counted, c.technique < 0 ? 0 : 1);
        int64_t cpu_points = 0;
        for (int64_t p : rec.cpu.points) cpu_points += p;
        EXPECT_EQ(cpu_points, c.cpu_points);
        if (c.technique >= 0) {
            EXPECT_EQ(rec.cpu.points[c.technique], c.cpu_points);
        }
        EXPECT_EQ(rec.player.points[BodyKick], c.player_points);
    }
}

} // namespace
} // namespace Zelkor::Lab

namespace Zelkor::Lab {
namespace {

// One name per technique: the lab's columns are the rules' display names, as column names.
TEST(StrikeWatch, TechniqueNamesAreTheRulesNames) {
    for (int32_t move = BodyPunch; move <= Sweep; ++move) {
        std::string name(move_display_name(move));
        for (char& c : name) c = c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(kTechniqueNames[move], name);
    }
    EXPECT_STREQ(kTechniqueNames[GroundPunch], "ground_punch");
}

} // namespace
} // namespace Zelkor::Lab
