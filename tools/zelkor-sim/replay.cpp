/*
 * Turns a running session into one HTML page that plays it back. ReplayRecorder takes a snapshot
 * of each step through SnapshotCapture, makes every value it keeps an integer and pushes one onto
 * each column, while events become short rows of numbers stamped with a step. At the end data_json
 * gathers the columns, the events and the lists they index, and write_page sets that text into the
 * page template. The constructor names the columns and record_state fills them by position, so
 * both must go through the same fields in the same order. The recorder expects started first, then
 * after_step and after_call as things happen, since each leaves in running_ what the next
 * after_step compares with.
 */
#include "replay.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <type_traits>
#include <utility>

#include "data/art.hpp"
#include "data/writer.hpp"
#include "host/snapshot_layout.hpp"
#include "json_writer.hpp"
#include "sim/cpu.hpp"
#include "sim/match.hpp"
#include "sim/technique.hpp"

namespace Zelkor::Cli {
namespace {

namespace L = SnapshotLayout;

// How a snapshot value becomes a column integer. Floats are kept to the precision the page
// shows or draws with, rounded half up; texts become indices into the page's text list; Art
// (on a fighter's art_variant) makes the fighter's art variant, action and frame the index of
// the frame drawn.
enum class Conv : uint8_t { Int, Bool, Tenths, Hundredths, Thousandths, Text, IntText, Art };

// A column of one snapshot record's slot: the page calls it by the slot's key, or by `column`.
template <typename Key>
struct Field {
    Key slot;
    Conv conv;
    // Null keeps the slot's own key as the column's name; a text here replaces it, as "hold" does
    // for referee_hold.
    const char* column = nullptr;

    const char* name() const { return column ? column : L::layout_of<Key>().key(slot); }
};

// The constructor takes names from this table and record_state takes values from it, so a row
// added here brings both. A new or renamed column must also be known to the page that reads it.
constexpr Field<L::BoutKey> kBoutFields[] = {
    {L::BoutKey::tick, Conv::Int},
    {L::BoutKey::phase, Conv::Int},
    {L::BoutKey::remaining, Conv::Tenths},
    {L::BoutKey::announcement, Conv::Text},
    {L::BoutKey::cue, Conv::Text},
    {L::BoutKey::winner, Conv::Int},
    {L::BoutKey::referee_hold, Conv::Bool, "hold"},
    {L::BoutKey::signal_points, Conv::Int},
    {L::BoutKey::signal_aka, Conv::Bool},
    {L::BoutKey::senshu, Conv::Int},
    {L::BoutKey::senshu_shown, Conv::Bool},
    {L::BoutKey::senshu_lost, Conv::Bool},
    {L::BoutKey::ato_shibaraku, Conv::Bool},
};

constexpr Field<L::SeriesKey> kSeriesFields[] = {
    {L::SeriesKey::arcade, Conv::Bool},
    {L::SeriesKey::campaign_level, Conv::Int, "stage"},
    {L::SeriesKey::round, Conv::Int},
    // Carried run scores are 64-bit: as text they reach the page exactly.
    {L::SeriesKey::run_score, Conv::IntText},
    {L::SeriesKey::player_round_wins, Conv::Int},
    {L::SeriesKey::sensei_round_wins, Conv::Int},
};

// Used twice for each state, first for the player with the prefix "p_" and then for the CPU with
// "c_", so each row here makes two columns.
constexpr Field<L::FighterKey> kFighterFields[] = {
    {L::FighterKey::id, Conv::Int},
    {L::FighterKey::x, Conv::Hundredths},
    {L::FighterKey::score, Conv::Int},
    {L::FighterKey::ippons, Conv::Int},
    {L::FighterKey::wazaris, Conv::Int},
    {L::FighterKey::warnings, Conv::Int},
    {L::FighterKey::stamina, Conv::Thousandths},
    {L::FighterKey::down, Conv::Hundredths},
    {L::FighterKey::guard, Conv::Int},
    {L::FighterKey::active, Conv::Bool},
    {L::FighterKey::aka, Conv::Bool},
    {L::FighterKey::art_variant, Conv::Art, "art"},
    {L::FighterKey::body_scale, Conv::Thousandths, "scale"},
};

// Each conversion takes the kind its slot holds.
template <typename Key, std::size_t N>
consteval bool convertible(const Field<Key> (&fields)[N]) {
    using K = L::Kind;
    const auto& layout = L::layout_of<Key>();
    for (const Field<Key>& f : fields) {
        const K k = layout.kind(f.slot);
        bool ok = false;
        switch (f.conv) {
        case Conv::Int: case Conv::IntText: ok = k == K::Int; break;
        case Conv::Bool: ok = k == K::Bool; break;
        case Conv::Tenths: case Conv::Hundredths: case Conv::Thousandths: ok = k == K::Float; break;
        case Conv::Text: ok = k == K::String; break;
        case Conv::Art:
            // Art reads three slots of the fighter record, not just its own, so it is allowed on
            // that record and on this one slot alone.
            if constexpr (std::is_same_v<Key, L::FighterKey>) ok = f.slot == L::FighterKey::art_variant;
            break;
        }
        if (!ok) return false;
    }
    return true;
}
// A row whose conversion doesn't suit its slot's kind stops the build here; otherwise record_state
// would read the wrong member of the Scalar.
static_assert(convertible(kBoutFields) && convertible(kSeriesFields) && convertible(kFighterFields));

// Multiplies and rounds half up: 1.25 with k = 10 gives floor(13.0) = 13, and -0.25 gives
// floor(-2.0) = -2. NaN and infinities become 0. The limits come before the cast because casting a
// double outside the 64-bit range is undefined, and 9e15 also lies below 2^53, so a script's
// number can hold it exactly.
int64_t scaled(double v, double k) {
    if (!std::isfinite(v)) return 0;
    const double r = std::floor(v * k + 0.5);
    if (r > 9.0e15) return 9'000'000'000'000'000;
    if (r < -9.0e15) return -9'000'000'000'000'000;
    return static_cast<int64_t>(r);
}

// Keeps one snapshot's records as it is written, and what the page shows of its arrays.
class SnapshotCapture final : public ValueWriter {
public:
    std::array<Scalar, L::kBout.size()> bout{};
    std::array<Scalar, L::kSeries.size()> series{};
    std::array<std::array<Scalar, L::kFighter.size()>, 2> fighters{};  // player, cpu
    // The number of dicts in the snapshot's rulings array, which fills the "pending" column.
    int64_t pending = 0;
    // One text for all judges' signals, in array order, such as "Aka 2, Ao 0"; empty when there
    // are none.
    std::string judges;

    // Depth 1 is the snapshot's own dict, depth 2 an array under one of its keys and depth 3 a
    // dict in that array. A ruling is only counted, while a judge's dict resets the two judge
    // values so that nothing carries over from the judge before.
    void begin_dict() override {
        ++depth_;
        if (depth_ == 3 && section_ == Section::Rulings) {
            ++pending;
        } else if (depth_ == 3 && section_ == Section::Judges) {
            judge_aka_ = false;
            judge_points_ = 0;
        }
    }
    void begin_array() override {
        ++depth_;
        if (depth_ == 2) {
            // The array's meaning comes from the top-level key written just before it, which key()
            // has remembered.
            if (L::same_key(top_key_, L::key(L::TopKey::rulings))) section_ = Section::Rulings;
            else if (L::same_key(top_key_, L::key(L::TopKey::judge_signals))) section_ = Section::Judges;
            else section_ = Section::Other;
        }
    }
    void end() override {
        // The judge's text is made when its dict closes, so aka and points may come in either
        // order. This has to run before the depth drops, while it still tells that a judge is
        // closing.
        if (depth_ == 3 && section_ == Section::Judges) {
            if (!judges.empty()) judges += ", ";
            judges += judge_aka_ ? "Aka " : "Ao ";
            judges += std::to_string(judge_points_);
        }
        --depth_;
        // Back at the top level the section is over, so dicts under a later key are not taken for
        // rulings or judges.
        if (depth_ <= 1) section_ = Section::Other;
    }
    // Keeps the pointer and not the text, so a key must stay alive until the values after it have
    // been written. Outside a judge's dict judge_key_ is null, which makes the value methods below
    // ignore what they get.
    void key(const char* literal) override {
        if (depth_ == 1) top_key_ = literal;
        judge_key_ = depth_ == 3 && section_ == Section::Judges ? literal : nullptr;
    }
    void value_int(int64_t v) override {
        if (judge_key_ && L::same_key(judge_key_, L::kJudge.key(L::JudgeKey::points))) judge_points_ = v;
    }
    void value_float(double) override {}
    void value_bool(bool v) override {
        if (judge_key_ && L::same_key(judge_key_, L::kJudge.key(L::JudgeKey::aka))) judge_aka_ = v;
    }
    void value_string(std::string_view) override {}

    // Takes the two fighters, which come as whole records at the top level; a key other than the
    // player's fills the CPU's place. The shape test also keeps the copy of shape.count values
    // within an array sized from the same layout.
    void record(const char* at, const Shape& shape, const Scalar* values) override {
        if (depth_ != 1 || !L::kFighter.is(shape)) return;
        auto& f = fighters[L::same_key(at, L::key(L::TopKey::player)) ? 0 : 1];
        std::copy(values, values + shape.count, f.begin());
    }
    // Bout and series values arrive as entries of the snapshot's own dict rather than under a key,
    // so their shape alone tells which they are.
    void entries(const Shape& shape, const Scalar* values) override {
        if (depth_ != 1) return;
        if (L::kBout.is(shape)) std::copy(values, values + shape.count, bout.begin());
        else if (L::kSeries.is(shape)) std::copy(values, values + shape.count, series.begin());
    }
    void records(const char*, const Shape&, const Scalar*, std::size_t) override {}
    void items(const char*, Scalar::Kind, const Scalar*, std::size_t) override {}

    // Resets what builds up during a snapshot. The bout, series and fighter arrays are left alone
    // and hold their former values until the next snapshot writes over them.
    void clear() {
        pending = 0;
        judges.clear();
        depth_ = 0;
        section_ = Section::Other;
    }

private:
    enum class Section : uint8_t { Rulings, Judges, Other };

    int depth_ = 0;
    Section section_ = Section::Other;
    const char* top_key_ = nullptr;
    const char* judge_key_ = nullptr;
    bool judge_aka_ = false;
    int64_t judge_points_ = 0;
};

// The roster's names, in id order, from the catalog.
class NameCapture final : public ValueWriter {
public:
    std::vector<std::string> names;
    void begin_dict() override { ++depth_; }
    void begin_array() override { ++depth_; }
    void end() override { --depth_; }
    // Only a "name" key at depth 2, directly in one of the outer container's entries, counts.
    // Every value method drops the flag, so just the value right after the key can be taken as a
    // name.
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

// Reused from step to step: its judges' text keeps its storage.
SnapshotCapture& snapshot_capture() {
    // The one instance serves every recorder in the process, so record_state clears it before use
    // and two recorders must not record at the same time on different threads.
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

// The CPU's view of the gap, the reaches it compares with it, and which of them it may strike
// with now, as its attack decision weighs them.
struct CpuView {
    double distance;
    std::array<double, Sweep + 1> reach;
    int64_t in_range;  // bit m: move m
};

CpuView cpu_view(const Match& m) {
    // The gap is signed, CPU minus player, so it is negative when the CPU stands to the left of
    // the player.
    CpuView v{m.cpu.x - m.player.x, {}, 0};
    for (int32_t move = BodyPunch; move <= Sweep; ++move) {
        v.reach[static_cast<size_t>(move)] = cpu_reach_units(m, bout_timing(m, m.opponent, move).maximumReachCm);
        // A reach is kept for every move, but a bit is set only for moves up to the CPU's last
        // candidate whose reach covers the gap. With moves 0 and 2 in range the mask is 1 + 4 = 5.
        if (move <= cpu_last_candidate(m) && v.reach[static_cast<size_t>(move)] >= v.distance) v.in_range |= 1 << move;
    }
    return v;
}

// The technique a side runs: the ground punch when it goes to a downed opponent.
int32_t running_technique(const FighterState& f) { return f.ground ? GroundPunch : f.attack; }

const char kPage[] =
#include "replay_page.inc"
    ;

} // namespace

// Also escapes the double quote, so the result fits in a double-quoted attribute as well as in
// element text; a single quote passes unchanged.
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

// Writes a run as its delta, with "*count" only when it is longer than one, and a comma between
// runs.
void DeltaColumn::append_run(std::string& out, int64_t delta, uint64_t count) {
    if (!out.empty()) out += ',';
    out += std::to_string(delta);
    if (count > 1) {
        out += '*';
        out += std::to_string(count);
    }
}

// Stores the change from the value before and merges equal changes into a run. From a previous
// value of 10, the values 10, 12, 14, 14 give the deltas 0, 2, 2, 0 and the text "0,2*2,0".
void DeltaColumn::push(int64_t v) {
    // Subtracting as unsigned lets a difference beyond the signed range wrap instead of being
    // undefined.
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

// Closes the open run on a copy, so the column can be read at any time and still be pushed to
// afterwards.
std::string DeltaColumn::text() const {
    std::string t = done_;
    if (run_ > 0) append_run(t, delta_, run_);
    return t;
}

ReplayRecorder::ReplayRecorder(const std::string& script_path)
    : title_(script_path.empty() ? std::string("standard input")
                                 : std::filesystem::path(script_path).filename().string()) {
    // From here on the names follow the order of the pushes in record_state exactly. A name
    // without its push, or two swapped, would shift values into the wrong columns.
    for (const auto& f : kBoutFields) names_.emplace_back(f.name());
    for (const auto& f : kSeriesFields) names_.emplace_back(f.name());
    names_.emplace_back("pending");
    names_.emplace_back("judges");
    names_.emplace_back("referee");
    for (const char* side : {"p_", "c_"}) {
        for (const auto& f : kFighterFields) names_.push_back(std::string(side) + f.name());
    }
    // The five c_reach names stand for the Sweep + 1 reaches that record_state pushes, so a change
    // in the number of moves must change this list too.
    for (const char* n : {"held", "distance", "c_reach_0", "c_reach_1", "c_reach_2", "c_reach_3", "c_reach_4",
                          "c_in_range", "cpu_attack_timer", "cpu_approach_timer", "cpu_guard_timer", "cpu_close_in"})
        names_.emplace_back(n);
    columns_.resize(names_.size());
    NameCapture catalog;
    GameSession::catalog(catalog);
    fighter_names_ = std::move(catalog.names);
}

// Gives each distinct text one index, in order of first use, so a column or an event holds a small
// number and a repeated text is stored once.
int64_t ReplayRecorder::text_index(const std::string& text) {
    const auto [it, added] = text_ids_.emplace(text, static_cast<int64_t>(texts_.size()));
    if (added) texts_.push_back(text);
    return it->second;
}

int64_t ReplayRecorder::art_index(int32_t variant, int32_t action, int32_t frame) {
    const std::array<int32_t, 3> key{variant, action, frame};
    const auto [it, added] = art_ids_.emplace(key, static_cast<int64_t>(art_.size()));
    if (added) art_.push_back(key);
    return it->second;
}

// Adds exactly one value to every column, so all columns stay equally long and a row number means
// the same state in each.
void ReplayRecorder::record_state(const GameSession& session) {
    SnapshotCapture& c = snapshot_capture();
    c.clear();
    session.snapshot(c);
    auto cell = [&](Conv conv, const Scalar* values, std::size_t slot) -> int64_t {
        const Scalar& v = values[slot];
        switch (conv) {
        case Conv::Int:
        case Conv::Bool: return v.i;
        case Conv::Tenths: return scaled(v.f, 10.0);
        case Conv::Hundredths: return scaled(v.f, 100.0);
        case Conv::Thousandths: return scaled(v.f, 1000.0);
        case Conv::Text: return text_index(std::string(v.text_view()));
        case Conv::IntText: return text_index(std::to_string(v.i));
        case Conv::Art:
            // The action and frame come from the same fighter record, so one column stands for all
            // three numbers through the page's list of frames.
            return art_index(static_cast<int32_t>(L::value_at<L::FighterKey::art_variant>(values)),
                             static_cast<int32_t>(L::value_at<L::FighterKey::art_action>(values)),
                             static_cast<int32_t>(L::value_at<L::FighterKey::art_frame>(values)));
        }
        return 0;
    };
    size_t col = 0;
    // Columns are filled by position alone, so the order of these calls is the order of names_.
    auto push = [&](int64_t v) { columns_[col++].push(v); };
    auto push_all = [&](const auto& fields, const Scalar* values) {
        for (const auto& f : fields) push(cell(f.conv, values, static_cast<std::size_t>(f.slot)));
    };
    push_all(kBoutFields, c.bout.data());
    push_all(kSeriesFields, c.series.data());
    push(c.pending);
    push(text_index(c.judges));
    push(session.match().recorded_referee ? 1 : 0);
    for (const auto& f : c.fighters) push_all(kFighterFields, f.data());

    const Match& m = session.match();
    const HeldInput& h = session.held;
    // The held keys packed as bits: left 1, right 2, head 4, body 8, so right and body held
    // together give 10.
    push((h.left ? 1 : 0) | (h.right ? 2 : 0) | (h.head ? 4 : 0) | (h.body ? 8 : 0));
    const CpuView cpu = cpu_view(m);
    push(scaled(cpu.distance, 100.0));
    for (double r : cpu.reach) push(scaled(r, 100.0));
    push(cpu.in_range);
    // Timers in hundredths of a step: counting down, they change by the same 100 each step,
    // which the columns' runs keep short.
    for (double t : {m.cpu_attack_timer, m.cpu_approach_timer, m.cpu_guard_timer}) push(scaled(t, 6000.0));
    push(m.cpu_close_in ? 1 : 0);

    const bool live = m.phase == PhaseFighting || m.phase == PhasePaused;
    // A bout starts when the phase becomes live, or when the tick falls back while it stays live,
    // as it does when a new bout replaces one still running. Paused counts as live, so resuming
    // from a pause starts nothing.
    if (live && (!was_live_ || session.tick < last_tick_)) bout_starts_.push_back(steps_);
    was_live_ = live;
    last_tick_ = session.tick;
}

// Takes only the records added since the last look. Each row starts with a number for its kind, 0
// to 4 here and 5 for a press in after_call, and holds nothing but integers, so data_json can set
// it into a JSON array without quoting.
void ReplayRecorder::record_events(const GameSession& session, uint64_t at) {
    const auto& queue = session.events;
    // Only step and the referee's commands add records, and nothing both clears the
    // queue and adds to it, so a shorter queue has been emptied since the last look.
    if (queue.size() < events_seen_) events_seen_ = 0;
    for (size_t i = events_seen_; i < queue.size(); ++i) {
        const SimEvent& e = queue[i];
        std::string r;
        switch (e.type) {
        case EventType::Warning:
            r = "0," + std::to_string(e.aka ? 1 : 0) + ',' + std::to_string(e.count) + ',' +
                std::to_string(e.senshu_revoked ? 1 : 0);
            break;
        case EventType::Strike:
            // The last two numbers are the techniques struck by the player and the CPU, or -1 for
            // none. They come from struck_, which the caller must have set for this step or call.
            r = "1," + std::to_string(e.outcome) + ',' + std::to_string(e.player_points) + ',' +
                std::to_string(e.cpu_points) + ',' + std::to_string(e.aka ? 1 : 0) + ',' +
                std::to_string(e.points) + ',' + std::to_string(struck_[0]) + ',' + std::to_string(struck_[1]);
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

void ReplayRecorder::started(const GameSession& session) {
    // Records already in the queue are passed over, so only those added from now on are shown.
    events_seen_ = session.events.size();
    // This state is recorded without counting a step, so with one start before any step, the state
    // after step n is row n of the columns.
    record_state(session);
    note_running(session);
}

void ReplayRecorder::note_running(const GameSession& session) {
    const Match& m = session.match();
    for (int i = 0; i < 2; ++i) {
        const FighterState& f = i == 0 ? m.player : m.cpu;
        // Remembers whether a technique is still undecided, which one it is and how far it has
        // run, player first as in struck_.
        running_[static_cast<size_t>(i)] = {f.active && !f.resolved, running_technique(f), f.elapsed};
    }
}

void ReplayRecorder::after_step(const GameSession& session) {
    ++steps_;
    // A technique struck when its window was decided, or when the next of its combination began.
    const Match& m = session.match();
    for (int i = 0; i < 2; ++i) {
        const Running& before = running_[static_cast<size_t>(i)];
        const FighterState& f = i == 0 ? m.player : m.cpu;
        // Compares the fighter before and after the step. A fall in elapsed while still active,
        // say from 0.30 to 0.02, means the next technique of a combination has begun, so the
        // earlier one is reported. An attack that stops without being resolved gives -1.
        const bool struck = before.pending && (f.resolved || (f.active && f.elapsed < before.elapsed));
        struck_[static_cast<size_t>(i)] = struck ? before.technique : -1;
    }
    record_state(session);
    record_events(session, steps_);
    // Must come last: the comparison above needs the values from before this step, and this
    // replaces them.
    note_running(session);
}

void ReplayRecorder::after_call(const GameSession& session, const Call& call) {
    // A press or a referee's record made between steps first shows in the state of the next step.
    if (call.command == "submit_action") events_.emplace_back(steps_ + 1, "5," + std::to_string(call.args[0]));
    // No technique runs its course in a call, so a strike recorded by one must not take over the
    // techniques of the step before.
    struck_ = {-1, -1};
    record_events(session, steps_ + 1);
    // A call may change the fighters between steps, so the next step compares with the state the
    // call left.
    note_running(session);
}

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
        j += '[';
        j += std::to_string(v);
        j += ',';
        j += std::to_string(a);
        j += ',';
        j += std::to_string(f);
        const ArtFrame& fr = art_frame(v, a, f);
        for (const ArtPoint& p : fr.p) j += ',' + format_double(p.x) + ',' + format_double(p.y);
        j += ']';
    }
    // The techniques' names, by Move; the ground punch has no name of its own in the rules.
    j += "],\"techniques\":[";
    // The page finds a name by its place in the list, so the moves go in order and the ground
    // punch takes the place after Sweep.
    for (int32_t move = BodyPunch; move <= Sweep; ++move) {
        append_page_string(j, move_display_name(move));
        j += ',';
    }
    append_page_string(j, "Ground punch");
    j += "],\"bouts\":[";
    for (size_t i = 0; i < bout_starts_.size(); ++i) {
        if (i) j += ',';
        j += std::to_string(bout_starts_[i]);
    }
    j += "],\"columns\":{";
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (i) j += ',';
        append_page_string(j, names_[i]);
        j += ':';
        // A column is written as a string of runs, not as an array of numbers, so the page has to
        // add up the deltas to get the values back.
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
    // The length leaves out the terminating zero that the array holds after the template's text.
    const std::string_view page(kPage, sizeof kPage - 1);
    const std::string title = html_escaped(title_);
    const std::string data = data_json();
    // The template marks where the title and the data go.
    size_t pos = 0;
    // Goes through the template once and never looks into what it inserts, so a title that happens
    // to contain "@ZR_DATA@" stays as it is. Any other '@' is copied and the search goes on right
    // after it.
    while (pos < page.size()) {
        const size_t at = page.find('@', pos);
        if (at == std::string_view::npos) {
            out << page.substr(pos);
            break;
        }
        out << page.substr(pos, at - pos);
        const std::string_view rest = page.substr(at);
        if (rest.rfind("@ZR_TITLE@", 0) == 0) {
            out << title;
            // The 10 here and the 9 below are the lengths of the two markers and must change along
            // with them.
            pos = at + 10;
        } else if (rest.rfind("@ZR_DATA@", 0) == 0) {
            out << data;
            pos = at + 9;
        } else {
            out << '@';
            pos = at + 1;
        }
    }
}

bool ReplayRecorder::write_page_file(const std::string& path, std::ostream& err) const {
    std::ofstream page(std::filesystem::path(path), std::ios::binary);
    if (page) write_page(page);
    // Closing before the test writes out what is still buffered, so a full disk is reported as
    // well as a file that could not be opened.
    page.close();
    if (!page) {
        err << "zelkor-sim: cannot write '" << path << "'\n";
        return false;
    }
    return true;
}

int run_script_with_page(std::istream& in, const std::string& script_path, const std::string& base_dir,
                         const std::string& page_path, std::ostream& out, std::ostream& err,
                         JsonNumbers numbers) {
    ReplayRecorder recorder(script_path);
    const int status = run_script(in, base_dir, out, err, &recorder, numbers);
    // The page shows what ran, also when a bad line stopped the script.
    return recorder.write_page_file(page_path, err) ? status : 2;
}

} // namespace Zelkor::Cli
