// Data protection bound to the current Windows user. Blobs come from the system allocator and go
// back to it only after their bytes are wiped.
#include "vault/vault.hpp"

#include <windows.h>
#include <wincrypt.h>

#include <limits>

namespace Zelkor::vault {
namespace {

constexpr wchar_t kDescription[] = L"Zelkor private account";

// The service rejects a missing buffer even for zero bytes.
BYTE g_no_bytes[1] = {0};

// Refuses sizes that do not fit the 32-bit count instead of cutting them short. The const_cast
// only suits the type of DATA_BLOB; the input is not written to.
bool make_input(const uint8_t* data, size_t size, DATA_BLOB& in) {
    if (size > std::numeric_limits<DWORD>::max()) return false;
    in.cbData = static_cast<DWORD>(size);
    in.pbData = (data != nullptr && size != 0) ? const_cast<BYTE*>(data) : g_no_bytes;
    return true;
}

// On success the system's buffer passes to `out` without a copy, and the caller must hand it to
// release. On failure `out` stays empty, as the callers reset it beforehand.
bool take_output(BOOL called, DATA_BLOB& result, ProtectedBlob& out) {
    if (!called) {
        if (result.pbData != nullptr) {
            SecureZeroMemory(result.pbData, result.cbData);
            LocalFree(result.pbData);
        }
        return false;
    }
    out.data = result.pbData;
    out.size = result.cbData;
    out.handle = result.pbData;
    return true;
}

struct DpapiProtector final : Protector {
    bool protect(const uint8_t* data, size_t size, ProtectedBlob& out) override {
        out = ProtectedBlob{};
        DATA_BLOB in{};
        if (!make_input(data, size, in)) return false;
        DATA_BLOB result{};
        // No extra entropy is given, so unprotect must give none either. The flag makes the call
        // fail rather than show a prompt.
        const BOOL called = CryptProtectData(&in, kDescription, nullptr, nullptr, nullptr,
                                             CRYPTPROTECT_UI_FORBIDDEN, &result);
        return take_output(called, result, out);
    }

    bool unprotect(const uint8_t* data, size_t size, ProtectedBlob& out) override {
        out = ProtectedBlob{};
        DATA_BLOB in{};
        if (!make_input(data, size, in)) return false;
        DATA_BLOB result{};
        const BOOL called = CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr,
                                               CRYPTPROTECT_UI_FORBIDDEN, &result);
        return take_output(called, result, out);
    }

    // Wipes before freeing, while the memory is still ours. Resetting the blob makes a second
    // release harmless.
    void release(ProtectedBlob& blob) override {
        if (blob.handle != nullptr) {
            SecureZeroMemory(blob.data, blob.size);
            LocalFree(blob.handle);
        }
        blob = ProtectedBlob{};
    }
};

}  // namespace

// Built on the first call and kept until the program ends; callers share this one object and must
// not delete it.
Protector& platform_protector() {
    static DpapiProtector protector;
    return protector;
}

}  // namespace Zelkor::vault
