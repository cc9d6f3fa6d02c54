// The curve: the same files for any thread count and for merged shards, cells that are the
// counts of the sweeps it is made of, series decided by their last bout, and the lists and
// cells that carry a policy's parameters.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "curve.hpp"
#include "lab_files.hpp"

namespace Zelkor::Lab {
namespace {

namespace fs = std::filesystem;

// Plays small curves and checks that how the work is split leaves no trace in the files, that the
// cells agree with a second, independent count, and that policy texts survive being listed,
// written and read back. The first test writes whole and sharded runs to folders and merges them.
// The second rebuilds the cells from the underlying sweeps, and the third feeds hand-made rows
// straight to the counter. Runs that are compared start from one shared small parameter set with a
// fixed seed.
fs::path temp_dir(const std::string& name) { return LabTest::fresh_dir("curve-" + name); }
using LabTest::slurp;

CurveParams small() {
    CurveParams c;
    c.policies = {"random", "skilled"};
    c.bouts = 2;
    c.seed = 20270102;
    return c;
}

// The asserts need a function returning void, and a failed one leaves only this helper: the
// calling test goes on and then fails on the files it cannot find.
void write_run(const CurveParams& c, const fs::path& dir) {
    std::vector<CurveCell> cells;
    std::string error;
    ASSERT_TRUE(run_curve(c, cells, error)) << error;
    ASSERT_TRUE(write_curve(dir.string(), c, cells, error)) << error;
}

TEST(Curve, FilesAreTheSameForAnyThreadsAndForMergedShards) {
    const fs::path root = temp_dir("threads");
    CurveParams c = small();
    write_run(c, root / "one");
    // run.txt is among the files compared below, so neither the thread count nor, after merging,
    // the shard numbers may show in it.
    c.threads = 5;
    write_run(c, root / "five");
    std::vector<std::string> shards;
    c.threads = 2;
    c.shards = 3;
    for (c.shard = 0; c.shard < c.shards; ++c.shard) {
        const fs::path d = root / ("shard" + std::to_string(c.shard));
        write_run(c, d);
        // Inserting at the front leaves the list as shard 2, 1, 0, so shards[0] below is the
        // folder of shard 2.
        shards.insert(shards.begin(), d.string());  // any order
    }
    std::string error;
    ASSERT_TRUE(merge_curve(shards, (root / "merged").string(), error)) << error;
    for (const char* file : {"curve.csv", "curve.html", "run.txt"}) {
        const std::string one = slurp(root / "one" / file);
        EXPECT_EQ(one, slurp(root / "five" / file)) << file;
        EXPECT_EQ(one, slurp(root / "merged" / file)) << file;
    }
    // Without this, the comparisons above could pass even if each shard had played the whole
    // curve.
    EXPECT_NE(slurp(root / "shard0" / "curve.csv"), slurp(root / "one" / "curve.csv"));

    // Refused: a shard missing, and a shard of another run.
    c.shard = 1, c.seed += 1;
    write_run(c, root / "other1");
    const struct {
        std::vector<std::string> dirs;
        const char* says;
    } refused[] = {{{shards[0], shards[1]}, "shard 0 of 3 is missing"},
                   {{shards[0], (root / "other1").string(), shards[2]}, "not shards of one curve"},
                   {{shards[0], shards[0], shards[1], shards[2]}, "given twice"}};
    // The first set holds shards 2 and 1, so 0 is missing. The second has indices 2, 1 and 0 and
    // looks complete, but its shard 1 has another seed. The third has the full set with shard 2
    // repeated, which must not count its bouts twice.
    for (const auto& r : refused) {
        error.clear();
        EXPECT_FALSE(merge_curve(r.dirs, (root / "refused").string(), error));
        EXPECT_NE(error.find(r.says), std::string::npos) << error;
    }
    EXPECT_FALSE(fs::exists(root / "refused"));
}

TEST(Curve, CellsAreTheCountsOfTheSweepsItIsMadeOf) {
    const CurveParams c = small();
    std::vector<CurveCell> cells;
    std::string error;
    ASSERT_TRUE(run_curve(c, cells, error)) << error;
    // Each policy has one arcade cell and three rounds for each of seven stages: 2 * (1 + 7 * 3) =
    // 44.
    ASSERT_EQ(cells.size(), c.policies.size() * (1 + 7 * 3));
    std::map<std::tuple<std::string, int32_t, int32_t>, CurveCell> want;
    for (const std::string& policy : c.policies) {
        BoutSetup setup;
        setup.policy = policy;
        for (int32_t stage : kCurveStages) {
            const std::vector<BoutRecord> rows = run_sweep(stage_sweep(c, policy, stage), setup);
            // A series is one fighter's rows with one seed; won when the player took every bout of a
            // tournament, or two of the sensei's.
            std::map<std::pair<int32_t, int64_t>, std::vector<const BoutRecord*>> series;
            for (const BoutRecord& r : rows) {
                // Rounds count from 1 and series_bout from 0, so series_bout 2 belongs to round 3.
                // Arcade bouts have no series and share round 1.
                CurveCell& w = want[{policy, stage, stage < 0 ? 1 : r.series_bout + 1}];
                ++w.bouts;
                w.player_wins += r.winner == 1;
                if (stage >= 0) series[{r.fighter, r.bout_seed}].push_back(&r);
            }
            for (const auto& [key, bouts] : series) {
                int64_t wins = 0;
                for (const BoutRecord* b : bouts) wins += b->winner == 1;
                // The win goes to the round of the series' last bout, which is the number of bouts
                // played: a sensei challenge won 2 : 0 counts in round 2, one won 2 : 1 in round
                // 3.
                if (wins == (stage == 6 ? 2 : 3)) ++want[{policy, stage, static_cast<int32_t>(bouts.size())}].series_won;
            }
        }
    }
    int64_t won = 0;
    for (const CurveCell& x : cells) {
        SCOPED_TRACE(x.policy + " stage " + stage_name(x.stage) + " round " + std::to_string(x.round));
        // A cell without a bout in the sweeps is created empty by this lookup, so the curve must
        // hold zeros there.
        const CurveCell& w = want[{x.policy, x.stage, x.round}];
        EXPECT_EQ(x.bouts, w.bouts);
        EXPECT_EQ(x.player_wins, w.player_wins);
        EXPECT_EQ(x.series_won, w.series_won);
        won += x.series_won;
    }
    EXPECT_GT(won, 0);  // the skilled player wins series: the count is exercised
}

TEST(Curve, ASeriesIsWonByItsLastBout) {
    const auto bout = [](int32_t stage, int32_t k, int64_t winner, const char* end = "lead") {
        BoutRecord r;
        r.stage = stage, r.series_bout = k, r.winner = winner, r.end = end;
        return r;
    };
    const struct {
        const char* what;
        std::vector<BoutRecord> rows;
        int32_t round;  // where the won series is counted (0: none won)
    } cases[] = {
        {"tournament won", {bout(2, 0, 1), bout(2, 1, 1), bout(2, 2, 1)}, 3},
        {"final lost", {bout(2, 0, 1), bout(2, 1, 1), bout(2, 2, 2)}, 0},
        {"quarterfinal lost", {bout(2, 0, 2)}, 0},
        {"sensei 2 : 0", {bout(6, 0, 1), bout(6, 1, 1)}, 2},
        {"sensei 1 : 2 after a first win", {bout(6, 0, 1), bout(6, 1, 2), bout(6, 2, 2)}, 0},
        {"sensei 2 : 1 after a first loss", {bout(6, 0, 2), bout(6, 1, 1), bout(6, 2, 1)}, 3},
        {"unfinished", {bout(6, 0, 1), bout(6, 1, 1, "unfinished")}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BoutRecord> rows = c.rows;
        // Followed by a lost series, so the case's end is found by the next series' first bout.
        rows.push_back(bout(c.rows[0].stage, 0, 2));
        std::vector<CurveCell> cells = empty_curve({"p"});
        count_rows("p", rows, cells);
        for (const CurveCell& x : cells) {
            if (x.stage != c.rows[0].stage) continue;
            // Rounds start at 1, so a case with round 0 matches no cell and expects zero
            // throughout. The unfinished case has two bouts with winner 1, yet its end keeps the
            // series from being won.
            EXPECT_EQ(x.series_won, x.round == c.round ? 1 : 0) << x.round;
        }
    }
}

TEST(Curve, PolicyParametersSurviveTheListAndTheFiles) {
    const struct {
        const char* list;
        std::vector<std::string> policies;
    } cases[] = {
        {"idle", {"idle"}},
        {"idle,random,skilled", {"idle", "random", "skilled"}},
        {"skilled:reaction=18,error=0.15,random", {"skilled:reaction=18,error=0.15", "random"}},
        {"novice,skilled:mix=punches,error=0.1", {"novice", "skilled:mix=punches,error=0.1"}},
    };
    // Commas separate both policies and parameters: error=0.15 stays with the policy before it,
    // while random starts a new one.
    for (const auto& c : cases) EXPECT_EQ(split_policies(c.list), c.policies) << c.list;

    CurveParams p;
    // The comma in the first name and the quotes in the second would break a CSV field written
    // without quoting.
    p.policies = {"skilled:reaction=18,error=0.15", "say \"hi\""};
    std::vector<CurveCell> cells = empty_curve(p.policies);
    cells[3].bouts = 7, cells[3].player_wins = 5, cells[3].series_won = 2;
    std::vector<CurveCell> back;
    std::string error;
    ASSERT_TRUE(parse_curve_csv(curve_csv(cells), back, error)) << error;
    ASSERT_EQ(back.size(), cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(back[i].policy, cells[i].policy);
        EXPECT_EQ(back[i].bouts, cells[i].bouts);
        EXPECT_EQ(back[i].series_won, cells[i].series_won);
    }
    CurveParams q;
    ASSERT_TRUE(parse_curve_run_text(curve_run_text(p), q, error)) << error;
    EXPECT_EQ(q.policies, p.policies);
}

} // namespace
} // namespace Zelkor::Lab
