// FNV-1a over every field, value by value (never raw struct bytes: padding is not state).
// The field lists of the records drive it, so a listed field cannot be left out.
#include <cstring>
#include <type_traits>

#include "host/session.hpp"

namespace Zelkor {

namespace {

struct Hasher {
    const Match& match;  // for the table a TimingTableId names
    uint64_t h = 1469598103934665603ull;

    void bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    }
    void add(bool v) { const unsigned char c = v ? 1 : 0; bytes(&c, 1); }
    void add(int32_t v) { bytes(&v, sizeof v); }
    void add(uint32_t v) { bytes(&v, sizeof v); }
    void add(int64_t v) { bytes(&v, sizeof v); }
    void add(uint64_t v) { bytes(&v, sizeof v); }
    void add(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        add(bits);
    }
    void add(const ShortText& t) {
        add(static_cast<uint64_t>(t.size()));
        bytes(t.c_str(), t.size());
    }
    // Hashed first, by digest().
    void add(const RandomStream&) {}
    // As the flag it replaced, arcade or not: the stage tells the two campaign modes apart.
    void add(Mode v) { add(v == Mode::Arcade); }
    // The rows of the table it names.
    void add(TimingTableId id) { add(timing_table(match.loaded_timings, id)); }
    // Only the staged entries, in id order.
    void add(const BoutStatsMap& m) {
        for (int i = 0; i < kFighterCount; ++i) {
            add(m.present[i]);
            if (m.present[i]) add(m.stats[i]);
        }
    }
    // The per-side arrays side by side: the player's values, then the CPU's.
    void add(const DisplayCounters& d) {
        for_each_field<DisplayCounters>([&](const auto& f) {
            if constexpr (!IsStdArray<std::remove_cvref_t<decltype(d.*f.member)>>::value) add(d.*f.member);
        });
        for (std::size_t i = 0; i < 2; ++i) {
            for_each_field<DisplayCounters>([&](const auto& f) {
                if constexpr (IsStdArray<std::remove_cvref_t<decltype(d.*f.member)>>::value) add((d.*f.member)[i]);
            });
        }
    }
    template <class T>
    void add(const T& v) {
        if constexpr (std::is_enum_v<T>) {
            add(static_cast<int32_t>(v));
        } else if constexpr (IsStdArray<T>::value) {
            for (const auto& e : v) add(e);
        } else if constexpr (is_list_v<T>) {
            add(static_cast<uint64_t>(v.size()));
            for (const auto& e : v) add(e);
        } else {
            for_each_field<T>([&](const auto& f) { add(v.*f.member); });
        }
    }
};

}  // namespace

uint64_t GameSession::digest() const {
    Hasher h{match()};
    // The stream leads, where it stood while the session held it: digests stay comparable
    // with those of earlier builds.
    h.add(match().random.state);
    h.add(static_cast<const SessionState&>(*this));
    h.add(static_cast<const MatchState&>(match()));
    return h.h;
}

}  // namespace Zelkor
