// zelkor-lab: balance sweeps, single lab bouts as session scripts, the art reach check and
// sweep comparison. See docs/lab.md.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <functional>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#define LAB_ISATTY _isatty
#define LAB_FILENO _fileno
#else
#include <unistd.h>
#define LAB_ISATTY isatty
#define LAB_FILENO fileno
#endif

#include "art_check.hpp"
#include "compare.hpp"
#include "curve.hpp"
#include "data/roster.hpp"
#include "host/session.hpp"
#include "sweep.hpp"

namespace {

using namespace Zelkor::Lab;

// Each command's usage, as `zelkor-lab CMD --help` prints it.
struct Usage {
    const char* command;
    const char* text;
    bool policies;  // takes --policy: the names follow
};
// The table is also the list of known commands: main refuses any word not found here. Its dispatch
// ends in compare without a test, so a command added here needs its own branch there or it would
// run as compare.
const Usage kUsages[] = {
    {"sweep",
     "zelkor-lab sweep --policy NAME --stage arcade|0..6 --bouts N --seed S --out DIR\n"
     "                 [--fighters LIST] [--opponents LIST] [--timings FILE] [--stats FILE]\n"
     "                 [--threads T] [--shard I/N] [--replays N]\n",
     true},
    {"curve",
     "zelkor-lab curve --policy LIST --bouts N --seed S --out DIR [--timings FILE] [--stats FILE]\n"
     "                 [--threads T] [--shard I/N]\n",
     true},
    {"merge", "zelkor-lab merge DIR... --out DIR [--replays N]   (the shards of a sweep, or of a curve)\n", false},
    {"bout",
     "zelkor-lab bout --policy NAME --stage arcade|0..6 --fighter F (--opponent O | --series-bout K)\n"
     "                --seed B [--timings FILE] [--stats FILE] [--script]\n",
     true},
    {"art", "zelkor-lab art [--table CSV] [--strict] [--out DIR]\n", false},
    {"compare", "zelkor-lab compare DIR_A DIR_B --out DIR [--force]   (two sweeps, or two curves)\n", false},
};

std::string usage(const std::string& command = "") {
    std::string text = "usage:\n";
    // Becomes true if a printed entry takes --policy; the comma below keeps both actions under the
    // if. The names are then appended once, however many entries take them, and not at all for
    // merge, art or compare.
    bool policies = false;
    for (const Usage& u : kUsages)
        if (command.empty() || command == u.command) text += std::string("  ") + u.text, policies |= u.policies;
    if (policies) text += "policies: " + policy_names() + "\n";
    return text + "exit status: 0 done, 1 art --strict found a gap, 2 refused (see docs/lab.md)\n";
}

// A refusal: one line on standard error, exit status 2. `see_usage`: the fault is in the
// command line, so the line ends by pointing at the command's --help.
struct Bad {
    std::string what;
    bool see_usage = true;
};

// Use bad for a fault in the command line and failed for trouble met while carrying it out, such
// as a file that cannot be read. Both throw, so a command's locals are unwound before main prints
// the line and returns 2.
[[noreturn]] void bad(const std::string& what) { throw Bad{what}; }
[[noreturn]] void failed(const std::string& what) { throw Bad{what, false}; }

// Options "--name value" and flags "--name"; the rest are positional.
struct Args {
    std::map<std::string, std::string> opts;
    // Holds only the flags that were given, so callers test with count() and never read the value.
    std::map<std::string, bool> flags;
    std::vector<std::string> positional;
};

// Parsing starts at index 2, after the program and the command. Each command passes the names it
// accepts, so an option of another command is refused as unknown. A word with a single dash is
// positional, and repeating a flag is harmless, while repeating an option is refused.
Args parse_args(int argc, char** argv, const std::vector<std::string>& options, const std::vector<std::string>& flags) {
    Args a;
    for (int i = 2; i < argc; ++i) {
        const std::string w = argv[i];
        if (w.starts_with("--")) {
            const std::string name = w.substr(2);
            if (std::find(flags.begin(), flags.end(), name) != flags.end()) {
                a.flags[name] = true;
            } else if (std::find(options.begin(), options.end(), name) != options.end()) {
                if (i + 1 >= argc) bad("--" + name + " needs a value");
                if (a.opts.count(name)) bad("--" + name + " given twice");
                // Stepping i here consumes the value whatever it looks like, so `--seed -5` stores
                // "-5" and the value is not examined as an option on the next turn.
                a.opts[name] = argv[++i];
            } else {
                bad("unknown option '" + w + "'");
            }
        } else {
            a.positional.push_back(w);
        }
    }
    return a;
}

// Reads a whole decimal number within lo to hi, both included. The callers' casts to narrower or
// unsigned types lose nothing because the bounds they pass already fit the target type.
int64_t to_int(const std::string& name, const std::string& s, int64_t lo, int64_t hi) {
    int64_t v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first character it cannot use, so the end pointer must be compared
    // too: "12x" yields 12 with the pointer at 'x' and is refused. A leading space or plus sign is
    // refused as well, and a number too large for int64_t sets ec.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || s.empty() || v < lo || v > hi)
        bad("--" + name + " '" + s + "' wants a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
    return v;
}

// The reference points into a.opts, so it stays good only as long as the Args it came from.
const std::string& need(const Args& a, const std::string& name) {
    const auto it = a.opts.find(name);
    if (it == a.opts.end()) bad("--" + name + " is required");
    return it->second;
}

int32_t parse_stage(const std::string& s) {
    // The arcade is stage -1 throughout, which is why the commands tell arcade from campaign by
    // the sign.
    if (s == "arcade") return -1;
    return static_cast<int32_t>(to_int("stage", s, 0, 6));
}

// Never returns an empty list: an empty string or a stray comma, as in "10,,12", gives an empty
// piece that to_int refuses. Repeated numbers are kept as given.
std::vector<int32_t> parse_fighter_list(const std::string& name, const std::string& s) {
    std::vector<int32_t> out;
    size_t start = 0;
    while (true) {
        const size_t stop = s.find(',', start);
        // On the last piece stop is npos and stop - start is a huge count, which substr cuts down
        // to the end of the string.
        out.push_back(static_cast<int32_t>(to_int(name, s.substr(start, stop - start), 0, 37)));
        if (stop == std::string::npos) break;
        start = stop + 1;
    }
    return out;
}

// Turns the policy text and the optional document paths into a setup; an option not given becomes
// the empty path.
BoutSetup make_setup(const Args& a, Documents& docs, const std::string& policy) {
    BoutSetup setup;
    std::string error;
    const auto path = [&](const char* name) { return a.opts.count(name) ? a.opts.at(name) : std::string(); };
    // The parsed choice is thrown away. The parse is done here first so that a misspelt policy is
    // refused with the pointer to --help, while a failure in load_setup is reported without it.
    PolicyChoice choice;
    if (!parse_policy(policy, choice, error)) bad(error);  // a fault of the command line
    if (!load_setup(policy, path("timings"), path("stats"), docs, setup, error)) failed(error);
    return setup;
}

int replays_option(const Args& a) {
    return a.opts.count("replays") ? static_cast<int>(to_int("replays", a.opts.at("replays"), 0, 1000)) : kDefaultReplays;
}

// "1:05" or "2:03:07".
std::string clock_text(double seconds) {
    // Adding a half before the cut rounds to the nearest second, so 59.6 shows as "1:00". From an
    // hour up the minutes need the remainder too: 3725 s gives 1, 62 % 60 = 2 and 5, shown as
    // "1:02:05".
    const int64_t s = static_cast<int64_t>(seconds + 0.5);
    char buf[32];
    if (s >= 3600) std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600), static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    else std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
    return buf;
}

// On a terminal only: the units done of the total and, once a second has gone by, the time
// left at the rate so far.
std::function<void(size_t, size_t)> progress_bar() {
    // An empty function means no progress display, as in run_curve's default argument. Output sent
    // to a file or pipe thus gets no carriage returns.
    if (LAB_ISATTY(LAB_FILENO(stderr)) == 0) return {};
    // Copied into the closure, which outlives this call. The clock runs from the making of the
    // bar, not from the first finished unit.
    const auto start = std::chrono::steady_clock::now();
    return [start](size_t done, size_t total) {
        const int width = 40;
        // A total of zero shows a full bar instead of dividing by zero; 30 of 120 fills 10 of the
        // 40 places. done must not exceed total, or the count of blanks below turns negative
        // before its cast to size_t.
        const int filled = total ? static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * width) : width;
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Stays empty until a unit is done and a second has passed. After that, 30 of 120 units in
        // 10 s leaves 10 * 90 / 30 = 30 s, shown as "0:30 left".
        std::string when;
        if (done == total) when = "in " + clock_text(elapsed);
        else if (done > 0 && elapsed >= 1.0)
            when = clock_text(elapsed * static_cast<double>(total - done) / static_cast<double>(done)) + " left";
        // The carriage return redraws the same line, and padding the text to 12 places wipes what
        // a longer earlier one left behind. The newline comes only with the last unit, hence the
        // explicit flush.
        std::fprintf(stderr, "\r[%s%s] %zu of %zu  %-12s", std::string(static_cast<size_t>(filled), '#').c_str(),
                     std::string(static_cast<size_t>(width - filled), ' ').c_str(), done, total, when.c_str());
        if (done == total) std::fputc('\n', stderr);
        std::fflush(stderr);
    };
}

// The output folder checked before anything is played.
void check_out(const std::string& dir, const std::vector<std::string>& names) {
    std::string error;
    if (!prepare_out_dir(dir, names, error)) failed("--out: " + error);
}

// Without --shard the caller's values stay as they were, so the defaults in the parameter structs
// decide.
void parse_shard(const Args& a, int& shard, int& shards) {
    if (!a.opts.count("shard")) return;
    const std::string& s = a.opts.at("shard");
    const size_t slash = s.find('/');
    if (slash == std::string::npos) bad("--shard takes I/N, for instance 0/4");
    // The count is read first because it bounds the index: shards number from 0, so with 4 shards
    // "3/4" is the last and "4/4" is refused. Only the first slash splits, so "1/2/3" fails on
    // "2/3".
    shards = static_cast<int>(to_int("shard", s.substr(slash + 1), 1, 100000));
    shard = static_cast<int>(to_int("shard", s.substr(0, slash), 0, shards - 1));
}

int threads_option(const Args& a) {
    return a.opts.count("threads") ? static_cast<int>(to_int("threads", a.opts.at("threads"), 1, 1024)) : 1;
}

// Checks run from cheap to costly: the command line, then the documents, the number of units and
// the output folder, and only then the bouts.
int cmd_sweep(int argc, char** argv) {
    const Args a = parse_args(argc, argv,
                              {"policy", "stage", "bouts", "seed", "out", "fighters", "opponents", "timings", "stats",
                               "threads", "shard", "replays"},
                              {});
    if (!a.positional.empty()) bad("unexpected argument '" + a.positional[0] + "'");
    SweepParams p;
    p.policy = need(a, "policy");
    p.stage = parse_stage(need(a, "stage"));
    p.bouts = to_int("bouts", need(a, "bouts"), 1, 100000000);
    p.seed = static_cast<uint64_t>(to_int("seed", need(a, "seed"), 0, INT64_MAX));
    const std::string out = need(a, "out");
    if (a.opts.count("fighters")) {
        // The parser admits any number from 0 to 37; the loop below narrows that to fighters who
        // are both playable and have art of their own.
        p.fighters = parse_fighter_list("fighters", a.opts.at("fighters"));
        for (int32_t f : p.fighters)
            if (!Zelkor::is_playable(f) || !Zelkor::has_own_art(f))
                bad("--fighters: " + std::to_string(f) + " is not a fighter the player may choose (10, 11, 12, 8)");
    }
    if (a.opts.count("opponents")) {
        if (p.stage >= 0) bad("--opponents applies to the arcade only: the campaign draws its opponents");
        p.opponents = parse_fighter_list("opponents", a.opts.at("opponents"));
    }
    if (a.opts.count("timings")) p.timings = a.opts.at("timings");
    if (a.opts.count("stats")) p.stats = a.opts.at("stats");
    p.threads = threads_option(a);
    parse_shard(a, p.shard, p.shards);
    const int replays = replays_option(a);
    Documents docs;
    const BoutSetup setup = make_setup(a, docs, p.policy);
    // Counted before check_out, which may create the folder, so a sweep with nothing to play
    // leaves no trace on disk.
    const size_t units = UnitPlan(p).size();
    if (units == 0) bad("no pairs to play: every opponent given is the fighter himself");
    check_out(out, sweep_outputs());
    // The writer is opened before the first unit, gets each unit's rows through the callback as
    // the sweep hands them over, and is finished after stream_sweep returns. The rows are not
    // gathered here.
    SweepWriter writer;
    std::string error;
    if (!writer.open(out, error)) failed(error);
    SweepPool pool(p.threads);
    stream_sweep(p, setup, pool, [&](const UnitRows& u) { writer.add(u); }, true, progress_bar());
    if (!writer.finish(p, units, setup, replays, error)) failed(error);
    return 0;
}

int cmd_curve(int argc, char** argv) {
    const Args a =
        parse_args(argc, argv, {"policy", "bouts", "seed", "out", "timings", "stats", "threads", "shard"}, {});
    if (!a.positional.empty()) bad("unexpected argument '" + a.positional[0] + "'");
    CurveParams c;
    c.policies = split_policies(need(a, "policy"));
    // Each cell is labelled with its policy's text, so two equal names could not be told apart in
    // the curve. The comparison is of the text alone: the same parameters written differently
    // count as two policies.
    for (size_t i = 0; i < c.policies.size(); ++i)
        for (size_t k = 0; k < i; ++k)
            if (c.policies[i] == c.policies[k]) bad("--policy names '" + c.policies[i] + "' twice");
    // Every policy is parsed before any is played, so a mistake in the last one does not surface
    // after the sweeps of the others.
    for (const std::string& policy : c.policies) {
        PolicyChoice choice;
        std::string error;
        if (!parse_policy(policy, choice, error)) bad(error);
    }
    c.bouts = to_int("bouts", need(a, "bouts"), 1, 100000000);
    c.seed = static_cast<uint64_t>(to_int("seed", need(a, "seed"), 0, INT64_MAX));
    const std::string out = need(a, "out");
    if (a.opts.count("timings")) c.timings = a.opts.at("timings");
    if (a.opts.count("stats")) c.stats = a.opts.at("stats");
    c.threads = threads_option(a);
    parse_shard(a, c.shard, c.shards);
    check_out(out, curve_outputs());
    std::vector<CurveCell> cells;
    std::string error;
    if (!run_curve(c, cells, error, progress_bar())) failed(error);
    if (!write_curve(out, c, cells, error)) failed(error);
    return 0;
}

int cmd_merge(int argc, char** argv) {
    const Args a = parse_args(argc, argv, {"out", "replays"}, {});
    if (a.positional.empty()) bad("merge needs the shards' folders");
    std::string error;
    const std::string& out = need(a, "out");
    // One curve folder among those given is enough to send them all to merge_curve.
    if (std::any_of(a.positional.begin(), a.positional.end(), is_curve_dir)) {
        // parse_args accepts --replays before the kind of shard is known, so the curve case has to
        // refuse it here.
        if (a.opts.count("replays")) bad("a curve has no replay pages: --replays applies to a sweep's shards");
        if (!merge_curve(a.positional, out, error)) failed(error);
        return 0;
    }
    // The output folder is checked (and made) once the shards are known to be one run, so a
    // refused merge writes nothing; still before a row is read.
    if (!merge(a.positional, out, replays_option(a), error)) failed(error);
    return 0;
}

// Plays one arcade bout, or a campaign series as far as the bout asked for, and prints to standard
// output; no folder is written.
int cmd_bout(int argc, char** argv) {
    const Args a = parse_args(argc, argv,
                              {"policy", "stage", "fighter", "opponent", "series-bout", "seed", "timings", "stats"},
                              {"script"});
    if (!a.positional.empty()) bad("unexpected argument '" + a.positional[0] + "'");
    const std::string policy = need(a, "policy");
    const int32_t stage = parse_stage(need(a, "stage"));
    const int32_t fighter = static_cast<int32_t>(to_int("fighter", need(a, "fighter"), 0, 37));
    const int32_t seed = static_cast<int32_t>(to_int("seed", need(a, "seed"), INT32_MIN, INT32_MAX));
    Documents docs;
    const BoutSetup setup = make_setup(a, docs, policy);
    ScriptLog log;
    // A null pointer means no script is wanted. The same pointer picks the output at the end, so a
    // run prints either the script or the CSV, never both.
    ScriptLog* want = a.flags.count("script") ? &log : nullptr;
    std::vector<BoutRecord> rows;
    if (stage < 0) {
        if (a.opts.count("series-bout")) bad("--series-bout applies to a campaign stage; the arcade takes --opponent");
        const int32_t opponent = static_cast<int32_t>(to_int("opponent", need(a, "opponent"), 0, 37));
        if (!Zelkor::is_playable(fighter) || opponent == fighter || Zelkor::art_slot(opponent) < 0)
            bad("the arcade does not allow fighter " + std::to_string(fighter) + " against " + std::to_string(opponent));
        rows.push_back(BoutRunner::arcade(setup, fighter, opponent, seed, want));
    } else {
        if (a.opts.count("opponent")) bad("at a campaign stage the bracket draws the opponent: give --series-bout K");
        // K counts from 0, so 0 to 2 are the rounds 1 to 3 of the series.
        const int32_t k = static_cast<int32_t>(to_int("series-bout", need(a, "series-bout"), 0, 2));
        if (!Zelkor::is_playable(fighter)) bad("fighter " + std::to_string(fighter) + " is not one the player may choose");
        // A series can be over before bout K is reached, so the number of rows is checked next:
        // with K = 2 and two rows returned, 2 <= 2 and the command is refused.
        rows = BoutRunner::series(setup, fighter, stage, seed, k, want);
        if (static_cast<int32_t>(rows.size()) <= k)
            bad("the series ends after " + std::to_string(rows.size()) + " bout(s); there is no bout " + std::to_string(k));
    }
    if (want) std::cout << log.text();
    else std::cout << bouts_csv(rows);
    return 0;
}

int cmd_art(int argc, char** argv) {
    const Args a = parse_args(argc, argv, {"table", "out"}, {"strict"});
    if (!a.positional.empty()) bad("unexpected argument '" + a.positional[0] + "'");
    ArtTable table;
    std::string error;
    if (a.opts.count("table")) {
        std::string text;
        if (!read_file(a.opts.at("table"), text)) failed("cannot read the art table '" + a.opts.at("table") + "'");
        if (!parse_art_csv(text, table, error)) failed("the art table '" + a.opts.at("table") + "': " + error);
    } else {
        table = builtin_art_table();
    }
    const std::string out = a.opts.count("out") ? a.opts.at("out") : ".";
    check_out(out, {"art.html"});
    const ArtCheck check = check_art(table);
    // Printed before the page is written, so the findings are seen even if the write fails.
    std::cout << art_text(check);
    if (!write_file((std::filesystem::path(out) / "art.html").string(), art_report(check)))
        failed("cannot write art.html into '" + out + "'");
    // Gaps change the exit status only under --strict; without it they are reported and the status
    // is still 0.
    return a.flags.count("strict") && check.gaps > 0 ? 1 : 0;
}

int cmd_compare(int argc, char** argv) {
    const Args a = parse_args(argc, argv, {"out"}, {"force"});
    if (a.positional.size() != 2) bad("compare takes two sweep folders (or two curve folders)");
    // The output folder is checked before either input is read.
    check_out(need(a, "out"), compare_outputs());
    std::string error;
    std::vector<std::string> warnings;
    const bool ok = compare(a.positional[0], a.positional[1], need(a, "out"), a.flags.count("force") > 0, warnings, error);
    // Warnings are printed whether or not the comparison succeeds, ahead of any refusal, and do
    // not alter the exit status.
    for (const std::string& w : warnings) std::cerr << "zelkor-lab: warning: " << w << "\n";
    if (!ok) failed(error);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // In text mode Windows would write each newline as two characters; binary mode keeps the CSV
    // and scripts on standard output the same bytes on every platform.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    const auto is_help = [](const std::string& w) { return w == "-h" || w == "--help"; };
    // argc is tested first because argv[1] holds no word without a command. Help that was asked
    // for goes to standard output with status 0, while a missing command puts the same text on
    // standard error with status 2.
    if (argc < 2 || is_help(argv[1])) {
        (argc < 2 ? std::cerr : std::cout) << usage();
        return argc < 2 ? 2 : 0;
    }
    const std::string cmd = argv[1];
    const auto known = std::find_if(std::begin(kUsages), std::end(kUsages), [&](const Usage& u) { return cmd == u.command; });
    if (known == std::end(kUsages)) {
        std::cerr << "zelkor-lab: unknown command '" << cmd << "' (zelkor-lab --help)\n";
        return 2;
    }
    // Looked for before the command parses anything, so help appears even when the rest of the
    // line is faulty. It also wins over an option's value: `--out -h` prints the usage.
    for (int i = 2; i < argc; ++i)
        if (is_help(argv[i])) {
            std::cout << usage(cmd);
            return 0;
        }
    try {
        if (cmd == "sweep") return cmd_sweep(argc, argv);
        if (cmd == "curve") return cmd_curve(argc, argv);
        if (cmd == "merge") return cmd_merge(argc, argv);
        if (cmd == "bout") return cmd_bout(argc, argv);
        if (cmd == "art") return cmd_art(argc, argv);
        return cmd_compare(argc, argv);
    } catch (const Bad& b) {
        std::cerr << "zelkor-lab " << cmd << ": " << b.what;
        if (b.see_usage) std::cerr << " (zelkor-lab " << cmd << " --help)";
        std::cerr << "\n";
        return 2;
    }
}
