// compare: the statistics it marks changes with, and the runs it refuses or warns about.
#include <gtest/gtest.h>

#include <filesystem>

#include "compare.hpp"
#include "curve.hpp"
#include "sweep.hpp"
#include "lab_files.hpp"

namespace Zelkor::Lab {
namespace {

namespace fs = std::filesystem;

// Checks the statistics behind a comparison of two runs, then the comparison itself on output
// folders written to disk. A small helper plays a tiny sweep and writes its files, and the second
// test passes pairs of such folders to compare, moving from a refusal to a forced comparison, a
// seed warning and finally curves. Its steps share one scratch root, the warnings and the error
// text, so their order matters.
TEST(Compare, ZTestAndBenjaminiHochberg) {
    // The pooled rate is 120 / 200 = 0.6, its standard error sqrt(0.6 * 0.4 * 2 / 100) = 0.0693,
    // and z = 0.2 / 0.0693 = 2.887. The p value is two-sided.
    const ZTest t = z_test(50, 100, 70, 100);
    EXPECT_NEAR(t.change, 0.2, 1e-12);
    EXPECT_NEAR(t.z, 2.8868, 1e-4);
    EXPECT_NEAR(t.p, 0.00389, 1e-5);
    // Nothing to test: all won in both, or no bouts.
    for (const ZTest& none : {z_test(10, 10, 20, 20), z_test(0, 0, 3, 5)}) {
        EXPECT_EQ(none.z, 0.0);
        EXPECT_EQ(none.p, 1.0);
    }
    const struct {
        std::vector<double> p, q;
    } cases[] = {
        {{0.01, 0.04, 0.03, 0.005}, {0.02, 0.04, 0.04, 0.02}},
        {{0.9, 0.8}, {0.9, 0.9}},  // a later p caps an earlier q
        {{0.5, 1.0}, {1.0, 1.0}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        // Results keep the input's order, not the sorted one. In the first case 0.005 has rank 1
        // of 4 and gives 0.005 * 4 / 1 = 0.02, while 0.01 at rank 2 gives 0.01 * 4 / 2 = 0.02.
        const std::vector<double> q = bh_adjusted(c.p);
        ASSERT_EQ(q.size(), c.q.size());
        for (size_t i = 0; i < q.size(); ++i) EXPECT_NEAR(q[i], c.q[i], 1e-12) << i;
    }
}

fs::path sweep_dir(const fs::path& root, const std::string& name, const std::string& policy, uint64_t seed) {
    SweepParams p;
    p.policy = policy;
    p.stage = -1;
    p.bouts = 2;
    p.seed = seed;
    p.fighters = {10};
    p.opponents = {11, 12};
    BoutSetup setup;
    setup.policy = policy;
    std::string error;
    const fs::path d = root / name;
    EXPECT_TRUE(write_outputs(d.string(), p, all_units(p).size(), run_sweep(p, setup), setup, 0, error)) << error;
    return d;
}

TEST(Compare, RefusesRunsThatDifferBeyondTheirDocuments) {
    const fs::path root = LabTest::fresh_dir("compare-test");
    const fs::path a = sweep_dir(root, "a", "skilled", 1), b = sweep_dir(root, "b", "random", 1),
                   c = sweep_dir(root, "c", "skilled", 2);
    std::vector<std::string> warnings;
    std::string error;
    EXPECT_FALSE(compare(a.string(), b.string(), (root / "ab").string(), false, warnings, error));
    EXPECT_NE(error.find("policy (skilled against random)"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(root / "ab"));

    error.clear();
    // The flag turns the refusal into a warning, which must also reach the page, so a reader of
    // the report alone still sees it.
    EXPECT_TRUE(compare(a.string(), b.string(), (root / "ab").string(), true, warnings, error)) << error;
    ASSERT_EQ(warnings.size(), 1u);
    std::string page;
    ASSERT_TRUE(read_file((root / "ab" / "compare.html").string(), page));
    EXPECT_NE(page.find("Warning: the runs differ"), std::string::npos);

    // Another seed is compared, with a word on what it costs.
    warnings.clear();
    EXPECT_TRUE(compare(a.string(), c.string(), (root / "ac").string(), false, warnings, error)) << error;
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("seeds differ"), std::string::npos);

    // A curve is not a sweep.
    CurveParams k;
    k.policies = {"idle"};
    std::vector<CurveCell> cells = empty_curve(k.policies);
    cells[0].bouts = 4;
    ASSERT_TRUE(write_curve((root / "k").string(), k, cells, error)) << error;
    // The flag is set here too: it lets differing sweeps through, but not two different kinds of
    // run.
    EXPECT_FALSE(compare(a.string(), (root / "k").string(), (root / "ak").string(), true, warnings, error));
    EXPECT_NE(error.find("a curve can only be compared with a curve"), std::string::npos) << error;

    // Two curves: one row per cell both played.
    cells[1].bouts = 3, cells[1].player_wins = 1;
    // Only this second curve has bouts in cells[1], so that cell must drop out, while cells[0],
    // with 4 bouts in both, stays.
    ASSERT_TRUE(write_curve((root / "k2").string(), k, cells, error)) << error;
    warnings.clear();
    ASSERT_TRUE(compare((root / "k").string(), (root / "k2").string(), (root / "kk").string(), false, warnings, error))
        << error;
    std::string csv;
    ASSERT_TRUE(read_file((root / "kk" / "compare.csv").string(), csv));
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 2) << csv;  // the header and the arcade
    EXPECT_TRUE(warnings.empty());
}

} // namespace
} // namespace Zelkor::Lab
