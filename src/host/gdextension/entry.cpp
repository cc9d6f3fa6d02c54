// The library entry: looks the engine up, then registers both classes at scene level.
#include "host/gdextension/api.hpp"
#include "host/gdextension/classes.hpp"
#include "host/gdextension/editor_help.hpp"

#if defined(_WIN32)
#define ZELKOR_EXPORT __declspec(dllexport)
#else
#define ZELKOR_EXPORT __attribute__((visibility("default")))
#endif

namespace {

using namespace Zelkor::gde;

void initialize(void*, int32_t level) {
    if (level == INIT_EDITOR) load_editor_help();  // the class reference; registers nothing
    if (level != INIT_SCENE) return;
    register_class(simulation_class());
    register_class(vault_class());
}

// The engine drops our classes itself when it leaves the scene level.
void deinitialize(void*, int32_t) {}

}  // namespace

extern "C" ZELKOR_EXPORT Bool zelkor_library_init(GetProcAddressFn get_proc_address,
                                                  ClassLibraryPtr library,
                                                  Initialization* r_initialization) {
    if (get_proc_address == nullptr || r_initialization == nullptr) return 0;
    if (!load_api(get_proc_address, library)) return 0;
    r_initialization->minimum_initialization_level = INIT_SCENE;
    r_initialization->userdata = nullptr;
    r_initialization->initialize = &initialize;
    r_initialization->deinitialize = &deinitialize;
    return 1;
}
