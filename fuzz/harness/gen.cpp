/*
 * Turns fuzz bytes into a document for one of the two loaders. gen_document looks at the first
 * byte: what looks like JSON is parsed, and other input becomes a stream of choices that yields a
 * free-form value, a valid document with a few changes, or an oversized or deeply nested one. The
 * valid bases are built here and then edited in place by mutate. The deep builder sets a file-wide
 * flag that dismantle reads, so a finished document goes to dismantle before the next is built.
 */
#include "gen.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "data/roster.hpp"
#include "data/timing.hpp"
#include "data/types.hpp"
#include "json_input.hpp"

namespace Zelkor::fuzz {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Indexed by move number: make_timing_document pairs entry m with row f * kMoveCount + m, so the
// order must follow the table's. Raising kMoveCount without adding a name here leaves a null
// pointer at the end.
constexpr std::array<const char*, kMoveCount> kTechniques = {
    "BodyPunch", "FacePunch", "BodyKick", "HeadKick", "Sweep", "GroundPunch", "GetUp",
};
constexpr std::array<const char*, 6> kAttributes = {
    "power", "mobility", "technique", "range", "speed", "stamina",
};
constexpr std::array<const char*, 13> kKeys = {
    "schemaVersion", "rows", "fighters", "fighter", "technique", "preparation", "execution",
    "recovery", "maximumReachCm", "key", "revision", "attributes", "",
};

// Limits of the two documents and values around them.
constexpr std::array<double, 30> kLimits = {
    0.0, 1.0, 2.0, 0.03, 0.08, 3.0, 0.05, 4.0, 30.0, 200.0, 10.0, 9007199254740991.0,
    9007199254740992.0, -1.0, 0.5, 1.5, 10.5, 11.0, 29.9, 200.5, 0.029, 2.01, 266.0, 2048.0,
    1e308, -1e308, 4.9e-324, 2.2250738585072014e-308, 9.2233720368547758e18, -9.2233720368547758e18,
};
constexpr std::array<int64_t, 16> kInts = {
    0, 1, -1, 2, 10, 11, 266, 2048, 2049,
    std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(),
    std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(),
    9007199254740991, 9007199254740992, 30,
};

// Picks a limit, then returns it as is, moved to the next representable double below or above, or
// negated. From 200.0 the results are 200.0, its two nearest neighbours and -200.0.
double near_limit(Bytes& in) {
    const double b = kLimits[in.pick(kLimits.size())];
    switch (in.pick(4)) {
    case 1: return std::nextafter(b, -kInf);
    case 2: return std::nextafter(b, kInf);
    case 3: return -b;
    default: return b;
    }
}

std::string gen_text(Bytes& in) {
    switch (in.pick(12)) {
    case 0: return std::string(fighter_key(static_cast<int32_t>(in.pick(kFighterCount))));
    case 1: return roster_row(static_cast<int32_t>(in.pick(kFighterCount))).name;  // with spaces
    case 2: return kTechniques[in.pick(kTechniques.size())];
    case 3: {
        std::string s = kTechniques[in.pick(kTechniques.size())];
        for (char& c : s) c = static_cast<char>(c | 0x20);
        return s;
    }
    case 4: return kKeys[in.pick(kKeys.size())];
    case 5: return kAttributes[in.pick(kAttributes.size())];
    case 6: {
        static constexpr std::array<const char*, 12> kNumbers = {
            "1", "1.0", " 1", "1e0", "+1", "1abc", "inf", "nan", "-0", "0x1", "7", "1e99999",
        };
        return kNumbers[in.pick(kNumbers.size())];
    }
    case 7: {  // a real key with one byte changed
        std::string s(fighter_key(static_cast<int32_t>(in.pick(kFighterCount))));
        s[in.pick(s.size())] = static_cast<char>(in.u8());
        return s;
    }
    case 8: return std::string(in.pick(4096), static_cast<char>('A' + in.pick(26)));
    default: return in.text(24);
    }
}

} // namespace

Value gen_number(Bytes& in) {
    switch (in.pick(6)) {
    case 0: return Value::integer(kInts[in.pick(kInts.size())]);
    case 1: return Value::integer(static_cast<int64_t>(in.u64()));
    case 2: {
        static constexpr std::array<double, 5> kOdd = {kNaN, kInf, -kInf, -0.0, -kNaN};
        return Value::real(kOdd[in.pick(kOdd.size())]);
    }
    case 3: return Value::real(in.raw_double());
    case 4: return Value::integer(static_cast<int64_t>(in.pick(12)));
    default: return Value::real(near_limit(in));
    }
}

// Numbers and texts each hold two of the seven choices, the other kinds one. An exhausted stream
// picks 0 and gives nil.
Value gen_scalar(Bytes& in) {
    switch (in.pick(7)) {
    case 0: return Value::nil();
    case 1: return Value::boolean(in.flag());
    case 2: case 3: return gen_number(in);
    case 4: return Value::other();
    default: return Value::string(gen_text(in));
    }
}

// The kind is drawn before the depth test, so each level uses a byte even where only a scalar can
// follow. Depth bounds the recursion: at 2, an array may hold arrays, but those hold scalars only.
// A container gets at most eight children.
Value gen_value(Bytes& in, int depth) {
    const size_t kind = in.pick(10);
    if (depth <= 0 || kind < 6 || in.empty()) return gen_scalar(in);
    if (kind < 8) {
        Value a = Value::array();
        const size_t n = in.pick(9);
        for (size_t i = 0; i < n && !in.empty(); ++i) a.items.push_back(gen_value(in, depth - 1));
        return a;
    }
    Value d = Value::dict();
    const size_t n = in.pick(9);
    for (size_t i = 0; i < n && !in.empty(); ++i) {
        // Mostly text keys the loaders look for; sometimes a key of another kind.
        Value k = in.pick(8) == 0 ? gen_scalar(in) : Value::string(gen_text(in));
        d.entries.emplace_back(std::move(k), gen_value(in, depth - 1));
    }
    return d;
}

namespace {
Value make_timing_document() {
    const TimingTable& t = builtin_timings();
    Value rows = Value::array();
    rows.items.reserve(kTimingRows);
    for (int32_t f = 0; f < kFighterCount; ++f) {
        for (int32_t m = 0; m < kMoveCount; ++m) {
            const TimingRow& r = t[f * kMoveCount + m];
            Value row = Value::dict();
            row.set("fighter", Value::string(std::string(fighter_key(f))));
            row.set("technique", Value::string(kTechniques[m]));
            row.set("preparation", Value::real(r.preparation));
            row.set("execution", Value::real(r.execution));
            row.set("recovery", Value::real(r.recovery));
            row.set("maximumReachCm", Value::real(r.maximumReachCm));
            rows.items.push_back(std::move(row));
        }
    }
    Value doc = Value::dict();
    doc.set("schemaVersion", Value::integer(1));
    // huge_or_deep reaches this list as entries[1], so it must stay the second key, after
    // schemaVersion; valid_stats_response keeps the same order.
    doc.set("rows", std::move(rows));
    return doc;
}
} // namespace

Value builtin_timing_document() {
    static const Value kDocument = make_timing_document();
    return kDocument;
}

Value valid_stats_response(Bytes& in) {
    Value fighters = Value::array();
    const size_t n = 1 + in.pick(6);
    std::array<bool, kFighterCount> used{};
    for (size_t i = 0; i < n; ++i) {
        const auto f = static_cast<int32_t>(in.pick(kFighterCount));
        Value entry = Value::dict();
        // A fighter already used gets an unknown name instead of a duplicate key: if entry 0 took
        // fighter 4 and entry 1 draws it again, entry 1 becomes Unknown1. The second draw is
        // skipped in that case.
        if (used[f] || in.pick(8) == 0) {
            entry.set("key", Value::string("Unknown" + std::to_string(i)));  // names nobody
        } else {
            used[f] = true;
            entry.set("key", Value::string(std::string(fighter_key(f))));
        }
        entry.set("revision", Value::integer(1 + static_cast<int64_t>(in.pick(100))));
        Value attributes = Value::dict();
        for (const char* a : kAttributes) {
            const int64_t v = 1 + static_cast<int64_t>(in.pick(10));
            attributes.set(a, in.flag() ? Value::real(static_cast<double>(v)) : Value::integer(v));
        }
        entry.set("attributes", std::move(attributes));
        fighters.items.push_back(std::move(entry));
    }
    // Always at least one built-in fighter, so that the unmutated response is accepted.
    if (std::none_of(used.begin(), used.end(), [](bool b) { return b; })) {
        // Reached only when every entry has an Unknown name, so this cannot repeat a built-in key.
        // An exhausted stream ends here, with its single entry Unknown0 renamed.
        fighters.items[0].set("key", Value::string("Sensei"));
    }
    Value doc = Value::dict();
    doc.set("schemaVersion", Value::integer(1));
    doc.set("fighters", std::move(fighters));
    return doc;
}

namespace {

// Walks with its own stack instead of recursion and puts the root first, so out is not empty for a
// limit above zero. Dictionary keys are not collected, only their values. The pointers lead into v
// and can go stale once a container holding them is changed.
void collect(Value& v, std::vector<Value*>& out, size_t limit) {
    std::vector<Value*> stack{&v};
    while (!stack.empty() && out.size() < limit) {
        Value* x = stack.back();
        stack.pop_back();
        out.push_back(x);
        for (auto& item : x->items) stack.push_back(&item);
        for (auto& e : x->entries) stack.push_back(&e.second);
    }
}

void mutate_number(Value& v, Bytes& in) {
    const double now = value_to_float(v);
    switch (in.pick(6)) {
    case 0: v = Value::real(std::nextafter(now, kInf)); break;
    case 1: v = Value::real(std::nextafter(now, -kInf)); break;
    // std::to_string prints six decimals, so 0.25 becomes "0.250000" and finer digits are rounded.
    case 2: v = Value::string(std::to_string(now)); break;  // same number as text
    // The 1e18 bound keeps the cast inside int64_t and turns infinities away; NaN fails the trunc
    // test because it never equals itself. 3.0 becomes the integer 3, while 3.5 stays real.
    case 3: v = std::trunc(now) == now && std::fabs(now) < 1e18 ? Value::integer(static_cast<int64_t>(now))
                                                               : Value::real(now);
            break;
    case 4: v = Value::real(near_limit(in)); break;
    default: v = gen_number(in); break;
    }
}

} // namespace

// Edits one node, drawn from those collected, and returns. The pointers serve for this one edit
// only, as an erase or insert can move the nodes; a further change needs a new call, which
// collects again.
void mutate(Value& doc, Bytes& in) {
    std::vector<Value*> nodes;
    collect(doc, nodes, 4096);
    Value& at = *nodes[in.pick(nodes.size())];
    // When the last draw is 0, a non-empty dictionary skips the edits inside it and is replaced
    // whole at the end, as an empty one is.
    if (at.kind == Value::Kind::Dict && !at.entries.empty() && in.pick(4) != 0) {
        auto& entries = at.entries;
        const size_t i = in.pick(entries.size());
        switch (in.pick(7)) {
        case 0: entries.erase(entries.begin() + static_cast<long>(i)); break;
        case 1: {  // the key again in front, with another value: the first one counts
            // Copied before the insert, which shifts or reallocates the entries and would
            // invalidate a reference to entries[i].
            auto copy = std::make_pair(entries[i].first, gen_value(in, 2));
            entries.insert(entries.begin(), std::move(copy));
            break;
        }
        case 2: {  // the key again behind: ignored
            auto copy = std::make_pair(entries[i].first, gen_value(in, 2));
            entries.push_back(std::move(copy));
            break;
        }
        case 3: entries[i].first = in.flag() ? Value::string(gen_text(in)) : gen_scalar(in); break;
        case 4: entries.emplace_back(Value::string(gen_text(in)), gen_value(in, 2)); break;
        default: {
            Value& v = entries[i].second;
            if (v.kind == Value::Kind::Int || v.kind == Value::Kind::Float) mutate_number(v, in);
            else v = gen_value(in, 3);
            break;
        }
        }
        return;
    }
    if (at.kind == Value::Kind::Array && !at.items.empty() && in.pick(4) != 0) {
        auto& items = at.items;
        const size_t i = in.pick(items.size());
        const size_t j = in.pick(items.size());
        switch (in.pick(6)) {
        case 0: items.erase(items.begin() + static_cast<long>(i)); break;
        case 1: items[i] = items[j]; break;            // one pair twice, another missing
        case 2: items.push_back(items[j]); break;
        case 3: std::swap(items[i], items[j]); break;
        case 4: items.insert(items.begin() + static_cast<long>(i), gen_value(in, 3)); break;
        default: items[i] = gen_value(in, 3); break;
        }
        return;
    }
    if (at.kind == Value::Kind::Int || at.kind == Value::Kind::Float) {
        mutate_number(at, in);
        return;
    }
    at = gen_value(in, 3);
}

namespace {

// A container nested `depth` levels, alternately arrays and dictionaries, built without
// recursion.
bool g_built_deep = false;

Value deep(size_t depth, Bytes& in) {
    g_built_deep = true;
    Value v = gen_scalar(in);
    for (size_t i = 0; i < depth; ++i) {
        // Wraps from the inside out, even steps adding an array and odd steps a dictionary: depth
        // 3 gives an array holding a dictionary holding an array holding the scalar.
        Value outer = (i & 1) ? Value::dict() : Value::array();
        if (outer.kind == Value::Kind::Dict) outer.entries.emplace_back(Value::string("key"), std::move(v));
        else outer.items.push_back(std::move(v));
        v = std::move(outer);
    }
    return v;
}

Value huge_or_deep(DocKind kind, Bytes& in) {
    Value doc = kind == DocKind::Timings ? builtin_timing_document() : valid_stats_response(in);
    Value& list = doc.entries[1].second;
    switch (in.pick(5)) {
    case 0: {  // a long list of one repeated entry
        // One draw in four lands on 265 to 267 rows or 2047 to 2049 fighters, the others on 0 to
        // 19999 entries.
        const size_t n = in.pick(4) == 0 ? (kind == DocKind::Timings ? 265 + in.pick(3) : 2047 + in.pick(3))
                                         : in.pick(20000);
        // A copy, because assign replaces the very elements it would otherwise read from.
        const Value seed = list.items[in.pick(list.items.size())];
        list.items.assign(n, in.flag() ? seed : Value::nil());
        break;
    }
    case 1: {  // one field nested deeply
        std::vector<Value*> nodes;
        collect(doc, nodes, 4096);
        *nodes[in.pick(nodes.size())] = deep(1 + in.pick(5000), in);
        break;
    }
    case 2: {  // one huge text where a key or a name goes
        std::vector<Value*> nodes;
        collect(doc, nodes, 4096);
        std::string s(std::string(fighter_key(static_cast<int32_t>(in.pick(kFighterCount)))));
        s.append(in.pick(1 << 20), in.flag() ? ' ' : 'x');
        *nodes[in.pick(nodes.size())] = Value::string(std::move(s));
        break;
    }
    case 3: {  // a dictionary with very many keys
        std::vector<Value*> nodes;
        collect(doc, nodes, 4096);
        Value& d = *nodes[in.pick(nodes.size())];
        if (d.kind == Value::Kind::Dict) {
            const size_t n = in.pick(5000);
            for (size_t i = 0; i < n; ++i) d.entries.emplace_back(Value::string("k" + std::to_string(i)), Value::integer(1));
        }
        break;
    }
    default:  // the whole list deep
        list = deep(1 + in.pick(5000), in);
        break;
    }
    return doc;
}

} // namespace

Value gen_document(DocKind kind, const uint8_t* data, size_t size) {
    // JSON text is tried first, so a JSON file works directly as an input. When it does not parse,
    // the same bytes, the first included, are read again as choices. Empty input skips this and
    // ends as nil through mode 0.
    if (size > 0 && (data[0] == '{' || data[0] == '[' || data[0] == ' ' || data[0] == '\n')) {
        Value v;
        std::string error;
        if (Cli::parse_json(std::string_view(reinterpret_cast<const char*>(data), size), v, error)) return v;
        Bytes in(data, size);
        return gen_value(in, 6);
    }
    Bytes in(data, size);
    const uint8_t mode = in.u8();
    switch (mode % 8) {
    case 0: case 1: {  // free-form, with the two top-level keys most of the time
        Value v = gen_value(in, 6);
        if (v.kind == Value::Kind::Dict && in.pick(4) != 0) {
            // In front, this version comes before any schemaVersion already in v; the list goes
            // behind, so an earlier entry with its key stays ahead of it.
            v.entries.emplace(v.entries.begin(), Value::string("schemaVersion"), gen_number(in));
            v.entries.emplace_back(Value::string(kind == DocKind::Timings ? "rows" : "fighters"), gen_value(in, 5));
        }
        return v;
    }
    case 7:
        return huge_or_deep(kind, in);
    default: {  // near-valid: one change, now and then a few
        Value doc = kind == DocKind::Timings ? builtin_timing_document() : valid_stats_response(in);
        const size_t changes = in.pick(4) == 0 ? 1 + in.pick(6) : 1;
        // Stops when the input runs out: the single byte 2 selects this mode and leaves the base
        // document unchanged.
        for (size_t i = 0; i < changes && !in.empty(); ++i) mutate(doc, in);
        return doc;
    }
    }
}

void dismantle(Value& v) {
    // Only the deep builder nests beyond what plain destruction handles.
    if (!g_built_deep) {
        v = Value();
        return;
    }
    // The flag stands for every deep value built since the last call, so a second deep document
    // still alive would later take the plain path above and be destroyed recursively.
    g_built_deep = false;
    std::vector<Value> pending;
    pending.push_back(std::move(v));
    v = Value();
    // Children are moved out to pending before x is destroyed, so each destructor meets only
    // emptied values and the call stack stays flat however deep the nesting. Keys are values too
    // and are moved the same way.
    while (!pending.empty()) {
        Value x = std::move(pending.back());
        pending.pop_back();
        for (auto& item : x.items) pending.push_back(std::move(item));
        for (auto& e : x.entries) {
            pending.push_back(std::move(e.first));
            pending.push_back(std::move(e.second));
        }
    }
}

} // namespace Zelkor::fuzz
