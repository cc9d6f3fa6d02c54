#pragma once
// Sweeps: many lab bouts over the pairs a stage allows, run on threads and in shards, with
// outputs that depend only on the run's parameters (never on threads or shards).
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bout.hpp"

namespace Zelkor::Lab {

struct SweepParams {
    std::string policy = "idle";
    int32_t stage = -1;  // -1 arcade, 0..6 campaign stage
    int64_t bouts = 1;   // per pair (arcade) or series per fighter (campaign)
    uint64_t seed = 1;
    std::vector<int32_t> fighters;   // empty: every choosable fighter
    std::vector<int32_t> opponents;  // arcade only; empty: every opponent the rules allow
    std::string timings;             // document paths as given ("" none)
    std::string stats;
    int threads = 1;
    int shard = 0;
    int shards = 1;
};

// One unit of work: an arcade bout or a campaign series.
struct Unit {
    int32_t fighter;
    int32_t opponent;  // -1 for a series
    int64_t index;
    int32_t seed;
};

std::vector<int32_t> default_fighters();
std::vector<int32_t> default_opponents(int32_t fighter);

// The run's units in order (fighter, then opponent, then index), each made from its place in
// the run, so a shard makes only the units of its own block.
class UnitPlan {
public:
    explicit UnitPlan(const SweepParams& p);
    size_t size() const { return pairs_.size() * static_cast<size_t>(bouts_); }
    Unit at(size_t i) const;

private:
    int32_t stage_;
    int64_t bouts_;
    uint64_t seed_;
    std::vector<std::pair<int32_t, int32_t>> pairs_;  // (fighter, opponent), opponent -1 in a campaign
};
// Every unit of the run at once, for the tests' small runs.
std::vector<Unit> all_units(const SweepParams& p);
// The contiguous block of units shard `shard` of `shards` plays.
std::pair<size_t, size_t> shard_range(size_t units, int shard, int shards);
int32_t bout_seed(uint64_t run_seed, int32_t stage, int32_t fighter, int32_t opponent, int64_t index);

// Worker threads that live as long as the pool: sweeps run on them one after another, with
// no threads started or joined in between.
class SweepPool {
public:
    explicit SweepPool(int threads);
    ~SweepPool();
    SweepPool(const SweepPool&) = delete;
    SweepPool& operator=(const SweepPool&) = delete;
    int threads() const { return static_cast<int>(workers_.size()); }

    // Calls work(i) once for every i < count, each i taken by the next free thread (so no
    // thread idles while units are left), and returns when all are done. `tick` (if set) is
    // called from the calling thread every quarter of a millisecond meanwhile and as each
    // worker runs out of units, and last once all are done.
    void run(size_t count, const std::function<void(size_t)>& work, const std::function<void()>& tick = {});

private:
    void serve();

    std::vector<std::thread> workers_;
    // Workers look at the generation for a while after a run (the next one often follows at
    // once, and then none waits for a wake-up), then sleep on `wake_`; the caller waits on
    // `finished_`, told by each worker that runs out of units.
    std::atomic<uint64_t> generation_{0};  // one a run
    std::atomic<bool> stop_{false};
    const std::function<void(size_t)>* work_ = nullptr;
    size_t count_ = 0;
    std::atomic<int> busy_{0};  // workers still in the current run
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    alignas(64) std::atomic<size_t> next_{0};  // the one value the workers share while they play
};

// One unit's rows (a bout, or a series' bouts) and their lines of bouts.csv.
struct UnitRows {
    std::vector<BoutRecord> rows;
    std::string lines;  // empty unless asked for
};

// Plays the shard's units on `pool` and hands each unit's rows to `sink` on the calling thread,
// in unit order, while the sweep plays: the outputs are the same for any number of threads,
// and at most a window of played units waits for the sink (a worker that would run further
// ahead of the oldest unplayed unit waits). `lines`: the workers also write each unit's
// bouts.csv lines. `progress` (if set) gets the units handed on so far, of the shard's.
void stream_sweep(const SweepParams& p, const BoutSetup& setup, SweepPool& pool,
                  const std::function<void(const UnitRows&)>& sink, bool lines = false,
                  const std::function<void(size_t, size_t)>& progress = {});
// The shard's rows at once (stream_sweep gathered), on `threads` threads or on `pool`'s.
std::vector<BoutRecord> run_sweep(const SweepParams& p, const BoutSetup& setup,
                                  const std::function<void(size_t, size_t)>& progress = {},
                                  SweepPool* pool = nullptr);

// ---- Files
std::string bouts_header();                 // with the line's end
std::string bout_line(const BoutRecord& r);  // one row of bouts.csv, with the line's end
std::string bouts_csv(const std::vector<BoutRecord>& rows);
// Parses one row of bouts.csv (without its end); false when it is malformed.
bool parse_bout_line(const std::string& line, BoutRecord& r);
// Parses bouts.csv text; false (with `error`) when it is not one this tool wrote.
bool parse_bouts_csv(const std::string& text, std::vector<BoutRecord>& rows, std::string& error);

struct PairStats {
    int32_t stage, fighter, opponent;
    int64_t bouts = 0, wins = 0, losses = 0;
    double win_rate = 0, ci_low = 0, ci_high = 0;
    double mean_player_score = 0, mean_cpu_score = 0, mean_steps = 0;
};

// A row kept for the bouts to watch: its index in bouts.csv and its record.
struct KeptRow {
    size_t row = 0;
    BoutRecord record;
    bool set = false;
};

// Everything a sweep's files and report tell about its rows, gathered one row at a time in
// row order with the rows themselves let go: a sweep and a merge feed it alike, so memory stays
// that of the pairs however many bouts a run has.
struct SweepTally {
    struct Pair {
        PairStats stats;       // sums until pairs() makes them means
        KeptRow first_win[2];  // the pair's first bout won by the player, by the CPU
    };
    size_t rows = 0;
    std::map<std::tuple<int32_t, int32_t, int32_t>, Pair> pairs_by;  // (stage, fighter, opponent)
    std::map<std::pair<int32_t, int32_t>, std::pair<int64_t, int64_t>> by_round;  // (stage, series_bout): wins, bouts
    std::array<std::array<std::array<int64_t, kOutcomes>, kTechniques>, 2> outcomes{};  // [player, cpu]
    std::array<std::array<int64_t, kTechniques>, 2> points{};
    std::map<int32_t, std::pair<int64_t, std::array<int64_t, kTechniques>>> opponent_mix;  // bouts, strikes
    std::map<int64_t, int64_t> length_bins;  // bin of kLengthBin steps: bouts
    KeptRow first_unfinished, longest, shortest;
    std::map<std::string, KeptRow> first_end;  // the first bout of each rare ending

    static constexpr int64_t kLengthBin = 300;  // 5 s
    static constexpr const char* kRareEnds[] = {"penalties", "judges", "wazaris", "ippons", "senshu"};

    void add(const BoutRecord& r);
    static SweepTally of(const std::vector<BoutRecord>& rows);
    std::vector<PairStats> pair_list() const;  // in (stage, fighter, opponent) order
};
std::vector<PairStats> pair_stats(const std::vector<BoutRecord>& rows);
// Cells joined by commas, with the line's end (no quoting: no cell of ours holds a comma).
std::string csv_line(const std::vector<std::string>& cells);
// pairs.csv's columns, and one pair's cells in their order (as the CSV and the report show them).
std::vector<std::string> pair_columns();
std::vector<std::string> pair_cells(const PairStats& s);
std::string pairs_csv(const std::vector<PairStats>& pairs);
bool parse_pairs_csv(const std::string& text, std::vector<PairStats>& pairs, std::string& error);
// Wilson score interval at 95 %.
void wilson(int64_t wins, int64_t n, double& lo, double& hi);

// The run description kept beside the outputs (for merge): key=value lines.
std::string run_text(const SweepParams& p, size_t units);
bool parse_run_text(const std::string& text, SweepParams& p, size_t& units, std::string& error);
// The parameters as the report shows them (no threads, no shard).
std::vector<std::pair<std::string, std::string>> shown_parameters(const SweepParams& p);

std::string stage_name(int32_t stage);
std::vector<std::string> split(const std::string& line, char sep);
// Fixed-point text with `digits` decimals, the same on every platform.
std::string fixed(double v, int digits);

// A run's documents, read, parsed and checked once by the loader each is for; paths "" for
// none. The setup points into `docs` and names the documents by their absolute paths.
struct Documents {
    Value timings, stats;
};
bool load_setup(const std::string& policy, const std::string& timings, const std::string& stats, Documents& docs,
                BoutSetup& setup, std::string& error);

// How many bouts the report lists with replay pages, unless told otherwise.
inline constexpr int kDefaultReplays = 6;

// Makes the output folder (if needed) and checks, before anything is played, that the
// outputs can be written there: `dir` is a folder (or can be made one) that takes new files,
// and each of `names` in it, where it exists already, a file that can be written (a folder
// where the name ends in '/').
bool prepare_out_dir(const std::string& dir, const std::vector<std::string>& names, std::string& error);
// What a sweep writes into its folder.
std::vector<std::string> sweep_outputs();

// Writes a sweep's folder as its rows come: bouts.csv row by row, then pairs.csv, report.html,
// the replay pages of up to `replays` bouts (played again with `setup`, in dir/replays) and
// run.txt last, from the tally. run.txt is removed first, so a folder without it is unfinished.
class SweepWriter {
public:
    bool open(const std::string& dir, std::string& error);
    void add(const BoutRecord& r, const std::string& line) {
        tally_.add(r);
        out_ << line;
    }
    void add(const UnitRows& u) {
        for (const BoutRecord& r : u.rows) tally_.add(r);
        out_ << u.lines;
    }
    bool finish(const SweepParams& p, size_t units, const BoutSetup& setup, int replays, std::string& error);

private:
    std::string dir_;
    std::ofstream out_;
    SweepTally tally_;
};

// A whole run's rows written at once through a SweepWriter.
bool write_outputs(const std::string& dir, const SweepParams& p, size_t units, const std::vector<BoutRecord>& rows,
                   const BoutSetup& setup, int replays, std::string& error);
// Reads the shards' run.txt, checks they are one complete run, then streams their bouts.csv
// into the merged outputs; the replay pages need the run's documents, read again from the
// paths the run was given.
bool merge(const std::vector<std::string>& dirs, const std::string& out, int replays, std::string& error);
// `given[k]`: how often shard k of given.size() was handed to a merge; false, naming them in
// sbatch --array's ranges, when one is missing or doubled.
bool shards_complete(const std::vector<int>& given, std::string& error);

bool read_file(const std::string& path, std::string& text);
bool write_file(const std::string& path, const std::string& text);

} // namespace Zelkor::Lab
