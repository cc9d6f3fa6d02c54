#pragma once
// zelkor-sim's runner: a session script is one script-facing call per line, run against
// one GameSession; the values the calls return are printed as JSON, one line each.
#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/value.hpp"
#include "host/session.hpp"
#include "json_input.hpp"

namespace Zelkor::Cli {


// One script line, checked and converted the way the engine converts a call's arguments:
// int parameters already narrowed to 32 bits, int64 ones kept, booleans as 0/1, left-out
// arguments replaced by their defaults, a path replaced by its parsed document.
struct Call {
    std::string_view command;  // the command's name, as the runner's table spells it
    std::size_t index = 0;     // its row in that table
    std::array<int64_t, 5> args{};
    Value document;
    std::vector<uint8_t> bytes;  // a saved state, from its hex digits
};

enum class LineKind : uint8_t { Blank, Call, Bad };

// Parses one line (without its line break). Paths are taken relative to base_dir unless
// absolute; an empty base_dir means the current directory. A document's numbers arrive as
// `numbers` says unless the line names its own ("stage_bout_stats doc.json ints"). On Bad,
// `error` says why.
LineKind parse_line(std::string_view line, const std::string& base_dir, Call& call,
                    std::string& error, JsonNumbers numbers = JsonNumbers::Floats);

// Watches a script run without changing it: sees the fresh session, every single step
// (a `step 30` line is 30 of them) and the session after every call, with the call.
class SessionObserver {
public:
    virtual ~SessionObserver() = default;
    virtual void started(const GameSession& session) = 0;
    virtual void after_step(const GameSession& session) = 0;
    virtual void after_call(const GameSession& session, const Call& call) = 0;
};

// Runs a parsed call; a value-returning call prints its value and a line break on `out`.
// `new` replaces the session, hence the owning pointer. When a loader refuses the call's
// document, `refused` (if given) receives the reason; it is left alone otherwise.
void execute(std::unique_ptr<GameSession>& session, const Call& call, std::ostream& out,
             SessionObserver* observer = nullptr, std::string* refused = nullptr);

// Runs a whole script on a fresh session. Stops at the first bad line, reports it on
// `err` as "zelkor-sim: line N: <what>" and returns 2; returns 0 when every line ran.
// A refused document is no bad line: its `false` is printed, and its reason goes to `err`
// as "zelkor-sim: line N: refused: <reason>".
int run_script(std::istream& in, const std::string& base_dir, std::ostream& out,
               std::ostream& err, SessionObserver* observer = nullptr,
               JsonNumbers numbers = JsonNumbers::Floats);

// The digest as printed: 16 lowercase hex digits.
std::string hex64(uint64_t v);
// Bytes as lowercase hex digits, two per byte (a saved state as save_state prints it).
std::string hex_bytes(const std::vector<uint8_t>& bytes);

} // namespace Zelkor::Cli
