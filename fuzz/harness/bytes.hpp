#pragma once
// Reads the fuzz input as a stream of choices. Past the end every read gives zero, so a
// short input still yields a complete (small) case.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace Zelkor::fuzz {

class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool empty() const { return pos_ >= size_; }
    size_t left() const { return empty() ? 0 : size_ - pos_; }

    uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
    bool flag() { return (u8() & 1) != 0; }
    uint16_t u16() { return static_cast<uint16_t>(u8() | (u8() << 8)); }
    uint32_t u32() { return static_cast<uint32_t>(u16()) | (static_cast<uint32_t>(u16()) << 16); }
    uint64_t u64() { return static_cast<uint64_t>(u32()) | (static_cast<uint64_t>(u32()) << 32); }
    double raw_double() {
        const uint64_t bits = u64();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    // A choice among n (n > 0).
    size_t pick(size_t n) { return n <= 256 ? u8() % n : u32() % n; }
    std::string text(size_t max_len) {
        const size_t n = pick(max_len + 1);
        std::string s;
        for (size_t i = 0; i < n && !empty(); ++i) s += static_cast<char>(u8());
        return s;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

} // namespace Zelkor::fuzz
