#include "vault/vault.hpp"

#include <cstring>
#include <utility>

namespace Zelkor::vault {

void secure_zero(void* data, size_t size) noexcept {
    volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) p[i] = 0;
}

// ---- SecretBytes

SecretBytes::SecretBytes(size_t size) : bytes_(size, 0) {}

SecretBytes::SecretBytes(const uint8_t* data, size_t size) {
    bytes_.reserve(size);
    if (size != 0) bytes_.assign(data, data + size);
}

SecretBytes::~SecretBytes() { secure_zero(bytes_.data(), bytes_.size()); }

SecretBytes::SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {
    other.bytes_.clear();
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
        secure_zero(bytes_.data(), bytes_.size());
        bytes_ = std::move(other.bytes_);
        other.bytes_.clear();
    }
    return *this;
}

void SecretBytes::resize(size_t size) {
    if (size <= bytes_.capacity()) {
        if (size < bytes_.size()) secure_zero(bytes_.data() + size, bytes_.size() - size);
        bytes_.resize(size, 0);
        return;
    }
    // Growing past the capacity would let the vector move the bytes and free the old block
    // unzeroed; move them ourselves instead.
    std::vector<uint8_t> grown;
    grown.reserve(size);
    grown.assign(bytes_.begin(), bytes_.end());
    grown.resize(size, 0);
    secure_zero(bytes_.data(), bytes_.size());
    bytes_.swap(grown);
}

void SecretBytes::clear() noexcept {
    secure_zero(bytes_.data(), bytes_.size());
    bytes_.clear();
}

FileHandle::~FileHandle() = default;
FileServices::~FileServices() = default;
Protector::~Protector() = default;

// ---- slots

namespace {

constexpr std::string_view kSlots[] = {"refresh", "pending", "probe"};

// The platform call wants a real address even for no bytes.
const uint8_t kNoBytes[1] = {0};

void zero_and_release(Protector& protector, ProtectedBlob& blob) {
    if (blob.data != nullptr) secure_zero(blob.data, blob.size);
    protector.release(blob);
    blob = ProtectedBlob{};
}

void remove_slot_files(FileServices& files, std::string_view slot) {
    files.remove_absolute(slot_path(slot));
    files.remove_absolute(temp_path(slot));
}

}  // namespace

bool is_valid_slot(std::string_view slot_utf8) {
    for (std::string_view s : kSlots)
        if (slot_utf8 == s) return true;
    return false;
}

std::string slot_path(std::string_view slot) {
    std::string path(kVaultDir);
    path += '/';
    path += slot;
    path += ".bin";
    return path;
}

std::string temp_path(std::string_view slot) { return slot_path(slot) + ".tmp"; }

bool secure_save(FileServices& files, Protector& protector, std::string_view slot_utf8,
                 std::string_view value_utf8) {
    if (!is_valid_slot(slot_utf8)) return false;
    if (value_utf8.size() > kMaxTextBytes) return false;

    const uint8_t* plain = value_utf8.empty() ? kNoBytes
                                              : reinterpret_cast<const uint8_t*>(value_utf8.data());
    ProtectedBlob blob;
    if (!protector.protect(plain, value_utf8.size(), blob)) {
        zero_and_release(protector, blob);
        return false;
    }

    files.make_dir_recursive_absolute(std::string(kVaultDir));

    const std::string tmp = temp_path(slot_utf8);
    bool ok = false;
    if (std::unique_ptr<FileHandle> f = files.open(tmp, kModeWrite)) {
        f->store_buffer(blob.data != nullptr ? blob.data : kNoBytes, blob.size);
        f->flush();
        ok = f->get_error() == 0;
        f->close();
    }

    zero_and_release(protector, blob);

    if (ok && files.rename_absolute(tmp, slot_path(slot_utf8)) == 0) return true;

    files.remove_absolute(tmp);
    return false;
}

SecretBytes secure_load(FileServices& files, Protector& protector, std::string_view slot_utf8) {
    if (!is_valid_slot(slot_utf8)) return {};

    SecretBytes stored;
    {
        std::unique_ptr<FileHandle> f = files.open(slot_path(slot_utf8), kModeRead);
        if (!f) return {};
        const uint64_t length = f->get_length();
        if (length > kMaxFileBytes) {
            f->close();
            f.reset();
            remove_slot_files(files, slot_utf8);
            return {};
        }
        stored = f->get_buffer(static_cast<int64_t>(length));
        f->close();
    }

    ProtectedBlob plain;
    if (!protector.unprotect(stored.empty() ? kNoBytes : stored.data(), stored.size(), plain)) {
        zero_and_release(protector, plain);
        stored.clear();
        remove_slot_files(files, slot_utf8);
        return {};
    }
    stored.clear();

    SecretBytes result;
    if (plain.size <= kMaxTextBytes && plain.data != nullptr) result = SecretBytes(plain.data, plain.size);

    zero_and_release(protector, plain);
    return result;
}

void secure_delete(FileServices& files, std::string_view slot_utf8) {
    if (!is_valid_slot(slot_utf8)) return;
    remove_slot_files(files, slot_utf8);
}

}  // namespace Zelkor::vault
