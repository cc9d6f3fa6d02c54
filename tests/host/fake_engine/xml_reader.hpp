/*
 * Parses a whole document held in a string by recursive descent into a tree of Node values. One
 * offset, p_, moves forward through the text and is shared by the parsing methods, which consume
 * what they recognise and leave p_ just behind it. The first failure is recorded with its offset
 * and the callers return false at once, so parse() gives up without recovery. The tree owns its
 * strings and does not refer to the input afterwards.
 */
#pragma once
// A strict reader for well-formed XML as the engine's class reference uses it: a declaration,
// elements with quoted attributes, text with the five predefined entities and character
// references, comments. Anything else is an error with its offset.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace fake::xml {

struct Node {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    // Kept in document order; their position relative to the text is not recorded.
    std::vector<Node> children;
    std::string text;  // the element's own character data, entities decoded

    // Null means the attribute is absent, while an empty value gives a pointer to an empty string.
    const std::string* attribute(const std::string& n) const {
        for (const auto& [k, v] : attributes)
            if (k == n) return &v;
        return nullptr;
    }
    // Looks at direct children only. The pointers stay valid as long as children is not changed.
    std::vector<const Node*> all(const std::string& n) const {
        std::vector<const Node*> out;
        for (const Node& c : children)
            if (c.name == n) out.push_back(&c);
        return out;
    }
    const Node* first(const std::string& n) const {
        for (const Node& c : children)
            if (c.name == n) return &c;
        return nullptr;
    }
};

class Reader {
public:
    // Keeps a reference, so the text has to outlive the reader; a temporary would be gone before
    // parse() runs.
    explicit Reader(const std::string& text) : s_(text) {}

    // The root element; on failure error() says why.
    bool parse(Node& root) {
        // Recognised only at offset 0: even one space before it makes element() stop at the '?'
        // with "expected a name".
        if (s_.compare(0, 5, "<?xml") == 0) {
            const size_t end = s_.find("?>");
            if (end == std::string::npos) return fail("unterminated declaration");
            p_ = end + 2;
        }
        skip_misc();
        if (!element(root)) return false;
        skip_misc();
        if (p_ != s_.size()) return fail("content after the root element");
        return true;
    }
    const std::string& error() const { return error_; }

private:
    bool fail(const std::string& what) {
        // A later call does not overwrite the first message.
        if (error_.empty()) error_ = what + " at offset " + std::to_string(p_);
        return false;
    }
    static bool name_char(char c, bool first) {
        const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
        return alpha || (!first && ((c >= '0' && c <= '9') || c == '-' || c == '.'));
    }
    void skip_space() {
        while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t' || s_[p_] == '\n' || s_[p_] == '\r')) ++p_;
    }
    void skip_misc() {
        for (;;) {
            skip_space();
            if (s_.compare(p_, 4, "<!--") != 0) return;
            const size_t end = s_.find("-->", p_ + 4);
            // An unterminated comment leaves p_ at its '<', so the caller reports it: before the
            // root as a missing name, after it as extra content.
            if (end == std::string::npos) return;
            p_ = end + 3;
        }
    }
    bool name(std::string& out) {
        const size_t start = p_;
        if (p_ >= s_.size() || !name_char(s_[p_], true)) return fail("expected a name");
        while (p_ < s_.size() && name_char(s_[p_], false)) ++p_;
        out = s_.substr(start, p_ - start);
        return true;
    }
    bool entity(std::string& out) {
        const size_t end = s_.find(';', p_);
        // The distance counts the '&', so at most 9 characters lie between it and the ';'. That
        // leaves no more than 8 digits after a '#', which std::stoul converts without overflow.
        if (end == std::string::npos || end - p_ > 10) return fail("bare '&'");
        const std::string e = s_.substr(p_ + 1, end - p_ - 1);
        if (e == "lt") out += '<';
        else if (e == "gt") out += '>';
        else if (e == "amp") out += '&';
        else if (e == "quot") out += '"';
        else if (e == "apos") out += '\'';
        else if (e.size() > 1 && e[0] == '#') {
            const bool hex = e[1] == 'x';
            const std::string digits = e.substr(hex ? 2 : 1);
            if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
                return fail("bad character reference");
            // For example, &#65; and &#x41; both append 'A'.
            const unsigned long c = std::stoul(digits, nullptr, hex ? 16 : 10);
            if (c < 0x80) out += static_cast<char>(c);
            else return fail("character reference above ASCII");  // not used by our files
        } else {
            return fail("unknown entity &" + e + ";");
        }
        p_ = end + 1;
        return true;
    }
    // Expects p_ at the '<' and on success leaves it behind the closing tag or the "/>". Calls
    // itself for each nested element, so nesting depth uses the call stack.
    bool element(Node& node) {
        if (p_ >= s_.size() || s_[p_] != '<') return fail("expected '<'");
        ++p_;
        if (!name(node.name)) return false;
        for (;;) {
            // If no space was skipped, p_ still equals before, which rejects a="1"b="2".
            const size_t before = p_;
            skip_space();
            if (p_ >= s_.size()) return fail("unterminated tag");
            if (s_.compare(p_, 2, "/>") == 0) {
                p_ += 2;
                return true;
            }
            if (s_[p_] == '>') {
                ++p_;
                break;
            }
            if (p_ == before) return fail("attributes must be separated by space");
            std::string key, value;
            if (!name(key)) return false;
            if (node.attribute(key)) return fail("attribute " + key + " twice");
            skip_space();
            if (p_ >= s_.size() || s_[p_] != '=') return fail("expected '='");
            ++p_;
            skip_space();
            if (p_ >= s_.size() || (s_[p_] != '"' && s_[p_] != '\'')) return fail("unquoted attribute");
            const char quote = s_[p_++];
            while (p_ < s_.size() && s_[p_] != quote) {
                if (s_[p_] == '<') return fail("'<' in an attribute");
                if (s_[p_] == '&') {
                    if (!entity(value)) return false;
                } else {
                    value += s_[p_++];
                }
            }
            if (p_ >= s_.size()) return fail("unterminated attribute");
            ++p_;
            node.attributes.emplace_back(key, value);
        }
        // Text around children and comments runs together: x, a child b and then y give the text
        // "xy" and one child.
        for (;;) {
            if (p_ >= s_.size()) return fail("unclosed element " + node.name);
            if (s_.compare(p_, 4, "<!--") == 0) {
                const size_t end = s_.find("-->", p_ + 4);
                if (end == std::string::npos) return fail("unterminated comment");
                p_ = end + 3;
            } else if (s_.compare(p_, 2, "</") == 0) {
                p_ += 2;
                std::string closing;
                if (!name(closing)) return false;
                if (closing != node.name) return fail("</" + closing + "> closes <" + node.name + ">");
                skip_space();
                if (p_ >= s_.size() || s_[p_] != '>') return fail("expected '>'");
                ++p_;
                return true;
            } else if (s_[p_] == '<') {
                node.children.emplace_back();
                // The nested call fills its own children, so the reference from back() stays
                // valid; a failure leaves the partial child in the tree.
                if (!element(node.children.back())) return false;
            } else if (s_[p_] == '&') {
                if (!entity(node.text)) return false;
            } else {
                node.text += s_[p_++];
            }
        }
    }

    const std::string& s_;
    size_t p_ = 0;
    std::string error_;
};

}  // namespace fake::xml
