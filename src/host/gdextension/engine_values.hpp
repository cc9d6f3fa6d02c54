#pragma once
// Values crossing between the core and the engine: outgoing records are built straight into
// engine Dictionaries/Arrays, incoming documents are converted once into core Values.
#include <cstddef>
#include <unordered_map>

#include "data/loaders.hpp"
#include "data/value.hpp"
#include "host/gdextension/values.hpp"
#include "data/writer.hpp"

namespace Zelkor::gde {

// Key Strings by the address of their literal: made once per owner, then reused.
class KeyCache {
public:
    const Variant& get(const char* literal);
    size_t size() const { return keys_.size(); }

private:
    std::unordered_map<const char*, Variant> keys_;
};

// Constructs `v` into an uninitialised (or nil) Variant; a String's bytes are `text`.
void construct_scalar(VariantPtr slot, Scalar::Kind kind, const Scalar& v, std::string_view text);

// Builds a record straight into engine containers. The outer record goes into `root`, a
// Dictionary or Array the caller made (left as it is if the other kind, or nothing, is
// written); each nested one is built in place and handed to its parent when it closes. Open
// containers live in the writer itself, so writing asks the heap for nothing.
class EngineWriter final : public ValueWriter {
public:
    EngineWriter(KeyCache& keys, Dictionary& root);
    EngineWriter(KeyCache& keys, Array& root);
    ~EngineWriter() override;
    EngineWriter(const EngineWriter&) = delete;
    EngineWriter& operator=(const EngineWriter&) = delete;

    void begin_dict() override;
    void begin_array() override;
    void end() override;
    void key(const char* literal) override;
    void value_int(int64_t v) override;
    void value_float(double v) override;
    void value_bool(bool v) override;
    void value_string(std::string_view bytes) override;
    void entries(const Shape& shape, const Scalar* values) override;

    // Deeper than this, a begin throws std::length_error; no record of ours comes near it.
    static constexpr int kMaxDepth = 16;

private:
    struct Frame {
        void* target = nullptr;  // the container: `own`, or the caller's root
        bool dict = false;
        bool owned = false;      // made here: released when closed or abandoned
        bool ignored = false;    // an outer record of the other kind than the root
        const Variant* key = nullptr;
        alignas(8) unsigned char own[kDictionarySize];
    };
    static_assert(kDictionarySize == kArraySize);

    void begin(bool dict);
    void release(Frame& f);
    // The nil slot the next value of the open Dictionary goes into; nullptr when there is no
    // key for it (or the open container is an Array).
    VariantPtr slot();
    void place(VariantFromTypeCtor from, void* native);

    KeyCache& keys_;
    void* root_;
    bool root_dict_;
    Frame stack_[kMaxDepth];
    int depth_ = 0;
};

// Copies out of an engine Dictionary what a loader of that shape reads: keys it ignores and
// Arrays too long or too short to be valid cost nothing beyond being seen, and a value read as
// text comes as its text. A document past the limits of data/limits.hpp comes as
// Value::Kind::Other, which the loaders refuse.
Value import_document(const void* dictionary, const DocumentShape& shape);

}  // namespace Zelkor::gde
