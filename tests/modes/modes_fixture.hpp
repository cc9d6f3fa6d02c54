#pragma once
// Shared helpers of the mode tests: a recording writer and a counter of draws taken from a
// session's stream.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/writer.hpp"
#include "sim/match.hpp"

namespace Zelkor::testing {

inline uint32_t lcg_next(uint32_t s) { return s * 1664525u + 1013904223u; }

// Number of draws that lead from `from` to `to`, or -1 when none within `limit`.
inline int draws_between(uint32_t from, uint32_t to, int limit = 400) {
    for (int n = 0; n <= limit; ++n) {
        if (from == to) return n;
        from = lcg_next(from);
    }
    return -1;
}

// The values the next draws of a stream at `state` will return.
inline std::vector<double> upcoming_draws(uint32_t state, int n) {
    std::vector<double> out;
    for (int i = 0; i < n; ++i) {
        state = lcg_next(state);
        out.push_back(state * 2.3283064365386963e-10);
    }
    return out;
}


// Records every writer call as one token: "{", "}", "[", "]", "k:<key>", "i:<int>",
// "f:<double>", "b:true", "s:<text>".
class RecordingWriter : public ValueWriter {
public:
    std::vector<std::string> tokens;

    void begin_dict() override { tokens.push_back("{"); open_.push_back('}'); }
    void begin_array() override { tokens.push_back("["); open_.push_back(']'); }
    void end() override {
        if (open_.empty()) { tokens.push_back("<unbalanced end>"); return; }
        tokens.push_back(std::string(1, open_.back()));
        open_.pop_back();
    }
    void key(const char* literal) override { tokens.push_back(std::string("k:") + literal); }
    void value_int(int64_t v) override { tokens.push_back("i:" + std::to_string(v)); }
    void value_float(double v) override { tokens.push_back("f:" + std::to_string(v)); }
    void value_bool(bool v) override { tokens.push_back(v ? "b:true" : "b:false"); }
    void value_string(std::string_view bytes) override { tokens.push_back("s:" + std::string(bytes)); }

    bool balanced() const { return open_.empty(); }

private:
    std::vector<char> open_;
};

inline bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

} // namespace Zelkor::testing
