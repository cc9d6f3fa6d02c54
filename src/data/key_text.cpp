#include "data/key_text.hpp"

#include <algorithm>
#include <cstring>

namespace Zelkor {

// The punctuation is value_to_string's; the pieces between come from it, so a float's or a
// text's form is decided there alone. The text grows by doubling, but never past the limit.
void ContainerText::grow(size_t n) {
    const size_t need = out_.size() + n;
    out_.reserve(std::min(limit_, std::max(need, 2 * out_.capacity())));
}

void ContainerText::begin(bool dict) {
    append(place(), dict ? "{ " : "[");
    open_.push_back({dict, 0});
}

void ContainerText::end() {
    if (open_.empty()) return;
    append(open_.back().dict ? " }" : "]");
    open_.pop_back();
}

void ContainerText::scalar(const Value& v) {
    if (v.kind == Value::Kind::String) {
        quoted(quoted_text(v.s));
        return;
    }
    const bool same = has_last_ && v.kind == last_.kind && v.b == last_.b && v.i == last_.i &&
                      std::memcmp(&v.f, &last_.f, sizeof v.f) == 0;
    if (!same) {
        has_last_ = true;
        last_ = v;
        last_text_ = value_to_string(v);
    }
    append(place(), last_text_);
}

void ContainerText::quoted(std::string_view q) { append(place(), q); }

std::string quoted_text(std::string_view utf8) {
    Value one = Value::array();
    one.items.push_back(Value::string(std::string(utf8)));
    std::string printed = value_to_string(one);
    printed.pop_back();
    printed.erase(0, 1);
    return printed;
}

bool key_text(const Value& v, size_t limit, std::string& out) {
    if (v.kind == Value::Kind::String) {
        if (v.s.size() > limit) return false;
        out = v.s;
        return true;
    }
    if (v.kind != Value::Kind::Array && v.kind != Value::Kind::Dict) {
        std::string s = value_to_string(v);
        if (s.size() > limit) return false;
        out = std::move(s);
        return true;
    }
    // Walked with a stack of its own: a Value may be nested deeper than a call stack allows.
    struct Frame {
        const Value* container;
        size_t next;  // the next piece: an item, or a Dictionary's keys and values in turn
    };
    ContainerText text(limit);
    std::vector<Frame> stack;
    auto open = [&](const Value& c) {
        if (c.kind == Value::Kind::Array) {
            text.begin_array();
        } else {
            text.begin_dict();
        }
        stack.push_back({&c, 0});
    };
    open(v);
    while (!stack.empty() && !text.over()) {
        Frame& top = stack.back();
        const Value& c = *top.container;
        const bool is_array = c.kind == Value::Kind::Array;
        const size_t pieces = is_array ? c.items.size() : 2 * c.entries.size();
        if (top.next == pieces) {
            text.end();
            stack.pop_back();
            continue;
        }
        const size_t at = top.next++;
        const Value& piece = is_array ? c.items[at] : at % 2 == 0 ? c.entries[at / 2].first : c.entries[at / 2].second;
        if (piece.kind == Value::Kind::Array || piece.kind == Value::Kind::Dict) {
            open(piece);  // `top` is not used again: the stack may have moved
        } else {
            text.scalar(piece);
        }
    }
    if (text.over()) return false;
    out = text.take();
    return true;
}

}  // namespace Zelkor
