/*
 * Exercises the line-based command runner at two levels: parse_line on single lines, and
 * run_script on whole scripts fed through string streams. Script tests go through run(), which
 * gathers the exit status, the printed values and the error text so that all three can be checked
 * together. Commands that take a path use a fixture that builds a scratch folder for each test and
 * removes it afterwards. The cases separate two outcomes: a malformed line stops the script with
 * status 2, while well-formed data that the session refuses prints false and lets the script go
 * on.
 */
#include <gtest/gtest.h>

#include <cctype>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runner.hpp"
#include "support/temp_dir.hpp"

namespace Zelkor::Cli {
namespace {

namespace fs = std::filesystem;

struct Result {
    int status;
    std::string out;
    std::string err;
};

// Each call starts run_script afresh on its own streams, so two calls share nothing except files
// on disk. With the default empty base_dir, only scripts that need no relative document path make
// sense.
Result run(const std::string& script, const std::string& base_dir = std::string()) {
    std::istringstream in(script);
    std::ostringstream out, err;
    const int status = run_script(in, base_dir, out, err);
    return {status, out.str(), err.str()};
}

// Text with and without a final newline splits into the same lines, and empty text gives none. A
// test that cares about the last newline must therefore look at the raw output.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// A folder of small documents for the path-taking commands.
class RunnerFiles : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The running test's name is part of the folder name, so tests of this fixture don't write
        // into each other's files.
        dir_ = Zelkor::Test::scratch_dir(std::string("zelkor_cli_") + info->name());
        // Clears what an interrupted earlier run may have left. The folders must then exist before
        // the first write, because an ofstream creates a file but not its parent folder.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "sub");
        // The row pairs a whole number with a fraction, so the tests can tell which number mode
        // was used: 10 may become a float or an int, while 0.25 stays a float in both.
        write("doc.json", R"({"schemaVersion":1,"rows":[{"fighter":10,"x":0.25}]})");
        // The keys are deliberately out of alphabetical order, which lets a test see that document
        // order is kept.
        write("sub/inner.json", R"({"b":2,"a":1})");
        write("broken.json", R"({"schemaVersion":)");
        write("empty.json", "");
        write("list.json", "[1,2]");
    }
    void TearDown() override { fs::remove_all(dir_); }
    void write(const std::string& name, const std::string& text) {
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // complete before a runner opens it. Binary mode keeps the bytes exactly as given.
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    std::string base() const { return dir_.string(); }
    fs::path dir_;
};

TEST(ParseLine, NarrowsIntsKeepsInt64AndFillsDefaults) {
    struct Case {
        const char* line;
        std::string_view command;
        std::array<int64_t, 5> args;
    };
    // Narrowed arguments keep their low 32 bits, read as signed: 4294967306 is 2^32 + 10 and
    // becomes 10, 4294967295 becomes -1, and -2147483649 wraps to 2147483647. The step count and
    // the fifth prepare_campaign argument stay 64 bits wide. Omitted optional arguments get
    // defaults, such as -1 for the fourth of reset and 1 for step.
    const Case cases[] = {
        {"reset 4294967306 7 true", "reset", {10, 7, 1, -1, 0}},
        {"reset 10 4294967295 0 11", "reset", {10, -1, 0, 11, 0}},
        {"reset 2147483648 -2147483649 1 -4294967295", "reset",
         {-2147483648LL, 2147483647, 1, 1, 0}},
        {"reset +12 -0 false", "reset", {12, 0, 0, -1, 0}},
        {"submit_action 4294967299", "submit_action", {3, 0, 0, 0, 0}},
        {"set_held 1 false true 0", "set_held", {1, 0, 1, 0, 0}},
        {"step", "step", {1, 0, 0, 0, 0}},
        {"step 0", "step", {0, 0, 0, 0, 0}},
        {"step 4294967306", "step", {4294967306LL, 0, 0, 0, 0}},
        {"referee_command -4294967295", "referee_command", {1, 0, 0, 0, 0}},
        {"prepare_campaign 10 1 0 0", "prepare_campaign", {10, 1, 0, 0, 0}},
        {"prepare_campaign 10 1 2 3 4294967306", "prepare_campaign",
         {10, 1, 2, 3, 4294967306LL}},
        {"prepare_campaign 10 1 2 3 -9223372036854775808", "prepare_campaign",
         {10, 1, 2, 3, INT64_MIN}},
        {"has_bout_stats 4294967306", "has_bout_stats", {10, 0, 0, 0, 0}},
        {"digest", "digest", {}},
        {"new", "new", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Call call;
        std::string error;
        ASSERT_EQ(parse_line(c.line, "", call, error), LineKind::Call) << error;
        EXPECT_EQ(call.command, c.command);
        // Compares all five slots, so slots a command doesn't use must be zero as well.
        EXPECT_EQ(call.args, c.args);
    }
}

TEST(ParseLine, CommentsBlanksAndSeparators) {
    const char* blanks[] = {"", "   ", "\t \r", "# a comment", "   # indented comment",
                            "#snapshot"};
    for (const char* line : blanks) {
        SCOPED_TRACE(line);
        Call call;
        std::string error;
        EXPECT_EQ(parse_line(line, "", call, error), LineKind::Blank);
    }
    // The count is 3 because a bare step defaults to 1; a lost argument would show. A '#' ends the
    // line's content even when it touches the number, and '\r' counts as a separator.
    const char* steps[] = {"step 3", "step\t3", "  step   3  ", "step 3# three", "step 3 # three",
                           "step 3\r", "\tstep\t \t3\t"};
    for (const char* line : steps) {
        SCOPED_TRACE(line);
        Call call;
        std::string error;
        ASSERT_EQ(parse_line(line, "", call, error), LineKind::Call) << error;
        EXPECT_EQ(call.command, "step");
        EXPECT_EQ(call.args[0], 3);
    }
}

TEST(Runner, PrintsOneLinePerValueReturningCommand) {
    const Result r = run(
        "# a fresh session\n"
        "\n"
        "consume_events\n"
        "has_bout_stats 10   # nothing staged yet\n"
        "set_held 0 0 0 0\n"
        "step 2\n"
        "clear_bout_stats\n"
        "digest\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const auto lines = lines_of(r.out);
    // Six commands run but only three print: set_held, step and clear_bout_stats are silent. The
    // assertion is fatal because the checks below index into the lines.
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[0], "[]");
    EXPECT_EQ(lines[1], "false");
    // A 64-bit digest at four bits per digit always takes 16 digits, leading zeros included.
    EXPECT_EQ(lines[2].size(), 16u);
    EXPECT_EQ(lines[2].find_first_not_of("0123456789abcdef"), std::string::npos) << lines[2];
    EXPECT_EQ(r.out.back(), '\n');
}

TEST(Runner, ValueCommandsPrintSingleJsonLines) {
    const Result r = run("snapshot\ncatalog\ncampaign_stages\nconsume_events\n");
    EXPECT_EQ(r.status, 0) << r.err;
    const auto lines = lines_of(r.out);
    // One line per command also proves that no printed JSON value contains a raw line break.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].front(), '{');
    EXPECT_EQ(lines[0].back(), '}');
    for (size_t k = 1; k < 4; ++k) {
        EXPECT_EQ(lines[k].front(), '[');
        EXPECT_EQ(lines[k].back(), ']');
    }
}

TEST(Runner, NewReplacesTheSession) {
    const auto lines = lines_of(run("digest\nstep 3\ndigest\nnew\ndigest\n").out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0], lines[1]);  // the step counter alone changes it
    // Equality here needs both a full replacement of the stepped session and a fresh session that
    // always starts from the same state.
    EXPECT_EQ(lines[0], lines[2]);
}

TEST(Runner, NarrowedArgumentsActLikeTheirNarrowedValue) {
    // 4294967306 and 4294967307 narrow to 10 and 11, the values spelled out in the second script.
    // Comparing digest and snapshot after 30 steps would expose a wide value that had slipped
    // through into the session.
    const Result wide = run("reset 4294967306 7 true 4294967307\nstep 30\ndigest\nsnapshot\n");
    const Result exact = run("reset 10 7 true 11\nstep 30\ndigest\nsnapshot\n");
    EXPECT_EQ(wide.status, 0) << wide.err;
    EXPECT_EQ(wide.out, exact.out);
}

TEST(Runner, HexDigest) {
    EXPECT_EQ(hex64(0), "0000000000000000");
    EXPECT_EQ(hex64(0x0123456789abcdefULL), "0123456789abcdef");
    EXPECT_EQ(hex64(~0ULL), "ffffffffffffffff");
}

struct BadCase {
    const char* script;  // the bad line comes after one good value-printing line
    // Expected text after the "line N: " prefix. Null means the wording is only partly known; such
    // a case must not reach expect_bad, which appends this pointer to a string.
    const char* message;
};

void expect_bad(const BadCase& c, const std::string& base) {
    SCOPED_TRACE(c.script);
    const Result r = run(std::string("has_bout_stats 3\n# two lines before the fault\n") + c.script +
                             "\nhas_bout_stats 4\n",
                         base);
    EXPECT_EQ(r.status, 2);
    // The line before ran; the bad line and everything after did not.
    EXPECT_EQ(r.out, "false\n");
    EXPECT_EQ(r.err, std::string("zelkor-sim: line 3: ") + c.message + "\n");
}

TEST(Runner, BadLinesStopWithStatusTwo) {
    // Number words must be integers from end to end, so "3x" fails rather than reading as 3. For
    // restore_state the length is checked as well as the digits, and positions count from 1: in
    // "00g0" the 'g' is at 3. The quoted "00" has an even four characters, so it gets past the
    // length check and fails on the quote itself.
    const BadCase cases[] = {
        {"snapshots", "unknown command 'snapshots'"},
        {"Snapshot", "unknown command 'Snapshot'"},
        {"reset 10 1", "'reset' takes 3 or 4 arguments, got 2"},
        {"reset 10 1 true -1 5", "'reset' takes 3 or 4 arguments, got 5"},
        {"set_held 1 0 0", "'set_held' takes 4 arguments, got 3"},
        {"submit_action", "'submit_action' takes 1 argument, got 0"},
        {"snapshot now", "'snapshot' takes no arguments, got 1"},
        {"step 1 2", "'step' takes 0 or 1 argument, got 2"},
        {"prepare_campaign 10 1 0", "'prepare_campaign' takes 4 or 5 arguments, got 3"},
        {"load_timings", "'load_timings' takes 1 or 2 arguments, got 0"},
        {"submit_action 3x", "'3x' is not an integer"},
        {"submit_action 1.5", "'1.5' is not an integer"},
        {"submit_action 0x10", "'0x10' is not an integer"},
        {"submit_action -", "'-' is not an integer"},
        {"submit_action +-1", "'+-1' is not an integer"},
        {"submit_action ++1", "'++1' is not an integer"},
        {"reset ten 1 true", "'ten' is not an integer"},
        {"reset 10 9223372036854775808 true", "'9223372036854775808' does not fit in 64 bits"},
        {"prepare_campaign 10 1 0 0 -9223372036854775809",
         "'-9223372036854775809' does not fit in 64 bits"},
        {"reset 10 1 yes", "'yes' is not a boolean (true, false, 1 or 0)"},
        {"set_held 1 0 2 0", "'2' is not a boolean (true, false, 1 or 0)"},
        {"set_held 1 0 TRUE 0", "'TRUE' is not a boolean (true, false, 1 or 0)"},
        {"step -1", "step count '-1' is negative"},
        {"restore_state", "'restore_state' takes 1 argument, got 0"},
        {"restore_state abc", "the saved state has an odd number of hex digits"},
        {"restore_state 00g0", "the saved state holds a character that is no hex digit at 3"},
        {"restore_state \"00\"", "the saved state holds a character that is no hex digit at 1"},
    };
    for (const auto& c : cases) expect_bad(c, "");
}

// A refused document is an answer, not a bad line: the script goes on, and only standard
// error says why.
TEST_F(RunnerFiles, RefusedDocumentsPrintFalseAndTheirReasonOnStandardError) {
    write("stats.json", R"({"schemaVersion":1,"fighters":[{"key":"Sensei","revision":1,"attributes":{"power":0}}]})");
    // Both documents are valid JSON objects, so they pass the parser and are turned down by the
    // loaders: one row where 266 are required, and a power of 0 below the minimum of 1. The last
    // command shows that the script was not stopped.
    const Result r = run("load_timings doc.json\nstage_bout_stats stats.json\nhas_bout_stats 0\n", base());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "false\nfalse\nfalse\n");
    EXPECT_EQ(r.err,
              "zelkor-sim: line 1: refused: rows: 1 rows, must be 266\n"
              "zelkor-sim: line 2: refused: fighters[0].attributes.power: 0, must be a whole number from 1 to 10\n");
}

// A bug report starts from the moment it describes: the printed state, restored in a new
// session (or another process), goes on as the saved one did.
TEST(Runner, SaveStatePrintsHexThatRestoreStateTakesBack) {
    // The digest is taken 40 steps after the save. The restored sessions below run just those 40
    // steps and must reach the same digest.
    const Result saved = run("reset 10 7 true\nset_held false true false false\nstep 90\nsave_state\nstep 40\ndigest\n");
    ASSERT_EQ(saved.status, 0) << saved.err;
    const auto lines = lines_of(saved.out);
    ASSERT_EQ(lines.size(), 2u);
    const std::string& quoted = lines[0];
    ASSERT_GE(quoted.size(), 2u);
    EXPECT_EQ(quoted.front(), '"');
    EXPECT_EQ(quoted.back(), '"');
    // save_state prints a quoted JSON string, but restore_state takes bare digits, so the quotes
    // have to come off.
    const std::string hex = quoted.substr(1, quoted.size() - 2);
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);

    const Result restored = run("new\nrestore_state " + hex + "\nstep 40\ndigest\n");
    EXPECT_EQ(restored.out, "true\n" + lines[1] + "\n");
    std::string upper = hex;
    // The cast to unsigned char matters because toupper is undefined for negative values other
    // than EOF.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(run("restore_state " + upper + "\nstep 40\ndigest\n").out, "true\n" + lines[1] + "\n");

    // Bytes the session refuses are an answer, not a bad line.
    std::string damaged = hex;
    // Swapping one digit for another keeps the text valid hex of even length, so the line still
    // parses and the session itself has to reject the bytes.
    damaged[40] = damaged[40] == '0' ? '1' : '0';
    const Result refused = run("digest\nrestore_state " + damaged + "\ndigest\nrestore_state 00\n");
    EXPECT_EQ(refused.status, 0);
    const auto r = lines_of(refused.out);
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[1], "false");
    // Matching digests around the failed restore show that a refusal leaves the running session as
    // it was.
    EXPECT_EQ(r[2], r[0]);
    EXPECT_EQ(r[3], "false");
}

TEST_F(RunnerFiles, BadDocumentsStopWithStatusTwo) {
    // A folder such as sub counts as unreadable, just like a missing file. Null messages mark the
    // two documents that the JSON parser itself rejects.
    const BadCase cases[] = {
        {"load_timings missing.json", "cannot read 'missing.json'"},
        {"stage_bout_stats sub", "cannot read 'sub'"},
        {"load_timings broken.json", nullptr},
        {"stage_bout_stats empty.json", nullptr},
        {"load_timings list.json", "'list.json' does not hold a JSON object"},
        // The numbers' word is checked before the document is read.
        {"load_timings missing.json Ints", "'Ints' is neither floats nor ints"},
        {"stage_bout_stats sub/inner.json ints floats", "'stage_bout_stats' takes 1 or 2 arguments, got 3"},
    };
    for (const auto& c : cases) {
        if (c.message) {
            expect_bad(c, base());
            continue;
        }
        // nlohmann's own wording follows the fixed prefix.
        SCOPED_TRACE(c.script);
        const Result r = run(std::string("has_bout_stats 3\n") + c.script + "\n", base());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "false\n");
        // Takes everything after the first space as the file name, which works only while the
        // null-message cases have a single argument.
        const std::string word = std::string(c.script).substr(std::string(c.script).find(' ') + 1);
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test.
        EXPECT_EQ(r.err.rfind("zelkor-sim: line 2: '" + word + "' is not valid JSON: ", 0), 0u)
            << r.err;
        EXPECT_EQ(r.err.back(), '\n');
        // The first newline is also the last character, so the parser's message must fit on one
        // line.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);
    }
}

TEST_F(RunnerFiles, DocumentsAreReadRelativeToTheBaseFolder) {
    Call call;
    std::string error;
    ASSERT_EQ(parse_line("stage_bout_stats sub/inner.json", base(), call, error), LineKind::Call)
        << error;
    EXPECT_EQ(call.command, "stage_bout_stats");
    ASSERT_EQ(call.document.kind, Value::Kind::Dict);
    ASSERT_EQ(call.document.entries.size(), 2u);
    EXPECT_EQ(call.document.entries[0].first.s, "b");
    EXPECT_EQ(call.document.entries[0].second.kind, Value::Kind::Float);  // as the game parses it
    EXPECT_EQ(call.document.entries[0].second.f, 2.0);

    // An absolute path ignores the base folder.
    const std::string absolute = (dir_ / "doc.json").string();
    // If the base folder were joined on, the path would lead into /nonexistent and the read would
    // fail.
    ASSERT_EQ(parse_line("load_timings " + absolute + " ints", "/nonexistent", call, error), LineKind::Call)
        << error;
    EXPECT_EQ(call.command, "load_timings");
    ASSERT_EQ(call.document.kind, Value::Kind::Dict);
    const Value* rows = call.document.find("rows");
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->items.size(), 1u);
    EXPECT_EQ(rows->items[0].entries[0].second.kind, Value::Kind::Int);
    EXPECT_EQ(rows->items[0].entries[1].second.kind, Value::Kind::Float);

    // The run's own choice holds unless the line names another.
    ASSERT_EQ(parse_line("load_timings " + absolute, "", call, error, JsonNumbers::KeepInts), LineKind::Call);
    EXPECT_EQ(call.document.find("rows")->items[0].entries[0].second.kind, Value::Kind::Int);
    // The word on the line wins over the KeepInts argument, so the same 10 now comes back as a
    // float.
    ASSERT_EQ(parse_line("load_timings " + absolute + " floats", "", call, error, JsonNumbers::KeepInts),
              LineKind::Call);
    EXPECT_EQ(call.document.find("rows")->items[0].entries[0].second.kind, Value::Kind::Float);

    // The same relative name is not found from another folder.
    EXPECT_EQ(parse_line("load_timings doc.json", (dir_ / "sub").string(), call, error),
              LineKind::Bad);
    // The message repeats the path as the script wrote it, not the joined path.
    EXPECT_EQ(error, "cannot read 'doc.json'");

    // Good documents print the loader's answer, one boolean line each.
    const Result r = run("load_timings doc.json\nstage_bout_stats sub/inner.json\n", base());
    EXPECT_EQ(r.status, 0) << r.err;
    const auto lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 2u);
    // Either answer passes: the point here is that a readable document yields one boolean and
    // status 0, whether or not the loader accepts it.
    for (const auto& l : lines) EXPECT_TRUE(l == "true" || l == "false") << l;
}

TEST(Runner, BomCrlfAndMissingFinalNewline) {
    // The byte order mark must be skipped or the first command would be unknown. The literal works
    // because 'h' is no hex digit; a command starting with a to f would be swallowed by the \xBF
    // escape. The last command has no newline and must still run, giving the second false.
    const Result r = run("\xEF\xBB\xBFhas_bout_stats 1\r\n\r\n# note\r\nhas_bout_stats 2");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "false\nfalse\n");
}

} // namespace
} // namespace Zelkor::Cli
