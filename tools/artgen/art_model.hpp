#pragma once
// Pose model of the fighters' art, from which data/art_contact_frames.csv is written.
//
// One choreography is drawn for a reference figure (art slot 0, Aka, left lead): per action a
// few keyframes of the striking point, the head and the body, linearly interpolated between
// them. Every other variant is that choreography redrawn for its figure: scaled about the
// standing point, its head, front foot and guard hand shifted, and mirrored for the Ao sets.
// The front foot is the planted lead foot and stays put in every frame of a variant.
//
// Only +, -, *, / and rounding to thousandths are used, so every compiler writes the same
// file. Header-only so that the test that guards the checked-in file can include it.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace artgen {

inline constexpr int kSlots = 13;
inline constexpr int kVariants = kSlots * 4;
inline constexpr int kActions = 16;
inline constexpr int kFrames = 16;
inline constexpr int kRecords = kVariants * kActions * kFrames;

struct P {
    double x;
    double y;
};

// One keyframe of the reference figure. `guard` is how far the striking hand is still in
// its guard (1 at rest, 0 once a technique is under way); a figure's guard-hand shift fades
// with it, so every figure's techniques travel the reference's path.
struct Key {
    int frame;
    P strike;
    P head;
    P body;
    double guard;
};

inline Key stand(int frame, P strike, P head, double guard) {
    return Key{frame, strike, head, P{head.x, head.y + 75.0}, guard};
}
inline Key lie(int frame, P strike, P head, P body) { return Key{frame, strike, head, body, 0.0}; }

// The reference figure's rest pose, and its second idle breath.
inline Key idle0(int frame) { return stand(frame, {98.75, -236.986}, {29.309, -267.374}, 1.0); }
inline Key idle8(int frame) { return stand(frame, {92.641, -236.203}, {25.852, -268.458}, 1.0); }

// Standing without a technique: idle, walking, the guards, the stance switch, a hit, victory.
inline void stance_keys(std::array<std::vector<Key>, kActions>& a) {
    // 0 idle: a breath every sixteen frames.
    a[0] = {idle0(0), idle8(8), idle0(16)};
    // 1 walking: the head bobs twice per cycle.
    a[1] = {idle0(0),
            stand(4, {104.2, -233.4}, {34.1, -263.6}, 1.0),
            stand(8, {99.6, -237.8}, {30.2, -268.1}, 1.0),
            stand(12, {93.1, -233.9}, {24.6, -263.9}, 1.0),
            idle0(16)};
    // 2 head guard: forearm up in front of the face.
    a[2] = {stand(0, {58.4, -281.5}, {20.6, -262.8}, 1.0),
            stand(8, {57.1, -280.2}, {19.4, -262.1}, 1.0),
            stand(16, {58.4, -281.5}, {20.6, -262.8}, 1.0)};
    // 3 body guard: forearm across the belly.
    a[3] = {stand(0, {70.2, -196.4}, {23.9, -264.1}, 1.0),
            stand(8, {68.8, -195.1}, {22.7, -263.5}, 1.0),
            stand(16, {70.2, -196.4}, {23.9, -264.1}, 1.0)};
    // 10 stance switch: a small hop, hands kept up.
    a[10] = {idle0(0),
             stand(4, {90.0, -250.0}, {22.0, -280.0}, 1.0),
             stand(8, {84.0, -252.0}, {18.0, -284.0}, 1.0),
             stand(12, {92.0, -244.0}, {25.0, -273.0}, 1.0),
             idle0(15)};
    // 11 hit reaction: the head snaps back, the guard opens.
    a[11] = {stand(0, {74.0, -222.0}, {6.0, -258.0}, 1.0),
             stand(6, {78.0, -226.0}, {12.0, -262.0}, 1.0),
             idle0(15)};
    // 14 victory: the fist raised high above the head.
    a[14] = {idle0(0),
             stand(5, {36.0, -336.0}, {24.0, -270.0}, 1.0),
             stand(15, {34.0, -334.0}, {23.0, -269.0}, 1.0)};
}

// The techniques.
inline void strike_keys(std::array<std::vector<Key>, kActions>& a) {
    // 4 body punch: the rear fist drops to belly height and drives through.
    a[4] = {idle0(0),
            stand(2, {118.4, -186.6}, {38.2, -268.9}, 0.0),
            stand(4, {198.636, -153.708}, {54.275, -269.546}, 0.0),
            stand(7, {286.9, -164.2}, {71.8, -266.3}, 0.0),
            stand(10, {289.3, -166.0}, {70.9, -266.9}, 0.0),
            stand(15, {101.2, -234.1}, {30.1, -267.2}, 1.0)};
    // 5 face punch, rear hand.
    a[5] = {idle0(0),
            stand(2, {86.5, -250.2}, {36.4, -268.2}, 0.0),
            stand(4, {176.3, -256.8}, {52.6, -268.8}, 0.0),
            stand(7, {268.4, -260.9}, {68.7, -266.1}, 0.0),
            stand(10, {270.1, -261.6}, {68.1, -266.5}, 0.0),
            stand(15, {100.3, -237.4}, {30.0, -267.5}, 1.0)};
    // 15 face punch, lead hand: a short straight jab.
    a[15] = {idle0(0),
             stand(2, {92.0, -254.0}, {33.0, -268.0}, 0.0),
             stand(4, {196.0, -259.0}, {48.0, -268.5}, 0.0),
             stand(7, {262.0, -262.0}, {58.0, -267.0}, 0.0),
             stand(10, {263.0, -262.5}, {58.0, -267.2}, 0.0),
             stand(15, {99.5, -236.5}, {29.6, -267.3}, 1.0)};
    // 6 body kick: the hip travels in behind the rear leg.
    a[6] = {idle0(0),
            stand(2, {70.5, -128.4}, {40.1, -262.0}, 0.0),
            stand(4, {190.2, -175.3}, {85.6, -255.1}, 0.0),
            stand(6, {330.8, -200.9}, {130.2, -247.0}, 0.0),
            stand(8, {413.645, -206.77}, {153.465, -242.543}, 0.0),
            stand(10, {412.9, -207.9}, {154.1, -242.0}, 0.0),
            stand(13, {180.0, -110.0}, {80.0, -258.0}, 0.0),
            stand(15, {100.2, -232.5}, {31.0, -266.9}, 1.0)};
    // 7 head kick: the knee rises close to the body, then the foot whips out at head height.
    a[7] = {idle0(0),
            stand(2, {72.0, -150.0}, {38.0, -262.0}, 0.0),
            stand(3, {98.0, -246.0}, {52.0, -259.0}, 0.0),
            stand(4, {160.0, -279.0}, {70.0, -257.0}, 0.0),
            stand(6, {290.0, -283.0}, {110.0, -250.0}, 0.0),
            stand(8, {383.0, -274.0}, {135.0, -246.0}, 0.0),
            stand(10, {386.0, -273.0}, {136.0, -246.5}, 0.0),
            stand(13, {190.0, -170.0}, {80.0, -257.0}, 0.0),
            stand(15, {100.4, -233.0}, {31.2, -266.8}, 1.0)};
    // 8 sweep: the rear foot swings along the floor into the opponent's lead foot.
    a[8] = {idle0(0),
            stand(2, {-12.0, -34.0}, {22.0, -258.0}, 0.0),
            stand(3, {28.0, -22.0}, {30.0, -254.0}, 0.0),
            stand(5, {125.0, -8.5}, {52.0, -250.0}, 0.0),
            stand(7, {255.0, -17.0}, {74.0, -252.0}, 0.0),
            stand(10, {270.0, -19.0}, {76.0, -253.0}, 0.0),
            stand(13, {120.0, -60.0}, {50.0, -260.0}, 0.0),
            stand(15, {99.0, -231.0}, {30.5, -266.5}, 1.0)};
    // 9 ground punch: a kneeling punch down onto a fallen opponent.
    a[9] = {idle0(0),
            stand(2, {110.0, -150.0}, {50.0, -240.0}, 0.0),
            stand(3, {100.0, -72.0}, {64.0, -214.0}, 0.0),
            stand(4, {130.0, -44.0}, {78.0, -200.0}, 0.0),
            stand(7, {230.0, -50.0}, {100.0, -176.0}, 0.0),
            stand(10, {232.0, -51.0}, {99.0, -177.0}, 0.0),
            stand(15, {101.0, -230.0}, {32.0, -265.0}, 1.0)};
}

// On the floor: lying down and getting up.
inline void floor_keys(std::array<std::vector<Key>, kActions>& a) {
    // 12 lying down: on the back, head lifted, an arm across the floor.
    a[12] = {lie(0, {187.804, -53.824}, {45.348, -82.714}, {0.0, -26.0}),
             lie(8, {184.0, -51.0}, {44.0, -80.0}, {0.0, -25.0}),
             lie(16, {187.804, -53.824}, {45.348, -82.714}, {0.0, -26.0})};
    // 13 getting up: rolls to a knee; the body stays low to the last frame.
    a[13] = {lie(0, {187.804, -53.824}, {45.348, -82.714}, {0.0, -26.0}),
             lie(5, {150.0, -40.0}, {60.0, -120.0}, {6.0, -40.0}),
             lie(10, {110.0, -90.0}, {52.0, -160.0}, {10.0, -66.0}),
             lie(15, {96.0, -150.0}, {40.0, -196.0}, {14.0, -96.0})};
}

// Keyframes per action, frames ascending from 0; the last keyframe holds to frame 15.
inline std::array<std::vector<Key>, kActions> choreography() {
    std::array<std::vector<Key>, kActions> a;
    stance_keys(a);
    strike_keys(a);
    floor_keys(a);
    return a;
}

// Per art slot: size against the reference, and shifts of head and lead foot in reference
// pixels. Slot order: fighters 10, 11, 12, 8, 0, 1, 2, 3, 4, 5, 6, 7, 9.
struct SlotFigure {
    double scale;
    double head_dx;
    double foot_dx;
};
inline constexpr std::array<SlotFigure, kSlots> kSlotFigures = {{
    {1.000, 0.0, 0.0},   {0.965, -2.0, -4.0}, {0.985, 1.5, -2.0}, {1.030, 2.0, 5.0},
    {1.010, 3.0, 2.0},   {1.036, -1.5, 6.0},  {1.025, 1.0, 3.0},  {0.990, -1.0, 1.0},
    {0.975, 2.5, -3.0},  {0.990, -2.5, 0.0},  {0.980, 0.5, -1.0}, {1.010, -0.5, 2.0},
    {0.985, 2.0, -2.5},
}};

// How far each slot's fighters reach against the reach of the timing rows: the Sensei (slot 4)
// fights with twice the reach, so his techniques are drawn with a lunging step that carries
// the striking point out by the extra reach and leans the upper body a quarter as far. The step grows
// with the technique's extension, so the strike still travels every distance in between.
inline constexpr std::array<double, kSlots> kSlotReachScale = {
    {1.0, 1.0, 1.0, 1.0, 2.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0}};
// Reach of the technique each action draws, in cm (0: not a technique).
inline constexpr std::array<double, kActions> kActionReachCm = {
    {0, 0, 0, 0, 110, 105, 155, 150, 120, 90, 0, 0, 0, 0, 0, 105}};
// Reference pixels per cm: a ring unit is 1.4 cm and four art pixels.
inline constexpr double kPixelsPerCm = 4.0 / 1.4;

// Lunge of one frame, in reference pixels: the extra reach times the square of how far the
// reference's striking point has come from the rest pose towards its furthest point (0 to 1).
// The square keeps the first frames of the contact window close in, so a close opponent is
// still hit on the way out.
inline double lunge(const std::vector<Key>& keys, int slot, int action, double strike_x) {
    const double extra = (kSlotReachScale[static_cast<std::size_t>(slot)] - 1.0) *
                         kActionReachCm[static_cast<std::size_t>(action)] * kPixelsPerCm;
    if (extra == 0.0) return 0.0;
    const double rest = keys.front().strike.x;
    double peak = rest;
    for (const Key& k : keys) peak = std::max(peak, k.strike.x);
    if (peak <= rest) return 0.0;
    const double w = std::clamp((strike_x - rest) / (peak - rest), 0.0, 1.0);
    return extra * w * w;
}

// Shifts of one side's or one stance's drawing, in reference pixels (before mirroring).
struct Shift {
    P head;
    double foot_dx;
    P guard;     // striking point at rest
    P extended;  // striking point once the technique is under way
};
// The Ao sets were drawn with a longer, lower guard, the head a little forward and every
// technique reaching a little further out.
inline constexpr Shift kAoShift{{13.668, 3.174}, 2.242, {36.219, 20.265}, {41.0, 5.0}};
inline constexpr Shift kAkaShift{{0.0, 0.0}, 0.0, {0.0, 0.0}, {0.0, 0.0}};
// Right foot forward: a slightly deeper stance, the head back, the lead hand higher.
inline constexpr Shift kRightLeadShift{{-3.0, 1.5}, -7.0, {4.0, -5.0}, {2.0, -1.0}};
inline constexpr Shift kLeftLeadShift{{0.0, 0.0}, 0.0, {0.0, 0.0}, {0.0, 0.0}};

struct Record {
    P p[4];  // striking point, head, body, front foot
};

inline double thousandths(double v) {
    double r = std::round(v * 1000.0) / 1000.0;
    return r == 0.0 ? 0.0 : r;  // never write "-0"
}

inline Key sample(const std::vector<Key>& keys, int frame) {
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
        const Key& a = keys[i];
        const Key& b = keys[i + 1];
        if (frame < a.frame || frame > b.frame) continue;
        if (frame == a.frame) return a;
        if (frame == b.frame) return b;
        const double u = static_cast<double>(frame - a.frame) / static_cast<double>(b.frame - a.frame);
        auto mix = [u](P p, P q) { return P{p.x + (q.x - p.x) * u, p.y + (q.y - p.y) * u}; };
        return Key{frame, mix(a.strike, b.strike), mix(a.head, b.head), mix(a.body, b.body),
                   a.guard + (b.guard - a.guard) * u};
    }
    return keys.back();
}

inline Record make_record(const std::array<std::vector<Key>, kActions>& dance, int variant, int action,
                          int frame) {
    const SlotFigure& fig = kSlotFigures[static_cast<std::size_t>(variant / 4)];
    const bool ao = (variant & 2) != 0;
    const Shift& side = ao ? kAoShift : kAkaShift;
    const Shift& lead = (variant & 1) != 0 ? kRightLeadShift : kLeftLeadShift;
    const double s = fig.scale;
    const std::vector<Key>& keys = dance[static_cast<std::size_t>(action)];
    Key k = sample(keys, frame);
    const double step = lunge(keys, variant / 4, action, k.strike.x);
    k.strike.x += step;
    k.head.x += step * 0.25;
    k.body.x += step * 0.25;

    const P head_shift{fig.head_dx + (side.head.x + lead.head.x) * s, (side.head.y + lead.head.y) * s};
    const P guard{side.guard.x + lead.guard.x, side.guard.y + lead.guard.y};
    const P ext{side.extended.x + lead.extended.x, side.extended.y + lead.extended.y};
    const P strike_shift{(ext.x + (guard.x - ext.x) * k.guard) * s, (ext.y + (guard.y - ext.y) * k.guard) * s};
    const double foot_x = 115.423 * s + fig.foot_dx + (side.foot_dx + lead.foot_dx) * s;

    const double mirror = ao ? -1.0 : 1.0;
    auto place = [&](P p, P shift) {
        return P{thousandths(mirror * (p.x * s + shift.x)), thousandths(p.y * s + shift.y)};
    };
    Record r;
    r.p[0] = place(k.strike, strike_shift);
    r.p[1] = place(k.head, head_shift);
    r.p[2] = place(k.body, head_shift);
    r.p[3] = P{thousandths(mirror * foot_x), -16.0};
    return r;
}

// Every record in table order: index (variant x 16 + action) x 16 + frame.
inline std::vector<Record> all_records() {
    const auto dance = choreography();
    std::vector<Record> out;
    out.reserve(kRecords);
    for (int v = 0; v < kVariants; ++v)
        for (int a = 0; a < kActions; ++a)
            for (int f = 0; f < kFrames; ++f) out.push_back(make_record(dance, v, a, f));
    return out;
}

inline void append_number(std::string& out, double v) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

// The whole CSV text, header first, one record per line.
inline std::string csv_text() {
    std::string out = "variant,action,frame,x0,y0,x1,y1,x2,y2,x3,y3\n";
    const auto records = all_records();
    out.reserve(records.size() * 96);
    for (int i = 0; i < kRecords; ++i) {
        out += std::to_string(i / (kActions * kFrames));
        out += ',';
        out += std::to_string((i / kFrames) % kActions);
        out += ',';
        out += std::to_string(i % kFrames);
        for (const P& p : records[static_cast<std::size_t>(i)].p) {
            out += ',';
            append_number(out, p.x);
            out += ',';
            append_number(out, p.y);
        }
        out += '\n';
    }
    return out;
}

} // namespace artgen
