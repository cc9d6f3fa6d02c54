// The class reference the library hands to the editor: only at the editor level, well-formed,
// one document per registered class describing exactly the registered methods, and saying
// what docs/scripting-api.md says.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fixture.hpp"
#include "xml_reader.hpp"

namespace fake {
namespace {

using namespace Zelkor::gde;

// Serves both as the name to count in the engine's lookup log and as the name to withhold, so it
// has to match, character for character, the string the library asks for.
constexpr const char* kLoader = "editor_help_load_xml_from_utf8_chars_and_len";

// Gives the type spelling the XML is expected to use. A type without a case yields text such as
// "type 99", so a newly used type shows up as a readable mismatch instead of passing unnoticed.
std::string type_name(int32_t type) {
    switch (type) {
    case TYPE_NIL: return "void";
    case TYPE_BOOL: return "bool";
    case TYPE_INT: return "int";
    case TYPE_STRING: return "String";
    case TYPE_DICTIONARY: return "Dictionary";
    case TYPE_ARRAY: return "Array";
    case TYPE_PACKED_BYTE_ARRAY: return "PackedByteArray";
    default: return "type " + std::to_string(type);
    }
}

// Lets texts wrapped or indented differently compare equal: a run of blanks becomes one space and
// blanks at either end vanish, so "\n  a \t b\n" gives "a b". Leading blanks are dropped because
// nothing is appended while the result is still empty.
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
    // Removing one character is enough, since the loop does not append a space after a space.
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Malformed XML is reported with a non-fatal EXPECT because gtest's ASSERT macros cannot be used
// in a function that returns a value. The caller therefore gets the node back even after a failed
// parse.
xml::Node parse(const std::string& text) {
    xml::Node root;
    xml::Reader reader(text);
    EXPECT_TRUE(reader.parse(root)) << reader.error();
    return root;
}

// Counts repeated lookups separately, which lets a caller tell a single request from several.
size_t lookups_of(const std::string& name) {
    const auto& l = engine().lookups;
    return static_cast<size_t>(std::count(l.begin(), l.end(), name));
}

class EditorHelp : public EngineTest {};

TEST_F(EditorHelp, OnlyTheEditorLevelLoadsItAndItRegistersNothing) {
    Engine& e = engine();
    // The fixture has initialised the core, servers and scene levels, as a game does.
    EXPECT_TRUE(e.editor_help.empty());
    // Fixes the baseline for the count of one further down: together they show that the request
    // comes from the editor level and not from an earlier one.
    EXPECT_EQ(lookups_of(kLoader), 0u);

    // Names and method counts are copied out before the editor level runs. The pairs are compared
    // in order afterwards, so an added class, an added method or a changed order would each make
    // the vectors differ.
    std::vector<std::pair<std::string, size_t>> registered;
    for (const ClassRecord& c : e.classes) registered.emplace_back(c.name, c.methods.size());
    e.initialize_up_to(INIT_EDITOR);
    std::vector<std::pair<std::string, size_t>> after;
    for (const ClassRecord& c : e.classes) after.emplace_back(c.name, c.methods.size());
    EXPECT_EQ(after, registered);
    EXPECT_EQ(lookups_of(kLoader), 1u);
    ASSERT_EQ(e.editor_help.size(), 2u);
    EXPECT_TRUE(e.errors.empty()) << join(e.errors);

    Instance sim("ZelkorSimulation");  // the classes work as before
    EXPECT_EQ(sim.call("snapshot").get("phase").as_int(), 2);
}

TEST_F(EditorHelp, AnEngineWithoutTheLoaderLoadsTheLibraryWithoutHelp) {
    Engine& e = engine();
    // Has to come before the editor level is initialised, because that is when the library looks
    // the loader up.
    e.withheld.insert(kLoader);
    e.initialize_up_to(INIT_EDITOR);
    EXPECT_TRUE(e.editor_help.empty());
    // A missing loader must also be silent: the library is expected to carry on without printing
    // anything.
    EXPECT_TRUE(e.printed.empty()) << join(e.printed);
    Instance vault("ZelkorWindowsVault");
    EXPECT_EQ(vault.call("secure_load", {Var::string("refresh")}).as_utf8(), "");
}

TEST_F(EditorHelp, EachClassReferenceDocumentsExactlyTheRegisteredMethods) {
    Engine& e = engine();
    e.initialize_up_to(INIT_EDITOR);
    // Fatal because the loop uses one index for both lists. Documents are paired with classes by
    // position, so they must arrive in registration order.
    ASSERT_EQ(e.editor_help.size(), e.classes.size());
    for (size_t i = 0; i < e.classes.size(); ++i) {
        const ClassRecord& cls = e.classes[i];
        SCOPED_TRACE(cls.name);
        const xml::Node root = parse(e.editor_help[i]);
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test: not even a blank may precede the XML declaration.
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
        // Fatal for the same reason as the document count: the index k below reads both lists,
        // which also ties the order of the documented methods to that of the registered ones.
        ASSERT_EQ(methods.size(), cls.methods.size());
        for (size_t k = 0; k < methods.size(); ++k) {
            const MethodRecord& m = cls.methods[k];
            const xml::Node& doc = *methods[k];
            SCOPED_TRACE(m.name);
            ASSERT_NE(doc.attribute("name"), nullptr);
            EXPECT_EQ(*doc.attribute("name"), m.name);
            const auto ret = doc.all("return");
            // A method that returns nothing still needs its return element, with the type "void".
            ASSERT_EQ(ret.size(), 1u);
            EXPECT_EQ(*ret[0]->attribute("type"), m.has_return ? type_name(m.return_info.type) : "void");
            const auto params = doc.all("param");
            ASSERT_EQ(params.size(), m.args.size());
            // Defaults belong to the last arguments. With three arguments and one default this is
            // 2, so argument 2 takes defaults[0] and arguments 0 and 1 must have no default
            // attribute. The subtraction is unsigned and relies on there being no more defaults
            // than arguments.
            const size_t first_default = m.args.size() - m.defaults.size();
            // A missing description element is turned into empty text, so it fails the check below
            // instead of dereferencing null.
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
                    // Defaults are compared as decimal integers, so this check expects integer
                    // default values.
                    EXPECT_EQ(*p.attribute("default"), std::to_string(m.defaults[a - first_default].as_int()));
                } else {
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
    int number;
    std::string arguments, result, description;
};

// A method row "| N | `name` | arguments | result | description |"; false for any other line.
// Like a greedy match, a stray " | " inside the cells goes to the arguments.
bool parse_row(std::string line, std::string& name, DocRow& row) {
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    // The minimum of four characters keeps the two borders from sharing a space. The line "| |"
    // would pass both comparisons with only three characters, and the length computed below would
    // wrap around.
    if (line.size() < 4 || line.compare(0, 2, "| ") != 0 || line.compare(line.size() - 2, 2, " |") != 0)
        return false;
    const std::string inner = line.substr(2, line.size() - 4);
    const size_t number_end = inner.find(" | ");
    if (number_end == 0 || number_end == std::string::npos) return false;
    // Accepting digits only turns away table lines whose first cell is text or dashes, and gives
    // stoi below something it can parse.
    for (size_t i = 0; i < number_end; ++i)
        if (!std::isdigit(static_cast<unsigned char>(inner[i]))) return false;
    const size_t name_begin = number_end + 3;
    if (inner.compare(name_begin, 1, "`") != 0) return false;
    const size_t name_end = inner.find('`', name_begin + 1);
    if (name_end == std::string::npos || name_end == name_begin + 1 ||
        inner.compare(name_end + 1, 3, " | ") != 0)
        return false;
    for (size_t i = name_begin + 1; i < name_end; ++i)
        if (!std::isalnum(static_cast<unsigned char>(inner[i])) && inner[i] != '_') return false;
    // Skips the closing backquote and the three characters of the separator after it.
    const size_t cells = name_end + 4;
    const size_t last = inner.rfind(" | ");
    // The cells are cut from the right: the last separator starts the description and the one
    // before it starts the result. For the cells "a | b | int | text" that gives the arguments "a
    // | b", the result "int" and the description "text". Separators found before the cells belong
    // to the number or the name, so such a row is refused.
    const size_t middle = last > cells ? inner.rfind(" | ", last - 1) : std::string::npos;
    if (last == std::string::npos || last < cells || middle == std::string::npos || middle < cells)
        return false;
    // The outputs are written only once the whole row has been accepted, so a refused line leaves
    // the caller's name and row as they were.
    name = inner.substr(name_begin + 1, name_end - name_begin - 1);
    row = {std::stoi(inner.substr(0, number_end)), inner.substr(cells, middle - cells),
           inner.substr(middle + 3, last - middle - 3), inner.substr(last + 3)};
    return true;
}

// Tries each line of the document whatever section it is in, so any row of this shape counts as a
// method. Rows are keyed by name alone, and a repeated name keeps the later row.
std::map<std::string, DocRow> method_rows() {
    std::ifstream in(ZELKOR_SOURCE_DIR "/docs/scripting-api.md");
    EXPECT_TRUE(in.is_open());
    std::map<std::string, DocRow> rows;
    std::string line, name;
    DocRow row;
    while (std::getline(in, line))
        if (parse_row(line, name, row)) rows[name] = row;
    return rows;
}

// Each span open..close whose inside holds no character of `banned` becomes
// before + inside + after; the inside ends at the first close.
std::string rewrite_spans(const std::string& text, const std::string& open, const std::string& close,
                          const std::string& banned, const std::string& before, const std::string& after) {
    std::string out;
    size_t from = 0;
    for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
        if (at < from) continue;
        const size_t inside = at + open.size();
        const size_t end = text.find(close, inside);
        // With no close after this point, no later opening can be completed either, and the
        // remaining text is copied unchanged by the return.
        if (end == std::string::npos) break;
        // An empty banned set finds nothing and returns npos, which is not below end, so it
        // forbids nothing. A refused span stays as written, and the search resumes one character
        // after its opening.
        if (text.find_first_of(banned, inside) < end) continue;
        out += text.substr(from, at - from) + before + text.substr(inside, end - inside) + after;
        from = end + close.size();
        // The loop searches from at + 1, so this makes it continue exactly at the first character
        // not yet copied.
        at = from - 1;
    }
    return out + text.substr(from);
}

// The markdown a reference description reads as: [param x], [code]x[/code] and [method x]
// are `x`, [b]x[/b] is **x**.
std::string as_markdown(std::string text) {
    text = rewrite_spans(text, "[param ", "]", "", "`", "`");
    text = rewrite_spans(text, "[method ", "]", "", "`", "`");
    text = rewrite_spans(text, "[code]", "[/code]", "\n", "`", "`");
    text = rewrite_spans(text, "[b]", "[/b]", "\n", "**", "**");
    // Collapsing has to come last. Done earlier, it would turn line breaks into spaces, and code
    // or bold spans that cross a line would no longer be refused.
    return collapse(text);
}

// [text](target) reads as text.
std::string without_links(const std::string& md) {
    // Turns "see [a](b.md) now" into "see a now". Brackets not directly followed by an opening
    // parenthesis are kept as they are.
    std::string out;
    size_t from = 0;
    for (size_t at = md.find('['); at != std::string::npos; at = md.find('[', at + 1)) {
        if (at < from) continue;
        const size_t label_end = md.find(']', at + 1);
        if (label_end == std::string::npos || md.compare(label_end + 1, 1, "(") != 0) continue;
        const size_t target_end = md.find(')', label_end + 2);
        if (target_end == std::string::npos) break;
        out += md.substr(from, at - from) + md.substr(at + 1, label_end - at - 1);
        from = target_end + 1;
        at = from - 1;
    }
    return collapse(out + md.substr(from));
}

// Only integers use the metadata, which separates int64 from int. Types other than integers and
// booleans are written in backquotes.
std::string markdown_type(int32_t type, int32_t meta) {
    if (type == TYPE_INT) return meta == METADATA_INT_IS_INT64 ? "int64" : "int";
    if (type == TYPE_BOOL) return "bool";
    std::string quoted = "`";
    quoted += type_name(type);
    quoted += '`';
    return quoted;
}

TEST_F(EditorHelp, TheScriptingApiTablesSayWhatTheReferenceSays) {
    Engine& e = engine();
    e.initialize_up_to(INIT_EDITOR);
    ASSERT_EQ(e.editor_help.size(), e.classes.size());
    const std::map<std::string, DocRow> rows = method_rows();
    // Runs on across classes without a reset: if the first class has five methods, the second
    // class's first row must be number 6.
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
            ASSERT_NE(it, rows.end()) << "no row for " << m.name << " in docs/scripting-api.md";
            const DocRow& row = it->second;
            EXPECT_EQ(row.number, number);  // rows in registration order

            std::string args;
            const size_t first_default = m.args.size() - m.defaults.size();
            for (size_t a = 0; a < m.args.size(); ++a) {
                if (a) args += ", ";
                // Rebuilds the arguments cell in the table's notation, for instance "`a` int, `b`
                // int64 = 0". The metadata list is read with the same index as the arguments.
                args += "`" + m.args[a].name + "` " + markdown_type(m.args[a].type, m.arg_meta[a]);
                if (a >= first_default) args += " = " + std::to_string(m.defaults[a - first_default].as_int());
            }
            EXPECT_EQ(row.arguments, args.empty() ? "none" : args);
            const std::string result = m.has_return ? markdown_type(m.return_info.type, m.return_meta) : "none";
            // Only the start of the cell is compared, so the document may add an explanation after
            // the type.
            EXPECT_EQ(row.result.rfind(result, 0), 0u) << row.result << " does not start with " << result;
            EXPECT_EQ(without_links(row.description), as_markdown(methods[k]->first("description")->text));
        }
    }
    // Covers the opposite direction. Each registered method has already found its row, so equal
    // totals mean the document has no row for a method that is not registered.
    EXPECT_EQ(static_cast<size_t>(number), rows.size());
}

}  // namespace
}  // namespace fake
