#pragma once
// The lab tests' scratch folders and file reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "sweep.hpp"
#include "support/temp_dir.hpp"

namespace Zelkor::LabTest {

// An empty folder of this test process's own.
inline std::filesystem::path fresh_dir(const std::string& name) {
    const std::filesystem::path p = Zelkor::Test::scratch_dir("zelkor-lab-" + name);
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p;
}

inline std::string slurp(const std::filesystem::path& p) {
    std::string s;
    EXPECT_TRUE(Lab::read_file(p.string(), s)) << p;
    return s;
}

} // namespace Zelkor::LabTest
