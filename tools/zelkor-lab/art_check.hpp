#pragma once
// The art reach check: for every art slot, variant and technique, the distances at which the
// game's contact test connects over the technique's real window, against the distances the
// rules let the CPU strike from (closest stance to 95 % of its reach, with the CPU's reach and
// speed scales at each stage).
#include <string>
#include <utility>
#include <vector>

#include "data/art.hpp"

namespace Zelkor::Lab {

using ArtTable = std::vector<ArtFrame>;  // kArtRecords records in index order

ArtTable builtin_art_table();
// The CSV form of data/art_contact_frames.csv.
bool parse_art_csv(const std::string& text, ArtTable& table, std::string& error);

struct ArtRow {
    int slot;
    int variant;
    std::string technique;
    std::string stages;     // "arcade-5" or "6"
    double needed_lo, needed_hi;
    std::vector<std::pair<double, double>> covered;
    std::vector<std::pair<double, double>> gaps;  // within the needed range
};

struct ArtCheck {
    std::vector<ArtRow> rows;
    int gaps = 0;
};

ArtCheck check_art(const ArtTable& table);
std::string art_text(const ArtCheck& c);
std::string art_report(const ArtCheck& c);

} // namespace Zelkor::Lab
