/*
 * Describes the engine's C boundary as plain types, constants and function pointer signatures, so
 * that the library can talk to it without the engine's own headers. Control comes in through an
 * InitializationFunction, which receives a GetProcAddressFn and fills in an Initialization. The
 * lookup hands back each interface function as an InterfaceFunctionPtr, to be cast to the matching
 * signature type. Classes are offered through ClassCreationInfo6 and ClassMethodInfo, while calls
 * the other way go through pointers fetched by type or class, name and hash. The numbers, integer
 * widths and field order are the engine's and can't be changed on this side alone.
 */
#pragma once
// Our own declarations of the engine's extension C interface: only what this library uses.
// Layouts are x86-64 (identical on Windows and Linux); every record is checked below so a
// wrong field order fails the build rather than the engine.
#include <cstddef>
#include <cstdint>

namespace Zelkor::gde {

using Bool = uint8_t;
using Int = int64_t;
using ObjectPtr = void*;
using MethodBindPtr = void*;
using ClassLibraryPtr = void*;
using ClassInstancePtr = void*;
using VariantPtr = void*;
using ConstVariantPtr = const void*;
using TypePtr = void*;
using ConstTypePtr = const void*;

// Interface enums cross as 4-byte ints.
enum VariantType : int32_t {
    // These are the engine's own type tags, the ones VariantGetTypeFn returns and the constructor
    // and destructor lookups take, so they must not be renumbered.
    TYPE_NIL = 0,
    TYPE_BOOL = 1,
    TYPE_INT = 2,
    TYPE_FLOAT = 3,
    TYPE_STRING = 4,
    // The jump from 4 to 21 passes over types not declared here. A type added later takes the
    // engine's number, not the next free one.
    TYPE_STRING_NAME = 21,
    TYPE_OBJECT = 24,
    TYPE_DICTIONARY = 27,
    TYPE_ARRAY = 28,
    TYPE_PACKED_BYTE_ARRAY = 29,
    // One past the last tag: a table indexed by type needs 39 slots, for 0 to 38.
    TYPE_VARIANT_MAX = 39,
};

// The level reaches InitializeFn as a bare int32_t. The engine starts levels in rising order and
// shuts them down in falling order, calling the same function for several of them, so a callback
// has to test which level it was given.
enum InitializationLevel : int32_t {
    INIT_CORE = 0,
    INIT_SERVERS = 1,
    INIT_SCENE = 2,
    INIT_EDITOR = 3,
};

// Stored in CallError::error, which is a plain int32_t so that the record's layout doesn't depend
// on the enum.
enum CallErrorType : int32_t {
    CALL_OK = 0,
    CALL_ERROR_INVALID_METHOD = 1,
    CALL_ERROR_INVALID_ARGUMENT = 2,
    CALL_ERROR_TOO_MANY_ARGUMENTS = 3,
    CALL_ERROR_TOO_FEW_ARGUMENTS = 4,
    CALL_ERROR_INSTANCE_IS_NULL = 5,
    CALL_ERROR_METHOD_NOT_CONST = 6,
};

// Each flag is one bit, so flags combine with |: a static const method is 4 | 32 = 36. The fixed
// uint32_t base lets that result go into ClassMethodInfo::method_flags without a cast.
enum MethodFlags : uint32_t {
    METHOD_FLAG_NORMAL = 1,
    METHOD_FLAG_EDITOR = 2,
    METHOD_FLAG_CONST = 4,
    METHOD_FLAG_VIRTUAL = 8,
    METHOD_FLAG_VARARG = 16,
    METHOD_FLAG_STATIC = 32,
    // The same bit as METHOD_FLAG_NORMAL, so adding METHOD_FLAG_CONST gives 1 | 4 = 5.
    METHOD_FLAGS_DEFAULT = METHOD_FLAG_NORMAL,
};

// The type tag says only TYPE_INT or TYPE_FLOAT; this adds the width and sign of the C++ type
// behind it. The skipped numbers belong to other widths.
enum ArgumentMetadata : int32_t {
    METADATA_NONE = 0,
    METADATA_INT_IS_INT32 = 3,
    METADATA_INT_IS_INT64 = 4,
    METADATA_INT_IS_UINT64 = 8,
    METADATA_REAL_IS_DOUBLE = 10,
};

inline constexpr uint32_t PROPERTY_HINT_NONE = 0;
inline constexpr uint32_t PROPERTY_USAGE_STORAGE = 2;
inline constexpr uint32_t PROPERTY_USAGE_EDITOR = 4;
// The storage and editor bits together, 2 | 4 = 6.
inline constexpr uint32_t PROPERTY_USAGE_DEFAULT = 6;

// Constructor indexes for variant_get_ptr_constructor.
inline constexpr int32_t CTOR_DEFAULT = 0;
// Takes one argument, a pointer to a value of the same type as the one being built.
inline constexpr int32_t CTOR_COPY = 1;
// Constructor indexes are counted per type, so 2 has this meaning only together with TYPE_STRING.
inline constexpr int32_t CTOR_STRING_FROM_STRING_NAME = 2;

// Opaque sizes of the engine's values (64-bit build, single-precision reals).
inline constexpr size_t kVariantSize = 24;
// The value is a single pointer to shared, reference-counted data. Copying these 8 bytes by hand
// takes no reference, so copies go through CTOR_COPY and each constructed value through its type's
// PtrDestructor.
inline constexpr size_t kStringSize = 8;
inline constexpr size_t kStringNameSize = 8;
inline constexpr size_t kDictionarySize = 8;
inline constexpr size_t kArraySize = 8;
// Two words, unlike the one-word handles above: a buffer sized for a String or an Array is too
// small for it.
inline constexpr size_t kPackedByteArraySize = 16;

// What the other two fields mean depends on error. For an invalid argument, argument is its index
// and expected the wanted VariantType; for too many or too few arguments, expected is the count.
struct CallError {
    int32_t error;
    int32_t argument;
    int32_t expected;
};

using InterfaceFunctionPtr = void (*)();
using GetProcAddressFn = InterfaceFunctionPtr (*)(const char* name);

using InitializeFn = void (*)(void* userdata, int32_t level);
// Filled in by the entry function. The engine keeps userdata and passes it back as the first
// argument of both callbacks. Four bytes of padding follow the level, which puts userdata at 8.
struct Initialization {
    int32_t minimum_initialization_level;
    void* userdata;
    InitializeFn initialize;
    InitializeFn deinitialize;
};

// The exported entry's signature.
using InitializationFunction = Bool (*)(GetProcAddressFn get_proc_address, ClassLibraryPtr library,
                                        Initialization* r_initialization);

// The caller provides the storage and GetGodotVersion2Fn fills it. The four 32-bit numbers take
// exactly 16 bytes, so the pointers follow with no gap.
struct GodotVersion2 {
    uint32_t major;
    uint32_t minor;
    uint32_t patch;
    uint32_t hex;
    const char* status;
    const char* build;
    const char* hash;
    uint64_t timestamp;
    const char* string;
};

// The name and hint pointers lead to constructed engine values, not to C strings, and these must
// outlive the call that reads them; in a list returned by ClassGetPropertyListFn, they must last
// until ClassFreePropertyList2Fn gets the list back.
struct PropertyInfo {
    int32_t type;
    void* name;        // StringName*
    void* class_name;  // StringName*
    uint32_t hint;
    void* hint_string;  // String*
    uint32_t usage;
};

using ClassMethodCallFn = void (*)(void* method_userdata, ClassInstancePtr instance,
                                   const ConstVariantPtr* args, Int argument_count,
                                   VariantPtr r_return, CallError* r_error);
using ClassMethodPtrCallFn = void (*)(void* method_userdata, ClassInstancePtr instance,
                                      const ConstTypePtr* args, TypePtr r_ret);

// One method with two ways in. call_func takes Variants, an argument count and an error to report
// through; ptrcall_func takes pointers to already typed values and has neither count nor error, so
// both must lead to the same behaviour.
struct ClassMethodInfo {
    void* name;  // StringName*
    void* method_userdata;
    ClassMethodCallFn call_func;
    ClassMethodPtrCallFn ptrcall_func;
    uint32_t method_flags;
    Bool has_return_value;
    PropertyInfo* return_value_info;
    int32_t return_value_metadata;
    uint32_t argument_count;
    // An array of argument_count records, parallel to arguments_metadata: entry k of both
    // describes argument k.
    PropertyInfo* arguments_info;
    int32_t* arguments_metadata;
    // Defaults belong to the last arguments: with 3 arguments and 1 default, only the third may be
    // omitted.
    uint32_t default_argument_count;
    VariantPtr* default_arguments;
};

struct InstanceBindingCallbacks {
    void* (*create_callback)(void* token, void* instance);
    void (*free_callback)(void* token, void* instance, void* binding);
    Bool (*reference_callback)(void* token, void* binding, Bool reference);
};

using GenericFn = void (*)();
using CreateInstance3Fn = ObjectPtr (*)(void* class_userdata, Bool notify_postinitialize);
using FreeInstanceFn = void (*)(void* class_userdata, ClassInstancePtr instance);
// A reload: the engine freed the instance while its object lived on; this gives the object a
// new one.
using RecreateInstanceFn = ClassInstancePtr (*)(void* class_userdata, ObjectPtr object);
using GetVirtual2Fn = GenericFn (*)(void* class_userdata, const void* name, uint32_t hash);
// An object's own properties, asked of the instance; `name` is a StringName*.
using ClassSetFn = Bool (*)(ClassInstancePtr instance, const void* name, ConstVariantPtr value);
using ClassGetFn = Bool (*)(ClassInstancePtr instance, const void* name, VariantPtr r_ret);
using ClassGetPropertyListFn = const PropertyInfo* (*)(ClassInstancePtr instance, uint32_t* r_count);
using ClassFreePropertyList2Fn = void (*)(ClassInstancePtr instance, const PropertyInfo* list,
                                          uint32_t count);

// Hooks typed GenericFn carry no signature of their own. A function is cast when stored, and must
// really have the signature the engine calls, such as ClassSetFn for set_func.
struct ClassCreationInfo6 {
    Bool is_virtual;
    Bool is_abstract;
    Bool is_exposed;
    Bool is_runtime;
    const void* icon_path;
    GenericFn set_func;
    GenericFn get_func;
    // Works as a pair with free_property_list_func, which receives the list and its count once the
    // engine has read them.
    GenericFn get_property_list_func;
    GenericFn free_property_list_func;
    GenericFn property_can_revert_func;
    GenericFn property_get_revert_func;
    GenericFn validate_property_func;
    GenericFn notification_func;
    GenericFn to_string_func;
    GenericFn reference_func;
    GenericFn unreference_func;
    CreateInstance3Fn create_instance_func;
    FreeInstanceFn free_instance_func;
    RecreateInstanceFn recreate_instance_func;
    GetVirtual2Fn get_virtual_func;
    GenericFn get_virtual_call_data_func;
    GenericFn call_virtual_with_data_func;
    // Handed back as the first argument of the create, free, recreate and get_virtual callbacks,
    // so one function can serve several classes.
    void* class_userdata;
};

// ---- Signatures of the looked-up interface functions.
using PrintErrorFn = void (*)(const char* description, const char* function, const char* file,
                              int32_t line, Bool editor_notify);
using GetGodotVersion2Fn = void (*)(GodotVersion2* r_version);

using VariantNewNilFn = void (*)(VariantPtr r_dest);
using VariantNewCopyFn = void (*)(VariantPtr r_dest, ConstVariantPtr src);
using VariantDestroyFn = void (*)(VariantPtr self);
using VariantGetTypeFn = int32_t (*)(ConstVariantPtr self);
using VariantCanConvertStrictFn = Bool (*)(int32_t from, int32_t to);
using VariantFromTypeCtor = void (*)(VariantPtr r_variant, TypePtr value);
using GetVariantFromTypeCtorFn = VariantFromTypeCtor (*)(int32_t type);
using TypeFromVariantCtor = void (*)(TypePtr r_value, VariantPtr variant);
using GetVariantToTypeCtorFn = TypeFromVariantCtor (*)(int32_t type);
using PtrConstructor = void (*)(TypePtr r_base, const ConstTypePtr* args);
using VariantGetPtrConstructorFn = PtrConstructor (*)(int32_t type, int32_t index);
using PtrDestructor = void (*)(TypePtr base);
using VariantGetPtrDestructorFn = PtrDestructor (*)(int32_t type);
using PtrBuiltInMethod = void (*)(TypePtr base, const ConstTypePtr* args, TypePtr r_return,
                                  int32_t argument_count);
using VariantGetPtrBuiltinMethodFn = PtrBuiltInMethod (*)(int32_t type, const void* method,
                                                          Int hash);

using StringNewWithLatin1CharsAndLenFn = void (*)(TypePtr r_dest, const char* contents, Int size);
using StringNewWithUtf8CharsAndLen2Fn = Int (*)(TypePtr r_dest, const char* contents, Int size);
using StringToUtf8CharsFn = Int (*)(ConstTypePtr self, char* r_text, Int max_write_length);
using StringNameNewWithLatin1CharsFn = void (*)(TypePtr r_dest, const char* contents,
                                                Bool is_static);

using ArrayOperatorIndexConstFn = VariantPtr (*)(ConstTypePtr self, Int index);
using DictionaryOperatorIndexFn = VariantPtr (*)(TypePtr self, ConstVariantPtr key);
using DictionaryOperatorIndexConstFn = VariantPtr (*)(ConstTypePtr self, ConstVariantPtr key);
using PackedByteArrayOperatorIndexFn = uint8_t* (*)(TypePtr self, Int index);
using PackedByteArrayOperatorIndexConstFn = const uint8_t* (*)(ConstTypePtr self, Int index);

using ClassdbConstructObject3Fn = ObjectPtr (*)(const void* class_name);
using ClassdbGetMethodBindFn = MethodBindPtr (*)(const void* class_name, const void* method_name,
                                                 Int hash);
using ObjectMethodBindPtrcallFn = void (*)(MethodBindPtr method_bind, ObjectPtr instance,
                                           const ConstTypePtr* args, TypePtr r_ret);
using ObjectDestroyFn = void (*)(ObjectPtr object);
using ObjectSetInstanceFn = void (*)(ObjectPtr object, const void* class_name,
                                     ClassInstancePtr instance);
using ObjectSetInstanceBindingFn = void (*)(ObjectPtr object, void* token, void* binding,
                                            const InstanceBindingCallbacks* callbacks);
using ClassdbRegisterExtensionClass6Fn = void (*)(ClassLibraryPtr library, const void* class_name,
                                                  const void* parent_class_name,
                                                  const ClassCreationInfo6* info);
using ClassdbRegisterExtensionClassMethodFn = void (*)(ClassLibraryPtr library,
                                                       const void* class_name,
                                                       const ClassMethodInfo* info);
using ClassdbUnregisterExtensionClassFn = void (*)(ClassLibraryPtr library, const void* class_name);

// ---- Hashes of the builtin and class methods we call.
inline constexpr Int HASH_ARRAY_PUSH_BACK = 3316032543;
inline constexpr Int HASH_ARRAY_SIZE = 3173160232;
inline constexpr Int HASH_ARRAY_DUPLICATE = 636440122;
inline constexpr Int HASH_DICTIONARY_KEYS = 4144163970;
// A builtin method's hash is of its signature alone, and values() has keys()'s.
inline constexpr Int HASH_DICTIONARY_VALUES = 4144163970;
inline constexpr Int HASH_DICTIONARY_SIZE = 3173160232;
// Shared with the three size() hashes, as each takes nothing and returns an int. A matching hash
// therefore doesn't prove that the name or type looked up was the right one.
inline constexpr Int HASH_STRING_LENGTH = 3173160232;
inline constexpr Int HASH_PACKED_BYTE_ARRAY_SIZE = 3173160232;
// Resizing can move the bytes, so a pointer from PackedByteArrayOperatorIndexFn must be fetched
// again afterwards.
inline constexpr Int HASH_PACKED_BYTE_ARRAY_RESIZE = 848867239;

// From here on the hashes go with ClassdbGetMethodBindFn and a class name; those above go with
// VariantGetPtrBuiltinMethodFn and a type tag.
inline constexpr Int HASH_FILE_ACCESS_OPEN = 1247358404;
inline constexpr Int HASH_FILE_ACCESS_FILE_EXISTS = 2323990056;  // static
inline constexpr Int HASH_FILE_ACCESS_GET_LENGTH = 3905245786;
inline constexpr Int HASH_FILE_ACCESS_GET_BUFFER = 4131300905;
inline constexpr Int HASH_FILE_ACCESS_STORE_BUFFER = 114037665;
inline constexpr Int HASH_FILE_ACCESS_FLUSH = 3218959716;
inline constexpr Int HASH_FILE_ACCESS_GET_ERROR = 3185525595;
inline constexpr Int HASH_FILE_ACCESS_CLOSE = 3218959716;
inline constexpr Int HASH_DIR_ACCESS_MAKE_DIR_RECURSIVE_ABSOLUTE = 166001499;
inline constexpr Int HASH_DIR_ACCESS_RENAME_ABSOLUTE = 852856452;
inline constexpr Int HASH_DIR_ACCESS_REMOVE_ABSOLUTE = 166001499;
// The method returns true when the last reference is gone, and the caller then has to destroy the
// object itself.
inline constexpr Int HASH_REF_COUNTED_UNREFERENCE = 2240911060;
inline constexpr Int HASH_OBJECT_NOTIFICATION = 4023243586;

// A create callback sends this itself when its notify_postinitialize argument is set.
inline constexpr int32_t NOTIFICATION_POSTINITIALIZE = 0;
inline constexpr int32_t NOTIFICATION_EXTENSION_RELOADED = 2;

// ---- Layout checks.
static_assert(sizeof(Bool) == 1 && sizeof(Int) == 8 && sizeof(void*) == 8);
static_assert(sizeof(CallError) == 12);
static_assert(offsetof(CallError, argument) == 4 && offsetof(CallError, expected) == 8);
static_assert(sizeof(Initialization) == 32);
static_assert(offsetof(Initialization, userdata) == 8);
static_assert(offsetof(Initialization, initialize) == 16);
static_assert(offsetof(Initialization, deinitialize) == 24);
static_assert(sizeof(GodotVersion2) == 56);
static_assert(offsetof(GodotVersion2, hex) == 12 && offsetof(GodotVersion2, status) == 16);
static_assert(offsetof(GodotVersion2, timestamp) == 40 && offsetof(GodotVersion2, string) == 48);
// The fields add up to 36 bytes; padding after type, hint and usage makes 48. The last gap counts
// too, since arguments_info is an array and its stride is this size.
static_assert(sizeof(PropertyInfo) == 48);
static_assert(offsetof(PropertyInfo, name) == 8 && offsetof(PropertyInfo, class_name) == 16);
static_assert(offsetof(PropertyInfo, hint) == 24 && offsetof(PropertyInfo, hint_string) == 32);
static_assert(offsetof(PropertyInfo, usage) == 40);
static_assert(sizeof(ClassMethodInfo) == 88);
static_assert(offsetof(ClassMethodInfo, method_userdata) == 8);
static_assert(offsetof(ClassMethodInfo, call_func) == 16);
static_assert(offsetof(ClassMethodInfo, ptrcall_func) == 24);
static_assert(offsetof(ClassMethodInfo, method_flags) == 32);
static_assert(offsetof(ClassMethodInfo, has_return_value) == 36);
static_assert(offsetof(ClassMethodInfo, return_value_info) == 40);
static_assert(offsetof(ClassMethodInfo, return_value_metadata) == 48);
static_assert(offsetof(ClassMethodInfo, argument_count) == 52);
static_assert(offsetof(ClassMethodInfo, arguments_info) == 56);
static_assert(offsetof(ClassMethodInfo, arguments_metadata) == 64);
static_assert(offsetof(ClassMethodInfo, default_argument_count) == 72);
static_assert(offsetof(ClassMethodInfo, default_arguments) == 80);
static_assert(sizeof(InstanceBindingCallbacks) == 24);
static_assert(offsetof(InstanceBindingCallbacks, reference_callback) == 16);
static_assert(sizeof(ClassCreationInfo6) == 160);
// Offset 3 shows that the four flags are one byte each; four bytes of padding then bring icon_path
// to 8.
static_assert(offsetof(ClassCreationInfo6, is_runtime) == 3);
static_assert(offsetof(ClassCreationInfo6, icon_path) == 8);
static_assert(offsetof(ClassCreationInfo6, set_func) == 16);
// Eleven hooks of 8 bytes run from 16, so the last starts at 16 + 10 x 8 = 96. A hook added or
// dropped in between shifts this offset and stops the build.
static_assert(offsetof(ClassCreationInfo6, unreference_func) == 96);
static_assert(offsetof(ClassCreationInfo6, create_instance_func) == 104);
static_assert(offsetof(ClassCreationInfo6, free_instance_func) == 112);
static_assert(offsetof(ClassCreationInfo6, recreate_instance_func) == 120);
static_assert(offsetof(ClassCreationInfo6, get_virtual_func) == 128);
static_assert(offsetof(ClassCreationInfo6, get_virtual_call_data_func) == 136);
static_assert(offsetof(ClassCreationInfo6, call_virtual_with_data_func) == 144);
static_assert(offsetof(ClassCreationInfo6, class_userdata) == 152);

}  // namespace Zelkor::gde
