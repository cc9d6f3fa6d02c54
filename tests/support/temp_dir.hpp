#pragma once
// A scratch folder of this test process's own: builds tested side by side on one machine (Linux,
// sanitized, another checkout) must not write or remove each other's files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#ifdef _WIN32
#include <process.h>
#define ZELKOR_TEST_PID _getpid()
#else
#include <unistd.h>
#define ZELKOR_TEST_PID getpid()
#endif

namespace Zelkor::Test {

inline std::filesystem::path scratch_dir(const std::string& name) {
    return std::filesystem::path(::testing::TempDir()) / (name + "-" + std::to_string(ZELKOR_TEST_PID));
}

} // namespace Zelkor::Test
