/*
 * Calls are turned into text as they arrive and appended to one public string. Two stacks that
 * grow and shrink together hold each open container's bracket and whether it is still empty, and a
 * flag marks a key waiting for its value. Each end() must match an earlier begin, because it reads
 * the top of the stack unchecked.
 */
#pragma once
// A ValueWriter that renders compact JSON-like text, for asserting on key order and values.
#include <charconv>
#include <string>
#include <vector>

#include "host/session.hpp"
#include "data/writer.hpp"

namespace Zelkor::testing {

class TextWriter : public ValueWriter {
public:
    std::string out;

    void begin_dict() override { open('{'); }
    void begin_array() override { open('['); }
    void end() override {
        out += stack_.back() == '{' ? '}' : ']';
        stack_.pop_back();
        first_.pop_back();
    }
    void key(const char* k) override {
        comma();
        out += '"';
        out += k;
        out += "\":";
        pending_key_ = true;
    }
    void value_int(int64_t v) override { item(std::to_string(v)); }
    void value_float(double v) override {
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        std::string s(buf, r.ptr);
        // A whole double prints as "30" and gains ".0", so it can't be mistaken for an integer.
        // "1e+300" is left alone, and the 'n' does the same for nan and inf.
        if (s.find_first_of(".en") == std::string::npos) s += ".0";
        item(s);
    }
    void value_bool(bool v) override { item(v ? "true" : "false"); }
    void value_string(std::string_view v) override {
        std::string s(1, '"');
        s.append(v.data(), v.size());
        s.push_back('"');
        item(s);
    }

private:
    void comma() {
        if (!first_.empty()) {
            if (!first_.back()) out += ',';
            first_.back() = false;
        }
    }
    void item(const std::string& s) {
        // After a key the comma is already out, written by key() itself; another here would give
        // {"a":,1}.
        if (!pending_key_) comma();
        pending_key_ = false;
        out += s;
    }
    void open(char c) {
        if (!pending_key_) comma();
        pending_key_ = false;
        out += c;
        stack_.push_back(c);
        // Pushed only after comma() has counted this container as an item of its parent.
        first_.push_back(true);
    }
    std::vector<char> stack_;
    std::vector<bool> first_;
    bool pending_key_ = false;
};

// Drains a session's event queue and renders it.
inline std::string events_of(GameSession& s) {
    TextWriter w;
    s.consume_events(w);
    return w.out;
}

}  // namespace Zelkor::testing
