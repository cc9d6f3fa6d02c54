// The whole visible state in one record, written once for every output.
#include "data/art.hpp"
#include "host/session.hpp"
#include "data/writer.hpp"
#include "host/snapshot_layout.hpp"
#include "modes/modes.hpp"
#include "sim/scoring.hpp"

#include <array>
#include <cstddef>
#include <tuple>
#include <type_traits>

namespace Zelkor {

namespace {

namespace L = SnapshotLayout;

#define ZELKOR_SET(record, slot, v) (record).template set<slot>(v)

// Always inline: built in place, the two fighters' records need no frame and no copies.
[[gnu::always_inline]] inline void write_fighter(ValueWriter& w, const GameSession& s, bool is_player) {
    const Match& m = s.match();
    const FighterState& f = side(m, is_player);
    const PublishedScore shown = published_score(m, is_player);
    const double progress = technique_progress(f);
    const ArtSelection art = art_selection_at_progress(m, s.display, is_player, progress);
    L::Record<L::kFighter> r;
    ZELKOR_SET(r, L::FighterKey::id, side_id(m, is_player));
    ZELKOR_SET(r, L::FighterKey::x, m.player_aka ? f.x : 840.0 - f.x);
    ZELKOR_SET(r, L::FighterKey::score, shown.score);
    ZELKOR_SET(r, L::FighterKey::stamina, stamina_ratio(f));
    ZELKOR_SET(r, L::FighterKey::down, f.down);
    ZELKOR_SET(r, L::FighterKey::warnings, f.warnings);
    ZELKOR_SET(r, L::FighterKey::ippons, shown.ippons);
    ZELKOR_SET(r, L::FighterKey::wazaris, shown.wazaris);
    ZELKOR_SET(r, L::FighterKey::guard, f.guard);
    ZELKOR_SET(r, L::FighterKey::pose, f.pose);
    ZELKOR_SET(r, L::FighterKey::attack, f.attack);
    ZELKOR_SET(r, L::FighterKey::active, f.active);
    ZELKOR_SET(r, L::FighterKey::progress, progress);
    ZELKOR_SET(r, L::FighterKey::ground, f.ground);
    ZELKOR_SET(r, L::FighterKey::right_lead, f.right_lead);
    ZELKOR_SET(r, L::FighterKey::lead_hand, f.lead_hand);
    ZELKOR_SET(r, L::FighterKey::hit_serial, static_cast<uint32_t>(f.hit_serial));
    ZELKOR_SET(r, L::FighterKey::aka, side_is_aka(m, is_player));
    ZELKOR_SET(r, L::FighterKey::art_variant, art.variant);
    ZELKOR_SET(r, L::FighterKey::art_action, art.action);
    ZELKOR_SET(r, L::FighterKey::art_frame, art.frame);
    ZELKOR_SET(r, L::FighterKey::body_scale, f.body_scale);
    r.write_dict(w);
}

// The run score never runs ahead of the referee's call.
int64_t shown_run_score(const Match& m) {
    int64_t shown = m.run_score;
    for (const Ruling& r : m.rulings) {
        if (r.scorer_is_player && !r.published) shown -= run_points(m.round, r.points, r.bonus);
    }
    return shown;
}

}  // namespace

void GameSession::snapshot(ValueWriter& w) const {
    const Match& m = match();
    w.begin_dict();
    w.key(L::key(L::TopKey::player)); write_fighter(w, *this, true);
    w.key(L::key(L::TopKey::cpu)); write_fighter(w, *this, false);
    w.key(L::key(L::TopKey::rulings));
    w.begin_array();
    for (const Ruling& r : m.rulings) {
        if (r.published) continue;
        w.begin_dict();
        w.key(L::kRuling.key(L::RulingKey::aka)); w.value_bool(r.scorer_is_player == m.player_aka);
        w.key(L::kRuling.key(L::RulingKey::move)); w.value_int(r.move);
        w.key(L::kRuling.key(L::RulingKey::points)); w.value_int(r.points);
        w.end();
    }
    w.end();
    L::Record<L::kBout> bout;
    ZELKOR_SET(bout, L::BoutKey::phase, m.phase);
    ZELKOR_SET(bout, L::BoutKey::remaining, m.remaining);
    ZELKOR_SET(bout, L::BoutKey::tick, static_cast<int64_t>(tick));
    ZELKOR_SET(bout, L::BoutKey::announcement, m.announcement.view());
    ZELKOR_SET(bout, L::BoutKey::cue, m.cue.view());
    ZELKOR_SET(bout, L::BoutKey::winner, m.winner);
    ZELKOR_SET(bout, L::BoutKey::break_left, m.break_left);
    ZELKOR_SET(bout, L::BoutKey::referee_hold, m.referee_hold);
    ZELKOR_SET(bout, L::BoutKey::signal_points, m.signal_points);
    ZELKOR_SET(bout, L::BoutKey::signal_aka, m.signal_aka);
    ZELKOR_SET(bout, L::BoutKey::senshu, m.senshu);
    ZELKOR_SET(bout, L::BoutKey::senshu_shown, m.senshu_shown);
    ZELKOR_SET(bout, L::BoutKey::senshu_lost, m.senshu_lost);
    ZELKOR_SET(bout, L::BoutKey::ato_shibaraku, m.ato_shibaraku);
    bout.write(w);
    w.key(L::key(L::TopKey::judge_signals));
    w.begin_array();
    if (m.judge_signals_shown) {
        for (const Ruling& r : m.rulings) {
            w.begin_dict();
            w.key(L::kJudge.key(L::JudgeKey::aka)); w.value_bool(r.scorer_is_player == m.player_aka);
            w.key(L::kJudge.key(L::JudgeKey::points)); w.value_int(r.points);
            w.end();
        }
    }
    w.end();
    L::Record<L::kSeries> series;
    ZELKOR_SET(series, L::SeriesKey::arcade, m.arcade);
    ZELKOR_SET(series, L::SeriesKey::campaign_level, m.campaign_level);
    ZELKOR_SET(series, L::SeriesKey::unlocked_level, m.unlocked_level);
    ZELKOR_SET(series, L::SeriesKey::round, m.round);
    ZELKOR_SET(series, L::SeriesKey::run_score, shown_run_score(m));
    ZELKOR_SET(series, L::SeriesKey::player_round_wins, m.player_round_wins);
    ZELKOR_SET(series, L::SeriesKey::sensei_round_wins, m.sensei_round_wins);
    ZELKOR_SET(series, L::SeriesKey::next_opponent, next_opponent(m));
    ZELKOR_SET(series, L::SeriesKey::campaign_available, campaign_available(m.campaign_level));
    series.write(w);
    w.key(L::key(L::TopKey::bracket));
    // Every bout's record in one run, row after row in the layout's order.
    constexpr std::size_t kBouts = std::tuple_size_v<decltype(m.bracket)>;
    constexpr std::size_t kWidth = L::kBracket.size();
    constexpr std::size_t kAka = static_cast<std::size_t>(L::BracketKey::aka);
    constexpr std::size_t kAo = static_cast<std::size_t>(L::BracketKey::ao);
    constexpr std::size_t kWinner = static_cast<std::size_t>(L::BracketKey::winner);
    std::array<Scalar, kBouts * kWidth> bracket;
    for (std::size_t i = 0; i < kBouts; ++i) {
        const BracketBout& b = m.bracket[i];
        bracket[i * kWidth + kAka] = Scalar::integer(b.aka);
        bracket[i * kWidth + kAo] = Scalar::integer(b.ao);
        bracket[i * kWidth + kWinner] = Scalar::integer(b.winner);
    }
    w.records(L::kBracket.keys.data(), kWidth, bracket.data(), kBouts);
    w.key(L::key(L::TopKey::medalists));
    const std::array<int32_t, 4> ids = medalists(m);
    std::array<Scalar, ids.size()> medals;
    for (std::size_t i = 0; i < ids.size(); ++i) medals[i] = Scalar::integer(ids[i]);
    w.items(medals.data(), medals.size());
    w.end();
}

}  // namespace Zelkor
