// The art contact test's geometry on hand-placed sessions: world placement of art points,
// the target point and size, the strike segment and the player's wider tolerance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "sim/art_fixture.hpp"
#include "sim/art_pose.hpp"

namespace Zelkor {
namespace {

class ArtContactTest : public art_testing::HandPlacedSession {
protected:
    void SetUp() override {
        place(10, 10);
        m.player.x = 300.0;
        m.cpu.x = 400.0;
    }
    // A long technique: one step never leaves its frame, so the strike point stands still.
    void hold(FighterState& f, Move move, double elapsed) {
        f.active = true;
        f.attack = move;
        f.prep = 1.0;
        f.exec = 1.0;
        f.recovery = 1.0;
        f.elapsed = elapsed;
    }
    double world_x(const FighterState& f, const ArtPoint& p) const {
        return f.x + (m.player_aka ? 1.0 : -1.0) * p.x * 0.25 * f.body_scale;
    }
    // Puts the defender so that its target point lies `gap` ring units beyond `reach` of the
    // striker's (still) strike point, along x, keeping the art's heights.
    void place_defender(bool is_player, int32_t action, int32_t frame, int target_point, double gap) {
        const FighterState& a = side(m, is_player);
        FighterState& d = other(m, is_player);
        const ArtSelection at = art_selection(s.match(), s.display, is_player, a.elapsed);
        const ArtPoint sp = art_frame(at.variant, at.action, at.frame).p[0];
        const ArtSelection dt = art_selection(s.match(), s.display, !is_player, -1.0);
        ASSERT_EQ(dt.action, action);
        ASSERT_EQ(dt.frame, frame);
        const ArtPoint tp = art_frame(dt.variant, dt.action, dt.frame).p[target_point];
        const double dy = (tp.y - sp.y) * 0.25;
        const double dx = std::sqrt(std::max(gap * gap - dy * dy, 0.0));
        const double dir = m.player_aka ? 1.0 : -1.0;
        // Strike world x + dx (towards the defender) = defender x + dir * tp.x / 4.
        const double toward = is_player ? 1.0 : -1.0;
        d.x = world_x(a, sp) + toward * dx - dir * tp.x * 0.25;
    }

};

TEST_F(ArtContactTest, StillStrikePointMeasuresPlainDistanceWithSideTolerance) {
    // Face punch on the head: one sample, radius 14 + tolerance.
    struct Case { bool is_player; double margin; bool hits; };
    const double player_r = 14.0 + 11.0 / 1.4;
    const double cpu_r = 14.0 + 6.0 / 1.4;
    const Case cases[] = {{true, player_r - 1e-6, true}, {true, player_r + 1e-6, false},
                          {false, cpu_r - 1e-6, true},   {false, cpu_r + 1e-6, false},
                          {true, cpu_r + 1.0, true},     {false, cpu_r + 1.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.is_player ? "player" : "CPU") << " at " << c.margin);
        SetUp();
        hold(side(m, c.is_player), FacePunch, 1.5);
        place_defender(c.is_player, 0, 0, 1, c.margin);
        EXPECT_EQ(art_contact_test(s.match(), s.display, c.is_player, FacePunch), c.hits);
    }
}

TEST_F(ArtContactTest, TargetPointAndSizeFollowMoveAndDefender) {
    // The body target is a vertical line of seven samples 15 units either side; the head a point.
    hold(m.player, BodyPunch, 1.5);
    const double r_body = 18.0 + 11.0 / 1.4;
    place_defender(true, 0, 0, 2, r_body - 0.01);
    EXPECT_TRUE(art_contact_test(s.match(), s.display, true, BodyPunch));
    // Same placement read as a head shot: the head lies elsewhere, the point is out of reach.
    EXPECT_FALSE(art_contact_test(s.match(), s.display, true, HeadKick));
    // A sweep aims at the front foot with radius 12.
    hold(m.player, Sweep, 1.5);
    const double r_sweep = 12.0 + 11.0 / 1.4;
    place_defender(true, 0, 0, 3, r_sweep - 0.01);
    EXPECT_TRUE(art_contact_test(s.match(), s.display, true, Sweep));
    place_defender(true, 0, 0, 3, r_sweep + 0.01);
    EXPECT_FALSE(art_contact_test(s.match(), s.display, true, Sweep));
    // Down, every move aims at the body point (a single sample) of the lying frame.
    m.cpu.down = 2.0;
    m.cpu.getup_time = 1.25;
    hold(m.player, BodyPunch, 1.5);
    m.player.ground = true;  // the kneeling punch's fist comes down to the floor
    place_defender(true, 12, 0, 2, r_body - 0.01);
    EXPECT_TRUE(art_contact_test(s.match(), s.display, true, BodyPunch));
    place_defender(true, 12, 0, 2, r_body + 0.01);
    EXPECT_FALSE(art_contact_test(s.match(), s.display, true, BodyPunch));
    // A face punch on a downed body keeps the head's radius of 14.
    place_defender(true, 12, 0, 2, 14.0 + 11.0 / 1.4 + 0.01);
    EXPECT_FALSE(art_contact_test(s.match(), s.display, true, FacePunch));
}

TEST_F(ArtContactTest, StrikeSegmentSweepsBetweenFrames) {
    // Short phases: one step of 1/60 s carries the kick from frame 1 to frame 6.
    FighterState& a = m.player;
    a.active = true;
    a.attack = BodyKick;
    a.prep = 0.01;
    a.exec = 0.02;
    a.recovery = 0.02;
    a.elapsed = 0.02;
    ASSERT_EQ(art_selection(s.match(), s.display, true, a.elapsed).frame, 6);
    ASSERT_EQ(art_selection(s.match(), s.display, true, a.elapsed - 1.0 / 60.0).frame, 1);
    const ArtPoint p1 = art_frame(0, 6, 1).p[0];
    const ArtPoint p6 = art_frame(0, 6, 6).p[0];
    const ArtPoint body = art_frame(2, 0, 0).p[2];  // the CPU fights Ao
    // Defender body halfway along the path, far from both ends.
    const double mid = a.x + (p1.x + p6.x) * 0.5 * 0.25;
    m.cpu.x = mid - body.x * 0.25;
    const double r = 18.0 + 11.0 / 1.4;
    ASSERT_GT(std::abs(mid - (a.x + p1.x * 0.25)), r);
    ASSERT_GT(std::abs(mid - (a.x + p6.x * 0.25)), r);
    EXPECT_TRUE(art_contact_test(s.match(), s.display, true, BodyKick));
    // With the strike point standing still on either end, the same defender is out of reach.
    a.prep = a.exec = a.recovery = 1.0;
    for (const auto& [elapsed, frame] : {std::pair{0.5, 1}, std::pair{1.46, 6}}) {
        a.elapsed = elapsed;
        ASSERT_EQ(art_selection(s.match(), s.display, true, elapsed).frame, frame);
        ASSERT_EQ(art_selection(s.match(), s.display, true, elapsed - 1.0 / 60.0).frame, frame);
        EXPECT_FALSE(art_contact_test(s.match(), s.display, true, BodyKick)) << "still at frame " << frame;
    }
}

TEST_F(ArtContactTest, FirstStepClampsPreviousTimeAtZero) {
    // elapsed below 1/60: the previous frame is taken at time 0 (frame 0), not a negative time
    // (which would stand for the fighter's own time and give the same frame).
    FighterState& a = m.player;
    a.active = true;
    a.attack = BodyKick;
    a.prep = 0.005;
    a.exec = 0.005;
    a.recovery = 0.005;
    a.elapsed = 0.0075;  // progress 0.45: frame 6
    const ArtPoint p0 = art_frame(0, 6, 0).p[0];
    const ArtPoint p6 = art_frame(0, 6, 6).p[0];
    const ArtPoint body = art_frame(2, 0, 0).p[2];  // the CPU fights Ao
    const double mid = a.x + (p0.x + p6.x) * 0.5 * 0.25;
    m.cpu.x = mid - body.x * 0.25;
    EXPECT_TRUE(art_contact_test(s.match(), s.display, true, BodyKick));
}

TEST_F(ArtContactTest, AoSidesUseTheSameDirection) {
    // Player Ao: dir -1 turns the Ao art's negative x towards the CPU, and the Aka CPU's positive
    // x towards the player.
    m.player_aka = false;
    hold(m.player, FacePunch, 1.5);
    place_defender(true, 0, 0, 1, 10.0);
    EXPECT_GT(m.cpu.x, m.player.x);
    EXPECT_TRUE(art_contact_test(s.match(), s.display, true, FacePunch));
    hold(m.cpu, FacePunch, 1.5);
    m.player.active = false;
    place_defender(false, 0, 0, 1, 10.0);
    EXPECT_LT(m.player.x, m.cpu.x);
    EXPECT_TRUE(art_contact_test(s.match(), s.display, false, FacePunch));
}

TEST_F(ArtContactTest, FighterWithoutArtNeverTouches) {
    hold(m.player, FacePunch, 1.5);
    place_defender(true, 0, 0, 1, 1.0);
    ASSERT_TRUE(art_contact_test(s.match(), s.display, true, FacePunch));
    m.opponent = 40;
    EXPECT_FALSE(art_contact_test(s.match(), s.display, true, FacePunch));
    m.opponent = 10;
    m.fighter = -3;
    EXPECT_FALSE(art_contact_test(s.match(), s.display, true, FacePunch));
}

// The sampled test itself, every sample taken: what the quick rejection must agree with.
bool sampled_contact(const Match& m, bool is_player, int32_t move, const ArtFrame& prev, const ArtFrame& cur,
                     const ArtFrame& target_frame) {
    const FighterState& a = side(m, is_player);
    const FighterState& d = other(m, is_player);
    const double dir = m.player_aka ? 1.0 : -1.0;
    const auto world = [dir](const FighterState& f, const ArtPoint& p) {
        return ArtPoint{f.x + dir * p.x * 0.25 * f.body_scale, p.y * 0.25 * f.body_scale};
    };
    const ArtPoint from = world(a, prev.p[0]);
    const ArtPoint to = world(a, cur.p[0]);
    const double dx = to.x - from.x, dy = to.y - from.y;
    const bool head = move == FacePunch || move == HeadKick;
    const int point = d.down <= 0.0 ? (head ? 1 : (move == Sweep ? 3 : 2)) : 2;
    const ArtPoint t = world(d, target_frame.p[point]);
    const double h = head || d.down > 0.0 ? 0.0 : (move == Sweep ? 7.0 : 15.0);
    const double r = head ? 14.0 : (move == Sweep ? 12.0 : 18.0);
    const double radius = r * d.body_scale + (is_player ? 11.0 : 6.0) / kCmPerRingUnit;
    const double len2 = std::max(dx * dx + dy * dy, 1e-5);
    bool hit = false;
    for (int k = 0; k <= 6; ++k) {
        const double qy = t.y - h + static_cast<double>(k) * (2.0 * h) / 6.0;
        const double u = std::clamp(((t.x - from.x) * dx + (qy - from.y) * dy) / len2, 0.0, 1.0);
        const double ex = t.x - (from.x + u * dx), ey = qy - (from.y + u * dy);
        hit = hit || ex * ex + ey * ey <= radius * radius;
    }
    return hit;
}

TEST_F(ArtContactTest, QuickRejectionAgreesWithEverySample) {
    // Strike paths and targets scattered around the touching distance on both axes (and a
    // still strike point), every move, both sides and a downed defender.
    uint32_t seed = 12345;
    const auto next = [&seed](double lo, double hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<double>(seed) * 2.3283064365386963e-10;
    };
    int hits = 0, misses = 0;
    for (int i = 0; i < 20000; ++i) {
        m.player_aka = i % 2 == 0;
        m.player.body_scale = next(0.8, 1.2);
        m.cpu.body_scale = next(0.8, 1.2);
        m.cpu.down = m.player.down = i % 7 == 0 ? 1.0 : 0.0;
        const bool is_player = i % 3 != 0;
        side(m, is_player).x = 300.0;
        other(m, is_player).x = 300.0 + (m.player_aka ? 1.0 : -1.0) * next(0.0, 40.0);
        const auto move = static_cast<int32_t>(BodyPunch + i % 5);
        ArtFrame prev{}, cur{}, target{};
        prev.p[0] = {next(-40.0, 160.0), next(-200.0, 0.0)};
        cur.p[0] = i % 11 == 0 ? prev.p[0] : ArtPoint{next(-40.0, 160.0), next(-200.0, 0.0)};
        for (ArtPoint& p : target.p) p = {next(-60.0, 60.0), next(-260.0, 20.0)};
        const bool expected = sampled_contact(m, is_player, move, prev, cur, target);
        (expected ? hits : misses) += 1;
        ASSERT_EQ(art_contact_on_frames(m, is_player, move, prev, cur, target), expected) << "case " << i;
    }
    // Both answers well represented: the cases sit around the edge.
    EXPECT_GT(hits, 2000);
    EXPECT_GT(misses, 2000);
}

} // namespace
} // namespace Zelkor
