/*
 * Connects C++ classes described by static declarations to the engine's class registry, and
 * translates calls between the two. register_class hands over the class callbacks and then its
 * methods, each with its MethodDecl as userdata; the engine later comes back through call_func
 * with Variants or ptrcall_func with raw values. Both turn the arguments into an Arg array, run
 * the declaration's thunk and convert the Result to the declared kind. A separate group of
 * functions presents an instance's saved state as one PackedByteArray property. It all goes
 * through the global api table, so load_api must have succeeded first.
 */
#include "host/gdextension/binder.hpp"

#include <cstring>
#include <new>
#include <type_traits>

#include "data/value.hpp"

namespace Zelkor::gde {

namespace {

// Both integer widths map to the engine's single integer type; metadata() carries the difference.
// The return after the switch covers a value outside the enumerators.
int32_t engine_type(ArgKind k) {
    switch (k) {
        case ArgKind::Int32:
        case ArgKind::Int64: return TYPE_INT;
        case ArgKind::Bool: return TYPE_BOOL;
        case ArgKind::String: return TYPE_STRING;
        case ArgKind::Dictionary: return TYPE_DICTIONARY;
        case ArgKind::PackedByteArray: return TYPE_PACKED_BYTE_ARRAY;
    }
    return TYPE_NIL;
}

int32_t engine_type(ResultKind k) {
    switch (k) {
        case ResultKind::None: return TYPE_NIL;
        case ResultKind::Bool: return TYPE_BOOL;
        case ResultKind::String: return TYPE_STRING;
        case ResultKind::Dictionary: return TYPE_DICTIONARY;
        case ResultKind::Array: return TYPE_ARRAY;
        case ResultKind::PackedByteArray: return TYPE_PACKED_BYTE_ARRAY;
    }
    return TYPE_NIL;
}

int32_t metadata(ArgKind k) {
    switch (k) {
        case ArgKind::Int32: return METADATA_INT_IS_INT32;
        case ArgKind::Int64: return METADATA_INT_IS_INT64;
        default: return METADATA_NONE;
    }
}

// Counts back over the trailing arguments that have defaults and stops at the first without one.
// For (x, y = 1, z = 2) n goes 3, 2, 1, so one argument is required; a default placed before a
// required argument does not lower the count.
size_t required_count(const MethodDecl& m) {
    size_t n = m.arg_count;
    while (n > 0 && m.args[n - 1].has_default) --n;
    return n;
}

// The engine's converters take a non-const source pointer, although they are used here just to
// read it.
VariantPtr mut(ConstVariantPtr v) { return const_cast<void*>(v); }

// `type` must be the Variant's actual type, because it selects the converter. Floats and bools can
// get here since run_variant_call accepts strict conversions as well as exact matches.
int64_t read_int(ConstVariantPtr v, int32_t type) {
    if (type == TYPE_FLOAT) {
        double d = 0.0;
        api.to_float(&d, mut(v));
        return float_to_int(d);
    }
    if (type == TYPE_BOOL) {
        Bool b = 0;
        api.to_bool(&b, mut(v));
        return b != 0 ? 1 : 0;
    }
    int64_t i = 0;
    api.to_int(&i, mut(v));
    return i;
}

// Any nonzero number counts as true, so 0.5 gives true; going through an integer first would have
// made it 0.
bool read_bool(ConstVariantPtr v, int32_t type) {
    if (type == TYPE_INT) {
        int64_t i = 0;
        api.to_int(&i, mut(v));
        return i != 0;
    }
    if (type == TYPE_FLOAT) {
        double d = 0.0;
        api.to_float(&d, mut(v));
        return d != 0.0;
    }
    Bool b = 0;
    api.to_bool(&b, mut(v));
    return b != 0;
}

// Uninit leaves the storage unconstructed for the conversion to build the value in place, and the
// optional then owns it and releases it.
void read_string(ConstVariantPtr v, int32_t type, std::optional<String>& out) {
    out.emplace(Uninit{});
    string_from_variant(*out, v, type);
}

void read_dictionary(ConstVariantPtr v, int32_t type, std::optional<Dictionary>& out) {
    if (type == TYPE_DICTIONARY) {
        out.emplace(Uninit{});
        api.to_dictionary(out->ptr(), mut(v));
    } else {
        // A value of another type becomes an empty Dictionary, so the caller can take its pointer
        // in either case.
        out.emplace();
    }
}

// Only a PackedByteArray is read as one: another type the engine would convert (an Array)
// arrives empty, and the method refuses it.
void read_bytes(ConstVariantPtr v, int32_t type, std::optional<PackedByteArray>& out) {
    if (type == TYPE_PACKED_BYTE_ARRAY) {
        out.emplace(Uninit{});
        api.to_packed_byte_array(out->ptr(), mut(v));
    } else {
        out.emplace();
    }
}

// `expected` depends on the error: the declared argument count for a wrong count, the engine type
// for a wrong type. The caller may pass no error struct, and then the failure shows just in the
// missing result.
void fail(CallError* e, int32_t error, int32_t argument, int32_t expected) {
    if (e == nullptr) return;
    e->error = error;
    e->argument = argument;
    e->expected = expected;
}

// Decodes the arguments and runs the method; false when the call itself was wrong (reported
// through r_error, nothing run).
bool run_variant_call(const MethodDecl& m, ClassInstancePtr instance, const ConstVariantPtr* args,
                      Int argc, CallError* r_error, Result& r) {
    // This check bounds argc by arg_count, which in turn must not exceed kMaxArgs, as the fixed
    // arrays below are indexed by both.
    const auto declared = static_cast<int32_t>(m.arg_count);
    if (argc > declared) {
        fail(r_error, CALL_ERROR_TOO_MANY_ARGUMENTS, 0, declared);
        return false;
    }
    if (argc < static_cast<Int>(required_count(m))) {
        fail(r_error, CALL_ERROR_TOO_FEW_ARGUMENTS, 0, declared);
        return false;
    }
    if (instance == nullptr) {
        fail(r_error, CALL_ERROR_INSTANCE_IS_NULL, 0, 0);
        return false;
    }

    // Every argument is checked before anything is converted or called.
    int32_t types[kMaxArgs] = {};
    for (Int i = 0; i < argc; ++i) {
        const int32_t want = engine_type(m.args[i].kind);
        types[i] = api.variant_get_type(args[i]);
        if (types[i] != want && !api.variant_can_convert_strict(types[i], want)) {
            fail(r_error, CALL_ERROR_INVALID_ARGUMENT, static_cast<int32_t>(i), want);
            return false;
        }
    }

    // These arrays own the converted values while `a` holds pointers into them, so they have to
    // stay in scope until the thunk has returned.
    Arg a[kMaxArgs];
    std::optional<String> strings[kMaxArgs];
    std::optional<Dictionary> dicts[kMaxArgs];
    std::optional<PackedByteArray> bytes[kMaxArgs];
    for (size_t i = 0; i < m.arg_count; ++i) {
        const ArgDecl& decl = m.args[i];
        if (static_cast<Int>(i) >= argc) {
            // An omitted argument takes its default as an integer, the same default_int that
            // register_method gives the engine.
            a[i].i = decl.default_int;
            continue;
        }
        switch (decl.kind) {
            case ArgKind::Int32:
            case ArgKind::Int64: a[i].i = read_int(args[i], types[i]); break;
            case ArgKind::Bool: a[i].b = read_bool(args[i], types[i]); break;
            case ArgKind::String:
                read_string(args[i], types[i], strings[i]);
                a[i].opaque = strings[i]->ptr();
                break;
            case ArgKind::Dictionary:
                read_dictionary(args[i], types[i], dicts[i]);
                a[i].opaque = dicts[i]->ptr();
                break;
            case ArgKind::PackedByteArray:
                read_bytes(args[i], types[i], bytes[i]);
                a[i].opaque = bytes[i]->ptr();
                break;
        }
    }
    m.thunk(instance, a, r);
    return true;
}

// What a method whose call failed gives back: false, or an empty String, Dictionary, Array or
// PackedByteArray.
void make_empty(Result& r) {
    // Drops whatever the thunk stored before it threw, so a half-made result is not returned.
    r.b = false;
    r.string.reset();
    r.dictionary.reset();
    r.array.reset();
    r.bytes.reset();
}

// No C++ exception may reach the engine: a method that throws (an allocation that failed)
// returns its empty result. The classes' thunks keep the instance as it was in that case.
void call_func(void* userdata, ClassInstancePtr instance, const ConstVariantPtr* args,
               Int argc, VariantPtr r_return, CallError* r_error) noexcept {
    // The userdata is the pointer set in register_method, so the declaration must stay alive for
    // as long as the class is registered.
    const MethodDecl& m = *static_cast<const MethodDecl*>(userdata);
    Result r;
    try {
        // After a rejected call r_return is left as the engine passed it.
        if (!run_variant_call(m, instance, args, argc, r_error, r)) return;
    } catch (...) {
        make_empty(r);
    }
    if (r_return == nullptr) return;
    // The engine hands in a nil Variant: constructing over it releases nothing. From here on
    // only the engine is called, which does not throw.
    switch (m.result) {
        case ResultKind::None: break;
        case ResultKind::Bool: {
            Bool b = r.b ? 1 : 0;
            api.from_bool(r_return, &b);
            break;
        }
        case ResultKind::String:
            // The declared kind decides what is returned, so a thunk that left its result unset
            // yields an empty value. The String, Dictionary, Array and PackedByteArray cases all
            // do this.
            if (!r.string) r.string.emplace();
            api.from_string(r_return, r.string->ptr());
            break;
        case ResultKind::Dictionary:
            if (!r.dictionary) r.dictionary.emplace();
            api.from_dictionary(r_return, r.dictionary->ptr());
            break;
        case ResultKind::Array:
            if (!r.array) r.array.emplace();
            api.from_array(r_return, r.array->ptr());
            break;
        case ResultKind::PackedByteArray:
            if (!r.bytes) r.bytes.emplace();
            api.from_packed_byte_array(r_return, r.bytes->ptr());
            break;
    }
}

// r_ret holds a constructed value of the result type: replace it.
template <class T>
void assign_opaque(TypePtr r_ret, std::optional<T>& value, PtrDestructor destroy, PtrConstructor copy) {
    // Filled before r_ret is destroyed, so the copy has a source. The copy constructor builds over
    // the destroyed storage, and `value` keeps its own handle until the Result goes out of scope.
    if (!value) value.emplace();
    destroy(r_ret);
    const ConstTypePtr args[1] = {value->ptr()};
    copy(r_ret, args);
}

// The typed path: the engine has already matched the argument types, so nothing is counted,
// checked or converted. With a null instance it returns before touching r_ret, which keeps its old
// value.
void ptrcall_func(void* userdata, ClassInstancePtr instance, const ConstTypePtr* args,
                  TypePtr r_ret) noexcept {
    const MethodDecl& m = *static_cast<const MethodDecl*>(userdata);
    if (instance == nullptr) return;
    Result r;
    try {
        Arg a[kMaxArgs];
        for (size_t i = 0; i < m.arg_count; ++i) {
            switch (m.args[i].kind) {
                case ArgKind::Int32:
                // A pointer call passes every integer as 64 bits, so an Int32 argument is read at
                // that width too.
                case ArgKind::Int64: a[i].i = *static_cast<const int64_t*>(args[i]); break;
                case ArgKind::Bool: a[i].b = *static_cast<const uint8_t*>(args[i]) != 0; break;
                case ArgKind::String:
                case ArgKind::Dictionary:
                // Borrowed from the engine without a copy, unlike in run_variant_call, so the
                // pointer is good for the duration of the call.
                case ArgKind::PackedByteArray: a[i].opaque = args[i]; break;
            }
        }
        m.thunk(instance, a, r);
    } catch (...) {
        make_empty(r);
    }
    if (r_ret == nullptr) return;
    switch (m.result) {
        case ResultKind::None: break;
        case ResultKind::Bool: *static_cast<uint8_t*>(r_ret) = r.b ? 1 : 0; break;
        case ResultKind::String:
            assign_opaque(r_ret, r.string, api.string_destroy, api.string_copy);
            break;
        case ResultKind::Dictionary:
            assign_opaque(r_ret, r.dictionary, api.dictionary_destroy, api.dictionary_copy);
            break;
        case ResultKind::Array:
            assign_opaque(r_ret, r.array, api.array_destroy, api.array_copy);
            break;
        case ResultKind::PackedByteArray:
            assign_opaque(r_ret, r.bytes, api.packed_byte_array_destroy, api.packed_byte_array_copy);
            break;
    }
}

// Whether the engine's StringName reads `name`, without allocating.
bool is_named(const void* string_name, const char* name) {
    if (string_name == nullptr) return false;
    String text{Uninit{}};
    const ConstTypePtr from[1] = {string_name};
    api.string_from_string_name(text.ptr(), from);
    const size_t want = std::strlen(name);
    // Comparing lengths first rejects most names cheaply and bounds the copy. Against "state" (5
    // bytes), "states" has 6 and fails here. `name` itself must fit in kMaxPropertyName bytes.
    if (utf8_length(text.ptr()) != want) return false;
    char got[kMaxPropertyName];
    utf8_copy(text.ptr(), got, want);
    // `got` holds exactly `want` bytes and is not relied on to end in a null, hence memcmp rather
    // than a string compare.
    return std::memcmp(got, name, want) == 0;
}

// The one entry of a property list, alive until the engine gives the list back.
struct ListedProperty {
    // Must stay the first member: stored_free_list turns a pointer to it back into the whole
    // entry. It also points into the members below, so an entry must not be copied or moved.
    PropertyInfo info{};
    StringName name;
    StringName empty{""};
    String hint;
    explicit ListedProperty(const char* n) : name(n) {
        info = PropertyInfo{TYPE_PACKED_BYTE_ARRAY, name.ptr(), empty.ptr(), PROPERTY_HINT_NONE,
                            hint.ptr(), PROPERTY_USAGE_STORAGE};
    }
};

// Standard layout is what makes the address of the first member equal that of the object. The
// assertion does not check that `info` is still first.
static_assert(std::is_standard_layout_v<ListedProperty>);

// Answers null for any virtual asked about, meaning that the class does not implement it.
GenericFn no_virtual(void*, const void*, uint32_t) { return nullptr; }

// The binding is the instance pointer that bind_instance sets directly, so there is nothing to
// create, and free leaves the instance alone because the binding does not own it. Returning 1 from
// the reference callback lets the reference count alone decide when the object dies.
void* binding_create(void*, void*) { return nullptr; }
void binding_free(void*, void*, void*) {}
Bool binding_reference(void*, void*, Bool) { return 1; }
const InstanceBindingCallbacks kBindingCallbacks = {&binding_create, &binding_free,
                                                    &binding_reference};

// The class must already be registered under class_name. The info structs point at locals of this
// function, which all live until the registration call at the end returns; `m` is the exception,
// kept by the engine as userdata.
void register_method(const StringName& class_name, const MethodDecl& m) {
    StringName name(m.name);
    StringName empty("");
    String empty_hint;
    PropertyInfo result_info{engine_type(m.result), empty.ptr(), empty.ptr(), PROPERTY_HINT_NONE,
                             empty_hint.ptr(), PROPERTY_USAGE_DEFAULT};

    // Optionals leave unused slots without an engine handle to make and release.
    std::optional<StringName> arg_names[kMaxArgs];
    PropertyInfo arg_info[kMaxArgs] = {};
    int32_t arg_meta[kMaxArgs] = {};
    std::optional<Variant> defaults[kMaxArgs];
    VariantPtr default_ptrs[kMaxArgs] = {};
    uint32_t default_count = 0;
    for (size_t i = 0; i < m.arg_count; ++i) {
        const ArgDecl& a = m.args[i];
        arg_names[i].emplace(a.name);
        arg_info[i] = PropertyInfo{engine_type(a.kind), arg_names[i]->ptr(), empty.ptr(),
                                   PROPERTY_HINT_NONE, empty_hint.ptr(), PROPERTY_USAGE_DEFAULT};
        arg_meta[i] = metadata(a.kind);
        if (a.has_default) {
            // Defaults are packed from index 0, and the engine matches them to the last arguments.
            // With three arguments and defaults on the last two, slots 0 and 1 belong to arguments
            // 1 and 2, so defaults have to be trailing.
            defaults[default_count].emplace(a.default_int);
            default_ptrs[default_count] = defaults[default_count]->ptr();
            ++default_count;
        }
    }

    ClassMethodInfo info{};
    info.name = name.ptr();
    info.method_userdata = const_cast<MethodDecl*>(&m);
    info.call_func = &call_func;
    info.ptrcall_func = &ptrcall_func;
    info.method_flags = METHOD_FLAGS_DEFAULT;
    info.has_return_value = m.result != ResultKind::None ? 1 : 0;
    info.return_value_info = m.result != ResultKind::None ? &result_info : nullptr;
    info.return_value_metadata = METADATA_NONE;
    info.argument_count = static_cast<uint32_t>(m.arg_count);
    info.arguments_info = m.arg_count > 0 ? arg_info : nullptr;
    info.arguments_metadata = m.arg_count > 0 ? arg_meta : nullptr;
    info.default_argument_count = default_count;
    info.default_arguments = default_count > 0 ? default_ptrs : nullptr;
    api.classdb_register_extension_class_method(api.library, class_name.ptr(), &info);
}

}  // namespace

// Returns 0 for any name but p.name, which tells the engine that the property was not handled
// here. A value that is not a PackedByteArray reaches `restore` as an empty one.
Bool stored_set(const StoredProperty& p, ClassInstancePtr instance, const void* name,
                ConstVariantPtr value) noexcept {
    if (instance == nullptr || value == nullptr || !is_named(name, p.name)) return 0;
    try {
        std::optional<PackedByteArray> bytes;
        read_bytes(value, api.variant_get_type(value), bytes);
        return p.restore(instance, bytes->ptr()) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

Bool stored_get(const StoredProperty& p, ClassInstancePtr instance, const void* name,
                VariantPtr r_ret) noexcept {
    if (instance == nullptr || r_ret == nullptr || !is_named(name, p.name)) return 0;
    Result r;
    try {
        // `save` takes a thunk's parameters; it has no arguments, hence the null.
        p.save(instance, nullptr, r);
    } catch (...) {
        return 0;
    }
    // A state that could not be written is no state: the engine then keeps nothing.
    if (!r.bytes || r.bytes->size() == 0) return 0;
    // The engine hands in a nil Variant, as for a call's result.
    api.from_packed_byte_array(r_ret, r.bytes->ptr());
    return 1;
}

const PropertyInfo* stored_list(const StoredProperty& p, ClassInstancePtr instance,
                                uint32_t* r_count) noexcept {
    // Zeroed before the other checks, so the failure paths below report an empty list.
    if (r_count != nullptr) *r_count = 0;
    if (instance == nullptr || r_count == nullptr) return nullptr;
    auto* listed = new (std::nothrow) ListedProperty(p.name);
    if (listed == nullptr) return nullptr;
    *r_count = 1;
    // Ownership goes to the engine with this pointer and comes back through stored_free_list.
    return &listed->info;
}

void stored_free_list(ClassInstancePtr, const PropertyInfo* list, uint32_t) noexcept {
    if (list == nullptr) return;
    // `info` is the first member, so the list's address is the entry's.
    delete reinterpret_cast<const ListedProperty*>(list);
}

// `decl` and its method table must outlive the registration, because the engine keeps pointers to
// them as userdata.
void register_class(const ClassDecl& decl, bool& registered) {
    StringName name(decl.name);
    StringName parent("RefCounted");
    ClassCreationInfo6 info{};
    info.is_virtual = 0;
    info.is_abstract = 0;
    info.is_exposed = 1;
    info.is_runtime = 0;
    info.create_instance_func = decl.create;
    info.free_instance_func = decl.free;
    info.recreate_instance_func = decl.recreate;
    info.set_func = reinterpret_cast<GenericFn>(decl.properties.set);
    info.get_func = reinterpret_cast<GenericFn>(decl.properties.get);
    info.get_property_list_func = reinterpret_cast<GenericFn>(decl.properties.list);
    info.free_property_list_func = reinterpret_cast<GenericFn>(decl.properties.free_list);
    info.get_virtual_func = &no_virtual;
    info.class_userdata = const_cast<ClassDecl*>(&decl);
    api.classdb_register_extension_class6(api.library, name.ptr(), parent.ptr(), &info);
    // Set between the class and its methods, so the caller knows there is a class to unregister as
    // soon as one exists. It is not cleared here.
    registered = true;
    for (size_t i = 0; i < decl.method_count; ++i) register_method(name, decl.methods[i]);
}

// Finds the class by the same name and library pointer that register_class used.
void unregister_class(const ClassDecl& decl) {
    StringName name(decl.name);
    api.classdb_unregister_extension_class(api.library, name.ptr());
}

// Builds the engine's half of an object and ties it to `instance`. class_name must be a registered
// class. On null nothing has been attached, so the instance still belongs to the caller.
ObjectPtr attach_new_object(const char* class_name, void* instance, Bool notify_postinitialize) {
    ObjectPtr obj = nullptr;
    {
        StringName base("RefCounted");
        obj = api.classdb_construct_object3(base.ptr());
    }
    if (obj == nullptr) return nullptr;
    {
        StringName name(class_name);
        api.object_set_instance(obj, name.ptr(), instance);
    }
    // The instance and its binding are both in place before the notification below, which may call
    // into the object.
    bind_instance(obj, instance);
    if (notify_postinitialize) {
        if (!api.object_notification_resolved) {
            StringName cls("Object");
            StringName method("notification");
            api.object_notification =
                api.classdb_get_method_bind(cls.ptr(), method.ptr(), HASH_OBJECT_NOTIFICATION);
            // Set even when the lookup gave null, so it is tried once per load and the
            // notification is skipped from then on.
            api.object_notification_resolved = true;
        }
        if (api.object_notification != nullptr) {
            int64_t what = NOTIFICATION_POSTINITIALIZE;
            Bool reversed = 0;
            // Pointer-call encoding: a 64-bit integer and a one-byte bool, passed by address. The
            // null at the end of the call says there is no return value.
            const ConstTypePtr args[2] = {&what, &reversed};
            api.object_method_bind_ptrcall(api.object_notification, obj, args, nullptr);
        }
    }
    return obj;
}

// The library pointer is the key under which the engine stores the binding, so a later lookup has
// to use the same one.
void bind_instance(ObjectPtr object, void* instance) {
    api.object_set_instance_binding(object, api.library, instance, &kBindingCallbacks);
}

}  // namespace Zelkor::gde
