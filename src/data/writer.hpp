#pragma once
// One description of each outgoing record, many outputs: the engine binding builds
// Dictionaries/Arrays, the CLI prints JSON. Records are written in key order, with no
// intermediate tree.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Zelkor {

// One scalar value of a record written in one call. Trivial and small on purpose: a record's
// values are left unset until each is filled through a factory. Its kind is not in the value:
// a record's kinds are fixed by its Shape (an array of scalars has one kind), so a record is
// filled with its values alone.
struct Scalar {
    enum class Kind : uint8_t { Int, Float, Bool, String };
    union {
        int64_t i;  // Int, and Bool as 0 or 1
        double f;
        const char* chars;
    };
    uint32_t size;  // String: the byte count (short texts only)

    bool b() const { return i != 0; }
    std::string_view text_view() const { return {chars, size}; }

    static Scalar integer(int64_t v) { Scalar x; x.i = v; return x; }
    static Scalar real(double v) { Scalar x; x.f = v; return x; }
    static Scalar boolean(bool v) { Scalar x; x.i = v ? 1 : 0; return x; }
    static Scalar text(std::string_view v) {
        Scalar x;
        x.chars = v.data();
        x.size = static_cast<uint32_t>(v.size());
        return x;
    }
};
static_assert(sizeof(Scalar) == 16);

// A fixed-layout record: its keys (static storage, as for ValueWriter::key) and each value's
// kind, in the order written.
struct Shape {
    const char* const* keys;
    const Scalar::Kind* kinds;
    std::size_t count;
};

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

    // The calls below write a fixed-layout record, or an array of them or of scalars, in one
    // go; a writer that can take them whole overrides them, by default they are written entry
    // by entry. Those that write one value take the key it stands under in the open dictionary
    // (static storage, as for key()), or nullptr for an item of the open array.

    // shape.count entries of the open dictionary: shape.keys[k] with values[k], in that order.
    virtual void entries(const Shape& shape, const Scalar* values) {
        for (std::size_t k = 0; k < shape.count; ++k) {
            key(shape.keys[k]);
            write_scalar(shape.kinds[k], values[k]);
        }
    }

    // A dictionary of the shape's entries as one value: begin, entries, end.
    virtual void record(const char* at, const Shape& shape, const Scalar* values) {
        if (at != nullptr) key(at);
        begin_dict();
        entries(shape, values);
        end();
    }

    // An array of `rows` dictionaries of one shape as one value: row r holds values[r *
    // shape.count] onwards. By default an array of record()s.
    virtual void records(const char* at, const Shape& shape, const Scalar* values, std::size_t rows) {
        if (at != nullptr) key(at);
        begin_array();
        for (std::size_t r = 0; r < rows; ++r) record(nullptr, shape, values + r * shape.count);
        end();
    }

    // An array of `count` scalars of one kind as one value (none: an empty array).
    virtual void items(const char* at, Scalar::Kind kind, const Scalar* values, std::size_t count) {
        if (at != nullptr) key(at);
        begin_array();
        for (std::size_t k = 0; k < count; ++k) write_scalar(kind, values[k]);
        end();
    }

protected:
    void write_scalar(Scalar::Kind kind, const Scalar& v) {
        switch (kind) {
        case Scalar::Kind::Int: value_int(v.i); break;
        case Scalar::Kind::Float: value_float(v.f); break;
        case Scalar::Kind::Bool: value_bool(v.b()); break;
        case Scalar::Kind::String: value_string(v.text_view()); break;
        }
    }
};

} // namespace Zelkor
