// Sweeps: the same outputs for any thread count and for shards merged; bouts re-run from their
// session scripts through zelkor-sim's runner give the recorded results; the files read back;
// the bouts the report lists, and their scripts and replay pages beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "replays.hpp"
#include "runner.hpp"
#include "sweep.hpp"
#include "lab_files.hpp"

namespace Zelkor::Lab {
namespace {

namespace fs = std::filesystem;

// Plays small sweeps, writes their outputs to scratch folders and checks them from several sides:
// split and merged runs against a whole one, recorded rows against their scripts re-run through
// the script runner, and the report's links against the files beside it. The helpers build the
// parameters, write a run, replay a script and pull the listed bouts out of a report. Much of it
// rests on one property, that a bout follows entirely from its setup, pair and seed. Seeds,
// statistics and replay picks are also tested on their own, without files.
fs::path temp_dir(const std::string& name) { return LabTest::fresh_dir("test-" + name); }
using LabTest::slurp;

// Opponents are set only for the arcade, stage -1, where they are the run's own choice. That gives
// 2 fighters * 4 opponents * 2 bouts = 16 units.
SweepParams small(int32_t stage, const std::string& policy) {
    SweepParams p;
    p.policy = policy;
    p.stage = stage;
    p.bouts = 2;
    p.seed = 20261224;
    p.fighters = {10, 8};
    if (stage < 0) p.opponents = {0, 11, 23, 37};
    return p;
}

void write_run(const SweepParams& p, const fs::path& dir, int replays = kDefaultReplays) {
    BoutSetup setup;
    setup.policy = p.policy;
    std::string error;
    ASSERT_TRUE(write_outputs(dir.string(), p, all_units(p).size(), run_sweep(p, setup), setup, replays, error))
        << error;
}

// Directory order is unspecified, so the names are sorted before two folders are compared. A run
// without a replays folder gives an empty list.
std::vector<std::string> replay_files(const fs::path& dir) {
    std::vector<std::string> names;
    if (fs::exists(dir / "replays"))
        for (const auto& e : fs::directory_iterator(dir / "replays")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Sweep, OutputsAreTheSameForAnyThreadsAndForMergedShards) {
    const struct {
        int32_t stage;
        const char* policy;
    } cases[] = {{-1, "skilled"}, {-1, "random"}, {2, "skilled"}, {6, "idle"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "stage " << c.stage << " " << c.policy);
        SweepParams p = small(c.stage, c.policy);
        // Each case asks for the same folder name, and fresh_dir empties it, so no file of an
        // earlier case can stand in for one that was not written.
        const fs::path root = temp_dir("threads");
        write_run(p, root / "one");
        p.threads = 5;
        write_run(p, root / "five");
        std::vector<std::string> shards;
        for (int i = 0; i < 3; ++i) {
            p.threads = 2;
            p.shard = i;
            p.shards = 3;
            write_run(p, root / ("shard" + std::to_string(i)));
            // The folders reach merge as shard 2, 1, 0, so it has to put the rows back in unit
            // order by itself to match the unsplit run byte for byte.
            shards.insert(shards.begin(), (root / ("shard" + std::to_string(i))).string());  // any order
        }
        std::string error;
        ASSERT_TRUE(merge(shards, (root / "merged").string(), kDefaultReplays, error)) << error;
        std::vector<std::string> files = {"bouts.csv", "pairs.csv", "report.html", "run.txt"};
        // The page names are compared first and their contents in the loop below. The check that
        // there are some keeps two empty lists from passing as equal.
        const std::vector<std::string> pages = replay_files(root / "one");
        EXPECT_FALSE(pages.empty());
        EXPECT_EQ(pages, replay_files(root / "five"));
        EXPECT_EQ(pages, replay_files(root / "merged"));
        for (const std::string& f : pages) files.push_back("replays/" + f);
        for (const std::string& file : files) {
            const std::string one = slurp(root / "one" / file);
            EXPECT_EQ(one, slurp(root / "five" / file)) << file;
            EXPECT_EQ(one, slurp(root / "merged" / file)) << file;
        }
        // A shard holds only its own block of the bouts.
        EXPECT_LT(slurp(root / "shard0" / "bouts.csv").size(), slurp(root / "one" / "bouts.csv").size());
    }
}

TEST(Sweep, MergeRefusesIncompleteOrMixedShards) {
    const fs::path root = temp_dir("merge");
    SweepParams p = small(-1, "idle");
    p.bouts = 1;
    p.shards = 5;
    std::vector<std::string> a;
    for (p.shard = 0; p.shard < p.shards; ++p.shard) {
        a.push_back((root / ("a" + std::to_string(p.shard))).string());
        write_run(p, a.back());
    }
    p.shard = 1;
    p.seed += 1;
    write_run(p, root / "b1");
    std::string error;
    // The refusal names the shards, in the form sbatch --array takes, so they can be run again.
    const struct {
        // Adjacent missing shards are joined into a range (1-4) and separate ones listed with
        // commas (1,3). Some sets have two faults, which fixes what is reported: with a[0], a[0],
        // a[3] shards are missing too, but the repeat is named, and with b1 the mix of runs is
        // named rather than the gaps.
        std::vector<std::string> dirs;
        const char* says;
    } cases[] = {
        {{a[0]}, "shards 1-4 of 5 are missing"},
        {{a[4], a[0], a[2]}, "shards 1,3 of 5 are missing"},
        {{a[0], a[1], a[2], a[3]}, "shard 4 of 5 is missing"},
        {{a[1], a[2], a[3], a[4]}, "shard 0 of 5 is missing"},
        {{a[0], a[1], a[1], a[2], a[3], a[4]}, "shard 1 of 5 is given twice"},
        {{a[0], a[0], a[3]}, "shard 0 of 5 is given twice"},
        {{a[0], (root / "b1").string()}, "not shards of one sweep"},
        {{a[0], (root / "nothing").string()}, "holds no sweep outputs"},
    };
    for (const auto& c : cases) {
        error.clear();
        EXPECT_FALSE(merge(c.dirs, (root / "out").string(), kDefaultReplays, error)) << c.says;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    EXPECT_TRUE(merge({a[3], a[1], a[0], a[4], a[2]}, (root / "out").string(), kDefaultReplays, error)) << error;
}

TEST(Sweep, MergeNamesMissingShardsBeforeReadingARow) {
    const fs::path root = temp_dir("merge-first");
    SweepParams p = small(-1, "idle");
    p.bouts = 1;
    p.shards = 3;
    write_run(p, root / "a0", 0);
    // A shard's rows are read only once the set is known complete.
    std::ofstream(root / "a0" / "bouts.csv", std::ios::app) << "not,a,row\n";
    std::string error;
    // The broken row is already in a0, so an error about missing shards shows that the set is
    // checked before the rows are parsed. Once the other two shards are written below, the same
    // row is what stops the merge.
    EXPECT_FALSE(merge({(root / "a0").string()}, (root / "out").string(), 0, error));
    EXPECT_NE(error.find("shards 1-2 of 3 are missing"), std::string::npos) << error;
    for (p.shard = 1; p.shard < 3; ++p.shard) write_run(p, root / ("a" + std::to_string(p.shard)), 0);
    std::vector<std::string> all = {(root / "a0").string(), (root / "a1").string(), (root / "a2").string()};
    EXPECT_FALSE(merge(all, (root / "out").string(), 0, error));
    EXPECT_NE(error.find("bouts.csv line"), std::string::npos) << error;
    // The output would overwrite one of the inputs, so this must be refused however complete the
    // set is.
    EXPECT_FALSE(merge(all, all[1], 0, error)) << "merged into one of its own shards";
    EXPECT_NE(error.find("is one of the shards' folders"), std::string::npos) << error;
}

TEST(Sweep, TheOutputFolderIsCheckedBeforeAnythingIsWritten) {
    const fs::path root = temp_dir("out-dir");
    std::ofstream(root / "a-file") << "x";
    fs::create_directories(root / "replays-a-file");
    std::ofstream(root / "replays-a-file" / "replays") << "x";
    fs::create_directories(root / "csv-a-folder" / "bouts.csv");
    const struct {
        fs::path dir;
        const char* says;  // "" when it is fine
    } cases[] = {
        {root / "new" / "deeper", ""},
        {root / "a-file", "is a file, not a folder"},
        {root / "a-file" / "below", "cannot make the folder"},
        {root / "replays-a-file", "is a file where the outputs need a folder"},
        {root / "csv-a-folder", "is a folder where the outputs need a file"},
    };
    for (const auto& c : cases) {
        std::string error;
        // The case without a message is the one that must succeed; the others must fail and say
        // why.
        EXPECT_EQ(prepare_out_dir(c.dir.string(), sweep_outputs(), error), *c.says == 0) << c.dir;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    EXPECT_TRUE(fs::is_directory(root / "new" / "deeper"));
    EXPECT_TRUE(fs::is_empty(root / "new" / "deeper")) << "the probe file is left behind";
}

TEST(Sweep, EachBoutsSeedFollowsFromRunSeedPairAndIndex) {
    const SweepParams p = small(-1, "idle");
    const std::vector<Unit> units = all_units(p);
    ASSERT_EQ(units.size(), 2u * 4u * 2u);
    for (const Unit& u : units) EXPECT_EQ(u.seed, bout_seed(p.seed, -1, u.fighter, u.opponent, u.index));
    // Other pairs, indices or run seeds give other seeds.
    EXPECT_NE(bout_seed(1, -1, 10, 0, 0), bout_seed(1, -1, 10, 0, 1));
    EXPECT_NE(bout_seed(1, -1, 10, 0, 0), bout_seed(1, -1, 10, 11, 0));
    EXPECT_NE(bout_seed(1, -1, 10, 0, 0), bout_seed(2, -1, 10, 0, 0));
    // In a campaign the opponent is not part of the pair, so -1 stands in its place and the stage
    // number alone has to change the seed.
    EXPECT_NE(bout_seed(1, 3, 10, -1, 0), bout_seed(1, 4, 10, -1, 0));
    // Shards cover the units once, in order, whatever the split.
    for (int n : {1, 2, 3, 7, 40}) {
        size_t next = 0;
        for (int i = 0; i < n; ++i) {
            // Each range is half open and starts where the one before ended, which rules out gaps
            // and overlaps. With 16 units, 40 shards means more shards than units, so empty ranges
            // with a == b have to be accepted too.
            const auto [a, b] = shard_range(units.size(), i, n);
            EXPECT_EQ(a, next);
            next = b;
        }
        EXPECT_EQ(next, units.size());
    }
}

// The final snapshot printed by zelkor-sim for a script.
nlohmann::json replay(const std::string& script) {
    std::istringstream in(script);
    std::ostringstream out, err;
    EXPECT_EQ(Cli::run_script(in, "", out, err), 0) << err.str();
    // The runner prints one JSON snapshot per line. Each line read overwrites the last, so the
    // final one remains, and a script that printed nothing makes the parse throw.
    std::string last, line;
    std::istringstream lines(out.str());
    while (std::getline(lines, line)) last = line;
    return nlohmann::json::parse(last);
}

// Runs the script in a fresh session and compares its final snapshot with the recorded row. The
// opponent check matters most for campaign bouts: they are replayed from fighter, stage and seed
// alone, so a matching id shows that the same opponent came up again.
void expect_replays(const BoutRecord& r, const std::string& script) {
    SCOPED_TRACE(testing::Message() << "stage " << r.stage << " fighter " << r.fighter << " opponent " << r.opponent
                                    << " seed " << r.bout_seed << " bout " << r.series_bout);
    const nlohmann::json s = replay(script);
    EXPECT_EQ(s["winner"].get<int64_t>(), r.winner);
    EXPECT_EQ(s["player"]["score"].get<int64_t>(), r.player_score);
    EXPECT_EQ(s["cpu"]["score"].get<int64_t>(), r.cpu_score);
    EXPECT_EQ(s["cpu"]["id"].get<int64_t>(), r.opponent);
    EXPECT_EQ(s["tick"].get<int64_t>(), r.steps);  // the tick restarts with every bout
    EXPECT_EQ(s["player"]["warnings"].get<int64_t>(), r.player_warnings);
}

TEST(Sweep, BoutsRerunFromTheirScriptsThroughZelkorSimGiveTheRecordedResults) {
    for (const char* policy : {"skilled", "random", "idle"}) {
        SCOPED_TRACE(policy);
        BoutSetup setup;
        setup.policy = policy;
        // Arcade rows: every third bout of a sweep.
        SweepParams p = small(-1, policy);
        const std::vector<BoutRecord> rows = run_sweep(p, setup);
        // The sweep has 16 rows, so this replays rows 0, 3, 6, 9, 12 and 15.
        for (size_t i = 0; i < rows.size(); i += 3) {
            ScriptLog log;
            const BoutRecord& r = rows[i];
            BoutRunner::arcade(setup, r.fighter, r.opponent, static_cast<int32_t>(r.bout_seed), &log);
            expect_replays(r, log.text());
        }
        // Campaign rows: every bout of a tournament series and a sensei challenge.
        for (int32_t stage : {1, 6}) {
            SweepParams q = small(stage, policy);
            q.fighters = {12};
            q.bouts = 1;
            const std::vector<BoutRecord> series = run_sweep(q, setup);
            ASSERT_FALSE(series.empty());
            for (const BoutRecord& r : series) {
                ScriptLog log;
                // The script for a later bout also holds the bouts of the series before it, since
                // they lead up to it. The final snapshot still belongs to this bout, and its tick
                // can be compared with r.steps because ticks restart with each bout.
                BoutRunner::series(setup, r.fighter, stage, static_cast<int32_t>(r.bout_seed), r.series_bout, &log);
                expect_replays(r, log.text());
            }
        }
    }
}

TEST(Sweep, SenseisStrikesOnAnIdlePlayerRarelyMiss) {
    // Every choosable fighter, 5 series each: at least ten bouts of the challenge.
    SweepParams p;
    p.policy = "idle";
    p.stage = 6;
    p.bouts = 5;
    p.seed = 3;
    p.threads = 4;
    BoutSetup setup;
    const std::vector<BoutRecord> rows = run_sweep(p, setup);
    ASSERT_GE(rows.size(), 20u);
    int64_t strikes = 0, missed = 0;
    for (const BoutRecord& r : rows)
        for (const auto& t : r.cpu.strikes) {
            for (int64_t v : t) strikes += v;
            // Column 0 of a technique's outcomes counts the misses; the other columns are strikes
            // that reached the player or were stopped. The limit is strict: of 101 strikes, 10 may
            // miss but 11 may not.
            missed += t[0];
        }
    ASSERT_GT(strikes, 100);
    EXPECT_LT(static_cast<double>(missed), 0.1 * static_cast<double>(strikes)) << missed << " of " << strikes;
    // The Sensei wins every bout against a player who never acts.
    for (const BoutRecord& r : rows) EXPECT_EQ(r.winner, 2);
}

TEST(Sweep, BoutsCsvReadsBackAndRefusesOtherText) {
    SweepParams p = small(3, "skilled");
    BoutSetup setup;
    const std::vector<BoutRecord> rows = run_sweep(p, setup);
    const std::string csv = bouts_csv(rows);
    std::vector<BoutRecord> back;
    std::string error;
    ASSERT_TRUE(parse_bouts_csv(csv, back, error)) << error;
    // Comparing the text written again covers each column at once, without listing the record's
    // fields here.
    EXPECT_EQ(bouts_csv(back), csv);
    EXPECT_EQ(pairs_csv(pair_stats(back)), pairs_csv(pair_stats(rows)));
    // The leading columns, as documented.
    EXPECT_EQ(csv.substr(0, 68), "stage,fighter,opponent,bout_seed,winner,player_score,cpu_score,steps");
    // Three kinds of bad text: a wrong header, a row with too few fields, and a full row with an
    // impossible stage. For the last one, the position of the newline plus 2 skips the first
    // character of the first row, its stage 3, and a 9 is put there instead.
    for (const std::string& bad : {std::string("x\n"), csv.substr(0, csv.find('\n') + 1) + "3,10,1\n",
                                  csv.substr(0, csv.find('\n') + 1) + "9" + csv.substr(csv.find('\n') + 2)}) {
        std::vector<BoutRecord> r;
        EXPECT_FALSE(parse_bouts_csv(bad, r, error));
    }
}

TEST(Sweep, WinRateIntervalIsWilsons) {
    const struct {
        int64_t wins, n;
        double lo, hi;
    } cases[] = {{0, 10, 0.0, 0.2775}, {5, 10, 0.2366, 0.7634}, {10, 10, 0.7225, 1.0}, {1, 1, 0.2065, 1.0},
                 {50, 100, 0.4038, 0.5962}};
    for (const auto& c : cases) {
        double lo, hi;
        // This is the 95 % interval, with z squared = 3.8415. For 0 of 10 the upper end is 3.8415
        // / (10 + 3.8415) = 0.2775, and for 1 of 1 the lower end is 1 / (1 + 3.8415) = 0.2065. The
        // ends stay within 0 and 1 even when all or none are won.
        wilson(c.wins, c.n, lo, hi);
        EXPECT_NEAR(lo, c.lo, 5e-5) << c.wins << "/" << c.n;
        EXPECT_NEAR(hi, c.hi, 5e-5) << c.wins << "/" << c.n;
    }
}

// The fighter is fixed, so the opponent alone decides which pair a row belongs to.
BoutRecord row(int32_t opponent, int64_t winner, int64_t steps, const char* end) {
    BoutRecord r;
    r.fighter = 10;
    r.opponent = opponent;
    r.winner = winner;
    r.steps = steps;
    r.end = end;
    return r;
}

TEST(Replays, PicksFollowTheirOrderAndNeverRepeatABout) {
    const std::vector<BoutRecord> rows = {
        row(1, 1, 500, "lead"),     row(1, 1, 600, "lead"),  row(2, 2, 1800, "time"),
        row(2, 1, 700, "penalties"), row(3, 2, 300, "lead"), row(3, 2, 900, "judges"),
        row(4, 0, 36000, "unfinished"),
    };
    const SweepTally tally = SweepTally::of(rows);
    // The unfinished bout is also the longest; the hardest pair's CPU win is the shortest bout;
    // the only upset is in the even pair, the least lopsided.
    const struct {
        // A smaller n takes a prefix of the same order. With 10 asked for, only six come back: row
        // 6 is unfinished, 4 is the shortest, 0 is from the pair the player won outright, 3 and 5
        // have their own kinds of ending, and 2 is the upset. Row 1 fits no reason that is still
        // open, so the list is not padded with it.
        int n;
        std::vector<size_t> rows;
    } cases[] = {{0, {}}, {3, {6, 4, 0}}, {10, {6, 4, 0, 3, 5, 2}}};
    for (const auto& c : cases) {
        std::vector<size_t> got;
        for (const ReplayPick& p : pick_replays(tally, c.n)) got.push_back(p.row);
        EXPECT_EQ(got, c.rows) << "n " << c.n;
    }
    const std::vector<ReplayPick> all = pick_replays(tally, 10);
    const std::vector<std::string> why = {"unfinished", "shortest bout", "easiest pair for the player (player wins 100 %)",
                                          "decided on penalties", "decided on judges", "upset in a lopsided pair"};
    // Only the start of each reason is compared, as rfind from position 0 can match nowhere else;
    // details may follow it.
    for (size_t i = 0; i < why.size(); ++i) EXPECT_EQ(all[i].why.rfind(why[i], 0), 0u) << all[i].why;
    EXPECT_TRUE(pick_replays(SweepTally{}, 6).empty());
}

// Every bout the report lists, with the link's step and the script file beside it.
struct Listed {
    // Counts from 0 as an index into the sweep's rows, while the names of the replay files count
    // from 1.
    size_t row;
    int64_t first_step;
};
std::vector<Listed> listed(const std::string& report) {
    std::vector<Listed> out;
    const std::string page = "<a href=\"replays/bout-";
    for (size_t at = report.find(page); at != std::string::npos; at = report.find(page, at + 1)) {
        size_t end = 0;
        const std::string rest = report.substr(at + page.size());
        // stoul stops at the first character that is not a digit and leaves its position in end.
        // The text expected there, up to the equals sign, is 11 characters long, so the step
        // number starts at end + 11.
        const size_t row = std::stoul(rest, &end);
        EXPECT_EQ(rest.substr(end, 11), ".html#step=") << "a link to the page comes first";
        const int64_t step = std::stoll(rest.substr(end + 11));
        const std::string script = "\">watch</a> <a href=\"replays/bout-" + std::to_string(row) + ".txt\">";
        // The first quote in rest closes the page link's address, so the script link has to follow
        // at once and carry the same row number.
        EXPECT_EQ(rest.substr(rest.find('"'), script.size()), script) << "then the script's";
        out.push_back({row - 1, step});
        // Jumps to the end of the table row, so a bout is listed once however many links its row
        // holds.
        at = report.find("</tr>", at);
    }
    return out;
}

TEST(Replays, EachListedBoutsScriptIsItsBoutScriptAndPlaysItsResult) {
    SweepParams p = small(2, "skilled");
    p.timings = ZELKOR_SOURCE_DIR "/examples/timings.json";
    p.stats = ZELKOR_SOURCE_DIR "/examples/bout_stats.json";
    Documents docs;
    BoutSetup setup;
    std::string error;
    ASSERT_TRUE(load_setup(p.policy, p.timings, p.stats, docs, setup, error)) << error;
    const fs::path dir = temp_dir("replays-campaign");
    const std::vector<BoutRecord> rows = run_sweep(p, setup);
    ASSERT_TRUE(write_outputs(dir.string(), p, all_units(p).size(), rows, setup, 6, error)) << error;

    const std::vector<Listed> bouts = listed(slurp(dir / "report.html"));
    ASSERT_GE(bouts.size(), 4u);
    bool after_earlier_bouts = false;
    for (const Listed& b : bouts) {
        const BoutRecord& r = rows[b.row];
        SCOPED_TRACE(testing::Message() << "row " << b.row + 1);
        const std::string script = slurp(dir / "replays" / (replay_name(b.row) + ".txt"));
        // What `bout --script` prints for the row.
        ScriptLog log;
        BoutRunner::series(setup, r.fighter, r.stage, static_cast<int32_t>(r.bout_seed), r.series_bout, &log);
        EXPECT_EQ(script, log.text());
        EXPECT_NE(script.find("load_timings " + fs::absolute(p.timings).string()), std::string::npos);
        // Its last snapshot is the row's result, and the link opens at the bout's first step.
        std::istringstream in(script);
        std::ostringstream out, err;
        ASSERT_EQ(Cli::run_script(in, "", out, err), 0) << err.str();
        const std::string text = out.str();
        // The output ends in a newline, so the search starts one character before it to find the
        // start of the last line. In "a\\nb\\n", of length 4, it starts at 2, finds the newline at
        // 1 and takes the text from 2 on.
        const auto s = nlohmann::json::parse(text.substr(text.rfind('\n', text.size() - 2) + 1));
        EXPECT_EQ(s["winner"].get<int64_t>(), r.winner);
        EXPECT_EQ(s["player"]["score"].get<int64_t>(), r.player_score);
        EXPECT_EQ(s["cpu"]["score"].get<int64_t>(), r.cpu_score);
        EXPECT_EQ(s["tick"].get<int64_t>(), r.steps);
        int64_t steps = 0;
        std::istringstream lines(script);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("step", 0) == 0) steps += line == "step" ? 1 : std::stoll(line.substr(5));
        // The script's step lines are added up, a bare "step" counting as one. If they come to 900
        // and the bout itself took 400, the bouts before it took 500 and the link must open at
        // step 501.
        EXPECT_EQ(b.first_step, steps - r.steps + 1);
        // For a first bout the formula above gives 1, so at least one later bout must be listed
        // for it to be put to the test.
        after_earlier_bouts |= r.series_bout > 0 && b.first_step > 1;
        EXPECT_GT(fs::file_size(dir / "replays" / (replay_name(b.row) + ".html")), 10000u);
    }
    EXPECT_TRUE(after_earlier_bouts) << "no listed bout follows earlier bouts of its series";
}

TEST(Replays, MergeReadsTheRunsDocumentsAgainOrWritesNoPages) {
    const fs::path root = temp_dir("replays-merge");
    // The run uses a copy of the document because the test deletes it later on.
    fs::copy_file(ZELKOR_SOURCE_DIR "/examples/timings.json", root / "timings.json");
    SweepParams p = small(-1, "skilled");
    p.bouts = 1;
    p.fighters = {11};
    p.opponents = {2, 5};
    p.timings = (root / "timings.json").string();
    p.shards = 2;
    Documents docs;
    BoutSetup setup;
    std::string error;
    ASSERT_TRUE(load_setup(p.policy, p.timings, "", docs, setup, error)) << error;
    std::vector<std::string> shards;
    for (int i = 0; i < 2; ++i) {
        p.shard = i;
        shards.push_back((root / ("s" + std::to_string(i))).string());
        ASSERT_TRUE(write_outputs(shards.back(), p, all_units(p).size(), run_sweep(p, setup), setup, 6, error)) << error;
    }
    ASSERT_TRUE(merge(shards, (root / "out").string(), 6, error)) << error;
    EXPECT_EQ(listed(slurp(root / "out" / "report.html")).size(), 2u);  // both bouts of the run

    fs::remove(root / "timings.json");
    // Making replay pages means playing the listed bouts again, which needs the timing document
    // the run names. With it gone the merge has to fail, and the message points to the option that
    // does without pages.
    EXPECT_FALSE(merge(shards, (root / "out").string(), 6, error));
    EXPECT_NE(error.find("cannot read the timing document"), std::string::npos) << error;
    EXPECT_NE(error.find("--replays 0"), std::string::npos) << error;
    // Without pages the documents are not needed, and the pages of an earlier write go.
    ASSERT_TRUE(merge(shards, (root / "out").string(), 0, error)) << error;
    // The first merge into this folder wrote pages, so this shows that they are removed and not
    // left beside a report that no longer links to them.
    EXPECT_FALSE(fs::exists(root / "out" / "replays"));
    EXPECT_EQ(slurp(root / "out" / "report.html").find("id=\"replays\""), std::string::npos);
}

} // namespace
} // namespace Zelkor::Lab
