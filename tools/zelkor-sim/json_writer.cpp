/*
 * Builds compact JSON in a string from a stream of begin, key, value and end calls. A stack of
 * open containers supplies the commas and closing brackets, and a flag marks a key that still
 * awaits its value.
 */
#include "json_writer.hpp"

#include <charconv>
#include <cmath>
#include <utility>

namespace Zelkor::Cli {

std::string format_double(double v) {
    if (!std::isfinite(v)) return "null";
    char buf[64];
    // The shortest form of a double takes at most 24 characters, so the buffer cannot run out and
    // the error code need not be checked.
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, res.ptr);
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

void append_json_string(std::string& out, std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (char ch : bytes) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters without this cast.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xf];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

// Each key and value passes here first. For {"a":1,"b":2}, key a finds the dict empty, 1 only
// clears the flag, and key b gets the comma.
void JsonWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!open_.empty()) {
        if (!open_.back().empty) out_ += ',';
        open_.back().empty = false;
    }
}

void JsonWriter::open(char c) {
    before_value();
    out_ += c;
    open_.push_back({c == '{' ? '}' : ']', true});
}

void JsonWriter::begin_dict() { open('{'); }
void JsonWriter::begin_array() { open('['); }

void JsonWriter::end() {
    if (open_.empty()) return;
    // A key left without its value would make the text unreadable; give it one.
    if (after_key_) out_ += "null";
    after_key_ = false;
    out_ += open_.back().close;
    open_.pop_back();
}

void JsonWriter::key(const char* literal) {
    if (after_key_) out_ += "null";  // a key left without its value
    // Must be cleared before before_value, which would otherwise take this key for the missing
    // value and leave out the comma.
    after_key_ = false;
    before_value();
    append_json_string(out_, literal ? std::string_view(literal) : std::string_view());
    out_ += ':';
    after_key_ = true;
}

void JsonWriter::value_int(int64_t v) {
    before_value();
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, res.ptr);
}

void JsonWriter::value_float(double v) {
    before_value();
    out_ += format_double(v);
}

void JsonWriter::value_bool(bool v) {
    before_value();
    out_ += v ? "true" : "false";
}

void JsonWriter::value_string(std::string_view bytes) {
    before_value();
    append_json_string(out_, bytes);
}

std::string JsonWriter::take() {
    std::string s = std::move(out_);
    // A moved-from string has unspecified content, so it is emptied explicitly.
    out_.clear();
    open_.clear();
    after_key_ = false;
    return s;
}

} // namespace Zelkor::Cli
