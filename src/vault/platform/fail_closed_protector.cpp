// Without the platform's user-bound protection there is nothing safe to encrypt with, so every
// request is refused: saves fail, and any file found cannot be opened and is cleared away.
#include "vault/vault.hpp"

namespace Zelkor::vault {
namespace {

struct FailClosedProtector final : Protector {
    bool protect(const uint8_t*, size_t, ProtectedBlob& out) override {
        out = ProtectedBlob{};
        return false;
    }
    bool unprotect(const uint8_t*, size_t, ProtectedBlob& out) override {
        out = ProtectedBlob{};
        return false;
    }
    void release(ProtectedBlob& blob) override {
        if (blob.data != nullptr) secure_zero(blob.data, blob.size);
        blob = ProtectedBlob{};
    }
};

}  // namespace

Protector& platform_protector() {
    static FailClosedProtector protector;
    return protector;
}

}  // namespace Zelkor::vault
