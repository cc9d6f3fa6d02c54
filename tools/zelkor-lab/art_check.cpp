/*
 * Finds the distances at which a CPU strike connects under a given art table and lists where it
 * misses within the range it ought to cover. A table comes from the built-in frames or from a
 * parsed CSV. check_art gives each art slot its own thread and Checker, which stages every
 * variant, technique and stage scale in a private match and steps the contact window at a series
 * of distances. The resulting rows hold covered ranges and gaps, which art_text prints as lines
 * and art_report draws as charts.
 */
#include "art_check.hpp"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <thread>

#include "data/roster.hpp"
#include "data/timing.hpp"
#include "host/session.hpp"
#include "report.hpp"
#include "sim/match.hpp"
#include "sweep.hpp"

namespace Zelkor::Lab {
namespace {

// Contact is tested only at whole steps of this length, so a window shorter than one step may hold
// a single test or none.
constexpr double kDt = 1.0 / 60.0;
constexpr double kStepRu = 0.5;

// The ground punch keeps BodyPunch as its move and is told apart by `ground`, which makes run()
// look up the GroundPunch timing and place() put the defender down.
struct Technique {
    const char* name;
    int32_t move;
    bool lead_hand;
    bool ground;
};
constexpr Technique kTechniqueList[] = {
    {"body_punch", BodyPunch, false, false}, {"face_punch_lead", FacePunch, true, false},
    {"face_punch_rear", FacePunch, false, false}, {"body_kick", BodyKick, false, false},
    {"head_kick", HeadKick, false, false},   {"sweep", Sweep, false, false},
    {"ground_punch", BodyPunch, false, true},
};

// `speed` divides the three phase times and `reach` multiplies the striking distance; `stages` is
// only the label shown in the results.
struct Scales {
    const char* stages;
    double speed, reach;
};

// The fighters the player chooses stand in as defenders: each at both idle breaths and in
// both stances (lying, for the ground punch).
struct Defender {
    int32_t fighter;
    uint64_t ticks;
    bool right_lead;
};

// The match is overwritten for every trial, so one Checker must not be shared between threads. The
// table is held by reference and has to outlive the Checker.
class Checker {
public:
    explicit Checker(const ArtTable& t) : table_(t) {}

    ArtRow run(int slot, int variant, const Technique& tech, const Scales& sc) {
        ArtRow row{slot, variant, tech.name, sc.stages, 0, 0, {}, {}};
        // The slot's fighters: the one with the longest reach sets how far the art must go.
        int32_t striker = kArtSlots[static_cast<size_t>(slot)];
        double reach = 0;
        Match& m = s_.match();
        for (int32_t f = 0; f < kFighterCount; ++f) {
            if (art_slot(f) != slot) continue;
            const double r = scaled_timing(m, f, tech.ground ? GroundPunch : tech.move).maximumReachCm;
            // Strictly greater, so on a tie the lower fighter index stays the striker.
            if (r > reach) reach = r, striker = f;
        }
        const TimingRow timing = scaled_timing(m, striker, tech.ground ? GroundPunch : tech.move);
        // min_gap() reads the match, so the fighters must be placed before it is called.
        place(variant, striker, kPlayable[0], 0, false, tech);
        const double lo = min_gap(m);
        // Scaled reach converted from centimetres to ring units, the unit of all distances below.
        const double hi = reach * sc.reach / kCmPerRingUnit;
        row.needed_lo = lo;
        row.needed_hi = hi * 0.95;
        // Every half ring unit from the closest stance, the needed range's far end itself, and
        // on a little past the reach; then one step beyond that closes the last interval.
        std::vector<double> ds;
        // With hi = 100 the needed range ends at 95: this loop stops short of 95, the next line
        // adds 95 itself, and the last loop runs on from 95.5 to 105. If the closest stance
        // already lies at or beyond the needed end, this loop adds nothing and sampling starts at
        // that end.
        for (double d = lo; d < row.needed_hi; d += kStepRu) ds.push_back(d);
        ds.push_back(row.needed_hi);
        for (double d = ds.back() + kStepRu; d <= hi * 1.05; d += kStepRu) ds.push_back(d);
        bool in = false, gap = false;
        double start = 0, last_ok = 0, gap_start = 0, last_needed = 0;
        // The turn with i == ds.size() tests no distance: ok and needed are both false there,
        // which closes a run or gap still open at the last sample.
        for (size_t i = 0; i <= ds.size(); ++i) {
            const bool end = i == ds.size();
            const double d = end ? 0.0 : ds[i];
            const bool ok = !end && connects_all(variant, striker, tech, timing, sc, d);
            if (ok && !in) in = true, start = d;
            // last_ok is updated one line later, so here it still holds the last distance that
            // connected.
            if (!ok && in) in = false, row.covered.push_back({start, last_ok});
            if (ok) last_ok = d;
            const bool needed = !end && d <= row.needed_hi;
            if (needed && !ok && !gap) gap = true, gap_start = d;
            // last_needed is set after this test, so it names the last miss. Misses at 10 and 10.5
            // followed by a hit at 11 give the gap 10-10.5; a single miss gives a gap with equal
            // ends.
            if (gap && (ok || !needed)) gap = false, row.gaps.push_back({gap_start, last_needed});
            if (needed && !ok) last_needed = d;
        }
        return row;
    }

private:
    // Starts a trial from fresh fighter states, because connects() leaves its timing and position
    // in the match. Both resets must come before the stance and attack fields are set, or they
    // would wipe them.
    void place(int variant, int32_t striker, int32_t defender, uint64_t ticks, bool defender_lead, const Technique& t) {
        Match& m = s_.match();
        m.phase = PhaseFighting;
        m.arcade = true;
        // The CPU strikes in this variant: Aka when the variant is one of the Aka pair.
        m.player_aka = (variant & 2) != 0;
        m.fighter = defender;
        m.opponent = striker;
        m.player = FighterState{};
        m.cpu = FighterState{};
        m.cpu.right_lead = (variant & 1) != 0;
        m.player.right_lead = defender_lead;
        m.cpu.attack = static_cast<Move>(t.move);
        m.cpu.lead_hand = t.lead_hand;
        m.cpu.ground = t.ground;
        if (t.ground) {
            m.player.getup_time = 1.25;
            m.player.down = 2.15;
        }
        // art_selection() is handed this display state too, so the fields beside the tick count
        // are cleared to keep one trial from affecting the next.
        s_.display.fight_ticks = ticks;
        s_.display.hit_flash_until = {};
        s_.display.stance_switch_until = {};
        s_.display.moved = {};
        s_.display.walk_distance = {};
    }

    const ArtFrame& frame(const ArtSelection& a) const {
        // Variant 5, action 4, frame 7 is record (5 x 16 + 4) x 16 + 7 = 1351, the order
        // parse_art_csv() enforces.
        return table_[static_cast<size_t>((a.variant * kArtActions + a.action) * kArtFrames + a.frame)];
    }

    // A distance counts as covered only if the strike connects in every defender set-up tried; the
    // first miss settles it. place() has to run before each connects().
    bool connects_all(int variant, int32_t striker, const Technique& t, const TimingRow& row, const Scales& sc,
                      double distance) {
        for (int32_t defender : kPlayable)
            for (uint64_t ticks : {uint64_t{0}, uint64_t{30}})
                for (bool lead : {false, true}) {
                    place(variant, striker, defender, ticks, lead, t);
                    if (!connects(row, sc, distance)) return false;
                    if (t.ground) break;  // a lying defender shows no idle breath
                }
        return true;
    }

    // The CPU's contact window at dt = 1/60, as the step runs it.
    bool connects(const TimingRow& row, const Scales& sc, double distance) {
        Match& m = s_.match();
        FighterState& a = m.cpu;
        m.player.x = kPlayerMark;
        m.cpu.x = kPlayerMark + distance;
        a.speed_scale = sc.speed;
        a.reach_scale = sc.reach;
        // At speed 1, a preparation of 0.11 s and an execution of 0.05 s are tested at steps 7, 8
        // and 9 (0.117 to 0.15 s). At speed 2 the window shrinks to 0.055-0.08 s and only step 4
        // falls inside, so fast stages are the harder case for the art.
        a.prep = row.preparation / sc.speed;
        a.exec = row.execution / sc.speed;
        a.recovery = row.recovery / sc.speed;
        a.reach = row.maximumReachCm;
        a.active = true;
        a.resolved = false;
        a.elapsed = 0.0;
        const double total = a.prep + a.exec + a.recovery;
        while (a.elapsed < total) {
            // Capping at total makes the last step land on it exactly, which ends the loop.
            a.elapsed = std::min(a.elapsed + kDt, total);
            if (a.elapsed < a.prep) continue;
            if (a.elapsed > a.prep + a.exec) return false;
            // Compared in centimetres. Nothing here changes with time, so a strike that is too
            // short fails at its first step inside the window.
            if (a.reach * a.body_scale * a.reach_scale < distance * kCmPerRingUnit) return false;
            const ArtSelection cur = art_selection(s_.match(), s_.display, false, a.elapsed);
            // Floored at zero because a negative time is what the defender's selection below
            // passes, having no technique running.
            const ArtSelection prev = art_selection(s_.match(), s_.display, false, std::max(a.elapsed - kDt, 0.0));
            const ArtSelection tgt = art_selection(s_.match(), s_.display, true, -1.0);
            if (art_contact_on_frames(m, false, a.attack, frame(prev), frame(cur), frame(tgt))) return true;
        }
        return false;
    }

    const ArtTable& table_;
    GameSession s_;
};

std::string range_text(const std::vector<std::pair<double, double>>& v) {
    if (v.empty()) return "none";
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + fixed(v[i].first, 1) + "-" + fixed(v[i].second, 1);
    return s;
}

std::string variant_text(int v) {
    return std::to_string(v) + " (" + ((v & 2) ? "Ao" : "Aka") + ", " + ((v & 1) ? "right" : "left") + " lead)";
}

// Named after the slot's entry in kArtSlots, even where several fighters share the slot.
std::string slot_name(int slot) {
    const int32_t f = kArtSlots[static_cast<size_t>(slot)];
    return "slot " + std::to_string(slot) + " (" + roster_row(f).name + ")";
}

} // namespace

ArtTable builtin_art_table() {
    ArtTable t;
    t.reserve(kArtRecords);
    // Splits the index back into variant, action and frame, with 16 x 16 = 256 records per
    // variant.
    for (int i = 0; i < kArtRecords; ++i) t.push_back(art_frame(i / 256, (i / 16) % 16, i % 16));
    return t;
}

// The caller's table is replaced only on success; on failure it stays as it was and `error` says
// why.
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
            // The eleventh field ends at the line's end instead of a comma. Parsing must stop
            // exactly at the field's end, so "1.5x" or a twelfth column fails the line.
            const size_t stop = k < 10 ? line.find(',', pos) : line.size();
            ok = stop != std::string::npos &&
                 std::from_chars(line.data() + pos, line.data() + stop, v[k]).ptr == line.data() + stop;
            pos = stop + 1;
        }
        const int i = static_cast<int>(t.size());
        // !ok comes first so that fields left unread after a failure are never compared.
        if (!ok || pos != line.size() + 1 || v[0] != i / 256 || v[1] != (i / 16) % 16 || v[2] != i % 16) {
            error = "line " + std::to_string(i + 2) + " is not record " + std::to_string(i) + " in index order";
            return false;
        }
        ArtFrame f{};
        for (int k = 0; k < 4; ++k) f.p[k] = ArtPoint{v[3 + 2 * k], v[4 + 2 * k]};
        t.push_back(f);
        // One record too many is enough to fail the count below, so the rest need not be read.
        if (t.size() > static_cast<size_t>(kArtRecords)) break;
    }
    if (t.size() != static_cast<size_t>(kArtRecords)) {
        error = "holds " + std::to_string(t.size()) + " records, not " + std::to_string(kArtRecords);
        return false;
    }
    table = std::move(t);
    return true;
}

ArtCheck check_art(const ArtTable& table) {
    // Sized before the threads start, so it never reallocates and each thread appends only to its
    // own slot's list without a lock. Joining before the lists are read keeps the rows in slot
    // order whichever thread ends first.
    std::vector<std::vector<ArtRow>> per_slot(kArtSlots.size());
    std::vector<std::thread> pool;
    for (size_t slot = 0; slot < kArtSlots.size(); ++slot)
        pool.emplace_back([&, slot] {
            Checker c(table);
            std::vector<Scales> scales = {{"arcade-5", 1.0, 1.0}};
            // Only the Sensei fights at the sensei stage, with twice the reach and speed.
            if (kArtSlots[slot] == 0) scales.push_back({"6", 2.0, 2.0});
            for (int v = 0; v < 4; ++v)
                for (const Technique& t : kTechniqueList)
                    for (const Scales& sc : scales)
                        per_slot[slot].push_back(c.run(static_cast<int>(slot), static_cast<int>(slot) * 4 + v, t, sc));
        });
    for (std::thread& t : pool) t.join();
    ArtCheck out;
    for (auto& rows : per_slot)
        for (ArtRow& r : rows) {
            // Counts separate gaps, so one row can add several.
            out.gaps += static_cast<int>(r.gaps.size());
            out.rows.push_back(std::move(r));
        }
    return out;
}

// Rows without gaps are left out, but the closing line counts every case.
std::string art_text(const ArtCheck& c) {
    std::string s;
    for (const ArtRow& r : c.rows) {
        if (r.gaps.empty()) continue;
        s += "GAP " + slot_name(r.slot) + " variant " + variant_text(r.variant) + " " + r.technique + " at stage " +
             r.stages + ": needs " + fixed(r.needed_lo, 1) + "-" + fixed(r.needed_hi, 1) + ", connects " +
             range_text(r.covered) + ", misses " + range_text(r.gaps) + " ring units\n";
    }
    s += std::to_string(c.rows.size()) + " slot/variant/technique/stage cases checked, " + std::to_string(c.gaps) +
         (c.gaps == 1 ? " gap\n" : " gaps\n");
    return s;
}

std::string art_report(const ArtCheck& c) {
    std::string body =
        "<p>For each art slot: every variant and technique as the CPU's strike, the distances (ring units) at which "
        "the contact test connects over the technique's window against the choosable fighters standing (lying, for "
        "the ground punch) (green), the distances the rules let it strike from (outlined: closest stance to 95 % of "
        "the reach, with the stage's reach and speed scales) and every gap between them (red).</p>\n";
    body += "<p id=\"summary\" data-gaps=\"" + std::to_string(c.gaps) + "\">" + std::to_string(c.rows.size()) +
            " cases, " + std::to_string(c.gaps) + " gaps.</p>\n";
    for (size_t slot = 0; slot < kArtSlots.size(); ++slot) {
        std::vector<RangeRow> rows;
        double max = 0;
        for (const ArtRow& r : c.rows) {
            if (r.slot != static_cast<int>(slot)) continue;
            // Dividing by 0.95 recovers the full reach and 1.05 gives the sampling limit: 95
            // becomes 100, then 105. The largest value is passed for the whole slot, so its rows
            // share one scale.
            max = std::max(max, r.needed_hi / 0.95 * 1.05);
            rows.push_back({"v" + std::to_string(r.variant) + ((r.variant & 2) ? " Ao" : " Aka") +
                                ((r.variant & 1) ? " R " : " L ") + r.technique + " st." + r.stages,
                            r.covered, {r.needed_lo, r.needed_hi}, r.gaps,
                            "data-variant=\"" + std::to_string(r.variant) + "\" data-technique=\"" + r.technique +
                                "\" data-stages=\"" + r.stages + "\" data-needed=\"" + fixed(r.needed_lo, 1) + "-" +
                                fixed(r.needed_hi, 1) + "\""});
        }
        body += range_chart("slot-" + std::to_string(slot), slot_name(static_cast<int>(slot)), rows, max);
    }
    return page("zelkor-lab art reach check", body);
}

} // namespace Zelkor::Lab
