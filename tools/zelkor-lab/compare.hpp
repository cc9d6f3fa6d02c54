#pragma once
// Two runs side by side: two sweeps per pair, or two curves per stage and bout of the series,
// the change of the player's win rate from A to B with a two-proportion z-test, corrected for
// testing many cells at once, and the pooled change over all of them.
#include <cstdint>
#include <string>
#include <vector>

namespace Zelkor::Lab {

// The two-proportion z-test (pooled) of wins_b/n_b against wins_a/n_a; z 0 and p 1 when there
// is no difference to test (no bouts, or every bout won or lost in both).
struct ZTest {
    double change = 0, z = 0, p = 1;
};
ZTest z_test(int64_t wins_a, int64_t n_a, int64_t wins_b, int64_t n_b);

// Benjamini-Hochberg adjusted p-values (q-values), in the order given.
std::vector<double> bh_adjusted(const std::vector<double>& p);

// `force`: compare runs whose parameters (other than their documents and seed) differ, with a
// warning on the page and on standard error, instead of refusing them.
// What compare writes into its folder.
inline std::vector<std::string> compare_outputs() { return {"compare.csv", "compare-series.csv", "compare.html"}; }

bool compare(const std::string& dir_a, const std::string& dir_b, const std::string& out, bool force,
             std::vector<std::string>& warnings, std::string& error);

} // namespace Zelkor::Lab
