// Every checked-in corpus and regression input, and the project's own JSON documents, run
// through the fuzz cases once; a broken property fails the test that replays it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "check.hpp"
#include "loader_cases.hpp"
#include "restore_case.hpp"
#include "session_case.hpp"

namespace fs = std::filesystem;

namespace {

// A type of its own, so that replay() catches broken properties only and any other exception still
// ends the test.
struct Broken : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throwing leaves the running case at once, so one broken input does not stop the files after it.
void throw_broken(const std::string& what) { throw Broken(what); }

std::vector<uint8_t> read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // A file that cannot be opened yields no bytes and is replayed as empty input.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Regular files directly in these folders.
std::vector<fs::path> files_in(const std::vector<fs::path>& dirs, const std::string& ext = "") {
    std::vector<fs::path> out;
    for (const fs::path& d : dirs) {
        // A target need not have both folders; a missing one adds nothing.
        if (!fs::is_directory(d)) continue;
        for (const auto& e : fs::directory_iterator(d)) {
            if (e.is_regular_file() && (ext.empty() || e.path().extension() == ext)) out.push_back(e.path());
        }
    }
    // Directory order is unspecified, so sorting keeps the replay order the same between runs.
    std::sort(out.begin(), out.end());
    return out;
}

using Case = void (*)(const uint8_t*, size_t);

// The minimum count stops a test from passing on nothing when a folder is moved or empty. It is
// not fatal, so the files that were found still run.
void replay(Case run, const std::vector<fs::path>& files, size_t at_least) {
    Zelkor::fuzz::set_failure_handler(&throw_broken);
    EXPECT_GE(files.size(), at_least);
    for (const fs::path& p : files) {
        SCOPED_TRACE(p.string());
        const std::vector<uint8_t> bytes = read_bytes(p);
        try {
            // For an empty file the pointer may be null with size 0, which each case has to
            // accept.
            run(bytes.data(), bytes.size());
        } catch (const Broken& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

const fs::path kRoot = ZELKOR_SOURCE_DIR;

std::vector<fs::path> inputs(const std::string& target) {
    return files_in({kRoot / "tests/fuzz/corpus" / target, kRoot / "tests/fuzz/regressions" / target});
}

std::vector<fs::path> project_documents() {
    // The search does not descend, so the nested folder is named as well.
    return files_in({kRoot / "examples", kRoot / "examples/docs/documents"}, ".json");
}

} // namespace

TEST(Replay, TimingDocumentsKeepTheirProperties) {
    auto files = inputs("load_timings");
    auto docs = project_documents();
    // Every project document goes in, whatever its kind, so the loader also meets JSON meant for
    // others.
    files.insert(files.end(), docs.begin(), docs.end());
    replay(&Zelkor::fuzz::run_timings_case, files, 10);
}

TEST(Replay, StatisticsResponsesKeepTheirProperties) {
    auto files = inputs("stage_bout_stats");
    auto docs = project_documents();
    files.insert(files.end(), docs.begin(), docs.end());
    replay(&Zelkor::fuzz::run_stats_case, files, 10);
}

TEST(Replay, SessionCallSequencesKeepTheBoutsInvariants) {
    replay(&Zelkor::fuzz::run_session_case, inputs("session"), 1);
}

TEST(Replay, RestoredStatesAreRefusedWholeOrPlayOn) {
    replay(&Zelkor::fuzz::run_restore_case, inputs("restore_state"), 1);
}
