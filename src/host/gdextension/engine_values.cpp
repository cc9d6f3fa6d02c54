#include <algorithm>

#include "host/gdextension/engine_values.hpp"

namespace Zelkor::gde {

const Variant& KeyCache::get(const char* literal) {
    auto it = keys_.find(literal);
    if (it == keys_.end()) {
        String s = String::latin1(literal);
        it = keys_.try_emplace(literal, s).first;
    }
    return it->second;
}

void EngineWriter::begin_dict() {
    Frame f;
    f.dict = std::make_unique<Dictionary>();
    stack_.push_back(std::move(f));
}

void EngineWriter::begin_array() {
    Frame f;
    f.array = std::make_unique<Array>();
    stack_.push_back(std::move(f));
}

void EngineWriter::end() {
    if (stack_.empty()) return;
    Frame f = std::move(stack_.back());
    stack_.pop_back();
    if (stack_.empty()) {
        root_dict_ = std::move(f.dict);
        root_array_ = std::move(f.array);
        return;
    }
    if (f.dict) {
        place(Variant(*f.dict));
    } else {
        place(Variant(*f.array));
    }
}

void EngineWriter::key(const char* literal) {
    if (!stack_.empty() && stack_.back().dict) stack_.back().key = &keys_.get(literal);
}

void EngineWriter::place(const Variant& v) {
    if (stack_.empty()) return;
    Frame& top = stack_.back();
    if (top.array) {
        top.array->push_back(v);
    } else if (top.key != nullptr) {
        assign_variant(top.dict->slot(*top.key), v);
        top.key = nullptr;
    }
}

void EngineWriter::value_int(int64_t v) { place(Variant(v)); }
void EngineWriter::value_float(double v) { place(Variant(v)); }
void EngineWriter::value_bool(bool v) { place(Variant(v)); }
void EngineWriter::value_string(std::string_view bytes) {
    String s = String::latin1(bytes);
    place(Variant(s));
}

Dictionary EngineWriter::take_dictionary() {
    if (root_dict_) return Dictionary(*root_dict_);
    return Dictionary();
}

Array EngineWriter::take_array() {
    if (root_array_) return Array(*root_array_);
    return Array();
}

namespace {

VariantPtr mut(const void* v) { return const_cast<void*>(v); }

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
    Array keys;
    api.dictionary_keys(mut(dict), nullptr, keys.ptr(), 0);
    const int64_t n = keys.size();
    out.entries.reserve(static_cast<size_t>(std::clamp<int64_t>(n, 0, in.values_left)));
    for (int64_t i = 0; i < n; ++i) {
        const void* key = api.array_operator_index_const(keys.ptr(), i);
        if (key == nullptr) continue;
        const void* value = api.dictionary_operator_index_const(dict, key);
        Value k = import_variant(in, key, depth + 1);
        Value v = value != nullptr ? import_variant(in, value, depth + 1) : Value::nil();
        out.entries.emplace_back(std::move(k), std::move(v));
    }
    return out;
}

Value import_variant(Import& in, const void* variant, int depth) {
    if (!in.spend(depth)) return Value::other();
    switch (api.variant_get_type(variant)) {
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
        case TYPE_STRING: {
            String s{Uninit{}};
            api.to_string(s.ptr(), mut(variant));
            return Value::string(to_utf8(s.ptr()));
        }
        case TYPE_STRING_NAME: {
            alignas(8) unsigned char name[kStringNameSize];
            api.to_string_name(name, mut(variant));
            String s{Uninit{}};
            const ConstTypePtr args[1] = {name};
            api.string_from_string_name(s.ptr(), args);
            api.string_name_destroy(name);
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
                out.items.push_back(item != nullptr ? import_variant(in, item, depth + 1) : Value::nil());
            }
            return out;
        }
        case TYPE_DICTIONARY: {
            Dictionary d{Uninit{}};
            api.to_dictionary(d.ptr(), mut(variant));
            return import_dictionary(in, d.ptr(), depth);
        }
        default:
            return Value::other();
    }
}

}  // namespace

Value import_variant(const void* variant) {
    Import in;
    return import_variant(in, variant, 1);
}

Value import_dictionary(const void* dictionary) {
    Import in;
    if (!in.spend(1)) return Value::other();
    return import_dictionary(in, dictionary, 1);
}

}  // namespace Zelkor::gde
