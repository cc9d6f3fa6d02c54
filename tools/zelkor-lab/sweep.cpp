/*
 * Plays a planned set of bouts on a thread pool and turns the records into CSV files, statistics
 * per pairing, a report and replays. The parameters expand into a fixed, indexable order of units
 * whose seeds depend on their place alone, so a sweep can be cut into shards and joined again.
 * stream_sweep plays units in parallel but hands them to one sink in order, which lets a writer or
 * a vector consume them without locks. A writer is opened, fed rows, then finished; run.txt is
 * removed at the start and written last, and merge relies on it to recognise a finished shard.
 */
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

// The whole string must be one number: "12x", " 5", "+5" and an empty string are refused, as is a
// value beyond 64 bits. v may already be overwritten when this returns false, as "12x" stores 12
// first.
bool to_int(const std::string& s, int64_t& v) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

// Same whole-string rule as to_int. from_chars ignores the locale, so the decimal separator is a
// point on each machine that reads the file.
bool to_double(const std::string& s, double& v) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

// Gives "1,4,7" for {1, 4, 7} and an empty string for an empty list, the form parse_list reads
// back.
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
    // Has to be caught before the split, which turns an empty string into one empty word that
    // to_int would refuse.
    if (s.empty()) return true;
    for (const std::string& w : split(s, ',')) {
        int64_t v;
        // The range is tested on the 64-bit value, because after the narrowing cast an excessive
        // number would look like a valid one.
        if (!to_int(w, v) || v < INT32_MIN || v > INT32_MAX) return false;
        out.push_back(static_cast<int32_t>(v));
    }
    return true;
}

// Inverse of stage_name for the values it accepts: "arcade" becomes -1, and "0" to "6" become
// their numbers. On failure stage keeps its former value.
bool parse_stage(const std::string& s, int32_t& stage) {
    if (s == "arcade") return stage = -1, true;
    int64_t v;
    if (!to_int(s, v) || v < 0 || v > 6) return false;
    stage = static_cast<int32_t>(v);
    return true;
}

// The order here is a contract with bout_line, which writes the cells, and parse_bout_line, which
// reads them by position. Readers also compare the header literally, so a renamed or moved column
// makes older files unreadable.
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

// Twelve names in the order pair_cells writes and parse_pairs_csv reads; change the three
// together.
const char* const kPairColumns =
    "stage,fighter,opponent,bouts,wins,losses,win_rate,ci_low,ci_high,mean_player_score,mean_cpu_score,"
    "mean_steps";

} // namespace

// Keeps empty fields, so n separators give n + 1 fields: "a,,b" yields "a", "", "b", and an empty
// line yields one empty field. There is no quoting, so a cell must not contain the separator.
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
    // Drops the sign of a value that rounds to zero: -0.0004 with 3 digits comes out as "-0.000"
    // and becomes "0.000". In "-0.5" the search finds the 5, so the sign stays.
    if (s.starts_with('-') && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

std::vector<int32_t> default_fighters() {
    std::vector<int32_t> out;
    for (int32_t f : kPlayable)
        if (has_own_art(f)) out.push_back(f);
    return out;
}

// The fighter itself is left out, so no mirror bouts are planned; UnitPlan applies the same
// exclusion to a list given in the parameters.
std::vector<int32_t> default_opponents(int32_t fighter) {
    std::vector<int32_t> out;
    for (int32_t o = 0; o < kFighterCount; ++o)
        if (o != fighter && art_slot(o) >= 0) out.push_back(o);
    return out;
}

// Mixes the coordinates in one after another, so stage 1 with fighter 2 does not simply collide
// with stage 2 with fighter 1. The result depends on the arguments alone, not on thread, shard or
// playing order, which is what makes a shard play the same bouts as the whole sweep. Changing a
// constant or the order of the steps changes the bouts of each existing run seed.
int32_t bout_seed(uint64_t run_seed, int32_t stage, int32_t fighter, int32_t opponent, int64_t index) {
    uint64_t z = mix64(run_seed + 0x9E3779B97F4A7C15ull);
    // Adding 1 brings the -1 of arcade, and likewise the -1 of an undrawn opponent below, to 0.
    // The widening to 64 bits comes first so that the addition cannot overflow.
    z = mix64(z ^ static_cast<uint64_t>(static_cast<int64_t>(stage) + 1));
    z = mix64(z ^ static_cast<uint64_t>(static_cast<int64_t>(fighter) + 1));
    z = mix64(z ^ static_cast<uint64_t>(static_cast<int64_t>(opponent) + 1));
    z = mix64(z ^ static_cast<uint64_t>(index));
    // Keeping 31 bits makes the seed non-negative, from 0 to 2147483647.
    return static_cast<int32_t>(z & 0x7fffffffu);
}

// Lists the pairings; each one later stands for bouts_ consecutive units. Fighters {1, 2} against
// opponents {1, 2, 3} give (1,2), (1,3), (2,1), (2,3). The order fixes the unit numbers, and with
// them the shard limits and the row order of the outputs.
UnitPlan::UnitPlan(const SweepParams& p) : stage_(p.stage), bouts_(p.bouts), seed_(p.seed) {
    const std::vector<int32_t> fighters = p.fighters.empty() ? default_fighters() : p.fighters;
    for (int32_t f : fighters) {
        if (p.stage >= 0) {
            // In a campaign stage the opponents are not chosen here, so a fighter gets a single
            // entry with -1 as its opponent, and p.opponents has no effect.
            pairs_.push_back({f, -1});
            continue;
        }
        for (int32_t o : p.opponents.empty() ? default_opponents(f) : p.opponents)
            if (o != f) pairs_.push_back({f, o});
    }
}

// Computes a unit from its number instead of storing them all, so workers can share one const
// plan. With 100 bouts a pairing, unit 250 is index 50 of pairing 2. bouts_ must be at least 1,
// since both divisions use it.
Unit UnitPlan::at(size_t i) const {
    const auto [f, o] = pairs_[i / static_cast<size_t>(bouts_)];
    const int64_t index = static_cast<int64_t>(i % static_cast<size_t>(bouts_));
    return {f, o, index, bout_seed(seed_, stage_, f, o, index)};
}

std::vector<Unit> all_units(const SweepParams& p) {
    const UnitPlan plan(p);
    std::vector<Unit> out;
    for (size_t i = 0; i < plan.size(); ++i) out.push_back(plan.at(i));
    return out;
}

// Returns the half-open range of one shard, numbered from 0; shards must be at least 1. Ten units
// in 3 shards give 0-3, 3-6 and 6-10. Neighbours compute their common limit with the same formula,
// so no unit is lost or played twice, and sizes differ by at most one.
std::pair<size_t, size_t> shard_range(size_t units, int shard, int shards) {
    const auto at = [&](int k) { return static_cast<size_t>(static_cast<uint64_t>(units) * static_cast<uint64_t>(k) / static_cast<uint64_t>(shards)); };
    return {at(shard), at(shard + 1)};
}

SweepPool::SweepPool(int threads) {
    // At least one worker is started even for 0 or a negative number, because run plays nothing on
    // the calling thread and would otherwise have nobody to do the work.
    for (int t = 0; t < std::max(1, threads); ++t) workers_.emplace_back([this] { serve(); });
}

SweepPool::~SweepPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set before the counter moves, so that a worker woken by the new generation also finds
        // the stop flag. Holding the mutex keeps this from falling between a worker's check of the
        // counter and its going to sleep, where the wake-up would be lost.
        stop_.store(true);
        generation_.fetch_add(1, std::memory_order_release);
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
}

// Life of one worker: wait until the generation differs from the last one seen, take units until
// none are left, report, and wait again. No worker can miss a run, since run does not return
// before each of them has reported.
void SweepPool::serve() {
    uint64_t seen = 0;
    while (true) {
        // A run often follows another at once (a curve's sweeps, a benchmark's): look for it a
        // few tens of microseconds before sleeping.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
        for (int k = 0; generation_.load(std::memory_order_acquire) == seen; ++k) {
            // The clock is read once in 64 rounds, as k reaches 63, 127 and so on, to keep the
            // spin cheap.
            if (k % 64 == 63 && std::chrono::steady_clock::now() > until) {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return generation_.load(std::memory_order_acquire) != seen; });
                break;
            }
            std::this_thread::yield();
        }
        seen = generation_.load(std::memory_order_acquire);
        if (stop_.load()) return;
        // Read after the acquire load of the generation, which makes the values stored by run
        // visible here. They must not be touched after busy_ is lowered, because run may then
        // return and its caller may start another run.
        const std::function<void(size_t)>& work = *work_;
        const size_t count = count_;
        // The atomic increment alone gives an index to exactly one worker, so relaxed order is
        // enough. Each worker overshoots count once as it leaves the loop; run resets the counter.
        for (size_t i; (i = next_.fetch_add(1, std::memory_order_relaxed)) < count;) work(i);
        // Each worker out of units tells the caller, whose tick then hands on what is played
        // while the others finish their last units.
        busy_.fetch_sub(1, std::memory_order_acq_rel);
        // The lock makes sure the caller is either already waiting or has not yet tested its
        // condition, so the notification cannot fall between the two.
        std::lock_guard<std::mutex> lock(mutex_);
        finished_.notify_all();
    }
}

// Calls work once for each index below count on the workers, and returns when all workers are
// done. One run at a time: the fields hold a single job. tick, if given, runs on the calling
// thread. work must not throw, since an exception leaving a worker's thread function ends the
// program.
void SweepPool::run(size_t count, const std::function<void(size_t)>& work, const std::function<void()>& tick) {
    // A plain pointer is enough because the caller's function outlives this call. Plain writes are
    // enough too: the workers wait on the generation and read these fields after it moves.
    work_ = &work;
    count_ = count;
    next_.store(0, std::memory_order_relaxed);
    busy_.store(threads(), std::memory_order_relaxed);
    {
        // Publishes the run: a spinning worker sees the counter move, a sleeping one is woken.
        std::lock_guard<std::mutex> lock(mutex_);
        generation_.fetch_add(1, std::memory_order_release);
    }
    wake_.notify_all();
    const auto done = [&] { return busy_.load(std::memory_order_acquire) == 0; };
    std::unique_lock<std::mutex> lock(mutex_);
    if (!tick) {
        finished_.wait(lock, done);
        return;
    }
    for (int busy = threads();;) {
        // Wakes when a worker finishes or after 250 microseconds, whichever comes first, so tick
        // keeps running while all workers are still busy. stream_sweep depends on that to free its
        // ring slots.
        finished_.wait_for(lock, std::chrono::microseconds(250), [&] { return busy_.load() != busy; });
        busy = busy_.load(std::memory_order_acquire);
        // Released during tick, because a finishing worker needs the mutex to report and a slow
        // sink would hold it up.
        lock.unlock();
        tick();
        // Tested after the tick, with the count read before it: the last tick therefore starts
        // when all work is done and can hand on what remains.
        if (busy == 0) return;
        lock.lock();
    }
}

// Workers play units into a ring of slots while the calling thread empties it in unit order
// through tick. The sink thus runs on one thread and needs no locking, and memory stays bounded by
// the ring however long the sweep is. The sink gets a reference to a slot that is reused, so it
// must copy what it wants to keep.
void stream_sweep(const SweepParams& p, const BoutSetup& setup, SweepPool& pool,
                  const std::function<void(const UnitRows&)>& sink, bool lines,
                  const std::function<void(size_t, size_t)>& progress) {
    const UnitPlan plan(p);
    const auto [first, last] = shard_range(plan.size(), p.shard, p.shards);
    const size_t count = last - first;
    // Played units wait in a ring for the calling thread to hand them on in order. A worker
    // writes only its own slot and reads one shared counter, so the ring adds no hot spot.
    struct alignas(64) Slot {
        UnitRows unit;
        std::atomic<bool> ready{false};
    };
    const size_t window = std::max<size_t>(512, 128 * static_cast<size_t>(pool.threads()));
    // With 2 threads the window is 512 slots, with 8 it is 1024; a sweep of 100 units needs just
    // 100. The lower limit of 1 keeps the remainder by the ring's size defined when a shard is
    // empty.
    std::vector<Slot> ring(std::min(window, std::max<size_t>(count, 1)));
    std::atomic<size_t> handed{0};  // units handed to the sink
    const std::function<void(size_t)> work = [&](size_t i) {
        // Holds back a worker that would overwrite a slot not yet handed on: with 512 slots, unit
        // 512 waits until unit 0 has gone to the sink. The oldest unit not yet handed on always
        // passes this test, so the waiting workers cannot block the one they depend on.
        while (i >= handed.load(std::memory_order_acquire) + ring.size())
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        Slot& slot = ring[i % ring.size()];
        const Unit u = plan.at(first + i);
        // Slots are reused, so leftovers of an earlier unit have to go; clearing keeps the memory
        // already allocated.
        slot.unit.rows.clear();
        slot.unit.lines.clear();
        // An arcade unit gives one row, while a series may give several, so units and rows must
        // not be counted as the same thing.
        if (p.stage < 0) slot.unit.rows.push_back(BoutRunner::arcade(setup, u.fighter, u.opponent, u.seed));
        else slot.unit.rows = BoutRunner::series(setup, u.fighter, p.stage, u.seed);
        // The text is made here so that the formatting is spread over the workers and the sink has
        // only to write it.
        if (lines)
            for (const BoutRecord& r : slot.unit.rows) slot.unit.lines += bout_line(r);
        // Release order, paired with the acquire in tick, makes the rows visible before the flag.
        slot.ready.store(true, std::memory_order_release);
    };
    size_t next = 0;
    auto shown = std::chrono::steady_clock::now();
    bool all_shown = false;
    const std::function<void()> tick = [&] {
        // Stops at the first slot that is not ready, even if later ones are: if units 5 and 7 are
        // done but 6 is not, 7 waits for the next tick. This is what keeps the output order
        // independent of the threads.
        for (; next < count; ++next) {
            Slot& slot = ring[next % ring.size()];
            if (!slot.ready.load(std::memory_order_acquire)) break;
            sink(slot.unit);
            // Cleared before handed moves, as that store lets a worker refill the slot. The other
            // way round, this line could wipe the flag of a new unit, and the sweep would wait for
            // it forever.
            slot.ready.store(false, std::memory_order_relaxed);
            handed.store(next + 1, std::memory_order_release);
        }
        const auto now = std::chrono::steady_clock::now();
        // Reports at most every 200 milliseconds, and once more at the end. all_shown stops a
        // repeat, since further ticks can follow while the last workers report.
        if (progress && !all_shown && (now - shown >= std::chrono::milliseconds(200) || next == count)) {
            progress(next, count);
            shown = now;
            all_shown = next == count;
        }
    };
    if (progress) progress(0, count);
    pool.run(count, work, tick);
}

// Collects the rows in memory, in unit order. A given pool is used as it is and p.threads is then
// ignored; without one, a pool lives for this call.
std::vector<BoutRecord> run_sweep(const SweepParams& p, const BoutSetup& setup,
                                  const std::function<void(size_t, size_t)>& progress, SweepPool* pool) {
    std::vector<BoutRecord> rows;
    const auto keep = [&](const UnitRows& u) { rows.insert(rows.end(), u.rows.begin(), u.rows.end()); };
    if (pool) {
        stream_sweep(p, setup, *pool, keep, false, progress);
    } else {
        SweepPool own(p.threads);
        stream_sweep(p, setup, own, keep, false, progress);
    }
    return rows;
}

std::string bouts_header() { return join(bout_columns()) + "\n"; }

std::string bout_line(const BoutRecord& r) {
    // Written in place and cut to length: the workers write a line for every bout.
    constexpr size_t kNumbers = 10 + 2 * (kTechniques * kOutcomes + kTechniques);
    // The longest 64-bit number, -9223372036854775808, has 20 characters. The 16 spare ones hold
    // the stage name, which comes first without a comma.
    std::string l(kNumbers * 21 + 16, '\0');  // a comma and up to 20 characters a number
    char* at = l.data();
    char* const end = l.data() + l.size();
    const std::string stage = stage_name(r.stage);
    at = std::copy(stage.begin(), stage.end(), at);
    auto add = [&](int64_t v) {
        *at++ = ',';
        at = std::to_chars(at, end, v).ptr;
    };
    add(r.fighter), add(r.opponent), add(r.bout_seed), add(r.winner), add(r.player_score), add(r.cpu_score);
    add(r.steps), add(r.series_bout);
    for (const SideStrikes* s : {&r.player, &r.cpu}) {
        for (const auto& t : s->strikes)
            for (int64_t v : t) add(v);
        for (int64_t v : s->points) add(v);
    }
    add(r.player_warnings), add(r.cpu_warnings);
    l.resize(static_cast<size_t>(at - l.data()));
    l += ',';
    // Appended after the cut because its length is not bounded by the buffer. It must hold no
    // comma or line break, as the line is split again without quoting.
    l += r.end;
    l += '\n';
    return l;
}

std::string bouts_csv(const std::vector<BoutRecord>& rows) {
    std::string out = bouts_header();
    for (const BoutRecord& r : rows) out += bout_line(r);
    return out;
}

// Reads a line by position, the mirror of bout_line. r is reset first, so on failure it holds
// defaults, possibly with the stage filled in.
bool parse_bout_line(const std::string& line, BoutRecord& r) {
    static const size_t columns = bout_columns().size();
    const std::vector<std::string> f = split(line, ',');
    r = BoutRecord{};
    // Holds the columns between stage and end, so column i lies in v[i - 1]. All of them are
    // converted before any goes into r.
    std::vector<int64_t> v(columns - 2);
    bool ok = f.size() == columns && parse_stage(f[0], r.stage);
    for (size_t i = 1; ok && i + 1 < columns; ++i) ok = to_int(f[i], v[i - 1]);
    if (!ok) return false;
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
    return true;
}

bool parse_bouts_csv(const std::string& text, std::vector<BoutRecord>& rows, std::string& error) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != join(bout_columns())) {
        error = "not a bouts.csv of this version of zelkor-lab (header differs)";
        return false;
    }
    for (int n = 2; std::getline(in, line); ++n) {
        BoutRecord r;
        if (!parse_bout_line(line, r)) {
            error = "bouts.csv line " + std::to_string(n) + " is malformed";
            return false;
        }
        rows.push_back(std::move(r));
    }
    return true;
}

// Wilson score interval at 95 percent for a share of wins. 5 wins of 10 give about 0.237 to 0.763;
// 10 of 10 give about 0.722 to 1, where the plain normal formula would shrink to a single point.
// Without bouts nothing is known, so the interval is 0 to 1.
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
    // Rounding can push a limit slightly past 0 or 1 when there are no wins or nothing but wins.
    lo = std::max(0.0, centre - half);
    hi = std::min(1.0, centre + half);
}

// Updates the running totals with one record, so a sweep of any length needs no list of rows. The
// order of calls matters for the kept examples: the first match wins, and ties for longest or
// shortest stay with the earlier row. Rows should therefore come in unit order.
void SweepTally::add(const BoutRecord& r) {
    const size_t row = rows++;
    const auto keep = [&](KeptRow& k) { k.row = row, k.record = r, k.set = true; };
    Pair& pair = pairs_by[{r.stage, r.fighter, r.opponent}];
    PairStats& s = pair.stats;
    s.stage = r.stage, s.fighter = r.fighter, s.opponent = r.opponent;
    ++s.bouts;
    // Winner 1 is a win for the player and 2 a loss. Any other value counts as a bout alone, so
    // wins and losses may add up to less than bouts.
    s.wins += r.winner == 1;
    s.losses += r.winner == 2;
    // The mean fields hold sums while the tally grows; pair_list divides them.
    s.mean_player_score += static_cast<double>(r.player_score);
    s.mean_cpu_score += static_cast<double>(r.cpu_score);
    s.mean_steps += static_cast<double>(r.steps);
    if ((r.winner == 1 || r.winner == 2) && !pair.first_win[r.winner - 1].set) keep(pair.first_win[r.winner - 1]);

    auto& [wins, bouts] = by_round[{r.stage, r.series_bout}];
    wins += r.winner == 1;
    ++bouts;
    auto& [mix_bouts, mix] = opponent_mix[r.opponent];
    ++mix_bouts;
    for (int side = 0; side < 2; ++side) {
        const SideStrikes& strikes = side == 0 ? r.player : r.cpu;
        for (int t = 0; t < kTechniques; ++t) {
            for (int o = 0; o < kOutcomes; ++o) outcomes[side][t][o] += strikes.strikes[t][o];
            points[side][t] += strikes.points[t];
        }
    }
    // Adds up the CPU side's strikes by technique, whatever their outcome, under the opponent who
    // made them.
    for (int t = 0; t < kTechniques; ++t)
        for (int64_t v : r.cpu.strikes[t]) mix[t] += v;
    // Integer division: bin b covers the steps from b * kLengthBin up to just below (b + 1) *
    // kLengthBin.
    ++length_bins[r.steps / kLengthBin];

    if (r.end == "unfinished" && !first_unfinished.set) keep(first_unfinished);
    if (!longest.set || r.steps > longest.record.steps) keep(longest);
    if (!shortest.set || r.steps < shortest.record.steps) keep(shortest);
    for (const char* end : kRareEnds)
        if (r.end == end && !first_end[end].set) keep(first_end[end]);
}

SweepTally SweepTally::of(const std::vector<BoutRecord>& rows) {
    SweepTally t;
    for (const BoutRecord& r : rows) t.add(r);
    return t;
}

std::vector<PairStats> SweepTally::pair_list() const {
    std::vector<PairStats> out;
    for (const auto& [key, pair] : pairs_by) {
        // Works on a copy, so the tally keeps its sums and can take more rows or be listed again.
        // add creates a pair and counts its bout in the same call, so n is at least 1. Undecided
        // bouts stay in the divisor: 6 wins, 3 losses and 1 undecided give a win rate of 0.6.
        PairStats s = pair.stats;
        const double n = static_cast<double>(s.bouts);
        s.win_rate = static_cast<double>(s.wins) / n;
        wilson(s.wins, s.bouts, s.ci_low, s.ci_high);
        s.mean_player_score /= n, s.mean_cpu_score /= n, s.mean_steps /= n;
        out.push_back(s);
    }
    return out;
}

std::vector<PairStats> pair_stats(const std::vector<BoutRecord>& rows) { return SweepTally::of(rows).pair_list(); }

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
        // The field count is tested first, and the chain stops at the first failure, so no index
        // goes past the end of a short line.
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

// Describes a sweep well enough to compare and repeat it. Empty lists stay empty instead of being
// expanded to the defaults, and the thread count is left out because it does not affect the rows.
// parse_run_text expects these ten keys, and merge compares this text, so a new parameter belongs
// in both functions.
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
        // Cut at the first '=', so a path that contains one survives in the value.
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
            // Ensures 0 <= shard < shards, for example "0/4" to "3/4"; merge uses the number as an
            // index without another test.
            ok = parts.size() == 2 && to_int(parts[0], a) && to_int(parts[1], b) && b >= 1 && a >= 0 && a < b;
            p.shard = static_cast<int>(a), p.shards = static_cast<int>(b);
        } else --seen;
        if (!ok) {
            error = "run.txt: bad value for " + k;
            return false;
        }
    }
    // Ten is the number of lines run_text writes. Unknown keys are not counted, so they neither
    // fail nor fill a gap.
    if (seen != 10) {
        error = "run.txt is incomplete";
        return false;
    }
    return true;
}

// For display, with words in place of empty values; run_text is the form meant to be read back.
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
    // Binary here and in write_file, so line ends are not translated and the text is the same on
    // each platform.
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
    // Flushed before the test, because a full disk may show up only when the buffered text is
    // really written.
    return static_cast<bool>(out.flush());
}

// Fills setup with pointers into docs, so docs must outlive setup and whatever plays with it. An
// empty path skips that document and leaves the setup's default. The loop runs twice, first for
// the timings, then for the statistics.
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
        // A throwaway session tries the document first, so a refusal comes back as an error with
        // its reason before any bout uses it.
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

// Checks that the outputs can be written, without altering files already there. A name ending in
// '/' stands for a folder: "replays/" is looked up as "replays". Names that do not exist yet pass.
bool prepare_out_dir(const std::string& dir, const std::vector<std::string>& names, std::string& error) {
    namespace fs = std::filesystem;
    const fs::path folder(dir);
    std::error_code ec;
    if (fs::exists(folder, ec) && !fs::is_directory(folder, ec)) {
        error = "'" + dir + "' is a file, not a folder for the outputs";
        return false;
    }
    fs::create_directories(folder, ec);
    // Asks for the result instead of trusting the return value of create_directories, which is
    // false as well when the folder already exists.
    if (!fs::is_directory(folder, ec)) {
        error = "cannot make the folder '" + dir + "'" + (ec ? " (" + ec.message() + ")" : "");
        return false;
    }
    const fs::path probe = folder / ".zelkor-lab-write-test";
    // Creating a file is the real test of write access; the temporary stream closes at once, so
    // the file can be removed below.
    if (!std::ofstream(probe, std::ios::binary)) {
        error = "cannot write into the folder '" + dir + "'";
        return false;
    }
    fs::remove(probe, ec);
    for (const std::string& name : names) {
        const bool want_folder = name.ends_with('/');
        const fs::path at = folder / name.substr(0, name.size() - (want_folder ? 1 : 0));
        if (!fs::exists(at, ec)) continue;
        const std::string shown = at.string();
        if (want_folder && !fs::is_directory(at, ec)) {
            error = "'" + shown + "' is a file where the outputs need a folder";
            return false;
        }
        if (!want_folder && fs::is_directory(at, ec)) {
            error = "'" + shown + "' is a folder where the outputs need a file";
            return false;
        }
        // Opened for writing without truncating it.
        if (!want_folder && !std::fstream(at, std::ios::in | std::ios::out | std::ios::binary)) {
            error = "cannot write '" + shown + "'";
            return false;
        }
    }
    return true;
}

std::vector<std::string> sweep_outputs() { return {"bouts.csv", "pairs.csv", "report.html", "run.txt", "replays/"}; }

bool SweepWriter::open(const std::string& dir, std::string& error) {
    if (!prepare_out_dir(dir, sweep_outputs(), error)) return false;
    dir_ = dir;
    tally_ = SweepTally{};
    const std::filesystem::path folder(dir);
    std::error_code ec;
    // Goes before bouts.csv is truncated: if the sweep is interrupted, the folder has no run.txt,
    // and merge refuses it instead of taking half a file for a shard.
    std::filesystem::remove(folder / "run.txt", ec);
    out_.open(folder / "bouts.csv", std::ios::binary | std::ios::trunc);
    out_ << bouts_header();
    // A failed open leaves the stream in an error state in which the write does nothing, so one
    // test covers both steps.
    if (!out_) {
        error = "cannot write '" + (folder / "bouts.csv").string() + "'";
        return false;
    }
    return true;
}

bool SweepWriter::finish(const SweepParams& p, size_t units, const BoutSetup& setup, int replays, std::string& error) {
    // Joining with an empty name adds the trailing separator, so file names can be appended
    // directly.
    const std::string base = (std::filesystem::path(dir_) / "").string();
    // Closing writes out the rest of the buffer. Stream errors persist, so this one test also
    // catches a write that failed at an earlier row.
    out_.close();
    if (!out_) {
        error = "cannot write '" + base + "bouts.csv'";
        return false;
    }
    const std::vector<PairStats> pairs = tally_.pair_list();
    std::vector<ReplayPick> picks = pick_replays(tally_, replays);
    if (!write_replays(dir_, setup, picks, error)) return false;
    // The chain stops at the first failure, so run.txt appears only after the replays, the table
    // and the report are written.
    const bool ok = write_file(base + "pairs.csv", pairs_csv(pairs)) &&
                    write_file(base + "report.html", sweep_report(p, tally_, pairs, picks)) &&
                    write_file(base + "run.txt", run_text(p, units));
    if (!ok) error = "cannot write the outputs into '" + dir_ + "'";
    return ok;
}

// Sends rows already in memory through the same writer as a streamed sweep, so both ways give the
// same files.
bool write_outputs(const std::string& dir, const SweepParams& p, size_t units, const std::vector<BoutRecord>& rows,
                   const BoutSetup& setup, int replays, std::string& error) {
    SweepWriter writer;
    if (!writer.open(dir, error)) return false;
    for (const BoutRecord& r : rows) writer.add(r, bout_line(r));
    return writer.finish(p, units, setup, replays, error);
}

// given[k] tells how many times shard k was passed. The first pass looks for doubled shards, the
// second for missing ones, and the first kind found is reported alone. For {1, 0, 0, 1, 0} the
// message is "shards 1-2,4 of 5 are missing".
bool shards_complete(const std::vector<int>& given, std::string& error) {
    const int shards = static_cast<int>(given.size());
    for (const bool twice : {true, false}) {
        const auto wrong = [&](int k) { return twice ? given[static_cast<size_t>(k)] > 1 : given[static_cast<size_t>(k)] == 0; };
        // Listed as sbatch --array takes them: the tasks to run again.
        std::string list;
        int count = 0;
        for (int k = 0; k < shards; ++k) {
            if (!wrong(k)) continue;
            // The inner loop moves k to the end of a run of neighbours, so the range is written
            // once and the outer loop goes on behind it.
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

// Joins finished shards into the outputs of the whole sweep. The checks on the folders and the
// setup come before the writer opens, so a refusal there leaves the output folder untouched; a
// damaged bouts.csv is noticed later, while rows are being copied, and no run.txt is then written.
bool merge(const std::vector<std::string>& dirs, const std::string& out, int replays, std::string& error) {
    struct Part {
        std::string dir;
        SweepParams p;
        size_t units = 0;
    };
    // Every shard's run.txt first: a missing or doubled shard is named before a row is read.
    std::vector<Part> parts;
    for (const std::string& d : dirs) {
        Part part{d, {}, 0};
        std::string run;
        const std::filesystem::path base(d);
        std::error_code ec;
        if (!read_file((base / "run.txt").string(), run) || !std::filesystem::is_regular_file(base / "bouts.csv", ec)) {
            error = "'" + d + "' holds no sweep outputs (run.txt, bouts.csv)";
            return false;
        }
        if (!parse_run_text(run, part.p, part.units, error)) {
            error = d + ": " + error;
            return false;
        }
        parts.push_back(std::move(part));
    }
    if (parts.empty()) {
        error = "merge needs at least one folder";
        return false;
    }
    // Shards cover consecutive unit ranges, so this order restores the unit order of an undivided
    // sweep, whatever order the folders were given in. The tally's first examples depend on it.
    std::stable_sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.p.shard < b.p.shard; });
    SweepParams whole = parts[0].p;
    whole.shard = 0;
    whole.shards = 1;
    const int shards = parts[0].p.shards;
    std::vector<int> given(static_cast<size_t>(shards), 0);
    for (const Part& part : parts) {
        SweepParams q = part.p;
        // The shard number is evened out on both sides so that the text comparison covers the
        // remaining parameters and the unit count; the number of shards is compared separately.
        q.shard = 0, q.shards = 1;
        if (run_text(q, part.units) != run_text(whole, parts[0].units) || part.p.shards != shards) {
            error = "the folders are not shards of one sweep (their run.txt differ)";
            return false;
        }
        // In range because the number was below its own shard count when parsed, and that count
        // has just been found equal to the size of this list.
        ++given[static_cast<size_t>(part.p.shard)];
    }
    if (!shards_complete(given, error)) return false;
    for (const Part& part : parts) {
        std::error_code ec;
        // Compares the folders themselves and not their spelling, so "a" and "./a" are recognised
        // as one. Opening the writer there would empty a bouts.csv that is still to be read. An
        // output folder that does not exist yet counts as different.
        if (std::filesystem::equivalent(std::filesystem::path(part.dir), std::filesystem::path(out), ec)) {
            error = "--out '" + out + "' is one of the shards' folders: give another";
            return false;
        }
    }
    Documents docs;
    BoutSetup setup;
    // The policy and documents are needed just to play the replays again; without replays, the
    // merge works where those files are absent.
    if (replays > 0 && !load_setup(whole.policy, whole.timings, whole.stats, docs, setup, error)) {
        error += " (the replay pages need it; merge where the sweep ran, or give --replays 0)";
        return false;
    }
    // The rows pass through one at a time, in shard order.
    SweepWriter writer;
    if (!writer.open(out, error)) return false;
    for (const Part& part : parts) {
        const std::filesystem::path csv = std::filesystem::path(part.dir) / "bouts.csv";
        std::ifstream in(csv, std::ios::binary);
        std::string line;
        // getline removes the line break that bouts_header includes, so it is added back for the
        // comparison.
        if (!std::getline(in, line) || line + "\n" != bouts_header()) {
            error = part.dir + ": not a bouts.csv of this version of zelkor-lab (header differs)";
            return false;
        }
        BoutRecord r;
        for (int64_t n = 2; std::getline(in, line); ++n) {
            if (!parse_bout_line(line, r)) {
                error = part.dir + ": bouts.csv line " + std::to_string(n) + " is malformed";
                return false;
            }
            // The line is written anew from the parsed record, so the merged file and the tally
            // rest on the same values.
            writer.add(r, bout_line(r));
        }
    }
    return writer.finish(whole, parts[0].units, setup, replays, error);
}

} // namespace Zelkor::Lab
