// The saved state: a header, every field of the session and its Match in the order of the
// field lists (little-endian, fixed width), a check value. docs/saved-state.md describes it.
#include <algorithm>
#include <bit>
#include <utility>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "data/timing.hpp"
#include "sim/scoring.hpp"
#include "host/session.hpp"

#ifndef ZELKOR_VERSION_MAJOR
#error "ZELKOR_VERSION_MAJOR/MINOR/PATCH come from the build (the project's version)"
#endif

namespace Zelkor {

namespace {

constexpr uint8_t kMagic[4] = {'Z', 'K', 'S', 'T'};
constexpr uint16_t kFormatVersion = 1;
// magic, format version, library major/minor/patch, total length.
constexpr std::size_t kHeaderSize = 4 + 2 + 3 * 2 + 4;
constexpr std::size_t kCheckSize = 16;  // SavedStateCheck, two uint64

template <class T>
void store_le(uint8_t* p, T v) {
    using U = std::make_unsigned_t<T>;
    auto u = static_cast<U>(v);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &u, sizeof u);
    } else {
        for (std::size_t i = 0; i < sizeof u; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
    }
}

template <class T>
T load_le(const uint8_t* p) {
    using U = std::make_unsigned_t<T>;
    U u = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&u, p, sizeof u);
    } else {
        for (std::size_t i = 0; i < sizeof u; ++i) u = static_cast<U>(u | (U{p[i]} << (8 * i)));
    }
    return static_cast<T>(u);
}

// Two sums of the 8-byte words (the last one filled up with zero bytes), the first starting
// at the byte count: any change within one word changes it. The second adds up the first at
// the end of each 32-byte block, so it also sees words moved from one block to another.
// Kept as two lanes (even and odd words) where the machine adds two words in one instruction;
// the lanes add up to the same sums.
#if defined(__SSE2__)
struct CheckSums {
    __m128i s1 = _mm_setzero_si128(), s2 = _mm_setzero_si128();
    std::size_t blocks = 0;
    [[gnu::always_inline]] void block(const uint8_t* p) {
        s1 = _mm_add_epi64(s1, _mm_add_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16))));
        s2 = _mm_add_epi64(s2, s1);
        ++blocks;
    }
    SavedStateCheck sums(std::size_t n) const {
        alignas(16) uint64_t a[2], b[2];
        _mm_store_si128(reinterpret_cast<__m128i*>(a), s1);
        _mm_store_si128(reinterpret_cast<__m128i*>(b), s2);
        return {n + a[0] + a[1], n * blocks + b[0] + b[1]};
    }
};
#else
struct CheckSums {
    uint64_t s1 = 0, s2 = 0;
    std::size_t blocks = 0;
    [[gnu::always_inline]] void block(const uint8_t* p) {
        s1 += load_le<uint64_t>(p) + load_le<uint64_t>(p + 8) + load_le<uint64_t>(p + 16) + load_le<uint64_t>(p + 24);
        s2 += s1;
        ++blocks;
    }
    SavedStateCheck sums(std::size_t n) const { return {n + s1, n * blocks + s2}; }
};
#endif
template <std::size_t... B>
[[gnu::always_inline]] inline void blocks(CheckSums& c, const uint8_t* p, std::index_sequence<B...>) {
    (c.block(p + 32 * B), ...);
}
template <std::size_t MinBytes>
SavedStateCheck check_value(const uint8_t* p, std::size_t n) {
    ZELKOR_ASSERT(n >= MinBytes, "the check value's unrolled blocks are there");
    CheckSums c;
    // The blocks every saved state has, unrolled: the loop's counting would cost a third more.
    constexpr std::size_t kSure = MinBytes / 32;
    blocks(c, p, std::make_index_sequence<kSure>{});
    std::size_t i = 32 * kSure;
    for (; i + 32 <= n; i += 32) c.block(p + i);
    if (i < n) {
        uint8_t rest[32] = {};
        for (std::size_t k = 0; k < n - i; ++k) rest[k] = p[i + k];
        c.block(rest);
    }
    return c.sums(n);
}

// The rules write their texts in ASCII, which the engine takes one byte per character. Reads
// up to 7 bytes beyond the text.
bool ascii_text(const uint8_t* s, std::size_t n) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    uint64_t bad = 0;
    std::size_t i = 0;
    // Eight bytes at a time: a high bit set, or a zero byte (borrowing into its high bit).
    for (; i + 8 <= n; i += 8) {
        const auto w = load_le<uint64_t>(s + i);
        bad |= (w | ((w - kOnes) & ~w)) & kHigh;
    }
    // The rest in one word too (the check value follows every text), the bytes beyond it
    // made harmless ones.
    if (i < n) {
        const uint64_t keep = ~uint64_t{0} >> (8 * (8 - (n - i)));
        const auto w = (load_le<uint64_t>(s + i) & keep) | (kOnes & ~keep);
        bad |= (w | ((w - kOnes) & ~w)) & kHigh;
    }
    return bad == 0;
}

template <class V, class T>
void walk(V& v, T& x);

// Every field of a record, in its list's order, inlined: with the cursor in a register the
// writes and reads become plain moves at fixed offsets.
template <class R, class V, class T, std::size_t... I>
[[gnu::always_inline]] inline void walk_fields(V& v, T& x, std::index_sequence<I...>) {
    (walk(v, x.*std::get<I>(Fields<R>::all).member), ...);
}

// The one walk of the saved fields, shared by the sizing, the writing and the reading. What
// a visitor takes as a whole (`leaf`) it encodes itself; records go field by field.
template <class V, class T>
[[gnu::always_inline]] inline void walk(V& v, T& x) {
    using U = std::remove_const_t<T>;
    if constexpr (requires { v.leaf(x); }) {
        v.leaf(x);
    } else if constexpr (std::is_arithmetic_v<U>) {
        v.scalar(x);
    } else if constexpr (std::is_enum_v<U>) {
        v.enumeration(x);
    } else if constexpr (IsStdArray<U>::value) {
        for (auto& e : x) walk(v, e);
    } else if constexpr (is_list_v<U>) {
        v.sequence(x);
    } else {
        walk_fields<U>(v, x, std::make_index_sequence<std::tuple_size_v<decltype(Fields<U>::all)>>{});
    }
}

template <class V, class S, class M>
void walk_state(V& v, S& session, M& match) {
    walk(v, session);
    walk(v, match);
}

// The present flags of a map as bytes, eight to a word: their sum, and whether each is 0 or 1.
static_assert(sizeof(bool) == 1 && kFighterCount <= 40);
template <class F>
void flag_words(const uint8_t* flags, F f) {
    for (std::size_t i = 0; i < 32; i += 8) f(load_le<uint64_t>(flags + i));
    uint64_t last = 0;
    std::memcpy(&last, flags + 32, kFighterCount - 32);
    f(last);
}
std::size_t present_count(const BoutStatsMap& m) {
    uint64_t sum = 0;
    flag_words(reinterpret_cast<const uint8_t*>(m.present.data()), [&](uint64_t w) { sum += w; });
    return static_cast<std::size_t>((sum * 0x0101010101010101ull) >> 56);  // each byte's sum is at most 5
}
// In the bytes, the flags are bits in id order, eight to a byte, the first in the lowest bit.
constexpr std::size_t kFlagBytes = (kFighterCount + 7) / 8;
// Eight flag bytes (each 0 or 1) gathered into the top byte, the first in its lowest bit.
uint8_t gather(uint64_t w) { return static_cast<uint8_t>((w * 0x0102040810204080ull) >> 56); }
// And back: byte k of kSpread[b] is bit k of b.
constexpr std::array<uint64_t, 256> kSpread = [] {
    std::array<uint64_t, 256> t{};
    for (std::size_t b = 0; b < 256; ++b) {
        for (std::size_t k = 0; k < 8; ++k) t[b] |= uint64_t{(b >> k) & 1} << (8 * k);
    }
    return t;
}();

// A statistics entry, an award and an event take fewer bytes than their fields: each
// attribute 1..10 a byte; an award one byte (move 0..6 in bits 0-2, points 1..3 in bits 3-4,
// then whether the player scored, the bonus and whether it is published); an event its type
// and only the fields of that type, small numbers a byte each.
uint8_t small(int64_t v) { return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255)); }
uint8_t ruling_byte(const Ruling& r) {
    const int move = r.move >= BodyPunch && r.move <= GetUp ? r.move : 7;  // 7: refused
    const int points = r.points >= 1 && r.points <= 3 ? r.points : 0;     // 0: refused
    return static_cast<uint8_t>(move | points << 3 | r.scorer_is_player << 5 | r.bonus << 6 | r.published << 7);
}
// The bytes an event takes after its type.
std::size_t event_bytes(EventType t, std::size_t text) {
    switch (t) {
    case EventType::Warning: return 2;
    case EventType::Strike: return 5;
    case EventType::Announcement: return 1 + text;
    case EventType::PointsPublished: return 2;
    case EventType::StartingMarks: return 0;
    }
    return 0;
}

// The bytes a value takes whatever it holds: a text's length byte, a sequence's count, a
// statistics map's present flags, a timing table's kind.
template <class T>
constexpr std::size_t fixed_size() {
    if constexpr (std::is_same_v<T, ShortText> || std::is_same_v<T, Ruling> || std::is_same_v<T, SimEvent>) {
        return 1;
    } else if constexpr (std::is_same_v<T, BoutStats>) {
        return 6;
    } else if constexpr (std::is_same_v<T, BoutStatsMap>) {
        return kFlagBytes;
    } else if constexpr (std::is_same_v<T, BracketBout>) {
        return 3;
    } else if constexpr (std::is_arithmetic_v<T>) {
        return sizeof(T);
    } else if constexpr (std::is_enum_v<T>) {
        return sizeof(std::underlying_type_t<T>);
    } else if constexpr (IsStdArray<T>::value) {
        return std::tuple_size_v<T> * fixed_size<typename T::value_type>();
    } else if constexpr (is_list_v<T>) {
        return 4;
    } else {
        std::size_t n = 0;
        for_each_field<T>([&](const auto& f) {
            n += fixed_size<std::remove_cvref_t<decltype(std::declval<T&>().*f.member)>>();
        });
        return n;
    }
}
constexpr std::size_t kFixedBody = fixed_size<SessionState>() + fixed_size<MatchState>();

constexpr std::size_t kTableBytes = kTimingRows * fixed_size<TimingRow>();

// What the variable parts add to the fixed ones.
struct ExtraSizer {
    std::size_t n = 0;

    template <class T>
    void scalar(const T&) {}
    template <class T>
    void enumeration(const T&) {}
    template <class L>
    void sequence(const L& s) {
        n += s.size() * fixed_size<typename std::remove_cvref_t<decltype(*s.begin())>>();
        for (const auto& e : s) walk(*this, e);
    }
    void leaf(const ShortText& t) { n += t.size(); }
    void leaf(TimingTableId id) { n += id == TimingTableId::Loaded ? kTableBytes : 0; }
    void leaf(const BoutStatsMap& m) { n += present_count(m) * fixed_size<BoutStats>(); }
    void leaf(const Ruling&) {}
    void leaf(const BracketBout&) {}
    void leaf(const SimEvent& e) { n += event_bytes(e.type, e.text.size()); }
};

struct Writer {
    uint8_t* p;
    const Match& match;  // for the table a TimingTableId names

    void scalar(bool v) { *p++ = v ? 1 : 0; }
    void scalar(double v) { put(std::bit_cast<uint64_t>(v)); }
    template <class T>
    void scalar(T v) { put(v); }
    template <class T>
    void enumeration(T v) { put(static_cast<std::underlying_type_t<T>>(v)); }
    template <class L>
    void sequence(const L& s) {
        put(static_cast<uint32_t>(s.size()));
        for (const auto& e : s) walk(*this, e);
    }
    void leaf(const ShortText& t) {
        *p++ = static_cast<uint8_t>(t.size());
        std::memcpy(p, t.c_str(), t.size());
        p += t.size();
    }
    // The name, then the rows of a table a document loaded.
    void leaf(TimingTableId id) {
        enumeration(id);
        if (id == TimingTableId::Loaded) walk(*this, *match.loaded_timings);
    }
    // The present flags, then the statistics of each fighter that has them, in id order.
    void leaf(const BoutStatsMap& m) {
        bool any = false;
        flag_words(reinterpret_cast<const uint8_t*>(m.present.data()), [&](uint64_t w) {
            *p++ = gather(w);
            any = any || w != 0;
        });
        if (!any) return;
        for (int i = 0; i < kFighterCount; ++i) {
            if (!m.present[i]) continue;
            for_each_field<BoutStats>([&](const auto& f) { *p++ = small(m.stats[i].*f.member); });
        }
    }
    void leaf(const Ruling& r) { *p++ = ruling_byte(r); }
    // Each id plus one, a byte: -1 (not known yet) is 0. Ids are -1..37.
    void leaf(const BracketBout& b) {
        p[0] = static_cast<uint8_t>(b.aka + 1);
        p[1] = static_cast<uint8_t>(b.ao + 1);
        p[2] = static_cast<uint8_t>(b.winner + 1);
        p += 3;
    }
    void leaf(const SimEvent& e) {
        enumeration(e.type);
        switch (e.type) {
        case EventType::Warning:
            *p++ = static_cast<uint8_t>(e.aka | e.senshu_revoked << 1);
            *p++ = small(e.count);
            break;
        case EventType::Strike:
            *p++ = small(e.outcome);
            *p++ = small(e.player_points);
            *p++ = small(e.cpu_points);
            *p++ = small(e.points);
            *p++ = e.aka ? 1 : 0;
            break;
        case EventType::Announcement: leaf(e.text); break;
        case EventType::PointsPublished:
            *p++ = small(e.player_points);
            *p++ = small(e.cpu_points);
            break;
        case EventType::StartingMarks: break;
        }
    }
    template <class T>
    void put(T v) {
        store_le(p, v);
        p += sizeof v;
    }
};

bool valid_stats(const BoutStats& b);

// Reads fields without a bound check each: the caller makes sure the fixed parts fit, and
// every variable part takes its bytes from `slack`, what the length has beyond them.
struct Reader {
    const uint8_t* p;
    std::size_t slack;
    bool ok = true;
    std::shared_ptr<TimingTable> loaded{};  // the rows of a loaded table, if the Match names one

    template <class T>
    T take() {
        const T v = load_le<T>(p);
        p += sizeof(T);
        return v;
    }
    bool spend(std::size_t n) {
        if (n > slack) {
            ok = false;
            return false;
        }
        slack -= n;
        return true;
    }
    uint8_t bools = 0;  // every bool byte or-ed together: more than 1 when one was not 0 or 1
    void scalar(bool& v) {
        const auto b = take<uint8_t>();
        bools |= b;
        std::memcpy(&v, &b, 1);  // a record read is used only once bools is 0 or 1
    }
    // Every time and position of the rules is a finite number: x * 0 is 0 for those and NaN
    // for the others, so the sum stays 0 while all are finite.
    double non_finite = 0.0;
    void scalar(double& v) {
        v = std::bit_cast<double>(take<uint64_t>());
        non_finite += v * 0.0;
    }
    template <class T>
    void scalar(T& v) { v = take<T>(); }
    template <class T>
    void enumeration(T& v) { v = static_cast<T>(take<std::underlying_type_t<T>>()); }
    template <class L>
    void sequence(L& s) {
        using T = typename L::value_type;
        const std::size_t count = take<uint32_t>();
        if (count > slack / fixed_size<T>() || count > max_size(s)) {
            ok = false;
            return;
        }
        if (!spend(count * fixed_size<T>())) return;
        s.resize(count);
        for (T& e : s) {
            if (!ok) return;
            walk(*this, e);
        }
    }
    template <class T>
    static std::size_t max_size(const std::vector<T>&) { return SIZE_MAX; }
    template <class T, std::size_t N>
    static std::size_t max_size(const FixedList<T, N>&) { return N; }
    void leaf(ShortText& t) {
        const std::size_t n = take<uint8_t>();
        if (n > ShortText::capacity || !spend(n) || !ascii_text(p, n)) {
            ok = false;
            return;
        }
        t.assign(std::string_view(reinterpret_cast<const char*>(p), n));
        p += n;
    }
    void leaf(TimingTableId& id) {
        enumeration(id);
        switch (id) {
        case TimingTableId::Default:
        case TimingTableId::BuiltIn: break;
        case TimingTableId::Loaded: {
            if (!spend(kTableBytes)) return;
            loaded = std::make_shared<TimingTable>();
            walk(*this, *loaded);
            // Each phase of a technique lasts: the progress divides by each.
            for (const TimingRow& r : *loaded) {
                ok = ok && r.preparation > 0.0 && r.execution > 0.0 && r.recovery > 0.0 && r.maximumReachCm >= 0.0;
            }
            break;
        }
        default: ok = false; break;
        }
    }
    void leaf(BoutStatsMap& m) {
        uint64_t bits = 0;
        for (std::size_t i = 0; i < kFlagBytes; ++i) bits |= uint64_t{p[i]} << (8 * i);
        if (bits >> kFighterCount != 0) {
            ok = false;
            return;
        }
        uint8_t bytes[kFlagBytes * 8];
        for (std::size_t i = 0; i < kFlagBytes; ++i) store_le(bytes + 8 * i, kSpread[p[i]]);
        std::memcpy(m.present.data(), bytes, kFighterCount);
        p += kFlagBytes;
        const auto n = static_cast<std::size_t>(std::popcount(bits));
        if (n == 0 || !spend(n * fixed_size<BoutStats>())) return;
        for (int i = 0; i < kFighterCount; ++i) {
            if (!m.present[i]) continue;
            for_each_field<BoutStats>([&](const auto& f) { m.stats[i].*f.member = *p++; });
            ok = ok && valid_stats(m.stats[i]);
        }
    }
    void leaf(BracketBout& b) {
        b = BracketBout{p[0] - 1, p[1] - 1, p[2] - 1};
        p += 3;
    }
    void leaf(Ruling& r) {
        const uint8_t b = *p++;
        r = Ruling{(b >> 5 & 1) != 0, static_cast<Move>(b & 7), b >> 3 & 3, (b >> 6 & 1) != 0, (b >> 7) != 0};
    }
    // What the bytes do not hold keeps its default, as every event the session makes has it.
    void leaf(SimEvent& e) {
        e = SimEvent{};
        enumeration(e.type);
        if (static_cast<uint8_t>(e.type) > static_cast<uint8_t>(EventType::StartingMarks) ||
            !spend(event_bytes(e.type, 0))) {
            ok = false;
            return;
        }
        switch (e.type) {
        case EventType::Warning:
            ok = ok && p[0] <= 3 && p[1] <= 5;
            e.aka = (p[0] & 1) != 0;
            e.senshu_revoked = (p[0] & 2) != 0;
            e.count = p[1];
            p += 2;
            break;
        case EventType::Strike:
            ok = ok && p[0] <= OutcomeComboScored && p[3] <= 3 && p[4] <= 1;
            e.outcome = p[0];
            e.player_points = p[1];
            e.cpu_points = p[2];
            e.points = p[3];
            e.aka = p[4] != 0;
            p += 5;
            break;
        case EventType::Announcement:
            leaf(e.text);  // its length byte spent above
            break;
        case EventType::PointsPublished:
            e.player_points = p[0];
            e.cpu_points = p[1];
            p += 2;
            break;
        case EventType::StartingMarks: break;
        }
    }
};

// ---- The ranges the rules keep each field in, and the invariants between fields.

bool in(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }
bool within(double v, double lo, double hi) { return v >= lo && v <= hi; }  // false for NaN
bool is_move(Move m) { return in(m, NoMove, GetUp); }
bool is_side(int32_t code) { return in(code, kNobody, kCpu); }

// The attributes' range, as the statistics response gives them.
bool valid_stats(const BoutStats& b) {
    bool ok = true;
    for_each_field<BoutStats>([&](const auto& f) { ok = ok && in(b.*f.member, 1, 10); });
    return ok;
}

bool valid_fighter(const FighterState& f) {
    const double total = f.prep + f.exec + f.recovery;
    return in(f.warnings, 0, 5) && in(f.power, 1, 20) && f.reach_scale > 0.0 &&
           f.speed_scale > 0.0 && within(f.stamina_max, 10.0, 200.0) &&
           within(f.stamina, 0.0, f.stamina_max) && within(f.body_scale, 0.1, 10.0) &&
           f.getup_base >= 0.0 && f.getup_time >= 0.0 && f.prep > 0.0 && f.exec > 0.0 &&
           f.recovery > 0.0 && f.reach >= 0.0 && within(f.elapsed, 0.0, total) &&
           within(f.progress, 0.0, 1.0) && is_move(f.queued) && in(f.combo_points, 0, 3) &&
           is_move(f.combo_move) && f.score >= 0 && f.ippons >= 0 && f.wazaris >= 0 &&
           // Every Ippon and Wazari is in the score.
           3 * int64_t{f.ippons} + 2 * int64_t{f.wazaris} <= f.score &&
           in(f.guard, HeightNone, HeightHead) && f.down >= 0.0 && f.busy >= 0.0 &&
           f.pose_timer >= 0.0 && is_move(f.pose) && is_move(f.attack);
}

// The awards still waiting for the referee stand in their fighters' numbers already (the
// scoreboard takes them back out until they are shown). Apart: most saves have none.
[[gnu::noinline]] bool waiting_awards_stand(const MatchState& m) {
    PublishedScore waiting[2]{};
    for (const Ruling& r : m.rulings) {
        if (!r.published) count_award(waiting[r.scorer_is_player ? 0 : 1], r.points);
    }
    const auto stand = [](const PublishedScore& w, const FighterState& f) {
        return w.score <= f.score && w.ippons <= f.ippons && w.wazaris <= f.wazaris;
    };
    return stand(waiting[0], m.player) && stand(waiting[1], m.cpu);
}

bool valid_match(const MatchState& m) {
    bool bracket = true;
    for (const BracketBout& b : m.bracket) {
        bracket = bracket && in(b.aka, -1, kFighterCount - 1) && in(b.ao, -1, kFighterCount - 1) &&
                  in(b.winner, -1, kFighterCount - 1);
    }
    bool rulings = true, waiting = false;
    for (const Ruling& r : m.rulings) {
        rulings = rulings && in(r.move, BodyPunch, GetUp) && in(r.points, 1, 3);
        waiting = waiting || !r.published;
    }
    rulings = rulings && (!waiting || waiting_awards_stand(m));
    return valid_fighter(m.player) && valid_fighter(m.cpu) && m.cpu_speed_scale > 0.0 &&
           m.cpu_interval_scale > 0.0 && bracket &&
           in(m.bracket_fighter, 0, kFighterCount - 1) && in(m.bracket_round, 0, 2) &&
           in(m.bracket_match, 0, 6) && in(m.campaign_level, 0, kSenseiStage) &&
           in(m.unlocked_level, 0, kSenseiStage) && in(static_cast<int32_t>(m.mode), 0, kModeCount - 1) &&
           // The sensei challenge is the campaign's last stage, and only it.
           (m.mode == Mode::Arcade || (m.mode == Mode::Sensei) == (m.campaign_level == kSenseiStage)) &&
           in(m.player_round_wins, 0, 2) &&
           in(m.sensei_round_wins, 0, 2) && in(m.phase, PhaseSelection, PhaseSeriesWon) &&
           is_side(m.winner) && m.round >= 1 && m.run_score >= 0 &&
           within(m.remaining, 0.0, kBoutSeconds) && within(m.break_left, 0.0, kBreakSeconds) &&
           m.player_prep_left >= 0.0 && rulings && is_side(m.senshu) && is_move(m.cpu_tell) &&
           m.cpu_prep_left >= 0.0 && in(m.signal_points, 0, 3) &&
           in(m.strike_outcome, OutcomeNothing, OutcomeComboScored);
}

bool valid_session(const SessionState& s) {
    bool events = true;
    for (const SimEvent& e : s.events) {
        events = events && in(static_cast<int>(e.type), 0, static_cast<int>(EventType::StartingMarks));
    }
    return events;
}

void write_header(uint8_t* out, std::size_t total) {
    std::memcpy(out, kMagic, sizeof kMagic);
    store_le<uint16_t>(out + 4, kFormatVersion);
    store_le<uint16_t>(out + 6, ZELKOR_VERSION_MAJOR);
    store_le<uint16_t>(out + 8, ZELKOR_VERSION_MINOR);
    store_le<uint16_t>(out + 10, ZELKOR_VERSION_PATCH);
    store_le<uint32_t>(out + 12, static_cast<uint32_t>(total));
}

}  // namespace

SavedStateCheck saved_state_check(const uint8_t* bytes, std::size_t n) { return check_value<0>(bytes, n); }

std::size_t GameSession::saved_state_size() const {
    ExtraSizer s;
    walk_state(s, static_cast<const SessionState&>(*this), static_cast<const MatchState&>(match()));
    return kHeaderSize + kFixedBody + s.n + kCheckSize;
}

void GameSession::save_state(uint8_t* out) const {
    Writer w{out + kHeaderSize, match()};
    walk_state(w, static_cast<const SessionState&>(*this), static_cast<const MatchState&>(match()));
    const auto body_end = static_cast<std::size_t>(w.p - out);
    write_header(out, body_end + kCheckSize);
    const SavedStateCheck check = check_value<kHeaderSize + kFixedBody>(out, body_end);
    store_le(w.p, check.sum);
    store_le(w.p + 8, check.sum_of_sums);
}

std::vector<uint8_t> GameSession::save_state() const {
    std::vector<uint8_t> out(saved_state_size());
    save_state(out.data());
    return out;
}

bool GameSession::restore_state(const uint8_t* data, std::size_t size) {
    if (data == nullptr || size < kHeaderSize + kFixedBody + kCheckSize) return false;
    if (std::memcmp(data, kMagic, sizeof kMagic) != 0) return false;
    if (load_le<uint16_t>(data + 4) != kFormatVersion) return false;
    if (load_le<uint32_t>(data + 12) != size) return false;
    const SavedStateCheck check = check_value<kHeaderSize + kFixedBody>(data, size - kCheckSize);
    if (load_le<uint64_t>(data + size - kCheckSize) != check.sum ||
        load_le<uint64_t>(data + size - 8) != check.sum_of_sums) {
        return false;
    }

    if (!spare_) {
        spare_ = std::make_unique<Match>();
        spare_session_ = std::make_unique<SessionState>();
    }
    SessionState& s = *spare_session_;
    MatchState& m = *spare_;
    Reader r{data + kHeaderSize, size - kHeaderSize - kFixedBody - kCheckSize};
    walk_state(r, s, m);
    if (!r.ok || r.bools > 1 || r.non_finite != 0.0 || r.slack != 0 || !valid_session(s) || !valid_match(m)) return false;

    // Room first: from here on nothing allocates, so nothing can stop the change half-way.
    if (events.capacity() < s.events.size()) events.reserve(s.events.size());
    static_cast<SessionState&>(*this) = s;
    driver_cache_ = DriverCache{};
    match_.swap(spare_);
    // What is not saved: the derived values, and the loaded table held beside the state.
    Match& live = match();
    live.loaded_timings = std::move(r.loaded);
    rebuild_bout_cache(live);
    refresh_snapshot_cache();
    return true;
}

}  // namespace Zelkor
