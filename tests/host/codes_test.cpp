// addons/zelkor/zelkor_codes.gd names the numbers and texts of the script interface. Every value
// it holds is checked here against the library: the C++ definitions where they exist, what the
// session does with the code where the library uses a bare number.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/session.hpp"
#include "sim/contact.hpp"
#include "support/text_writer.hpp"

namespace Zelkor {
namespace {

using Members = std::vector<std::pair<std::string, int64_t>>;

struct CodesFile {
    std::map<std::string, Members> enums;
    std::map<std::string, std::map<std::string, std::string>> string_classes;
    std::map<std::string, std::string> constants;  // top-level String constants

    int64_t value(const std::string& e, const std::string& name) const {
        for (const auto& [n, v] : enums.at(e))
            if (n == name) return v;
        ADD_FAILURE() << e << "." << name << " is missing";
        return -1000;
    }
};

// A reader for the subset of GDScript the file uses: enums (explicit or counted values),
// top-level String constants and inner classes of String constants.
CodesFile read_codes() {
    std::ifstream in(ZELKOR_SOURCE_DIR "/addons/zelkor/zelkor_codes.gd");
    EXPECT_TRUE(in.is_open());
    CodesFile f;
    std::string text, line, inner;
    const std::regex constant(R"re(^(\s*)const\s+(\w+)\s*:?=\s*"([^"]*)"\s*$)re");
    const std::regex klass(R"re(^class\s+(\w+)\s*:\s*$)re");
    std::smatch m;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));  // no '#' inside the file's strings
        if (std::regex_match(line, m, klass)) {
            inner = m[1];
            f.string_classes[inner];
        } else if (std::regex_match(line, m, constant)) {
            if (m[1].length() == 0) {
                inner.clear();
                f.constants[m[2]] = m[3];
            } else {
                EXPECT_FALSE(inner.empty()) << "indented constant outside a class: " << line;
                f.string_classes[inner][m[2]] = m[3];
            }
        } else if (!line.empty() && line.find_first_not_of(" \t") == 0) {
            inner.clear();  // any other top-level line ends an inner class
        }
        text += line + "\n";
    }
    const std::regex block(R"(enum\s+(\w+)\s*\{([^}]*)\})");
    const std::regex member(R"(^\s*(\w+)\s*(?:=\s*(-?\d+))?\s*$)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), block); it != std::sregex_iterator(); ++it) {
        Members members;
        int64_t next = 0;
        std::stringstream body((*it)[2].str());
        std::string item;
        while (std::getline(body, item, ',')) {
            if (item.find_first_not_of(" \t\n") == std::string::npos) continue;
            std::smatch mm;
            if (!std::regex_match(item, mm, member)) {
                ADD_FAILURE() << "cannot read enum member '" << item << "'";
                continue;
            }
            if (mm[2].matched) next = std::stoll(mm[2]);
            members.emplace_back(mm[1], next++);
        }
        EXPECT_TRUE(f.enums.emplace((*it)[1], members).second) << "enum " << (*it)[1] << " twice";
    }
    return f;
}

TEST(CodesFile, HoldsTheLibrarysDefinitions) {
    const CodesFile f = read_codes();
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
    };
    for (const auto& [name, members] : defined) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(f.enums.count(name));
        EXPECT_EQ(f.enums.at(name), members);
    }
    // The enums checked by behaviour below, and nothing else.
    std::vector<std::string> names;
    for (const auto& [name, members] : f.enums) names.push_back(name);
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
    EXPECT_EQ(names.size(), kinds.size());
    for (const auto& [type, name] : kinds) {
        SCOPED_TRACE(name);
        SimEvent e;
        e.type = type;
        testing::TextWriter w;
        write_event(w, e);
        ASSERT_TRUE(names.count(name));
        EXPECT_EQ(w.out.rfind("{\"type\":\"" + names.at(name) + "\"", 0), 0u) << w.out;
    }
}

TEST(CodesFile, ActionsDoWhatTheyAreNamed) {
    const CodesFile f = read_codes();
    const auto code = [&](const char* n) { return static_cast<int32_t>(f.value("Action", n)); };
    const auto move = [&](const char* n) { return static_cast<int32_t>(f.value("Move", n)); };
    struct Case {
        const char* action;
        int32_t attack, queued;  // -1: no technique expected
    };
    const Case techniques[] = {
        {"BODY_PUNCH", move("BODY_PUNCH"), -1}, {"FACE_PUNCH", move("FACE_PUNCH"), -1},
        {"BODY_KICK", move("BODY_KICK"), -1},   {"HEAD_KICK", move("HEAD_KICK"), -1},
        {"SWEEP", move("SWEEP"), -1},           {"PUNCH_COMBO", move("FACE_PUNCH"), move("FACE_PUNCH")},
        {"KICK_COMBO", move("BODY_KICK"), move("HEAD_KICK")},
    };
    for (const Case& c : techniques) {
        SCOPED_TRACE(c.action);
        GameSession s;
        s.submit_action(code(c.action));
        EXPECT_TRUE(s.match().player.active);
        EXPECT_EQ(s.match().player.attack, c.attack);
        EXPECT_EQ(s.match().player.queued, c.queued);
    }
    {
        GameSession s;
        const bool lead = s.match().player.right_lead;
        s.submit_action(code("SWITCH_STANCE"));
        EXPECT_NE(s.match().player.right_lead, lead);
        EXPECT_FALSE(s.match().player.active);
    }
    {
        GameSession s;
        s.submit_action(code("PAUSE"));
        EXPECT_EQ(s.match().phase, f.value("Phase", "PAUSED"));
        s.submit_action(code("PAUSE"));
        EXPECT_EQ(s.match().phase, f.value("Phase", "FIGHTING"));
    }
}

TEST(CodesFile, HeldKeysAreSetHeldsArgumentOrder) {
    const CodesFile f = read_codes();
    const Members& keys = f.enums.at("HeldKey");
    ASSERT_EQ(keys.size(), 4u);
    for (const auto& [name, index] : keys) {
        SCOPED_TRACE(name);
        ASSERT_GE(index, 0);
        ASSERT_LT(index, 4);
        bool held[4] = {false, false, false, false};
        held[index] = true;
        GameSession s;  // Aka: the opponent stands to the right
        const double x = s.match().player.x;
        s.set_held(held[0], held[1], held[2], held[3]);
        s.step();
        const FighterState& p = s.match().player;
        if (name == "LEFT") {
            EXPECT_LT(p.x, x);
        } else if (name == "RIGHT") {
            EXPECT_GT(p.x, x);
        } else {
            EXPECT_EQ(p.x, x);
        }
        const char* guard = name == "HEAD" ? "HEAD" : name == "BODY" ? "BODY" : "NONE";
        EXPECT_EQ(p.guard, f.value("Guard", guard));
    }
    EXPECT_EQ(f.enums.at("Guard").size(), 3u);
}

TEST(CodesFile, RefereeCommandsDoWhatTheyAreNamed) {
    const CodesFile f = read_codes();
    const auto code = [&](const char* n) { return static_cast<int32_t>(f.value("RefereeCommand", n)); };
    ASSERT_EQ(f.enums.at("RefereeCommand").size(), 5u);
    const auto held = [] {
        GameSession s;
        s.enable_recorded_referee();  // before the first step: the bout waits for the referee
        EXPECT_TRUE(s.match().referee_hold);
        return s;
    };
    {
        GameSession s = held();
        s.referee_command(code("PUBLISH"));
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
        EXPECT_TRUE(s.match().referee_hold);
    }
    {
        GameSession s = held();
        s.referee_command(code("RELEASE_AFTER_BOUT"));
        EXPECT_TRUE(s.match().referee_hold);  // only after the bout
        s.referee_command(code("RESUME"));
        EXPECT_FALSE(s.match().referee_hold);
    }
    {
        GameSession s = held();
        s.match().phase = PhaseBoutWon;
        s.referee_command(code("RESUME"));
        EXPECT_TRUE(s.match().referee_hold);  // only while fighting
        s.referee_command(code("RELEASE_AFTER_BOUT"));
        EXPECT_FALSE(s.match().referee_hold);
    }
}

}  // namespace
}  // namespace Zelkor
