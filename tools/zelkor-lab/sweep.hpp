#pragma once
// Sweeps: many lab bouts over the pairs a stage allows, run on threads and in shards, with
// outputs that depend only on the run's parameters (never on threads or shards).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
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
    // thread idles while units are left), and returns when all are done. `progress` (if
    // set) is called from the calling thread with the units done so far.
    void run(size_t count, const std::function<void(size_t)>& work,
             const std::function<void(size_t, size_t)>& progress = {});

private:
    void serve();

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    uint64_t generation_ = 0;  // one a run
    bool stop_ = false;
    const std::function<void(size_t)>* work_ = nullptr;
    size_t count_ = 0;
    int busy_ = 0;  // workers still in the current run
    std::atomic<size_t> next_{0}, done_{0};
};

// Plays the shard's units on `threads` threads (or on `pool`'s); rows in unit order, each
// written to its unit's place, so the rows are the same for any number of threads.
// `progress` (if set) is called from the calling thread with the units done so far.
std::vector<BoutRecord> run_sweep(const SweepParams& p, const BoutSetup& setup,
                                  const std::function<void(size_t, size_t)>& progress = {},
                                  SweepPool* pool = nullptr);

// ---- Files
std::string bouts_csv(const std::vector<BoutRecord>& rows);
// Parses bouts.csv text; false (with `error`) when it is not one this tool wrote.
bool parse_bouts_csv(const std::string& text, std::vector<BoutRecord>& rows, std::string& error);

struct PairStats {
    int32_t stage, fighter, opponent;
    int64_t bouts = 0, wins = 0, losses = 0;
    double win_rate = 0, ci_low = 0, ci_high = 0;
    double mean_player_score = 0, mean_cpu_score = 0, mean_steps = 0;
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

// Writes bouts.csv, pairs.csv, report.html and run.txt into dir (created if needed), and the
// replay pages of up to `replays` bouts, played again with `setup`, in dir/replays.
bool write_outputs(const std::string& dir, const SweepParams& p, size_t units, const std::vector<BoutRecord>& rows,
                   const BoutSetup& setup, int replays, std::string& error);
// Reads the shards' folders, checks they are one complete run, writes the merged outputs; the
// replay pages need the run's documents, read again from the paths the run was given.
bool merge(const std::vector<std::string>& dirs, const std::string& out, int replays, std::string& error);
// `given[k]`: how often shard k of given.size() was handed to a merge; false, naming them in
// sbatch --array's ranges, when one is missing or doubled.
bool shards_complete(const std::vector<int>& given, std::string& error);

bool read_file(const std::string& path, std::string& text);
bool write_file(const std::string& path, const std::string& text);

} // namespace Zelkor::Lab
