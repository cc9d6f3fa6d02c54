#pragma once
// Fixed-capacity ASCII text for the announcement, cue and warning reason: the step
// writes these on the hot path, so they must never allocate.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace Zelkor {

class ShortText {
public:
    static constexpr std::size_t capacity = 191;

    ShortText() = default;
    ShortText(std::string_view s) { assign(s); }  // NOLINT: implicit from literals is the point
    ShortText(const ShortText&) = default;
    // A copy keeps the version of the text it came from; an assignment is a write.
    ShortText& operator=(const ShortText& o) {
        if (this != &o) std::memcpy(buf_, o.buf_, o.len_ + 1);
        len_ = o.len_;
        ++version_;
        return *this;
    }

    ShortText& operator=(std::string_view s) { assign(s); return *this; }
    ShortText& operator+=(std::string_view s) { append(s); return *this; }

    void assign(std::string_view s) { len_ = 0; append(s); }
    void append(std::string_view s) {
        std::size_t n = s.size();
        if (n > capacity - len_) n = capacity - len_;
        if (n != 0) std::memcpy(buf_ + len_, s.data(), n);
        len_ += n;
        buf_[len_] = '\0';
        ++version_;
    }
    void clear() { len_ = 0; buf_[0] = '\0'; ++version_; }

    // Counts the writes: an unchanged version means unchanged text (the converse need not
    // hold). Not part of the text: equality and the digest look at the bytes only.
    uint32_t version() const { return version_; }

    std::string_view view() const { return {buf_, len_}; }
    operator std::string_view() const { return view(); }  // NOLINT
    const char* c_str() const { return buf_; }
    std::size_t size() const { return len_; }
    bool empty() const { return len_ == 0; }

    friend bool operator==(const ShortText& a, const ShortText& b) { return a.view() == b.view(); }
    friend bool operator==(const ShortText& a, std::string_view b) { return a.view() == b; }

private:
    std::size_t len_ = 0;
    uint32_t version_ = 0;
    char buf_[capacity + 1] = {};
};

} // namespace Zelkor
