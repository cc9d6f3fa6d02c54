/*
 * Follows a ValueWriter's calls, keeping one Frame per open container and failing a ZF_CHECK at
 * the first call that breaks the nesting. Scalars and opening containers both pass through
 * value_slot(), which takes the top-level slot or uses up the pending key of the enclosing
 * dictionary. finish() belongs after the last call, since a missing end() shows only there.
 */
#pragma once
// A ValueWriter that only checks what it is given: keys only inside dictionaries and each
// followed by one value, no key twice in one dictionary, every container closed, floats
// finite, texts plain ASCII.
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "data/writer.hpp"

namespace Zelkor::fuzz {

class CheckingWriter : public ValueWriter {
public:
    // Counts scalars only; opening a dictionary or array leaves it unchanged.
    size_t values = 0;

    void begin_dict() override { open(true); }
    void begin_array() override { open(false); }
    void end() override {
        ZF_CHECK(!stack_.empty(), "end() with nothing open");
        ZF_CHECK(!stack_.back().awaiting_value, "dictionary closed after key " << stack_.back().keys.back());
        stack_.pop_back();
    }
    void key(const char* literal) override {
        ZF_CHECK(!stack_.empty() && stack_.back().is_dict, "key " << literal << " outside a dictionary");
        Frame& f = stack_.back();
        ZF_CHECK(!f.awaiting_value, "key " << literal << " after key " << f.keys.back());
        ZF_CHECK(literal != nullptr && literal[0] != '\0', "empty key");
        for (const char* k : f.keys) ZF_CHECK(std::strcmp(k, literal) != 0, "key " << literal << " twice");
        // The frame keeps the caller's pointer, not a copy, so a key's text must stay alive until
        // its dictionary is closed.
        f.keys.push_back(literal);
        f.awaiting_value = true;
    }
    void value_int(int64_t) override { value(); }
    void value_float(double v) override {
        ZF_CHECK(std::isfinite(v), "non-finite float " << v << " under " << where());
        value();
    }
    void value_bool(bool) override { value(); }
    void value_string(std::string_view bytes) override {
        for (char c : bytes) {
            ZF_CHECK(static_cast<unsigned char>(c) < 0x80 && c != '\0', "non-ASCII text under " << where());
        }
        value();
    }
    // The whole output was one complete value.
    void finish() const { ZF_CHECK(stack_.empty() && done_, "unfinished output"); }

private:
    struct Frame {
        bool is_dict;
        bool awaiting_value = false;
        std::vector<const char*> keys;
    };
    std::vector<Frame> stack_;
    // Set as soon as the first top-level value starts, so for a container finish() also needs the
    // empty stack.
    bool done_ = false;

    const char* where() const {
        // Arrays hold no keys, so a bad item in one is reported under the nearest enclosing key.
        for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
            if (!it->keys.empty()) return it->keys.back();
        }
        return "(top)";
    }
    void open(bool is_dict) {
        // The slot is taken in the parent before the push; afterwards the new frame would be asked
        // for a key of its own.
        value_slot();
        stack_.push_back(Frame{is_dict, false, {}});
    }
    void value() {
        value_slot();
        ++values;
    }
    void value_slot() {
        if (stack_.empty()) {
            ZF_CHECK(!done_, "second top-level value");
            done_ = true;
            return;
        }
        Frame& f = stack_.back();
        if (f.is_dict) {
            ZF_CHECK(f.awaiting_value, "value without a key in a dictionary");
            f.awaiting_value = false;
        }
    }
};

} // namespace Zelkor::fuzz
