#pragma once
// A stand-in for the engine: serves the extension interface by name with the engine's value
// semantics, records class registration, creates instances, calls methods on both paths and
// keeps files under a temporary user:// folder. Everything it hands out is counted, so a test
// can see what was not given back. A request it does not know is recorded as an error.
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/gdextension/abi.hpp"

namespace fake {

namespace gde = Zelkor::gde;

struct FString;
struct FName;
struct FDict;
struct FArray;
struct FBytes;

// The engine's Variant, 24 bytes: type, then the payload.
struct Var {
    int32_t type = gde::TYPE_NIL;
    int32_t pad = 0;
    union {
        uint8_t b;
        int64_t i;
        double f;
        FString* s;
        FName* n;
        FDict* d;
        FArray* a;
        FBytes* p;
        void* o;
    } u{};
    uint64_t pad2 = 0;

    Var() { u.i = 0; }
    Var(const Var& o);
    Var(Var&& o) noexcept;
    Var& operator=(const Var& o);
    Var& operator=(Var&& o) noexcept;
    ~Var();

    static Var nil() { return Var(); }
    static Var boolean(bool v);
    static Var integer(int64_t v);
    static Var real(double v);
    static Var string(const std::string& utf8);
    static Var name(const std::string& latin1);
    static Var dict(std::initializer_list<std::pair<Var, Var>> entries = {});
    static Var array(std::initializer_list<Var> items = {});
    static Var bytes(const std::vector<uint8_t>& data);

    bool is(int32_t t) const { return type == t; }
    int64_t as_int() const;
    double as_float() const;
    bool as_bool() const;
    std::string as_utf8() const;  // String or StringName
    // Dictionary access (nil when absent or not a Dictionary).
    const Var* find(const std::string& key) const;
    Var get(const std::string& key) const;
    std::vector<std::string> keys() const;
    void set(const Var& key, const Var& value);
    // Array access.
    size_t size() const;
    const Var& at(size_t i) const;
    void push(const Var& v);
    // PackedByteArray contents (empty when not one).
    std::vector<uint8_t> as_bytes() const;

    bool operator==(const Var& o) const;  // deep, as the engine compares
    std::string debug() const;
};
static_assert(sizeof(Var) == 24);

struct FString {
    std::u32string text;
    int refs = 1;
};
struct FName {
    std::string text;
    int refs = 1;
    bool is_static = false;
};
struct FDict {
    int refs = 1;
    std::vector<std::pair<Var, Var>> entries;  // only ever appended to
    // Text keys found by hashing, as in the engine, once there are enough of them.
    std::unordered_map<std::u32string, size_t> by_text;
    size_t indexed = 0;  // entries in by_text
    Var* find(const Var& key);
};
struct FArray {
    int refs = 1;
    std::vector<Var> items;
};
// Shared between copies, copied when one of them writes while shared, as the engine's are.
struct FBytes {
    int refs = 1;
    bool secret = false;  // read from or written to a file: must be wiped before release
    std::vector<uint8_t> bytes;
};

struct Counts {
    int64_t strings_made = 0;  // String buffers created (copies share)
    int64_t strings = 0;       // live
    int64_t names = 0;
    int64_t dicts = 0;
    int64_t arrays = 0;
    int64_t bytes = 0;
    int64_t bytes_made = 0;  // byte buffers created (copies share until one writes)
    int64_t objects = 0;
    bool operator==(const Counts& o) const {
        return strings == o.strings && names == o.names && dicts == o.dicts &&
               arrays == o.arrays && bytes == o.bytes && objects == o.objects;
    }
};

struct PropertyRecord {
    int32_t type = 0;
    std::string name;
    std::string class_name;
    uint32_t hint = 0;
    std::string hint_string;
    uint32_t usage = 0;
};

struct MethodRecord {
    std::string name;
    void* userdata = nullptr;
    gde::ClassMethodCallFn call = nullptr;
    gde::ClassMethodPtrCallFn ptrcall = nullptr;
    uint32_t flags = 0;
    bool has_return = false;
    PropertyRecord return_info;
    int32_t return_meta = 0;
    std::vector<PropertyRecord> args;
    std::vector<int32_t> arg_meta;
    std::vector<Var> defaults;
};

struct ClassRecord {
    std::string name;
    std::string parent;
    gde::ClassCreationInfo6 info{};
    int32_t level = -1;  // the initialisation level it was registered at
    std::vector<MethodRecord> methods;
    const MethodRecord* method(const std::string& n) const;
};

// An engine object: our RefCounted base of an extension instance, or a FileAccess.
struct FObject {
    std::string engine_class;
    std::string ext_class;
    void* instance = nullptr;
    const ClassRecord* cls = nullptr;
    int refcount = 1;
    std::vector<int64_t> notifications;
    bool binding_set = false;
    void* binding = nullptr;
    gde::InstanceBindingCallbacks binding_callbacks{};
    // FileAccess
    std::filesystem::path path;
    std::FILE* file = nullptr;
    int64_t mode = 0;
    int64_t error = 0;
};

// File steps at which a fault can be injected.
enum Fault : unsigned {
    FaultNone = 0,
    FaultOpenWrite = 1u << 0,
    FaultStore = 1u << 1,
    FaultFlush = 1u << 2,
    FaultRename = 1u << 3,
    FaultRemove = 1u << 4,
    FaultOpenRead = 1u << 5,
    // As some file services do: half the bytes land, store_buffer says false, no error is set.
    FaultStoreQuiet = 1u << 6,
    // Half the bytes land and nothing says so.
    FaultStoreHidden = 1u << 7,
    // A rename onto an existing file removes that file, then the move fails.
    FaultRenameAfterRemove = 1u << 8,
    FaultLengthZero = 1u << 9,   // get_length reads as 0
    FaultShortRead = 1u << 10,   // get_buffer gives half, no error
    FaultReadError = 1u << 11,   // get_buffer gives everything, then reports a read error
};

struct Engine {
    // ---- Set-up.
    uint32_t version[3] = {4, 7, 2};
    bool offer_version2 = true;
    std::set<std::string> withheld;  // interface functions reported as missing
    unsigned faults = FaultNone;
    std::filesystem::path user_dir;
    // The lookup call_entry hands the library; the engine's own when null. reset() keeps it.
    gde::GetProcAddressFn proc_address = nullptr;
    // The add-on's `reloadable`: every class must then be able to recreate its instances.
    bool reloadable = false;

    // ---- What happened.
    std::vector<std::string> errors;   // requests the engine does not know, misuse
    std::vector<std::string> printed;  // print_error texts
    struct Place {
        std::string function;
        std::string file;
        int32_t line = 0;
    };
    std::vector<Place> printed_at;  // where each print_error text says it comes from
    std::vector<std::string> lookups;  // interface names asked for, in order
    std::vector<ClassRecord> classes;  // registration order
    // Unregistered classes, in order, with the level being deinitialized at the time.
    std::vector<std::pair<std::string, int32_t>> unregistered;
    std::vector<std::string> editor_help;  // class reference documents given to the editor
    std::set<FObject*> objects;
    Counts counts;
    int64_t unwiped_byte_arrays = 0;  // released by the library with bytes not zeroed
    int64_t item_reads = 0;           // Array items read through array_operator_index_const
    int64_t utf8_chars = 0;           // characters string_to_utf8_chars converted
    int32_t current_level = -1;
    int64_t creations_refused = 0;  // create_instance_func gave no object
    bool reloading = false;  // between a reload's start and its end

    // ---- The loaded library.
    gde::Initialization init{};

    void reset();  // forgets everything but the library and user_dir

    // Calls the entry. True when it accepted the engine.
    bool call_entry(gde::InitializationFunction entry);
    void initialize_up_to(int32_t level);
    // Like the engine: a class the library leaves registered outlives it, which is an error.
    void deinitialize_all();
    // The editor's reload of a rebuilt library: the library is taken down to no level (its
    // classes' instances freed as each class goes, their objects kept), closed, opened and
    // initialised again up to the level it had, and each kept object gets a new instance from
    // its class. False when that failed; `errors` says why.
    bool reload(gde::InitializationFunction (*open_library)(), bool (*close_library)());
    bool reload_unmapped = false;  // the last reload's close took the library out of memory
    // The last reload's stored properties, as "<class>.<property>": those carried across and
    // written back, and those the recreated instance refused.
    std::vector<std::string> reload_carried;
    std::vector<std::string> reload_refused;

    // An object's own properties, as Object::get_property_list, get and set reach an extension
    // instance: false when the instance does not take the name.
    std::vector<PropertyRecord> property_list(FObject* obj);
    bool get_property(FObject* obj, const std::string& name, Var& out);
    bool set_property(FObject* obj, const std::string& name, const Var& value);

    const ClassRecord* find_class(const std::string& name) const;
    // As the engine's ClassDB would: create, then hand the caller its one reference.
    FObject* instantiate(const std::string& class_name);
    void unreference(FObject* obj);

    Var call(FObject* obj, const std::string& method, const std::vector<Var>& args,
             gde::CallError* error = nullptr);
    void ptrcall(FObject* obj, const std::string& method, const void* const* args, void* ret);

    std::filesystem::path map_path(const std::string& engine_path);
    void fail(const std::string& what);
};

Engine& engine();

// The function lookup handed to the entry.
gde::InterfaceFunctionPtr get_proc_address(const char* name);

// Engine-side values the tests pass through ptrcall (owning; layouts as the engine's).
struct OpaqueString {
    FString* s;
    explicit OpaqueString(const std::string& utf8);
    OpaqueString();
    ~OpaqueString();
    OpaqueString(const OpaqueString&) = delete;
    OpaqueString& operator=(const OpaqueString&) = delete;
    std::string utf8() const;
};
struct OpaqueBytes {
    FBytes* p;
    uint64_t pad = 0;  // a PackedByteArray takes 16 bytes
    explicit OpaqueBytes(const Var& bytes);  // shares the PackedByteArray of a Var
    OpaqueBytes();
    ~OpaqueBytes();
    OpaqueBytes(const OpaqueBytes&) = delete;
    OpaqueBytes& operator=(const OpaqueBytes&) = delete;
    Var as_var() const;
};
struct OpaqueDict {
    FDict* d;
    explicit OpaqueDict(const Var& dict);  // shares the Dictionary of a Var
    OpaqueDict();
    ~OpaqueDict();
    OpaqueDict(const OpaqueDict&) = delete;
    OpaqueDict& operator=(const OpaqueDict&) = delete;
    Var as_var() const;
};
struct OpaqueArray {
    FArray* a;
    OpaqueArray();
    ~OpaqueArray();
    OpaqueArray(const OpaqueArray&) = delete;
    OpaqueArray& operator=(const OpaqueArray&) = delete;
    Var as_var() const;
};

std::string utf8_of(const std::u32string& s);

}  // namespace fake
