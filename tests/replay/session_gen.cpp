// Writes seeded random session scripts for the replay check, and the documents they load.
//
//   zelkor_session_gen docs DIR            writes the timing and statistics documents into DIR
//   zelkor_session_gen session SEED STEPS  prints a script of about STEPS steps
//
// The scripts mix sensible play with calls the scripts should never make: out-of-range
// codes, wrong-phase commands, extreme integers, rejected documents. A digest is printed
// every 50 steps so that a divergence can be narrowed down to a window of 50 steps.
#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "data/roster.hpp"
#include "data/timing.hpp"
#include "data/types.hpp"

namespace {

// splitmix64: the generator's own stream, independent of the game's.
struct Rng {
    uint64_t s;
    // The state moves by a fixed odd step and wraps modulo 2^64; the shifts and multiplications
    // only scramble the value returned. Every draw therefore shifts all later ones, and adding or
    // removing a draw anywhere changes the rest of the output for the same seed.
    uint64_t next() {
        uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, n).
    uint64_t below(uint64_t n) { return n == 0 ? 0 : next() % n; }
    // Both ends are included: range(0, 6) asks below(7). The caller must pass lo <= hi, with a
    // difference that fits in int64_t.
    int64_t range(int64_t lo, int64_t hi) {
        return lo + static_cast<int64_t>(below(static_cast<uint64_t>(hi - lo) + 1));
    }
    // True for draws 0 to percent - 1, so chance(30) accepts 0 to 29. One draw is used even when
    // the answer is certain.
    bool chance(int percent) { return below(100) < static_cast<uint64_t>(percent); }
    // The top 53 bits are scaled by 2^-53, which a double holds exactly, so the result lies in [0,
    // 1) and never rounds up to 1.
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    template <class T, size_t N>
    const T& pick(const std::array<T, N>& a) { return a[below(N)]; }
};

using Zelkor::kMoveNames;

// Integers that probe the narrowing of a script's int arguments: 32-bit and 64-bit limits,
// values that wrap to small codes, and off-by-one neighbours of the valid ranges.
constexpr std::array<const char*, 14> kExtremeInts = {
    "2147483647", "-2147483648", "2147483648", "-2147483649", "4294967296", "4294967298",
    "4294967306", "-4294967295", "9223372036854775807", "-9223372036854775808",
    "+7", "-0", "65536", "-1"};

// ---- Documents

struct Doc {
    // The first letter matters: 't' marks a timing document and 's' a statistics one, and
    // SessionWriter::document() picks the load command by it.
    std::string name;
    std::string text;
};

std::string number(Rng& r, double v) {
    // Many spellings of a number: short and long mantissas, exponents, integers when whole.
    char buf[64];
    // Cases 1 and 2 take a second draw for the precision, so the number of draws depends on the
    // spelling chosen.
    switch (r.below(4)) {
    case 0: std::snprintf(buf, sizeof buf, "%.17g", v); break;
    case 1: std::snprintf(buf, sizeof buf, "%.*g", static_cast<int>(r.range(2, 16)), v); break;
    case 2: std::snprintf(buf, sizeof buf, "%.*e", static_cast<int>(r.range(1, 15)), v); break;
    default: std::snprintf(buf, sizeof buf, "%.3f", v); break;
    }
    return buf;
}

double inside(Rng& r, double lo, double hi) {
    // Interior values, so that any rounding of the printed digits stays within the limits.
    const double a = lo + (hi - lo) * 0.02;
    const double b = hi - (hi - lo) * 0.02;
    return a + (b - a) * r.unit();
}

// The numbers are held as text, so a row can carry an exact spelling, a quoted value or an
// out-of-range one into the document unchanged.
struct RowText {
    int fighter;
    int move;
    std::string prep, exec, rec, reach;
};

// The schema and the row values are pasted in as they are, without escaping. That lets a caller
// write the version as 1.0 or turn a number into a JSON string by including the quotes in the
// text.
std::string timing_doc(const std::vector<RowText>& rows, const char* schema) {
    std::string s = "{\"schemaVersion\": ";
    s += schema;
    s += ", \"rows\": [\n";
    for (size_t k = 0; k < rows.size(); ++k) {
        const RowText& t = rows[k];
        s += "  {\"fighter\": \"";
        s += Zelkor::fighter_key(t.fighter);
        s += "\", \"technique\": \"";
        s += kMoveNames[static_cast<size_t>(t.move)];
        s += "\", \"preparation\": " + t.prep + ", \"execution\": " + t.exec +
             ", \"recovery\": " + t.rec + ", \"maximumReachCm\": " + t.reach + "}";
        // JSON allows no trailing comma, so the last row ends without one.
        s += k + 1 < rows.size() ? ",\n" : "\n";
    }
    s += "]}\n";
    return s;
}

std::vector<RowText> builtin_rows() {
    std::vector<RowText> rows;
    const auto& table = Zelkor::builtin_timings();
    char buf[4][40];
    for (int f = 0; f < Zelkor::kFighterCount; ++f) {
        for (int m = 0; m < Zelkor::kMoveCount; ++m) {
            // The table is laid out fighter by fighter, with kMoveCount consecutive rows for each:
            // fighter 1, move 0 is at index kMoveCount.
            const Zelkor::TimingRow& row = table[static_cast<size_t>(f * Zelkor::kMoveCount + m)];
            // Seventeen significant digits are enough for a double to read back as exactly the
            // same value, so this document restates the built-in table without rounding.
            std::snprintf(buf[0], sizeof buf[0], "%.17g", row.preparation);
            std::snprintf(buf[1], sizeof buf[1], "%.17g", row.execution);
            std::snprintf(buf[2], sizeof buf[2], "%.17g", row.recovery);
            std::snprintf(buf[3], sizeof buf[3], "%.17g", row.maximumReachCm);
            rows.push_back({f, m, buf[0], buf[1], buf[2], buf[3]});
        }
    }
    return rows;
}

// A valid table of new values, rows shuffled, numbers spelled in every way (some as text,
// which the engine converts too).
std::vector<RowText> random_rows(Rng& r) {
    std::vector<RowText> rows;
    for (int f = 0; f < Zelkor::kFighterCount; ++f) {
        for (int m = 0; m < Zelkor::kMoveCount; ++m) {
            // Elements of a braced list are evaluated left to right, so the draws for the four
            // values happen in a fixed order. GetUp is the one move whose reach is written as
            // zero.
            RowText t{f, m, number(r, inside(r, 0.03, 2.0)), number(r, inside(r, 0.08, 3.0)),
                      number(r, inside(r, 0.05, 4.0)),
                      m == Zelkor::GetUp ? std::string(r.chance(50) ? "0" : "0.0")
                                         : number(r, inside(r, 30.0, 200.0))};
            if (r.chance(3)) t.prep = "\"" + t.prep + "\"";
            // The space inside the quotes makes the text differ from a bare number, so the
            // conversion from text also meets leading white space.
            if (r.chance(3)) t.rec = "\" " + t.rec + "\"";
            rows.push_back(t);
        }
    }
    // Fisher-Yates shuffle: each position from the end swaps with one at or before it, itself
    // included. The list must not be empty, or size() - 1 would wrap around.
    for (size_t k = rows.size() - 1; k > 0; --k) std::swap(rows[k], rows[r.below(k + 1)]);
    return rows;
}

// Each spelling has the same whole value: 7 becomes 7.0, 7e0 or, half of the time, plain 7.
std::string attr(Rng& r, int v) {
    switch (r.below(4)) {
    case 0: return std::to_string(v) + ".0";
    case 1: return std::to_string(v) + "e0";
    default: return std::to_string(v);
    }
}

struct StatsEntry {
    std::string key;
    std::string revision;
    // In the order of kNames in stats_doc. An empty string means that the attribute is left out of
    // the document.
    std::array<std::string, 6> attrs;
    // Adds a nested "note" member after the attributes, so that a reader has to pass over an
    // array, an object and a null it did not ask for.
    bool extra = false;
};

StatsEntry random_entry(Rng& r, const std::string& key) {
    StatsEntry e;
    e.key = key;
    // Whole numbers in awkward spellings: 9007199254740991 is 2^53 - 1, the top of the range in
    // which a double holds every integer exactly, and 3e3 is 3000.
    static constexpr std::array<const char*, 5> kRevisions = {"1", "4", "9007199254740991",
                                                              "12.0", "3e3"};
    e.revision = r.chance(70) ? std::to_string(r.range(1, 100000)) : std::string(r.pick(kRevisions));
    for (auto& a : e.attrs) a = attr(r, static_cast<int>(r.range(1, 10)));
    e.extra = r.chance(20);
    return e;
}

std::string stats_doc(const std::vector<StatsEntry>& entries, const char* schema) {
    static constexpr std::array<const char*, 6> kNames = {"power", "mobility", "technique",
                                                          "range", "speed", "stamina"};
    std::string s = "{\"schemaVersion\": ";
    s += schema;
    s += ", \"fighters\": [\n";
    for (size_t k = 0; k < entries.size(); ++k) {
        const StatsEntry& e = entries[k];
        s += "  {\"key\": \"" + e.key + "\", \"revision\": " + e.revision + ", \"attributes\": {";
        for (size_t a = 0; a < 6; ++a) {
            // The comma goes before every attribute except the first, so attrs[0] has to be filled
            // for the list to stay well formed. The one document that leaves an attribute out
            // clears index 5.
            if (e.attrs[a].empty()) continue;
            if (a > 0) s += ", ";
            s += "\"";
            s += kNames[a];
            s += "\": " + e.attrs[a];
        }
        s += "}";
        if (e.extra) s += ", \"note\": [1, 2, {\"x\": null}]";
        s += k + 1 < entries.size() ? "},\n" : "}\n";
    }
    s += "], \"source\": \"replay\"}\n";
    return s;
}

std::string key_of(int f) { return std::string(Zelkor::fighter_key(f)); }

std::vector<Doc> all_documents() {
    std::vector<Doc> docs;
    // One generator with a fixed seed runs through all the documents, so every run builds the same
    // set. A new document that draws from it changes the contents of those after it; adding it at
    // the end leaves the others alone.
    Rng r{0x5eed0d0c5ULL};

    // Timing documents: accepted ones first.
    docs.push_back({"t-builtin.json", timing_doc(builtin_rows(), "1")});
    docs.push_back({"t-builtin-float-schema.json", timing_doc(builtin_rows(), "1.0")});
    for (int k = 0; k < 4; ++k)
        docs.push_back({"t-random-" + std::to_string(k) + ".json", timing_doc(random_rows(r), "1")});
    {
        // The rows are already shuffled, so the bad value falls on an arbitrary fighter and move,
        // but always in the last place. 2.01 lies just above the 2.0 that random_rows uses as the
        // upper limit for preparation.
        auto rows = random_rows(r);
        rows.back().prep = "2.01";  // the last row fails: nothing may change
        docs.push_back({"t-bad-last-row.json", timing_doc(rows, "1")});
    }
    {
        auto rows = random_rows(r);
        // One row short of the full table; the rows that remain are all valid.
        rows.pop_back();
        docs.push_back({"t-265-rows.json", timing_doc(rows, "1")});
    }
    {
        auto rows = random_rows(r);
        // Row 100 takes over the identity of row 7. The row count stays right while one fighter
        // and move pair appears twice and another is missing, so counting rows alone would not
        // notice.
        rows[100].fighter = rows[7].fighter;
        rows[100].move = rows[7].move;
        docs.push_back({"t-duplicate.json", timing_doc(rows, "1")});
    }
    {
        auto rows = random_rows(r);
        // Every GetUp row gets a reach of 30, a value that is ordinary for the other moves, where
        // a valid table has zero.
        for (auto& t : rows)
            if (t.move == Zelkor::GetUp) t.reach = "30";
        docs.push_back({"t-getup-reach.json", timing_doc(rows, "1")});
    }
    docs.push_back({"t-schema-2.json", timing_doc(random_rows(r), "2")});

    // Statistics responses.
    auto some_fighters = [&](int n) {
        // Shuffles all fighter ids and takes the first n, so no key repeats within a document. n
        // must not exceed kFighterCount.
        std::vector<StatsEntry> v;
        std::vector<int> ids(Zelkor::kFighterCount);
        for (int i = 0; i < Zelkor::kFighterCount; ++i) ids[static_cast<size_t>(i)] = i;
        for (size_t k = ids.size() - 1; k > 0; --k) std::swap(ids[k], ids[r.below(k + 1)]);
        for (int i = 0; i < n; ++i) v.push_back(random_entry(r, key_of(ids[static_cast<size_t>(i)])));
        return v;
    };
    for (int k = 0; k < 3; ++k) {
        auto v = some_fighters(static_cast<int>(r.range(1, Zelkor::kFighterCount)));
        // A key that belongs to no fighter is mixed in with real ones.
        v.push_back(random_entry(r, "NobodyAtAll"));
        docs.push_back({"s-valid-" + std::to_string(k) + ".json", stats_doc(v, "1")});
    }
    {
        // Exactly at the limit: mostly unknown keys, a few real ones.
        std::vector<StatsEntry> v;
        // Multiples of 97 below 2048 run from 0 to 2037, which gives 22 real keys and 2026 unknown
        // ones.
        for (int i = 0; i < 2048; ++i)
            v.push_back(random_entry(r, i % 97 == 0 ? key_of(i % Zelkor::kFighterCount)
                                                    : "Unknown" + std::to_string(i)));
        docs.push_back({"s-2048.json", stats_doc(v, "1")});
        // The same 2048 entries plus one more, so the two documents differ only by the entry that
        // crosses the limit.
        v.push_back(random_entry(r, "Unknown2048"));
        docs.push_back({"s-2049.json", stats_doc(v, "1")});
    }
    {
        auto v = some_fighters(5);
        // Index 2 is technique. The value is not whole and is also above the 1 to 10 that
        // random_entry draws from.
        v[3].attrs[2] = "10.5";
        docs.push_back({"s-half-attribute.json", stats_doc(v, "1")});
    }
    {
        auto v = some_fighters(5);
        // The quotes are part of the value, so stamina arrives as the JSON string "7" instead of a
        // number.
        v[4].attrs[5] = "\"7\"";
        docs.push_back({"s-text-attribute.json", stats_doc(v, "1")});
    }
    {
        auto v = some_fighters(5);
        v[1].attrs[5].clear();
        docs.push_back({"s-missing-stamina.json", stats_doc(v, "1")});
    }
    {
        auto v = some_fighters(4);
        // The vector may reallocate here, but push_back has to cope with an argument that is one
        // of its own elements. The repeated entry is identical to the first, not merely the same
        // in its key.
        v.push_back(v[0]);
        docs.push_back({"s-duplicate-key.json", stats_doc(v, "1")});
    }
    {
        auto v = some_fighters(3);
        v[2].revision = "2.5";
        docs.push_back({"s-half-revision.json", stats_doc(v, "1")});
    }
    docs.push_back({"s-unknown-only.json", stats_doc({random_entry(r, "Marco Rossi")}, "1")});
    docs.push_back({"s-schema-2.json", stats_doc(some_fighters(3), "2")});
    return docs;
}

const std::vector<std::string>& document_names() {
    // Built once, on the first call. The whole document set is generated just to collect the
    // names, so the scripts cannot refer to a name that the docs command does not write, apart
    // from the two fixed names in document().
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const Doc& d : all_documents()) n.push_back(d.name);
        return n;
    }();
    return names;
}

int write_documents(const std::string& dir) {
    for (const Doc& d : all_documents()) {
        const std::string path = dir + "/" + d.name;
        // Binary mode keeps the newlines as they are on every platform, so the files are byte for
        // byte the same. The directory must already exist; the first file that cannot be opened
        // ends the run, and those written before it stay.
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) {
            std::fprintf(stderr, "zelkor_session_gen: cannot write %s\n", path.c_str());
            return 1;
        }
        std::fwrite(d.text.data(), 1, d.text.size(), f);
        std::fclose(f);
    }
    return 0;
}

// ---- Sessions

std::string int_arg(Rng& r, int64_t lo, int64_t hi, int extreme_percent) {
    // The extreme values ignore lo and hi; the other draws are uniform over the range with both
    // ends included.
    if (r.chance(extreme_percent)) return r.pick(kExtremeInts);
    return std::to_string(r.range(lo, hi));
}

std::string bool_arg(Rng& r) {
    static constexpr std::array<const char*, 4> kBools = {"true", "false", "1", "0"};
    return r.pick(kBools);
}

std::string fighter_arg(Rng& r) {
    static constexpr std::array<int, 4> kPlayable = {10, 11, 12, 8};
    // Of the remaining 30%, a quarter become extreme integers, about 7.5% of all calls; the rest
    // fall in -3 to 41.
    if (r.chance(70)) return std::to_string(r.pick(kPlayable));
    return int_arg(r, -3, 41, 25);
}

std::string seed_arg(Rng& r) {
    if (r.chance(15)) return r.pick(kExtremeInts);
    if (r.chance(10)) return "0";
    // The low 32 bits are read as a signed number, so about half of these seeds are negative. This
    // line serves 76.5% of calls: 15% are extremes, and a tenth of the other 85% are zero.
    return std::to_string(static_cast<int32_t>(static_cast<uint32_t>(r.next())));
}

enum class Episode { Arcade, Campaign, Referee, Fresh, Chaos };

// Builds one script in memory and prints it at the end. run() strings episodes together until
// total_ steps are reached; each episode sets something up and then mixes steps with other
// commands. Whatever writes a step command must also advance steps_ and since_digest_, because the
// first ends the loops and the second places the digests.
class SessionWriter {
public:
    // Multiplying by an odd constant maps different seeds to different states modulo 2^64, and the
    // added 1 keeps seed 0 from starting at state 0.
    SessionWriter(uint64_t seed, int64_t total) : r_{seed * 0x2545f4914f6cdd1dULL + 1}, total_(total) {
        out_.reserve(1 << 20);
        line("# generated: zelkor_session_gen session " + std::to_string(seed) + " " +
             std::to_string(total));
    }

    void run() {
        // A digest before the first step shows whether two runs already differ at the start. With
        // a total of 0 the script is this digest followed by the closing snapshot and digest.
        line("digest");
        while (steps_ < total_) episode();
        line("snapshot");
        line("digest");
        std::fwrite(out_.data(), 1, out_.size(), stdout);
    }

private:
    Rng r_;
    int64_t total_;
    int64_t steps_ = 0;
    // Steps written since the last periodic digest; 0 to 49 between commands.
    int64_t since_digest_ = 0;
    std::string out_;

    void line(const std::string& s) {
        out_ += s;
        out_ += '\n';
    }

    // Each step command stops at the next multiple of 50 steps, where a digest is printed.
    void steps(int64_t n) {
        while (n > 0) {
            // With 45 steps since the last digest, steps(12) writes "step 5", a digest and "step
            // 7".
            const int64_t take = std::min(n, 50 - since_digest_);
            // A single step is written with or without its count, so that both forms of the
            // command are used. The draw is made only when take is 1.
            line(take == 1 && r_.chance(50) ? "step" : "step " + std::to_string(take));
            n -= take;
            steps_ += take;
            since_digest_ += take;
            if (since_digest_ == 50) {
                line("digest");
                since_digest_ = 0;
            }
        }
    }

    void prepare_campaign(bool sensible) {
        std::string s = "prepare_campaign " + fighter_arg(r_) + " " + seed_arg(r_) + " ";
        if (sensible) {
            // The first number is drawn from 0 up to the second, so a sensible call never asks for
            // more than is unlocked. The other branch draws the two independently and lets them
            // run from -1 to 7 or to an extreme.
            const int64_t unlocked = r_.range(0, 6);
            s += std::to_string(r_.range(0, unlocked)) + " " + std::to_string(unlocked);
        } else {
            s += int_arg(r_, -1, 7, 20) + " " + int_arg(r_, -1, 7, 20);
        }
        if (r_.chance(50)) {
            // Zero, an ordinary and a negative score, both 64-bit limits and 2^62, which overflows
            // a signed 64-bit integer when doubled.
            static constexpr std::array<const char*, 6> kScores = {
                "0", "14200", "-5", "9223372036854775807", "-9223372036854775808",
                "4611686018427387904"};
            s += r_.chance(50) ? std::string(" ") + r_.pick(kScores)
                               : " " + std::to_string(r_.range(0, 1000000));
        }
        line(s);
    }

    void reset(bool sensible) {
        std::string s = "reset " + (sensible ? std::to_string(r_.pick(std::array<int, 4>{10, 11, 12, 8}))
                                             : fighter_arg(r_)) +
                        " " + seed_arg(r_) + " " + bool_arg(r_);
        // The last argument is optional and is left out half of the time.
        if (r_.chance(50)) s += " " + (sensible ? std::to_string(r_.range(-1, 37)) : int_arg(r_, -2, 40, 30));
        line(s);
    }

    void document() {
        const auto& docs = document_names();
        const bool timings = r_.chance(50);
        if (r_.chance(15)) {
            // This program writes neither of these two files, since its own documents all begin
            // with t- or s-.
            line(timings ? "load_timings timings.json" : "stage_bout_stats bout_stats.json");
            return;
        }
        std::string d;
        // Draws again until the first letter fits the command. The loop ends because the list
        // holds documents of both kinds; a list with only one kind could keep it running forever.
        do d = docs[r_.below(docs.size())]; while ((d[0] == 't') != timings);
        line((timings ? "load_timings " : "stage_bout_stats ") + d);
    }

    // Calls the scripts should not make, or not now.
    void odd_call() {
        // Eleven cases have a number and the twelfth falls to default, so each kind of call is
        // equally likely.
        switch (r_.below(12)) {
        case 0: line("submit_action " + int_arg(r_, -4, 20, 60)); break;
        case 1: line("referee_command " + int_arg(r_, -3, 9, 60)); break;
        case 2: line("start_campaign_bout"); break;
        case 3:
            line("continue_campaign");
            // A game would go on to set up something new.
            if (r_.chance(70)) r_.chance(50) ? reset(true) : prepare_campaign(true);
            break;
        case 4: line("enable_recorded_referee"); break;
        case 5: line("has_bout_stats " + int_arg(r_, -2, 40, 30)); break;
        case 6: line("clear_bout_stats"); break;
        case 7: document(); break;
        case 8: line(r_.chance(50) ? "catalog" : "campaign_stages"); break;
        case 9: prepare_campaign(false); break;
        case 10: reset(false); break;
        default:
            line("set_held " + bool_arg(r_) + " " + bool_arg(r_) + " " + bool_arg(r_) + " " +
                 bool_arg(r_));
            break;
        }
    }

    void episode() {
        const uint64_t kind_roll = r_.below(100);
        // Out of 100: Arcade 35, Campaign 30, Referee 15, Fresh 8 and Chaos 12.
        const Episode kind = kind_roll < 35   ? Episode::Arcade
                             : kind_roll < 65 ? Episode::Campaign
                             : kind_roll < 80 ? Episode::Referee
                             : kind_roll < 88 ? Episode::Fresh
                                              : Episode::Chaos;
        switch (kind) {
        case Episode::Arcade: reset(true); break;
        case Episode::Campaign:
            prepare_campaign(true);
            // Taken between the preparation and the start, so the state before the bout is
            // compared too.
            if (r_.chance(30)) line("snapshot");
            line("start_campaign_bout");
            break;
        case Episode::Referee:
            if (r_.chance(50)) reset(true);
            else {
                prepare_campaign(true);
                line("start_campaign_bout");
            }
            line("enable_recorded_referee");
            break;
        // Nothing is set up after "new", so the commands below reach a session that has no bout
        // prepared by this episode.
        case Episode::Fresh: line("new"); break;
        case Episode::Chaos:
            r_.chance(50) ? reset(false) : prepare_campaign(false);
            // May follow a plain reset as well as a campaign preparation, and either may have had
            // out-of-range arguments.
            if (r_.chance(50)) line("start_campaign_bout");
            break;
        }
        if (r_.chance(20)) document();

        // An episode lasts 300 to 6000 steps unless the total comes first. The last burst is not
        // cut short, so a script can pass its total by up to 239 steps.
        const int64_t end = steps_ + r_.range(300, 6000);
        // Only this loop's own idea of the state: odd_call can also submit action 8 and does not
        // update it. It shifts the odds and decides nothing else.
        bool paused = false;
        while (steps_ < end && steps_ < total_) {
            // The thresholds are cumulative, out of 1000. Only two branches advance the step
            // count, so several commands may fall between two steps.
            const uint64_t roll = r_.below(1000);
            if (roll < 300) {
                steps(r_.chance(85) ? r_.range(1, 12) : r_.range(13, 240));
            } else if (roll < 450) {
                static constexpr std::array<const char*, 6> kCommon = {
                    "0 0 0 0", "0 1 0 0", "1 0 0 0", "0 0 1 0", "0 0 0 1", "0 1 1 0"};
                line(std::string("set_held ") + r_.pick(kCommon));
            } else if (roll < 600) {
                line("submit_action " + std::to_string(r_.range(0, 7)));
            } else if (roll < 610 || (paused && roll < 640)) {
                // Chosen in 1% of rolls, but in 4% while paused, so that a pause does not swallow
                // most of an episode.
                line("submit_action 8");  // pause, and later resume
                paused = !paused;
            } else if (roll < 720) {
                line("consume_events");
            } else if (roll < 745) {
                line("snapshot");
            } else if (roll < (kind == Episode::Referee ? 900u : 760u)) {
                // Referee episodes take rolls 745 to 899 here, 15.5%, against 1.5% elsewhere. The
                // difference comes out of the step-and-drain branch below, which falls from 17% to
                // 3%.
                line("referee_command " + std::to_string(r_.range(0, 4)));
            } else if (roll < 930) {
                // The frame the game's scripts run: a step, then the queue drained.
                line("step");
                line("consume_events");
                // Keeps the same books as steps(), which is not used here because the drain has to
                // come before the digest. At the 50th step the digest therefore shows the state
                // after the queue was emptied.
                ++steps_;
                if (++since_digest_ == 50) {
                    line("digest");
                    since_digest_ = 0;
                }
            } else if (roll < 960) {
                // In a campaign this usually lands in the middle of a bout, where a start is out
                // of turn.
                line(kind == Episode::Campaign ? "start_campaign_bout" : "snapshot");
            } else if (roll < 962 && kind == Episode::Campaign) {
                // Just two rolls in 1000, and only in a campaign; in other episodes the same rolls
                // go on to odd_call. When no preparation follows, the script carries on with
                // whatever state the command leaves.
                line("continue_campaign");
                if (r_.chance(60)) prepare_campaign(true);
            } else if (roll < 985) {
                odd_call();
            } else {
                line("consume_events");
            }
        }
    }
};

int write_session(uint64_t seed, int64_t total_steps) {
    SessionWriter(seed, total_steps).run();
    return 0;
}

int usage() {
    std::fprintf(stderr,
                 "usage: zelkor_session_gen docs DIR\n"
                 "       zelkor_session_gen session SEED STEPS\n");
    // Exit code 2 means wrong arguments, while write_documents returns 1 for a file it cannot
    // open.
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "docs") return write_documents(argv[2]);
    if (argc == 4 && std::string_view(argv[1]) == "session") {
        char* end = nullptr;
        const uint64_t seed = std::strtoull(argv[2], &end, 10);
        // end points at the first character that was not parsed, so an argument such as 12x gets
        // the usage text instead of being read as 12.
        if (*end != '\0') return usage();
        const long long steps = std::strtoll(argv[3], &end, 10);
        if (*end != '\0' || steps < 0) return usage();
        return write_session(seed, steps);
    }
    return usage();
}
