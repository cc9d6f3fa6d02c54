#pragma once
// The replay page: while a script runs, the shown state of the session is recorded after
// every single step (columns of run-length coded deltas, texts by number, the art frames
// that were drawn) together with the event records; the page then plays it back. The page
// only displays what was recorded: nothing of the rules is worked out in the browser.
#include <array>
#include <cstdint>
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runner.hpp"

namespace Zelkor::Cli {

// Text made safe inside an HTML or XML element or a double-quoted attribute.
std::string html_escaped(std::string_view s);

// One column of integers, one value per recorded step, as text: comma-separated runs,
// "d" for one step that adds d to the previous value (0 before the first), "d*n" for n
// steps that add d each.
class DeltaColumn {
public:
    void push(int64_t v);
    // The text, the last run included; the column stays usable.
    std::string text() const;
    uint64_t size() const { return size_; }

private:
    static void append_run(std::string& out, int64_t delta, uint64_t count);
    std::string done_;
    int64_t prev_ = 0;
    int64_t delta_ = 0;
    uint64_t run_ = 0;
    uint64_t size_ = 0;
};

class ReplayRecorder final : public SessionObserver {
public:
    // The page is named after the script's file name; an empty path is standard input.
    explicit ReplayRecorder(const std::string& script_path);

    void started(const GameSession& session) override;
    void after_step(const GameSession& session) override;
    void after_call(const GameSession& session, const Call& call) override;

    // Number of steps recorded; the page shows steps 0 (the fresh session) to this.
    uint64_t steps() const { return steps_; }
    // The recorded state as the page's JSON document.
    std::string data_json() const;
    // The whole self-contained page.
    void write_page(std::ostream& out) const;
    // Writes the page to a file; on failure says so on `err` and returns false.
    bool write_page_file(const std::string& path, std::ostream& err) const;

private:
    void record_state(const GameSession& session);
    void record_events(const GameSession& session, uint64_t at);
    void note_running(const GameSession& session);
    int64_t text_index(const std::string& text);
    int64_t art_index(int32_t variant, int32_t action, int32_t frame);

    std::string title_;
    uint64_t steps_ = 0;
    std::vector<std::string> names_;  // column names, in column order
    std::vector<DeltaColumn> columns_;
    std::vector<std::string> texts_;
    std::map<std::string, int64_t> text_ids_;
    std::vector<std::array<int32_t, 3>> art_;
    std::map<std::array<int32_t, 3>, int64_t> art_ids_;
    // Each record's step and the rest of its JSON array, from the kind on.
    std::vector<std::pair<uint64_t, std::string>> events_;
    std::size_t events_seen_ = 0;  // queue entries of the session already recorded
    std::vector<std::string> fighter_names_;

    // Each side's technique as it stood before the step, to tell who struck with what.
    struct Running {
        bool pending = false;  // running, its contact window not yet decided
        int32_t technique = -1;
        double elapsed = 0.0;
    };
    std::array<Running, 2> running_{};  // player, cpu
    std::array<int32_t, 2> struck_{-1, -1};  // this step's strikers' techniques, -1 none
    // Steps where a bout begins (play starts after a set-up, a break between bouts or a new session).
    std::vector<uint64_t> bout_starts_;
    bool was_live_ = false;
    uint64_t last_tick_ = 0;
};

// Runs a script as zelkor-sim does and writes its replay page to page_path, named after
// script_path (empty: standard input). Returns run_script's status, or 2 when the page
// cannot be written (said on `err`).
int run_script_with_page(std::istream& in, const std::string& script_path, const std::string& base_dir,
                         const std::string& page_path, std::ostream& out, std::ostream& err,
                         JsonNumbers numbers = JsonNumbers::Floats);

} // namespace Zelkor::Cli
