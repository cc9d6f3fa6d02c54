/*
 * Records a session as compact columns and writes them into an HTML page. For each state the
 * session's snapshot is streamed into a capture object that keeps chosen fields in a fixed row;
 * the row is then appended to delta-coded columns, with texts and art frames replaced by table
 * indices. Events are kept apart, each tagged with the step it shows with. Column names and pushed
 * values are matched by position alone, so the constructor and record_state must go through the
 * fields in the same order.
 */
#include "replay.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <utility>

#include "data/art.hpp"
#include "data/writer.hpp"
#include "json_writer.hpp"
#include "sim/match.hpp"

namespace Zelkor::Cli {
namespace {

// How a snapshot value becomes a column integer. Floats are kept to the precision the page
// shows or draws with, rounded half up; texts become indices into the page's text list.
enum class Conv : uint8_t { Int, Bool, Tenths, Hundredths, Thousandths, Text, IntText };

// Ties one snapshot key to a slot of the captured row. A null column means the value is captured
// but gets no column of its own.
struct Field {
    const char* key;     // the snapshot key
    const char* column;  // the page's column name
    Conv conv;
};

// The position in this table is both the slot in the row and the place among the columns, so a new
// entry shifts everything after it in both.
constexpr Field kTopFields[] = {
    {"tick", "tick", Conv::Int},
    {"phase", "phase", Conv::Int},
    {"remaining", "remaining", Conv::Tenths},
    {"announcement", "announcement", Conv::Text},
    {"cue", "cue", Conv::Text},
    {"winner", "winner", Conv::Int},
    {"referee_hold", "hold", Conv::Bool},
    {"signal_points", "signal_points", Conv::Int},
    {"signal_aka", "signal_aka", Conv::Bool},
    {"senshu", "senshu", Conv::Int},
    {"senshu_shown", "senshu_shown", Conv::Bool},
    {"senshu_lost", "senshu_lost", Conv::Bool},
    {"ato_shibaraku", "ato_shibaraku", Conv::Bool},
    {"arcade", "arcade", Conv::Bool},
    {"campaign_level", "stage", Conv::Int},
    {"round", "round", Conv::Int},
    // Carried run scores are 64-bit: as text they reach the page exactly.
    {"run_score", "run_score", Conv::IntText},
    {"player_round_wins", "player_round_wins", Conv::Int},
    {"sensei_round_wins", "sensei_round_wins", Conv::Int},
};

// Used twice, for the player and then for the cpu. The three art entries must stay adjacent and in
// this order, because record_state reads them as slot, slot + 1 and slot + 2.
constexpr Field kFighterFields[] = {
    {"id", "id", Conv::Int},
    {"x", "x", Conv::Hundredths},
    {"score", "score", Conv::Int},
    {"ippons", "ippons", Conv::Int},
    {"wazaris", "wazaris", Conv::Int},
    {"warnings", "warnings", Conv::Int},
    {"stamina", "stamina", Conv::Thousandths},
    {"down", "down", Conv::Hundredths},
    {"guard", "guard", Conv::Int},
    {"active", "active", Conv::Bool},
    {"aka", "aka", Conv::Bool},
    {"art_variant", nullptr, Conv::Int},
    {"art_action", nullptr, Conv::Int},
    {"art_frame", nullptr, Conv::Int},
    {"body_scale", "scale", Conv::Thousandths},
};

constexpr int kTop = static_cast<int>(std::size(kTopFields));
constexpr int kPerFighter = static_cast<int>(std::size(kFighterFields));
// Row layout: the top fields, three more of the whole bout, then each fighter's fields.
constexpr int kPending = kTop;      // rulings the referee has not published
constexpr int kJudges = kTop + 1;   // the judges' flags, as one text
constexpr int kReferee = kTop + 2;  // recorded-referee mode
constexpr int kFighterBase = kTop + 3;
// With 19 top fields and 15 per fighter, the player starts at slot 22, the cpu at slot 37, and the
// row has 52 slots.
constexpr int kRowSize = kFighterBase + 2 * kPerFighter;
// A position in kFighterFields written as a number: a field added or removed before art_variant
// must change it too.
constexpr int kArtVariantField = 11;  // art_variant, art_action, art_frame follow in order

// Rounds v * k half up: with k = 10, 1.25 gives 13 and -1.25 gives -12. Values that are not finite
// become 0. The limit of 9e15 lies below 2^53, where a double still holds each whole number
// exactly, and it keeps the cast within int64_t.
int64_t scaled(double v, double k) {
    if (!std::isfinite(v)) return 0;
    const double r = std::floor(v * k + 0.5);
    if (r > 9.0e15) return 9'000'000'000'000'000;
    if (r < -9.0e15) return -9'000'000'000'000'000;
    return static_cast<int64_t>(r);
}

// Reads one snapshot as it is written, keeping the fields the page shows.
class SnapshotCapture final : public ValueWriter {
public:
    std::array<int64_t, kRowSize> row{};
    std::array<std::string, kRowSize> text{};
    int64_t pending = 0;
    std::string judges;

    // Depth 1 is the snapshot's own dict, depth 2 a container under one of its keys, and depth 3
    // an element of such a container. The last top-level key decides which section a container at
    // depth 2 opens.
    void begin_dict() override {
        ++depth_;
        if (depth_ == 2 && section_ == Section::Top) {
            if (std::strcmp(top_key_, "player") == 0) section_ = Section::Player;
            else if (std::strcmp(top_key_, "cpu") == 0) section_ = Section::Cpu;
            else section_ = Section::Other;
        } else if (depth_ == 3 && section_ == Section::Rulings) {
            ++pending;
        } else if (depth_ == 3 && section_ == Section::Judges) {
            judge_aka_ = false;
            judge_points_ = 0;
        }
        // The container itself is the value of the last key, so numbers inside it must not land in
        // that key's slot.
        slot_ = -1;
    }
    void begin_array() override {
        ++depth_;
        if (depth_ == 2 && section_ == Section::Top) {
            if (std::strcmp(top_key_, "rulings") == 0) section_ = Section::Rulings;
            else if (std::strcmp(top_key_, "judge_signals") == 0) section_ = Section::Judges;
            else section_ = Section::Other;
        }
        slot_ = -1;
    }
    void end() override {
        // Tested before the depth drops, while the judge's own dict is still the one being closed.
        // Two judges give a text such as "Aka 2, Ao 1".
        if (depth_ == 3 && section_ == Section::Judges) {
            if (!judges.empty()) judges += ", ";
            judges += judge_aka_ ? "Aka " : "Ao ";
            judges += std::to_string(judge_points_);
        }
        --depth_;
        if (depth_ <= 1) section_ = Section::Top;
        slot_ = -1;
    }
    // Chooses where the next value goes. The slot stays -1 for keys the tables do not list and for
    // depths that are not captured, and store_number and value_string then drop the value.
    void key(const char* literal) override {
        slot_ = -1;
        judge_key_ = nullptr;
        if (depth_ == 1) {
            top_key_ = literal;
            slot_ = find(top_cache_, kTopFields, literal);
        } else if (depth_ == 2 && (section_ == Section::Player || section_ == Section::Cpu)) {
            const int f = find(fighter_cache_, kFighterFields, literal);
            if (f >= 0)
                slot_ = kFighterBase + (section_ == Section::Cpu ? kPerFighter : 0) + f;
        } else if (depth_ == 3 && section_ == Section::Judges) {
            judge_key_ = literal;
        }
    }
    void value_int(int64_t v) override {
        if (judge_key_ && std::strcmp(judge_key_, "points") == 0) judge_points_ = v;
        // Both forms are passed on: the integer keeps all 64 bits for Int and IntText, while the
        // double feeds the scaled conversions, so a whole 30 in a Tenths field still becomes 300.
        store_number(static_cast<double>(v), v);
    }
    void value_float(double v) override { store_number(v, scaled(v, 1.0)); }
    void value_bool(bool v) override {
        if (judge_key_ && std::strcmp(judge_key_, "aka") == 0) judge_aka_ = v;
        store_number(v ? 1.0 : 0.0, v ? 1 : 0);
    }
    void value_string(std::string_view bytes) override {
        if (slot_ >= 0) text[static_cast<size_t>(slot_)].assign(bytes);
    }

    // Prepares for the next snapshot and must run before it. The row and texts are not reset: a
    // field that a snapshot does not write keeps its earlier value. The key caches stay as well,
    // which is what makes later lookups quick.
    void clear() {
        pending = 0;
        judges.clear();
        depth_ = 0;
        section_ = Section::Top;
    }

private:
    enum class Section : uint8_t { Top, Player, Cpu, Rulings, Judges, Other };
    using Cache = std::vector<std::pair<const char*, int>>;

    // Returns the key's index in the table, or -1. Since the cache compares addresses, a key's
    // pointer must stay valid and keep meaning the same text for as long as the capture lives.
    // Each table has its own cache because one literal may have different indices in the two.
    template <size_t N>
    static int find(Cache& cache, const Field (&fields)[N], const char* literal) {
        // Keys are literals: after the first snapshot a pointer comparison finds them.
        for (const auto& [p, i] : cache)
            if (p == literal) return i;
        int found = -1;
        for (size_t i = 0; i < N; ++i)
            if (std::strcmp(fields[i].key, literal) == 0) found = static_cast<int>(i);
        // Misses are cached too, so keys the page does not use also skip the string comparisons
        // next time. The same text at another address just adds an entry.
        cache.emplace_back(literal, found);
        return found;
    }

    // Expects a top slot or a fighter slot, not one of the three between them. Slot 48, for
    // example, is (48 - 22) % 15 = 11, the cpu's art_variant.
    static const Field& field_of(int slot) {
        if (slot < kTop) return kTopFields[slot];
        return kFighterFields[(slot - kFighterBase) % kPerFighter];
    }

    void store_number(double as_double, int64_t as_int) {
        if (slot_ < 0) return;
        auto& cell = row[static_cast<size_t>(slot_)];
        switch (field_of(slot_).conv) {
        case Conv::Int:
        case Conv::Bool: cell = as_int; break;
        case Conv::Tenths: cell = scaled(as_double, 10.0); break;
        case Conv::Hundredths: cell = scaled(as_double, 100.0); break;
        case Conv::Thousandths: cell = scaled(as_double, 1000.0); break;
        case Conv::IntText: text[static_cast<size_t>(slot_)] = std::to_string(as_int); break;
        case Conv::Text: break;
        }
    }

    int depth_ = 0;
    Section section_ = Section::Top;
    const char* top_key_ = "";
    const char* judge_key_ = nullptr;
    bool judge_aka_ = false;
    int64_t judge_points_ = 0;
    int slot_ = -1;
    Cache top_cache_;
    Cache fighter_cache_;
};

// The roster's names, in id order, from the catalog.
class NameCapture final : public ValueWriter {
public:
    std::vector<std::string> names;
    void begin_dict() override { ++depth_; }
    void begin_array() override { ++depth_; }
    void end() override { --depth_; }
    // Just keys at depth 2 count, directly inside a catalog entry, so a "name" nested deeper is
    // passed over. The next scalar value uses up the flag.
    void key(const char* literal) override { is_name_ = depth_ == 2 && std::strcmp(literal, "name") == 0; }
    void value_int(int64_t) override { is_name_ = false; }
    void value_float(double) override { is_name_ = false; }
    void value_bool(bool) override { is_name_ = false; }
    void value_string(std::string_view bytes) override {
        if (is_name_) names.emplace_back(bytes);
        is_name_ = false;
    }

private:
    int depth_ = 0;
    bool is_name_ = false;
};

// Reused from step to step: its key lookups are then pointer comparisons.
SnapshotCapture& snapshot_capture() {
    static SnapshotCapture c;
    return c;
}

// A JSON string that can also sit inside a <script> element.
void append_page_string(std::string& out, std::string_view bytes) {
    std::string s;
    append_json_string(s, bytes);
    for (char c : s) {
        if (c == '<') out += "\\u003c";
        else out += c;
    }
}

const char kPage[] =
#include "replay_page.inc"
    ;

} // namespace

// For the title, which goes into the page as markup text. Single quotes pass through, so the
// result suits element text and double-quoted attributes.
std::string html_escaped(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Writes a run as delta*count, or as the bare delta when it occurs once.
void DeltaColumn::append_run(std::string& out, int64_t delta, uint64_t count) {
    if (!out.empty()) out += ',';
    out += std::to_string(delta);
    if (count > 1) {
        out += '*';
        out += std::to_string(count);
    }
}

// Stores the difference from the previous value and merges equal differences. From a previous
// value of 0, the values 5, 5, 5, 6 give the differences 5, 0, 0, 1 and the text "5,0*2,1".
void DeltaColumn::push(int64_t v) {
    // Unsigned subtraction wraps around, where a signed one could overflow for values far apart.
    const int64_t d = static_cast<int64_t>(static_cast<uint64_t>(v) - static_cast<uint64_t>(prev_));
    prev_ = v;
    ++size_;
    if (run_ > 0 && d == delta_) {
        ++run_;
        return;
    }
    if (run_ > 0) append_run(done_, delta_, run_);
    delta_ = d;
    run_ = 1;
}

// The run still open is added to a copy, so asking for the text does not close it and recording
// can go on afterwards.
std::string DeltaColumn::text() const {
    std::string t = done_;
    if (run_ > 0) append_run(t, delta_, run_);
    return t;
}

// Sets up one name and one column for each value record_state pushes: 19 top fields, three for the
// whole bout and 13 per fighter, 48 in all. The fighter names are read once here from the catalog.
ReplayRecorder::ReplayRecorder(const std::string& script_path)
    : title_(script_path.empty() ? std::string("standard input")
                                 : std::filesystem::path(script_path).filename().string()) {
    for (const Field& f : kTopFields) names_.emplace_back(f.column);
    names_.emplace_back("pending");
    names_.emplace_back("judges");
    names_.emplace_back("referee");
    for (const char* side : {"p_", "c_"}) {
        for (const Field& f : kFighterFields) {
            // The three art fields make one column: the index of the frame drawn.
            if (f.column) names_.push_back(std::string(side) + f.column);
            else if (std::strcmp(f.key, "art_variant") == 0) names_.push_back(std::string(side) + "art");
        }
    }
    columns_.resize(names_.size());
    NameCapture catalog;
    GameSession::catalog(catalog);
    fighter_names_ = std::move(catalog.names);
}

// A text seen before returns its old index; a new one gets the current table size, so indices
// start at 0 and follow the order of first appearance. The map finds the index and the vector
// keeps the order for the page.
int64_t ReplayRecorder::text_index(const std::string& text) {
    const auto [it, added] = text_ids_.emplace(text, static_cast<int64_t>(texts_.size()));
    if (added) texts_.push_back(text);
    return it->second;
}

// Works like text_index, so a frame drawn in many steps is listed once on the page.
int64_t ReplayRecorder::art_index(int32_t variant, int32_t action, int32_t frame) {
    const std::array<int32_t, 3> key{variant, action, frame};
    const auto [it, added] = art_ids_.emplace(key, static_cast<int64_t>(art_.size()));
    if (added) art_.push_back(key);
    return it->second;
}

// Adds one entry to each column. The lambda moves on by one column per call, so a field that is
// skipped or pushed twice would shift all later columns.
void ReplayRecorder::record_state(const GameSession& session) {
    SnapshotCapture& c = snapshot_capture();
    c.clear();
    session.snapshot(c);
    size_t col = 0;
    auto push = [&](int64_t v) { columns_[col++].push(v); };
    for (int i = 0; i < kTop; ++i) {
        const Conv conv = kTopFields[i].conv;
        if (conv == Conv::Text || conv == Conv::IntText) push(text_index(c.text[static_cast<size_t>(i)]));
        else push(c.row[static_cast<size_t>(i)]);
    }
    push(c.pending);
    push(text_index(c.judges));
    push(session.match().recorded_referee ? 1 : 0);
    for (int side = 0; side < 2; ++side) {
        const size_t base = static_cast<size_t>(kFighterBase + side * kPerFighter);
        for (int i = 0; i < kPerFighter; ++i) {
            const size_t slot = base + static_cast<size_t>(i);
            if (kFighterFields[i].column) {
                // The art_action and art_frame fields match neither branch and push nothing, since
                // the index pushed at art_variant already covers them.
                push(c.row[slot]);
            } else if (i == kArtVariantField) {
                push(art_index(static_cast<int32_t>(c.row[slot]), static_cast<int32_t>(c.row[slot + 1]),
                               static_cast<int32_t>(c.row[slot + 2])));
            }
        }
    }
}

// Copies the records added to the queue since the last look and tags them with the given step.
// With 3 seen and 5 queued, records 3 and 4 are taken.
void ReplayRecorder::record_events(const GameSession& session, uint64_t at) {
    const auto& queue = session.events;
    // Only step and the referee's commands add records, and nothing both clears the
    // queue and adds to it, so a shorter queue has been emptied since the last look.
    if (queue.size() < events_seen_) events_seen_ = 0;
    for (size_t i = events_seen_; i < queue.size(); ++i) {
        const SimEvent& e = queue[i];
        std::string r;
        // Each record becomes the tail of a JSON array that data_json opens with the step: its
        // kind number first, then its values. A new event type needs a branch here, because an
        // empty tail would leave a dangling comma in the page's data.
        switch (e.type) {
        case EventType::Warning:
            r = "0," + std::to_string(e.aka ? 1 : 0) + ',' + std::to_string(e.count) + ',' +
                std::to_string(e.senshu_revoked ? 1 : 0);
            break;
        case EventType::Strike:
            r = "1," + std::to_string(e.outcome) + ',' + std::to_string(e.player_points) + ',' +
                std::to_string(e.cpu_points) + ',' + std::to_string(e.aka ? 1 : 0) + ',' +
                std::to_string(e.points);
            break;
        case EventType::Announcement:
            r = "2," + std::to_string(text_index(std::string(e.text.view())));
            break;
        case EventType::PointsPublished:
            r = "3," + std::to_string(e.player_points) + ',' + std::to_string(e.cpu_points);
            break;
        case EventType::StartingMarks:
            r = "4";
            break;
        }
        events_.emplace_back(at, std::move(r));
    }
    events_seen_ = queue.size();
}

// Records already in the queue are skipped, and the state before the first step is stored. Called
// once before stepping, this makes entry 0 the initial state and entry n the state after step n.
void ReplayRecorder::started(const GameSession& session) {
    events_seen_ = session.events.size();
    record_state(session);
}

void ReplayRecorder::after_step(const GameSession& session) {
    // Counted first, so that the events found below carry the index of the state just recorded.
    ++steps_;
    record_state(session);
    record_events(session, steps_);
}

// After 10 steps a record made by a command is tagged 11. If no further step comes, data_json
// lowers that to 10.
void ReplayRecorder::after_call(const GameSession& session) {
    // A referee's record made between steps first shows in the state of the next step.
    record_events(session, steps_ + 1);
}

// Joins the tables into one object. Texts go through append_page_string because the result is
// placed in a script element; the numbers need no escaping.
std::string ReplayRecorder::data_json() const {
    std::string j = "{\"format\":1,\"title\":";
    append_page_string(j, title_);
    j += ",\"steps\":" + std::to_string(steps_);
    j += ",\"ring\":{\"left\":" + format_double(kRingLeft) + ",\"right\":" + format_double(kRingRight) +
         ",\"aka_mark\":" + format_double(kPlayerMark) + ",\"ao_mark\":" + format_double(kCpuMark) +
         ",\"art_scale\":" + format_double(0.25) + "}";
    j += ",\"names\":[";
    for (size_t i = 0; i < fighter_names_.size(); ++i) {
        if (i) j += ',';
        append_page_string(j, fighter_names_[i]);
    }
    j += "],\"texts\":[";
    for (size_t i = 0; i < texts_.size(); ++i) {
        if (i) j += ',';
        append_page_string(j, texts_[i]);
    }
    // Frames drawn: variant, action, frame, then the four points (strike, head, body, foot).
    j += "],\"art\":[";
    for (size_t i = 0; i < art_.size(); ++i) {
        if (i) j += ',';
        const auto& [v, a, f] = art_[i];
        j += '[' + std::to_string(v) + ',' + std::to_string(a) + ',' + std::to_string(f);
        // The points are looked up when the page is written, so recording has to keep just the
        // three numbers that identify a frame.
        const ArtFrame& fr = art_frame(v, a, f);
        for (const ArtPoint& p : fr.p) j += ',' + format_double(p.x) + ',' + format_double(p.y);
        j += ']';
    }
    j += "],\"columns\":{";
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (i) j += ',';
        append_page_string(j, names_[i]);
        j += ':';
        // Columns travel as strings because a run such as 0*2 is not a JSON number; the page has
        // to expand them.
        append_page_string(j, columns_[i].text());
    }
    j += "},\"events\":[";
    for (size_t i = 0; i < events_.size(); ++i) {
        if (i) j += ',';
        // Records made after the last step have no later state: they show with the last one.
        j += '[' + std::to_string(std::min(events_[i].first, steps_)) + ',' + events_[i].second + ']';
    }
    j += "]}";
    return j;
}

void ReplayRecorder::write_page(std::ostream& out) const {
    // kPage is an array, so sizeof gives its full length, and the subtraction drops the
    // terminating zero.
    const std::string_view page(kPage, sizeof kPage - 1);
    const std::string title = html_escaped(title_);
    const std::string data = data_json();
    // The template marks where the title and the data go.
    size_t pos = 0;
    // Searches the template alone and never the inserted text, so an '@' in the title or data is
    // not mistaken for a marker.
    while (pos < page.size()) {
        const size_t at = page.find('@', pos);
        if (at == std::string_view::npos) {
            out << page.substr(pos);
            break;
        }
        out << page.substr(pos, at - pos);
        const std::string_view rest = page.substr(at);
        // Searching backwards from position 0 is a test for a prefix. The 10 and 9 added below are
        // the lengths of the two markers.
        if (rest.rfind("@ZR_TITLE@", 0) == 0) {
            out << title;
            pos = at + 10;
        } else if (rest.rfind("@ZR_DATA@", 0) == 0) {
            out << data;
            pos = at + 9;
        } else {
            // An '@' that starts no marker is copied and the search resumes right after it, so a
            // marker directly behind it is still found.
            out << '@';
            pos = at + 1;
        }
    }
}

bool ReplayRecorder::write_page_file(const std::string& path, std::ostream& err) const {
    std::ofstream page(std::filesystem::path(path), std::ios::binary);
    if (page) write_page(page);
    // Closing flushes what is still buffered, so a full disk may show up only here. The stream is
    // tested afterwards, which also catches a failed open.
    page.close();
    if (!page) {
        err << "zelkor-sim: cannot write '" << path << "'\n";
        return false;
    }
    return true;
}

int run_script_with_page(std::istream& in, const std::string& script_path, const std::string& base_dir,
                         const std::string& page_path, std::ostream& out, std::ostream& err) {
    ReplayRecorder recorder(script_path);
    const int status = run_script(in, base_dir, out, err, &recorder);
    // The page shows what ran, also when a bad line stopped the script.
    return recorder.write_page_file(page_path, err) ? status : 2;
}

} // namespace Zelkor::Cli
