// Faults the fuzz targets found, each on a Match placed by hand where the fault shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "host/session.hpp"
#include "sim/decision.hpp"
#include "sim/scoring.hpp"

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// A campaign bout running with the largest run score a script can carry in.
Zelkor::GameSession carried_to_the_limit() {
    Zelkor::GameSession s;
    EXPECT_TRUE(s.prepare_campaign(10, 1, 0, 0, kMax));
    EXPECT_TRUE(s.start_campaign_bout());
    EXPECT_EQ(s.match().run_score, kMax);
    return s;
}

} // namespace

// prepare_campaign accepts any carried score; the run points added on top must not
// overflow the 64-bit run score (undefined behaviour, and in practice a negative score).
TEST(Regression, RunScoreCarriedAtTheLimitDoesNotOverflow) {
    struct Case {
        const char* name;
        int64_t start;
        void (*act)(Zelkor::Match&);
    };
    const Case cases[] = {
        {"a Wazari's run points", kMax,
         [](Zelkor::Match& m) { Zelkor::award_points(m, true, Zelkor::BodyKick, 2, false); }},
        {"a bonus Ippon just below the limit", kMax - 100,
         [](Zelkor::Match& m) { Zelkor::award_points(m, true, Zelkor::GroundPunch, 3, true); }},
        {"the win bonuses", kMax - 5,
         [](Zelkor::Match& m) {
             m.player.score = 8;
             Zelkor::end_bout(m, Zelkor::kPlayer, true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Zelkor::GameSession s = carried_to_the_limit();
        Zelkor::Match& m = s.match();
        m.run_score = c.start;
        c.act(m);
        EXPECT_GE(m.run_score, c.start);
    }
}
