// Whole-table check that the art lets every technique land as the reach rules intend: from
// the closest stance up to 95 % of the reach, against a standing opponent (and a fallen
// one for the ground punch), the strike connects inside its contact window. The reach is
// the one the rules give the striker: the Sensei as the sensei stage's CPU strikes with
// twice his reach and twice his speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "data/roster.hpp"
#include "data/timing.hpp"
#include "host/session.hpp"
#include "sim/art_pose.hpp"
#include "sim/match.hpp"

namespace Zelkor {
namespace {

constexpr double kDt = 1.0 / 60.0;

// The built-in row of a fighter and move. Until the built-in table is filled in, the same
// row is made from the base values, the speed factor and the punching style.
TimingRow builtin_row(int32_t fighter, int32_t move) {
    const TimingRow& known = builtin_timings()[0 * kMoveCount + BodyPunch];
    if (known.preparation == 0.102) return builtin_timings()[fighter * kMoveCount + move];
    static constexpr TimingRow kBase[kMoveCount] = {
        {0.12, 0.22, 0.32, 110}, {0.14, 0.24, 0.36, 105}, {0.20, 0.38, 0.60, 155}, {0.26, 0.42, 0.72, 150},
        {0.22, 0.38, 0.54, 120}, {0.25, 0.28, 0.42, 90},  {0.05, 0.95, 0.25, 0}};
    static constexpr int kSpeed[kFighterCount] = {10, 6, 6, 7, 5, 5, 5, 5, 8, 5, 8, 8, 8, 6, 7, 6, 7, 6, 7,
                                                  8,  7, 8, 7, 8, 9, 8, 9, 8, 9, 10, 9, 10, 9, 10, 10, 10, 10, 10};
    const bool style = fighter == 9 || fighter == 15 || fighter == 21 || fighter == 32 || fighter == 35;
    const double k = 1.25 - 0.04 * kSpeed[fighter];
    TimingRow r = kBase[move];
    double mp = 1, me = 1, mr = 1;
    if (style && (move == BodyPunch || move == FacePunch || move == GroundPunch)) mp = 0.75, me = 0.8, mr = 0.7;
    if (style && (move == BodyKick || move == HeadKick)) mp = 1.1, me = 1.1, mr = 1.6;
    r.preparation *= k * mp;
    r.execution *= k * me;
    r.recovery *= k * mr;
    return r;
}

// How the defender stands (or lies) while the strike comes in.
struct DefenderPose {
    const char* name;
    uint64_t fight_ticks;  // idle breath: 0 -> frame 0, 30 -> frame 8
    bool walking;
    int walk_frame;
    bool down;
    int getup_frame;  // -1: lying still (action 12)
};

struct Technique {
    const char* name;
    Move move;
    bool lead_hand;
};

struct Fixture {
    GameSession s;
    Match& m = s.match();

    // Places both fighters for one case; the striker's technique starts at elapsed 0.
    void place(bool player_aka, bool striker_is_player, int32_t striker_fighter, int32_t defender_fighter,
               bool striker_right_lead, bool defender_right_lead, const DefenderPose& pose) {
        m.phase = PhaseFighting;
        m.player_aka = player_aka;
        m.fighter = striker_is_player ? striker_fighter : defender_fighter;
        m.opponent = striker_is_player ? defender_fighter : striker_fighter;
        m.player = FighterState{};
        m.cpu = FighterState{};
        FighterState& a = side(m, striker_is_player);
        FighterState& d = other(m, striker_is_player);
        a.right_lead = striker_right_lead;
        d.right_lead = defender_right_lead;
        const int di = side_index(!striker_is_player);
        s.display.fight_ticks = pose.fight_ticks;
        s.display.hit_flash_until = {};
        s.display.stance_switch_until = {};
        s.display.moved = {};
        s.display.walk_distance = {};
        if (pose.walking) {
            s.display.moved[di] = true;
            // Middle of the walk frame's span: floor(walk * 0.99 * 16 / 36) = frame.
            s.display.walk_distance[di] = (pose.walk_frame + 0.5) * 36.0 / 16.0 / 0.99;
        }
        if (pose.down) {
            d.getup_time = 1.25;
            d.down = pose.getup_frame < 0 ? 2.15 : 1.25 * (1.0 - (pose.getup_frame + 0.5) / 15.0);
        }
    }

    // Runs the striker's window at dt = 1/60 as the step does; true when the art connects.
    bool connects(bool striker_is_player, double distance, const TimingRow& row, double speed_scale,
                  double reach_scale) {
        FighterState& a = side(m, striker_is_player);
        m.player.x = 295.0;
        m.cpu.x = 295.0 + distance;
        a.prep = row.preparation / speed_scale;
        a.exec = row.execution / speed_scale;
        a.recovery = row.recovery / speed_scale;
        a.reach = row.maximumReachCm;
        a.speed_scale = speed_scale;
        a.reach_scale = reach_scale;
        a.active = true;
        a.resolved = false;
        a.elapsed = 0.0;
        const double total = a.prep + a.exec + a.recovery;
        const double grace = striker_is_player ? std::min(a.recovery * 0.5, 0.06) : 0.0;
        while (a.elapsed < total) {
            a.elapsed = std::min(a.elapsed + kDt, total);
            if (a.elapsed < a.prep) continue;
            if (a.elapsed > a.prep + a.exec + grace) return false;
            if (a.reach * a.body_scale * a.reach_scale < distance * 1.4) return false;
            if (art_contact_test(s.match(), s.display, striker_is_player, a.attack)) return true;
        }
        return false;
    }
};

struct Failure {
    std::string text;
};

// Every distance from the closest stance to 95 % of the reach, every half ring unit and the end.
std::vector<double> distances(const Match& m, double reach_cm, double reach_scale) {
    std::vector<double> out;
    const double lo = min_gap(m);
    const double hi = reach_cm * reach_scale / 1.4 * 0.95;
    for (double d = lo; d < hi; d += 0.5) out.push_back(d);
    out.push_back(hi);
    return out;
}

void report(const std::vector<Failure>& failures, std::size_t cases) {
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << cases << " cases miss; first ones:";
    for (std::size_t i = 0; i < failures.size() && i < 25; ++i) ADD_FAILURE() << failures[i].text;
}

// The speed and reach scales a striker of a slot fights with: everyone at 1; every CPU at
// double speed too (the table does not know who meets the Sensei stage's tempo); the Sensei
// as the sensei stage's CPU at double speed and double reach.
struct Scales {
    double speed;
    double reach;
};
std::vector<Scales> scales_for(int32_t fighter, bool striker_is_player) {
    if (striker_is_player) return {{1.0, 1.0}};
    std::vector<Scales> out = {{1.0, 1.0}, {2.0, 1.0}};
    if (fighter == 0) out.push_back({2.0, 2.0});
    return out;
}

std::vector<DefenderPose> standing_poses(bool with_walk) {
    std::vector<DefenderPose> poses = {{"idle frame 0", 0, false, 0, false, -1},
                                       {"idle frame 8", 30, false, 0, false, -1}};
    if (with_walk)
        for (int f = 0; f < 16; ++f) poses.push_back({"walking", 100, true, f, false, -1});
    return poses;
}

TEST(ArtPlay, EveryTechniqueConnectsFromClosestStanceToNearFullReach) {
    const Technique techniques[] = {{"body punch", BodyPunch, false}, {"lead face punch", FacePunch, true},
                                    {"rear face punch", FacePunch, false}, {"body kick", BodyKick, false},
                                    {"head kick", HeadKick, false},   {"sweep", Sweep, false}};
    Fixture fx;
    std::vector<Failure> failures;
    std::size_t cases = 0;
    for (int sa = 0; sa < 13; ++sa)
        for (int sd = 0; sd < 13; ++sd)
            for (bool player_aka : {true, false})
                for (bool striker_is_player : {true, false})
                    for (const Scales& sc : scales_for(kArtSlots[sa], striker_is_player)) {
                        // Walking defenders for the striker's own slot; idle ones for every slot.
                        for (const DefenderPose& pose : standing_poses(sd == sa))
                            for (bool alead : {false, true})
                                for (bool dlead : {false, true})
                                    for (const Technique& t : techniques) {
                                        const int32_t fa = kArtSlots[sa];
                                        fx.place(player_aka, striker_is_player, fa, kArtSlots[sd], alead, dlead, pose);
                                        FighterState& a = side(fx.m, striker_is_player);
                                        a.attack = t.move;
                                        a.lead_hand = t.lead_hand;
                                        const TimingRow row = builtin_row(fa, t.move);
                                        for (double d : distances(fx.m, row.maximumReachCm, sc.reach)) {
                                            ++cases;
                                            if (fx.connects(striker_is_player, d, row, sc.speed, sc.reach)) continue;
                                            char buf[256];
                                            std::snprintf(buf, sizeof buf,
                                                          "%s by slot %d (%s, %s, %s lead, speed %.0f) on slot %d "
                                                          "(%s, %s lead) at %.2f ring units (reach x%.0f)",
                                                          t.name, sa, player_aka ? "player Aka" : "player Ao",
                                                          striker_is_player ? "player" : "CPU", alead ? "right" : "left",
                                                          sc.speed, sd, pose.name, dlead ? "right" : "left", d,
                                                          sc.reach);
                                            failures.push_back({buf});
                                        }
                                    }
                    }
    report(failures, cases);
}

TEST(ArtPlay, GroundPunchConnectsWithLyingAndRisingOpponent) {
    std::vector<DefenderPose> poses = {{"lying", 0, false, 0, true, -1}};
    for (int f = 0; f < 15; ++f) poses.push_back({"getting up", 0, false, 0, true, f});
    Fixture fx;
    std::vector<Failure> failures;
    std::size_t cases = 0;
    for (int sa = 0; sa < 13; ++sa)
        for (int sd = 0; sd < 13; ++sd)
            for (bool player_aka : {true, false})
                for (bool striker_is_player : {true, false})
                    for (const Scales& sc : scales_for(kArtSlots[sa], striker_is_player)) {
                        for (const DefenderPose& pose : poses)
                            for (bool alead : {false, true})
                                for (bool dlead : {false, true})
                                    for (Move punch : {BodyPunch, FacePunch}) {
                                        const int32_t fa = kArtSlots[sa];
                                        fx.place(player_aka, striker_is_player, fa, kArtSlots[sd], alead, dlead, pose);
                                        FighterState& a = side(fx.m, striker_is_player);
                                        a.attack = punch;
                                        a.ground = true;
                                        const TimingRow row = builtin_row(fa, GroundPunch);
                                        for (double d : distances(fx.m, row.maximumReachCm, sc.reach)) {
                                            ++cases;
                                            if (fx.connects(striker_is_player, d, row, sc.speed, sc.reach)) continue;
                                            char buf[256];
                                            std::snprintf(buf, sizeof buf,
                                                          "ground punch (%d) by slot %d (%s, %s, %s lead, speed %.0f) "
                                                          "on slot %d (%s %d, %s lead) at %.2f ring units (reach x%.0f)",
                                                          punch, sa, player_aka ? "player Aka" : "player Ao",
                                                          striker_is_player ? "player" : "CPU", alead ? "right" : "left",
                                                          sc.speed, sd, pose.name, pose.getup_frame,
                                                          dlead ? "right" : "left", d, sc.reach);
                                            failures.push_back({buf});
                                        }
                                    }
                    }
    report(failures, cases);
}

} // namespace
} // namespace Zelkor
