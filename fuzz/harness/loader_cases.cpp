/*
 * Predicts what a loader must do with a fuzzed document, then runs the loader and compares.
 * gen_document turns the input bytes into one document, and expect_timings or expect_stats walks
 * it to give a verdict and the result to install. check_timings and check_stats run the real
 * loader on a copy of a starting state and require the same verdict, with either the predicted
 * result or the untouched starting state. The run functions pick that starting state from a hash
 * of the input, so an input replays the same way.
 */
#include "loader_cases.hpp"

#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "check.hpp"
#include "data/loaders.hpp"
#include "data/roster.hpp"
#include "data/timing.hpp"
#include "gen.hpp"

namespace Zelkor::fuzz {
namespace {

// The engine's Dictionary lookup: the value under the first text key spelled so.
const Value* lookup(const Value& dict, const char* key) {
    if (dict.kind != Value::Kind::Dict) return nullptr;
    for (const auto& [k, v] : dict.entries) {
        if (k.kind == Value::Kind::String && k.s == key) return &v;
    }
    return nullptr;
}

// A missing field reads as 0, which falls below the lower limits checked later; only the reach of
// a GetUp row accepts it.
double number_at(const Value& dict, const char* key) {
    const Value* v = lookup(dict, key);
    return v == nullptr ? 0.0 : value_to_float(*v);
}

// The text a field converts to, or nothing for a container (whose brackets match no name).
std::optional<std::string> name_at(const Value& dict, const char* key) {
    const Value* v = lookup(dict, key);
    if (v == nullptr) return std::string();
    if (v->kind == Value::Kind::Array || v->kind == Value::Kind::Dict) return std::nullopt;
    return value_to_string(*v);
}

// Compares with each roster name after removing its spaces, so a row called "A B" is found by "AB"
// but not by "A B" or "ab". Returns the index, or -1 for an empty or unknown name.
int fighter_named(const std::string& name) {
    for (int f = 0; f < kFighterCount; ++f) {
        std::string key;
        for (const char* c = roster_row(f).name; *c != '\0'; ++c) {
            if (*c != ' ') key += *c;
        }
        if (!name.empty() && key == name) return f;
    }
    return -1;
}

// Order matters: the position here is the move index in f * kMoveCount + m, so it has to agree
// with the numbering GetUp belongs to.
constexpr std::array<const char*, kMoveCount> kTechniques = {
    "BodyPunch", "FacePunch", "BodyKick", "HeadKick", "Sweep", "GroundPunch", "GetUp",
};

bool between(double v, double lo, double hi) { return std::isfinite(v) && lo <= v && v <= hi; }
bool whole_between(double v, double lo, double hi) { return between(v, lo, hi) && std::floor(v) == v; }

std::string describe(const TimingRow& r) {
    return std::to_string(r.preparation) + "/" + std::to_string(r.execution) + "/" +
           std::to_string(r.recovery) + "/" + std::to_string(r.maximumReachCm);
}

} // namespace

bool expect_timings(const Value& doc, TimingTable& out) {
    const Value* version = lookup(doc, "schemaVersion");
    if ((version == nullptr ? 0 : value_to_int(*version)) != 1) return false;
    const Value* rows = lookup(doc, "rows");
    // The exact count and the ban on repeats below together force full coverage: 38 fighters times
    // 7 moves is 266 pairs, so no row of the default table survives.
    if (rows == nullptr || rows->kind != Value::Kind::Array || rows->items.size() != 266) return false;

    TimingTable table = default_timings();
    std::array<int, kTimingRows> times_named{};
    for (const Value& row : rows->items) {
        if (row.kind != Value::Kind::Dict) return false;
        const auto fighter = name_at(row, "fighter");
        const auto technique = name_at(row, "technique");
        if (!fighter || !technique) return false;
        const int f = fighter_named(*fighter);
        int m = -1;
        for (int i = 0; i < kMoveCount; ++i) {
            if (*technique == kTechniques[i]) m = i;
        }
        if (f < 0 || m < 0) return false;
        const TimingRow r{number_at(row, "preparation"), number_at(row, "execution"),
                          number_at(row, "recovery"), number_at(row, "maximumReachCm")};
        if (!between(r.preparation, 0.03, 2.0) || !between(r.execution, 0.08, 3.0) ||
            !between(r.recovery, 0.05, 4.0) || !std::isfinite(r.maximumReachCm)) {
            return false;
        }
        if (m == GetUp ? r.maximumReachCm != 0.0 : !between(r.maximumReachCm, 30.0, 200.0)) return false;
        // Fighter 2 with move 3 lands in slot 2 * 7 + 3 = 17; a second row for that slot refuses
        // the whole document.
        if (++times_named[f * kMoveCount + m] > 1) return false;
        table[f * kMoveCount + m] = r;
    }
    out = table;
    return true;
}

bool expect_stats(const Value& doc, BoutStatsMap& out) {
    const Value* version = lookup(doc, "schemaVersion");
    if ((version == nullptr ? 0.0 : value_to_float(*version)) != 1.0) return false;
    const Value* fighters = lookup(doc, "fighters");
    // An empty list passes here but fails at the end, where at least one known fighter must be
    // present.
    if (fighters == nullptr || fighters->kind != Value::Kind::Array || fighters->items.size() > 2048) return false;

    BoutStatsMap map;
    std::vector<std::string> keys;
    for (const Value& entry : fighters->items) {
        if (entry.kind != Value::Kind::Dict) return false;
        const Value* k = lookup(entry, "key");
        const std::string key = k == nullptr ? std::string() : value_to_string(*k);
        if (key.empty()) return false;
        // Repeats are compared as text before the roster lookup, so two entries with the same
        // unknown key are refused as well.
        for (const std::string& seen : keys) {
            if (seen == key) return false;
        }
        // The upper limit is 2^53 - 1, up to which a double holds each whole number exactly. A
        // missing revision reads as 0 and fails.
        if (!whole_between(number_at(entry, "revision"), 1.0, 9007199254740991.0)) return false;
        keys.push_back(key);

        const Value* attributes = lookup(entry, "attributes");
        if (attributes == nullptr || attributes->kind != Value::Kind::Dict) return false;
        std::array<int32_t, 6> six{};
        static constexpr std::array<const char*, 6> kNames = {
            "power", "mobility", "technique", "range", "speed", "stamina",
        };
        for (size_t i = 0; i < six.size(); ++i) {
            const Value* a = lookup(*attributes, kNames[i]);
            if (a == nullptr) return false;
            double v;
            // Attributes skip the usual conversions: only Int and Float count, so the text "5" is
            // refused, while 7 and 7.0 both give 7 and 7.5 fails as not whole.
            if (a->kind == Value::Kind::Int) {
                if (a->i < 1 || a->i > 10) return false;
                v = static_cast<double>(a->i);
            } else if (a->kind == Value::Kind::Float) {
                v = a->f;
            } else {
                return false;
            }
            if (!whole_between(v, 1.0, 10.0)) return false;
            six[i] = static_cast<int32_t>(v);
        }
        // An unknown key is dropped only after its entry has passed the checks above, so a bad
        // attribute there still refuses the response.
        const int f = fighter_named(key);
        if (f >= 0) map.set(f, BoutStats{six[0], six[1], six[2], six[3], six[4], six[5]});
    }
    bool any = false;
    for (bool p : map.present) any = any || p;
    if (!any) return false;
    out = map;
    return true;
}

void check_timings(const Value& doc, const TimingTable& before) {
    TimingTable expected{};
    const bool should = expect_timings(doc, expected);
    TimingTable table = before;
    const bool accepted = load_timings(table, doc);
    ZF_CHECK(accepted == should, "load_timings returned " << accepted << ", expected " << should);
    const TimingTable& want = accepted ? expected : before;
    if (std::memcmp(table.data(), want.data(), sizeof table) != 0) {
        for (int i = 0; i < kTimingRows; ++i) {
            ZF_CHECK(std::memcmp(&table[i], &want[i], sizeof table[i]) == 0,
                     (accepted ? "accepted" : "rejected") << " document left row " << i << " as "
                     << describe(table[i]) << ", expected " << describe(want[i]));
        }
    }
}

// Compares the full map, not just the fighters named: on acceptance, a fighter staged before but
// missing from the response has to be absent afterwards.
void check_stats(const Value& doc, const BoutStatsMap& before) {
    BoutStatsMap expected;
    const bool should = expect_stats(doc, expected);
    BoutStatsMap staged = before;
    const bool accepted = stage_bout_stats(staged, doc);
    ZF_CHECK(accepted == should, "stage_bout_stats returned " << accepted << ", expected " << should);
    const BoutStatsMap& want = accepted ? expected : before;
    for (int f = 0; f < kFighterCount; ++f) {
        ZF_CHECK(staged.present[f] == want.present[f] &&
                     std::memcmp(&staged.stats[f], &want.stats[f], sizeof(BoutStats)) == 0,
                 (accepted ? "accepted" : "rejected") << " response left fighter " << f
                 << (staged.present[f] ? " staged" : " absent") << ", expected"
                 << (want.present[f] ? " staged" : " absent"));
    }
}

namespace {

// A table other than the default, so that a partial install or a fall-back to the
// default would show.
TimingTable perturbed_table() {
    // The offsets cycle with periods 7 and 11, so a pair of offsets recurs only after 77 rows. Row
    // 8 gets 0.001 on preparation and 0.004 on recovery.
    TimingTable t = builtin_timings();
    for (int i = 0; i < kTimingRows; ++i) {
        t[i].preparation += 0.001 * (i % 7);
        t[i].recovery += 0.0005 * (i % 11);
    }
    return t;
}

// FNV-1a in 32 bits, wrapping modulo 2^32. An empty input leaves the initial 2166136261, which is
// 1 modulo 3 and odd, so it starts from the built-in timings, or from a map with fighters already
// staged.
uint32_t input_hash(const uint8_t* data, size_t size) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return h;
}

} // namespace

void run_timings_case(const uint8_t* data, size_t size) {
    static const TimingTable kPerturbed = perturbed_table();
    Value doc = gen_document(DocKind::Timings, data, size);
    switch (input_hash(data, size) % 3) {
    case 0: check_timings(doc, default_timings()); break;
    case 1: check_timings(doc, builtin_timings()); break;
    default: check_timings(doc, kPerturbed); break;
    }
    // Generated documents can be nested very deeply, and destroying one by recursion could exhaust
    // the stack, so the tree is taken apart first.
    dismantle(doc);
}

void run_stats_case(const uint8_t* data, size_t size) {
    Value doc = gen_document(DocKind::Stats, data, size);
    BoutStatsMap before;
    const uint32_t h = input_hash(data, size);
    if (h % 2 == 1) {
        // Something staged already: fighters 3 and 5 and the last one.
        before.set(3, BoutStats{1, 2, 3, 4, 5, 6});
        before.set(5, BoutStats{10, 10, 10, 10, 10, 10});
        before.set(kFighterCount - 1, BoutStats{7, 7, 7, 7, 7, 7});
    }
    check_stats(doc, before);
    dismantle(doc);
}

} // namespace Zelkor::fuzz
