/*
 * Sweeps the distance between two fighters and finds where a strike's art makes contact, then
 * compares that with the distances the rules allow. check_art starts one thread per art slot with
 * its own Checker; run walks the distances, connects_all tries one distance against the defenders
 * and poses, and connects advances the strike's clock step by step. A Checker reuses one game
 * session, so place has to set the match up again before each connects. The rows then go to
 * art_text or art_report, while reach_shortfalls works from the bout timings alone and needs no
 * art table.
 */
#include "art_check.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <span>
#include <sstream>
#include <thread>

#include "bout.hpp"
#include "data/roster.hpp"
#include "data/timing.hpp"
#include "host/session.hpp"
#include "report.hpp"
#include "sim/match.hpp"
#include "sim/technique.hpp"
#include "sweep.hpp"

namespace Zelkor::Lab {
namespace {

constexpr double kDt = 1.0 / 60.0;
// Step of the distance sweep, so a hole in the art narrower than half a ring unit can fall between
// two samples and go unreported.
constexpr double kStepRu = 0.5;

// `picked_on`: the techniques whose pick makes the CPU throw this one, so it throws it from as
// far as their reach: itself, and a combination picked on a punch (lead head punch, then rear)
// or a kick (body kick, then head kick); against a downed player, either standing punch.
struct Technique {
    const char* name;
    // The ground punch keeps a standing move here, since that is what the fighter's attack is set
    // to; its timing and reach are looked up under GroundPunch instead.
    int32_t move;
    // Tells the two head punches apart, as both are FacePunch.
    bool lead_hand;
    bool ground;
    std::array<int32_t, 2> picked_on;
};
constexpr Technique kTechniqueList[] = {
    {"body_punch", BodyPunch, false, false, {BodyPunch, BodyPunch}},
    {"head_punch_lead", FacePunch, true, false, {BodyPunch, FacePunch}},
    {"head_punch_rear", FacePunch, false, false, {BodyPunch, FacePunch}},
    {"body_kick", BodyKick, false, false, {BodyKick, HeadKick}},
    {"head_kick", HeadKick, false, false, {BodyKick, HeadKick}},
    {"sweep", Sweep, false, false, {Sweep, Sweep}},
    {"ground_punch", BodyPunch, false, true, {BodyPunch, FacePunch}},
};

// The furthest distance (ring units) at which the rules' reach test lets `reach_cm` strike,
// with the fighters placed as the check places them (the striker `d` beyond the player's mark).
double furthest(double reach_cm) {
    // The division alone is not enough: adding the mark and subtracting it again rounds, and can
    // leave a distance a hair over the reach, which the reach test would refuse. Stepping down one
    // representable double at a time ends on a value that passes.
    double d = reach_cm / kCmPerRingUnit;
    while (reach_cm < ((kPlayerMark + d) - kPlayerMark) * kCmPerRingUnit) d = std::nextafter(d, 0.0);
    return d;
}

// Multipliers on the base timing row: phase times are divided by speed and the reach is multiplied
// by reach. At 2.0 and 2.0 a 0.30 s preparation lasts 0.15 s and a 90 cm reach becomes 180 cm.
// stages is only the label shown in the results.
struct Scales {
    const char* stages;
    double speed, reach;
};

// The CPU strikes at the fighters the player chooses; the player meets every art slot's figure.
// Each defender stands at both idle breaths and in both stances (lies, for the ground punch).
std::span<const int32_t> defenders(bool player_strikes) {
    if (player_strikes) return kArtSlots;
    return kPlayable;
}

// Holds one session that run keeps overwriting, so a Checker must not be shared between threads.
class Checker {
public:
    // Keeps a reference, so the table must outlive the Checker.
    explicit Checker(const ArtTable& t) : table_(t) {}

    // Tests one case over a list of distances and folds the yes/no answers into covered ranges and
    // gaps. At least one fighter must match the slot, and be playable when the player strikes, or
    // striker stays -1; check_art asks for the player's side only where the slot's own fighter is
    // playable.
    ArtRow run(int slot, int variant, const Technique& tech, const Scales& sc, bool player_strikes) {
        ArtRow row{slot, variant, player_strikes ? "player" : "cpu", tech.name, sc.stages, 0, 0, {}, {}};
        // The slot's fighters on the striking side: the one with the longest reach sets how far
        // the art must go.
        int32_t striker = -1;
        double reach = 0;
        Match& m = s_.match();
        for (int32_t f = 0; f < kFighterCount; ++f) {
            if (art_slot(f) != slot || (player_strikes && !is_playable(f))) continue;
            const double r = bout_timing(m, f, tech.ground ? GroundPunch : tech.move).maximumReachCm;
            // On equal reach the first fighter stays, so the choice does not depend on anything
            // but the fighter order.
            if (striker < 0 || r > reach) reach = r, striker = f;
        }
        const TimingRow timing = bout_timing(m, striker, tech.ground ? GroundPunch : tech.move);
        // min_gap reads the match, so a pair of fighters has to be in place before it is called.
        place(variant, striker, defenders(player_strikes)[0], 0, false, tech, player_strikes);
        // Both sides strike from anywhere the rules' reach test passes: the CPU picks among the
        // techniques whose whole reach covers the distance, and the player may press at any.
        const double lo = min_gap(m);
        const double hi = furthest(reach * sc.reach);
        row.needed_lo = lo;
        row.needed_hi = hi;
        // Every half ring unit from the closest stance, the needed range's far end itself, and
        // on a little past the reach; then one step beyond that closes the last interval.
        std::vector<double> ds;
        // With lo 10.0 and hi 24.2 the samples run 10.0, 10.5 and so on to 24.0, then 24.2 itself,
        // then 24.7 and 25.2, as the limit is 25.41. Pushing hi by itself means the far end is
        // tested even when it is off the half-unit grid, and that the list is not empty when lo is
        // at or past hi.
        for (double d = lo; d < row.needed_hi; d += kStepRu) ds.push_back(d);
        ds.push_back(row.needed_hi);
        for (double d = ds.back() + kStepRu; d <= hi * 1.05; d += kStepRu) ds.push_back(d);
        bool in = false, gap = false;
        double start = 0, last_ok = 0, gap_start = 0, last_needed = 0;
        // Samples 3.0 ok, 3.5 and 4.0 failing, 4.2 ok give the covered range 3.0-3.0, the gap
        // 3.5-4.0 and a new range from 4.2. Ends are sampled distances, not interpolated ones, so
        // a single sample gives a range of zero width. The extra pass at ds.size() counts as
        // neither ok nor needed, which closes whatever is still open.
        for (size_t i = 0; i <= ds.size(); ++i) {
            const bool end = i == ds.size();
            const double d = end ? 0.0 : ds[i];
            const bool ok = !end && connects_all(variant, striker, tech, timing, sc, d, player_strikes);
            if (ok && !in) in = true, start = d;
            if (!ok && in) in = false, row.covered.push_back({start, last_ok});
            if (ok) last_ok = d;
            const bool needed = !end && d <= row.needed_hi;
            if (needed && !ok && !gap) gap = true, gap_start = d;
            // Must come before last_needed is updated: it closes the gap on the last failing
            // sample, not on the one that ended it. Failures past needed_hi end a gap but do not
            // start or extend one.
            if (gap && (ok || !needed)) gap = false, row.gaps.push_back({gap_start, last_needed});
            if (needed && !ok) last_needed = d;
        }
        return row;
    }

private:
    // Rebuilds the match for one striker, defender and pose. Both fighter states are replaced, so
    // positions, scales and the strike's clock are lost and connects has to fill them in
    // afterwards.
    void place(int variant, int32_t striker, int32_t defender, uint64_t ticks, bool defender_lead, const Technique& t,
               bool player_strikes) {
        Match& m = s_.match();
        m.phase = PhaseFighting;
        // The two low bits of the variant choose the look: bit 1 set is Ao, bit 0 set is right
        // lead. For variant 6 with the CPU striking, the Aka test is false and so is
        // player_strikes; they are equal, so the player becomes Aka and the CPU shows Ao.
        m.mode = Mode::Arcade;
        // The striker shows this variant: Aka when it is one of the Aka pair.
        m.player_aka = ((variant & 2) == 0) == player_strikes;
        m.fighter = player_strikes ? striker : defender;
        m.opponent = player_strikes ? defender : striker;
        m.player = FighterState{};
        m.cpu = FighterState{};
        FighterState& a = side(m, player_strikes);
        FighterState& d = other(m, player_strikes);
        a.right_lead = (variant & 1) != 0;
        d.right_lead = defender_lead;
        a.attack = static_cast<Move>(t.move);
        a.lead_hand = t.lead_hand;
        a.ground = t.ground;
        if (t.ground) {
            d.getup_time = 1.25;
            d.down = 2.15;
        }
        // The pose is chosen from the display state too, so the tick count is set and the timers
        // and movement are cleared, or one case could colour the next.
        s_.display.fight_ticks = ticks;
        s_.display.hit_flash_until = {};
        s_.display.stance_switch_until = {};
        s_.display.moved = {};
        s_.display.walk_distance = {};
    }

    // Index order is variant, then action, then frame. With 16 actions of 16 frames, variant 5,
    // action 3, frame 7 is record 5 * 256 + 3 * 16 + 7 = 1335, the same layout that
    // builtin_art_table and parse_art_csv write out as 256 and 16.
    const ArtFrame& frame(const ArtSelection& a) const {
        return table_[static_cast<size_t>((a.variant * kArtActions + a.action) * kArtFrames + a.frame)];
    }

    // A distance counts as connecting only if no tried combination misses, so one defender in one
    // pose is enough to open a gap. It stops at the first miss.
    bool connects_all(int variant, int32_t striker, const Technique& t, const TimingRow& row, const Scales& sc,
                      double distance, bool player_strikes) {
        for (int32_t defender : defenders(player_strikes))
            for (uint64_t ticks : {uint64_t{0}, uint64_t{30}})
                for (bool lead : {false, true}) {
                    place(variant, striker, defender, ticks, lead, t, player_strikes);
                    if (!connects(row, sc, distance, player_strikes)) return false;
                    if (t.ground) break;  // a lying defender shows no idle breath
                }
        return true;
    }

    // The striker's contact window at dt = 1/60, as the step runs it (the player's with its
    // grace), with the rules' reach test.
    bool connects(const TimingRow& row, const Scales& sc, double distance, bool player_strikes) {
        Match& m = s_.match();
        FighterState& a = side(m, player_strikes);
        // The player stands on the mark and the CPU beyond it whichever side strikes, matching the
        // placement furthest assumes.
        m.player.x = kPlayerMark;
        m.cpu.x = kPlayerMark + distance;
        a.speed_scale = sc.speed;
        a.reach_scale = sc.reach;
        a.prep = row.preparation / sc.speed;
        a.exec = row.execution / sc.speed;
        a.recovery = row.recovery / sc.speed;
        a.reach = row.maximumReachCm;
        a.active = true;
        a.resolved = false;
        a.elapsed = 0.0;
        const double total = a.prep + a.exec + a.recovery;
        // The last step is clipped to the total, so elapsed reaches the end exactly and the loop
        // finishes.
        while (a.elapsed < total) {
            a.elapsed = std::min(a.elapsed + kDt, total);
            if (a.elapsed < a.prep) continue;
            // Nobody moves during the strike, so once the preparation is over a failed reach test
            // will not recover, and a closed window ends the attempt.
            if (!in_contact_window(a, player_strikes) || !reaches(m, a)) return false;
            // The contact test takes the striker's frame now and one tick earlier, the latter held
            // at zero so it does not ask for a time before the strike began. The defender has no
            // strike running and passes -1.0 instead of an elapsed time.
            const ArtSelection cur = art_selection(m, s_.display, player_strikes, a.elapsed);
            const ArtSelection prev = art_selection(m, s_.display, player_strikes, std::max(a.elapsed - kDt, 0.0));
            const ArtSelection tgt = art_selection(m, s_.display, !player_strikes, -1.0);
            if (art_contact_on_frames(m, player_strikes, a.attack, frame(prev), frame(cur), frame(tgt))) return true;
        }
        return false;
    }

    const ArtTable& table_;
    GameSession s_;
};

// Ranges {3, 4.5} and {6, 6} read "3.0-4.5, 6.0-6.0".
std::string range_text(const std::vector<std::pair<double, double>>& v) {
    if (v.empty()) return "none";
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + fixed(v[i].first, 1) + "-" + fixed(v[i].second, 1);
    return s;
}

// Uses the low two bits only, so 6 reads "6 (Ao, left lead)" in whichever slot it falls.
std::string variant_text(int v) {
    return std::to_string(v) + " (" + ((v & 2) ? "Ao" : "Aka") + ", " + ((v & 1) ? "right" : "left") + " lead)";
}

std::string shortfall_text(const ReachShortfall& r) {
    return "SHORT cpu " + r.technique + " at stage " + r.stages + ": thrown from up to " + fixed(r.thrown_from, 1) +
           " ring units (picked on " + r.picked_on + "), reaches " + fixed(r.reaches, 1) + " (" +
           std::to_string(r.fighters) + (r.fighters == 1 ? " fighter)" : " fighters)");
}

std::string slot_name(int slot) {
    const int32_t f = kArtSlots[static_cast<size_t>(slot)];
    return "slot " + std::to_string(slot) + " (" + roster_row(f).name + ")";
}

} // namespace

// Splits the index back into variant, action and frame, so the order matches Checker::frame.
ArtTable builtin_art_table() {
    ArtTable t;
    t.reserve(kArtRecords);
    for (int i = 0; i < kArtRecords; ++i) t.push_back(art_frame(i / 256, (i / 16) % 16, i % 16));
    return t;
}

// Accepts a table only when it is complete and in index order. Records are collected apart and
// moved into table at the very end, so a failure leaves the caller's table as it was and only sets
// error.
bool parse_art_csv(const std::string& text, ArtTable& table, std::string& error) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line.rfind("variant,action,frame,x0,y0", 0) != 0) {
        error = "the first line is not the art table's header";
        return false;
    }
    ArtTable t;
    t.reserve(kArtRecords);
    while (std::getline(in, line)) {
        // Lets files with CRLF line ends through, since getline leaves the carriage return in
        // place.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        double v[11];
        size_t pos = 0;
        bool ok = true;
        for (int k = 0; k < 11 && ok; ++k) {
            // The last field runs to the end of the line. A twelfth column therefore lands inside
            // it, number parsing stops at the comma, and the line is refused. Spaces before a
            // comma fail in the same way.
            const size_t stop = k < 10 ? line.find(',', pos) : line.size();
            ok = stop != std::string::npos &&
                 std::from_chars(line.data() + pos, line.data() + stop, v[k]).ptr == line.data() + stop;
            pos = stop + 1;
        }
        const int i = static_cast<int>(t.size());
        // The first three columns must repeat the position the record is about to take, so a
        // missing, doubled or swapped record is caught where it happens.
        if (!ok || pos != line.size() + 1 || v[0] != i / 256 || v[1] != (i / 16) % 16 || v[2] != i % 16) {
            error = "line " + std::to_string(i + 2) + " is not record " + std::to_string(i) + " in index order";
            return false;
        }
        ArtFrame f{};
        // Columns 3 to 10 are four x, y pairs: point 0 is in columns 3 and 4, point 3 in 9 and 10.
        for (int k = 0; k < 4; ++k) f.p[k] = ArtPoint{v[3 + 2 * k], v[4 + 2 * k]};
        t.push_back(f);
        // One record too many is enough to fail the size check below, so the rest is not read.
        if (t.size() > static_cast<size_t>(kArtRecords)) break;
    }
    if (t.size() != static_cast<size_t>(kArtRecords)) {
        error = "holds " + std::to_string(t.size()) + " records, not " + std::to_string(kArtRecords);
        return false;
    }
    table = std::move(t);
    return true;
}

// Compares each technique's own reach with the reaches of the techniques it is picked on, fighter
// by fighter. One entry stands for all the fighters affected at that stage: it shows the largest
// shortfall and counts the rest.
std::vector<ReachShortfall> reach_shortfalls() {
    std::vector<ReachShortfall> out;
    GameSession session;
    const Match& m = session.match();
    for (const Technique& t : kTechniqueList)
        for (const double scale : {1.0, 2.0}) {
            ReachShortfall s{t.name, scale == 1.0 ? "arcade-5" : "6", "", 0, 0, 0};
            // Only the Sensei fights at the sensei stage, with twice the reach.
            for (int32_t f = 0; f < (scale == 1.0 ? kFighterCount : 1); ++f) {
                const double reach = bout_timing(m, f, t.ground ? GroundPunch : t.move).maximumReachCm * scale;
                int32_t widest = -1;
                double from = reach;
                for (const int32_t pick : t.picked_on) {
                    const double r = bout_timing(m, f, pick).maximumReachCm * scale;
                    // Strictly greater, so a technique picked on itself yields nothing. A reach of
                    // 90 cm with picks of 100 and 110 cm ends with from at 110 and a shortfall of
                    // 20 cm.
                    if (r > from) from = r, widest = pick;
                }
                if (widest < 0) continue;
                ++s.fighters;
                // The stored distances are in ring units and from and reach in centimetres, hence
                // the conversion. Both start at zero, so the first fighter with a shortfall fills
                // the entry.
                if (from - reach > (s.thrown_from - s.reaches) * kCmPerRingUnit) {
                    s.picked_on = kTechniqueNames[widest];
                    s.thrown_from = from / kCmPerRingUnit;
                    s.reaches = reach / kCmPerRingUnit;
                }
            }
            if (s.fighters > 0) out.push_back(s);
        }
    return out;
}

// Each thread writes only to its own element of per_slot, which has its full size before the first
// thread starts, so no lock is needed. The table is shared but only read.
ArtCheck check_art(const ArtTable& table) {
    std::vector<std::vector<ArtRow>> per_slot(kArtSlots.size());
    std::vector<std::thread> pool;
    for (size_t slot = 0; slot < kArtSlots.size(); ++slot)
        pool.emplace_back([&, slot] {
            Checker c(table);
            std::vector<Scales> scales = {{"arcade-5", 1.0, 1.0}};
            // Only the Sensei fights at the sensei stage, with twice the reach and speed.
            if (kArtSlots[slot] == 0) scales.push_back({"6", 2.0, 2.0});
            // The player's own fighters strike with the base reach and speed at every stage.
            const bool playable = is_playable(kArtSlots[slot]);
            for (int v = 0; v < 4; ++v)
                for (const Technique& t : kTechniqueList) {
                    const int variant = static_cast<int>(slot) * 4 + v;
                    for (const Scales& sc : scales)
                        per_slot[slot].push_back(c.run(static_cast<int>(slot), variant, t, sc, false));
                    if (playable) per_slot[slot].push_back(c.run(static_cast<int>(slot), variant, t, {"all", 1.0, 1.0}, true));
                }
        });
    // The threads hold references to locals of this function, so they must end before per_slot is
    // read or the function returns.
    for (std::thread& t : pool) t.join();
    ArtCheck out;
    out.shortfalls = reach_shortfalls();
    // Merging in slot order keeps the output the same however the threads were scheduled.
    for (auto& rows : per_slot)
        for (ArtRow& r : rows) {
            out.gaps += static_cast<int>(r.gaps.size());
            out.rows.push_back(std::move(r));
        }
    return out;
}

// Cases without a gap appear only in the closing count, so a run with no gaps and no shortfalls is
// a single line.
std::string art_text(const ArtCheck& c) {
    std::string s;
    for (const ArtRow& r : c.rows) {
        if (r.gaps.empty()) continue;
        s += "GAP " + slot_name(r.slot) + " variant " + variant_text(r.variant) + " " + r.side + " " + r.technique +
             " at stage " +
             r.stages + ": needs " + fixed(r.needed_lo, 1) + "-" + fixed(r.needed_hi, 1) + ", connects " +
             range_text(r.covered) + ", misses " + range_text(r.gaps) + " ring units\n";
    }
    for (const ReachShortfall& r : c.shortfalls) s += shortfall_text(r) + "\n";
    s += std::to_string(c.rows.size()) + " slot/variant/technique/stage cases checked, " + std::to_string(c.gaps) +
         (c.gaps == 1 ? " gap" : " gaps") + "; " + std::to_string(c.shortfalls.size()) +
         " techniques the CPU throws from beyond their reach\n";
    return s;
}

std::string art_report(const ArtCheck& c) {
    std::string body =
        "<p>For each art slot: every variant and technique as the CPU's strike, and for the player's own fighters as "
        "the player's strike, the distances (ring units) at which the contact test connects over the technique's "
        "window against every fighter the striker meets, standing (lying, for the ground punch) (green), the "
        "distances the rules let it strike from (outlined: closest stance to the whole reach, with the CPU's reach "
        "and speed scales at each stage) and every gap between them (red).</p>\n";
    body += "<p id=\"summary\" data-gaps=\"" + std::to_string(c.gaps) + "\">" + std::to_string(c.rows.size()) +
            " cases, " + std::to_string(c.gaps) + " gaps.</p>\n";
    if (!c.shortfalls.empty()) {
        body += "<p>The rules make the CPU throw these from beyond their reach, where they miss whatever the art "
                "draws:</p>\n<ul id=\"shortfalls\">\n";
        for (const ReachShortfall& r : c.shortfalls) body += "<li>" + escape(shortfall_text(r)) + "</li>\n";
        body += "</ul>\n";
    }
    // Each slot gets one chart with a common scale, 5 percent past its longest needed reach, the
    // same margin the sweep samples. A row with doubled reach therefore stretches the scale for
    // the whole slot.
    for (size_t slot = 0; slot < kArtSlots.size(); ++slot) {
        std::vector<RangeRow> rows;
        double max = 0;
        for (const ArtRow& r : c.rows) {
            if (r.slot != static_cast<int>(slot)) continue;
            max = std::max(max, r.needed_hi * 1.05);
            rows.push_back({"v" + std::to_string(r.variant) + ((r.variant & 2) ? " Ao" : " Aka") +
                                ((r.variant & 1) ? " R " : " L ") + r.side + " " + r.technique + " st." + r.stages,
                            r.covered, {r.needed_lo, r.needed_hi}, r.gaps,
                            "data-variant=\"" + std::to_string(r.variant) + "\" data-side=\"" + r.side +
                                "\" data-technique=\"" + r.technique +
                                "\" data-stages=\"" + r.stages + "\" data-needed=\"" + fixed(r.needed_lo, 1) + "-" +
                                fixed(r.needed_hi, 1) + "\""});
        }
        body += range_chart("slot-" + std::to_string(slot), slot_name(static_cast<int>(slot)), rows, max);
    }
    return page("zelkor-lab art reach check", body);
}

} // namespace Zelkor::Lab
