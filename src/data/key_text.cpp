#include "data/key_text.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>

namespace Zelkor {

// The text grows by doubling to a power of two, but never past the limit: into a new string
// of exactly that room, as one grown in place may double again on its own.
void ContainerText::grow(size_t n) {
    const size_t room = std::min(limit_, std::bit_ceil(std::max(used_ + n, 2 * out_.capacity())));
    std::string bigger;
    bigger.reserve(room);
    bigger.append(out_, 0, used_).resize(room);
    out_.swap(bigger);
}

void ContainerText::begin(bool dict) {
    charge(costs_.container);
    append(place(), dict ? "{ " : "[");
    if (!open_.empty()) open_.back() = inner_;
    open_.push_back(inner_ = {dict, 0});
}

void ContainerText::end() {
    if (open_.empty()) return;
    append({}, inner_.dict ? " }" : "]");
    open_.pop_back();
    if (!open_.empty()) inner_ = open_.back();
}

void ContainerText::integer(int64_t i) {
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, i);
    append(place(), std::string_view(digits, static_cast<size_t>(r.ptr - digits)));
}

void ContainerText::reals(const double* f, size_t n) {
    for (size_t k = 0; k < n;) {
        const uint64_t bits = std::bit_cast<uint64_t>(f[k]);
        size_t run = 1;
        while (k + run < n && std::bit_cast<uint64_t>(f[k + run]) == bits) ++run;
        if (!has_last_ || bits != last_bits_) {
            has_last_ = true;
            last_bits_ = bits;
            real_anew(f[k]);
            ++k;
            --run;
        }
        if (run > 0) repeat(last_piece(), run);
        k += run;
    }
}

// Printed where it goes: a float is the dearest piece, and a copy made right after its text
// was written waits for those writes to land.
void ContainerText::real_anew(double f) {
    const std::string_view separator = place();
    char* at = room_for(separator.size() + kMaxFloatText);
    if (at == nullptr) {  // near the limit: printed aside, to fit or not as any piece
        last_in_text_ = false;
        last_size_ = static_cast<size_t>(write_float(last_text_, f) - last_text_);
        return append(separator, std::string_view(last_text_, last_size_));
    }
    char* text = put(at, separator);
    char* end = write_float(text, f);
    used_ += static_cast<size_t>(end - at);
    last_in_text_ = true;
    last_at_ = static_cast<size_t>(text - out_.data());
    last_size_ = static_cast<size_t>(end - text);
}

std::string_view ContainerText::last_piece() {
    if (last_in_text_) {
        std::memcpy(last_text_, out_.data() + last_at_, last_size_);
        last_in_text_ = false;
    }
    return {last_text_, last_size_};
}

void ContainerText::repeat(std::string_view piece, size_t times) {
    // A run that does not fit the room made so far goes piece by piece, and so the text grows
    // (and gives up) as it would piece by piece.
    if (open_.empty() || over_ || times * (piece.size() + 2) > out_.size() - used_) {
        for (size_t t = 0; t < times; ++t) append(place(), piece);
        return;
    }
    // Every piece but a container's first takes a separator of two bytes.
    const size_t first = inner_.count;
    char* at = claim(times * (piece.size() + 2) - (first == 0 ? 2 : 0));
    if (at == nullptr) return;
    const char* const p = piece.data();
    const bool dict = inner_.dict;
    for (size_t j = first; j < first + times; ++j) {
        if (j > 0) {
            std::memcpy(at, dict && j % 2 == 1 ? ": " : ", ", 2);
            at += 2;
        }
        copy(at, p, piece.size());
        at += piece.size();
    }
    inner_.count = first + times;
}

ContainerText::Placed ContainerText::text(std::string_view utf8) {
    if (open_.empty()) {
        append({}, utf8);
        return {0, utf8.size()};
    }
    charge(costs_.text);
    const std::string_view sep = place();
    // Measured first, so that a text too long is never written.
    const size_t n = quoted_size(utf8);
    char* at = claim(sep.size() + n);
    if (at == nullptr) return {};
    char* quoted = put(at, sep);
    write_quoted(quoted, utf8);
    return {static_cast<size_t>(quoted - out_.data()), n};
}

void ContainerText::again(Placed earlier) {
    charge(costs_.text);
    const std::string_view sep = place();
    char* at = claim(sep.size() + earlier.size);
    if (at == nullptr) return;
    // Claimed first: the text may have moved, and the earlier piece with it.
    std::memcpy(put(at, sep), out_.data() + earlier.at, earlier.size);
}

void ContainerText::scalar(const Value& v) {
    switch (v.kind) {
    case Value::Kind::Nil: return nil();
    case Value::Kind::Bool: return boolean(v.b);
    case Value::Kind::Int: return integer(v.i);
    case Value::Kind::Float: return real(v.f);
    case Value::Kind::String: text(v.s); return;
    case Value::Kind::Array:
    case Value::Kind::Dict:
    case Value::Kind::Other: return other();
    }
}

void print_value(ContainerText& text, const Value& v) {
    const auto is_container = [](const Value& x) { return x.kind == Value::Kind::Array || x.kind == Value::Kind::Dict; };
    if (!is_container(v)) return text.scalar(v);
    struct Frame {
        const Value* container;
        size_t next;  // the next piece: an item, or a Dictionary's keys and values in turn
    };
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
        if (is_container(piece)) {
            open(piece);  // `top` is not used again: the stack may have moved
        } else {
            text.scalar(piece);
        }
    }
}

bool key_text(const Value& v, size_t limit, std::string& out, size_t& spent) {
    ContainerText text(limit, kKeyCosts);
    print_value(text, v);
    if (text.over()) return false;
    spent = text.spent();
    out = text.take();
    return true;
}

std::string value_to_string(const Value& v) {
    ContainerText text(std::numeric_limits<size_t>::max());
    print_value(text, v);
    return text.take();
}

}  // namespace Zelkor
