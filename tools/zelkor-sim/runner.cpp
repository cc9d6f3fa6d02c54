#include "runner.hpp"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>
#include <system_error>
#include <vector>

#include "data/loaders.hpp"
#include "json_input.hpp"
#include "json_writer.hpp"

namespace Zelkor::Cli {
namespace {

// Parameter kinds, one letter each: i int (narrowed to 32 bits), l int64, b bool,
// n a non-negative step count, p a path to a JSON document, j how that document's numbers
// arrive ("floats" as the game's JSON.parse_string gives them, or "ints"; not a method argument).
struct Signature {
    std::string_view name;
    Command command;
    std::string_view params;
    int required;                    // leading params that cannot be left out
    std::array<int64_t, 5> defaults; // for the ones that can
};

constexpr Signature kSignatures[] = {
    {"reset", Command::Reset, "iibi", 3, {0, 0, 0, -1, 0}},
    {"submit_action", Command::SubmitAction, "i", 1, {}},
    {"set_held", Command::SetHeld, "bbbb", 4, {}},
    {"step", Command::Step, "n", 0, {1, 0, 0, 0, 0}},
    {"enable_recorded_referee", Command::EnableRecordedReferee, "", 0, {}},
    {"referee_command", Command::RefereeCommand, "i", 1, {}},
    {"snapshot", Command::Snapshot, "", 0, {}},
    {"consume_events", Command::ConsumeEvents, "", 0, {}},
    {"load_timings", Command::LoadTimings, "pj", 1, {}},
    {"catalog", Command::Catalog, "", 0, {}},
    {"campaign_stages", Command::CampaignStages, "", 0, {}},
    {"prepare_campaign", Command::PrepareCampaign, "iiiil", 4, {0, 0, 0, 0, 0}},
    {"start_campaign_bout", Command::StartCampaignBout, "", 0, {}},
    {"continue_campaign", Command::ContinueCampaign, "", 0, {}},
    {"stage_bout_stats", Command::StageBoutStats, "pj", 1, {}},
    {"has_bout_stats", Command::HasBoutStats, "i", 1, {}},
    {"clear_bout_stats", Command::ClearBoutStats, "", 0, {}},
    {"new", Command::New, "", 0, {}},
    {"digest", Command::Digest, "", 0, {}},
};

constexpr std::string_view kSpaces = " \t\r\v\f";

std::vector<std::string_view> split_words(std::string_view line) {
    if (const auto hash = line.find('#'); hash != std::string_view::npos)
        line = line.substr(0, hash);
    std::vector<std::string_view> words;
    size_t pos = 0;
    while (true) {
        const size_t start = line.find_first_not_of(kSpaces, pos);
        if (start == std::string_view::npos) break;
        size_t stop = line.find_first_of(kSpaces, start);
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

std::string arity_text(const Signature& s) {
    const size_t all = s.params.size();
    const size_t req = static_cast<size_t>(s.required);
    if (all == 0) return "no arguments";
    if (req == all) return std::to_string(all) + plural(all);
    if (all == req + 1)
        return std::to_string(req) + " or " + std::to_string(all) + plural(all);
    return std::to_string(req) + " to " + std::to_string(all) + plural(all);
}

bool parse_int64(std::string_view w, int64_t& v, std::string& error) {
    // from_chars reads an optional '-' but no '+'; accept a single '+' as well.
    std::string_view digits = w;
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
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

std::filesystem::path resolve(std::string_view word, const std::string& base_dir) {
    std::filesystem::path p{std::string(word)};
    if (p.is_relative() && !base_dir.empty()) p = std::filesystem::path(base_dir) / p;
    return p;
}

enum class FileRead { Ok, Unreadable, TooLarge };

// Stops one byte past the limit, so a device or a pipe that never ends is refused too.
FileRead read_file(const std::filesystem::path& p, std::string& data) {
    std::error_code ec;
    if (std::filesystem::is_directory(p, ec)) return FileRead::Unreadable;
    std::ifstream f(p, std::ios::binary);
    if (!f) return FileRead::Unreadable;
    char buf[16384];
    while (f && data.size() <= kMaxJsonBytes) {
        f.read(buf, sizeof buf);
        data.append(buf, static_cast<size_t>(f.gcount()));
    }
    if (data.size() > kMaxJsonBytes) return FileRead::TooLarge;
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

bool load_document(std::string_view word, const std::string& base_dir, JsonNumbers numbers, Value& doc,
                   std::string& error) {
    std::string text;
    switch (read_file(resolve(word, base_dir), text)) {
    case FileRead::Ok: break;
    case FileRead::Unreadable:
        error = "cannot read " + quoted(word);
        return false;
    case FileRead::TooLarge:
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

int32_t i32(int64_t v) { return static_cast<int32_t>(v); }

} // namespace

std::string hex64(uint64_t v) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s(16, '0');
    for (int i = 15; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = kHex[v & 0xf];
    return s;
}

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
    if (given < static_cast<size_t>(sig->required) || given > sig->params.size()) {
        error = quoted(sig->name) + " takes " + arity_text(*sig) + ", got " + std::to_string(given);
        return LineKind::Bad;
    }

    // The document is read after its numbers' word, wherever that stands.
    if (const size_t at = sig->params.find('j'); at != std::string_view::npos && at < given) {
        if (!parse_numbers(words[at + 1], numbers, error)) return LineKind::Bad;
    }

    Call c;
    c.command = sig->command;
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
        default:
            break;
        }
    }
    call = std::move(c);
    return LineKind::Call;
}

void execute(std::unique_ptr<GameSession>& session, const Call& call, std::ostream& out,
             SessionObserver* observer, std::string* refused) {
    GameSession& s = *session;
    const auto& a = call.args;
    switch (call.command) {
    case Command::Reset:
        s.reset(i32(a[0]), i32(a[1]), a[2] != 0, i32(a[3]));
        break;
    case Command::SubmitAction:
        s.submit_action(i32(a[0]));
        break;
    case Command::SetHeld:
        s.set_held(a[0] != 0, a[1] != 0, a[2] != 0, a[3] != 0);
        break;
    case Command::Step:
        for (int64_t k = 0; k < a[0]; ++k) {
            s.step();
            if (observer) observer->after_step(s);
        }
        break;
    case Command::EnableRecordedReferee:
        s.enable_recorded_referee();
        break;
    case Command::RefereeCommand:
        s.referee_command(i32(a[0]));
        break;
    case Command::Snapshot:
        print_json(out, [&](JsonWriter& w) { s.snapshot(w); });
        break;
    case Command::ConsumeEvents:
        print_json(out, [&](JsonWriter& w) { s.consume_events(w); });
        break;
    case Command::LoadTimings:
        if (!print_bool(out, s.load_timings(call.document)) && refused) *refused = timings_refusal(call.document);
        break;
    case Command::Catalog:
        print_json(out, [](JsonWriter& w) { GameSession::catalog(w); });
        break;
    case Command::CampaignStages:
        print_json(out, [](JsonWriter& w) { GameSession::campaign_stages(w); });
        break;
    case Command::PrepareCampaign:
        print_bool(out, s.prepare_campaign(i32(a[0]), i32(a[1]), i32(a[2]), i32(a[3]), a[4]));
        break;
    case Command::StartCampaignBout:
        print_bool(out, s.start_campaign_bout());
        break;
    case Command::ContinueCampaign:
        s.continue_campaign();
        break;
    case Command::StageBoutStats:
        if (!print_bool(out, s.stage_bout_stats(call.document)) && refused) *refused = bout_stats_refusal(call.document);
        break;
    case Command::HasBoutStats:
        print_bool(out, s.has_bout_stats(i32(a[0])));
        break;
    case Command::ClearBoutStats:
        s.clear_bout_stats();
        break;
    case Command::New:
        session = std::make_unique<GameSession>();
        break;
    case Command::Digest:
        out << hex64(s.digest()) << '\n';
        break;
    }
}

int run_script(std::istream& in, const std::string& base_dir, std::ostream& out,
               std::ostream& err, SessionObserver* observer, JsonNumbers numbers) {
    auto session = std::make_unique<GameSession>();
    if (observer) observer->started(*session);
    std::string line;
    uint64_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Editors on Windows like to start a UTF-8 file with a byte-order mark.
        if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        Call call;
        std::string error;
        switch (parse_line(line, base_dir, call, error, numbers)) {
        case LineKind::Blank:
            break;
        case LineKind::Bad:
            out.flush();
            err << "zelkor-sim: line " << number << ": " << error << '\n';
            return 2;
        case LineKind::Call: {
            std::string refused;
            execute(session, call, out, observer, &refused);
            if (observer) observer->after_call(*session);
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
