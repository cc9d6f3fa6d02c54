#pragma once
// One description of each outgoing record, many outputs: the engine binding builds
// Dictionaries/Arrays, the CLI prints JSON. Records are written in key order, with no
// intermediate tree.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Zelkor {

// One scalar value of a record written in one call. Trivial and small on purpose: a record's
// values are left unset until each is filled through a factory.
struct Scalar {
    enum class Kind : uint8_t { Int, Float, Bool, String };
    union {
        int64_t i;  // Int, and Bool as 0 or 1
        double f;
        const char* chars;
    };
    uint32_t size;  // String: the byte count (short texts only)
    Kind kind;

    bool b() const { return i != 0; }
    std::string_view text_view() const { return {chars, size}; }

    static Scalar integer(int64_t v) { Scalar x; x.i = v; x.kind = Kind::Int; return x; }
    static Scalar real(double v) { Scalar x; x.f = v; x.kind = Kind::Float; return x; }
    static Scalar boolean(bool v) { Scalar x; x.i = v ? 1 : 0; x.kind = Kind::Bool; return x; }
    static Scalar text(std::string_view v) {
        Scalar x;
        x.chars = v.data();
        x.size = static_cast<uint32_t>(v.size());
        x.kind = Kind::String;
        return x;
    }
};
static_assert(sizeof(Scalar) == 16);

class ValueWriter {
public:
    virtual ~ValueWriter() = default;
    virtual void begin_dict() = 0;
    virtual void begin_array() = 0;
    // Closes the innermost open dictionary or array.
    virtual void end() = 0;
    // Keys are always string literals with static storage: a writer may cache per address.
    virtual void key(const char* literal) = 0;
    virtual void value_int(int64_t v) = 0;
    virtual void value_float(double v) = 0;
    virtual void value_bool(bool v) = 0;
    // Texts shown to the player: plain ASCII bytes, one character per byte.
    virtual void value_string(std::string_view bytes) = 0;

    // `count` entries of the open dictionary at once: keys[k] (static storage, as for key())
    // with values[k], in that order. A writer that can take a fixed-layout record in one go
    // overrides this; by default it is written entry by entry.
    virtual void entries(const char* const* keys, const Scalar* values, std::size_t count) {
        for (std::size_t k = 0; k < count; ++k) {
            key(keys[k]);
            write_scalar(values[k]);
        }
    }

    // A dictionary of `count` entries as one value (after a key, or as an array item): begin,
    // entries, end. A writer that takes the whole record in one go overrides this.
    virtual void record(const char* const* keys, const Scalar* values, std::size_t count) {
        begin_dict();
        entries(keys, values, count);
        end();
    }

    // An array of `rows` dictionaries of one fixed layout as one value: row r holds
    // values[r * count] to values[r * count + count - 1]. By default an array of record()s.
    virtual void records(const char* const* keys, std::size_t count, const Scalar* values, std::size_t rows) {
        begin_array();
        for (std::size_t r = 0; r < rows; ++r) record(keys, values + r * count, count);
        end();
    }

    // An array of `count` scalars as one value; by default item by item.
    virtual void items(const Scalar* values, std::size_t count) {
        begin_array();
        for (std::size_t k = 0; k < count; ++k) write_scalar(values[k]);
        end();
    }

protected:
    void write_scalar(const Scalar& v) {
        switch (v.kind) {
        case Scalar::Kind::Int: value_int(v.i); break;
        case Scalar::Kind::Float: value_float(v.f); break;
        case Scalar::Kind::Bool: value_bool(v.b()); break;
        case Scalar::Kind::String: value_string(v.text_view()); break;
        }
    }
};

} // namespace Zelkor
