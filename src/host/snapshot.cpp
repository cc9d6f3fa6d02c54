// The whole visible state in one record, written once for every output.
#include "data/assert.hpp"
#include "data/writer.hpp"
#include "host/session.hpp"
#include "host/snapshot_layout.hpp"
#include "modes/modes.hpp"
#include "sim/art_pose.hpp"
#include "sim/scoring.hpp"

#include <array>
#include <cstddef>
#include <type_traits>

namespace Zelkor {

namespace {

namespace L = SnapshotLayout;

// The scoreboard as the referee has called it: each side's published view and the run score.
struct Shown {
    // Index 0 is the player and 1 the CPU, the order that own_scores fills and snapshot reads;
    // side_index must agree with it for shown_scores to correct the right side.
    std::array<PublishedScore, 2> side;  // player, CPU
    int64_t run_score;
};

// With every ruling published, the fighters' own.
Shown own_scores(const Match& m) {
    // The totals in the Match already count rulings the referee has yet to call, so on their own
    // these values are right to show only when nothing is pending. Otherwise shown_scores starts
    // from them and subtracts.
    return Shown{{PublishedScore{m.player.score, m.player.ippons, m.player.wazaris},
                  PublishedScore{m.cpu.score, m.cpu.ippons, m.cpu.wazaris}},
                 m.run_score};
}

// False for an empty list too, so a bout without rulings takes the short path in snapshot and
// writes an empty list.
bool any_unpublished(const Match& m) {
    bool any = false;
    for (const Ruling& r : m.rulings) any |= !r.published;
    return any;
}

// The rulings not yet published left out, in one pass over them.
Shown shown_scores(const Match& m) {
    Shown s = own_scores(m);
    for (const Ruling& r : m.rulings) {
        if (r.published) continue;
        // The factor -1 takes the award back out of the copy; the Match keeps its full totals.
        // With a score of 5 and one unpublished ruling of 3 points, the side shows 2.
        count_award(s.side[side_index(r.scorer_is_player)], r.points, -1);
        // The run score belongs to the player alone, so a CPU ruling leaves it as it is. The
        // amount depends on the round and the bonus as well as the points, hence run_points rather
        // than r.points.
        if (r.scorer_is_player) s.run_score -= run_points(m.round, r.points, r.bonus);
    }
    return s;
}

// Always inline: built in place, the two fighters' records need no frame and no copies.
[[gnu::always_inline]] inline void write_fighter(ValueWriter& w, const char* at, const Match& m,
                                                 const DisplayCounters& d, int32_t art_base,
                                                 const PublishedScore& shown, bool is_player) {
    const FighterState& f = side(m, is_player);
    // Computed once, so the art frame and the progress written below come from the same value.
    const double progress = technique_progress(f);
    const ArtSelection art = art_selection_on_base(m, d, is_player, progress, art_base);
    L::Record<L::kFighter> r;
    r.set<L::FighterKey::id>(side_id(m, is_player));
    // When the player is not aka, both fighters are mirrored: an x of 3 is written as kRingMirror
    // - 3. The distance between them stays the same, but left and right swap.
    r.set<L::FighterKey::x>(m.player_aka ? f.x : kRingMirror - f.x);
    r.set<L::FighterKey::score>(shown.score);
    r.set<L::FighterKey::stamina>(stamina_ratio(f));
    r.set<L::FighterKey::down>(f.down);
    r.set<L::FighterKey::warnings>(f.warnings);
    r.set<L::FighterKey::ippons>(shown.ippons);
    r.set<L::FighterKey::wazaris>(shown.wazaris);
    r.set<L::FighterKey::guard>(f.guard);
    r.set<L::FighterKey::pose>(f.pose);
    r.set<L::FighterKey::attack>(f.attack);
    r.set<L::FighterKey::active>(f.active);
    r.set<L::FighterKey::progress>(progress);
    r.set<L::FighterKey::ground>(f.ground);
    r.set<L::FighterKey::right_lead>(f.right_lead);
    r.set<L::FighterKey::lead_hand>(f.lead_hand);
    // The same unsigned 32-bit form that notice_hits compares, so a counter that has gone negative
    // is written as a large positive number.
    r.set<L::FighterKey::hit_serial>(static_cast<uint32_t>(f.hit_serial));
    r.set<L::FighterKey::aka>(side_is_aka(m, is_player));
    r.set<L::FighterKey::art_variant>(art.variant);
    r.set<L::FighterKey::art_action>(art.action);
    r.set<L::FighterKey::art_frame>(art.frame);
    r.set<L::FighterKey::body_scale>(f.body_scale);
    r.write_dict(w, at);
}

}  // namespace

// Reads nothing but the Match, so the result can be rebuilt at any time and compared. A value that
// changes during live fighting must not be added here: step_live refreshes the cache only once the
// phase has left PhaseFighting.
void build_snapshot_cache(SnapshotCache& c, const Match& m) {
    constexpr std::size_t kWidth = SnapshotCache::kBracketWidth;
    for (std::size_t i = 0; i < m.bracket.size(); ++i) {
        const BracketBout& b = m.bracket[i];
        // The bracket is one flat array with kWidth entries for each bout, and the key's number is
        // the offset in the row: the winner of bout 2 sits at 2 * kWidth + winner.
        c.bracket[i * kWidth + static_cast<std::size_t>(L::BracketKey::aka)] = Scalar::integer(b.aka);
        c.bracket[i * kWidth + static_cast<std::size_t>(L::BracketKey::ao)] = Scalar::integer(b.ao);
        c.bracket[i * kWidth + static_cast<std::size_t>(L::BracketKey::winner)] = Scalar::integer(b.winner);
    }
    const std::array<int32_t, 4> ids = medalists(m);
    for (std::size_t i = 0; i < ids.size(); ++i) c.medalists[i] = Scalar::integer(ids[i]);
    L::Record<L::kSeries> series;
    series.set<L::SeriesKey::arcade>(m.mode == Mode::Arcade);
    series.set<L::SeriesKey::campaign_level>(m.campaign_level);
    series.set<L::SeriesKey::unlocked_level>(m.unlocked_level);
    series.set<L::SeriesKey::round>(m.round);
    // Held at zero because the run score can move without a refresh; a live value here would make
    // same_cache report a stale cache.
    series.set<L::SeriesKey::run_score>(int64_t{0});  // each snapshot's own
    series.set<L::SeriesKey::player_round_wins>(m.player_round_wins);
    series.set<L::SeriesKey::sensei_round_wins>(m.sensei_round_wins);
    series.set<L::SeriesKey::next_opponent>(next_opponent(m));
    series.set<L::SeriesKey::campaign_available>(campaign_available(m.campaign_level));
    c.series = series.values;
    c.art_base = {art_variant_base(m, true), art_variant_base(m, false)};
}

// Compares the integer member of each entry and nothing else, so a cached value held in another
// form would need its own comparison.
bool same_cache(const SnapshotCache& a, const SnapshotCache& b) {
    auto same = [](const auto& x, const auto& y) {
        for (std::size_t k = 0; k < x.size(); ++k) {
            if (x[k].i != y[k].i) return false;
        }
        return true;
    };
    return same(a.bracket, b.bracket) && same(a.medalists, b.medalists) && same(a.series, b.series) &&
           a.art_base == b.art_base;
}

void GameSession::refresh_snapshot_cache() { build_snapshot_cache(shown_, match()); }

void GameSession::snapshot(ValueWriter& w) const {
    const Match& m = match();
#ifdef ZELKOR_ASSERTIONS
    SnapshotCache fresh;
    build_snapshot_cache(fresh, m);
    ZELKOR_ASSERT(same_cache(shown_, fresh), "the snapshot's cache was rebuilt after every change");
#endif
    // Most frames have no ruling waiting for the referee.
    const bool pending = any_unpublished(m);
    // The ruling list is walked a second time only when something has to be subtracted.
    const Shown shown = pending ? shown_scores(m) : own_scores(m);
    w.begin_dict();
    write_fighter(w, L::key(L::TopKey::player), m, display, shown_.art_base[0], shown.side[0], true);
    write_fighter(w, L::key(L::TopKey::cpu), m, display, shown_.art_base[1], shown.side[1], false);
    if (pending) {
        w.key(L::key(L::TopKey::rulings));
        w.begin_array();
        for (const Ruling& r : m.rulings) {
            if (r.published) continue;
            w.begin_dict();
            // True when scorer and player_aka agree. If the player is not aka and the CPU scored,
            // both are false, so the award goes to aka, which is the CPU.
            w.key(L::kRuling.key(L::RulingKey::aka)); w.value_bool(r.scorer_is_player == m.player_aka);
            w.key(L::kRuling.key(L::RulingKey::move)); w.value_int(r.move);
            w.key(L::kRuling.key(L::RulingKey::points)); w.value_int(r.points);
            w.end();
        }
        w.end();
    } else {
        // The key is written even with nothing pending, so a reader finds an empty list rather
        // than a missing entry.
        w.items(L::key(L::TopKey::rulings), L::Kind::Int, nullptr, 0);
    }
    L::Record<L::kBout> bout;
    bout.set<L::BoutKey::phase>(m.phase);
    bout.set<L::BoutKey::remaining>(m.remaining);
    bout.set<L::BoutKey::tick>(static_cast<int64_t>(tick));
    bout.set<L::BoutKey::announcement>(m.announcement.view());
    bout.set<L::BoutKey::cue>(m.cue.view());
    bout.set<L::BoutKey::winner>(m.winner);
    bout.set<L::BoutKey::break_left>(m.break_left);
    bout.set<L::BoutKey::referee_hold>(m.referee_hold);
    bout.set<L::BoutKey::signal_points>(m.signal_points);
    bout.set<L::BoutKey::signal_aka>(m.signal_aka);
    bout.set<L::BoutKey::senshu>(m.senshu);
    bout.set<L::BoutKey::senshu_shown>(m.senshu_shown);
    bout.set<L::BoutKey::senshu_lost>(m.senshu_lost);
    bout.set<L::BoutKey::ato_shibaraku>(m.ato_shibaraku);
    bout.write(w);
    // Unlike the rulings list above, this one includes published rulings, and it appears only
    // while judge_signals_shown is set.
    if (m.judge_signals_shown && !m.rulings.empty()) {
        w.key(L::key(L::TopKey::judge_signals));
        w.begin_array();
        for (const Ruling& r : m.rulings) {
            w.begin_dict();
            w.key(L::kJudge.key(L::JudgeKey::aka)); w.value_bool(r.scorer_is_player == m.player_aka);
            w.key(L::kJudge.key(L::JudgeKey::points)); w.value_int(r.points);
            w.end();
        }
        w.end();
    } else {
        w.items(L::key(L::TopKey::judge_signals), L::Kind::Int, nullptr, 0);
    }
    // Patched in a copy: the method is const, and the cached entry has to stay zero to match a
    // fresh build.
    std::array<Scalar, L::kSeries.size()> series = shown_.series;
    series[static_cast<std::size_t>(L::SeriesKey::run_score)] = Scalar::integer(shown.run_score);
    w.entries(L::kSeries.shape, series.data());
    w.records(L::key(L::TopKey::bracket), L::kBracket.shape, shown_.bracket.data(), kBracketBouts);
    w.items(L::key(L::TopKey::medalists), L::Kind::Int, shown_.medalists.data(), shown_.medalists.size());
    w.end();
}

}  // namespace Zelkor
