// addons/zelkor/zelkor_codes.gd names the numbers and texts of the script interface. Every value
// it holds is checked here against the library: against the C++ definitions, and by what the
// session does with each code.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/session.hpp"
#include "sim/contact.hpp"
#include "sim/referee.hpp"
#include "sim/technique.hpp"
#include "support/text_writer.hpp"

namespace Zelkor {
namespace {

using Members = std::vector<std::pair<std::string, int64_t>>;

// What read_codes found. Members keep the order of the file, so comparing two lists also compares
// the order of their names.
struct CodesFile {
    std::map<std::string, Members> enums;
    std::map<std::string, std::map<std::string, std::string>> string_classes;
    std::map<std::string, std::string> constants;  // top-level String constants

    // A missing member is recorded as a failure and gives -1000, so the calling test goes on. A
    // missing enum is different: at() throws and ends the test.
    int64_t value(const std::string& e, const std::string& name) const {
        for (const auto& [n, v] : enums.at(e))
            if (n == name) return v;
        ADD_FAILURE() << e << "." << name << " is missing";
        return -1000;
    }
};

// Text of nothing but whitespace gives an empty string; it has to return early, as there is no
// first character to cut from.
std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// Letters, digits and underscores, not starting with a digit. The casts matter because the
// character functions are undefined for negative char values.
bool is_name(const std::string& s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// `const NAME := "text"` (or `= "text"`): NAME and text, or false.
bool string_constant(const std::string& line, std::string& name, std::string& text) {
    const std::string t = trim(line);
    if (t.rfind("const ", 0) != 0) return false;
    const size_t eq = t.find('=');
    const size_t open = t.find('"');
    // The last test refuses a line with a single quote mark, where the opening quote would also be
    // the closing one.
    if (eq == std::string::npos || open == std::string::npos || t.back() != '"' || open == t.size() - 1)
        return false;
    // For const A := "x" the part between const and the equals sign is "A :", and dropping the
    // colon leaves "A". A written type, as in A: String, leaves text that is no name, so the line
    // is refused.
    std::string lhs = trim(t.substr(6, eq - 6));
    if (!lhs.empty() && lhs.back() == ':') lhs = trim(lhs.substr(0, lhs.size() - 1));
    if (!is_name(lhs) || trim(t.substr(eq + 1, open - eq - 1)) != "") return false;
    name = lhs;
    // Cuts off both quotes. In const A := "x" the length is 14 and the opening quote is at 11,
    // which leaves 14 - 11 - 2 = 1 character.
    text = t.substr(open + 1, t.size() - open - 2);
    // A quote inside the text refuses the line after name and text have been overwritten, so
    // callers may use them only when the result is true.
    return text.find('"') == std::string::npos;
}

// A reader for the subset of GDScript the file uses: enums (explicit or counted values),
// top-level String constants and inner classes of String constants.
CodesFile read_codes() {
    std::ifstream in(ZELKOR_SOURCE_DIR "/addons/zelkor/zelkor_codes.gd");
    EXPECT_TRUE(in.is_open());
    CodesFile f;
    std::string text, line, inner, name, value;
    while (std::getline(in, line)) {
        // Comments go first, so commas, braces or the word enum inside them can't disturb the
        // parsing below. Without a '#' the whole line stays.
        line = line.substr(0, line.find('#'));  // no '#' inside the file's strings
        const bool indented = !line.empty() && (line[0] == ' ' || line[0] == '\t');
        const std::string t = trim(line);
        // The prefix test comes before back(), which must not be called on an empty line.
        if (!indented && t.rfind("class ", 0) == 0 && t.back() == ':') {
            inner = trim(t.substr(6, t.size() - 7));
            EXPECT_TRUE(is_name(inner)) << line;
            // Creates the entry right away, so a class without constants is still known.
            f.string_classes[inner];
        } else if (string_constant(line, name, value)) {
            if (!indented) {
                inner.clear();
                f.constants[name] = value;
            } else {
                EXPECT_FALSE(inner.empty()) << "indented constant outside a class: " << line;
                f.string_classes[inner][name] = value;
            }
        } else if (!indented && !t.empty()) {
            // Blank lines and lines with only a comment are empty by now and leave the class open.
            inner.clear();  // any other top-level line ends an inner class
        }
        // Enums can span several lines, so they are read from the joined text in a second pass.
        text += line + "\n";
    }
    // Continues behind the closing brace of each enum, since at is moved there at the end of the
    // body.
    for (size_t at = text.find("enum "); at != std::string::npos; at = text.find("enum ", at + 1)) {
        const size_t open = text.find('{', at);
        const size_t close = text.find('}', at);
        if (open == std::string::npos || close == std::string::npos || close < open) {
            ADD_FAILURE() << "unterminated enum at " << at;
            break;
        }
        const std::string enum_name = trim(text.substr(at + 5, open - at - 5));
        EXPECT_TRUE(is_name(enum_name)) << enum_name;
        Members members;
        // Counts as GDScript does: from 0, and on from any explicit value. {A, B = 5, C} gives 0,
        // 5 and 6.
        int64_t next = 0;
        std::stringstream body(text.substr(open + 1, close - open - 1));
        std::string item;
        while (std::getline(body, item, ',')) {
            item = trim(item);
            // A comma after the last member leaves an empty piece, which is no member.
            if (item.empty()) continue;
            const size_t eq = item.find('=');
            const std::string member = trim(item.substr(0, eq));
            if (eq != std::string::npos) {
                const std::string number = trim(item.substr(eq + 1));
                char* end = nullptr;
                next = std::strtoll(number.c_str(), &end, 10);
                // The number must be used up to its end, so an expression such as 1 << 2 is
                // reported instead of being read as 1.
                EXPECT_TRUE(!number.empty() && *end == '\0') << "not a number: " << item;
            }
            EXPECT_TRUE(is_name(member)) << "cannot read enum member '" << item << "'";
            members.emplace_back(member, next++);
        }
        // A second enum of the same name fails the test and does not replace the first.
        EXPECT_TRUE(f.enums.emplace(enum_name, members).second) << "enum " << enum_name << " twice";
        at = close;
    }
    return f;
}

TEST(CodesFile, HoldsTheLibrarysDefinitions) {
    const CodesFile f = read_codes();
    // Written out by hand with the C++ constants as values, so a renumbered constant, a renamed
    // member or a changed order shows up as a difference.
    const std::map<std::string, Members> defined = {
        {"Phase", {{"SELECTION", PhaseSelection}, {"PREVIEW", PhasePreview}, {"FIGHTING", PhaseFighting},
                   {"PAUSED", PhasePaused}, {"BOUT_WON", PhaseBoutWon}, {"SERIES_LOST", PhaseSeriesLost},
                   {"SERIES_WON", PhaseSeriesWon}}},
        {"Side", {{"NONE", kNobody}, {"PLAYER", kPlayer}, {"CPU", kCpu}}},
        {"StrikeOutcome", {{"NOTHING", OutcomeNothing}, {"MISSED", OutcomeMissed}, {"BLOCKED", OutcomeBlocked},
                           {"SWEPT", OutcomeSwept}, {"SCORED", OutcomeScored},
                           {"COMBO_SCORED", OutcomeComboScored}}},
        {"Move", {{"BODY_PUNCH", BodyPunch}, {"FACE_PUNCH", FacePunch}, {"BODY_KICK", BodyKick},
                  {"HEAD_KICK", HeadKick}, {"SWEEP", Sweep}, {"GROUND_PUNCH", GroundPunch}, {"GET_UP", GetUp}}},
        {"Action", {{"BODY_PUNCH", BodyPunch}, {"FACE_PUNCH", FacePunch}, {"BODY_KICK", BodyKick},
                    {"HEAD_KICK", HeadKick}, {"SWEEP", Sweep}, {"PUNCH_COMBO", ActionPunchCombination},
                    {"KICK_COMBO", ActionKickCombination}, {"SWITCH_STANCE", ActionSwitchStance},
                    {"PAUSE", ActionPause}}},
        {"RefereeCommand", {{"PUBLISH", RefereePublish}, {"BACK_TO_MARKS", RefereeToMarks},
                            {"RESUME", RefereeResume}, {"SHOW_SENSHU", RefereeShowSenshu},
                            {"RELEASE_AFTER_BOUT", RefereeRelease}}},
        {"Guard", {{"NONE", HeightNone}, {"BODY", HeightBody}, {"HEAD", HeightHead}}},
    };
    for (const auto& [name, members] : defined) {
        SCOPED_TRACE(name);
        // Has to stop the test here, because at() on a missing enum would throw.
        ASSERT_TRUE(f.enums.count(name));
        EXPECT_EQ(f.enums.at(name), members);
    }
    // The enums checked by behaviour below, and nothing else.
    std::vector<std::string> names;
    for (const auto& [name, members] : f.enums) names.push_back(name);
    // The map hands out its names sorted, so this list must be alphabetical. A new enum in the
    // script file fails here until it is added to a check.
    EXPECT_EQ(names, (std::vector<std::string>{"Action", "Guard", "HeldKey", "Move", "Phase", "RefereeCommand",
                                               "Side", "StrikeOutcome"}));
    ASSERT_EQ(f.enums.at("Action").size(), 9u);
    // The technique actions are the moves they start.
    for (const char* move : {"BODY_PUNCH", "FACE_PUNCH", "BODY_KICK", "HEAD_KICK", "SWEEP"})
        EXPECT_EQ(f.value("Action", move), f.value("Move", move)) << move;
}

TEST(CodesFile, VersionIsTheProjectVersion) {
    const CodesFile f = read_codes();
    ASSERT_TRUE(f.constants.count("VERSION"));
    EXPECT_EQ(f.constants.at("VERSION"), ZELKOR_VERSION);
}

TEST(CodesFile, EventTypesAreTheRecordsTypes) {
    const CodesFile f = read_codes();
    const std::vector<std::pair<EventType, std::string>> kinds = {
        {EventType::Warning, "WARNING"}, {EventType::Strike, "STRIKE"}, {EventType::Announcement, "ANNOUNCEMENT"},
        {EventType::PointsPublished, "POINTS_PUBLISHED"}, {EventType::StartingMarks, "STARTING_MARKS"}};
    ASSERT_TRUE(f.string_classes.count("EventType"));
    const auto& names = f.string_classes.at("EventType");
    // Equal counts, together with each name being found below, mean the class holds no further
    // names.
    EXPECT_EQ(names.size(), kinds.size());
    for (const auto& [type, name] : kinds) {
        SCOPED_TRACE(name);
        SimEvent e;
        e.type = type;
        testing::TextWriter w;
        write_event(w, e);
        ASSERT_TRUE(names.count(name));
        // Searching back from position 0 makes this a prefix test: the record must open with its
        // type, as in {"type":"points_published". The other fields are left at their defaults and
        // don't matter.
        EXPECT_EQ(w.out.rfind("{\"type\":\"" + names.at(name) + "\"", 0), 0u) << w.out;
    }
}

// Checks the codes by their effect, so a code that has the right number but starts the wrong
// technique is noticed.
TEST(CodesFile, ActionsDoWhatTheyAreNamed) {
    const CodesFile f = read_codes();
    const auto code = [&](const char* n) { return static_cast<int32_t>(f.value("Action", n)); };
    const auto move = [&](const char* n) { return static_cast<int32_t>(f.value("Move", n)); };
    struct Case {
        const char* action;
        int32_t attack, queued;  // -1: no technique expected
    };
    // A combination starts its first technique at once and queues the second: two face punches, or
    // a body kick followed by a head kick.
    const Case techniques[] = {
        {"BODY_PUNCH", move("BODY_PUNCH"), -1}, {"FACE_PUNCH", move("FACE_PUNCH"), -1},
        {"BODY_KICK", move("BODY_KICK"), -1},   {"HEAD_KICK", move("HEAD_KICK"), -1},
        {"SWEEP", move("SWEEP"), -1},           {"PUNCH_COMBO", move("FACE_PUNCH"), move("FACE_PUNCH")},
        {"KICK_COMBO", move("BODY_KICK"), move("HEAD_KICK")},
    };
    for (const Case& c : techniques) {
        SCOPED_TRACE(c.action);
        // A new session for each action, since a technique still running from the case before
        // could affect the result.
        GameSession s;
        s.submit_action(code(c.action));
        EXPECT_TRUE(s.match().player.active);
        EXPECT_EQ(s.match().player.attack, c.attack);
        EXPECT_EQ(s.match().player.queued, c.queued);
    }
    {
        GameSession s;
        // Compared with the lead before the action, so the test does not depend on which foot a
        // fighter starts with.
        const bool lead = s.match().player.right_lead;
        s.submit_action(code("SWITCH_STANCE"));
        EXPECT_NE(s.match().player.right_lead, lead);
        EXPECT_FALSE(s.match().player.active);
    }
    {
        GameSession s;
        s.submit_action(code("PAUSE"));
        EXPECT_EQ(s.match().phase, f.value("Phase", "PAUSED"));
        // The same code pauses and resumes, so the second call must bring the fight back.
        s.submit_action(code("PAUSE"));
        EXPECT_EQ(s.match().phase, f.value("Phase", "FIGHTING"));
    }
}

// Each index is used as the position of the one argument that is true, then judged by what the
// player does. Two names can't share an index unnoticed, because each name expects a different
// movement or guard.
TEST(CodesFile, HeldKeysAreSetHeldsArgumentOrder) {
    const CodesFile f = read_codes();
    const Members& keys = f.enums.at("HeldKey");
    ASSERT_EQ(keys.size(), 4u);
    for (const auto& [name, index] : keys) {
        SCOPED_TRACE(name);
        // Both bounds must hold before the index is used on the array of four.
        ASSERT_GE(index, 0);
        ASSERT_LT(index, 4);
        bool held[4] = {false, false, false, false};
        held[index] = true;
        GameSession s;  // Aka: the opponent stands to the right
        const double x = s.match().player.x;
        // set_held alone is not judged; the effect is read after one step.
        s.set_held(held[0], held[1], held[2], held[3]);
        s.step();
        const FighterState& p = s.match().player;
        if (name == "LEFT") {
            EXPECT_LT(p.x, x);
        } else if (name == "RIGHT") {
            EXPECT_GT(p.x, x);
        } else {
            // The guard keys must not move the player at all, so exact equality is right here.
            EXPECT_EQ(p.x, x);
        }
        // LEFT and RIGHT must leave the guard at NONE.
        const char* guard = name == "HEAD" ? "HEAD" : name == "BODY" ? "BODY" : "NONE";
        EXPECT_EQ(p.guard, f.value("Guard", guard));
    }
    EXPECT_EQ(f.enums.at("Guard").size(), 3u);
}

TEST(CodesFile, RefereeCommandsDoWhatTheyAreNamed) {
    const CodesFile f = read_codes();
    const auto code = [&](const char* n) { return static_cast<int32_t>(f.value("RefereeCommand", n)); };
    // All five commands are exercised below; a sixth in the script file stops the test here until
    // it gets a check of its own.
    ASSERT_EQ(f.enums.at("RefereeCommand").size(), 5u);
    // Gives each block a fresh session that is already held, so no command sees the effects of
    // another.
    const auto held = [] {
        GameSession s;
        s.enable_recorded_referee();  // before the first step: the bout waits for the referee
        EXPECT_TRUE(s.match().referee_hold);
        return s;
    };
    {
        GameSession s = held();
        s.referee_command(code("PUBLISH"));
        // Nothing has been awarded in the new bout, so both sides publish 0 points, and no other
        // event may come with it.
        EXPECT_EQ(testing::events_of(s), "[{\"type\":\"points_published\",\"player_points\":0,\"cpu_points\":0}]");
    }
    {
        GameSession s = held();
        s.referee_command(code("BACK_TO_MARKS"));
        EXPECT_EQ(testing::events_of(s), "[{\"type\":\"starting_marks\"}]");
    }
    {
        GameSession s = held();
        s.referee_command(code("SHOW_SENSHU"));
        EXPECT_TRUE(s.match().senshu_shown);
        // Showing the senshu is no release: the bout stays held until a separate command ends the
        // wait.
        EXPECT_TRUE(s.match().referee_hold);
    }
    {
        GameSession s = held();
        // The hold has two ways out that depend on the phase: RESUME works in the fight and
        // RELEASE_AFTER_BOUT once it is over. Each block first sends the command of the other
        // phase, which must change nothing.
        s.referee_command(code("RELEASE_AFTER_BOUT"));
        EXPECT_TRUE(s.match().referee_hold);  // only after the bout
        s.referee_command(code("RESUME"));
        EXPECT_FALSE(s.match().referee_hold);
    }
    {
        GameSession s = held();
        // Set by hand, which spares the test from playing a bout to its end; the hold from the
        // start is still on.
        s.match().phase = PhaseBoutWon;
        s.referee_command(code("RESUME"));
        EXPECT_TRUE(s.match().referee_hold);  // only while fighting
        s.referee_command(code("RELEASE_AFTER_BOUT"));
        EXPECT_FALSE(s.match().referee_hold);
    }
}

}  // namespace
}  // namespace Zelkor
