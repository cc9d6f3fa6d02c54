#pragma once
#include <cstdint>

namespace Zelkor {

class GameSession;

struct ArtPoint {
    double x;
    double y;
};
// 0 striking point, 1 head, 2 body, 3 front foot; art pixels, y down, x the way the art faces.
struct ArtFrame {
    ArtPoint p[4];
};
static_assert(sizeof(ArtFrame) == 64);

inline constexpr int kArtVariants = 52;
inline constexpr int kArtActions = 16;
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
ArtSelection art_selection(const GameSession& s, bool is_player, double t);

// The callable a session installs as the Match's contact test (ctx = the GameSession).
bool art_contact_test(const GameSession& s, bool is_player, int32_t move);

struct Match;
// The contact test's geometry on the frames it reads: the striker's frame one step back and
// now, and the defender's present frame (the designers' lab runs it on a candidate table).
bool art_contact_on_frames(const Match& m, bool is_player, int32_t move, const ArtFrame& prev,
                           const ArtFrame& cur, const ArtFrame& target);

} // namespace Zelkor
