#pragma once
// One description of each outgoing record, many outputs: the engine binding builds
// Dictionaries/Arrays, the CLI prints JSON. Records are written in key order, with no
// intermediate tree.
#include <cstdint>
#include <string_view>

namespace Zelkor {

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
};

} // namespace Zelkor
