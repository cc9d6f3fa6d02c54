#pragma once
// Secret slots kept in protected files. The algorithm here knows neither the engine nor the
// platform: file access and data protection come in through the two seams below, so the core
// builds and is tested with the standard library alone.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Zelkor::vault {

// Overwrites [data, data + size) in a way the optimiser may not drop.
void secure_zero(void* data, size_t size) noexcept;

// A byte buffer for plaintext or protected bytes. Every buffer it ever owned is zeroed before it
// is given back, including the old one when growing moves the bytes elsewhere. Bytes between
// size() and the capacity are kept zero, so clearing size() bytes is always enough.
class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(size_t size);
    SecretBytes(const uint8_t* data, size_t size);
    ~SecretBytes();

    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    uint8_t* data() noexcept { return bytes_.data(); }
    const uint8_t* data() const noexcept { return bytes_.data(); }
    size_t size() const noexcept { return bytes_.size(); }
    bool empty() const noexcept { return bytes_.empty(); }
    uint8_t& operator[](size_t i) noexcept { return bytes_[i]; }
    const uint8_t& operator[](size_t i) const noexcept { return bytes_[i]; }
    std::string_view view() const noexcept {
        return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
    }

    void resize(size_t size);
    void clear() noexcept;

private:
    std::vector<uint8_t> bytes_;
};

// One open file of the host. Mirrors the engine's file object: errors show in get_error(), and
// store_buffer's own result, since an engine may set no error on a failed or short write.
struct FileHandle {
    virtual ~FileHandle();
    virtual uint64_t get_length() = 0;
    virtual SecretBytes get_buffer(int64_t length) = 0;  // fewer bytes at the end of the file
    virtual bool store_buffer(const uint8_t* d, size_t n) = 0;
    virtual void flush() = 0;
    virtual int64_t get_error() = 0;
    virtual void close() = 0;
};

inline constexpr int64_t kModeRead = 1;
inline constexpr int64_t kModeWrite = 2;
// The error a read that reached the end of the file leaves behind; not a failed read.
inline constexpr int64_t kErrFileEof = 18;

// rename_absolute onto an existing file may remove that file first and then move: a failure
// or a crash in between leaves only `from`.
struct FileServices {
    virtual ~FileServices();
    virtual std::unique_ptr<FileHandle> open(const std::string& path, int64_t mode) = 0;  // nullptr = failed
    virtual bool file_exists(const std::string& path) = 0;
    virtual int64_t make_dir_recursive_absolute(const std::string& path) = 0;
    virtual int64_t rename_absolute(const std::string& from, const std::string& to) = 0;  // 0 ok
    virtual int64_t remove_absolute(const std::string& path) = 0;
};

// Output of a protector. `data`/`size` are the bytes; `handle` is whatever the protector needs to
// free them (the platform allocation, or a test protector's bookkeeping).
struct ProtectedBlob {
    uint8_t* data = nullptr;
    size_t size = 0;
    void* handle = nullptr;
};

struct Protector {
    virtual ~Protector();
    // Output buffers are owned by the protector until release(), which zeroes then frees them.
    // On failure `out` is left empty; release() of an empty blob does nothing.
    virtual bool protect(const uint8_t* data, size_t size, ProtectedBlob& out) = 0;
    virtual bool unprotect(const uint8_t* data, size_t size, ProtectedBlob& out) = 0;
    virtual void release(ProtectedBlob& blob) = 0;
};

// Defined by zelkor_vault_platform: the user-bound data protection on Windows, a protector that
// always refuses elsewhere (no platform secret to bind to, so nothing is ever written readable).
Protector& platform_protector();

inline constexpr size_t kMaxTextBytes = 32768;
inline constexpr uint64_t kMaxFileBytes = 65536;
inline constexpr std::string_view kVaultDir = "user://windows-vault";

bool is_valid_slot(std::string_view slot_utf8);
std::string slot_path(std::string_view slot);
std::string temp_path(std::string_view slot);

// A crash or a failure at any step leaves the old or the new secret loadable: the temporary
// file is renamed only once it reads back as the protected blob, and when the slot file is
// missing a load takes a temporary file that unprotects (an interrupted move) and finishes the
// move. False from a save means the old secret stays, except when the engine had already
// removed the old slot file before the final move failed: then the new one is kept.
bool secure_save(FileServices& files, Protector& protector, std::string_view slot_utf8,
                 std::string_view value_utf8);
// Empty = none. A file that could not be read completely is kept; only a completely read file
// that is oversized or does not unprotect is removed.
SecretBytes secure_load(FileServices& files, Protector& protector, std::string_view slot_utf8);
void secure_delete(FileServices& files, std::string_view slot_utf8);

}  // namespace Zelkor::vault
