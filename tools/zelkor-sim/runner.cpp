/*
 * Turns the text of a session script into calls on a game session and prints what they return. A
 * table of signatures, built at compile time from the shared method list, tells parse_line how
 * many words a command takes and how to convert each one. The resulting Call carries its row
 * number, and execute uses that number to pick the matching entry of a second table of small
 * functions. Both tables must therefore keep the same order, which the static assertions check.
 * run_script drives the loop: it owns the session, hands it to execute by its owning pointer, and
 * tells the observer after the calls have run.
 */
#include "runner.hpp"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <istream>
#include <iterator>
#include <ostream>
#include <system_error>
#include <vector>

#include "data/loaders.hpp"
#include "json_input.hpp"
#include "json_writer.hpp"
#include "host/methods.hpp"

namespace Zelkor::Cli {
namespace {

// Parameter kinds, one letter each: i int (narrowed to 32 bits), l int64, b bool,
// n a non-negative step count, p a path to a JSON document, j how that document's numbers
// arrive ("floats" as the game's JSON.parse_string gives them, or "ints"; not a method argument),
// x a saved state in hex digits.
struct Signature {
    std::string_view name;
    // One letter per word after the command. There is one slot more than in defaults because a 'j'
    // word takes a place here without being a method argument.
    std::array<char, 6> params{};
    size_t count = 0;                  // of params
    size_t required = 0;               // leading params that cannot be left out
    // Indexed like params and copied whole into Call::args, so a left-out word already has its
    // value there.
    std::array<int64_t, 5> defaults{}; // for the ones that can
};

constexpr char param_kind(ArgType t) {
    switch (t) {
    case ArgType::Bool: return 'b';
    case ArgType::Int32: return 'i';
    case ArgType::Int64: return 'l';
    case ArgType::Dictionary: return 'p';
    case ArgType::PackedByteArray: return 'x';
    }
    return '?';
}

// A document may be followed by how its numbers arrive ('j'), which only the runner reads.
constexpr Signature from_method(const MethodInfo& m) {
    // Example: a method whose one argument is a Dictionary without a default gets the params 'p',
    // 'j', a count of 2 and required 1, so a script gives it one or two words.
    Signature s{m.name};
    for (size_t k = 0; k < static_cast<size_t>(m.arg_count); ++k) {
        s.params[s.count] = param_kind(m.args[k].type);
        s.defaults[s.count] = m.args[k].default_value;
        // Ends up one past the last parameter without a default, so a parameter with a default
        // that stands before it must be given too.
        if (!m.args[k].has_default) s.required = s.count + 1;
        ++s.count;
        // Raises count but not required, which leaves the word optional when the document comes
        // last. Parameters after it move one slot up, in params as in Call::args.
        if (m.args[k].type == ArgType::Dictionary) s.params[s.count++] = 'j';
    }
    return s;
}

// The script methods with the arguments of the shared table, then the runner's own commands.
// `step` alone differs: a script may repeat it ("step 600" is 600 calls).
constexpr size_t kMethodCount = kSimulationMethods.size();
// A row's position is what parse_line stores as Call::index, so a row added or moved here needs
// the same change in kBodies.
constexpr std::array<Signature, kMethodCount + 2> kSignatures = [] {
    std::array<Signature, kMethodCount + 2> out{};
    for (size_t i = 0; i < kMethodCount; ++i) {
        out[i] = from_method(kSimulationMethods[i]);
        // One 'n' word, none required, default 1: a bare "step" advances the session once.
        if (out[i].name == "step") out[i] = Signature{"step", {'n'}, 1, 0, {1}};
    }
    out[kMethodCount] = Signature{"new"};
    out[kMethodCount + 1] = Signature{"digest"};
    return out;
}();

// The '\r' makes the line ends of Windows files vanish; std::getline has already taken the '\n'.
constexpr std::string_view kSpaces = " \t\r\v\f";

// The views point into the caller's line and are good only as long as it is. There is no quoting:
// a '#' cuts the line even in the middle of a word, and a path with a space becomes two words.
std::vector<std::string_view> split_words(std::string_view line) {
    if (const auto hash = line.find('#'); hash != std::string_view::npos)
        line = line.substr(0, hash);
    std::vector<std::string_view> words;
    size_t pos = 0;
    while (true) {
        const size_t start = line.find_first_not_of(kSpaces, pos);
        if (start == std::string_view::npos) break;
        size_t stop = line.find_first_of(kSpaces, start);
        // The last word has no space after it and runs to the end of the line.
        if (stop == std::string_view::npos) stop = line.size();
        words.push_back(line.substr(start, stop - start));
        pos = stop;
    }
    return words;
}

std::string quoted(std::string_view w) {
    std::string s;
    s.reserve(w.size() + 2);
    s += '\'';
    s += w;
    s += '\'';
    return s;
}

std::string plural(size_t n) { return n == 1 ? " argument" : " arguments"; }

// Example: required 1 and count 2 give "1 or 2 arguments", required 0 and count 3 give "0 to 3
// arguments". The plural goes by the larger number.
std::string arity_text(const Signature& s) {
    const size_t all = s.count;
    const size_t req = s.required;
    if (all == 0) return "no arguments";
    if (req == all) return std::to_string(all) + plural(all);
    if (all == req + 1)
        return std::to_string(req) + " or " + std::to_string(all) + plural(all);
    return std::to_string(req) + " to " + std::to_string(all) + plural(all);
}

// v is meaningful only when this returns true; otherwise error holds the reason.
bool parse_int64(std::string_view w, int64_t& v, std::string& error) {
    // from_chars reads an optional '-' but no '+'; accept a single '+' as well.
    std::string_view digits = w;
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        // After the '+' is dropped, "+-5" would read as -5. Emptying the view sends it, like a
        // lone "+", to the error below.
        if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits = {};
    }
    if (digits.empty()) {
        error = quoted(w) + " is not an integer";
        return false;
    }
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (res.ec == std::errc::result_out_of_range) {
        error = quoted(w) + " does not fit in 64 bits";
        return false;
    }
    // from_chars stops at the first character it cannot use, so "12ab" would pass as 12 without
    // the check that it reached the end.
    if (res.ec != std::errc() || res.ptr != digits.data() + digits.size()) {
        error = quoted(w) + " is not an integer";
        return false;
    }
    return true;
}

bool parse_bool(std::string_view w, int64_t& v, std::string& error) {
    if (w == "true" || w == "1") {
        v = 1;
        return true;
    }
    if (w == "false" || w == "0") {
        v = 0;
        return true;
    }
    error = quoted(w) + " is not a boolean (true, false, 1 or 0)";
    return false;
}

// Pairs of hex digits, either case; the bytes are for restore_state to judge.
bool parse_hex(std::string_view w, std::vector<uint8_t>& out, std::string& error) {
    auto digit = [](char ch) -> int {
        if (ch >= '0' && ch <= '9') return ch - '0';
        if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
        if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
        return -1;
    };
    // Checked first because the loop reads two characters at a time and would look past the end of
    // an odd word.
    if (w.size() % 2 != 0) {
        error = "the saved state has an odd number of hex digits";
        return false;
    }
    out.clear();
    out.reserve(w.size() / 2);
    for (size_t i = 0; i < w.size(); i += 2) {
        const int hi = digit(w[i]), lo = digit(w[i + 1]);
        if (hi < 0 || lo < 0) {
            error = "the saved state holds a character that is no hex digit at " + std::to_string(i + 1);
            return false;
        }
        // The first digit is the high half of the byte: "af" gives 10 << 4 | 15, which is 175.
        out.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    return true;
}

// Appending to an empty base_dir is skipped, so the word stays relative to the current directory.
std::filesystem::path resolve(std::string_view word, const std::string& base_dir) {
    std::filesystem::path p{std::string(word)};
    if (p.is_relative() && !base_dir.empty()) p = std::filesystem::path(base_dir) / p;
    return p;
}

enum class FileRead { Ok, Unreadable, TooLarge };

// Stops one byte past the limit, so a device or a pipe that never ends is refused too.
FileRead read_file(const std::filesystem::path& p, std::string& data) {
    std::error_code ec;
    // On some platforms a directory opens like a file and fails only when read. The error_code
    // overload keeps a failed query from throwing.
    if (std::filesystem::is_directory(p, ec)) return FileRead::Unreadable;
    std::ifstream f(p, std::ios::binary);
    if (!f) return FileRead::Unreadable;
    char buf[16384];
    // data is appended to, so it has to arrive empty. A file of exactly kMaxJsonBytes is still
    // accepted; a longer one leaves the loop at most one buffer over the limit.
    while (f && data.size() <= kMaxJsonBytes) {
        f.read(buf, sizeof buf);
        // The last read usually comes up short and sets the fail bit, yet its bytes count, hence
        // gcount rather than the buffer size.
        data.append(buf, static_cast<size_t>(f.gcount()));
    }
    if (data.size() > kMaxJsonBytes) return FileRead::TooLarge;
    // Only bad() means a read error here, since reaching the end of the file sets the fail bit as
    // well.
    return f.bad() ? FileRead::Unreadable : FileRead::Ok;
}

bool parse_numbers(std::string_view w, JsonNumbers& numbers, std::string& error) {
    if (w == "floats" || w == "ints") {
        numbers = w == "ints" ? JsonNumbers::KeepInts : JsonNumbers::Floats;
        return true;
    }
    error = quoted(w) + " is neither floats nor ints";
    return false;
}

// doc is assigned only after every check has passed; a failure leaves it as it was and puts the
// reason in error.
bool load_document(std::string_view word, const std::string& base_dir, JsonNumbers numbers, Value& doc,
                   std::string& error) {
    std::string text;
    switch (read_file(resolve(word, base_dir), text)) {
    case FileRead::Ok: break;
    case FileRead::Unreadable:
        error = "cannot read " + quoted(word);
        return false;
    case FileRead::TooLarge:
        // Shifting right by 20 divides by 1048576, turning bytes into whole MiB.
        error = quoted(word) + " is larger than " + std::to_string(kMaxJsonBytes >> 20) + " MiB";
        return false;
    }
    std::string why;
    Value v;
    if (!parse_json(text, v, why, numbers)) {
        error = quoted(word) + " is not valid JSON: " + why;
        return false;
    }
    // The method takes a Dictionary; the engine refuses any other value for it.
    if (v.kind != Value::Kind::Dict) {
        error = quoted(word) + " does not hold a JSON object";
        return false;
    }
    doc = std::move(v);
    return true;
}

// Hands the value back so that a caller can print it and then act on a false.
bool print_bool(std::ostream& out, bool v) {
    out << (v ? "true\n" : "false\n");
    return v;
}

template <class Fn>
void print_json(std::ostream& out, Fn&& write) {
    JsonWriter w;
    write(w);
    out << w.text() << '\n';
}

// Keeps the low 32 bits: 4294967301 becomes 5.
int32_t i32(int64_t v) { return static_cast<int32_t>(v); }

} // namespace

std::string hex64(uint64_t v) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s(16, '0');
    // Fills from the right, one hex digit for each four bits, so 255 comes out as fourteen zeros
    // and "ff".
    for (int i = 15; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = kHex[v & 0xf];
    return s;
}

std::string hex_bytes(const std::vector<uint8_t>& bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s;
    s.reserve(2 * bytes.size());
    for (uint8_t b : bytes) {
        s += kHex[b >> 4];
        s += kHex[b & 0xf];
    }
    return s;
}

// Everything is built in a local Call and moved out at the end, so on Blank or Bad the caller's
// call is untouched. numbers is a copy, so a line that names its own kind does not affect the
// lines after it.
LineKind parse_line(std::string_view line, const std::string& base_dir, Call& call,
                    std::string& error, JsonNumbers numbers) {
    const auto words = split_words(line);
    if (words.empty()) return LineKind::Blank;

    const Signature* sig = nullptr;
    for (const auto& s : kSignatures)
        if (s.name == words[0]) sig = &s;
    if (!sig) {
        error = "unknown command " + quoted(words[0]);
        return LineKind::Bad;
    }
    const size_t given = words.size() - 1;
    // Past this check, given is at most sig->count, which keeps the index into params in the loop
    // below within the row.
    if (given < sig->required || given > sig->count) {
        error = quoted(sig->name) + " takes " + arity_text(*sig) + ", got " + std::to_string(given);
        return LineKind::Bad;
    }

    // The document is read after its numbers' word, wherever that stands.
    if (const size_t at = std::string_view(sig->params.data(), sig->count).find('j');
        at != std::string_view::npos && at < given) {
        // The word for parameter at is words[at + 1], as words[0] is the command.
        if (!parse_numbers(words[at + 1], numbers, error)) return LineKind::Bad;
    }

    Call c;
    // Taken from the table and not from words[0], so the view stays good after the line's buffer
    // is reused.
    c.command = sig->name;
    c.index = static_cast<size_t>(sig - kSignatures.data());
    // Starts from the defaults; the loop overwrites just the slots for which a word was given.
    c.args = sig->defaults;
    for (size_t k = 0; k < given; ++k) {
        const std::string_view w = words[k + 1];
        int64_t v = 0;
        switch (sig->params[k]) {
        case 'i':
            if (!parse_int64(w, v, error)) return LineKind::Bad;
            c.args[k] = i32(v);  // the engine narrows its 64-bit int for an int parameter
            break;
        case 'l':
            if (!parse_int64(w, v, error)) return LineKind::Bad;
            c.args[k] = v;
            break;
        case 'n':
            if (!parse_int64(w, v, error)) return LineKind::Bad;
            // Zero passes and makes a step line that does nothing.
            if (v < 0) {
                error = "step count " + quoted(w) + " is negative";
                return LineKind::Bad;
            }
            c.args[k] = v;
            break;
        case 'b':
            if (!parse_bool(w, v, error)) return LineKind::Bad;
            c.args[k] = v;
            break;
        case 'p':
            if (!load_document(w, base_dir, numbers, c.document, error)) return LineKind::Bad;
            break;
        case 'x':
            if (!parse_hex(w, c.bytes, error)) return LineKind::Bad;
            break;
        // A 'j' word ends up here: it has been read above and fills no slot.
        default:
            break;
        }
    }
    call = std::move(c);
    return LineKind::Call;
}

namespace {

// Bundles what one execute call works with. It holds references, so it must not outlive that call.
struct Context {
    std::unique_ptr<GameSession>& session;
    const Call& call;
    std::ostream& out;
    SessionObserver* observer;
    std::string* refused;  // the reason a document was refused, when asked for
    // Goes through the owning pointer on each use, so it follows the session when "new" replaces
    // it.
    GameSession& s() { return *session; }
    int32_t a(size_t k) const { return i32(call.args[k]); }
    bool b(size_t k) const { return call.args[k] != 0; }
};

// A plain function pointer is enough because the lambdas in the table capture nothing, and it lets
// the table be constexpr.
struct CommandBody {
    std::string_view name;
    void (*run)(Context& c);
};

// What each command does, in the order of kSignatures.
constexpr CommandBody kBodies[] = {
    {"reset", [](Context& c) { c.s().reset(c.a(0), c.a(1), c.b(2), c.a(3)); }},
    {"submit_action", [](Context& c) { c.s().submit_action(c.a(0)); }},
    {"set_held", [](Context& c) { c.s().set_held(c.b(0), c.b(1), c.b(2), c.b(3)); }},
    {"step",
     [](Context& c) {
         // The observer is called inside the loop, so "step 3" gives it three after_step calls,
         // with the session as each step left it.
         for (int64_t k = 0; k < c.call.args[0]; ++k) {
             c.s().step();
             if (c.observer) c.observer->after_step(c.s());
         }
     }},
    {"enable_recorded_referee", [](Context& c) { c.s().enable_recorded_referee(); }},
    {"referee_command", [](Context& c) { c.s().referee_command(c.a(0)); }},
    {"snapshot", [](Context& c) { print_json(c.out, [&](JsonWriter& w) { c.s().snapshot(w); }); }},
    {"consume_events", [](Context& c) { print_json(c.out, [&](JsonWriter& w) { c.s().consume_events(w); }); }},
    {"load_timings",
     [](Context& c) {
         // The reason is worked out only after the load returned false and only if the caller
         // asked for it. The printed value is the same either way.
         if (!print_bool(c.out, c.s().load_timings(c.call.document)) && c.refused) {
             *c.refused = timings_refusal(c.call.document);
         }
     }},
    {"catalog", [](Context& c) { print_json(c.out, [](JsonWriter& w) { GameSession::catalog(w); }); }},
    {"campaign_stages",
     [](Context& c) { print_json(c.out, [](JsonWriter& w) { GameSession::campaign_stages(w); }); }},
    {"prepare_campaign",
     [](Context& c) { print_bool(c.out, c.s().prepare_campaign(c.a(0), c.a(1), c.a(2), c.a(3), c.call.args[4])); }},
    {"start_campaign_bout", [](Context& c) { print_bool(c.out, c.s().start_campaign_bout()); }},
    {"continue_campaign", [](Context& c) { c.s().continue_campaign(); }},
    {"stage_bout_stats",
     [](Context& c) {
         if (!print_bool(c.out, c.s().stage_bout_stats(c.call.document)) && c.refused) {
             *c.refused = bout_stats_refusal(c.call.document);
         }
     }},
    {"has_bout_stats", [](Context& c) { print_bool(c.out, c.s().has_bout_stats(c.a(0))); }},
    {"clear_bout_stats", [](Context& c) { c.s().clear_bout_stats(); }},
    {"save_state", [](Context& c) { c.out << '"' << hex_bytes(c.s().save_state()) << "\"\n"; }},
    {"restore_state",
     [](Context& c) { print_bool(c.out, c.s().restore_state(c.call.bytes.data(), c.call.bytes.size())); }},
    {"new", [](Context& c) { c.session = std::make_unique<GameSession>(); }},
    {"digest", [](Context& c) { c.out << hex64(c.s().digest()) << '\n'; }},
};
// Also keeps the loop below, which runs over kSignatures, inside kBodies.
static_assert(std::size(kBodies) == kSignatures.size());

// Equal sizes would not reveal two swapped rows, and execute goes by the index alone, so a swap
// would run the wrong command.
constexpr bool bodies_follow_the_table() {
    for (size_t i = 0; i < kSignatures.size(); ++i) {
        if (kBodies[i].name != kSignatures[i].name) return false;
    }
    return true;
}
static_assert(bodies_follow_the_table(), "kBodies must list the commands in kSignatures' order");

}  // namespace

// call.index is used unchecked and must come from a parse_line that returned LineKind::Call.
void execute(std::unique_ptr<GameSession>& session, const Call& call, std::ostream& out,
             SessionObserver* observer, std::string* refused) {
    Context c{session, call, out, observer, refused};
    kBodies[call.index].run(c);
}

int run_script(std::istream& in, const std::string& base_dir, std::ostream& out,
               std::ostream& err, SessionObserver* observer, JsonNumbers numbers) {
    auto session = std::make_unique<GameSession>();
    // Sent once, for the first session; a later "new" reaches the observer through after_call.
    if (observer) observer->started(*session);
    std::string line;
    uint64_t number = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines count too, so the number in a message matches the one an editor
        // shows.
        ++number;
        // Editors on Windows like to start a UTF-8 file with a byte-order mark.
        if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        // Made afresh for each line, so no document or bytes carry over from the call before.
        Call call;
        std::string error;
        switch (parse_line(line, base_dir, call, error, numbers)) {
        case LineKind::Blank:
            break;
        case LineKind::Bad:
            // Pushes out the results printed so far, so that they come before the message when
            // both streams end up in the same place.
            out.flush();
            err << "zelkor-sim: line " << number << ": " << error << '\n';
            return 2;
        case LineKind::Call: {
            std::string refused;
            execute(session, call, out, observer, &refused);
            // Dereferences the pointer after execute, because the call may just have replaced the
            // session.
            if (observer) observer->after_call(*session, call);
            if (!refused.empty()) {
                out.flush();
                err << "zelkor-sim: line " << number << ": refused: " << refused << '\n';
            }
            break;
        }
        }
    }
    out.flush();
    return 0;
}

} // namespace Zelkor::Cli
