/*
 * Accessors for the two class declarations that the entry registers.
 */
#pragma once
#include "host/gdextension/binder.hpp"

namespace Zelkor::gde {

const ClassDecl& simulation_class();
const ClassDecl& vault_class();

}  // namespace Zelkor::gde
