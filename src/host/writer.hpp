#pragma once
// The writer lives beside the value type; this name stays for the tools and the binding.
#include "data/writer.hpp"
