#include "sweep.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <tuple>

#include "data/loaders.hpp"
#include "data/roster.hpp"
#include "host/session.hpp"
#include "json_input.hpp"
#include "replays.hpp"
#include "report.hpp"

namespace Zelkor::Lab {

namespace {

bool to_int(const std::string& s, int64_t& v) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

bool to_double(const std::string& s, double& v) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

std::string list_text(const std::vector<int32_t>& v) {
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) {
        if (i) s += ',';
        s += std::to_string(v[i]);
    }
    return s;
}

bool parse_list(const std::string& s, std::vector<int32_t>& out) {
    out.clear();
    if (s.empty()) return true;
    for (const std::string& w : split(s, ',')) {
        int64_t v;
        if (!to_int(w, v) || v < INT32_MIN || v > INT32_MAX) return false;
        out.push_back(static_cast<int32_t>(v));
    }
    return true;
}

bool parse_stage(const std::string& s, int32_t& stage) {
    if (s == "arcade") return stage = -1, true;
    int64_t v;
    if (!to_int(s, v) || v < 0 || v > 6) return false;
    stage = static_cast<int32_t>(v);
    return true;
}

std::vector<std::string> bout_columns() {
    std::vector<std::string> c = {"stage", "fighter",      "opponent", "bout_seed", "winner",
                                  "player_score", "cpu_score", "steps", "series_bout"};
    for (const char* side : {"player", "cpu"}) {
        for (const char* t : kTechniqueNames)
            for (const char* o : kOutcomeNames) c.push_back(std::string(side) + "_" + t + "_" + o);
        for (const char* t : kTechniqueNames) c.push_back(std::string(side) + "_" + t + "_points");
    }
    c.insert(c.end(), {"player_warnings", "cpu_warnings", "end"});
    return c;
}

std::string join(const std::vector<std::string>& v) {
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + v[i];
    return s;
}

const char* const kPairColumns =
    "stage,fighter,opponent,bouts,wins,losses,win_rate,ci_low,ci_high,mean_player_score,mean_cpu_score,"
    "mean_steps";

} // namespace

std::vector<std::string> split(const std::string& line, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        const size_t stop = line.find(sep, start);
        out.push_back(line.substr(start, stop == std::string::npos ? std::string::npos : stop - start));
        if (stop == std::string::npos) break;
        start = stop + 1;
    }
    return out;
}

std::string stage_name(int32_t stage) { return stage < 0 ? "arcade" : std::to_string(stage); }

std::string fixed(double v, int digits) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, digits);
    std::string s(buf, r.ptr);
    if (s.starts_with('-') && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

std::vector<int32_t> default_fighters() {
    std::vector<int32_t> out;
    for (int32_t f : kPlayable)
        if (has_own_art(f)) out.push_back(f);
    return out;
}

std::vector<int32_t> default_opponents(int32_t fighter) {
    std::vector<int32_t> out;
    for (int32_t o = 0; o < kFighterCount; ++o)
        if (o != fighter && art_slot(o) >= 0) out.push_back(o);
    return out;
}

int32_t bout_seed(uint64_t run_seed, int32_t stage, int32_t fighter, int32_t opponent, int64_t index) {
    uint64_t z = mix64(run_seed + 0x9E3779B97F4A7C15ull);
    z = mix64(z ^ static_cast<uint64_t>(static_cast<int64_t>(stage) + 1));
    z = mix64(z ^ static_cast<uint64_t>(static_cast<int64_t>(fighter) + 1));
    z = mix64(z ^ static_cast<uint64_t>(static_cast<int64_t>(opponent) + 1));
    z = mix64(z ^ static_cast<uint64_t>(index));
    return static_cast<int32_t>(z & 0x7fffffffu);
}

std::vector<Unit> all_units(const SweepParams& p) {
    std::vector<Unit> out;
    const std::vector<int32_t> fighters = p.fighters.empty() ? default_fighters() : p.fighters;
    for (int32_t f : fighters) {
        if (p.stage >= 0) {
            for (int64_t i = 0; i < p.bouts; ++i) out.push_back({f, -1, i, bout_seed(p.seed, p.stage, f, -1, i)});
            continue;
        }
        const std::vector<int32_t> opponents = p.opponents.empty() ? default_opponents(f) : p.opponents;
        for (int32_t o : opponents) {
            if (o == f) continue;
            for (int64_t i = 0; i < p.bouts; ++i) out.push_back({f, o, i, bout_seed(p.seed, -1, f, o, i)});
        }
    }
    return out;
}

std::pair<size_t, size_t> shard_range(size_t units, int shard, int shards) {
    const auto at = [&](int k) { return static_cast<size_t>(static_cast<uint64_t>(units) * static_cast<uint64_t>(k) / static_cast<uint64_t>(shards)); };
    return {at(shard), at(shard + 1)};
}

SweepPool::SweepPool(int threads) {
    for (int t = 0; t < std::max(1, threads); ++t) workers_.emplace_back([this] { serve(); });
}

SweepPool::~SweepPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
}

void SweepPool::serve() {
    uint64_t seen = 0;
    while (true) {
        const std::function<void(size_t)>* work;
        size_t count;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
            if (stop_) return;
            seen = generation_;
            work = work_;
            count = count_;
        }
        for (size_t i; (i = next_.fetch_add(1, std::memory_order_relaxed)) < count;) {
            (*work)(i);
            done_.fetch_add(1, std::memory_order_release);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (--busy_ == 0) finished_.notify_all();
    }
}

void SweepPool::run(size_t count, const std::function<void(size_t)>& work,
                    const std::function<void(size_t, size_t)>& progress) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        work_ = &work;
        count_ = count;
        next_.store(0);
        done_.store(0);
        busy_ = threads();
        ++generation_;
    }
    wake_.notify_all();
    std::unique_lock<std::mutex> lock(mutex_);
    if (progress) {
        do progress(done_.load(std::memory_order_acquire), count);
        while (!finished_.wait_for(lock, std::chrono::milliseconds(200), [&] { return busy_ == 0; }));
        progress(count, count);
    } else {
        finished_.wait(lock, [&] { return busy_ == 0; });
    }
}

std::vector<BoutRecord> run_sweep(const SweepParams& p, const BoutSetup& setup,
                                  const std::function<void(size_t, size_t)>& progress, SweepPool* pool) {
    const std::vector<Unit> units = all_units(p);
    const auto [first, last] = shard_range(units.size(), p.shard, p.shards);
    const size_t count = last - first;
    std::vector<std::vector<BoutRecord>> results(count);
    const std::function<void(size_t)> work = [&](size_t i) {
        const Unit& u = units[first + i];
        if (p.stage < 0) results[i].push_back(BoutRunner::arcade(setup, u.fighter, u.opponent, u.seed));
        else results[i] = BoutRunner::series(setup, u.fighter, p.stage, u.seed);
    };
    if (pool) {
        pool->run(count, work, progress);
    } else {
        SweepPool own(p.threads);
        own.run(count, work, progress);
    }
    std::vector<BoutRecord> rows;
    for (auto& r : results)
        for (auto& b : r) rows.push_back(std::move(b));
    return rows;
}

std::string bouts_csv(const std::vector<BoutRecord>& rows) {
    std::string out = join(bout_columns()) + "\n";
    for (const BoutRecord& r : rows) {
        std::string l = stage_name(r.stage);
        auto add = [&](int64_t v) {
            l += ',';
            l += std::to_string(v);
        };
        add(r.fighter), add(r.opponent), add(r.bout_seed), add(r.winner), add(r.player_score), add(r.cpu_score);
        add(r.steps), add(r.series_bout);
        for (const SideStrikes* s : {&r.player, &r.cpu}) {
            for (const auto& t : s->strikes)
                for (int64_t v : t) add(v);
            for (int64_t v : s->points) add(v);
        }
        add(r.player_warnings), add(r.cpu_warnings);
        l += ',' + r.end + '\n';
        out += l;
    }
    return out;
}

bool parse_bouts_csv(const std::string& text, std::vector<BoutRecord>& rows, std::string& error) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != join(bout_columns())) {
        error = "not a bouts.csv of this version of zelkor-lab (header differs)";
        return false;
    }
    const size_t columns = bout_columns().size();
    int n = 1;
    while (std::getline(in, line)) {
        ++n;
        const std::vector<std::string> f = split(line, ',');
        BoutRecord r;
        std::vector<int64_t> v(columns - 2);
        bool ok = f.size() == columns && parse_stage(f[0], r.stage);
        for (size_t i = 1; ok && i + 1 < columns; ++i) ok = to_int(f[i], v[i - 1]);
        if (!ok) {
            error = "bouts.csv line " + std::to_string(n) + " is malformed";
            return false;
        }
        size_t k = 0;
        r.fighter = static_cast<int32_t>(v[k++]);
        r.opponent = static_cast<int32_t>(v[k++]);
        r.bout_seed = v[k++], r.winner = v[k++], r.player_score = v[k++], r.cpu_score = v[k++];
        r.steps = v[k++];
        r.series_bout = static_cast<int32_t>(v[k++]);
        for (SideStrikes* s : {&r.player, &r.cpu}) {
            for (auto& t : s->strikes)
                for (int64_t& x : t) x = v[k++];
            for (int64_t& x : s->points) x = v[k++];
        }
        r.player_warnings = v[k++], r.cpu_warnings = v[k++];
        r.end = f.back();
        rows.push_back(std::move(r));
    }
    return true;
}

void wilson(int64_t wins, int64_t n, double& lo, double& hi) {
    if (n <= 0) {
        lo = 0.0, hi = 1.0;
        return;
    }
    const double z = 1.959963984540054;
    const double p = static_cast<double>(wins) / static_cast<double>(n);
    const double nn = static_cast<double>(n);
    const double denom = 1.0 + z * z / nn;
    const double centre = (p + z * z / (2.0 * nn)) / denom;
    const double half = z * std::sqrt(p * (1.0 - p) / nn + z * z / (4.0 * nn * nn)) / denom;
    lo = std::max(0.0, centre - half);
    hi = std::min(1.0, centre + half);
}

std::vector<PairStats> pair_stats(const std::vector<BoutRecord>& rows) {
    std::map<std::tuple<int32_t, int32_t, int32_t>, PairStats> by;
    for (const BoutRecord& r : rows) {
        PairStats& s = by[{r.stage, r.fighter, r.opponent}];
        s.stage = r.stage, s.fighter = r.fighter, s.opponent = r.opponent;
        ++s.bouts;
        s.wins += r.winner == 1;
        s.losses += r.winner == 2;
        s.mean_player_score += static_cast<double>(r.player_score);
        s.mean_cpu_score += static_cast<double>(r.cpu_score);
        s.mean_steps += static_cast<double>(r.steps);
    }
    std::vector<PairStats> out;
    for (auto& [key, s] : by) {
        const double n = static_cast<double>(s.bouts);
        s.win_rate = static_cast<double>(s.wins) / n;
        wilson(s.wins, s.bouts, s.ci_low, s.ci_high);
        s.mean_player_score /= n, s.mean_cpu_score /= n, s.mean_steps /= n;
        out.push_back(s);
    }
    return out;
}

std::string csv_line(const std::vector<std::string>& cells) {
    std::string out;
    for (size_t i = 0; i < cells.size(); ++i) out += (i > 0 ? "," : "") + cells[i];
    return out + "\n";
}

std::vector<std::string> pair_columns() { return split(kPairColumns, ','); }

std::vector<std::string> pair_cells(const PairStats& s) {
    return {stage_name(s.stage), std::to_string(s.fighter), std::to_string(s.opponent),
            std::to_string(s.bouts), std::to_string(s.wins), std::to_string(s.losses),
            fixed(s.win_rate, 4), fixed(s.ci_low, 4), fixed(s.ci_high, 4),
            fixed(s.mean_player_score, 3), fixed(s.mean_cpu_score, 3), fixed(s.mean_steps, 1)};
}

std::string pairs_csv(const std::vector<PairStats>& pairs) {
    std::string out = std::string(kPairColumns) + "\n";
    for (const PairStats& s : pairs) out += csv_line(pair_cells(s));
    return out;
}

bool parse_pairs_csv(const std::string& text, std::vector<PairStats>& pairs, std::string& error) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kPairColumns) {
        error = "not a pairs.csv of zelkor-lab (header differs)";
        return false;
    }
    int n = 1;
    while (std::getline(in, line)) {
        ++n;
        const std::vector<std::string> f = split(line, ',');
        PairStats s;
        int64_t a = 0, b = 0, c = 0, d = 0, e = 0;
        bool ok = f.size() == 12 && parse_stage(f[0], s.stage) && to_int(f[1], a) && to_int(f[2], b) &&
                  to_int(f[3], c) && to_int(f[4], d) && to_int(f[5], e) && to_double(f[6], s.win_rate) &&
                  to_double(f[7], s.ci_low) && to_double(f[8], s.ci_high) && to_double(f[9], s.mean_player_score) &&
                  to_double(f[10], s.mean_cpu_score) && to_double(f[11], s.mean_steps);
        if (!ok) {
            error = "pairs.csv line " + std::to_string(n) + " is malformed";
            return false;
        }
        s.fighter = static_cast<int32_t>(a), s.opponent = static_cast<int32_t>(b);
        s.bouts = c, s.wins = d, s.losses = e;
        pairs.push_back(s);
    }
    return true;
}

std::string run_text(const SweepParams& p, size_t units) {
    std::string s;
    s += "policy=" + p.policy + "\n";
    s += "stage=" + stage_name(p.stage) + "\n";
    s += "bouts=" + std::to_string(p.bouts) + "\n";
    s += "seed=" + std::to_string(p.seed) + "\n";
    s += "fighters=" + list_text(p.fighters) + "\n";
    s += "opponents=" + list_text(p.opponents) + "\n";
    s += "timings=" + p.timings + "\n";
    s += "stats=" + p.stats + "\n";
    s += "units=" + std::to_string(units) + "\n";
    s += "shard=" + std::to_string(p.shard) + "/" + std::to_string(p.shards) + "\n";
    return s;
}

bool parse_run_text(const std::string& text, SweepParams& p, size_t& units, std::string& error) {
    std::istringstream in(text);
    std::string line;
    int seen = 0;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string k = line.substr(0, eq), v = line.substr(eq + 1);
        int64_t n = 0;
        bool ok = true;
        ++seen;
        if (k == "policy") p.policy = v;
        else if (k == "stage") ok = parse_stage(v, p.stage);
        else if (k == "bouts") ok = to_int(v, p.bouts);
        else if (k == "seed") ok = std::from_chars(v.data(), v.data() + v.size(), p.seed).ec == std::errc();
        else if (k == "fighters") ok = parse_list(v, p.fighters);
        else if (k == "opponents") ok = parse_list(v, p.opponents);
        else if (k == "timings") p.timings = v;
        else if (k == "stats") p.stats = v;
        else if (k == "units") ok = to_int(v, n), units = static_cast<size_t>(n);
        else if (k == "shard") {
            const auto parts = split(v, '/');
            int64_t a = 0, b = 0;
            ok = parts.size() == 2 && to_int(parts[0], a) && to_int(parts[1], b) && b >= 1 && a >= 0 && a < b;
            p.shard = static_cast<int>(a), p.shards = static_cast<int>(b);
        } else --seen;
        if (!ok) {
            error = "run.txt: bad value for " + k;
            return false;
        }
    }
    if (seen != 10) {
        error = "run.txt is incomplete";
        return false;
    }
    return true;
}

std::vector<std::pair<std::string, std::string>> shown_parameters(const SweepParams& p) {
    return {{"policy", p.policy},
            {"stage", stage_name(p.stage)},
            {p.stage < 0 ? "bouts per pair" : "series per fighter", std::to_string(p.bouts)},
            {"seed", std::to_string(p.seed)},
            {"fighters", p.fighters.empty() ? "all choosable" : list_text(p.fighters)},
            {"opponents", p.stage >= 0 ? "drawn by the campaign" : p.opponents.empty() ? "all" : list_text(p.opponents)},
            {"timing document", p.timings.empty() ? "built-in timings" : p.timings},
            {"statistics response", p.stats.empty() ? "none" : p.stats}};
}

bool read_file(const std::string& path, std::string& text) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

bool write_file(const std::string& path, const std::string& text) {
    std::ofstream out(std::filesystem::path(path), std::ios::binary);
    out << text;
    return static_cast<bool>(out.flush());
}

bool load_setup(const std::string& policy, const std::string& timings, const std::string& stats, Documents& docs,
                BoutSetup& setup, std::string& error) {
    PolicyChoice choice;
    if (!parse_policy(policy, choice, error)) return false;
    setup = BoutSetup{};
    setup.policy = policy;
    for (const bool is_timings : {true, false}) {
        const std::string& path = is_timings ? timings : stats;
        if (path.empty()) continue;
        Value& doc = is_timings ? docs.timings : docs.stats;
        const std::string what = is_timings ? "timing document" : "statistics response";
        std::string text, why;
        if (!read_file(path, text)) {
            error = "cannot read the " + what + " '" + path + "'";
            return false;
        }
        if (!Cli::parse_json(text, doc, why)) {
            error = "the " + what + " '" + path + "' is not JSON: " + why;
            return false;
        }
        GameSession probe;
        if (!(is_timings ? probe.load_timings(doc) : probe.stage_bout_stats(doc))) {
            error = "the " + what + " '" + path + "' is refused by the game's loader: " +
                    (is_timings ? timings_refusal(doc) : bout_stats_refusal(doc));
            return false;
        }
        (is_timings ? setup.timings : setup.stats) = &doc;
        (is_timings ? setup.timings_path : setup.stats_path) = std::filesystem::absolute(path).string();
    }
    return true;
}

bool write_outputs(const std::string& dir, const SweepParams& p, size_t units, const std::vector<BoutRecord>& rows,
                   const BoutSetup& setup, int replays, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(dir), ec);
    const std::vector<PairStats> pairs = pair_stats(rows);
    std::vector<ReplayPick> picks = pick_replays(rows, pairs, replays);
    if (!write_replays(dir, setup, rows, picks, error)) return false;
    const std::string base = (std::filesystem::path(dir) / "").string();
    const bool ok = write_file(base + "bouts.csv", bouts_csv(rows)) && write_file(base + "pairs.csv", pairs_csv(pairs)) &&
                    write_file(base + "report.html", sweep_report(p, rows, pairs, picks)) &&
                    write_file(base + "run.txt", run_text(p, units));
    if (!ok) error = "cannot write the outputs into '" + dir + "'";
    return ok;
}

bool shards_complete(const std::vector<int>& given, std::string& error) {
    const int shards = static_cast<int>(given.size());
    for (const bool twice : {true, false}) {
        const auto wrong = [&](int k) { return twice ? given[static_cast<size_t>(k)] > 1 : given[static_cast<size_t>(k)] == 0; };
        // Listed as sbatch --array takes them: the tasks to run again.
        std::string list;
        int count = 0;
        for (int k = 0; k < shards; ++k) {
            if (!wrong(k)) continue;
            const int first = k;
            while (k + 1 < shards && wrong(k + 1)) ++k;
            list += (list.empty() ? "" : ",") + std::to_string(first) + (k > first ? "-" + std::to_string(k) : "");
            count += k - first + 1;
        }
        if (count == 0) continue;
        error = (count == 1 ? "shard " : "shards ") + list + " of " + std::to_string(shards) +
                (count == 1 ? " is " : " are ") + (twice ? "given twice" : "missing");
        return false;
    }
    return true;
}

bool merge(const std::vector<std::string>& dirs, const std::string& out, int replays, std::string& error) {
    struct Part {
        SweepParams p;
        size_t units = 0;
        std::vector<BoutRecord> rows;
    };
    std::vector<Part> parts;
    for (const std::string& d : dirs) {
        Part part;
        std::string run, bouts;
        const std::string base = (std::filesystem::path(d) / "").string();
        if (!read_file(base + "run.txt", run) || !read_file(base + "bouts.csv", bouts)) {
            error = "'" + d + "' holds no sweep outputs (run.txt, bouts.csv)";
            return false;
        }
        if (!parse_run_text(run, part.p, part.units, error) || !parse_bouts_csv(bouts, part.rows, error)) {
            error = d + ": " + error;
            return false;
        }
        parts.push_back(std::move(part));
    }
    if (parts.empty()) {
        error = "merge needs at least one folder";
        return false;
    }
    std::sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.p.shard < b.p.shard; });
    SweepParams whole = parts[0].p;
    whole.shard = 0;
    whole.shards = 1;
    const int shards = parts[0].p.shards;
    std::vector<int> given(static_cast<size_t>(shards), 0);
    for (const Part& part : parts) {
        SweepParams q = part.p;
        q.shard = 0, q.shards = 1;
        if (run_text(q, part.units) != run_text(whole, parts[0].units) || part.p.shards != shards) {
            error = "the folders are not shards of one sweep (their run.txt differ)";
            return false;
        }
        ++given[static_cast<size_t>(part.p.shard)];
    }
    if (!shards_complete(given, error)) return false;
    std::vector<BoutRecord> rows;
    for (Part& part : parts)
        for (BoutRecord& r : part.rows) rows.push_back(std::move(r));
    Documents docs;
    BoutSetup setup;
    if (replays > 0 && !load_setup(whole.policy, whole.timings, whole.stats, docs, setup, error)) {
        error += " (the replay pages need it; merge where the sweep ran, or give --replays 0)";
        return false;
    }
    return write_outputs(out, whole, parts[0].units, rows, setup, replays, error);
}

} // namespace Zelkor::Lab
