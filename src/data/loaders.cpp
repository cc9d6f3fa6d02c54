/*
 * Checks two kinds of parsed document, a table of move timings and a response with fighters'
 * attributes, and turns each into the program's own tables. Both loaders fill a local result and
 * assign it to the caller's only after the last check, so a refused document changes nothing
 * there. When a check fails, a refuse helper looks at the same values again to find what to name,
 * and builds the text only if the caller passed a Refusal. The shapes at the end state the same
 * keys and counts as constant data, so they have to change together with the loaders.
 */
#include "data/loaders.hpp"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "data/key_text.hpp"
#include "data/limits.hpp"
#include "data/roster.hpp"
#include "data/timing.hpp"

namespace Zelkor {
namespace {

constexpr size_t kMaxResponseFighters = 2048;
// Up to here each whole number has a double of its own; 2^53 + 1 would already round to 2^53, and
// two revisions would read as one.
constexpr double kMaxRevision = 9007199254740991.0;  // 2^53 - 1

// A missing key reads as the engine's Dictionary.get default would.
double float_or_zero(const Value& dict, std::string_view key) {
    // The default of 0 lies outside every span below, so a missing number refuses its row. The
    // exception is GetUp's reach, which must be 0: there a missing key passes.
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

int32_t fighter_by_key(std::string_view key) {
    // A missing fighter arrives as an empty text and must name nobody, whatever the roster holds.
    if (key.empty()) return -1;
    for (int32_t i = 0; i < kFighterCount; ++i) {
        if (fighter_key(i) == key) return i;
    }
    return -1;
}

// The index found is also the move's number: load_timings compares it with GetUp and passes it to
// timing_row.
int32_t move_by_name(std::string_view name) {
    for (int32_t m = 0; m < kMoveCount; ++m) {
        if (kMoveNames[m] == name) return m;
    }
    return -1;
}

// A number's allowed span; the same constants judge a row and explain a refusal.
struct Limits {
    std::string_view key;
    double lo;
    double hi;
};
constexpr Limits kPreparation{"preparation", 0.03, 2.0};
constexpr Limits kExecution{"execution", 0.08, 3.0};
constexpr Limits kRecovery{"recovery", 0.05, 4.0};
constexpr Limits kReach{"maximumReachCm", 30.0, 200.0};  // 0 exactly for GetUp
constexpr Limits kRevision{"revision", 1.0, kMaxRevision};
// Without a key, as one span serves six attributes; refuse_attributes adds the name itself.
constexpr Limits kAttribute{"", 1.0, 10.0};

// Written so that both comparisons must hold: NaN fails them, while a test for v < lo or v > hi
// would let it through. The ends are inside, so a preparation of exactly 0.03 passes.
bool in_range(double v, const Limits& l) { return v >= l.lo && v <= l.hi; }

// A float counts as whole when floor leaves it alone: for an attribute 3.0 passes, 3.5 does not,
// as floor makes it 3.0, and 11.0 is past the end.
bool whole_in_range(double v, const Limits& l) {
    return std::isfinite(v) && v >= l.lo && v <= l.hi && v == std::floor(v);
}

// The order matters: stage_bout_stats takes the picked values by index 0 to 5, and
// refuse_attributes names the one at fault by the same index.
constexpr std::array<std::string_view, 6> kAttributeNames = {
    "power", "mobility", "technique", "range", "speed", "stamina",
};
// A response entry's keys, as the loader picks them.
constexpr std::array<std::string_view, 3> kEntryKeys = {"key", "revision", "attributes"};

// The values under `names` in one pass over a dictionary, the first text key of each name
// winning as with Value::find; null where a name is missing.
template <size_t N>
std::array<const Value*, N> pick(const Value& dict, const std::array<std::string_view, N>& names) {
    // Null also marks a name as still free: the first match fills it, and a later entry with the
    // same key is passed over.
    std::array<const Value*, N> found{};
    for (const auto& [k, v] : dict.entries) {
        if (k.kind != Value::Kind::String) continue;
        for (size_t n = 0; n < N; ++n) {
            if (found[n] == nullptr && k.s == names[n]) {
                // Points into the dictionary itself, so the result is good only while the document
                // stays alive and unchanged.
                found[n] = &v;
                break;
            }
        }
    }
    return found;
}

// An entry's key as the duplicate check compares it: a text as it stands, anything else as
// the engine prints it (kept in `printed`, which the caller reserves so that nothing moves);
// what it counts is taken from `left`, and nothing is given when that is too little.
std::optional<std::string_view> entry_key(const Value* key, std::vector<std::string>& printed, size_t& left) {
    // A missing key gives an empty text, not nullopt: nullopt means only that the allowance ran
    // out, and the caller words the two refusals differently.
    if (key == nullptr) return std::string_view{};
    if (key->kind == Value::Kind::String) {
        // Compared before the subtraction, as `left` is unsigned and would wrap round to a huge
        // allowance.
        if (key->s.size() > left) return std::nullopt;
        left -= key->s.size();
        return std::string_view(key->s);
    }
    std::string text;
    size_t spent = 0;
    if (!key_text(*key, left, text, spent)) return std::nullopt;
    // What was spent includes the cost of containers and inner texts: an Array holding the integer
    // 0 prints as [0] and takes 3 + 32 = 35 bytes.
    left -= spent;
    return std::string_view(printed.emplace_back(std::move(text)));
}

// Stats attributes must be numbers in the document itself; text never counts.
bool read_attribute(const Value* v, int32_t& out) {
    if (v == nullptr) return false;
    if (v->kind == Value::Kind::Int) {
        // Checked before the cast narrows the number, or 2^32 + 5 would pass as 5. The ends are
        // those of kAttribute, written out for integers, so the two must change together.
        if (v->i < 1 || v->i > 10) return false;
        out = static_cast<int32_t>(v->i);
        return true;
    }
    // A Bool is turned away here as well, so true does not count as 1.
    if (v->kind != Value::Kind::Float) return false;
    if (!whole_in_range(v->f, kAttribute)) return false;
    out = static_cast<int32_t>(v->f);
    return true;
}

// ---- Refusals, built on the failing paths only: an accepted document costs nothing more.

std::string number(double v) {
    char buf[32];
    // Without a format, to_chars writes the shortest digits that read back as the same double, so
    // a limit of 0.03 is quoted as 0.03. That takes at most 24 characters, so the buffer is always
    // large enough.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// A value as a reason quotes it; long texts are cut.
std::string shown(const Value* v) {
    if (v == nullptr) return "missing";
    switch (v->kind) {
    case Value::Kind::Nil: return "null";
    case Value::Kind::Bool: return v->b ? "true" : "false";
    case Value::Kind::Int: return std::to_string(v->i);
    case Value::Kind::Float: return number(v->f);
    case Value::Kind::String: {
        constexpr size_t kLongest = 48;
        if (v->s.size() <= kLongest) return '"' + v->s + '"';
        return '"' + v->s.substr(0, kLongest) + "...\"";
    }
    // Containers are named rather than printed, which keeps a reason short however much they hold.
    case Value::Kind::Array: return "an array";
    case Value::Kind::Dict: return "an object";
    case Value::Kind::Other: return "a value of another kind";
    }
    return {};
}

// A value that the loader converts, with what it became where the two differ.
std::string read_as(const Value* v, double converted, bool int_target) {
    if (v == nullptr) return "missing";
    // A whole float read as an integer (every JSON number arrives as a float) needs no gloss.
    const bool as_is = v->kind == Value::Kind::Int ||
                       (v->kind == Value::Kind::Float && (!int_target || v->f == converted));
    // If a float 2.5 had become the integer 2, the reason would say "2.5 (reads as 2)", so that
    // the reader sees which number was judged.
    return as_is ? shown(v) : shown(v) + " (reads as " + number(converted) + ")";
}

std::string span_text(const Limits& l) { return "from " + number(l.lo) + " to " + number(l.hi); }

// Records the reason (when asked for) and answers false, so that each rule reads
// `return refuse(...)`.
template <class Why>
[[gnu::cold]] bool refuse(Refusal* out, std::string_view list, int64_t entry, std::string_view field, Why&& why) {
    // `why` is called only when there is somewhere to put its text, so a caller that passes null
    // pays for no formatting. An empty list with entry -1 stands for the document as a whole.
    if (out != nullptr) *out = Refusal{list, entry, std::string(field), why()};
    return false;
}

bool refuse_document(Refusal* out, const Value& document, const Value* version, double schema, bool int_schema,
                     std::string_view list_key, const Value* list) {
    // Asked first: a document that is not an object has no schemaVersion to find either, and would
    // be told that its version is missing.
    if (document.kind != Value::Kind::Dict) {
        return refuse(out, {}, -1, {}, [&] { return "the document is " + shown(&document) + ", not an object"; });
    }
    if (schema != 1.0) {
        return refuse(out, {}, -1, "schemaVersion", [&] { return read_as(version, schema, int_schema) + ", must be 1"; });
    }
    // Both callers come here for a wrong version or a list that was not found. With the version
    // ruled out `list` is null, and the reason reads "missing".
    return refuse(out, {}, -1, list_key, [&] { return shown(list); });
}

// Both indices must be valid, as they go straight into the name tables; refuse_row_names, where
// one of them is -1, does without this label.
std::string row_label(int32_t f, int32_t m) { return " (" + std::string(fighter_key(f)) + " " + kMoveNames[m] + ")"; }

// Which of a row's four numbers breaks its rule, in the row's key order.
[[gnu::cold]] bool refuse_numbers(Refusal* out, int64_t at, const Value& row, int32_t f, int32_t m) {
    // Judges the numbers again with the same spans as load_timings. A rule changed there must be
    // changed here too, or the reason will not match the refusal.
    for (const Limits* l : {&kPreparation, &kExecution, &kRecovery, &kReach}) {
        const double v = float_or_zero(row, l->key);
        const bool getup_reach = l == &kReach && m == GetUp;
        if (getup_reach ? v == 0.0 : in_range(v, *l)) continue;
        return refuse(out, "rows", at, l->key, [&] {
            const std::string rule = getup_reach ? "0 for GetUp" : span_text(*l);
            return read_as(row.find(l->key), v, false) + ", must be " + rule + row_label(f, m);
        });
    }
    // Even if no number were found at fault here the row stays refused, with `out` left as it was.
    return false;
}

[[gnu::cold]] bool refuse_row_names(Refusal* out, int64_t at, const Value& row, int32_t f) {
    if (row.kind != Value::Kind::Dict) {
        return refuse(out, "rows", at, {}, [&] { return shown(&row) + ", must be an object"; });
    }
    if (f < 0) {
        return refuse(out, "rows", at, "fighter", [&] {
            const Value* v = row.find("fighter");
            const bool spaced = v != nullptr && v->kind == Value::Kind::String && v->s.find(' ') != std::string::npos;
            return shown(v) + ", must be a fighter's key" + (spaced ? " (written without spaces)" : "");
        });
    }
    // The row is an object and its fighter is known, so the name of the move is what failed.
    return refuse(out, "rows", at, "technique", [&] {
        std::string names;
        for (const char* n : kMoveNames) names += (names.empty() ? "" : ", ") + std::string(n);
        return shown(row.find("technique")) + ", must be one of " + names;
    });
}

[[gnu::cold]] bool refuse_repeated_row(Refusal* out, int64_t at, const Value& rows, int32_t f, int32_t m) {
    // load_timings keeps only a flag for each slot, so the earlier row is looked up again, by the
    // same two name lookups, once a repeat is certain.
    int64_t first = 0;
    while (first < at && !(fighter_by_key(name_or_empty(rows.items[first], "fighter")) == f &&
                           move_by_name(name_or_empty(rows.items[first], "technique")) == m)) {
        ++first;
    }
    return refuse(out, "rows", at, "technique", [&] {
        return "repeats rows[" + std::to_string(first) + "]" + row_label(f, m);
    });
}

// The first of an entry's six attributes that breaks its rule.
[[gnu::cold]] bool refuse_attributes(Refusal* out, int64_t at, const std::array<const Value*, 6>& a) {
    size_t n = 0;
    // Only the first five are tested. If they all pass, n stops at 5 and the sixth must be at
    // fault, so this may be called only when at least one attribute is bad.
    for (int32_t v = 0; n + 1 < a.size() && read_attribute(a[n], v);) ++n;
    return refuse(out, "fighters", at, "attributes." + std::string(kAttributeNames[n]), [&] {
        return shown(a[n]) + (a[n] ? ", must be a whole number " + span_text(kAttribute) : "");
    });
}

[[gnu::cold]] bool refuse_repeated_key(Refusal* out, int64_t at, const Value& fighters, std::string_view key) {
    // The walk prints into a vector of its own, because `key` may be a view into the caller's.
    std::vector<std::string> printed;
    printed.reserve(static_cast<size_t>(at));
    int64_t first = 0;
    // Starts again from the full allowance. The keys before `at` were counted against it in the
    // same order and fitted, so none of them runs out here.
    size_t left = kMaxKeyTextBytes;
    while (first < at && entry_key(pick(fighters.items[first], kEntryKeys)[0], printed, left) != key) ++first;
    return refuse(out, "fighters", at, "key", [&] { return '"' + std::string(key) + "\" repeats fighters[" + std::to_string(first) + "]"; });
}

} // namespace

// Joins place and reason, as in "fighters[3].attributes.power: 11, must be a whole number from 1
// to 10". Without an entry only the field leads, as in "schemaVersion: missing, must be 1", and
// with neither the reason stands alone.
std::string Refusal::text() const {
    std::string at;
    if (entry >= 0) at = std::string(list) + "[" + std::to_string(entry) + "]";
    if (!field.empty()) at += (at.empty() ? "" : ".") + field;
    return at.empty() ? why : at + ": " + why;
}

bool load_timings(TimingTable& timings, const Value& document, Refusal* why) {
    const Value* version = document.find("schemaVersion");
    const int64_t schema = version ? value_to_int(*version) : 0;
    const Value* rows = document.find("rows");
    if (schema != 1 || rows == nullptr) {
        return refuse_document(why, document, version, static_cast<double>(schema), true, "rows", rows);
    }
    if (rows->kind != Value::Kind::Array) {
        return refuse(why, {}, -1, "rows", [&] { return shown(rows) + ", must be an array of " + std::to_string(kTimingRows) + " rows"; });
    }
    // Together with the check for repeats this proves the table complete: with exactly kTimingRows
    // rows and no slot filled twice, no slot can be left over.
    if (rows->items.size() != static_cast<size_t>(kTimingRows)) {
        return refuse(why, {}, -1, "rows", [&] {
            return std::to_string(rows->items.size()) + " rows, must be " + std::to_string(kTimingRows);
        });
    }

    // The defaults are only a starting value, as each slot has been overwritten by the time the
    // copy is handed over.
    TimingTable work = default_timings();
    std::array<bool, kTimingRows> seen{};
    for (size_t i = 0; i < rows->items.size(); ++i) {
        const Value& row = rows->items[i];
        const auto at = static_cast<int64_t>(i);
        // A non-dictionary row finds no "fighter" and so names nobody.
        const int32_t f = fighter_by_key(name_or_empty(row, "fighter"));
        const int32_t m = move_by_name(name_or_empty(row, "technique"));
        if (f < 0 || m < 0) return refuse_row_names(why, at, row, f);
        // Unknown names must have been refused by now, since the slot worked out from f and m
        // indexes both `seen` and `work`.
        const size_t slot = timing_row(f, m);
        if (seen[slot]) return refuse_repeated_row(why, at, *rows, f, m);

        const double prep = float_or_zero(row, kPreparation.key);
        const double exec = float_or_zero(row, kExecution.key);
        const double rec = float_or_zero(row, kRecovery.key);
        const double reach = float_or_zero(row, kReach.key);
        const bool reach_ok = m == GetUp ? reach == 0.0 : in_range(reach, kReach);
        // NaN and the infinities fall outside every span.
        if (!in_range(prep, kPreparation) || !in_range(exec, kExecution) || !in_range(rec, kRecovery) || !reach_ok) {
            return refuse_numbers(why, at, row, f, m);
        }

        seen[slot] = true;
        work[slot] = TimingRow{prep, exec, rec, reach};
    }
    timings = work;
    return true;
}

// Unlike the timings, a response may cover only some fighters. Each entry is still checked in
// full, even one whose key names nobody, so a single bad entry refuses the whole response.
bool stage_bout_stats(BoutStatsMap& staged, const Value& response, Refusal* why) {
    const Value* version = response.find("schemaVersion");
    // Compared as a float, so a version of 1.5 is refused here and not taken for 1.
    const double schema = version ? value_to_float(*version) : 0.0;
    const Value* fighters = response.find("fighters");
    if (schema != 1.0 || fighters == nullptr) {
        return refuse_document(why, response, version, schema, false, "fighters", fighters);
    }
    // The size limit is checked before any entry is looked at.
    if (fighters->kind != Value::Kind::Array) {
        return refuse(why, {}, -1, "fighters", [&] { return shown(fighters) + ", must be an array"; });
    }
    if (fighters->items.size() > kMaxResponseFighters) {
        return refuse(why, {}, -1, "fighters", [&] {
            return std::to_string(fighters->items.size()) + " entries, must be at most " + std::to_string(kMaxResponseFighters);
        });
    }

    BoutStatsMap result;
    // Keys already met, viewing the documents' own texts or `printed`.
    std::unordered_set<std::string_view> seen;
    seen.reserve(fighters->items.size());
    std::vector<std::string> printed;
    // entry_key adds at most one text for each entry, so this room is enough. If the vector grew,
    // short texts would move along with their strings and the views in `seen` would dangle.
    printed.reserve(fighters->items.size());
    // One allowance for all keys together: each call to entry_key lowers it, so many middling keys
    // are bounded just as one huge key is.
    size_t key_bytes_left = kMaxKeyTextBytes;
    for (size_t i = 0; i < fighters->items.size(); ++i) {
        const Value& entry = fighters->items[i];
        const auto at = static_cast<int64_t>(i);
        if (entry.kind != Value::Kind::Dict) {
            return refuse(why, "fighters", at, {}, [&] { return shown(&entry) + ", must be an object"; });
        }
        // Named pointers, not a structured binding: the refusals' lambdas capture them.
        const std::array<const Value*, 3> found = pick(entry, kEntryKeys);
        const Value* key_value = found[0];
        const Value* revision_value = found[1];
        const Value* attributes = found[2];
        const std::optional<std::string_view> text = entry_key(key_value, printed, key_bytes_left);
        if (!text) {
            return refuse(why, "fighters", at, "key", [] {
                return "more than all keys of a response may hold (" + std::to_string(kMaxKeyTextBytes >> 20) +
                       " MiB of text, each container and text inside a key counting more)";
            });
        }
        const std::string_view key = *text;
        const double revision = revision_value ? value_to_float(*revision_value) : 0.0;
        // Empty covers a key that is absent and one that is an empty text, and key_value tells
        // them apart for the reason. A null key is neither, as it prints as <null>.
        if (key.empty()) {
            return refuse(why, "fighters", at, "key", [&] { return key_value ? shown(key_value) + ", must not be empty" : "missing"; });
        }
        // Keys are compared as text whatever their kind, so the text "[0]" and an Array holding
        // the integer 0 are repeats of each other. Keys that name nobody are held to this as well.
        if (!seen.insert(key).second) return refuse_repeated_key(why, at, *fighters, key);
        // The revision is checked but not put into the result. A missing one reads as 0, below the
        // span's start at 1, and is refused.
        if (!whole_in_range(revision, kRevision)) {
            return refuse(why, "fighters", at, kRevision.key, [&] {
                return read_as(revision_value, revision, false) + ", must be a whole number " + span_text(kRevision);
            });
        }

        if (attributes == nullptr || attributes->kind != Value::Kind::Dict) {
            return refuse(why, "fighters", at, "attributes", [&] {
                return attributes ? shown(attributes) + ", must be an object" : "missing";
            });
        }
        const auto a = pick(*attributes, kAttributeNames);
        BoutStats s;
        // The chain stops at the first bad attribute and may leave `s` half filled, which does no
        // harm as the entry is then refused.
        if (!read_attribute(a[0], s.power) || !read_attribute(a[1], s.mobility) ||
            !read_attribute(a[2], s.technique) || !read_attribute(a[3], s.range) ||
            !read_attribute(a[4], s.speed) || !read_attribute(a[5], s.stamina)) {
            return refuse_attributes(why, at, a);
        }
        // A key naming nobody is allowed.
        if (const int32_t f = fighter_by_key(key); f >= 0) result.set(f, s);
    }
    // An empty list of fighters ends here too, as does one whose keys are all unknown: a response
    // must set the stats of at least one fighter.
    if (result.empty()) return refuse(why, {}, -1, "fighters", [] { return std::string("names no built-in fighter"); });
    staged = result;
    return true;
}

// Runs the loader itself on a scratch table, so its answer cannot drift from what load_timings
// accepts. An empty text means that the document would be taken in.
std::string timings_refusal(const Value& document) {
    TimingTable scratch;
    Refusal why;
    return load_timings(scratch, document, &why) ? std::string() : why.text();
}

// The same trial run for a response; the caller's staged stats are not involved.
std::string bout_stats_refusal(const Value& response) {
    BoutStatsMap scratch;
    Refusal why;
    return stage_bout_stats(scratch, response, &why) ? std::string() : why.text();
}

namespace {

using Shape = DocumentShape;
using Read = DocumentShape::Read;

constexpr Shape kScalar{Read::Scalar, 0, SIZE_MAX, nullptr, {}};
// Used for an entry's key alone, the one value that a loader prints in full even when it is an
// Array or a Dictionary.
constexpr Shape kText{Read::Text, 0, SIZE_MAX, nullptr, {}};

// These keys repeat the ones load_timings looks up in a row, so a key renamed there must be
// renamed here.
constexpr Shape::Field kTimingRowFields[] = {
    {"fighter", &kScalar},     {"technique", &kScalar}, {"preparation", &kScalar},
    {"execution", &kScalar},   {"recovery", &kScalar},  {"maximumReachCm", &kScalar},
};
constexpr Shape kTimingRow{Read::Dict, 0, SIZE_MAX, nullptr, kTimingRowFields};
// Both bounds are the exact number of rows that load_timings asks for.
constexpr Shape kRows{Read::Array, kTimingRows, kTimingRows, &kTimingRow, {}};
constexpr Shape::Field kTimingFields[] = {{"schemaVersion", &kScalar}, {"rows", &kRows}};
constexpr Shape kTimingDocument{Read::Dict, 0, SIZE_MAX, nullptr, kTimingFields};

// Taken from the array that the loader picks by, so the two cannot name different attributes.
constexpr Shape::Field kAttributeFields[] = {
    {kAttributeNames[0], &kScalar}, {kAttributeNames[1], &kScalar}, {kAttributeNames[2], &kScalar},
    {kAttributeNames[3], &kScalar}, {kAttributeNames[4], &kScalar}, {kAttributeNames[5], &kScalar},
};
constexpr Shape kAttributes{Read::Dict, 0, SIZE_MAX, nullptr, kAttributeFields};
constexpr Shape::Field kEntryFields[] = {
    {kEntryKeys[0], &kText}, {kEntryKeys[1], &kScalar}, {kEntryKeys[2], &kAttributes},
};
constexpr Shape kEntry{Read::Dict, 0, SIZE_MAX, nullptr, kEntryFields};
// The upper bound is the one stage_bout_stats checks before it looks at any entry.
constexpr Shape kFighters{Read::Array, 0, kMaxResponseFighters, &kEntry, {}};
constexpr Shape::Field kResponseFields[] = {{"schemaVersion", &kScalar}, {"fighters", &kFighters}};
constexpr Shape kResponse{Read::Dict, 0, SIZE_MAX, nullptr, kResponseFields};

} // namespace

// The shapes are constants that live as long as the program, so a caller may keep the reference.
const DocumentShape& timing_document_shape() { return kTimingDocument; }
const DocumentShape& bout_stats_shape() { return kResponse; }

} // namespace Zelkor
