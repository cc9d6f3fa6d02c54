// The whole visible state in one record, written once for every output.
#include "data/art.hpp"
#include "host/session.hpp"
#include "data/writer.hpp"
#include "modes/modes.hpp"
#include "sim/scoring.hpp"

namespace Zelkor {

namespace {

void write_fighter(ValueWriter& w, const GameSession& s, bool is_player) {
    const Match& m = s.match();
    const FighterState f = published_view(m, is_player);
    const ArtSelection art = art_selection(m, s.display, is_player, -1.0);
    w.begin_dict();
    w.key("id"); w.value_int(side_id(m, is_player));
    w.key("x"); w.value_float(m.player_aka ? f.x : 840.0 - f.x);
    w.key("score"); w.value_int(f.score);
    w.key("stamina"); w.value_float(stamina_ratio(f));
    w.key("down"); w.value_float(f.down);
    w.key("warnings"); w.value_int(f.warnings);
    w.key("ippons"); w.value_int(f.ippons);
    w.key("wazaris"); w.value_int(f.wazaris);
    w.key("guard"); w.value_int(f.guard);
    w.key("pose"); w.value_int(f.pose);
    w.key("attack"); w.value_int(f.attack);
    w.key("active"); w.value_bool(f.active);
    w.key("progress"); w.value_float(technique_progress(f));
    w.key("ground"); w.value_bool(f.ground);
    w.key("right_lead"); w.value_bool(f.right_lead);
    w.key("lead_hand"); w.value_bool(f.lead_hand);
    w.key("hit_serial"); w.value_int(static_cast<uint32_t>(f.hit_serial));
    w.key("aka"); w.value_bool(side_is_aka(m, is_player));
    w.key("art_variant"); w.value_int(art.variant);
    w.key("art_action"); w.value_int(art.action);
    w.key("art_frame"); w.value_int(art.frame);
    w.key("body_scale"); w.value_float(f.body_scale);
    w.end();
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
    w.key("player"); write_fighter(w, *this, true);
    w.key("cpu"); write_fighter(w, *this, false);
    w.key("rulings");
    w.begin_array();
    for (const Ruling& r : m.rulings) {
        if (r.published) continue;
        w.begin_dict();
        w.key("aka"); w.value_bool(r.scorer_is_player == m.player_aka);
        w.key("move"); w.value_int(r.move);
        w.key("points"); w.value_int(r.points);
        w.end();
    }
    w.end();
    w.key("phase"); w.value_int(m.phase);
    w.key("remaining"); w.value_float(m.remaining);
    w.key("tick"); w.value_int(static_cast<int64_t>(tick));
    w.key("announcement"); w.value_string(m.announcement.view());
    w.key("cue"); w.value_string(m.cue.view());
    w.key("winner"); w.value_int(m.winner);
    w.key("break"); w.value_float(m.break_left);
    w.key("referee_hold"); w.value_bool(m.referee_hold);
    w.key("signal_points"); w.value_int(m.signal_points);
    w.key("signal_aka"); w.value_bool(m.signal_aka);
    w.key("senshu"); w.value_int(m.senshu);
    w.key("senshu_shown"); w.value_bool(m.senshu_shown);
    w.key("senshu_lost"); w.value_bool(m.senshu_lost);
    w.key("ato_shibaraku"); w.value_bool(m.ato_shibaraku);
    w.key("judge_signals");
    w.begin_array();
    if (m.judge_signals_shown) {
        for (const Ruling& r : m.rulings) {
            w.begin_dict();
            w.key("aka"); w.value_bool(r.scorer_is_player == m.player_aka);
            w.key("points"); w.value_int(r.points);
            w.end();
        }
    }
    w.end();
    w.key("arcade"); w.value_bool(m.arcade);
    w.key("campaign_level"); w.value_int(m.campaign_level);
    w.key("unlocked_level"); w.value_int(m.unlocked_level);
    w.key("round"); w.value_int(m.round);
    w.key("run_score"); w.value_int(shown_run_score(m));
    w.key("player_round_wins"); w.value_int(m.player_round_wins);
    w.key("sensei_round_wins"); w.value_int(m.sensei_round_wins);
    w.key("next_opponent"); w.value_int(next_opponent(m));
    w.key("campaign_available"); w.value_bool(campaign_available(m.campaign_level));
    w.key("bracket");
    w.begin_array();
    for (const BracketBout& b : m.bracket) {
        w.begin_dict();
        w.key("aka"); w.value_int(b.aka);
        w.key("ao"); w.value_int(b.ao);
        w.key("winner"); w.value_int(b.winner);
        w.end();
    }
    w.end();
    w.key("medalists");
    w.begin_array();
    for (int32_t id : medalists(m)) w.value_int(id);
    w.end();
    w.end();
}

}  // namespace Zelkor
