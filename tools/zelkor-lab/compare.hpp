#pragma once
// Two sweeps side by side: per pair, the change of the player's win rate from A to B with a
// two-proportion z-test, as compare.csv and compare.html.
#include <string>

namespace Zelkor::Lab {

bool compare(const std::string& dir_a, const std::string& dir_b, const std::string& out, std::string& error);

} // namespace Zelkor::Lab
