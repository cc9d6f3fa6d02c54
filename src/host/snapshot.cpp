// The whole visible state in one record, written once for every output.
#include "data/writer.hpp"
#include "host/session.hpp"
#include "host/snapshot_layout.hpp"
#include "modes/modes.hpp"
#include "sim/art_pose.hpp"
#include "sim/scoring.hpp"

#include <array>
#include <cstddef>
#include <tuple>
#include <type_traits>

namespace Zelkor {

namespace {

namespace L = SnapshotLayout;

// Always inline: built in place, the two fighters' records need no frame and no copies.
[[gnu::always_inline]] inline void write_fighter(ValueWriter& w, const GameSession& s, bool is_player) {
    const Match& m = s.match();
    const FighterState& f = side(m, is_player);
    const PublishedScore shown = published_score(m, is_player);
    const double progress = technique_progress(f);
    const ArtSelection art = art_selection_at_progress(m, s.display, is_player, progress);
    L::Record<L::kFighter> r;
    r.set<L::FighterKey::id>(side_id(m, is_player));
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
    r.set<L::FighterKey::hit_serial>(static_cast<uint32_t>(f.hit_serial));
    r.set<L::FighterKey::aka>(side_is_aka(m, is_player));
    r.set<L::FighterKey::art_variant>(art.variant);
    r.set<L::FighterKey::art_action>(art.action);
    r.set<L::FighterKey::art_frame>(art.frame);
    r.set<L::FighterKey::body_scale>(f.body_scale);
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
    series.set<L::SeriesKey::arcade>(m.mode == Mode::Arcade);
    series.set<L::SeriesKey::campaign_level>(m.campaign_level);
    series.set<L::SeriesKey::unlocked_level>(m.unlocked_level);
    series.set<L::SeriesKey::round>(m.round);
    series.set<L::SeriesKey::run_score>(shown_run_score(m));
    series.set<L::SeriesKey::player_round_wins>(m.player_round_wins);
    series.set<L::SeriesKey::sensei_round_wins>(m.sensei_round_wins);
    series.set<L::SeriesKey::next_opponent>(next_opponent(m));
    series.set<L::SeriesKey::campaign_available>(campaign_available(m.campaign_level));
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
