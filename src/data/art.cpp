/*
 * Turns an included list of numbers into the table that art_frame reads, all at compile time: a
 * list of the wrong length or order stops the build before the points are packed.
 */
#include "data/art.hpp"

#include <array>
#include <cstddef>


namespace Zelkor {
namespace {

// Eleven numbers per record: variant, action, frame, then the four points.
constexpr int kCsvColumns = 11;
constexpr double kRaw[] = {
#include "data/art_contact_frames.inc"
};
static_assert(sizeof(kRaw) / sizeof(kRaw[0]) == static_cast<std::size_t>(kArtRecords) * kCsvColumns,
              "the art CSV must hold exactly one record per variant, action and frame");

constexpr bool csv_in_index_order() {
    for (int i = 0; i < kArtRecords; ++i) {
        const double* r = kRaw + i * kCsvColumns;
        // Record 275 must start with 1, 1, 3: 275 / 256 is 1, 275 / 16 % 16 is 1 and 275 % 16 is
        // 3.
        if (r[0] != i / (kArtActions * kArtFrames) || r[1] != (i / kArtFrames) % kArtActions ||
            r[2] != i % kArtFrames)
            return false;
    }
    return true;
}
static_assert(csv_in_index_order(), "the art CSV records must be in index order");

constexpr std::array<ArtFrame, kArtRecords> build_table() {
    std::array<ArtFrame, kArtRecords> t{};
    for (int i = 0; i < kArtRecords; ++i) {
        // Past the three index columns, eight numbers remain as x, y pairs.
        const double* r = kRaw + i * kCsvColumns + 3;
        for (int k = 0; k < 4; ++k) t[i].p[k] = ArtPoint{r[2 * k], r[2 * k + 1]};
    }
    return t;
}

} // namespace

constinit const std::array<ArtFrame, kArtRecords> kArtTable = build_table();

} // namespace Zelkor
