// The saved state: a header, every field of the session and its Match in the order of the
// field lists (little-endian, fixed width), a check value. docs/saved-state.md describes it.
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "data/timing.hpp"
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
constexpr std::size_t kCheckSize = 8;

enum TableKind : uint8_t { TableDefault = 0, TableBuiltIn = 1, TableOwn = 2 };

TableKind table_kind(const TimingTableRef& t) {
    if (&t.table() == &default_timings()) return TableDefault;
    if (&t.table() == &builtin_timings()) return TableBuiltIn;
    return TableOwn;
}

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

// Word by word, each step a bijection of the running value: a change confined to one word,
// every flipped bit among them, always changes the result.
uint64_t check_value(const uint8_t* p, std::size_t n) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    auto mix = [&h](uint64_t w) {
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    };
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) mix(load_le<uint64_t>(p + i));
    if (i < n) {
        uint64_t w = 0;
        for (std::size_t k = 0; i + k < n; ++k) w |= uint64_t{p[i + k]} << (8 * k);
        mix(w);
    }
    return h;
}

// The rules write their texts in ASCII, which the engine takes one byte per character.
bool ascii_text(const uint8_t* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (s[i] == 0 || s[i] >= 0x80) return false;
    }
    return true;
}

// The one walk of the saved fields, shared by the sizing, the writing and the reading. What
// a visitor takes as a whole (`leaf`) it encodes itself; records go field by field.
template <class V, class T>
void walk(V& v, T& x) {
    using U = std::remove_const_t<T>;
    if constexpr (requires { v.leaf(x); }) {
        v.leaf(x);
    } else if constexpr (std::is_arithmetic_v<U>) {
        v.scalar(x);
    } else if constexpr (std::is_enum_v<U>) {
        v.enumeration(x);
    } else if constexpr (IsStdArray<U>::value) {
        for (auto& e : x) walk(v, e);
    } else if constexpr (IsStdVector<U>::value) {
        v.sequence(x);
    } else {
        for_each_field<U>([&](const auto& f) { walk(v, x.*f.member); });
    }
}

template <class V, class S, class M>
void walk_state(V& v, S& session, M& match) {
    walk(v, session);
    walk(v, match);
}

// Which present flags a map holds, one bit per fighter id.
uint64_t present_bits(const BoutStatsMap& m) {
    uint64_t bits = 0;
    for (int i = 0; i < kFighterCount; ++i) bits |= uint64_t{m.present[i]} << i;
    return bits;
}

struct Sizer {
    std::size_t n = 0;

    template <class T>
    void scalar(const T&) { n += sizeof(T); }
    template <class T>
    void enumeration(const T&) { n += sizeof(std::underlying_type_t<T>); }
    template <class T>
    void sequence(const std::vector<T>& s) {
        n += 4;
        for (const T& e : s) walk(*this, e);
    }
    void leaf(const ShortText& t) { n += 1 + t.size(); }
    void leaf(const TimingTableRef& t) { n += 1 + (table_kind(t) == TableOwn ? kTimingRows * 4 * 8 : 0); }
    void leaf(const ContactTest&) { n += 1; }
    void leaf(const BoutStatsMap& m) {
        n += 8;
        for (bool p : m.present) n += p ? 6 * 4 : 0;
    }
    // Bound again on every restore; derived; derived.
    void leaf(const RandomSource&) {}
    void leaf(const BoutCache&) {}
    void leaf(const DriverCache&) {}
};

struct Writer {
    uint8_t* p;

    void scalar(bool v) { *p++ = v ? 1 : 0; }
    void scalar(double v) { put(std::bit_cast<uint64_t>(v)); }
    template <class T>
    void scalar(T v) { put(v); }
    template <class T>
    void enumeration(T v) { put(static_cast<std::underlying_type_t<T>>(v)); }
    template <class T>
    void sequence(const std::vector<T>& s) {
        put(static_cast<uint32_t>(s.size()));
        for (const T& e : s) walk(*this, e);
    }
    void leaf(const ShortText& t) {
        *p++ = static_cast<uint8_t>(t.size());
        std::memcpy(p, t.c_str(), t.size());
        p += t.size();
    }
    void leaf(const TimingTableRef& t) {
        const TableKind kind = table_kind(t);
        *p++ = kind;
        if (kind == TableOwn) walk(*this, t.table());
    }
    void leaf(const ContactTest& t) { scalar(static_cast<bool>(t)); }
    void leaf(const BoutStatsMap& m) {
        put(present_bits(m));
        for (int i = 0; i < kFighterCount; ++i) {
            if (m.present[i]) walk(*this, m.stats[i]);
        }
    }
    void leaf(const RandomSource&) {}
    void leaf(const BoutCache&) {}
    void leaf(const DriverCache&) {}

    template <class T>
    void put(T v) {
        store_le(p, v);
        p += sizeof v;
    }
};

struct Reader {
    const uint8_t* p;
    const uint8_t* end;
    bool ok = true;
    bool contact_test = false;  // whether the saved Match had the art contact test

    template <class T>
    T take() {
        if (static_cast<std::size_t>(end - p) < sizeof(T)) {
            ok = false;
            p = end;
            return T{};
        }
        const T v = load_le<T>(p);
        p += sizeof(T);
        return v;
    }
    void scalar(bool& v) {
        const auto b = take<uint8_t>();
        ok = ok && b <= 1;
        v = b == 1;
    }
    void scalar(double& v) { v = std::bit_cast<double>(take<uint64_t>()); }
    template <class T>
    void scalar(T& v) { v = take<T>(); }
    template <class T>
    void enumeration(T& v) { v = static_cast<T>(take<std::underlying_type_t<T>>()); }
    template <class T>
    void sequence(std::vector<T>& s) {
        const std::size_t count = take<uint32_t>();
        // Each element takes a byte at least: a count the bytes cannot hold asks for nothing.
        if (!ok || count > static_cast<std::size_t>(end - p)) {
            ok = false;
            return;
        }
        s.resize(count);
        for (T& e : s) {
            if (!ok) return;
            walk(*this, e);
        }
    }
    void leaf(ShortText& t) {
        const std::size_t n = take<uint8_t>();
        if (!ok || n > ShortText::capacity || n > static_cast<std::size_t>(end - p) ||
            !ascii_text(p, n)) {
            ok = false;
            return;
        }
        t.assign(std::string_view(reinterpret_cast<const char*>(p), n));
        p += n;
    }
    void leaf(TimingTableRef& t) {
        switch (take<uint8_t>()) {
        case TableDefault: t.share(default_timings()); break;
        case TableBuiltIn: t.share(builtin_timings()); break;
        case TableOwn: {
            TimingTable rows;
            walk(*this, rows);
            if (!ok) return;
            // Each phase of a technique lasts: the progress divides by each.
            for (const TimingRow& r : rows) {
                for (double v : {r.preparation, r.execution, r.recovery}) ok = ok && std::isfinite(v) && v > 0.0;
                ok = ok && std::isfinite(r.maximumReachCm) && r.maximumReachCm >= 0.0;
            }
            if (ok) t = rows;
            break;
        }
        default: ok = false; break;
        }
    }
    void leaf(ContactTest&) { scalar(contact_test); }
    void leaf(BoutStatsMap& m) {
        const auto bits = take<uint64_t>();
        if (bits >> kFighterCount != 0) ok = false;
        for (int i = 0; i < kFighterCount && ok; ++i) {
            m.present[i] = (bits >> i) & 1;
            if (m.present[i]) walk(*this, m.stats[i]);
        }
    }
    void leaf(RandomSource&) {}
    void leaf(BoutCache&) {}
    void leaf(DriverCache&) {}
};

// ---- The ranges the rules keep each field in, and the invariants between fields.

bool in(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }
bool within(double v, double lo, double hi) { return v >= lo && v <= hi; }  // false for NaN
bool is_move(Move m) { return in(m, NoMove, GetUp); }
bool is_side(int32_t code) { return in(code, kNobody, kCpu); }

bool valid_stats(const BoutStatsMap& m) {
    for (int i = 0; i < kFighterCount; ++i) {
        if (!m.present[i]) continue;
        bool ok = true;
        for_each_field<BoutStats>([&](const auto& f) { ok = ok && in(m.stats[i].*f.member, 1, 10); });
        if (!ok) return false;
    }
    return true;
}

bool valid_fighter(const FighterState& f) {
    bool finite = true;
    for_each_field<FighterState>([&](const auto& fl) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(f.*fl.member)>, double>)
            finite = finite && std::isfinite(f.*fl.member);
    });
    const double total = f.prep + f.exec + f.recovery;
    return finite && in(f.warnings, 0, 5) && in(f.power, 1, 20) && f.reach_scale > 0.0 &&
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

bool valid_match(const MatchState& m) {
    bool finite = true;
    for_each_field<MatchState>([&](const auto& fl) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(m.*fl.member)>, double>)
            finite = finite && std::isfinite(m.*fl.member);
    });
    bool bracket = true;
    for (const BracketBout& b : m.bracket) {
        bracket = bracket && in(b.aka, -1, kFighterCount - 1) && in(b.ao, -1, kFighterCount - 1) &&
                  in(b.winner, -1, kFighterCount - 1);
    }
    bool rulings = true;
    for (const Ruling& r : m.rulings) rulings = rulings && in(r.move, BodyPunch, GetUp) && in(r.points, 1, 3);
    return finite && valid_fighter(m.player) && valid_fighter(m.cpu) && m.cpu_speed_scale > 0.0 &&
           m.cpu_interval_scale > 0.0 && valid_stats(m.bout_stats) && bracket &&
           in(m.bracket_fighter, 0, kFighterCount - 1) && in(m.bracket_round, 0, 2) &&
           in(m.bracket_match, 0, 6) && in(m.campaign_level, 0, kSenseiStage) &&
           in(m.unlocked_level, 0, kSenseiStage) && in(m.player_round_wins, 0, 2) &&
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
    return events && valid_stats(s.staged_bout_stats);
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

std::size_t GameSession::saved_state_size() const {
    Sizer s;
    walk_state(s, static_cast<const SessionState&>(*this), static_cast<const MatchState&>(match()));
    return kHeaderSize + s.n + kCheckSize;
}

void GameSession::save_state(uint8_t* out) const {
    const std::size_t total = saved_state_size();
    write_header(out, total);
    Writer w{out + kHeaderSize};
    walk_state(w, static_cast<const SessionState&>(*this), static_cast<const MatchState&>(match()));
    store_le(w.p, check_value(out, total - kCheckSize));
}

std::vector<uint8_t> GameSession::save_state() const {
    std::vector<uint8_t> out(saved_state_size());
    save_state(out.data());
    return out;
}

bool GameSession::restore_state(const uint8_t* data, std::size_t size) {
    if (data == nullptr || size < kHeaderSize + kCheckSize) return false;
    if (std::memcmp(data, kMagic, sizeof kMagic) != 0) return false;
    if (load_le<uint16_t>(data + 4) != kFormatVersion) return false;
    if (load_le<uint32_t>(data + 12) != size) return false;
    if (load_le<uint64_t>(data + size - kCheckSize) != check_value(data, size - kCheckSize)) return false;

    SessionState s;
    MatchState m;
    Reader r{data + kHeaderSize, data + size - kCheckSize};
    walk_state(r, s, m);
    if (!r.ok || r.p != r.end || !valid_session(s) || !valid_match(m)) return false;

    // Room first: from here on nothing allocates, so nothing can stop the change half-way.
    Match& live = match();
    if (events.capacity() < s.events.size()) events.reserve(s.events.size());
    if (live.rulings.capacity() < m.rulings.size()) live.rulings.reserve(m.rulings.size());
    // The caches come over empty from the fresh records: each is rebuilt on first use.
    static_cast<SessionState&>(*this) = s;
    static_cast<MatchState&>(live) = m;
    live.random = random_source();
    live.contact_test = r.contact_test ? art_contact() : ContactTest{};
    return true;
}

}  // namespace Zelkor
