#pragma once
#include "host/gdextension/binder.hpp"

namespace Zelkor::gde {

const ClassSpec& simulation_class();
const ClassSpec& vault_class();

}  // namespace Zelkor::gde
