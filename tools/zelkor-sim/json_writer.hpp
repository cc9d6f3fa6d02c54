#pragma once
// Prints the records the session writes as compact JSON: no spaces or newlines at all
// ({"a":1,"b":[true,2.5]}), so that one record is one line and two builds can be compared
// byte for byte.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/writer.hpp"

namespace Zelkor::Cli {

// Shortest text that reads back to the same double, always with a '.' or an exponent so
// that a reader keeps it a float (30.0, 0.1116, 1e-05, -0.0). JSON has no NaN or
// infinity: those are written as null.
std::string format_double(double v);

// A JSON string literal with its quotes. '"', '\\' and control characters are escaped;
// bytes from 0x80 up pass through untouched (the texts are ASCII, vault-style UTF-8
// stays UTF-8).
void append_json_string(std::string& out, std::string_view bytes);

class JsonWriter final : public ValueWriter {
public:
    void begin_dict() override;
    void begin_array() override;
    void end() override;
    void key(const char* literal) override;
    void value_int(int64_t v) override;
    void value_float(double v) override;
    void value_bool(bool v) override;
    void value_string(std::string_view bytes) override;

    const std::string& text() const { return out_; }
    // Hands out the text written so far and starts afresh.
    std::string take();

private:
    void before_value();
    void open(char c);

    std::string out_;
    struct Open {
        char close;
        bool empty;
    };
    std::vector<Open> open_;  // innermost last
    bool after_key_ = false;
};

} // namespace Zelkor::Cli
