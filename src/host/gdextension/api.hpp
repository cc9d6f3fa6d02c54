#pragma once
// The engine functions this library calls, looked up once by the entry. Everything the
// wrappers and classes need is here, so the entry can refuse the engine before any class is
// registered when one of them is missing.
#include <source_location>

#include "host/gdextension/abi.hpp"

namespace Zelkor::gde {

struct Api {
    ClassLibraryPtr library = nullptr;
    // Kept for what is looked up later and may be missing (the editor's help loader).
    GetProcAddressFn get_proc_address = nullptr;

#define ZELKOR_ENGINE_FUNCTION(name, Type) Type name = nullptr;
#include "host/gdextension/engine_functions.inc"

    // Resolved through the functions above.
    VariantFromTypeCtor from_bool = nullptr;
    VariantFromTypeCtor from_int = nullptr;
    VariantFromTypeCtor from_float = nullptr;
    VariantFromTypeCtor from_string = nullptr;
    VariantFromTypeCtor from_dictionary = nullptr;
    VariantFromTypeCtor from_array = nullptr;
    VariantFromTypeCtor from_packed_byte_array = nullptr;
    TypeFromVariantCtor to_bool = nullptr;
    TypeFromVariantCtor to_int = nullptr;
    TypeFromVariantCtor to_float = nullptr;
    TypeFromVariantCtor to_string = nullptr;
    TypeFromVariantCtor to_string_name = nullptr;
    TypeFromVariantCtor to_dictionary = nullptr;
    TypeFromVariantCtor to_array = nullptr;
    TypeFromVariantCtor to_packed_byte_array = nullptr;

    PtrConstructor string_copy = nullptr;
    PtrConstructor string_from_string_name = nullptr;
    PtrConstructor dictionary_new = nullptr;
    PtrConstructor dictionary_copy = nullptr;
    PtrConstructor array_new = nullptr;
    PtrConstructor array_copy = nullptr;
    PtrConstructor packed_byte_array_new = nullptr;
    PtrConstructor packed_byte_array_copy = nullptr;
    PtrDestructor string_destroy = nullptr;
    PtrDestructor string_name_destroy = nullptr;
    PtrDestructor dictionary_destroy = nullptr;
    PtrDestructor array_destroy = nullptr;
    PtrDestructor packed_byte_array_destroy = nullptr;

    PtrBuiltInMethod array_push_back = nullptr;
    PtrBuiltInMethod array_size = nullptr;
    PtrBuiltInMethod array_duplicate = nullptr;
    PtrBuiltInMethod dictionary_keys = nullptr;
    PtrBuiltInMethod dictionary_values = nullptr;
    PtrBuiltInMethod dictionary_size = nullptr;
    PtrBuiltInMethod string_length = nullptr;
    PtrBuiltInMethod packed_byte_array_size = nullptr;
    PtrBuiltInMethod packed_byte_array_resize = nullptr;

    // Class method binds, found on first use (the engine's classes exist by then).
    MethodBindPtr object_notification = nullptr;
    bool object_notification_resolved = false;
};

// Filled by the entry; valid while the library is loaded.
extern Api api;
// Counts loads, so caches of engine handles know when they are stale.
extern unsigned api_generation;

// Looks everything up; on a missing function reports it through print_error and returns
// false. Refuses an engine older than the version this library was built for.
bool load_api(GetProcAddressFn get_proc_address, ClassLibraryPtr library);

// Reports through the engine, naming the caller's function, file (relative to the repository,
// by the build's prefix map) and line.
void print_error(const char* message, std::source_location where = std::source_location::current());

}  // namespace Zelkor::gde
