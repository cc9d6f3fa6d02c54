/*
 * Builds, measures, fills and frees engine values by calling the engine's function table on their
 * raw bytes. The String factories start from an uninitialised wrapper and let the engine construct
 * into it, so the destructor then has a real value to release. Reading text takes a length query,
 * then a copy into a buffer of that size. The free functions work on bare storage, and their
 * callers keep construction and destruction paired.
 */
#include "host/gdextension/values.hpp"

#include "vault/vault.hpp"

namespace Zelkor::gde {

namespace {
// An empty view may carry no buffer at all; the engine wants one even for no characters.
const char* chars(std::string_view bytes) { return bytes.empty() ? "" : bytes.data(); }
}  // namespace

String String::latin1(std::string_view bytes) {
    String s{Uninit{}};
    api.string_new_with_latin1_chars_and_len(s.raw_, chars(bytes), static_cast<Int>(bytes.size()));
    return s;
}

String String::utf8(std::string_view bytes) {
    String s{Uninit{}};
    // Malformed input still yields a String (the engine substitutes); the code is not needed.
    (void)api.string_new_with_utf8_chars_and_len2(s.raw_, chars(bytes),
                                                  static_cast<Int>(bytes.size()));
    return s;
}

size_t utf8_length(const void* string) {
    // With no buffer the engine only reports the bytes needed; a negative result becomes 0 here,
    // so the cast cannot wrap to a huge size.
    const Int n = api.string_to_utf8_chars(string, nullptr, 0);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

void utf8_copy(const void* string, char* out, size_t length) {
    if (length > 0) api.string_to_utf8_chars(string, out, static_cast<Int>(length));
}

std::string to_utf8(const void* string) {
    std::string out(utf8_length(string), '\0');
    utf8_copy(string, out.data(), out.size());
    return out;
}

int64_t Array::size() const {
    int64_t n = 0;
    api.array_size(const_cast<unsigned char*>(raw_), nullptr, &n, 0);
    return n;
}

int64_t PackedByteArray::size() const {
    int64_t n = 0;
    api.packed_byte_array_size(const_cast<unsigned char*>(raw_), nullptr, &n, 0);
    return n;
}

bool PackedByteArray::resize(int64_t n) {
    int64_t err = 0;
    const ConstTypePtr args[1] = {&n};
    api.packed_byte_array_resize(raw_, args, &err, 1);
    // Success needs both a zero error code and the new size read back as n.
    return err == 0 && size() == n;
}

const uint8_t* PackedByteArray::bytes(const void* array, int64_t& size) {
    size = 0;
    api.packed_byte_array_size(const_cast<void*>(array), nullptr, &size, 0);
    // Element 0 exists only in a non-empty array. The pointer is borrowed, so it must not outlive
    // the array or a change to it.
    return size > 0 ? api.packed_byte_array_operator_index_const(array, 0) : nullptr;
}

uint8_t* PackedByteArray::data() {
    return size() > 0 ? api.packed_byte_array_operator_index(raw_, 0) : nullptr;
}

void PackedByteArray::wipe() {
    const int64_t n = size();
    if (n > 0) vault::secure_zero(api.packed_byte_array_operator_index(raw_, 0), static_cast<size_t>(n));
}

void string_from_variant(String& out, const void* variant, int32_t type) {
    VariantPtr v = const_cast<void*>(variant);
    if (type == TYPE_STRING_NAME) {
        // This temporary has no wrapper, so it is destroyed by hand once its text is in `out`.
        alignas(8) unsigned char name[kStringNameSize];
        api.to_string_name(name, v);
        const ConstTypePtr args[1] = {name};
        api.string_from_string_name(out.ptr(), args);
        api.string_name_destroy(name);
    } else {
        api.to_string(out.ptr(), v);
    }
}

// Nothing in `raw` records its kind: destroy_container needs the same `dict`.
void new_container(void* raw, bool dict) {
    if (dict) {
        api.dictionary_new(raw, nullptr);
    } else {
        api.array_new(raw, nullptr);
    }
}

void destroy_container(void* raw, bool dict) {
    if (dict) {
        api.dictionary_destroy(raw);
    } else {
        api.array_destroy(raw);
    }
}

void array_push(void* array, const Variant& v) {
    const ConstTypePtr args[1] = {v.ptr()};
    api.array_push_back(array, args, nullptr, 1);
}

}  // namespace Zelkor::gde
