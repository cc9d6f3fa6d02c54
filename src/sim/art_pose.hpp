#pragma once
// The art frame each fighter shows and the art contact test on those frames.
#include <cstdint>

#include "data/art.hpp"
#include "sim/display.hpp"
#include "sim/match.hpp"

namespace Zelkor {

// t < 0: the fighter's own elapsed time.
ArtSelection art_selection(const Match& m, const DisplayCounters& d, bool is_player, double t);
// The same with the running technique's progress given (technique_progress of the fighter, or
// of the fighter at another time); read only while a technique runs and the fighter is up.
ArtSelection art_selection_at_progress(const Match& m, const DisplayCounters& d, bool is_player, double progress);

// Whether the striking point's path of this step touches the target's point; the session
// installs it as the Match's contact test.
bool art_contact_test(const Match& m, const DisplayCounters& d, bool is_player, int32_t move);
// Whether this strike may touch: the art contact test where the Match uses it; else it may.
inline bool contact_allows(const Match& m, const DisplayCounters& shown, bool is_player, int32_t move) {
    return !m.art_contact || art_contact_test(m, shown, is_player, move);
}

// The contact test's geometry on the frames it reads: the striker's frame one step back and
// now, and the defender's present frame (the designers' lab runs it on a candidate table).
bool art_contact_on_frames(const Match& m, bool is_player, int32_t move, const ArtFrame& prev,
                           const ArtFrame& cur, const ArtFrame& target);

} // namespace Zelkor
