#pragma once
// Values crossing between the core and the engine: outgoing records are built straight into
// engine Dictionaries/Arrays, incoming documents are converted once into core Values.
#include <memory>
#include <unordered_map>
#include <vector>

#include "data/loaders.hpp"
#include "data/value.hpp"
#include "host/gdextension/values.hpp"
#include "host/writer.hpp"

namespace Zelkor::gde {

// Key Strings by the address of their literal: made once per owner, then reused.
class KeyCache {
public:
    const Variant& get(const char* literal);
    size_t size() const { return keys_.size(); }

private:
    std::unordered_map<const char*, Variant> keys_;
};

class EngineWriter final : public ValueWriter {
public:
    explicit EngineWriter(KeyCache& keys) : keys_(keys) {}

    void begin_dict() override;
    void begin_array() override;
    void end() override;
    void key(const char* literal) override;
    void value_int(int64_t v) override;
    void value_float(double v) override;
    void value_bool(bool v) override;
    void value_string(std::string_view bytes) override;

    // The finished outer record; an empty one if nothing (or the other kind) was written.
    Dictionary take_dictionary();
    Array take_array();

private:
    struct Frame {
        std::unique_ptr<Dictionary> dict;
        std::unique_ptr<Array> array;
        const Variant* key = nullptr;
    };
    void place(const Variant& v);

    KeyCache& keys_;
    std::vector<Frame> stack_;
    std::unique_ptr<Dictionary> root_dict_;
    std::unique_ptr<Array> root_array_;
};

// Deeper nesting than this becomes Value::Kind::Other, so hostile input cannot exhaust the stack.
inline constexpr int kMaxImportDepth = 64;
// Values past this many become Other too: an Array that holds itself, or one shared many times
// over, would otherwise take forever to copy. Only a container given where text is read (a
// fighter's "key") is copied whole, so no valid document comes near it.
inline constexpr int64_t kMaxImportValues = int64_t{1} << 20;

// Copies out of an engine Dictionary what a loader of that shape reads: keys it ignores and
// Arrays too long or too short to be valid cost nothing beyond being seen.
Value import_document(const void* dictionary, const DocumentShape& shape);

}  // namespace Zelkor::gde
