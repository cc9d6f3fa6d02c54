/*
 * Carries out file and directory operations by calling the engine's own FileAccess and DirAccess
 * methods through method binds. The binds sit in one shared table that resolve fills on first use
 * and again after the API has been reloaded. Each EngineFileServices method checks that table
 * before calling the engine; open then wraps the object it receives in an EngineFile, which uses
 * the table directly and gives up its reference when destroyed.
 */
#include "host/gdextension/file_services.hpp"

#include <algorithm>

#include "host/gdextension/values.hpp"

namespace Zelkor::gde {

namespace {

// Same values as the engine's FAILED and ERR_UNAVAILABLE. The first also preloads error results,
// so a call that writes nothing reads as a failure; the second means the binds could not be found.
inline constexpr int64_t kErrFailed = 1;
inline constexpr int64_t kErrUnavailable = 2;

// `resolved` says the lookup has been tried, `ok` that it found every method.
struct Binds {
    bool resolved = false;
    bool ok = false;
    MethodBindPtr open = nullptr, file_exists = nullptr, get_length = nullptr, get_buffer = nullptr,
                  store_buffer = nullptr, flush = nullptr, get_error = nullptr, close = nullptr;
    MethodBindPtr make_dir = nullptr, rename = nullptr, remove = nullptr;
    MethodBindPtr unreference = nullptr;
    unsigned generation = 0;  // the load these were found for
};

Binds binds;

// The hash identifies the method's signature, so a method whose signature differs yields null even
// if its name matches.
MethodBindPtr find(const char* cls, const char* method, Int hash) {
    StringName c(cls);
    StringName m(method);
    return api.classdb_get_method_bind(c.ptr(), m.ptr(), hash);
}

const Binds& resolve() {
    // A failed lookup is remembered too: it is not repeated until api_generation changes.
    if (binds.resolved && binds.generation == api_generation) return binds;
    // Clears every pointer from the previous load before the new lookups begin.
    binds = Binds{};
    binds.resolved = true;
    binds.generation = api_generation;
    binds.open = find("FileAccess", "open", HASH_FILE_ACCESS_OPEN);
    binds.file_exists = find("FileAccess", "file_exists", HASH_FILE_ACCESS_FILE_EXISTS);
    binds.get_length = find("FileAccess", "get_length", HASH_FILE_ACCESS_GET_LENGTH);
    binds.get_buffer = find("FileAccess", "get_buffer", HASH_FILE_ACCESS_GET_BUFFER);
    binds.store_buffer = find("FileAccess", "store_buffer", HASH_FILE_ACCESS_STORE_BUFFER);
    binds.flush = find("FileAccess", "flush", HASH_FILE_ACCESS_FLUSH);
    binds.get_error = find("FileAccess", "get_error", HASH_FILE_ACCESS_GET_ERROR);
    binds.close = find("FileAccess", "close", HASH_FILE_ACCESS_CLOSE);
    binds.make_dir = find("DirAccess", "make_dir_recursive_absolute",
                          HASH_DIR_ACCESS_MAKE_DIR_RECURSIVE_ABSOLUTE);
    binds.rename = find("DirAccess", "rename_absolute", HASH_DIR_ACCESS_RENAME_ABSOLUTE);
    binds.remove = find("DirAccess", "remove_absolute", HASH_DIR_ACCESS_REMOVE_ABSOLUTE);
    binds.unreference = find("RefCounted", "unreference", HASH_REF_COUNTED_UNREFERENCE);
    // All or nothing: a single missing method makes the whole service unavailable, so callers need
    // not test individual binds.
    binds.ok = binds.open && binds.file_exists && binds.get_length && binds.get_buffer && binds.store_buffer &&
               binds.flush && binds.get_error && binds.close && binds.make_dir && binds.rename &&
               binds.remove && binds.unreference;
    return binds;
}

// Owns one reference to an engine file object. Copying is disabled because two handles would each
// drop that same reference.
class EngineFile final : public vault::FileHandle {
public:
    explicit EngineFile(ObjectPtr obj) : obj_(obj) {}
    ~EngineFile() override {
        // Ref release: drop our reference, and free the object if it was the last one.
        Bool last = 0;
        api.object_method_bind_ptrcall(binds.unreference, obj_, nullptr, &last);
        if (last != 0) api.object_destroy(obj_);
    }
    EngineFile(const EngineFile&) = delete;
    EngineFile& operator=(const EngineFile&) = delete;

    uint64_t get_length() override {
        uint64_t n = 0;
        api.object_method_bind_ptrcall(binds.get_length, obj_, nullptr, &n);
        return n;
    }

    vault::SecretBytes get_buffer(int64_t length) override {
        PackedByteArray buffer;
        const ConstTypePtr args[1] = {&length};
        api.object_method_bind_ptrcall(binds.get_buffer, obj_, args, buffer.ptr());
        // The size comes from the returned array, not from `length`, since a read reaching the end
        // of the file yields fewer bytes. No bytes at all gives an empty result.
        const int64_t n = buffer.size();
        vault::SecretBytes out;
        if (n > 0) out = vault::SecretBytes(buffer.data(), static_cast<size_t>(n));
        // Must follow the copy into `out`, which reads from this buffer.
        buffer.wipe();
        return out;
    }

    bool store_buffer(const uint8_t* d, size_t n) override {
        PackedByteArray buffer;
        // A buffer that cannot be allocated is reported as a failed store before the engine is
        // called. For zero bytes both the resize and the copy are skipped and an empty array is
        // passed.
        if (n > 0 && (!buffer.resize(static_cast<int64_t>(n)) || buffer.data() == nullptr)) return false;
        if (n > 0) std::copy(d, d + n, buffer.data());
        Bool stored = 0;
        const ConstTypePtr args[1] = {buffer.ptr()};
        api.object_method_bind_ptrcall(binds.store_buffer, obj_, args, &stored);
        buffer.wipe();
        return stored != 0;
    }

    void flush() override { api.object_method_bind_ptrcall(binds.flush, obj_, nullptr, nullptr); }

    int64_t get_error() override {
        int64_t err = kErrFailed;
        api.object_method_bind_ptrcall(binds.get_error, obj_, nullptr, &err);
        return err;
    }

    void close() override { api.object_method_bind_ptrcall(binds.close, obj_, nullptr, nullptr); }

private:
    ObjectPtr obj_;
};

// For static methods taking one path and returning an error, hence the null object. `args` holds
// only a pointer, so `path` has to live until the call returns.
int64_t call_path_static(MethodBindPtr mb, const std::string& a) {
    String path = String::utf8(a);
    const ConstTypePtr args[1] = {path.ptr()};
    int64_t err = kErrFailed;
    api.object_method_bind_ptrcall(mb, nullptr, args, &err);
    return err;
}

}  // namespace

// May itself perform the lookup, so it can be asked before any other method.
bool EngineFileServices::ready() const { return resolve().ok; }

std::unique_ptr<vault::FileHandle> EngineFileServices::open(const std::string& p, int64_t mode) {
    if (!resolve().ok) return nullptr;
    String path = String::utf8(p);
    const ConstTypePtr args[2] = {path.ptr(), &mode};
    ObjectPtr obj = nullptr;
    api.object_method_bind_ptrcall(binds.open, nullptr, args, &obj);
    // The engine returns no object when it cannot open the file; the caller sees the same nullptr
    // as when the binds are unavailable.
    if (obj == nullptr) return nullptr;
    return std::make_unique<EngineFile>(obj);
}

bool EngineFileServices::file_exists(const std::string& p) {
    // False here does not prove the file is absent; ready tells the two cases apart.
    if (!resolve().ok) return false;
    String path = String::utf8(p);
    const ConstTypePtr args[1] = {path.ptr()};
    Bool exists = 0;
    api.object_method_bind_ptrcall(binds.file_exists, nullptr, args, &exists);
    return exists != 0;
}

int64_t EngineFileServices::make_dir_recursive_absolute(const std::string& path) {
    if (!resolve().ok) return kErrUnavailable;
    return call_path_static(binds.make_dir, path);
}

int64_t EngineFileServices::rename_absolute(const std::string& from, const std::string& to) {
    if (!resolve().ok) return kErrUnavailable;
    // Both Strings are named locals because `args` refers to them during the call.
    String a = String::utf8(from);
    String b = String::utf8(to);
    const ConstTypePtr args[2] = {a.ptr(), b.ptr()};
    int64_t err = kErrFailed;
    api.object_method_bind_ptrcall(binds.rename, nullptr, args, &err);
    return err;
}

int64_t EngineFileServices::remove_absolute(const std::string& path) {
    if (!resolve().ok) return kErrUnavailable;
    return call_path_static(binds.remove, path);
}

}  // namespace Zelkor::gde
