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
    // The temporary file goes first: without the slot file a load would take it as the newest
    // secret, so a slot file is removed only once no temporary file is left beside it.
    const std::string tmp = temp_path(slot);
    if (files.remove_absolute(tmp) != 0 && files.file_exists(tmp)) return;
    files.remove_absolute(slot_path(slot));
}

enum class ReadResult { Unopened, Oversized, Incomplete, Complete };

ReadResult read_whole(FileServices& files, const std::string& path, SecretBytes& out) {
    std::unique_ptr<FileHandle> f = files.open(path, kModeRead);
    if (!f) return ReadResult::Unopened;
    const uint64_t length = f->get_length();
    if (length > kMaxFileBytes) {
        f->close();
        return ReadResult::Oversized;
    }
    // Where the length says there is nothing, ask for one byte: a length that read as 0 shows.
    out = f->get_buffer(length == 0 ? 1 : static_cast<int64_t>(length));
    const int64_t error = f->get_error();
    f->close();
    if (out.size() != length || (error != 0 && error != kErrFileEof)) {
        out.clear();
        return ReadResult::Incomplete;
    }
    return ReadResult::Complete;
}

// False when the bytes are not a protected blob of this user. `text` stays empty when the
// unprotected text is over the limit.
bool unprotect_text(Protector& protector, SecretBytes& stored, SecretBytes& text) {
    ProtectedBlob plain;
    const bool ok = protector.unprotect(stored.empty() ? kNoBytes : stored.data(), stored.size(), plain);
    stored.clear();
    if (ok && plain.size <= kMaxTextBytes && plain.data != nullptr) text = SecretBytes(plain.data, plain.size);
    zero_and_release(protector, plain);
    return ok;
}

// The slot file is gone and a temporary file may be left by a move that was cut short (the old
// file removed, the new one not yet moved): one that unprotects is the newest secret, because
// only a verified file is ever renamed. Finishes the move; true when no temporary file is left
// that could still be the only copy of a secret.
bool take_interrupted_move(FileServices& files, Protector& protector, std::string_view slot,
                           SecretBytes& text) {
    const std::string tmp = temp_path(slot);
    SecretBytes stored;
    bool secret = false;
    switch (read_whole(files, tmp, stored)) {
    case ReadResult::Unopened:
        return !files.file_exists(tmp);
    case ReadResult::Incomplete:
        return false;
    case ReadResult::Oversized:
        break;
    case ReadResult::Complete:
        secret = unprotect_text(protector, stored, text);
        break;
    }
    if (secret) return files.rename_absolute(tmp, slot_path(slot)) == 0;
    // Too large or not ours: no secret is lost with it.
    files.remove_absolute(tmp);
    return !files.file_exists(tmp);
}

bool write_file(FileServices& files, const std::string& path, const ProtectedBlob& blob) {
    std::unique_ptr<FileHandle> f = files.open(path, kModeWrite);
    if (!f) return false;
    bool ok = f->store_buffer(blob.data != nullptr ? blob.data : kNoBytes, blob.size);
    f->flush();
    ok = f->get_error() == 0 && ok;
    f->close();
    return ok;
}

bool reads_back_as(FileServices& files, const std::string& path, const ProtectedBlob& blob) {
    SecretBytes back;
    if (read_whole(files, path, back) != ReadResult::Complete) return false;
    return back.size() == blob.size && (blob.size == 0 || std::memcmp(back.data(), blob.data, blob.size) == 0);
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

    const std::string path = slot_path(slot_utf8);
    const std::string tmp = temp_path(slot_utf8);
    // Without a slot file the temporary file may be the only copy of the last secret: settle
    // that before overwriting it, and give up rather than lose it.
    bool had_slot = files.file_exists(path);
    if (!had_slot && files.file_exists(tmp)) {
        SecretBytes last;
        if (!take_interrupted_move(files, protector, slot_utf8, last)) {
            zero_and_release(protector, blob);
            return false;
        }
        had_slot = files.file_exists(path);
    }

    const bool ok = write_file(files, tmp, blob) && reads_back_as(files, tmp, blob);
    zero_and_release(protector, blob);

    if (ok) {
        if (files.rename_absolute(tmp, path) == 0) return true;
        // The engine may have removed the old slot file before the move failed: the verified
        // temporary file is then the only copy. Try the move once more, else keep it for load.
        if (had_slot && !files.file_exists(path)) return files.rename_absolute(tmp, path) == 0;
    }

    files.remove_absolute(tmp);
    return false;
}

SecretBytes secure_load(FileServices& files, Protector& protector, std::string_view slot_utf8) {
    if (!is_valid_slot(slot_utf8)) return {};

    const std::string path = slot_path(slot_utf8);
    SecretBytes stored;
    switch (read_whole(files, path, stored)) {
    case ReadResult::Unopened: {
        // Not there (or not openable, then nothing is touched).
        SecretBytes text;
        if (!files.file_exists(path) && files.file_exists(temp_path(slot_utf8)))
            take_interrupted_move(files, protector, slot_utf8, text);
        return text;
    }
    case ReadResult::Incomplete:
        return {};
    case ReadResult::Oversized:
        remove_slot_files(files, slot_utf8);
        return {};
    case ReadResult::Complete:
        break;
    }

    SecretBytes text;
    if (!unprotect_text(protector, stored, text)) remove_slot_files(files, slot_utf8);
    return text;
}

void secure_delete(FileServices& files, std::string_view slot_utf8) {
    if (!is_valid_slot(slot_utf8)) return;
    remove_slot_files(files, slot_utf8);
}

}  // namespace Zelkor::vault
