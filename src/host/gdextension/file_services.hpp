#pragma once
// The vault's file seam over the engine's FileAccess and DirAccess (static method binds).
#include "vault/vault.hpp"

namespace Zelkor::gde {

class EngineFileServices final : public vault::FileServices {
public:
    // False when the engine lacks one of the methods; every operation then fails.
    bool ready() const;

    std::unique_ptr<vault::FileHandle> open(const std::string& path, int64_t mode) override;
    bool file_exists(const std::string& path) override;
    int64_t make_dir_recursive_absolute(const std::string& path) override;
    int64_t rename_absolute(const std::string& from, const std::string& to) override;
    int64_t remove_absolute(const std::string& path) override;
};

}  // namespace Zelkor::gde
