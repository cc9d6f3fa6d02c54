#pragma once
// A record the engine asks for every frame (the snapshot). The binding keeps the one it wrote
// last, in engine containers no script ever sees, and hands out a deep copy of it. A new
// record of the same shape only changes the values that moved, so a frame costs the engine a
// call or two for each of those instead of a build of every entry.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/writer.hpp"
#include "host/gdextension/engine_values.hpp"

namespace Zelkor::gde {

// A record as written, flat: containers opening and closing, and values with the keys given
// before them. Texts are copied in, so the tape outlives what it was written from.
class RecordTape final : public ValueWriter {
public:
    enum class Op : uint8_t { Dict, Array, End, Value };
    struct Step {
        const char* key;      // the key given before this step; nullptr if none
        Scalar value;         // Value steps; a String's bytes are in the tape's text
        uint32_t text_at;     // where a String's bytes start
        int32_t container;    // set by KeptRecord: the container the step is placed in
        Op op;
        Scalar::Kind kind;    // Value steps: the value's kind
    };

    RecordTape();
    void clear();
    const std::vector<Step>& steps() const { return steps_; }
    std::vector<Step>& steps() { return steps_; }
    std::string_view text(const Step& s) const { return {text_.data() + s.text_at, s.value.size}; }
    // Bit for bit: a float's sign of zero counts, and a NaN equals itself.
    bool same_value(const Step& a, const RecordTape& other, const Step& b) const;

    void begin_dict() override { push(Op::Dict); }
    void begin_array() override { push(Op::Array); }
    void end() override { push(Op::End); }
    void key(const char* literal) override { key_ = literal; }
    void value_int(int64_t v) override { push(Op::Value, Scalar::Kind::Int, Scalar::integer(v)); }
    void value_float(double v) override { push(Op::Value, Scalar::Kind::Float, Scalar::real(v)); }
    void value_bool(bool v) override { push(Op::Value, Scalar::Kind::Bool, Scalar::boolean(v)); }
    void value_string(std::string_view bytes) override;
    void entries(const Shape& shape, const Scalar* values) override;

private:
    void push(Op op, Scalar::Kind kind = Scalar::Kind::Int, Scalar v = Scalar::integer(0), uint32_t text_at = 0);

    std::vector<Step> steps_;
    std::string text_;
    const char* key_ = nullptr;
};

class KeptRecord {
public:
    KeptRecord() = default;
    ~KeptRecord() { drop(); }
    KeptRecord(const KeptRecord&) = delete;
    KeptRecord& operator=(const KeptRecord&) = delete;

    // Puts the record `write_fn` writes into `out`: one Dictionary with a key for everything in
    // it, no deeper than EngineWriter goes (anything else throws std::logic_error).
    template <class WriteFn>
    void write(KeyCache& keys, std::optional<Dictionary>& out, WriteFn&& write_fn) {
        next_.clear();
        write_fn(static_cast<ValueWriter&>(next_));
        publish(keys, out);
    }

private:
    struct Container {
        bool dict = false;
        alignas(8) unsigned char raw[kDictionarySize];
    };
    static_assert(kDictionarySize == kArraySize);

    void publish(KeyCache& keys, std::optional<Dictionary>& out);
    // Makes the kept containers anew from next_.
    void build(KeyCache& keys);
    // Brings the kept containers to next_ when it has the kept record's shape; false if not.
    bool update(KeyCache& keys);
    void drop();

    RecordTape kept_, next_;
    std::vector<Container> containers_;  // [0]: an Array holding the record's Dictionary
    bool valid_ = false;                  // containers_ hold kept_ exactly
};

}  // namespace Zelkor::gde
