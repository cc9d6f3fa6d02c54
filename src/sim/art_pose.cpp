// Which art frame each fighter shows, and whether the frames shown let a strike touch.
#include "sim/art_pose.hpp"

#include <algorithm>
#include <cmath>

#include "data/roster.hpp"

namespace Zelkor {
namespace {

using art_detail::clamp_frame;

struct World {
    double x;
    double y;
};

World to_world(const FighterState& f, double dir, const ArtPoint& p) {
    return World{f.x + dir * p.x * 0.25 * f.body_scale, p.y * 0.25 * f.body_scale};
}

} // namespace

namespace {
// The progress a selection reads: only a technique running on its feet has one (t < 0: now).
double selection_progress(const FighterState& f, double t) {
    if (!(f.down > 0.0) && f.active) return technique_progress_at(f, t >= 0.0 ? t : f.elapsed);
    return 0.0;
}
} // namespace

ArtSelection art_selection(const Match& m, const DisplayCounters& d, bool is_player, double t) {
    return art_selection_at_progress(m, d, is_player, selection_progress(side(m, is_player), t));
}

ArtSelection art_selection_at_progress(const Match& m, const DisplayCounters& d, bool is_player, double p) {
    return art_selection_on_base(m, d, is_player, p, art_variant_base(m, is_player));
}

int32_t art_variant_base(const Match& m, bool is_player) {
    return art_slot(side_id(m, is_player)) * 4 + (side_is_aka(m, is_player) ? 0 : 2);
}

bool art_contact_test(const Match& m, const DisplayCounters& shown, bool is_player, int32_t move) {
    const FighterState& a = side(m, is_player);

    const ArtSelection cur = art_selection(m, shown, is_player, a.elapsed);
    // One step back only a running technique's frame can differ; the rest reads no time.
    ArtSelection prev = cur;
    if (!(a.down > 0.0) && a.active)
        prev.frame = clamp_frame(selection_progress(a, std::max(a.elapsed - kStepSeconds, 0.0)) * 15.0);
    const ArtSelection tgt = art_selection(m, shown, !is_player, -1.0);
    // A fighter without art never fights; if one does, nothing it draws can touch.
    if (!in_table(cur) || !in_table(prev) || !in_table(tgt)) return false;
    return art_contact_on_frames(m, is_player, move, art_frame(prev.variant, prev.action, prev.frame),
                                 art_frame(cur.variant, cur.action, cur.frame),
                                 art_frame(tgt.variant, tgt.action, tgt.frame));
}

bool art_contact_on_frames(const Match& m, bool is_player, int32_t move, const ArtFrame& prev_frame,
                           const ArtFrame& cur_frame, const ArtFrame& target_frame) {
    const FighterState& a = side(m, is_player);
    const FighterState& d = other(m, is_player);
    const double dir = m.player_aka ? 1.0 : -1.0;
    const World from = to_world(a, dir, prev_frame.p[0]);
    const World to = to_world(a, dir, cur_frame.p[0]);
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;

    const bool head = move == FacePunch || move == HeadKick;
    int point = 2;
    if (d.down <= 0.0) point = head ? 1 : (move == Sweep ? 3 : 2);
    const World target = to_world(d, dir, target_frame.p[point]);

    double h;
    double r;
    if (head) {
        h = 0.0;
        r = 14.0;
    } else {
        r = move == Sweep ? 12.0 : 18.0;
        h = d.down > 0.0 ? 0.0 : (move == Sweep ? 7.0 : 15.0);
    }
    const double radius = r * d.body_scale + (is_player ? 11.0 : 6.0) / kCmPerRingUnit;
    const double radius2 = radius * radius;
    const auto target_y = [&](int k) { return target.y - h + static_cast<double>(k) * (2.0 * h) / 6.0; };

    // Every point the loop tries lies between from and from + (dx, dy) (rounding is monotone),
    // and its targets share one x and rise with k (h >= 0). A target further than the radius on
    // one side along either axis squares to more than radius2 with the rounding of the loop:
    // it misses at every k. (NaN passes neither test and goes to the loop.)
    const double x_end = from.x + dx;
    const double y_end = from.y + dy;
    const auto beyond = [radius2](double gap) { return gap > 0.0 && gap * gap > radius2; };
    if (beyond(target.x - std::max(from.x, x_end)) || beyond(std::min(from.x, x_end) - target.x) ||
        beyond(target_y(0) - std::max(from.y, y_end)) || beyond(std::min(from.y, y_end) - target_y(6))) {
        return false;
    }

    const double len2 = std::max(dx * dx + dy * dy, 1e-5);
    for (int k = 0; k <= 6; ++k) {
        const double qx = target.x;
        const double qy = target_y(k);
        const double u = std::clamp(((qx - from.x) * dx + (qy - from.y) * dy) / len2, 0.0, 1.0);
        const double ex = qx - (from.x + u * dx);
        const double ey = qy - (from.y + u * dy);
        if (ex * ex + ey * ey <= radius2) return true;
    }
    return false;
}

} // namespace Zelkor
