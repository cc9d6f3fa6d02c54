// The digest and the copy cover every field of the session and its Match: each field is
// perturbed on its own and must change the digest, and a copy must carry it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host/session.hpp"
#include "support/state_fields.hpp"

namespace Zelkor {
namespace {

using testing::first_difference;
using testing::for_each_state_leaf;

template <class T>
void perturb(T& v) {
    if constexpr (std::is_same_v<T, bool>) v = !v;
    // The other table of static storage (a loaded one needs its rows beside the record).
    else if constexpr (std::is_same_v<T, TimingTableId>) v = v == TimingTableId::BuiltIn ? TimingTableId::Default : TimingTableId::BuiltIn;
    else if constexpr (std::is_enum_v<T>) v = static_cast<T>(static_cast<std::underlying_type_t<T>>(v) + 1);
    else if constexpr (std::is_floating_point_v<T>) v += 0.25;
    else if constexpr (std::is_integral_v<T>) v = static_cast<T>(v + 1);
    else if constexpr (std::is_same_v<T, ShortText>) v += "x";
    else if constexpr (is_list_v<T>) v.emplace_back();
}

// A session with something in every container, so that each item's fields are walked too.
GameSession filled_session() {
    GameSession s;
    for (int32_t id = 0; id < kFighterCount; ++id) s.staged_bout_stats.set(id, BoutStats{1, 2, 3, 4, 5, 6});
    s.match().bout_stats = s.staged_bout_stats;
    s.match().rulings.push_back(Ruling{true, HeadKick, 3, false, false});
    s.events.push_back(SimEvent{});
    return s;
}

TEST(StateDigest, EveryFieldChangesTheDigestAndTravelsWithACopy) {
    const GameSession base = filled_session();
    std::vector<std::string> paths;
    for_each_state_leaf(base, [&](const std::string& path, const auto&) { paths.push_back(path); });
    ASSERT_GT(paths.size(), 100u);

    std::set<std::string> unhashed;
    for (std::size_t k = 0; k < paths.size(); ++k) {
        GameSession changed = base;
        std::size_t i = 0;
        for_each_state_leaf(changed, [&](const std::string&, auto& v) {
            if (i++ == k) perturb(v);
        });
        if (changed.digest() == base.digest()) {
            unhashed.insert(paths[k]);
            continue;
        }
        const GameSession copy = changed;
        ASSERT_EQ(copy.digest(), changed.digest())
            << paths[k] << " is lost by the copy: " << first_difference(copy, changed);
    }
    EXPECT_EQ(unhashed, std::set<std::string>{});
}

TEST(StateDigest, FirstDifferenceNamesTheField) {
    const GameSession a = filled_session();
    GameSession b = a;
    EXPECT_EQ(first_difference(a, b), "");
    b.match().cpu.stamina = 12.5;
    b.display.moved[1] = true;
    EXPECT_EQ(first_difference(a, b), "display.moved[1]: 0 vs 1");
    b.display.moved[1] = false;
    EXPECT_EQ(first_difference(a, b).rfind("match.cpu.stamina: ", 0), 0u) << first_difference(a, b);
}

} // namespace
} // namespace Zelkor
