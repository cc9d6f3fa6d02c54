/*
 * Converts values in both directions between the core and the engine. Going out, EngineWriter
 * keeps a stack of open containers: each begin pushes a frame, values land in the top one, and end
 * hands a nested container to its parent before dropping its own hold on it. Coming in,
 * import_document walks a Dictionary by its shape, copying only the fields the shape names; where
 * the shape gives no further guidance, import_variant copies the value whole under a limit on
 * depth and count.
 */
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/gdextension/engine_values.hpp"

namespace Zelkor::gde {

// The lookup compares addresses, not text, so equal literals at two addresses get two entries, and
// a pointer must keep its text for the cache's lifetime. References into an unordered_map survive
// rehashing, which lets EngineWriter hold one while other keys are added.
const Variant& KeyCache::get(const char* literal) {
    auto it = keys_.find(literal);
    if (it == keys_.end()) {
        String s = String::latin1(literal);
        it = keys_.try_emplace(literal, s).first;
    }
    return it->second;
}

// Only pointers to the root and the cache are kept, so both must outlive the writer.
EngineWriter::EngineWriter(KeyCache& keys, Dictionary& root)
    : keys_(keys), root_(root.ptr()), root_dict_(true) {}
EngineWriter::EngineWriter(KeyCache& keys, Array& root)
    : keys_(keys), root_(root.ptr()), root_dict_(false) {}

EngineWriter::~EngineWriter() {
    // Only a write that threw leaves containers open.
    while (depth_ > 0) release(stack_[--depth_]);
}

// The root's frame is never owned, so the caller's container is not destroyed here. Clearing the
// flag makes a second release of the same frame harmless.
void EngineWriter::release(Frame& f) {
    if (!f.owned) return;
    destroy_container(f.own, f.dict);
    f.owned = false;
}

void EngineWriter::begin(bool dict) {
    // Tested before the frame is touched: sixteen containers may be open, and the seventeenth
    // begin throws with the stack still intact for the destructor to unwind.
    if (depth_ == kMaxDepth) throw std::length_error("record nested too deeply");
    Frame& f = stack_[depth_];
    f = Frame{};
    f.dict = dict;
    if (depth_ == 0 && dict == root_dict_) {
        f.target = root_;
    } else {
        f.target = f.own;
        // An outermost record of the wrong kind is built in the frame's own storage and discarded
        // by end, which leaves the root as it was.
        f.ignored = depth_ == 0;
        new_container(f.own, dict);
        // Ownership is set, and the depth raised, only once the container exists; otherwise an
        // exception from new_container would make the destructor release raw storage.
        f.owned = true;
    }
    ++depth_;
}

void EngineWriter::begin_dict() { begin(true); }
void EngineWriter::begin_array() { begin(false); }

void EngineWriter::end() {
    if (depth_ == 0) return;
    // Popping first makes the parent the top frame, which is where place puts the finished
    // container. If the parent is a Dictionary with no pending key, the nested container is
    // dropped.
    Frame& f = stack_[--depth_];
    if (depth_ > 0 && !f.ignored) {
        place(f.dict ? api.from_dictionary : api.from_array, f.own);
    }
    release(f);
}

void EngineWriter::key(const char* literal) {
    // Has no effect unless a Dictionary is open. Calling it twice before a value simply keeps the
    // later key.
    if (depth_ > 0 && stack_[depth_ - 1].dict) stack_[depth_ - 1].key = &keys_.get(literal);
}

// Each key is written once into a Dictionary made here, so the index hands back the nil it
// has just created: the value is constructed straight into it, as over the engine's nil
// r_return, with nothing to release first.
VariantPtr EngineWriter::slot() {
    Frame& top = stack_[depth_ - 1];
    if (!top.dict || top.key == nullptr) return nullptr;
    const Variant* key = top.key;
    // A key serves one value: a second value written without a new key finds no slot and is
    // dropped.
    top.key = nullptr;
    return api.dictionary_operator_index(top.target, key->ptr());
}

// Single route for all values written one at a time. `from` constructs a Variant out of `native`,
// either in a fresh Variant that is pushed onto an Array or directly in a Dictionary's slot. A
// value written with no container open is ignored.
void EngineWriter::place(VariantFromTypeCtor from, void* native) {
    if (depth_ == 0) return;
    if (!stack_[depth_ - 1].dict) {
        Variant v{Uninit{}};
        from(v.ptr(), native);
        array_push(stack_[depth_ - 1].target, v);
        return;
    }
    if (VariantPtr s = slot()) from(s, native);
}

void EngineWriter::value_int(int64_t v) { place(api.from_int, &v); }
void EngineWriter::value_float(double v) { place(api.from_float, &v); }
void EngineWriter::value_bool(bool v) {
    Bool b = v ? 1 : 0;
    place(api.from_bool, &b);
}
void EngineWriter::value_string(std::string_view bytes) {
    String s = String::latin1(bytes);
    place(api.from_string, s.ptr());
}

// Each scalar is first copied to a local of the exact type the engine constructor reads through
// its pointer. `text` matters only for the String kind.
void construct_scalar(VariantPtr slot, const Scalar& v, std::string_view text) {
    switch (v.kind) {
    case Scalar::Kind::Int: {
        int64_t i = v.i;
        api.from_int(slot, &i);
        break;
    }
    case Scalar::Kind::Float: {
        double f = v.f;
        api.from_float(slot, &f);
        break;
    }
    case Scalar::Kind::Bool: {
        Bool b = v.b() ? 1 : 0;
        api.from_bool(slot, &b);
        break;
    }
    case Scalar::Kind::String: {
        String s = String::latin1(text);
        api.from_string(slot, s.ptr());
        break;
    }
    }
}

// Shortcut for a whole run of pairs: with a Dictionary open, the target is fetched once and every
// value is constructed in its slot without going through key and place. In other states the base
// class handles the run.
void EngineWriter::entries(const char* const* keys, const Scalar* values, std::size_t count) {
    if (depth_ == 0 || !stack_[depth_ - 1].dict) {
        ValueWriter::entries(keys, values, count);
        return;
    }
    void* dict = stack_[depth_ - 1].target;
    // The pairs bring their own keys, so a key left pending is cancelled; otherwise the next
    // single value would be stored under it.
    stack_[depth_ - 1].key = nullptr;
    for (std::size_t k = 0; k < count; ++k) {
        const Scalar& v = values[k];
        VariantPtr s = api.dictionary_operator_index(dict, keys_.get(keys[k]).ptr());
        construct_scalar(s, v, v.kind == Scalar::Kind::String ? v.text_view() : std::string_view{});
    }
}

namespace {

// Drops const for engine calls that declare their source operand as non-const.
VariantPtr mut(const void* v) { return const_cast<void*>(v); }

// Allowance for one import_document call, shared by the whole recursion. Each value import_variant
// accepts costs one; depth 64 still passes, 65 is refused, and a refusal costs nothing.
struct Import {
    int64_t values_left = kMaxImportValues;
    bool spend(int depth) {
        if (depth > kMaxImportDepth || values_left <= 0) return false;
        --values_left;
        return true;
    }
};

Value import_variant(Import& in, const void* variant, int depth);

Value import_dictionary(Import& in, const void* dict, int depth) {
    Value out = Value::dict();
    // Default-constructed, unlike the Uninit targets below, because the engine's built-in method
    // assigns its result over an existing Array.
    Array keys;
    api.dictionary_keys(mut(dict), nullptr, keys.ptr(), 0);
    const int64_t n = keys.size();
    // The reservation is capped by the remaining allowance, so a huge Dictionary cannot claim
    // memory for entries that would only become Other.
    out.entries.reserve(static_cast<size_t>(std::clamp<int64_t>(n, 0, in.values_left)));
    for (int64_t i = 0; i < n; ++i) {
        const void* key = api.array_operator_index_const(keys.ptr(), i);
        if (key == nullptr) continue;
        const void* value = api.dictionary_operator_index_const(dict, key);
        // Key and value are charged separately, so a pair of plain values uses two units of the
        // allowance.
        Value k = import_variant(in, key, depth + 1);
        Value v = value != nullptr ? import_variant(in, value, depth + 1) : Value::nil();
        out.entries.emplace_back(std::move(k), std::move(v));
    }
    return out;
}

// The UTF-8 text of a String or StringName key, when it could be one of `fields`; keys of any
// other type are never found by a text lookup.
bool field_key(const void* key, size_t longest, std::string& text) {
    const int type = api.variant_get_type(key);
    if (type != TYPE_STRING && type != TYPE_STRING_NAME) return false;
    String s{Uninit{}};
    string_from_variant(s, key, type);
    // Measured before converting, so an overlong key is never copied: with `longest` at 4, a key
    // of 5 bytes is rejected here.
    if (utf8_length(s.ptr()) > longest) return false;
    text = to_utf8(s.ptr());
    return true;
}

Value import_shaped(Import& in, const void* variant, const DocumentShape& shape, int depth);

// Only the shape's fields, each from the first key that names it, as Value::find would pick.
Value import_fields(Import& in, const void* dict, const DocumentShape& shape, int depth) {
    Value out = Value::dict();
    size_t longest = 0;
    for (const auto& f : shape.fields) longest = std::max(longest, f.key.size());
    // Marks fields already filled, so a later key with the same text cannot replace the first.
    // `left` ends the scan once every field is found; fields that are absent get no entry in the
    // result.
    std::vector<bool> taken(shape.fields.size(), false);
    size_t left = shape.fields.size();
    Array keys;
    api.dictionary_keys(mut(dict), nullptr, keys.ptr(), 0);
    const int64_t n = keys.size();
    std::string text;
    for (int64_t i = 0; i < n && left > 0; ++i) {
        const void* key = api.array_operator_index_const(keys.ptr(), i);
        if (key == nullptr || !field_key(key, longest, text)) continue;
        for (size_t f = 0; f < shape.fields.size(); ++f) {
            if (taken[f] || shape.fields[f].key != text) continue;
            taken[f] = true;
            --left;
            const void* value = api.dictionary_operator_index_const(dict, key);
            out.entries.emplace_back(Value::string(text),
                                     value != nullptr ? import_shaped(in, value, *shape.fields[f].shape, depth + 1)
                                                      : Value::nil());
            break;
        }
    }
    return out;
}

// Follows the shape and falls back to import_variant for text and for anything that is not a
// container. Containers handled here spend no allowance themselves.
Value import_shaped(Import& in, const void* variant, const DocumentShape& shape, int depth) {
    if (shape.read == DocumentShape::Read::Text) return import_variant(in, variant, depth);
    const int type = api.variant_get_type(variant);
    if (type == TYPE_ARRAY) {
        // Where no Array is read, only its kind matters to the loader.
        if (shape.read != DocumentShape::Read::Array || shape.item == nullptr) return Value::array();
        Array a{Uninit{}};
        api.to_array(a.ptr(), mut(variant));
        const int64_t n = a.size();
        // The length is judged before any item is read. With limits of 1 and 3, an Array of 4
        // becomes Other straight away, not a shortened Array.
        if (n < 0 || static_cast<uint64_t>(n) < shape.min_items || static_cast<uint64_t>(n) > shape.max_items) {
            return Value::other();
        }
        Value out = Value::array();
        out.items.reserve(static_cast<size_t>(n));
        for (int64_t i = 0; i < n; ++i) {
            const void* item = api.array_operator_index_const(a.ptr(), i);
            out.items.push_back(item != nullptr ? import_shaped(in, item, *shape.item, depth + 1) : Value::nil());
        }
        return out;
    }
    if (type == TYPE_DICTIONARY) {
        // As with an unread Array, only the kind is kept and the contents are not visited.
        if (shape.read != DocumentShape::Read::Dict) return Value::dict();
        Dictionary d{Uninit{}};
        api.to_dictionary(d.ptr(), mut(variant));
        return import_fields(in, d.ptr(), shape, depth);
    }
    return import_variant(in, variant, depth);
}

Value import_variant(Import& in, const void* variant, int depth) {
    // Charged before the type is examined, which is what ends a cycle: an Array holding only
    // itself, first met at depth 2, is copied down to depth 64 and becomes Other at 65.
    if (!in.spend(depth)) return Value::other();
    const int type = api.variant_get_type(variant);
    switch (type) {
        case TYPE_NIL:
            return Value::nil();
        case TYPE_BOOL: {
            Bool b = 0;
            api.to_bool(&b, mut(variant));
            return Value::boolean(b != 0);
        }
        case TYPE_INT: {
            int64_t i = 0;
            api.to_int(&i, mut(variant));
            return Value::integer(i);
        }
        case TYPE_FLOAT: {
            double f = 0.0;
            api.to_float(&f, mut(variant));
            return Value::real(f);
        }
        case TYPE_STRING:
        case TYPE_STRING_NAME: {
            String s{Uninit{}};
            string_from_variant(s, variant, type);
            return Value::string(to_utf8(s.ptr()));
        }
        case TYPE_ARRAY: {
            Array a{Uninit{}};
            api.to_array(a.ptr(), mut(variant));
            Value out = Value::array();
            const int64_t n = a.size();
            out.items.reserve(static_cast<size_t>(std::clamp<int64_t>(n, 0, in.values_left)));
            for (int64_t i = 0; i < n; ++i) {
                const void* item = api.array_operator_index_const(a.ptr(), i);
                // Items refused by the allowance are still appended as Other, and null ones as
                // nil, so positions match the source.
                out.items.push_back(item != nullptr ? import_variant(in, item, depth + 1) : Value::nil());
            }
            return out;
        }
        case TYPE_DICTIONARY: {
            Dictionary d{Uninit{}};
            api.to_dictionary(d.ptr(), mut(variant));
            return import_dictionary(in, d.ptr(), depth);
        }
        // Engine types without a case above, such as objects and vectors, are not converted.
        default:
            return Value::other();
    }
}

}  // namespace

Value import_document(const void* dictionary, const DocumentShape& shape) {
    // A new allowance for every document. The root counts as depth 1 and is not charged, so its
    // fields are read at depth 2.
    Import in;
    if (shape.read != DocumentShape::Read::Dict) return Value::dict();
    return import_fields(in, dictionary, shape, 1);
}

}  // namespace Zelkor::gde
