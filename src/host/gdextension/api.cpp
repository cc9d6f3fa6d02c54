/*
 * Fills one global table with the engine function pointers that the wrappers call, and decides
 * whether the running engine can be used at all. load_api clears the table and then runs five
 * steps joined by &&, so the first failure ends the load with its error already reported. The
 * steps build on one another: the reporter and the version check come first, then the interface
 * functions, then the converters, constructors and builtin methods that those functions hand out.
 * Errors carry the source location of the failed lookup, passed down through defaulted arguments.
 */
#include "host/gdextension/api.hpp"

#include <cstdio>

#ifndef ZELKOR_MIN_ENGINE_MAJOR
#error "ZELKOR_MIN_ENGINE_MAJOR/MINOR/PATCH come from the build (ZELKOR_MIN_ENGINE_VERSION)"
#endif

namespace Zelkor::gde {

// Starts with null pointers; load_api replaces the whole value, so a pointer copied out of it goes
// stale at the next load.
Api api;
unsigned api_generation = 0;

// Does nothing while api.print_error is null, so a message sent before accept_engine has stored
// the reporter is dropped. The final 0 asks for no notification in the editor.
void print_error(const char* message, std::source_location where) {
    if (api.print_error) {
        api.print_error(message, where.function_name(), where.file_name(),
                        static_cast<int32_t>(where.line()), 0);
    }
}

namespace {

// The place reported is the lookup's, not this helper's.
void report_missing(const char* name, std::source_location where) {
    char text[160];
    // A name too long for the buffer is cut, and the text still ends in a null.
    std::snprintf(text, sizeof text, "Unable to load GDExtension interface function %s()", name);
    print_error(text, where);
}

// The default for `where` is evaluated at the call, so a report points at the line that asked for
// the function. `out` is written even on failure, and is then null.
template <class Fn>
bool lookup(GetProcAddressFn get_proc_address, const char* name, Fn& out,
            std::source_location where = std::source_location::current()) {
    out = reinterpret_cast<Fn>(get_proc_address(name));
    if (out == nullptr) {
        report_missing(name, where);
        return false;
    }
    return true;
}

// Checks a pointer fetched earlier. `what` names the engine function that returned it, not the
// table entry, so several entries share one message and the reported line tells them apart.
template <class Fn>
bool require(Fn value, const char* what,
             std::source_location where = std::source_location::current()) {
    if (value == nullptr) {
        report_missing(what, where);
        return false;
    }
    return true;
}

// Compares from major down to patch, and the first difference decides. With a minimum of 4.3.1,
// engine 4.2.9 is older because 2 < 3 and its patch is not looked at, while 5.0.0 is not older
// because 5 > 4. Equal versions reach the end and are accepted.
bool engine_is_older(const GodotVersion2& v) {
    constexpr uint32_t want[3] = {ZELKOR_MIN_ENGINE_MAJOR, ZELKOR_MIN_ENGINE_MINOR,
                                  ZELKOR_MIN_ENGINE_PATCH};
    const uint32_t have[3] = {v.major, v.minor, v.patch};
    for (int i = 0; i < 3; ++i) {
        if (have[i] != want[i]) return have[i] < want[i];
    }
    return false;
}

// A builtin method is found by type, name and hash; the name only lives for the lookup.
PtrBuiltInMethod builtin(int32_t type, const char* name, Int hash) {
    // Raw storage in which the engine constructs a StringName. It has no C++ destructor, so the
    // destroy call below must run on the way out, whether or not the method was found.
    alignas(8) unsigned char sn[kStringNameSize];
    api.string_name_new_with_latin1_chars(sn, name, 0);
    PtrBuiltInMethod m = api.variant_get_ptr_builtin_method(type, sn, hash);
    api.string_name_destroy(sn);
    return m;
}

// print_error first: every later refusal is reported through it. Then the engine's version,
// before anything else is looked up.
bool accept_engine(GetProcAddressFn gpa) {
    api.print_error = reinterpret_cast<PrintErrorFn>(gpa("print_error"));
    if (api.print_error == nullptr) {
        // There is no engine reporter to use at this point, so the message goes to standard
        // output.
        std::printf("ERROR: Unable to load GDExtension interface function print_error().\n");
        return false;
    }
    if (!lookup(gpa, "get_godot_version2", api.get_godot_version2)) return false;
    GodotVersion2 version{};
    api.get_godot_version2(&version);
    if (engine_is_older(version)) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "Cannot load a GDExtension built for Godot %d.%d.%d using an older version "
                      "of Godot (%d.%d.%d).",
                      ZELKOR_MIN_ENGINE_MAJOR, ZELKOR_MIN_ENGINE_MINOR, ZELKOR_MIN_ENGINE_PATCH,
                      static_cast<int>(version.major), static_cast<int>(version.minor),
                      static_cast<int>(version.patch));
        print_error(text);
        return false;
    }
    return true;
}

// The rest of the list; each lookup reports at its own line of it.
bool look_up_interface(GetProcAddressFn gpa) {
    bool ok = true;
// Entries listed under this macro expand to nothing here, so their pointers have to be filled
// elsewhere, as accept_engine does for the ones it needs early.
#define ZELKOR_ENGINE_FIRST(name, Type)
// The entry's name is both the string sent to the engine and the member that receives the pointer,
// so it must match the engine's spelling exactly. Once `ok` is false the && skips the remaining
// lookups, which leaves one report for the first missing function.
#define ZELKOR_ENGINE_FUNCTION(name, Type) ok = ok && lookup(gpa, #name, api.name);
#include "host/gdextension/engine_functions.inc"
    return ok;
}

// Between Variants and the native values of the types the wrappers use.
bool resolve_converters() {
    // Both getters are called without a null check, which relies on look_up_interface having
    // succeeded first.
    auto from = api.get_variant_from_type_constructor;
    auto to = api.get_variant_to_type_constructor;
    api.from_bool = from(TYPE_BOOL);
    api.from_int = from(TYPE_INT);
    api.from_float = from(TYPE_FLOAT);
    api.from_string = from(TYPE_STRING);
    api.from_dictionary = from(TYPE_DICTIONARY);
    api.from_array = from(TYPE_ARRAY);
    api.from_packed_byte_array = from(TYPE_PACKED_BYTE_ARRAY);
    api.to_bool = to(TYPE_BOOL);
    api.to_int = to(TYPE_INT);
    api.to_float = to(TYPE_FLOAT);
    api.to_string = to(TYPE_STRING);
    api.to_string_name = to(TYPE_STRING_NAME);
    api.to_dictionary = to(TYPE_DICTIONARY);
    api.to_array = to(TYPE_ARRAY);
    api.to_packed_byte_array = to(TYPE_PACKED_BYTE_ARRAY);
    // The entries are checked after all have been fetched, and && stops at the first null, so one
    // failure gives one report.
    return require(api.from_bool, "get_variant_from_type_constructor") &&
           require(api.from_int, "get_variant_from_type_constructor") &&
           require(api.from_float, "get_variant_from_type_constructor") &&
           require(api.from_string, "get_variant_from_type_constructor") &&
           require(api.from_dictionary, "get_variant_from_type_constructor") &&
           require(api.from_array, "get_variant_from_type_constructor") &&
           require(api.from_packed_byte_array, "get_variant_from_type_constructor") &&
           require(api.to_bool, "get_variant_to_type_constructor") &&
           require(api.to_int, "get_variant_to_type_constructor") &&
           require(api.to_float, "get_variant_to_type_constructor") &&
           require(api.to_string, "get_variant_to_type_constructor") &&
           require(api.to_string_name, "get_variant_to_type_constructor") &&
           require(api.to_dictionary, "get_variant_to_type_constructor") &&
           require(api.to_array, "get_variant_to_type_constructor") &&
           require(api.to_packed_byte_array, "get_variant_to_type_constructor");
}

// Making, copying and releasing the opaque values.
bool resolve_constructors() {
    // The second argument of the constructor getter picks the overload by index, and the CTOR_
    // constants must agree with the engine's order for that type.
    auto ctor = api.variant_get_ptr_constructor;
    auto dtor = api.variant_get_ptr_destructor;
    api.string_copy = ctor(TYPE_STRING, CTOR_COPY);
    api.string_from_string_name = ctor(TYPE_STRING, CTOR_STRING_FROM_STRING_NAME);
    api.dictionary_new = ctor(TYPE_DICTIONARY, CTOR_DEFAULT);
    api.dictionary_copy = ctor(TYPE_DICTIONARY, CTOR_COPY);
    api.array_new = ctor(TYPE_ARRAY, CTOR_DEFAULT);
    api.array_copy = ctor(TYPE_ARRAY, CTOR_COPY);
    api.packed_byte_array_new = ctor(TYPE_PACKED_BYTE_ARRAY, CTOR_DEFAULT);
    api.packed_byte_array_copy = ctor(TYPE_PACKED_BYTE_ARRAY, CTOR_COPY);
    api.string_destroy = dtor(TYPE_STRING);
    // builtin() calls this pointer after its lookup, so this step has to come before
    // resolve_builtin_methods.
    api.string_name_destroy = dtor(TYPE_STRING_NAME);
    api.dictionary_destroy = dtor(TYPE_DICTIONARY);
    api.array_destroy = dtor(TYPE_ARRAY);
    api.packed_byte_array_destroy = dtor(TYPE_PACKED_BYTE_ARRAY);
    return require(api.string_copy, "variant_get_ptr_constructor") &&
           require(api.string_from_string_name, "variant_get_ptr_constructor") &&
           require(api.dictionary_new, "variant_get_ptr_constructor") &&
           require(api.dictionary_copy, "variant_get_ptr_constructor") &&
           require(api.array_new, "variant_get_ptr_constructor") &&
           require(api.array_copy, "variant_get_ptr_constructor") &&
           require(api.packed_byte_array_new, "variant_get_ptr_constructor") &&
           require(api.packed_byte_array_copy, "variant_get_ptr_constructor") &&
           require(api.string_destroy, "variant_get_ptr_destructor") &&
           require(api.string_name_destroy, "variant_get_ptr_destructor") &&
           require(api.dictionary_destroy, "variant_get_ptr_destructor") &&
           require(api.array_destroy, "variant_get_ptr_destructor") &&
           require(api.packed_byte_array_destroy, "variant_get_ptr_destructor");
}

// The containers' builtin methods called by pointer; each lookup's name is released with the
// StringName destructor found above.
bool resolve_builtin_methods() {
    // The hash stands for the method's signature: if the engine has no method with this name and
    // hash, the result is null and the require chain below refuses the load.
    api.array_push_back = builtin(TYPE_ARRAY, "push_back", HASH_ARRAY_PUSH_BACK);
    api.array_size = builtin(TYPE_ARRAY, "size", HASH_ARRAY_SIZE);
    api.array_duplicate = builtin(TYPE_ARRAY, "duplicate", HASH_ARRAY_DUPLICATE);
    api.dictionary_keys = builtin(TYPE_DICTIONARY, "keys", HASH_DICTIONARY_KEYS);
    api.dictionary_values = builtin(TYPE_DICTIONARY, "values", HASH_DICTIONARY_VALUES);
    api.dictionary_size = builtin(TYPE_DICTIONARY, "size", HASH_DICTIONARY_SIZE);
    api.string_length = builtin(TYPE_STRING, "length", HASH_STRING_LENGTH);
    api.packed_byte_array_size = builtin(TYPE_PACKED_BYTE_ARRAY, "size",
                                         HASH_PACKED_BYTE_ARRAY_SIZE);
    api.packed_byte_array_resize = builtin(TYPE_PACKED_BYTE_ARRAY, "resize",
                                           HASH_PACKED_BYTE_ARRAY_RESIZE);
    return require(api.array_push_back, "variant_get_ptr_builtin_method") &&
           require(api.array_size, "variant_get_ptr_builtin_method") &&
           require(api.array_duplicate, "variant_get_ptr_builtin_method") &&
           require(api.dictionary_keys, "variant_get_ptr_builtin_method") &&
           require(api.dictionary_values, "variant_get_ptr_builtin_method") &&
           require(api.dictionary_size, "variant_get_ptr_builtin_method") &&
           require(api.string_length, "variant_get_ptr_builtin_method") &&
           require(api.packed_byte_array_size, "variant_get_ptr_builtin_method") &&
           require(api.packed_byte_array_resize, "variant_get_ptr_builtin_method");
}

}  // namespace

bool load_api(GetProcAddressFn gpa, ClassLibraryPtr library) {
    // Clears what an earlier load left behind, including object_notification and its resolved
    // flag, so that method bind is looked up again.
    api = Api{};
    // Goes up before the lookups, so a load that fails also marks older cached handles as stale.
    ++api_generation;
    api.library = library;
    api.get_proc_address = gpa;
    // The order matters, since later steps call pointers stored by earlier ones. On false the
    // table stays partly filled and must not be used for engine calls beyond reporting.
    return accept_engine(gpa) && look_up_interface(gpa) && resolve_converters() &&
           resolve_constructors() && resolve_builtin_methods();
}

}  // namespace Zelkor::gde
