#include "data/timing.hpp"

#include "data/roster.hpp"

namespace Zelkor {
namespace {

// Base values in hundredths, so that the built-in table can be rounded exactly.
struct MoveBase {
    int32_t preparation;
    int32_t execution;
    int32_t recovery;
    int32_t reach_cm;
};
constexpr std::array<MoveBase, kMoveCount> kBase = {{
    {12, 22, 32, 110},  // BodyPunch
    {14, 24, 36, 105},  // FacePunch
    {20, 38, 60, 155},  // BodyKick
    {26, 42, 72, 150},  // HeadKick
    {22, 38, 54, 120},  // Sweep
    {25, 28, 42, 90},   // GroundPunch
    {5, 95, 25, 0},     // GetUp
}};

// The punching style: faster punches, slower kicks. Hundredths.
struct StyleFactor {
    int32_t preparation;
    int32_t execution;
    int32_t recovery;
};
constexpr std::array<StyleFactor, kMoveCount> kPunchingStyle = {{
    {75, 80, 70},    // BodyPunch
    {75, 80, 70},    // FacePunch
    {110, 110, 160}, // BodyKick
    {110, 110, 160}, // HeadKick
    {100, 100, 100}, // Sweep
    {75, 80, 70},    // GroundPunch
    {100, 100, 100}, // GetUp
}};
constexpr StyleFactor kNoStyle = {100, 100, 100};

constexpr double speed_factor(int32_t speed) { return 1.25 - 0.04 * speed; }
constexpr int32_t speed_factor_hundredths(int32_t speed) { return 125 - 4 * speed; }

// The built-in table gives the style to the stylist and to the fighters who wear its art.
bool builtin_has_style(int32_t fighter) {
    return fighter == kPunchingStylist || roster_row(fighter).visual_base == kPunchingStylist;
}

TimingTable make_default() {
    TimingTable t{};
    for (int32_t f = 0; f < kFighterCount; ++f) {
        const double sf = speed_factor(roster_row(f).speed);
        for (int m = 0; m < kMoveCount; ++m) {
            const MoveBase& b = kBase[m];
            TimingRow& r = t[timing_row(f, m)];
            r.preparation = (b.preparation / 100.0) * sf;
            r.execution = (b.execution / 100.0) * sf;
            r.recovery = (b.recovery / 100.0) * sf;
            if (f == kPunchingStylist) {
                r.preparation *= kPunchingStyle[m].preparation / 100.0;
                r.execution *= kPunchingStyle[m].execution / 100.0;
                r.recovery *= kPunchingStyle[m].recovery / 100.0;
            }
            r.maximumReachCm = b.reach_cm;
        }
    }
    return t;
}

// base x speed factor x style, each in hundredths, is the exact product in millionths;
// rounding that to ten-thousandths (halves up) cannot suffer the double product's error.
double rounded_time(int32_t base, int32_t sf, int32_t style) {
    const int64_t millionths = int64_t{base} * sf * style;
    const int64_t n = (millionths + 50) / 100;
    return static_cast<double>(n) / 10000.0;
}

TimingTable make_builtin() {
    TimingTable t{};
    for (int32_t f = 0; f < kFighterCount; ++f) {
        const int32_t sf = speed_factor_hundredths(roster_row(f).speed);
        const bool styled = builtin_has_style(f);
        for (int m = 0; m < kMoveCount; ++m) {
            const MoveBase& b = kBase[m];
            const StyleFactor& s = styled ? kPunchingStyle[m] : kNoStyle;
            TimingRow& r = t[timing_row(f, m)];
            r.preparation = rounded_time(b.preparation, sf, s.preparation);
            r.execution = rounded_time(b.execution, sf, s.execution);
            r.recovery = rounded_time(b.recovery, sf, s.recovery);
            r.maximumReachCm = b.reach_cm;
        }
    }
    return t;
}

} // namespace

const TimingTable& default_timings() {
    static const TimingTable table = make_default();
    return table;
}

const TimingTable& builtin_timings() {
    static const TimingTable table = make_builtin();
    return table;
}

namespace {
// A reach's factor: the profile's range over the roster row's.
double range_ratio(const RosterEntry& p, const RosterEntry& r) {
    return static_cast<double>(p.range) / static_cast<double>(r.range);
}
} // namespace

TimingRow scaled_timing(const TimingTable& table, int32_t fighter, const RosterEntry& p, int32_t move) {
    if (move < 0 || move >= kMoveCount) return TimingRow{};
    const int32_t base = roster_index(fighter);
    TimingRow row = table[timing_row(base, move)];
    const RosterEntry& r = roster_row(base);
    // Every stored row carries its roster row's speed factor; re-base it to the current speed.
    const double k = speed_factor(p.speed) / speed_factor(r.speed);
    row.preparation *= k;
    row.execution *= k;
    row.recovery *= k;
    row.maximumReachCm *= range_ratio(p, r);
    return row;
}

double reach_factor(int32_t fighter, const RosterEntry& p) { return range_ratio(p, roster_row(roster_index(fighter))); }

} // namespace Zelkor
