#pragma once
// The art frame each fighter shows and the art contact test on those frames.
#include <algorithm>
#include <cmath>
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
// The variant less its stance term: fixed while the fighters and their sides are, so a caller
// that shows many frames of one bout may keep it.
int32_t art_variant_base(const Match& m, bool is_player);
// art_selection_on_base (below): art_selection_at_progress with that base given.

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

namespace art_detail {

// Frame numbers from doubles, NaN included, without undefined conversions.
inline int32_t clamp_frame(double v) {
    if (!(v >= 0.0)) return 0;
    if (v >= 15.0) return 15;
    return static_cast<int32_t>(v);
}

inline int32_t technique_action(const FighterState& f) {
    if (f.ground) return ArtGroundPunch;
    switch (f.attack) {
    case BodyPunch: return ArtBodyPunch;
    case FacePunch: return f.lead_hand ? ArtLeadFacePunch : ArtFacePunch;
    case BodyKick: return ArtBodyKick;
    case HeadKick: return ArtHeadKick;
    default: return ArtSweep;
    }
}

// floor(((walk * 0.99) * 4 / 36) * 4) taken modulo 16 into 0..15.
inline int32_t walk_frame(double walk) {
    const double n = std::floor(((walk * 0.99) * 4.0 / 36.0) * 4.0);
    if (!(n > -9.0e18 && n < 9.0e18)) return 0;  // NaN or beyond any ring: no cycle to show
    const int64_t m = static_cast<int64_t>(n) % 16;
    return static_cast<int32_t>(m < 0 ? m + 16 : m);
}

} // namespace art_detail

// Inline: the snapshot builds two selections in place every frame.
[[gnu::always_inline]] inline ArtSelection art_selection_on_base(const Match& m, const DisplayCounters& d, bool is_player,
                                                                 double p, int32_t variant_base) {
    using namespace art_detail;
    const FighterState& f = side(m, is_player);
    const int i = side_index(is_player);

    ArtSelection sel{};
    sel.variant = variant_base + (f.right_lead ? 1 : 0);

    if (f.down > 0.0) {
        if (f.getup_time > f.down) {
            sel.action = ArtGettingUp;
            sel.frame = clamp_frame((1.0 - f.down / f.getup_time) * 15.0);
        } else {
            sel.action = ArtLyingDown;
            sel.frame = 0;
        }
    } else if (f.active) {
        sel.action = technique_action(f);
        sel.frame = clamp_frame(p * 15.0);
    } else if (d.fight_ticks < d.hit_flash_until[i]) {
        sel.action = ArtHit;
        sel.frame = 0;
    } else if (f.guard != HeightNone) {
        sel.action = f.guard == HeightHead ? ArtGuardHead : ArtGuardBody;
        sel.frame = 0;
    } else if (d.fight_ticks < d.stance_switch_until[i]) {
        // Unsigned on purpose: a switch set far ahead wraps and clamps to the last frame.
        const uint64_t n = ((d.fight_ticks - d.stance_switch_until[i] + 15u) * 16u) / 15u;
        sel.action = ArtStanceSwitch;
        sel.frame = static_cast<int32_t>(std::min<uint64_t>(n, 15u));
    } else if (d.moved[i] && m.phase == PhaseFighting) {
        sel.action = ArtWalk;
        sel.frame = walk_frame(d.walk_distance[i]);
    } else {
        sel.action = ArtIdle;
        sel.frame = (d.fight_ticks % 60u) < 30u ? 0 : 8;
    }
    return sel;
}

} // namespace Zelkor
