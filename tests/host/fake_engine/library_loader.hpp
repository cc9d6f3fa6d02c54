#pragma once
#include "host/gdextension/abi.hpp"

namespace fake {

// Loads the built extension once per process, as the engine does, and finds its entry.
Zelkor::gde::InitializationFunction extension_entry();

}  // namespace fake
