#pragma once
// What the snapshot shows that moves only when the bout, the series or the mode does, kept
// ready to write: the session rebuilds it after every call that can change one of them (a
// set-up, a decided bout, a campaign command, a referee command, a loaded document, a restored
// state), so the snapshot writes it as it stands. Derived from the Match alone: it is neither
// saved nor hashed.
#include <array>
#include <cstdint>

#include "data/writer.hpp"
#include "host/snapshot_layout.hpp"
#include "sim/match.hpp"

namespace Zelkor {

struct SnapshotCache {
    static constexpr std::size_t kBracketWidth = SnapshotLayout::kBracket.size();
    // "bracket": the bouts' records row after row in the layout's order.
    std::array<Scalar, kBracketBouts * kBracketWidth> bracket;
    std::array<Scalar, 4> medalists;
    // The series' record, its run score left to each snapshot (the referee's calls move it).
    std::array<Scalar, SnapshotLayout::kSeries.size()> series;
    // Each side's art variant less its stance term (player, CPU).
    std::array<int32_t, 2> art_base;
};

// Fills `c` for the Match as it stands (in place: the session's own is rebuilt on a restore).
void build_snapshot_cache(SnapshotCache& c, const Match& m);
// Whether two caches hold the same values (the checking builds compare the kept one with a
// fresh one on every snapshot).
bool same_cache(const SnapshotCache& a, const SnapshotCache& b);

} // namespace Zelkor
