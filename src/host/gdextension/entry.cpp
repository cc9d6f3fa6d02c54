// The library entry: looks the engine up, then registers both classes at scene level and
// takes them out again when the engine leaves that level.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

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

// Registration order; the engine keeps a class until we unregister it, even after it has
// unloaded the library (an editor reload, or a project that no longer holds it).
constexpr size_t kClassCount = 2;
const ClassDecl* scene_classes[kClassCount] = {};
bool registered[kClassCount] = {};

// No C++ exception may reach the engine from the entry or the two callbacks.
void initialize(void*, int32_t level) noexcept {
    if (level == INIT_EDITOR) load_editor_help();  // the class reference; registers nothing
    if (level != INIT_SCENE) return;
    scene_classes[0] = &simulation_class();
    scene_classes[1] = &vault_class();
    try {
        for (size_t i = 0; i < kClassCount; ++i) register_class(*scene_classes[i], registered[i]);
    } catch (...) {
        // What was registered stays so until the scene level goes.
    }
}

// Inheritors before their parents: the reverse of registration.
void deinitialize(void*, int32_t level) noexcept {
    if (level != INIT_SCENE) return;
    for (size_t i = kClassCount; i-- > 0;) {
        if (!registered[i]) continue;
        registered[i] = false;
        try {
            unregister_class(*scene_classes[i]);
        } catch (...) {
        }
    }
}

// An engine of the first 4.x interface hands over its interface record where the lookup
// function belongs. The record holds pointers, so it is pointer-aligned, and it opens with the
// engine's version as two 32-bit numbers, 4 and 0; code at a function's address does not.
bool is_first_interface_record(const void* p) {
    if (reinterpret_cast<uintptr_t>(p) % alignof(void*) != 0) return false;
    uint32_t head[2];
    std::memcpy(head, p, sizeof head);
    return head[0] == 4 && head[1] == 0;
}

}  // namespace

extern "C" ZELKOR_EXPORT Bool zelkor_library_init(GetProcAddressFn get_proc_address,
                                                  ClassLibraryPtr library,
                                                  Initialization* r_initialization) noexcept {
    if (get_proc_address == nullptr || r_initialization == nullptr) return 0;
    if (is_first_interface_record(reinterpret_cast<const void*>(get_proc_address))) {
        // Nothing in that record is called, print_error included.
        std::printf("ERROR: Cannot load a GDExtension built for Godot %d.%d.%d using an older "
                    "version of Godot (4.0).\n",
                    ZELKOR_MIN_ENGINE_MAJOR, ZELKOR_MIN_ENGINE_MINOR, ZELKOR_MIN_ENGINE_PATCH);
        std::fflush(stdout);
        return 0;
    }
    try {
        if (!load_api(get_proc_address, library)) return 0;
    } catch (...) {
        return 0;
    }
    for (bool& r : registered) r = false;
    r_initialization->minimum_initialization_level = INIT_SCENE;
    r_initialization->userdata = nullptr;
    r_initialization->initialize = &initialize;
    r_initialization->deinitialize = &deinitialize;
    return 1;
}
