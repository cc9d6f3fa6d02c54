#pragma once
// Method tables: each script-visible method is one row (name, arguments with engine type,
// metadata and default, result kind, and a thunk onto the native call). One generic pair of
// call functions serves every row on both of the engine's call paths.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "host/gdextension/values.hpp"

namespace Zelkor::gde {

enum class ArgKind : uint8_t { Int32, Int64, Bool, String, Dictionary, PackedByteArray };
enum class ResultKind : uint8_t { None, Bool, String, Dictionary, Array, PackedByteArray };

inline constexpr size_t kMaxArgs = 5;

struct ArgDecl {
    const char* name = nullptr;
    ArgKind kind = ArgKind::Int32;
    bool has_default = false;
    int64_t default_int = 0;  // the only defaults in our tables are ints
};

// One decoded argument. `opaque` points at an engine String, Dictionary or PackedByteArray
// valid for the call.
struct Arg {
    int64_t i = 0;
    bool b = false;
    const void* opaque = nullptr;
    int32_t i32() const { return static_cast<int32_t>(i); }
};

struct Result {
    bool b = false;
    std::optional<String> string;
    std::optional<Dictionary> dictionary;
    std::optional<Array> array;
    std::optional<PackedByteArray> bytes;
};

using Thunk = void (*)(void* instance, const Arg* args, Result& result);

struct MethodDecl {
    const char* name = nullptr;
    ArgDecl args[kMaxArgs]{};
    size_t arg_count = 0;
    ResultKind result = ResultKind::None;
    Thunk thunk = nullptr;
};

// A property only the engine sees (usage STORAGE alone): it reads it before a reload of the
// library and writes it back into the recreated instance. `save` fills result.bytes;
// `restore` gets an engine PackedByteArray (empty when the value was not one) and says
// whether the instance took it.
struct StoredProperty {
    const char* name = nullptr;  // under kMaxPropertyName bytes
    Thunk save = nullptr;
    bool (*restore)(void* instance, const void* bytes) = nullptr;
};
inline constexpr size_t kMaxPropertyName = 64;

// The engine's property callbacks carry no class data, so a class's set comes from a template.
struct PropertyCallbacks {
    ClassSetFn set = nullptr;
    ClassGetFn get = nullptr;
    ClassGetPropertyListFn list = nullptr;
    ClassFreePropertyList2Fn free_list = nullptr;
};

struct ClassDecl {
    const char* name = nullptr;
    const MethodDecl* methods = nullptr;
    size_t method_count = 0;
    CreateInstance3Fn create = nullptr;
    FreeInstanceFn free = nullptr;
    RecreateInstanceFn recreate = nullptr;
    PropertyCallbacks properties{};
};

Bool stored_set(const StoredProperty& p, ClassInstancePtr instance, const void* name,
                ConstVariantPtr value) noexcept;
Bool stored_get(const StoredProperty& p, ClassInstancePtr instance, const void* name,
                VariantPtr r_ret) noexcept;
const PropertyInfo* stored_list(const StoredProperty& p, ClassInstancePtr instance,
                                uint32_t* r_count) noexcept;
void stored_free_list(ClassInstancePtr instance, const PropertyInfo* list, uint32_t count) noexcept;

template <const StoredProperty& P>
constexpr PropertyCallbacks stored_property_callbacks() {
    return {
        [](ClassInstancePtr i, const void* n, ConstVariantPtr v) noexcept { return stored_set(P, i, n, v); },
        [](ClassInstancePtr i, const void* n, VariantPtr r) noexcept { return stored_get(P, i, n, r); },
        [](ClassInstancePtr i, uint32_t* c) noexcept { return stored_list(P, i, c); },
        &stored_free_list,
    };
}

// Registers the class derived from RefCounted, then its methods in table order. `registered`
// turns true as soon as the engine holds the class, so a failure further on can still undo it.
void register_class(const ClassDecl& decl, bool& registered);
// Takes the class out of the engine's class database.
void unregister_class(const ClassDecl& decl);

// Builds the engine object for a new instance of one of our classes and attaches `instance`.
ObjectPtr attach_new_object(const char* class_name, void* instance, Bool notify_postinitialize);
// Ties `instance` to an object that outlived its old one (a reload cleared the binding; the
// engine attaches the instance itself).
void bind_instance(ObjectPtr object, void* instance);

// The create and free callbacks for a class whose instance data is a T. No exception reaches
// the engine: when the instance cannot be built, the engine gets no object.
template <class T>
ObjectPtr create_instance(const char* class_name, Bool notify_postinitialize) noexcept {
    try {
        auto instance = std::make_unique<T>();
        ObjectPtr obj = attach_new_object(class_name, instance.get(), notify_postinitialize);
        if (obj != nullptr) instance.release();
        return obj;
    } catch (...) {
        return nullptr;
    }
}

// After a reload, a fresh T for an object whose instance the engine freed before the library
// went: null when it cannot be built.
template <class T>
ClassInstancePtr recreate_instance(ObjectPtr object) noexcept {
    try {
        auto instance = std::make_unique<T>();
        bind_instance(object, instance.get());
        return instance.release();
    } catch (...) {
        return nullptr;
    }
}

template <class T>
void free_instance(ClassInstancePtr instance) noexcept {
    try {
        delete static_cast<T*>(instance);
    } catch (...) {
    }
}

}  // namespace Zelkor::gde
