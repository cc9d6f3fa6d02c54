#pragma once
#include <array>
#include <cstddef>
#include <cstdint>


namespace Zelkor {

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

// One frame of the table.
struct ArtSelection {
    int32_t variant;
    int32_t action;
    int32_t frame;
};
inline constexpr bool in_table(const ArtSelection& s) {
    return s.variant >= 0 && s.variant < kArtVariants && s.action >= 0 && s.action < kArtActions &&
           s.frame >= 0 && s.frame < kArtFrames;
}

// Record (variant x 16 + action) x 16 + frame, from data/art_contact_frames.csv.
extern const std::array<ArtFrame, kArtRecords> kArtTable;
inline constexpr ArtFrame kNoArtFrame{};

// Inline: the contact test reads three frames a call. A frame of zeros off the table.
inline const ArtFrame& art_frame(int32_t variant, int32_t action, int32_t frame) {
    if (!in_table(ArtSelection{variant, action, frame})) return kNoArtFrame;
    return kArtTable[static_cast<std::size_t>((variant * kArtActions + action) * kArtFrames + frame)];
}

} // namespace Zelkor
