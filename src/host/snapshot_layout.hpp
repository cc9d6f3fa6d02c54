#pragma once
// The snapshot's records: every key, its kind and its slot, in the order written. The
// snapshot writes through these tables and the tools read by slot and take the keys' names
// from here, so a key is renamed in this file alone, and a slot renamed here fails to build
// wherever it is read.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "data/assert.hpp"
#include "data/writer.hpp"

namespace Zelkor::SnapshotLayout {

using Kind = Scalar::Kind;

// A record's keys and kinds, indexed by its slot enum.
template <typename Slot, std::size_t N>
struct Layout {
    std::array<const char*, N> keys;
    std::array<Kind, N> kinds;
    // The two as a writer takes them (into this record's own tables: a layout is never copied).
    Shape shape{keys.data(), kinds.data(), N};

    static constexpr std::size_t size() { return N; }
    constexpr const char* key(Slot s) const { return keys[static_cast<std::size_t>(s)]; }
    constexpr Kind kind(Slot s) const { return kinds[static_cast<std::size_t>(s)]; }
    // Whether a record a writer was handed is one of this layout: by the address of its key
    // table, or else key by key.
    bool is(const char* const* table, std::size_t count) const {
        if (table == keys.data()) return true;
        if (count != N) return false;
        for (std::size_t k = 0; k < N; ++k) {
            if (table[k] != keys[k] && std::strcmp(table[k], keys[k]) != 0) return false;
        }
        return true;
    }
    bool is(const Shape& s) const { return is(s.keys, s.count); }
};

// X(slot, "key", kind) per entry.
#define ZELKOR_SNAPSHOT_FIGHTER(X)                                                                         \
    X(id, "id", Int) X(x, "x", Float) X(score, "score", Int) X(stamina, "stamina", Float)                  \
    X(down, "down", Float) X(warnings, "warnings", Int) X(ippons, "ippons", Int) X(wazaris, "wazaris", Int) \
    X(guard, "guard", Int) X(pose, "pose", Int) X(attack, "attack", Int) X(active, "active", Bool)         \
    X(progress, "progress", Float) X(ground, "ground", Bool) X(right_lead, "right_lead", Bool)             \
    X(lead_hand, "lead_hand", Bool) X(hit_serial, "hit_serial", Int) X(aka, "aka", Bool)                   \
    X(art_variant, "art_variant", Int) X(art_action, "art_action", Int) X(art_frame, "art_frame", Int)     \
    X(body_scale, "body_scale", Float)

// The top level's scalars after "rulings".
#define ZELKOR_SNAPSHOT_BOUT(X)                                                                            \
    X(phase, "phase", Int) X(remaining, "remaining", Float) X(tick, "tick", Int)                           \
    X(announcement, "announcement", String) X(cue, "cue", String) X(winner, "winner", Int)                 \
    X(break_left, "break", Float) X(referee_hold, "referee_hold", Bool)                                    \
    X(signal_points, "signal_points", Int) X(signal_aka, "signal_aka", Bool) X(senshu, "senshu", Int)      \
    X(senshu_shown, "senshu_shown", Bool) X(senshu_lost, "senshu_lost", Bool)                              \
    X(ato_shibaraku, "ato_shibaraku", Bool)

// The top level's scalars after "judge_signals".
#define ZELKOR_SNAPSHOT_SERIES(X)                                                                          \
    X(arcade, "arcade", Bool) X(campaign_level, "campaign_level", Int)                                     \
    X(unlocked_level, "unlocked_level", Int) X(round, "round", Int) X(run_score, "run_score", Int)         \
    X(player_round_wins, "player_round_wins", Int) X(sensei_round_wins, "sensei_round_wins", Int)          \
    X(next_opponent, "next_opponent", Int) X(campaign_available, "campaign_available", Bool)

// An entry of "bracket".
#define ZELKOR_SNAPSHOT_BRACKET(X) X(aka, "aka", Int) X(ao, "ao", Int) X(winner, "winner", Int)

// An entry of "rulings" (the referee's calls not yet published).
#define ZELKOR_SNAPSHOT_RULING(X) X(aka, "aka", Bool) X(move, "move", Int) X(points, "points", Int)

// An entry of "judge_signals".
#define ZELKOR_SNAPSHOT_JUDGE(X) X(aka, "aka", Bool) X(points, "points", Int)

template <typename Slot>
constexpr const auto& layout_of();

#define ZELKOR_LAYOUT_SLOT(slot, key, kind) slot,
#define ZELKOR_LAYOUT_KEY(slot, key, kind) key,
#define ZELKOR_LAYOUT_KIND(slot, key, kind) Kind::kind,
#define ZELKOR_LAYOUT_COUNT(slot, key, kind) +1
#define ZELKOR_SNAPSHOT_RECORD(Name, var, LIST)                                                            \
    enum class Name : uint8_t { LIST(ZELKOR_LAYOUT_SLOT) };                                                \
    inline constexpr Layout<Name, 0 LIST(ZELKOR_LAYOUT_COUNT)> var{{LIST(ZELKOR_LAYOUT_KEY)},             \
                                                                   {LIST(ZELKOR_LAYOUT_KIND)}};       \
    template <>                                                                                            \
    constexpr const auto& layout_of<Name>() { return var; }

ZELKOR_SNAPSHOT_RECORD(FighterKey, kFighter, ZELKOR_SNAPSHOT_FIGHTER)
ZELKOR_SNAPSHOT_RECORD(BoutKey, kBout, ZELKOR_SNAPSHOT_BOUT)
ZELKOR_SNAPSHOT_RECORD(SeriesKey, kSeries, ZELKOR_SNAPSHOT_SERIES)
ZELKOR_SNAPSHOT_RECORD(BracketKey, kBracket, ZELKOR_SNAPSHOT_BRACKET)
ZELKOR_SNAPSHOT_RECORD(RulingKey, kRuling, ZELKOR_SNAPSHOT_RULING)
ZELKOR_SNAPSHOT_RECORD(JudgeKey, kJudge, ZELKOR_SNAPSHOT_JUDGE)

#undef ZELKOR_SNAPSHOT_RECORD
#undef ZELKOR_LAYOUT_COUNT
#undef ZELKOR_LAYOUT_KIND
#undef ZELKOR_LAYOUT_KEY
#undef ZELKOR_LAYOUT_SLOT

// The top level's own keys; its scalars are the bout's and the series' records.
enum class TopKey : uint8_t { player, cpu, rulings, judge_signals, bracket, medalists };
inline constexpr std::array<const char*, 6> kTopKeys{"player", "cpu", "rulings", "judge_signals", "bracket",
                                                     "medalists"};
constexpr const char* key(TopKey t) { return kTopKeys[static_cast<std::size_t>(t)]; }

// Whether a key a writer was handed is `key`. The same text may sit at several addresses (not
// every linker merges equal literals), so the address decides only when it matches.
inline bool same_key(const char* written, const char* key) {
    return written == key || (written && std::strcmp(written, key) == 0);
}

namespace detail {
consteval bool same(const char* a, const char* b) {
    std::size_t k = 0;
    while (a[k] != 0 && a[k] == b[k]) ++k;
    return a[k] == b[k];
}
template <std::size_t N, std::size_t M>
consteval bool apart(const std::array<const char*, N>& a, const std::array<const char*, M>& b, bool self) {
    for (std::size_t i = 0; i < N; ++i) {
        for (std::size_t j = self ? i + 1 : 0; j < M; ++j) {
            if (same(a[i], b[j])) return false;
        }
    }
    return true;
}
template <std::size_t N>
consteval bool unique(const std::array<const char*, N>& a) { return apart(a, a, true); }
} // namespace detail

static_assert(detail::unique(kFighter.keys) && detail::unique(kBout.keys) && detail::unique(kSeries.keys) &&
              detail::unique(kBracket.keys) && detail::unique(kRuling.keys) && detail::unique(kJudge.keys) &&
              detail::unique(kTopKeys));
// The top level holds its own keys and the bout's and series' entries side by side.
static_assert(detail::apart(kTopKeys, kBout.keys, false) && detail::apart(kTopKeys, kSeries.keys, false) &&
              detail::apart(kBout.keys, kSeries.keys, false));

// The C++ type a slot's value is read as.
template <Kind K>
struct ValueOf;
template <> struct ValueOf<Kind::Int> { using type = int64_t; };
template <> struct ValueOf<Kind::Float> { using type = double; };
template <> struct ValueOf<Kind::Bool> { using type = bool; };
template <> struct ValueOf<Kind::String> { using type = std::string_view; };

template <auto S>
inline constexpr Kind kind_of = layout_of<decltype(S)>().kind(S);

// The value at slot S of a record's values, as its layout's kind.
template <auto S>
typename ValueOf<kind_of<S>>::type value_at(const Scalar* values) {
    const Scalar& v = values[static_cast<std::size_t>(S)];
    if constexpr (kind_of<S> == Kind::Int) return v.i;
    else if constexpr (kind_of<S> == Kind::Float) return v.f;
    else if constexpr (kind_of<S> == Kind::Bool) return v.b();
    else return v.text_view();
}

// Builds that check the rules' assertions also check that every slot of a record was set before
// it is written.
#ifdef ZELKOR_ASSERTIONS
constexpr bool kCheckSlots = true;
#else
constexpr bool kCheckSlots = false;
#endif

// The values of one record of Layout, each set once through set<slot>() as its layout's kind.
template <const auto& Layout>
struct Record {
    static_assert(Layout.size() < 32);
    std::array<Scalar, Layout.size()> values;
    // The slots not set yet; nothing at all in builds that do not check.
    struct NoMask {};
    [[no_unique_address]] std::conditional_t<kCheckSlots, uint32_t, NoMask> unset{};

    Record() {
        if constexpr (kCheckSlots) unset = (uint32_t{1} << Layout.size()) - 1;
    }

    template <auto S, typename T>
    void set(T v) {
        static_assert(&layout_of<decltype(S)>() == &Layout, "a slot of another record");
        constexpr Kind k = kind_of<S>;
        Scalar& out = values[static_cast<std::size_t>(S)];
        if constexpr (k == Kind::Int) {
            static_assert((std::is_integral_v<T> || std::is_enum_v<T>) && !std::is_same_v<T, bool>,
                          "an Int slot takes an integer");
            out.i = static_cast<int64_t>(v);
        } else if constexpr (k == Kind::Float) {
            static_assert(std::is_floating_point_v<T>, "a Float slot takes a double");
            out.f = v;
        } else if constexpr (k == Kind::Bool) {
            static_assert(std::is_same_v<T, bool>, "a Bool slot takes a bool");
            out.i = v ? 1 : 0;
        } else {
            out = Scalar::text(std::string_view(v));
        }
        if constexpr (kCheckSlots) unset &= ~(uint32_t{1} << static_cast<std::size_t>(S));
    }
    // As entries of the open dictionary.
    void write(ValueWriter& w) const {
        check();
        w.entries(Layout.shape, values.data());
    }
    // As a dictionary of its own: under the key `at` of the open dictionary, or (nullptr) an
    // item of the open array.
    void write_dict(ValueWriter& w, const char* at = nullptr) const {
        check();
        w.record(at, Layout.shape, values.data());
    }

private:
    void check() const {
        if constexpr (kCheckSlots) {
            if (unset == 0) return;
            std::size_t k = 0;
            while (!(unset & (uint32_t{1} << k))) ++k;
            std::fprintf(stderr, "zelkor: snapshot record written with \"%s\" unset\n", Layout.keys[k]);
            std::abort();
        }
    }
};

} // namespace Zelkor::SnapshotLayout
