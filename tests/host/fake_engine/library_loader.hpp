#pragma once
#include <string>

#include "host/gdextension/abi.hpp"

namespace fake {

// The built extension's path as this platform's loader takes it (a Windows path under Wine).
std::string extension_file_path();

// Loads the built extension once per process, as the engine does, and finds its entry.
Zelkor::gde::InitializationFunction extension_entry();

}  // namespace fake
