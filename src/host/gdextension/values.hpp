#pragma once
// Owning wrappers over the engine's opaque values. Each holds exactly the engine's bytes and
// releases them through the looked-up destructor; copies go through the engine's copy
// constructors (reference counted on its side).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/gdextension/api.hpp"

namespace Zelkor::gde {

// Marks a wrapper whose bytes a callee is about to construct.
struct Uninit {};

class StringName {
public:
    explicit StringName(const char* latin1) { api.string_name_new_with_latin1_chars(raw_, latin1, 0); }
    ~StringName() { api.string_name_destroy(raw_); }
    StringName(const StringName&) = delete;
    StringName& operator=(const StringName&) = delete;
    void* ptr() { return raw_; }
    const void* ptr() const { return raw_; }

private:
    alignas(8) unsigned char raw_[kStringNameSize];
};

class String {
public:
    explicit String(Uninit) {}
    String() { api.string_new_with_latin1_chars_and_len(raw_, "", 0); }
    // One character per byte.
    static String latin1(std::string_view bytes);
    static String utf8(std::string_view bytes);
    String(const String& o) { const ConstTypePtr a[1] = {o.raw_}; api.string_copy(raw_, a); }
    String& operator=(const String&) = delete;
    ~String() { api.string_destroy(raw_); }
    void* ptr() { return raw_; }
    const void* ptr() const { return raw_; }

private:
    alignas(8) unsigned char raw_[kStringSize];
};

// UTF-8 bytes of an engine String (given by its opaque bytes).
size_t utf8_length(const void* string);
void utf8_copy(const void* string, char* out, size_t length);
std::string to_utf8(const void* string);
// Constructs `out`, uninitialised, from a Variant of that `type`: a StringName's text, or what
// the engine's conversion to String gives.
void string_from_variant(String& out, const void* variant, int32_t type);

class Dictionary {
public:
    explicit Dictionary(Uninit) {}
    Dictionary() { api.dictionary_new(raw_, nullptr); }
    Dictionary(const Dictionary& o) { const ConstTypePtr a[1] = {o.raw_}; api.dictionary_copy(raw_, a); }
    Dictionary& operator=(const Dictionary&) = delete;
    ~Dictionary() { api.dictionary_destroy(raw_); }
    void* ptr() { return raw_; }
    const void* ptr() const { return raw_; }

private:
    alignas(8) unsigned char raw_[kDictionarySize];
};

class Array {
public:
    explicit Array(Uninit) {}
    Array() { api.array_new(raw_, nullptr); }
    Array(const Array& o) { const ConstTypePtr a[1] = {o.raw_}; api.array_copy(raw_, a); }
    Array& operator=(const Array&) = delete;
    ~Array() { api.array_destroy(raw_); }
    void* ptr() { return raw_; }
    const void* ptr() const { return raw_; }
    int64_t size() const;

private:
    alignas(8) unsigned char raw_[kArraySize];
};

class PackedByteArray {
public:
    explicit PackedByteArray(Uninit) {}
    PackedByteArray() { api.packed_byte_array_new(raw_, nullptr); }
    PackedByteArray(const PackedByteArray&) = delete;
    PackedByteArray& operator=(const PackedByteArray&) = delete;
    ~PackedByteArray() { api.packed_byte_array_destroy(raw_); }
    void* ptr() { return raw_; }
    const void* ptr() const { return raw_; }
    int64_t size() const;
    bool resize(int64_t n);
    // Writable bytes; nullptr when empty. A buffer shared with a copy is copied first.
    uint8_t* data();
    // The bytes of an engine PackedByteArray (given by its opaque bytes), read in place;
    // nullptr when empty.
    static const uint8_t* bytes(const void* array, int64_t& size);
    // Overwrites the contents before the buffer goes back to the engine.
    void wipe();

private:
    alignas(8) unsigned char raw_[kPackedByteArraySize];
};

class Variant {
public:
    explicit Variant(Uninit) {}
    explicit Variant(int64_t i) { api.from_int(raw_, &i); }
    explicit Variant(String& s) { api.from_string(raw_, s.ptr()); }
    Variant(const Variant& o) { api.variant_new_copy(raw_, o.raw_); }
    Variant& operator=(const Variant&) = delete;
    ~Variant() { api.variant_destroy(raw_); }
    void* ptr() { return raw_; }
    const void* ptr() const { return raw_; }

private:
    alignas(8) unsigned char raw_[kVariantSize];
};

static_assert(sizeof(String) == kStringSize && sizeof(StringName) == kStringNameSize);
static_assert(sizeof(Dictionary) == kDictionarySize && sizeof(Array) == kArraySize);
static_assert(sizeof(PackedByteArray) == kPackedByteArraySize);
static_assert(sizeof(Variant) == kVariantSize);

// Unwrapped container storage of either kind, for writers that keep their open containers in
// place: constructs or destroys a Dictionary (`dict`) or an Array in `raw`.
void new_container(void* raw, bool dict);
void destroy_container(void* raw, bool dict);
// Appends a copy of `v` to the Array in `array`.
void array_push(void* array, const Variant& v);

}  // namespace Zelkor::gde
