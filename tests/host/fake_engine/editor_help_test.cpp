// The class reference the library hands to the editor: only at the editor level, well-formed,
// one document per registered class describing exactly the registered methods, and saying
// what docs/scripting-api.md says.
#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fixture.hpp"
#include "xml_reader.hpp"

namespace fake {
namespace {

using namespace Zelkor::gde;

// Both level tests use this one name: one counts how often it is looked up, the other withholds it
// from the library.
constexpr const char* kLoader = "editor_help_load_xml_from_utf8_chars_and_len";

// Gives the type name that the reference's XML attributes are compared with. NIL reads as "void".
// A type without a case, TYPE_FLOAT among them, gives "type " plus its number, so a mismatch shows
// up as readable text in the failure output.
std::string type_name(int32_t type) {
    switch (type) {
    case TYPE_NIL: return "void";
    case TYPE_BOOL: return "bool";
    case TYPE_INT: return "int";
    case TYPE_STRING: return "String";
    case TYPE_DICTIONARY: return "Dictionary";
    case TYPE_ARRAY: return "Array";
    default: return "type " + std::to_string(type);
    }
}

// Reduces each run of blanks, tabs and line breaks to one space and drops those at both ends, so
// XML indentation and line wrapping do not affect comparisons. For example, "  a \n b " becomes "a
// b".
std::string collapse(const std::string& s) {
    std::string out;
    for (char c : s) {
        const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (space) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    // The loop never appends two spaces in a row, so at most one is left to remove.
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Uses EXPECT because the ASSERT macros need a function returning void. A parse failure is
// recorded with the reader's message, and the caller goes on with whatever node was filled in.
xml::Node parse(const std::string& text) {
    xml::Node root;
    xml::Reader reader(text);
    EXPECT_TRUE(reader.parse(root)) << reader.error();
    return root;
}

// get_proc_address logs a name before it decides whether to refuse it, so withheld lookups are
// counted here too.
size_t lookups_of(const std::string& name) {
    const auto& l = engine().lookups;
    return static_cast<size_t>(std::count(l.begin(), l.end(), name));
}

class EditorHelp : public EngineTest {};

TEST_F(EditorHelp, OnlyTheEditorLevelLoadsItAndItRegistersNothing) {
    Engine& e = engine();
    // The fixture has initialised the core, servers and scene levels, as a game does.
    EXPECT_TRUE(e.editor_help.empty());
    EXPECT_EQ(lookups_of(kLoader), 0u);

    // Taken as copies because e.classes is the live list. Comparing name and method count catches
    // both a new class and a method added to an old one at the editor level.
    std::vector<std::pair<std::string, size_t>> registered;
    for (const ClassRecord& c : e.classes) registered.emplace_back(c.name, c.methods.size());
    e.initialize_up_to(INIT_EDITOR);
    std::vector<std::pair<std::string, size_t>> after;
    for (const ClassRecord& c : e.classes) after.emplace_back(c.name, c.methods.size());
    EXPECT_EQ(after, registered);
    // The count was 0 before the editor level and is 1 after it, although two documents were
    // loaded: one lookup serves both.
    EXPECT_EQ(lookups_of(kLoader), 1u);
    ASSERT_EQ(e.editor_help.size(), 2u);
    EXPECT_TRUE(e.errors.empty()) << join(e.errors);

    Instance sim("ZelkorSimulation");  // the classes work as before
    EXPECT_EQ(sim.call("snapshot").get("phase").as_int(), 2);
}

TEST_F(EditorHelp, AnEngineWithoutTheLoaderLoadsTheLibraryWithoutHelp) {
    Engine& e = engine();
    // Must happen before the editor level is entered, since that is when the name is looked up. A
    // withheld name returns null without an entry in errors, unlike an unknown one.
    e.withheld.insert(kLoader);
    e.initialize_up_to(INIT_EDITOR);
    EXPECT_TRUE(e.editor_help.empty());
    EXPECT_TRUE(e.printed.empty()) << join(e.printed);
    Instance vault("ZelkorWindowsVault");
    EXPECT_EQ(vault.call("secure_load", {Var::string("refresh")}).as_utf8(), "");
}

// Documents are matched to classes by index, and so are methods and parameters, so the reference
// has to follow registration order as well as content.
TEST_F(EditorHelp, EachClassReferenceDocumentsExactlyTheRegisteredMethods) {
    Engine& e = engine();
    e.initialize_up_to(INIT_EDITOR);
    // An ASSERT, because the loop indexes editor_help with the class index.
    ASSERT_EQ(e.editor_help.size(), e.classes.size());
    for (size_t i = 0; i < e.classes.size(); ++i) {
        const ClassRecord& cls = e.classes[i];
        SCOPED_TRACE(cls.name);
        const xml::Node root = parse(e.editor_help[i]);
        // With start position 0, rfind can only match at the very beginning, so this is a prefix
        // test: 0 on a match, npos otherwise.
        EXPECT_EQ(e.editor_help[i].rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n", 0), 0u);
        ASSERT_EQ(root.name, "class");
        ASSERT_NE(root.attribute("name"), nullptr);
        EXPECT_EQ(*root.attribute("name"), cls.name);
        ASSERT_NE(root.attribute("inherits"), nullptr);
        EXPECT_EQ(*root.attribute("inherits"), cls.parent);
        for (const char* part : {"brief_description", "description"}) {
            ASSERT_NE(root.first(part), nullptr) << part;
            EXPECT_FALSE(collapse(root.first(part)->text).empty()) << part;
        }
        ASSERT_NE(root.first("methods"), nullptr);
        const auto methods = root.first("methods")->all("method");
        // The loop below walks both lists with one index, so differing sizes must stop the test
        // here.
        ASSERT_EQ(methods.size(), cls.methods.size());
        for (size_t k = 0; k < methods.size(); ++k) {
            const MethodRecord& m = cls.methods[k];
            const xml::Node& doc = *methods[k];
            SCOPED_TRACE(m.name);
            ASSERT_NE(doc.attribute("name"), nullptr);
            EXPECT_EQ(*doc.attribute("name"), m.name);
            const auto ret = doc.all("return");
            ASSERT_EQ(ret.size(), 1u);
            // The return element is required even for a method that returns nothing, and then its
            // type must be "void".
            EXPECT_EQ(*ret[0]->attribute("type"), m.has_return ? type_name(m.return_info.type) : "void");
            const auto params = doc.all("param");
            ASSERT_EQ(params.size(), m.args.size());
            // Defaults belong to the last arguments. With three arguments and one default this is
            // 2, so argument 2 is compared with defaults[0].
            const size_t first_default = m.args.size() - m.defaults.size();
            const std::string description = collapse(doc.first("description") ? doc.first("description")->text : "");
            EXPECT_FALSE(description.empty());
            for (size_t a = 0; a < params.size(); ++a) {
                const xml::Node& p = *params[a];
                ASSERT_NE(p.attribute("index"), nullptr);
                EXPECT_EQ(*p.attribute("index"), std::to_string(a));
                EXPECT_EQ(*p.attribute("name"), m.args[a].name);
                EXPECT_EQ(*p.attribute("type"), type_name(m.args[a].type));
                if (a >= first_default) {
                    ASSERT_NE(p.attribute("default"), nullptr) << m.args[a].name;
                    // as_int turns a bool default into 0 or 1, so the attribute is expected to
                    // hold a number for bools as well as for integers.
                    EXPECT_EQ(*p.attribute("default"), std::to_string(m.defaults[a - first_default].as_int()));
                } else {
                    // An argument that must be passed may not carry the attribute at all, not even
                    // an empty one.
                    EXPECT_EQ(p.attribute("default"), nullptr) << m.args[a].name;
                }
                // Every argument is explained in the method's description.
                EXPECT_NE(description.find("[param " + m.args[a].name + "]"), std::string::npos)
                    << m.args[a].name;
            }
        }
    }
}

// ---- docs/scripting-api.md's method tables against the reference the editor received.

struct DocRow {
    // The table's first column, which counts on across the classes instead of starting again for
    // each one.
    int number;
    std::string arguments, result, description;
};

// Collects the method rows keyed by method name. Lines that do not have the row shape, such as
// headings and prose, are skipped, and a later row with the same name replaces the earlier one.
std::map<std::string, DocRow> method_rows() {
    std::ifstream in(ZELKOR_SOURCE_DIR "/docs/scripting-api.md");
    EXPECT_TRUE(in.is_open());
    std::map<std::string, DocRow> rows;
    // Groups: number, name in backticks, arguments, result, description. The last three are
    // greedy, so if a line held an extra " | " the surplus text would go to the arguments.
    const std::regex row(R"(^\| (\d+) \| `(\w+)` \| (.*) \| (.*) \| (.*) \|\s*$)");
    std::string line;
    std::smatch m;
    while (std::getline(in, line))
        if (std::regex_match(line, m, row)) rows[m[2]] = {std::stoi(m[1]), m[3], m[4], m[5]};
    return rows;
}

// The markdown a reference description reads as: [param x], [code]x[/code] and [method x]
// are `x`, [b]x[/b] is **x**.
std::string as_markdown(std::string text) {
    text = std::regex_replace(text, std::regex(R"(\[(?:param|method) ([^\]]*)\])"), "`$1`");
    // Lazy matching ends a span at the nearest closing tag, so two code spans in one sentence stay
    // apart. The dot does not match a line break and collapse runs last, so a pair of tags has to
    // sit on one line to be converted.
    text = std::regex_replace(text, std::regex(R"(\[code\](.*?)\[/code\])"), "`$1`");
    text = std::regex_replace(text, std::regex(R"(\[b\](.*?)\[/b\])"), "**$1**");
    return collapse(text);
}

// Keeps a link's text and drops its target: "[text](target)" becomes "text". Only the document's
// side needs this, as as_markdown produces no links.
std::string without_links(const std::string& md) {
    return collapse(std::regex_replace(md, std::regex(R"(\[([^\]]*)\]\([^)]*\))"), "$1"));
}

// The tables write bool and the integer types bare and put other type names in backticks. The
// metadata is needed to tell int64 from int, because type_name gives "int" for both.
std::string markdown_type(int32_t type, int32_t meta) {
    if (type == TYPE_INT) return meta == METADATA_INT_IS_INT64 ? "int64" : "int";
    if (type == TYPE_BOOL) return "bool";
    std::string quoted = "`";
    quoted += type_name(type);
    quoted += '`';
    return quoted;
}

// Builds the expected table cells from the registration records and the expected description from
// the XML, so the table is held against both sources.
TEST_F(EditorHelp, TheScriptingApiTablesSayWhatTheReferenceSays) {
    Engine& e = engine();
    e.initialize_up_to(INIT_EDITOR);
    ASSERT_EQ(e.editor_help.size(), e.classes.size());
    const std::map<std::string, DocRow> rows = method_rows();
    int number = 0;
    for (size_t i = 0; i < e.classes.size(); ++i) {
        const xml::Node root = parse(e.editor_help[i]);
        const auto methods = root.first("methods")->all("method");
        ASSERT_EQ(methods.size(), e.classes[i].methods.size());
        for (size_t k = 0; k < methods.size(); ++k) {
            const MethodRecord& m = e.classes[i].methods[k];
            SCOPED_TRACE(m.name);
            ++number;
            const auto it = rows.find(m.name);
            // An ASSERT, because the iterator is dereferenced next.
            ASSERT_NE(it, rows.end()) << "no row for " << m.name << " in docs/scripting-api.md";
            const DocRow& row = it->second;
            EXPECT_EQ(row.number, number);  // rows in registration order

            std::string args;
            const size_t first_default = m.args.size() - m.defaults.size();
            for (size_t a = 0; a < m.args.size(); ++a) {
                if (a) args += ", ";
                // Builds one cell entry per argument, such as "`a` int" or, with a default of 3,
                // "`a` int = 3", joined by commas.
                args += "`" + m.args[a].name + "` " + markdown_type(m.args[a].type, m.arg_meta[a]);
                if (a >= first_default) args += " = " + std::to_string(m.defaults[a - first_default].as_int());
            }
            EXPECT_EQ(row.arguments, args.empty() ? "none" : args);
            const std::string result = m.has_return ? markdown_type(m.return_info.type, m.return_meta) : "none";
            // Only the start has to match, so the cell may go on with an explanation after the
            // type.
            EXPECT_EQ(row.result.rfind(result, 0), 0u) << row.result << " does not start with " << result;
            EXPECT_EQ(without_links(row.description), as_markdown(methods[k]->first("description")->text));
        }
    }
    // Every registered method has found its row by now, so equal totals mean the tables hold no
    // row for a method that is not registered.
    EXPECT_EQ(static_cast<size_t>(number), rows.size());
}

}  // namespace
}  // namespace fake
