#pragma once
#include <cstdint>

#include "sim/display.hpp"

namespace Zelkor {

struct Match;

struct ArtPoint {
    double x;
    double y;
};
// 0 striking point, 1 head, 2 body, 3 front foot; art pixels, y down, x the way the art faces.
struct ArtFrame {
    ArtPoint p[4];
};
static_assert(sizeof(ArtFrame) == 64);

// The art's actions: which sequence of frames a fighter shows.
enum ArtAction : int32_t {
    ArtIdle = 0,
    ArtWalk = 1,
    ArtGuardHead = 2,
    ArtGuardBody = 3,
    ArtBodyPunch = 4,
    ArtFacePunch = 5,       // rear hand
    ArtBodyKick = 6,
    ArtHeadKick = 7,
    ArtSweep = 8,
    ArtGroundPunch = 9,
    ArtStanceSwitch = 10,
    ArtHit = 11,
    ArtLyingDown = 12,
    ArtGettingUp = 13,
    ArtVictory = 14,
    ArtLeadFacePunch = 15,  // lead hand
};

inline constexpr int kArtVariants = 52;
inline constexpr int kArtActions = 16;
static_assert(ArtLeadFacePunch + 1 == kArtActions);
inline constexpr int kArtFrames = 16;
inline constexpr int kArtRecords = kArtVariants * kArtActions * kArtFrames;  // 13 312

// Record (variant x 16 + action) x 16 + frame; the caller guarantees the ranges.
const ArtFrame& art_frame(int32_t variant, int32_t action, int32_t frame);

struct ArtSelection {
    int32_t variant;
    int32_t action;
    int32_t frame;
};
// t < 0: the fighter's own elapsed time.
ArtSelection art_selection(const Match& m, const DisplayCounters& d, bool is_player, double t);
// The same with the running technique's progress given (technique_progress of the fighter, or
// of the fighter at another time); read only while a technique runs and the fighter is up.
ArtSelection art_selection_at_progress(const Match& m, const DisplayCounters& d, bool is_player, double progress);

// Whether the striking point's path of this step touches the target's point; the session
// installs it as the Match's contact test.
bool art_contact_test(const Match& m, const DisplayCounters& d, bool is_player, int32_t move);

// The contact test's geometry on the frames it reads: the striker's frame one step back and
// now, and the defender's present frame (the designers' lab runs it on a candidate table).
bool art_contact_on_frames(const Match& m, bool is_player, int32_t move, const ArtFrame& prev,
                           const ArtFrame& cur, const ArtFrame& target);

} // namespace Zelkor
