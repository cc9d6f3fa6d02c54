#pragma once
// The art reach check: for every art slot, variant and technique, the distances at which the
// game's contact test connects over the technique's real window, against the distances the
// rules let each side strike from (closest stance to the whole reach; the CPU's with its reach
// and speed scales at each stage, the player's own fighters' at every stage).
#include <string>
#include <utility>
#include <vector>

#include "sim/art_pose.hpp"

namespace Zelkor::Lab {

using ArtTable = std::vector<ArtFrame>;  // kArtRecords records in index order

ArtTable builtin_art_table();
// The CSV form of data/art_contact_frames.csv.
bool parse_art_csv(const std::string& text, ArtTable& table, std::string& error);

struct ArtRow {
    int slot;
    int variant;
    std::string side;       // who strikes: "cpu" or "player"
    std::string technique;
    std::string stages;     // "arcade-5" or "6" for the CPU, "all" for the player
    double needed_lo, needed_hi;
    std::vector<std::pair<double, double>> covered;
    std::vector<std::pair<double, double>> gaps;  // within the needed range
};

// A technique the CPU throws from further than it reaches (a combination picked on a longer
// technique, a ground punch judged by the standing punches): the rules' reach test refuses it
// there, so no art can connect. Reported, not counted as a gap.
struct ReachShortfall {
    std::string technique;
    std::string stages;
    std::string picked_on;   // the technique whose reach it is thrown from
    double thrown_from = 0;  // ring units
    double reaches = 0;      // ring units
    int fighters = 0;        // fighters with that shortfall
};

struct ArtCheck {
    std::vector<ArtRow> rows;
    int gaps = 0;
    std::vector<ReachShortfall> shortfalls;
};

ArtCheck check_art(const ArtTable& table);
std::string art_text(const ArtCheck& c);
std::string art_report(const ArtCheck& c);

} // namespace Zelkor::Lab
