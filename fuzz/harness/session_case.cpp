/*
 * Turns a fuzz input into a sequence of calls on a GameSession and checks what the session holds
 * along the way. Runner::run keeps calling op, which takes both the choice of call and its
 * arguments from one byte stream, until the input or a limit runs out. Model and the expect_
 * functions supply the answers that the session's own are compared with, and one_step watches what
 * a single step changes. run_session_case does this twice, with and without swapping the session
 * for copies of itself, and the two final digests must agree.
 */
#include "session_case.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "bytes.hpp"
#include "check.hpp"
#include "data/timing.hpp"
#include "gen.hpp"
#include "host/session.hpp"
#include "loader_cases.hpp"
#include "writer_check.hpp"

namespace Zelkor::fuzz {
namespace {

constexpr int32_t kI32Min = std::numeric_limits<int32_t>::min();
constexpr int32_t kI32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t kI64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t kI64Max = std::numeric_limits<int64_t>::max();
// Tested both between calls and inside a stepping call, so one long run of steps cannot pass it.
constexpr size_t kMaxStepsPerCase = 30000;

// About one draw in six is any 32-bit pattern; the rest come from the table of small values and
// limits. A spent input picks 0, takes the raw branch and gives 0.
int32_t gen_i32(Bytes& in) {
    static constexpr std::array<int32_t, 24> kValues = {
        -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 37, 38, -2, kI32Min, kI32Max,
        kI32Min + 1, kI32Max - 1, 100, 0,
    };
    if (in.pick(6) == 0) return static_cast<int32_t>(in.u32());
    return kValues[in.pick(kValues.size())];
}

int32_t gen_fighter(Bytes& in) {
    static constexpr std::array<int32_t, 4> kPlayable = {10, 11, 12, 8};
    return in.pick(4) != 0 ? kPlayable[in.pick(kPlayable.size())] : gen_i32(in);
}

int64_t gen_i64(Bytes& in) {
    static constexpr std::array<int64_t, 8> kValues = {0, 1, -1, 1000, kI64Min, kI64Max, kI64Max - 1, kI32Max};
    return in.pick(4) == 0 ? static_cast<int64_t>(in.u64()) : kValues[in.pick(kValues.size())];
}

// A valid timing document pushed to the limits: every row takes the lower or upper end or
// its built-in value, per field. Or a near-valid one with one change.
Value gen_timing_document(Bytes& in) {
    Value doc = builtin_timing_document();
    if (in.flag()) {
        mutate(doc, in);
        return doc;
    }
    // One byte steers all four fields, two bits each, lowest first: 0 keeps the built-in value, 1
    // takes the lower end, 2 the upper, and 3 alternates, lower on even rows. With 0x1B,
    // preparation alternates between 0.03 and 2.0, execution is 3.0, recovery is 0.05 and
    // maximumReachCm stays as built in.
    const uint8_t style = in.u8();
    static constexpr std::array<std::array<double, 2>, 4> kBounds = {{{0.03, 2.0}, {0.08, 3.0}, {0.05, 4.0}, {30.0, 200.0}}};
    static constexpr std::array<const char*, 4> kFields = {"preparation", "execution", "recovery", "maximumReachCm"};
    for (size_t r = 0; r < doc.entries[1].second.items.size(); ++r) {
        Value& row = doc.entries[1].second.items[r];
        // Rows 6, 13, 20 and so on keep their maximumReachCm as it is, whatever the style says.
        const bool get_up = r % 7 == 6;
        for (size_t k = 0; k < 4; ++k) {
            if (k == 3 && get_up) continue;
            const unsigned choice = (style >> (2 * k)) & 3u;
            if (choice == 0) continue;
            const unsigned end = choice == 3 ? static_cast<unsigned>(r & 1u) : choice - 1;
            row.set(kFields[k], Value::real(kBounds[k][end]));
        }
    }
    return doc;
}

// What the harness itself knows the session must hold, kept beside it.
struct Model {
    // Changes only when the session accepts a response or the harness clears the statistics, so it
    // should equal staged_bout_stats after every call.
    BoutStatsMap staged;
};

class Runner {
public:
    Runner(bool with_copies) : with_copies_(with_copies) {}

    uint64_t run(const uint8_t* data, size_t size) {
        Bytes in(data, size);
        check_state("new session");
        size_t ops = 0;
        while (!in.empty() && ops++ < 4000 && steps_ < kMaxStepsPerCase) op(in);
        CheckingWriter w;
        s_.snapshot(w);
        w.finish();
        // Setting the variable to anything prints one line per run, so two for a case that passes.
        if (std::getenv("ZELKOR_FUZZ_TRACE") != nullptr) {
            const Match& m = s_.match();
            std::fprintf(stderr, "ops %zu steps %zu phase %d score %d:%d warnings %d:%d strikes %u round %d\n",
                         ops, steps_, m.phase, m.player.score, m.cpu.score, m.player.warnings,
                         m.cpu.warnings, m.strike_serial, m.round);
        }
        return s_.digest();
    }

private:
    GameSession s_;
    Model model_;
    bool with_copies_;
    size_t steps_ = 0;
    size_t copies_ = 0;

    // For use only after a call that took effect: a refused one may rightly leave a loaded table
    // and queued events behind, so callers rule that out first.
    void check_set_up(const char* what) {
        const Match& m = s_.match();
        ZF_CHECK(std::memcmp(timing_table(m).data(), builtin_timings().data(), sizeof(TimingTable)) == 0,
                 what << " kept a loaded timing table");
        ZF_CHECK(m.bout_stats == model_.staged, what << " did not copy the staged statistics");
        ZF_CHECK(s_.events.empty(), what << " left events queued");
    }

    void check_fighter(const FighterState& f, const char* who, const char* what) {
        // A stamina_max of zero or less skips the range check. The conditions here ask for the
        // good range instead of testing for a bad one, so a NaN in a checked value such as
        // progress compares false and fails.
        ZF_CHECK(f.stamina_max <= 0.0 || (f.stamina >= 0.0 && f.stamina <= f.stamina_max),
                 what << ": " << who << " stamina " << f.stamina << " of " << f.stamina_max);
        ZF_CHECK(f.score >= 0 && f.warnings >= 0 && f.ippons >= 0 && f.wazaris >= 0,
                 what << ": " << who << " score " << f.score << " warnings " << f.warnings
                      << " ippons " << f.ippons << " wazaris " << f.wazaris);
        ZF_CHECK(f.down >= 0.0 && f.busy >= 0.0 && f.pose_timer >= 0.0,
                 what << ": " << who << " down " << f.down << " busy " << f.busy << " pose_timer " << f.pose_timer);
        ZF_CHECK(f.progress >= 0.0 && f.progress <= 1.0, what << ": " << who << " progress " << f.progress);
    }

    void check_state(const char* what) {
        const Match& m = s_.match();
        ZF_CHECK(m.phase >= 0 && m.phase <= 6, what << ": phase " << m.phase);
        ZF_CHECK(m.remaining >= 0.0 && m.break_left >= 0.0,
                 what << ": remaining " << m.remaining << " break " << m.break_left);
        ZF_CHECK(m.run_score >= 0, what << ": run_score " << m.run_score);
        check_fighter(m.player, "player", what);
        check_fighter(m.cpu, "cpu", what);
    }

    void one_step() {
        // This is a reference, so after the step it shows the new state. The warning serial and
        // the event counts must therefore be copied before stepping.
        const Match& m = s_.match();
        const uint32_t warnings = m.warning_serial;
        std::array<int, 5> before{};
        for (const SimEvent& e : s_.events) ++before[static_cast<size_t>(e.type)];
        s_.step();
        ++steps_;

        check_state("step");
        // A changed serial means a warning was given during this step, and only then may a fighter
        // stand outside 85 to 755. While the bout is still being fought, the gap and the cpu's
        // upper bound are checked even so.
        const bool penalty = m.warning_serial != warnings;
        for (const FighterState* f : {&m.player, &m.cpu}) {
            ZF_CHECK(penalty || (f->x >= 85.0 && f->x <= 755.0),
                     "fighter at x " << f->x << " without a penalty, step " << steps_);
        }
        if (m.phase == PhaseFighting) {
            ZF_CHECK(m.cpu.x <= 755.0, "cpu at x " << m.cpu.x);
            // The 1e-9 allows for floating-point rounding when the two stand exactly at the
            // minimum gap.
            ZF_CHECK(m.cpu.x - m.player.x >= min_gap(m) - 1e-9,
                     "cpu " << m.cpu.x << " player " << m.player.x << " gap " << min_gap(m));
        }
        std::array<int, 5> after{};
        for (const SimEvent& e : s_.events) ++after[static_cast<size_t>(e.type)];
        // Older events may still be queued, so the growth is what counts: with two strikes waiting
        // before the step, two or three afterwards pass, while one or four fail. Types numbered
        // above Announcement may not grow at all.
        for (size_t k = 0; k < after.size(); ++k) {
            const int limit = k <= static_cast<size_t>(EventType::Announcement) ? 1 : 0;
            ZF_CHECK(after[k] - before[k] <= limit && after[k] >= before[k],
                     "one step queued " << after[k] - before[k] << " events of type " << k);
        }
    }

    void op(Bytes& in) {
        // Actions and stepping own three of the twenty choices each, so they come up about three
        // times as often as any other call.
        switch (in.pick(20)) {
        case 0: {
            const int32_t fighter = gen_fighter(in);
            const int32_t seed = gen_i32(in);
            const bool aka = in.flag();
            const int32_t opponent = in.flag() ? -1 : gen_i32(in);
            const uint64_t digest = s_.digest();
            s_.reset(fighter, seed, aka, opponent);
            // The result of reset is not reported, so an unchanged digest is read as a call that
            // did nothing, and the set-up check is skipped.
            if (s_.digest() != digest) check_set_up("reset");
            check_state("reset");
            break;
        }
        case 1: case 2: case 3: {
            static constexpr std::array<int32_t, 12> kActions = {0, 1, 2, 3, 4, 5, 6, 7, 8, -1, 9, kI32Min};
            s_.submit_action(in.pick(8) == 0 ? gen_i32(in) : kActions[in.pick(kActions.size())]);
            check_state("submit_action");
            break;
        }
        case 4: {
            const uint8_t keys = in.u8();
            s_.set_held(keys & 1, keys & 2, keys & 4, keys & 8);
            break;
        }
        case 5: case 6: case 7: {
            // About three times in four this gives 1 to 40 steps, otherwise 1 to 2000.
            const size_t n = 1 + (in.pick(4) == 0 ? in.pick(2000) : in.pick(40));
            for (size_t i = 0; i < n && steps_ < kMaxStepsPerCase; ++i) one_step();
            break;
        }
        case 8:
            s_.enable_recorded_referee();
            check_state("enable_recorded_referee");
            break;
        case 9: {
            const size_t queued = s_.events.size();
            // Most commands lie between -1 and 4; about one in eight comes from gen_i32.
            s_.referee_command(in.pick(8) == 0 ? gen_i32(in) : static_cast<int32_t>(in.pick(6)) - 1);
            ZF_CHECK(s_.events.size() <= queued + 1, "referee_command queued several events");
            check_state("referee_command");
            break;
        }
        case 10: {
            CheckingWriter w;
            s_.snapshot(w);
            w.finish();
            break;
        }
        case 11: {
            CheckingWriter w;
            s_.consume_events(w);
            w.finish();
            ZF_CHECK(s_.events.empty(), "consume_events left events");
            break;
        }
        case 12: {
            Value doc = gen_timing_document(in);
            // The expected outcome and a copy of the current table are taken before the call.
            // Afterwards the session must hold expected if it accepted the document and before if
            // it refused.
            TimingTable expected{};
            const bool should = expect_timings(doc, expected);
            const TimingTable before = timing_table(s_.match());
            const bool accepted = s_.load_timings(doc);
            ZF_CHECK(accepted == should, "load_timings returned " << accepted);
            const TimingTable& want = accepted ? expected : before;
            ZF_CHECK(std::memcmp(timing_table(s_.match()).data(), want.data(), sizeof want) == 0,
                     "load_timings left another table");
            break;
        }
        case 13: {
            CheckingWriter w;
            if (in.flag()) GameSession::catalog(w);
            else GameSession::campaign_stages(w);
            w.finish();
            break;
        }
        case 14: {
            const int32_t fighter = gen_fighter(in);
            const int32_t seed = gen_i32(in);
            // Level and unlocked are drawn separately, each from -1 to 7 or from gen_i32.
            const int32_t level = in.flag() ? static_cast<int32_t>(in.pick(9)) - 1 : gen_i32(in);
            const int32_t unlocked = in.flag() ? static_cast<int32_t>(in.pick(9)) - 1 : gen_i32(in);
            int64_t carried = gen_i64(in);
#ifdef ZELKOR_FUZZ_CAP_CARRIED_SCORE
            // Exploration past the known run-score overflow only; never in the default build.
            carried = std::min<int64_t>(carried, int64_t{1} << 53);
#endif
            const uint64_t digest = s_.digest();
            const bool ok = s_.prepare_campaign(fighter, seed, level, unlocked, carried);
            if (ok) check_set_up("prepare_campaign");
            else ZF_CHECK(s_.digest() == digest, "refused prepare_campaign changed the session");
            check_state("prepare_campaign");
            break;
        }
        case 15: {
            const uint64_t digest = s_.digest();
            if (s_.start_campaign_bout()) {
                ZF_CHECK(s_.match().bout_stats == model_.staged, "start_campaign_bout did not copy the staged statistics");
                ZF_CHECK(s_.match().phase == PhaseFighting, "bout started in phase " << s_.match().phase);
            } else {
                ZF_CHECK(s_.digest() == digest, "refused start_campaign_bout changed the session");
            }
            check_state("start_campaign_bout");
            break;
        }
        case 16:
            s_.continue_campaign();
            check_state("continue_campaign");
            break;
        case 17: {
            Value doc = in.pick(3) == 0 ? gen_value(in, 4) : valid_stats_response(in);
            if (in.flag()) mutate(doc, in);
            BoutStatsMap expected;
            const bool should = expect_stats(doc, expected);
            const bool accepted = s_.stage_bout_stats(doc);
            ZF_CHECK(accepted == should, "stage_bout_stats returned " << accepted);
            // The model moves only on acceptance, so the check that follows also shows that a
            // refused response left the earlier statistics in place.
            if (accepted) model_.staged = expected;
            ZF_CHECK(s_.staged_bout_stats == model_.staged, "staged statistics differ from the response");
            break;
        }
        case 18: {
            const int32_t fighter = in.flag() ? static_cast<int32_t>(in.pick(40)) - 1 : gen_i32(in);
            ZF_CHECK(s_.has_bout_stats(fighter) == model_.staged.has(fighter), "has_bout_stats(" << fighter << ")");
            if (in.flag()) {
                s_.clear_bout_stats();
                model_.staged.clear();
                // The loop goes one past both ends of the roster, so -1 and kFighterCount must
                // report no statistics either.
                for (int32_t f = -1; f <= kFighterCount; ++f) ZF_CHECK(!s_.has_bout_stats(f), "cleared yet has " << f);
            }
            break;
        }
        // The only place where the two runs differ. Nothing is read from the input here, so both
        // stay at the same position and go on to make the same calls; a read inside the condition
        // would set them apart.
        default:
            // Not a script call: a copy of the session, and a session restored from its saved
            // state, must carry on exactly as the original.
            if (with_copies_) {
                const GameSession copy(s_);
                ZF_CHECK(copy.digest() == s_.digest(), "a copy differs from its session");
                GameSession restored;
                const std::vector<uint8_t> saved = copy.save_state();
                ZF_CHECK(restored.restore_state(saved.data(), saved.size()), "a saved state of play was refused");
                ZF_CHECK(restored.digest() == s_.digest(), "a restored session differs from its session");
                // Play continues in the substitute: the plain copy the first time, the restored
                // session the second, and so on in turn. A difference that the digest does not
                // show yet can still come out in later steps.
                s_ = ++copies_ % 2 == 0 ? restored : copy;
            }
            break;
        }
    }
};

} // namespace

void run_session_case(const uint8_t* data, size_t size) {
    // Each Runner starts with a new session and an empty model, so the second run takes nothing
    // over from the first.
    const uint64_t first = Runner(true).run(data, size);
    const uint64_t second = Runner(false).run(data, size);
    ZF_CHECK(first == second, "the same calls replayed to another digest");
}

} // namespace Zelkor::fuzz
