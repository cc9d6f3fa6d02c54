#pragma once
#include <string>

#include "host/gdextension/abi.hpp"

namespace fake {

// The built extension's path as this platform's loader takes it (a Windows path under Wine).
std::string extension_file_path();

// Loads the built extension, as the engine does, and finds its entry. The library stays
// loaded until close_extension; the next call loads it again.
Zelkor::gde::InitializationFunction extension_entry();

// Closes the library as the engine does before it loads a rebuilt one. True when the file is
// no longer mapped into the process (a library the loader cannot unload would keep its old
// code and data across a reload).
bool close_extension();

}  // namespace fake
