// The DLL carries the project version as its file and product version, as Explorer reads it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library_loader.hpp"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace fake {
namespace {

#if defined(_WIN32)
std::string query_string(const std::vector<char>& block, const std::string& name) {
    void* value = nullptr;
    UINT length = 0;
    const std::string key = "\\StringFileInfo\\040904b0\\" + name;
    if (!VerQueryValueA(block.data(), key.c_str(), &value, &length) || length == 0) return "<none>";
    return std::string(static_cast<const char*>(value));  // length counts the terminator
}
#endif

TEST(VersionResource, FileAndProductVersionAreTheProjectVersion) {
#if !defined(_WIN32)
    // Ends the test as skipped, so other platforms do not report a pass.
    GTEST_SKIP() << "only the Windows DLL carries a version resource";
#else
    const std::string path = extension_file_path();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version resource in " << path;
    // fixed_ptr below points into this buffer, so it has to live until the last check.
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));

    void* fixed_ptr = nullptr;
    UINT fixed_len = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &fixed_ptr, &fixed_len));
    // The length is checked before the cast, so the fields are read only from a block large enough
    // to hold them.
    ASSERT_GE(fixed_len, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(fixed_ptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
    const auto numbers = [](DWORD ms, DWORD ls) {
        return std::to_string(HIWORD(ms)) + "." + std::to_string(LOWORD(ms)) + "." +
               std::to_string(HIWORD(ls)) + "." + std::to_string(LOWORD(ls));
    };
    const std::string want = ZELKOR_VERSION;
    EXPECT_EQ(numbers(fixed->dwFileVersionMS, fixed->dwFileVersionLS), want + ".0");
    EXPECT_EQ(numbers(fixed->dwProductVersionMS, fixed->dwProductVersionLS), want + ".0");
    EXPECT_EQ(query_string(block, "FileVersion"), want);
    EXPECT_EQ(query_string(block, "ProductVersion"), want);
    EXPECT_EQ(query_string(block, "ProductName"), "Zelkor");
    EXPECT_EQ(query_string(block, "OriginalFilename"), "zelkor.windows.template_release.x86_64.dll");
#endif
}

}  // namespace
}  // namespace fake
