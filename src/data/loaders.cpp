/*
 * Checks parsed timing and bout-statistics documents and turns them into the engine's tables. Each
 * loader fills a local result and assigns it to the caller's only after the last check, so one bad
 * row or entry discards the whole document. The shapes at the end state which keys the loaders
 * read and which array sizes they accept; a key added to a loader must be added there too, or an
 * importer working from the shape would leave it out.
 */
#include "data/loaders.hpp"

#include <cmath>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "data/roster.hpp"
#include "data/timing.hpp"

namespace Zelkor {
namespace {

constexpr size_t kMaxResponseFighters = 2048;
// Up to this limit a double holds every whole number exactly, so no two revisions collapse into
// one.
constexpr double kMaxRevision = 9007199254740991.0;  // 2^53 - 1

// A missing key reads as the engine's Dictionary.get default would.
double float_or_zero(const Value& dict, std::string_view key) {
    const Value* v = dict.find(key);
    return v ? value_to_float(*v) : 0.0;
}

std::string text_or_empty(const Value& dict, std::string_view key) {
    const Value* v = dict.find(key);
    return v ? value_to_string(*v) : std::string();
}

// For texts that are only compared with names: a container prints with a leading bracket
// and so names nothing, and need not be printed at all.
std::string name_or_empty(const Value& dict, std::string_view key) {
    const Value* v = dict.find(key);
    if (v != nullptr && (v->kind == Value::Kind::Array || v->kind == Value::Kind::Dict)) return "[]";
    return text_or_empty(dict, key);
}

// The roster checks at compile time that keys are distinct, so at most one row can match.
int32_t fighter_by_key(std::string_view key) {
    if (key.empty()) return -1;
    for (int32_t i = 0; i < kFighterCount; ++i) {
        if (fighter_key(i) == key) return i;
    }
    return -1;
}

int32_t move_by_name(std::string_view name) {
    for (int32_t m = 0; m < kMoveCount; ++m) {
        if (kMoveNames[m] == name) return m;
    }
    return -1;
}

// NaN fails the comparisons and so is out of range.
bool in_range(double v, double lo, double hi) { return v >= lo && v <= hi; }

bool whole_in_range(double v, double lo, double hi) {
    return std::isfinite(v) && v >= lo && v <= hi && v == std::floor(v);
}

constexpr std::array<std::string_view, 6> kAttributeNames = {
    "power", "mobility", "technique", "range", "speed", "stamina",
};
// A response entry's keys, as the loader picks them.
constexpr std::array<std::string_view, 3> kEntryKeys = {"key", "revision", "attributes"};

// The values under `names` in one pass over a dictionary, the first text key of each name
// winning as with Value::find; null where a name is missing.
template <size_t N>
std::array<const Value*, N> pick(const Value& dict, const std::array<std::string_view, N>& names) {
    // The pointers lead into dict and last only as long as it does. A repeated key finds its place
    // taken and is passed over.
    std::array<const Value*, N> found{};
    for (const auto& [k, v] : dict.entries) {
        if (k.kind != Value::Kind::String) continue;
        for (size_t n = 0; n < N; ++n) {
            if (found[n] == nullptr && k.s == names[n]) {
                found[n] = &v;
                break;
            }
        }
    }
    return found;
}

// Stats attributes must be numbers in the document itself; text never counts.
bool read_attribute(const Value* v, int32_t& out) {
    if (v == nullptr) return false;
    if (v->kind == Value::Kind::Int) {
        // Tested as 64 bits before narrowing, so a huge number cannot wrap into 1 to 10.
        if (v->i < 1 || v->i > 10) return false;
        out = static_cast<int32_t>(v->i);
        return true;
    }
    if (v->kind != Value::Kind::Float) return false;
    // 7.0 is taken as 7; 7.5 is refused.
    if (!whole_in_range(v->f, 1.0, 10.0)) return false;
    out = static_cast<int32_t>(v->f);
    return true;
}

} // namespace

bool load_timings(TimingTable& timings, const Value& document) {
    const Value* version = document.find("schemaVersion");
    const int64_t schema = version ? value_to_int(*version) : 0;
    const Value* rows = document.find("rows");
    if (schema != 1 || rows == nullptr) return false;
    if (rows->kind != Value::Kind::Array || rows->items.size() != static_cast<size_t>(kTimingRows)) {
        return false;
    }

    TimingTable work = default_timings();
    std::array<bool, kTimingRows> seen{};
    for (const Value& row : rows->items) {
        // A non-dictionary row finds no "fighter" and so names nobody.
        const int32_t f = fighter_by_key(name_or_empty(row, "fighter"));
        const int32_t m = move_by_name(name_or_empty(row, "technique"));
        if (f < 0 || m < 0) return false;
        const size_t at = static_cast<size_t>(f * kMoveCount + m);
        // The row count equals the table size, so with repeats refused every cell is filled
        // exactly once and none of the defaults in work survives.
        if (seen[at]) return false;

        // A missing time reads 0.0, below its lower limit, and so refuses the document; a missing
        // reach passes only for GetUp, which demands exactly 0.0.
        const double prep = float_or_zero(row, "preparation");
        const double exec = float_or_zero(row, "execution");
        const double rec = float_or_zero(row, "recovery");
        const double reach = float_or_zero(row, "maximumReachCm");
        if (!std::isfinite(prep) || !std::isfinite(exec) || !std::isfinite(rec) || !std::isfinite(reach)) {
            return false;
        }
        if (!in_range(prep, 0.03, 2.0) || !in_range(exec, 0.08, 3.0) || !in_range(rec, 0.05, 4.0)) {
            return false;
        }
        const bool reach_ok = m == GetUp ? reach == 0.0 : in_range(reach, 30.0, 200.0);
        if (!reach_ok) return false;

        seen[at] = true;
        work[at] = TimingRow{prep, exec, rec, reach};
    }
    timings = work;
    return true;
}

bool stage_bout_stats(BoutStatsMap& staged, const Value& response) {
    const Value* version = response.find("schemaVersion");
    const double schema = version ? value_to_float(*version) : 0.0;
    const Value* fighters = response.find("fighters");
    if (schema != 1.0 || fighters == nullptr) return false;
    // The size limit is checked before any entry is looked at.
    if (fighters->kind != Value::Kind::Array || fighters->items.size() > kMaxResponseFighters) {
        return false;
    }

    BoutStatsMap result;
    // Keys already met, viewing the documents' own texts; a key that is not text is viewed
    // in `printed`, reserved up front so that nothing moves.
    std::unordered_set<std::string_view> seen;
    seen.reserve(fighters->items.size());
    std::vector<std::string> printed;
    printed.reserve(fighters->items.size());
    for (const Value& entry : fighters->items) {
        if (entry.kind != Value::Kind::Dict) return false;
        const auto [key_value, revision_value, attributes] = pick(entry, kEntryKeys);
        std::string_view key;
        if (key_value != nullptr && key_value->kind == Value::Kind::String) {
            key = key_value->s;
        } else if (key_value != nullptr) {
            // At most one text per entry goes in, so the reserved space suffices. A reallocation
            // could move short strings whose characters live inside the object, leaving the views
            // in seen dangling.
            key = printed.emplace_back(value_to_string(*key_value));
        }
        const double revision = revision_value ? value_to_float(*revision_value) : 0.0;
        if (key.empty()) return false;
        // Compared as text after conversion, so a text key and a converted one that read the same
        // count as a repeat, even when they name nobody.
        if (!seen.insert(key).second) return false;
        // A missing revision reads 0.0 and fails here. The number is only checked, not kept.
        if (!whole_in_range(revision, 1.0, kMaxRevision)) return false;

        if (attributes == nullptr || attributes->kind != Value::Kind::Dict) return false;
        // a[0] to a[5] follow kAttributeNames, so reordering that list means reordering the reads
        // below.
        const auto a = pick(*attributes, kAttributeNames);
        BoutStats s;
        if (!read_attribute(a[0], s.power) || !read_attribute(a[1], s.mobility) ||
            !read_attribute(a[2], s.technique) || !read_attribute(a[3], s.range) ||
            !read_attribute(a[4], s.speed) || !read_attribute(a[5], s.stamina)) {
            return false;
        }
        // A key naming nobody is allowed.
        if (const int32_t i = fighter_by_key(key); i >= 0) result.set(i, s);
    }
    // An empty list, or one whose keys all name nobody, is a failure and leaves staged as it was.
    if (result.empty()) return false;
    // Replaces the staged map instead of merging into it, so fighters absent from this response
    // lose statistics staged earlier.
    staged = result;
    return true;
}

namespace {

using Shape = DocumentShape;
using Read = DocumentShape::Read;

constexpr Shape kScalar{Read::Scalar, 0, SIZE_MAX, nullptr, {}};
// For entry keys: stage_bout_stats converts a container key to text in full and so needs its
// contents, whereas name_or_empty needs only the kind.
constexpr Shape kText{Read::Text, 0, SIZE_MAX, nullptr, {}};

constexpr Shape::Field kTimingRowFields[] = {
    {"fighter", &kScalar},     {"technique", &kScalar}, {"preparation", &kScalar},
    {"execution", &kScalar},   {"recovery", &kScalar},  {"maximumReachCm", &kScalar},
};
constexpr Shape kTimingRow{Read::Dict, 0, SIZE_MAX, nullptr, kTimingRowFields};
// Equal limits, since load_timings refuses any other row count.
constexpr Shape kRows{Read::Array, kTimingRows, kTimingRows, &kTimingRow, {}};
constexpr Shape::Field kTimingFields[] = {{"schemaVersion", &kScalar}, {"rows", &kRows}};
constexpr Shape kTimingDocument{Read::Dict, 0, SIZE_MAX, nullptr, kTimingFields};

constexpr Shape::Field kAttributeFields[] = {
    {kAttributeNames[0], &kScalar}, {kAttributeNames[1], &kScalar}, {kAttributeNames[2], &kScalar},
    {kAttributeNames[3], &kScalar}, {kAttributeNames[4], &kScalar}, {kAttributeNames[5], &kScalar},
};
constexpr Shape kAttributes{Read::Dict, 0, SIZE_MAX, nullptr, kAttributeFields};
// Built from the same names that pick() is given, so the two stay in step; the timing keys are
// spelled out in both places and must be changed together.
constexpr Shape::Field kEntryFields[] = {
    {kEntryKeys[0], &kText}, {kEntryKeys[1], &kScalar}, {kEntryKeys[2], &kAttributes},
};
constexpr Shape kEntry{Read::Dict, 0, SIZE_MAX, nullptr, kEntryFields};
constexpr Shape kFighters{Read::Array, 0, kMaxResponseFighters, &kEntry, {}};
constexpr Shape::Field kResponseFields[] = {{"schemaVersion", &kScalar}, {"fighters", &kFighters}};
constexpr Shape kResponse{Read::Dict, 0, SIZE_MAX, nullptr, kResponseFields};

} // namespace

// Both functions return constants that last for the whole program, so an importer may keep the
// pointers inside them.
const DocumentShape& timing_document_shape() { return kTimingDocument; }
const DocumentShape& bout_stats_shape() { return kResponse; }

} // namespace Zelkor
