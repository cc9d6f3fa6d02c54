// The whole visible state in one record, written once for every output.
#include "data/art.hpp"
#include "host/session.hpp"
#include "data/writer.hpp"
#include "modes/modes.hpp"
#include "sim/scoring.hpp"

#include <array>
#include <cstddef>
#include <tuple>
#include <type_traits>

namespace Zelkor {

namespace {

// The order here is the order the keys are written in. A new field needs its key, a larger count
// and a ZELKOR_SET in write_fighter, because nothing else fills its slot.
constexpr RecordLayout<22> kFighterLayout{{
    "id", "x", "score", "stamina", "down", "warnings", "ippons", "wazaris", "guard", "pose", "attack",
    "active", "progress", "ground", "right_lead", "lead_hand", "hit_serial", "aka", "art_variant",
    "art_action", "art_frame", "body_scale",
}};
static_assert(kFighterLayout.keys_unique());

// The snapshot's scalars between its arrays: after "rulings", and after "judge_signals".
constexpr RecordLayout<14> kBoutLayout{{
    "phase", "remaining", "tick", "announcement", "cue", "winner", "break", "referee_hold",
    "signal_points", "signal_aka", "senshu", "senshu_shown", "senshu_lost", "ato_shibaraku",
}};
static_assert(kBoutLayout.keys_unique());
// Written between "judge_signals" and "bracket" as entries of the snapshot itself, so these names
// must not clash with those of kBoutLayout or the keys written by hand.
constexpr RecordLayout<9> kSeriesLayout{{
    "arcade", "campaign_level", "unlocked_level", "round", "run_score", "player_round_wins",
    "sensei_round_wins", "next_opponent", "campaign_available",
}};
static_assert(kSeriesLayout.keys_unique());
constexpr RecordLayout<3> kBracketLayout{{"aka", "ao", "winner"}};

// The values of one record of Layout; ZELKOR_SET finds each key's slot at compile time.
template <const auto& Layout>
struct Record {
    static constexpr const auto& layout = Layout;
    std::array<Scalar, Layout.size()> values;  // each set once by ZELKOR_SET
    // As entries of the open dictionary.
    void write(ValueWriter& w) const { w.entries(Layout.keys.data(), values.data(), Layout.size()); }
    // As a dictionary of its own.
    void write_dict(ValueWriter& w) const { w.record(Layout.keys.data(), values.data(), Layout.size()); }
};

// The integral_constant forces the lookup into a constant expression, leaving a plain indexed
// store at run time. The record has to be a variable rather than a reference, as decltype of a
// reference has no layout member.
#define ZELKOR_SET(record, name, v) \
    (record).values[std::integral_constant<std::size_t, decltype(record)::layout.slot(name)>::value] = (v)

// Always inline: built in place, the two fighters' records need no frame and no copies.
[[gnu::always_inline]] inline void write_fighter(ValueWriter& w, const GameSession& s, bool is_player) {
    const Match& m = s.match();
    const FighterState& f = side(m, is_player);
    const PublishedScore shown = published_score(m, is_player);
    // Worked out once and used twice, for the art selection and for "progress", so the frame drawn
    // and the number reported belong to the same instant.
    const double progress = technique_progress(f);
    const ArtSelection art = art_selection_at_progress(m, s.display, is_player, progress);
    Record<kFighterLayout> r;
    ZELKOR_SET(r, "id", Scalar::integer(side_id(m, is_player)));
    // Both fighters test the player's colour, so the whole ring is mirrored when the player is Ao:
    // an x of 300 is written as 540, and Aka stays on the same side for the reader.
    ZELKOR_SET(r, "x", Scalar::real(m.player_aka ? f.x : 840.0 - f.x));
    ZELKOR_SET(r, "score", Scalar::integer(shown.score));
    ZELKOR_SET(r, "stamina", Scalar::real(stamina_ratio(f)));
    ZELKOR_SET(r, "down", Scalar::real(f.down));
    ZELKOR_SET(r, "warnings", Scalar::integer(f.warnings));
    ZELKOR_SET(r, "ippons", Scalar::integer(shown.ippons));
    ZELKOR_SET(r, "wazaris", Scalar::integer(shown.wazaris));
    ZELKOR_SET(r, "guard", Scalar::integer(f.guard));
    ZELKOR_SET(r, "pose", Scalar::integer(f.pose));
    ZELKOR_SET(r, "attack", Scalar::integer(f.attack));
    ZELKOR_SET(r, "active", Scalar::boolean(f.active));
    ZELKOR_SET(r, "progress", Scalar::real(progress));
    ZELKOR_SET(r, "ground", Scalar::boolean(f.ground));
    ZELKOR_SET(r, "right_lead", Scalar::boolean(f.right_lead));
    ZELKOR_SET(r, "lead_hand", Scalar::boolean(f.lead_hand));
    ZELKOR_SET(r, "hit_serial", Scalar::integer(static_cast<uint32_t>(f.hit_serial)));
    ZELKOR_SET(r, "aka", Scalar::boolean(side_is_aka(m, is_player)));
    ZELKOR_SET(r, "art_variant", Scalar::integer(art.variant));
    ZELKOR_SET(r, "art_action", Scalar::integer(art.action));
    ZELKOR_SET(r, "art_frame", Scalar::integer(art.frame));
    ZELKOR_SET(r, "body_scale", Scalar::real(f.body_scale));
    r.write_dict(w);
}

// The run score never runs ahead of the referee's call.
int64_t shown_run_score(const Match& m) {
    int64_t shown = m.run_score;
    // Only the player's rulings are taken off; the CPU's are passed over. With a run score of 500
    // and one pending player ruling worth 200, the result is 300; once that ruling is published
    // the full 500 shows.
    for (const Ruling& r : m.rulings) {
        if (r.scorer_is_player && !r.published) shown -= run_points(m.round, r.points, r.bonus);
    }
    return shown;
}

}  // namespace

// Reads the session and changes nothing. Each key must be followed at once by exactly one value,
// and each begin by its end, so a new field goes in as a pair.
void GameSession::snapshot(ValueWriter& w) const {
    const Match& m = match();
    w.begin_dict();
    w.key("player"); write_fighter(w, *this, true);
    w.key("cpu"); write_fighter(w, *this, false);
    w.key("rulings");
    w.begin_array();
    for (const Ruling& r : m.rulings) {
        // Only calls still waiting to be published are listed, among them the ones shown_run_score
        // holds back.
        if (r.published) continue;
        w.begin_dict();
        // Turns player-or-CPU into a colour: with the player as Ao, a CPU score compares false
        // with false and gives true, Aka.
        w.key("aka"); w.value_bool(r.scorer_is_player == m.player_aka);
        w.key("move"); w.value_int(r.move);
        w.key("points"); w.value_int(r.points);
        w.end();
    }
    w.end();
    Record<kBoutLayout> bout;
    ZELKOR_SET(bout, "phase", Scalar::integer(m.phase));
    ZELKOR_SET(bout, "remaining", Scalar::real(m.remaining));
    ZELKOR_SET(bout, "tick", Scalar::integer(static_cast<int64_t>(tick)));
    ZELKOR_SET(bout, "announcement", Scalar::text(m.announcement.view()));
    ZELKOR_SET(bout, "cue", Scalar::text(m.cue.view()));
    ZELKOR_SET(bout, "winner", Scalar::integer(m.winner));
    ZELKOR_SET(bout, "break", Scalar::real(m.break_left));
    ZELKOR_SET(bout, "referee_hold", Scalar::boolean(m.referee_hold));
    ZELKOR_SET(bout, "signal_points", Scalar::integer(m.signal_points));
    ZELKOR_SET(bout, "signal_aka", Scalar::boolean(m.signal_aka));
    ZELKOR_SET(bout, "senshu", Scalar::integer(m.senshu));
    ZELKOR_SET(bout, "senshu_shown", Scalar::boolean(m.senshu_shown));
    ZELKOR_SET(bout, "senshu_lost", Scalar::boolean(m.senshu_lost));
    ZELKOR_SET(bout, "ato_shibaraku", Scalar::boolean(m.ato_shibaraku));
    bout.write(w);
    w.key("judge_signals");
    w.begin_array();
    // The array is written even when the signals are hidden, so the key is present and empty. When
    // shown, it holds the published rulings too, unlike "rulings".
    if (m.judge_signals_shown) {
        for (const Ruling& r : m.rulings) {
            w.begin_dict();
            w.key("aka"); w.value_bool(r.scorer_is_player == m.player_aka);
            w.key("points"); w.value_int(r.points);
            w.end();
        }
    }
    w.end();
    Record<kSeriesLayout> series;
    ZELKOR_SET(series, "arcade", Scalar::boolean(m.arcade));
    ZELKOR_SET(series, "campaign_level", Scalar::integer(m.campaign_level));
    ZELKOR_SET(series, "unlocked_level", Scalar::integer(m.unlocked_level));
    ZELKOR_SET(series, "round", Scalar::integer(m.round));
    ZELKOR_SET(series, "run_score", Scalar::integer(shown_run_score(m)));
    ZELKOR_SET(series, "player_round_wins", Scalar::integer(m.player_round_wins));
    ZELKOR_SET(series, "sensei_round_wins", Scalar::integer(m.sensei_round_wins));
    // Derived rather than stored: in a tournament, after a won bout, it already looks ahead to the
    // next bracket bout, and it is -1 when there is none.
    ZELKOR_SET(series, "next_opponent", Scalar::integer(next_opponent(m)));
    ZELKOR_SET(series, "campaign_available", Scalar::boolean(campaign_available(m.campaign_level)));
    series.write(w);
    w.key("bracket");
    // Every bout's record in one run, row after row in the layout's order.
    constexpr std::size_t kBouts = std::tuple_size_v<decltype(m.bracket)>;
    constexpr std::size_t kWidth = kBracketLayout.size();
    constexpr std::size_t kAka = kBracketLayout.slot("aka");
    constexpr std::size_t kAo = kBracketLayout.slot("ao");
    constexpr std::size_t kWinner = kBracketLayout.slot("winner");
    // Bout i starts at i * 3 and the slot is added to it, so the winner of bout 4 lands at 14.
    std::array<Scalar, kBouts * kWidth> bracket;
    for (std::size_t i = 0; i < kBouts; ++i) {
        const BracketBout& b = m.bracket[i];
        bracket[i * kWidth + kAka] = Scalar::integer(b.aka);
        bracket[i * kWidth + kAo] = Scalar::integer(b.ao);
        bracket[i * kWidth + kWinner] = Scalar::integer(b.winner);
    }
    w.records(kBracketLayout.keys.data(), kWidth, bracket.data(), kBouts);
    w.key("medalists");
    // Gold, silver and the two semi-final losers, in that order; a place whose bout is undecided
    // is negative and is still written, so the list has four items throughout.
    const std::array<int32_t, 4> ids = medalists(m);
    std::array<Scalar, ids.size()> medals;
    for (std::size_t i = 0; i < ids.size(); ++i) medals[i] = Scalar::integer(ids[i]);
    w.items(medals.data(), medals.size());
    w.end();
}

}  // namespace Zelkor
