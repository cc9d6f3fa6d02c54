/*
 * Describes state records as compile-time tuples of name and member-pointer pairs, so generic code
 * can visit a record's fields without knowing its type. A walk starts at for_each_field, which
 * takes the list from Fields<R>::all and hands its entries to the caller's function; the traits
 * let that function tell when a field is a sequence to go into. Separately, field_count finds a
 * record's size by trial initialisation, and the assertions at the end hold the lists against it.
 */
#pragma once
// Field lists of the state records, in declaration order. The digest and the saved state walk
// them and the tests perturb each field through them; a compile-time count keeps every list
// complete, so a new field that is not listed here stops the build.
#include <array>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "data/types.hpp"
#include "sim/display.hpp"
#include "sim/match.hpp"

namespace Zelkor {

// Holds no object: a visitor reaches the value as record.*f.member, so one entry serves any number
// of records of type R.
template <class R, class T>
struct Field {
    const char* name;
    T R::*member;
};
template <class R, class T>
constexpr Field<R, T> field(const char* name, T R::*member) { return {name, member}; }

// Specialised per record: `static constexpr auto all = std::tuple{field(...), ...};`.
template <class R>
struct Fields;

// Which fields hold sequences, for the walks over the lists.
template <class T>
struct IsStdArray : std::false_type {};
template <class T, std::size_t N>
struct IsStdArray<std::array<T, N>> : std::true_type {};
template <class T>
struct IsStdVector : std::false_type {};
template <class T>
struct IsStdVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsFixedList : std::false_type {};
// FixedList keeps N slots but only the first count are live, and clear leaves old values in the
// rest. A walk over the whole items array would tell apart two lists with the same live items.
template <class T, std::size_t N>
struct IsFixedList<FixedList<T, N>> : std::true_type {};
// A list whose length is state: a vector or a FixedList (walked as its count, then its items).
template <class T>
inline constexpr bool is_list_v = IsStdVector<T>::value || IsFixedList<T>::value;

// Calls f(Field) for each field of R, in declaration order.
template <class R, class F>
constexpr void for_each_field(F&& f) {
    // T differs between entries, so f must be callable with each of those Field types. The comma
    // fold runs left to right, which makes the visiting order the tuple's order; what f returns is
    // dropped.
    std::apply([&](const auto&... x) { (f(x), ...); }, Fields<R>::all);
}

namespace detail {
// Takes the place of a value of whatever type a field has. The conversion has no body, so using it
// in evaluated code would fail to link.
struct AnyField {
    template <class T>
    operator T() const;  // only named in unevaluated checks
};
template <class R, std::size_t... I>
constexpr bool brace_initialisable(std::index_sequence<I...>) {
    // Expands to one AnyField per index; the index itself is thrown away. Too many initialisers
    // make the expression ill-formed, which requires turns into false instead of a build error. An
    // array field takes a single AnyField, because that converts to the whole array, so it counts
    // as one field.
    return requires { R{(static_cast<void>(I), AnyField{})...}; };
}
} // namespace detail

// The number of fields of an aggregate record.
template <class R, std::size_t N = 0>
constexpr std::size_t field_count() {
    // Tries one initialiser more than N until the record refuses. RandomStream accepts one and
    // refuses two, so the call with N = 1 returns 1. The if constexpr matters: a plain if would
    // instantiate the next call regardless, and the recursion would not end.
    if constexpr (detail::brace_initialisable<R>(std::make_index_sequence<N + 1>{})) {
        return field_count<R, N + 1>();
    } else {
        return N;
    }
}

// Compares lengths, not names: whoever edits a list must still give each field once and in
// declaration order.
template <class R>
constexpr bool lists_every_field() {
    return std::tuple_size_v<std::remove_cv_t<decltype(Fields<R>::all)>> == field_count<R>();
}

// Takes the text and the pointer from one token, so they cannot drift apart; renaming a member
// changes its name string too.
#define ZELKOR_FIELD(R, name) field(#name, &R::name)

template <>
struct Fields<TimingRow> {
    using R = TimingRow;
    static constexpr auto all = std::tuple{ZELKOR_FIELD(R, preparation), ZELKOR_FIELD(R, execution),
                                           ZELKOR_FIELD(R, recovery), ZELKOR_FIELD(R, maximumReachCm)};
};

template <>
struct Fields<BoutStats> {
    using R = BoutStats;
    static constexpr auto all =
        std::tuple{ZELKOR_FIELD(R, power), ZELKOR_FIELD(R, mobility), ZELKOR_FIELD(R, technique),
                   ZELKOR_FIELD(R, range), ZELKOR_FIELD(R, speed), ZELKOR_FIELD(R, stamina)};
};

template <>
struct Fields<BoutStatsMap> {
    using R = BoutStatsMap;
    static constexpr auto all = std::tuple{ZELKOR_FIELD(R, stats), ZELKOR_FIELD(R, present)};
};

// Held keys are an argument of the step and not a part of MatchState, so walking a match never
// reaches them.
template <>
struct Fields<HeldInput> {
    using R = HeldInput;
    static constexpr auto all = std::tuple{ZELKOR_FIELD(R, left), ZELKOR_FIELD(R, right), ZELKOR_FIELD(R, head),
                                           ZELKOR_FIELD(R, body)};
};

template <>
struct Fields<BracketBout> {
    using R = BracketBout;
    static constexpr auto all = std::tuple{ZELKOR_FIELD(R, aka), ZELKOR_FIELD(R, ao), ZELKOR_FIELD(R, winner)};
};

template <>
struct Fields<Ruling> {
    using R = Ruling;
    static constexpr auto all = std::tuple{ZELKOR_FIELD(R, scorer_is_player), ZELKOR_FIELD(R, move),
                                           ZELKOR_FIELD(R, points), ZELKOR_FIELD(R, bonus),
                                           ZELKOR_FIELD(R, published)};
};

// Kept outside Match, so a walk of MatchState leaves these out. Each per-side array is one entry,
// indexed by side_index.
template <>
struct Fields<DisplayCounters> {
    using R = DisplayCounters;
    static constexpr auto all =
        std::tuple{ZELKOR_FIELD(R, fight_ticks), ZELKOR_FIELD(R, hit_flash_until),
                   ZELKOR_FIELD(R, last_hit_serial), ZELKOR_FIELD(R, stance_switch_until),
                   ZELKOR_FIELD(R, walk_distance), ZELKOR_FIELD(R, moved)};
};

template <>
struct Fields<FighterState> {
    using R = FighterState;
    static constexpr auto all = std::tuple{
        ZELKOR_FIELD(R, warnings),   ZELKOR_FIELD(R, x),           ZELKOR_FIELD(R, power),
        ZELKOR_FIELD(R, reach_scale), ZELKOR_FIELD(R, speed_scale), ZELKOR_FIELD(R, stamina),
        ZELKOR_FIELD(R, stamina_max), ZELKOR_FIELD(R, body_scale),  ZELKOR_FIELD(R, getup_time),
        ZELKOR_FIELD(R, getup_base), ZELKOR_FIELD(R, prep),        ZELKOR_FIELD(R, exec),
        ZELKOR_FIELD(R, recovery),   ZELKOR_FIELD(R, reach),       ZELKOR_FIELD(R, elapsed),
        ZELKOR_FIELD(R, progress),   ZELKOR_FIELD(R, active),      ZELKOR_FIELD(R, resolved),
        ZELKOR_FIELD(R, right_lead), ZELKOR_FIELD(R, lead_hand),   ZELKOR_FIELD(R, queued),
        ZELKOR_FIELD(R, combo_points), ZELKOR_FIELD(R, combo_move), ZELKOR_FIELD(R, combo),
        ZELKOR_FIELD(R, score),      ZELKOR_FIELD(R, ippons),      ZELKOR_FIELD(R, wazaris),
        ZELKOR_FIELD(R, guard),      ZELKOR_FIELD(R, down),        ZELKOR_FIELD(R, busy),
        ZELKOR_FIELD(R, pose_timer), ZELKOR_FIELD(R, pose),        ZELKOR_FIELD(R, hit_serial),
        ZELKOR_FIELD(R, ground),     ZELKOR_FIELD(R, attack)};
};

// Covers the base record and not what Match adds. timings is only an id, so the contents of a
// table behind TimingTableId::Loaded lie outside this walk. cache is derived: after writing fields
// through this list, call rebuild_bout_cache.
template <>
struct Fields<MatchState> {
    using R = MatchState;
    static constexpr auto all = std::tuple{
        ZELKOR_FIELD(R, player),           ZELKOR_FIELD(R, cpu),
        ZELKOR_FIELD(R, timings),          ZELKOR_FIELD(R, art_contact),
        ZELKOR_FIELD(R, cpu_speed_scale),  ZELKOR_FIELD(R, cpu_interval_scale),
        ZELKOR_FIELD(R, cpu_guard_holds),  ZELKOR_FIELD(R, player_right_lead),
        ZELKOR_FIELD(R, bout_stats),       ZELKOR_FIELD(R, bracket),
        ZELKOR_FIELD(R, bracket_fighter),  ZELKOR_FIELD(R, bracket_round),
        ZELKOR_FIELD(R, bracket_match),    ZELKOR_FIELD(R, fighter),
        ZELKOR_FIELD(R, mode),             ZELKOR_FIELD(R, campaign_level),
        ZELKOR_FIELD(R, unlocked_level),   ZELKOR_FIELD(R, player_round_wins),
        ZELKOR_FIELD(R, sensei_round_wins), ZELKOR_FIELD(R, player_aka),
        ZELKOR_FIELD(R, phase),            ZELKOR_FIELD(R, winner),
        ZELKOR_FIELD(R, round),            ZELKOR_FIELD(R, opponent),
        ZELKOR_FIELD(R, run_score),        ZELKOR_FIELD(R, remaining),
        ZELKOR_FIELD(R, break_left),       ZELKOR_FIELD(R, player_prep_left),
        ZELKOR_FIELD(R, rulings),          ZELKOR_FIELD(R, senshu),
        ZELKOR_FIELD(R, senshu_lost),      ZELKOR_FIELD(R, ato_shibaraku),
        ZELKOR_FIELD(R, senshu_revoked),   ZELKOR_FIELD(R, senshu_pending),
        ZELKOR_FIELD(R, senshu_shown),     ZELKOR_FIELD(R, simultaneous),
        ZELKOR_FIELD(R, recorded_referee), ZELKOR_FIELD(R, referee_hold),
        ZELKOR_FIELD(R, judge_signals_shown), ZELKOR_FIELD(R, warning_serial),
        ZELKOR_FIELD(R, warning_player),   ZELKOR_FIELD(R, warning_reason),
        ZELKOR_FIELD(R, cpu_tell),         ZELKOR_FIELD(R, cpu_prep_left),
        ZELKOR_FIELD(R, signal_points),    ZELKOR_FIELD(R, signal_aka),
        ZELKOR_FIELD(R, strike_serial),    ZELKOR_FIELD(R, strike_outcome),
        ZELKOR_FIELD(R, announcement),     ZELKOR_FIELD(R, cue),
        ZELKOR_FIELD(R, random),           ZELKOR_FIELD(R, cpu_attack_timer),
        ZELKOR_FIELD(R, cpu_approach_timer), ZELKOR_FIELD(R, cpu_guard_timer),
        ZELKOR_FIELD(R, cpu_close_in)};
};

// The single word is the whole generator, so putting it back makes draw repeat the same sequence.
template <>
struct Fields<RandomStream> {
    using R = RandomStream;
    static constexpr auto all = std::tuple{ZELKOR_FIELD(R, state)};
};

// A new Fields specialisation needs its own line here, as nothing else in this header checks its
// length.
static_assert(lists_every_field<TimingRow>(), "TimingRow has a field missing from its list");
static_assert(lists_every_field<BoutStats>(), "BoutStats has a field missing from its list");
static_assert(lists_every_field<BoutStatsMap>(), "BoutStatsMap has a field missing from its list");
static_assert(lists_every_field<HeldInput>(), "HeldInput has a field missing from its list");
static_assert(lists_every_field<BracketBout>(), "BracketBout has a field missing from its list");
static_assert(lists_every_field<Ruling>(), "Ruling has a field missing from its list");
static_assert(lists_every_field<DisplayCounters>(), "DisplayCounters has a field missing from its list");
static_assert(lists_every_field<FighterState>(), "FighterState has a field missing from its list");
static_assert(lists_every_field<MatchState>(), "MatchState has a field missing from its list");
static_assert(lists_every_field<RandomStream>(), "RandomStream has a field missing from its list");

} // namespace Zelkor
