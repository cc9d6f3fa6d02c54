// Entering a series, starting its bouts by hand-placed results, returning to selection,
// and the published stage list.
#include <gtest/gtest.h>

#include <string>

#include "data/roster.hpp"
#include "host/session.hpp"
#include "modes/modes.hpp"
#include "modes_fixture.hpp"

namespace Zelkor {
namespace {

using testing::draws_between;

// What a refused call must leave alone.
struct Observed {
    // Compared by address, so a call that put another match object in its place is noticed even if
    // the values agree.
    const Match* match;
    uint64_t digest;
    uint32_t rng;
    uint64_t tick;
    std::size_t events;
    int32_t phase, fighter, opponent, level, unlocked;
    int64_t run_score;
    double remaining, player_x;
    // Owns its text, so a later rewrite of the match's announcement cannot change the snapshot.
    std::string announcement;

    explicit Observed(const GameSession& s)
        : match(&s.match()), digest(s.digest()), rng(s.match().random.state), tick(s.tick), events(s.events.size()),
          phase(s.match().phase), fighter(s.match().fighter), opponent(s.match().opponent),
          level(s.match().campaign_level), unlocked(s.match().unlocked_level), run_score(s.match().run_score),
          remaining(s.match().remaining), player_x(s.match().player.x),
          announcement(s.match().announcement.view()) {}
    // The defaulted comparison covers every member, so a field added above is checked without
    // further work. Doubles are compared exactly, which suits a call that must not touch them.
    bool operator==(const Observed&) const = default;
};

struct PrepareCase {
    int32_t fighter, level, unlocked;
    int64_t carried;
    bool accepted;
    // This value and run_score are compared for accepted rows only; refused rows are checked
    // against the earlier snapshot instead.
    int32_t unlocked_after;
    int64_t run_score;
};

TEST(PrepareCampaign, ValidatesThenEntersTheSeries) {
    // An unlocked level of 99 is brought down to 6 and a carried score of -1 becomes 0. Refused
    // rows ask for a level above the unlocked one (3 with 2), a level outside 0 to 6, or a fighter
    // who cannot be played (9, 0, 37).
    const PrepareCase cases[] = {
        {10, 0, 0, 0, true, 0, 0},
        {12, 2, 99, 5000, true, 6, 5000},
        {12, 2, 99, -1, true, 6, 0},
        {11, 5, 5, 1, true, 5, 1},
        {8, 4, -3, 0, false, 0, 0},
        {10, 3, 2, 0, false, 0, 0},
        {10, 7, 9, 0, false, 0, 0},
        {10, -1, 0, 0, false, 0, 0},
        {9, 0, 0, 0, false, 0, 0},
        {0, 6, 6, 0, false, 0, 0},
        {37, 0, 0, 0, false, 0, 0},
    };
    for (const PrepareCase& c : cases) {
        SCOPED_TRACE("prepare_campaign(" + std::to_string(c.fighter) + ", " + std::to_string(c.level) + ", " +
                     std::to_string(c.unlocked) + ")");
        GameSession s;
        // Gives the session a past: a running clock, another fighter and a score of 777. A refusal
        // then has something to preserve, and an accepted call has something to clear.
        s.reset(11, 31, false, 4);
        s.step();
        s.step();
        s.match().run_score = 777;
        const Observed before(s);

        const bool ok = s.prepare_campaign(c.fighter, 2024, c.level, c.unlocked, c.carried);
        EXPECT_EQ(ok, c.accepted);
        if (!ok) {
            EXPECT_TRUE(Observed(s) == before);
            continue;
        }
        const Match& m = s.match();
        EXPECT_NE(m.mode, Mode::Arcade);
        EXPECT_EQ(m.phase, PhasePreview);
        EXPECT_EQ(m.fighter, c.fighter);
        EXPECT_EQ(m.campaign_level, c.level);
        EXPECT_EQ(m.unlocked_level, c.unlocked_after);
        // The carried score replaces the old 777 rather than adding to it, so a carried 5000 gives
        // 5000.
        EXPECT_EQ(m.run_score, c.run_score);
        EXPECT_EQ(m.round, 1);
        EXPECT_EQ(m.announcement.view(), "TOURNAMENT BRACKET");
        // The accepted rows cover levels 0, 2 and 5, and the CPU scales are expected to be the
        // same in all of them.
        EXPECT_DOUBLE_EQ(m.cpu_speed_scale, 0.65);
        EXPECT_DOUBLE_EQ(m.cpu_interval_scale, 1.6);
        EXPECT_TRUE(m.cpu_guard_holds);
        EXPECT_TRUE(m.art_contact);
        EXPECT_EQ(m.player.x, 295.0);
        EXPECT_EQ(m.cpu.x, 545.0);
        // Entering a series also resets the session around the match: the clock, the event queue
        // and the record of the last announcement and strike.
        EXPECT_EQ(s.tick, 0u);
        EXPECT_TRUE(s.events.empty());
        EXPECT_TRUE(s.last_announcement.empty());
        EXPECT_EQ(s.last_strike_serial, 0u);
    }
}

TEST(PrepareCampaign, SenseiStageShowsTheChallenge) {
    GameSession s;
    ASSERT_TRUE(s.prepare_campaign(8, 6, 6, 6));
    const Match& m = s.match();
    EXPECT_TRUE(is_sensei_stage(m));
    EXPECT_EQ(m.announcement.view(), "SENSEI CHALLENGE - BEST OF THREE");
    EXPECT_EQ(m.cue.view(), "Your first bout: Ao / BLUE. Enter: fight.");
    EXPECT_EQ(m.opponent, 0);
    // The opponent here is id 0 and not a bracket entrant, so the player's side does not come from
    // a bracket bout; it is Ao.
    EXPECT_FALSE(m.player_aka);
    EXPECT_EQ(m.player_round_wins + m.sensei_round_wins, 0);
    EXPECT_EQ(m.cpu.power, 20);
    // The unused stage-0 bracket still takes its draws: 1 + 10 + 7.
    EXPECT_EQ(draws_between(6u, s.match().random.state), 18);
    // The player's own place is checked too, so fighter 8 must itself belong to the stage 0
    // roster.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(roster_row(m.bracket[k].aka).introduced_at, 0);
        EXPECT_EQ(roster_row(m.bracket[k].ao).introduced_at, 0);
    }
}

TEST(StartCampaignBout, StartsOnlyFromPreviewOrABoutWon) {
    GameSession s;
    ASSERT_TRUE(s.prepare_campaign(10, 77, 1, 1, 300));
    // Staged stats wait in the session until a bout starts; the start copies them into the match
    // and the player's power of 3 below comes from them.
    s.staged_bout_stats.set(10, BoutStats{3, 3, 3, 3, 3, 3});
    // The arguments are left, right, head and body, so right and body are held here and must be
    // released by the start.
    s.set_held(false, true, false, true);
    s.events.push_back(SimEvent{});
    // Asked before the start, so the test compares what was announced in the preview with who is
    // then fought.
    const int32_t first = next_opponent(s.match());

    ASSERT_TRUE(s.start_campaign_bout());
    const Match& m = s.match();
    EXPECT_EQ(m.phase, PhaseFighting);
    EXPECT_EQ(m.opponent, first);
    EXPECT_EQ(m.round, 1);
    EXPECT_EQ(m.run_score, 300);
    EXPECT_TRUE(m.bout_stats.has(10));
    EXPECT_EQ(m.player.power, 3);
    EXPECT_EQ(m.announcement.view(), "Shobu Hajime! Quarterfinal vs " + std::string(roster_row(first).name));
    EXPECT_EQ(m.cue.view(), "Find your first opening.");
    EXPECT_FALSE(s.held.right || s.held.body);
    EXPECT_TRUE(s.events.empty());
    // The session's record of the last announcement and strike must match the new bout as soon as
    // it starts.
    EXPECT_TRUE(s.last_announcement == m.announcement);
    EXPECT_EQ(s.last_strike_serial, m.strike_serial);

    // The five phases from which a bout cannot start. The phase is set before the snapshot is
    // taken, so only a change made by the refused call itself can show up.
    for (MatchPhase phase : {PhaseSelection, PhaseFighting, PhasePaused, PhaseSeriesLost, PhaseSeriesWon}) {
        SCOPED_TRACE("phase " + std::to_string(phase));
        s.match().phase = phase;
        const Observed before(s);
        EXPECT_FALSE(s.start_campaign_bout());
        EXPECT_TRUE(Observed(s) == before);
    }

    // The phase alone is not enough: a session that never entered a series is refused even in
    // PhaseBoutWon.
    GameSession arcade;
    arcade.match().phase = PhaseBoutWon;
    EXPECT_FALSE(arcade.start_campaign_bout());
}

TEST(StartCampaignBout, WalksThroughTheBracketAfterEachWin) {
    GameSession s;
    ASSERT_TRUE(s.prepare_campaign(12, 5150, 2, 2));
    const char* labels[] = {"Quarterfinal", "Semifinal", "Final"};
    for (int bout = 0; bout < 3; ++bout) {
        SCOPED_TRACE(labels[bout]);
        Match& m = s.match();
        // On the first pass this reads the quarterfinal from the preview; later it looks ahead
        // from a won bout. The start must then produce the very opponent that was promised.
        const int32_t expected = next_opponent(m);
        ASSERT_TRUE(s.start_campaign_bout());
        // round counts from 1 and bracket_round from 0, so the final is round 3 and bracket round
        // 2.
        EXPECT_EQ(m.round, bout + 1);
        EXPECT_EQ(m.bracket_round, bout);
        EXPECT_EQ(m.opponent, expected);
        // Read after the start, which has already moved bracket_match on to the new bout. The
        // player's side is taken from that bout and may differ from the one before.
        const BracketBout& own = m.bracket[m.bracket_match];
        EXPECT_TRUE(own.aka == 12 || own.ao == 12);
        EXPECT_EQ(m.player_aka, own.aka == 12);
        EXPECT_EQ(m.announcement.view(),
                  "Shobu Hajime! " + std::string(labels[bout]) + " vs " + roster_row(expected).name);
        // The bout is decided for the player by hand: the bracket advances, phase 4.
        advance_bracket(m, true);
        // Set after the bracket has advanced: the next start moves the player on and needs the
        // winners already in place.
        m.phase = PhaseBoutWon;
    }
    EXPECT_EQ(s.match().bracket_match, 6);
}

TEST(StartCampaignBout, SenseiRoundsKeepTheirLabel) {
    GameSession s;
    ASSERT_TRUE(s.prepare_campaign(11, 8, 6, 6));
    // No advance_bracket call is needed between these rounds; PhaseBoutWon is enough to start the
    // next one, and round still counts up.
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(s.start_campaign_bout());
        const Match& m = s.match();
        EXPECT_EQ(m.round, round);
        EXPECT_EQ(m.opponent, 0);
        EXPECT_FALSE(m.player_aka);
        // Power and reach are checked in each round, since the start must give the opponent these
        // values again every time.
        EXPECT_EQ(m.cpu.power, 20);
        EXPECT_EQ(m.cpu.reach_scale, 2.0);
        EXPECT_EQ(m.announcement.view(), "Shobu Hajime! Sensei challenge round vs " + std::string(roster_row(0).name));
        s.match().phase = PhaseBoutWon;
    }
}

struct ContinueCase {
    const char* name;
    bool arcade;
    MatchPhase phase;
    int32_t level, unlocked;
    int32_t level_after, unlocked_after, opponent;
    bool aka;
};

TEST(ContinueCampaign, ReturnsToSelectionAndAdvancesAfterAWonSeries) {
    // Only a won series moves the level on, and it stops at 6. The unlocked level rises to the new
    // level but never drops: winning stage 2 with 5 unlocked gives level 3 and still 5 unlocked. A
    // lost or unfinished series keeps both.
    const ContinueCase cases[] = {
        {"stage 2 won", false, PhaseSeriesWon, 2, 2, 3, 3, 8, true},
        {"stage 2 won, more unlocked", false, PhaseSeriesWon, 2, 5, 3, 5, 8, true},
        {"stage 5 won", false, PhaseSeriesWon, 5, 5, 6, 6, 0, false},
        {"sensei won", false, PhaseSeriesWon, 6, 6, 6, 6, 0, false},
        {"stage 3 lost", false, PhaseSeriesLost, 3, 3, 3, 3, 8, true},
        {"mid-bout", false, PhaseFighting, 3, 4, 3, 4, 8, true},
        {"sensei lost", false, PhaseSeriesLost, 6, 6, 6, 6, 0, false},
        {"arcade won", true, PhaseSeriesWon, 0, 0, 0, 0, 8, true},
    };
    for (const ContinueCase& c : cases) {
        SCOPED_TRACE(c.name);
        GameSession s;
        if (c.arcade) {
            s.reset(10, 3, false, 5);
        } else {
            ASSERT_TRUE(s.prepare_campaign(10, 3, c.level, c.unlocked, 4500));
            ASSERT_TRUE(s.start_campaign_bout());
        }
        Match& m = s.match();
        m.phase = c.phase;
        // Values unlike the defaults, to tell apart what the return to selection rebuilds
        // (positions, score) from what it leaves for later (winner, round, round wins, run score).
        m.winner = kPlayer;
        m.round = 2;
        m.player_round_wins = 1;
        m.player.x = 400.0;
        m.cpu.x = 420.0;
        m.player.score = 4;
        m.player_right_lead = true;
        const auto bracket = m.bracket;
        const int64_t run = m.run_score;
        const uint32_t rng = s.match().random.state;
        s.set_held(true, true, true, true);
        // Counted after the inputs are set, so that the comparison below covers continue_campaign
        // alone.
        const std::size_t events = s.events.size();

        s.continue_campaign();

        EXPECT_EQ(m.phase, PhaseSelection);
        EXPECT_EQ(m.campaign_level, c.level_after);
        EXPECT_EQ(m.unlocked_level, c.unlocked_after);
        EXPECT_EQ(m.opponent, c.opponent);
        EXPECT_EQ(m.player_aka, c.aka);
        EXPECT_EQ(m.mode == Mode::Arcade, c.arcade);
        EXPECT_EQ(m.player.x, 295.0);
        EXPECT_EQ(m.cpu.x, 545.0);
        EXPECT_EQ(m.player.score, 0);
        // The stance is kept in the match, not just in the fighter, so it survives the rebuilding
        // of the player.
        EXPECT_TRUE(m.player.right_lead);
        // Only the Sensei stage shows an opponent of power 20. Winning stage 5 leads there, so
        // that row expects 20 although it began on a lower level.
        EXPECT_EQ(m.cpu.power, c.opponent == 0 && !c.arcade && c.level_after == 6 ? 20 : 10);
        EXPECT_EQ(m.winner, kPlayer);
        EXPECT_EQ(m.round, 2);
        EXPECT_EQ(m.player_round_wins, 1);
        EXPECT_EQ(m.run_score, run);
        for (int b = 0; b < 7; ++b) {
            EXPECT_EQ(m.bracket[b].aka, bracket[b].aka);
            EXPECT_EQ(m.bracket[b].ao, bracket[b].ao);
            EXPECT_EQ(m.bracket[b].winner, bracket[b].winner);
        }
        // Returning to selection takes no draws and leaves the old bracket standing.
        EXPECT_EQ(s.match().random.state, rng);
        EXPECT_FALSE(s.held.left || s.held.right || s.held.head || s.held.body);
        // Pending events are kept here, whereas start_campaign_bout empties the queue.
        EXPECT_EQ(s.events.size(), events);
        EXPECT_EQ(m.announcement.view(), c.arcade ? "ARCADE - CHOOSE YOUR FIGHTER" : "CHOOSE YOUR FIGHTER");
        EXPECT_EQ(m.cue.view(), c.arcade ? "Enter: choose CPU. Tab: tournament / arcade."
                                         : "Left/right: choose avatar. Enter: enter tournament.");
        // Selection is not a phase a bout can start from; the series has to be entered through
        // prepare_campaign first.
        EXPECT_FALSE(s.start_campaign_bout());
    }
}

TEST(CampaignStages, PublishesTheSevenStagesInOrder) {
    const char* const names[7][2] = {
        {"Dojo Tournament", "Amelia Island"},     {"Seaside Karate Classic", "Amelia Island"},
        {"US Open", "USA"},                       {"National Championship", "USA"},
        {"Pan American Games", "Sao Paulo, Brazil"}, {"World Championship", "Cairo, Egypt"},
        {"Sensei Challenge", "Traditional dojo"},
    };
    testing::RecordingWriter w;
    GameSession::campaign_stages(w);
    ASSERT_TRUE(w.balanced());
    std::vector<std::string> expected = {"["};
    for (int id = 0; id < 7; ++id) {
        // Each stage adds ten tokens, which with the outer brackets makes 72. The lists are
        // compared in order, so the order of the keys counts as well as their values.
        expected.insert(expected.end(), {"{", "k:id", "i:" + std::to_string(id), "k:name",
                                         std::string("s:") + names[id][0], "k:city",
                                         std::string("s:") + names[id][1], "k:art_ready", "b:true", "}"});
    }
    expected.push_back("]");
    EXPECT_EQ(w.tokens, expected);
}

TEST(CampaignAvailable, EveryBuiltInStageAndNothingOutside) {
    // Runs two levels past each end, so both borders of the range 0 to 6 are tested.
    for (int32_t level = -2; level <= 8; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        EXPECT_EQ(campaign_available(level), level >= 0 && level <= 6);
    }
}

TEST(SelectionStance, TheStancePickedOnTheSelectionScreenGoesIntoTheNextBout) {
    GameSession s;
    s.continue_campaign();
    ASSERT_EQ(s.match().phase, PhaseSelection);
    // On the selection screen action 7 switches the lead at once, from left to right, without
    // making the fighter busy.
    s.submit_action(7);
    ASSERT_TRUE(s.match().player.right_lead);
    EXPECT_EQ(s.match().player.busy, 0.0);

    // The lead must outlast a reset, and after that both entering a series and starting its first
    // bout, each of which sets up the fighter again.
    s.reset(10, 5, true);
    EXPECT_TRUE(s.match().player_right_lead);
    EXPECT_TRUE(s.match().player.right_lead);

    ASSERT_TRUE(s.prepare_campaign(11, 5, 0, 0));
    EXPECT_TRUE(s.match().player.right_lead);
    ASSERT_TRUE(s.start_campaign_bout());
    EXPECT_TRUE(s.match().player.right_lead);

    GameSession fresh;  // a new session starts in the left lead
    EXPECT_FALSE(fresh.match().player.right_lead);
}

} // namespace
} // namespace Zelkor
