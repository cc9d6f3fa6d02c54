/*
 * Loads the extension at run time and looks up its zelkor_library_init, through LoadLibraryA on
 * Windows and dlopen elsewhere. The handle and the entry stay in file-wide variables, so repeated
 * calls return the same entry until close_extension clears both. A library that cannot be loaded,
 * or has no such symbol, ends the process with status 3.
 */
#include "library_loader.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace fake {

namespace {

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "cannot load the extension: %s\n", what.c_str());
    std::exit(3);
}

}  // namespace

std::string extension_file_path() {
    std::string path = ZELKOR_EXTENSION_PATH;
#if defined(_WIN32)
    // The build hands us a host path; under Wine the host root is drive Z:.
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    for (char& c : path)
        if (c == '/') c = '\\';
#endif
    return path;
}

namespace {

#if defined(_WIN32)
HMODULE library = nullptr;
#else
void* library = nullptr;
#endif
Zelkor::gde::InitializationFunction entry = nullptr;

}  // namespace

Zelkor::gde::InitializationFunction extension_entry() {
    if (entry != nullptr) return entry;
    const std::string path = extension_file_path();
#if defined(_WIN32)
    library = LoadLibraryA(path.c_str());
    if (!library) die(path + " (error " + std::to_string(GetLastError()) + ")");
    auto sym = reinterpret_cast<void*>(GetProcAddress(library, "zelkor_library_init"));
#else
    library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) die(dlerror());
    void* sym = dlsym(library, "zelkor_library_init");
#endif
    if (!sym) die("no zelkor_library_init in " + path);
    entry = reinterpret_cast<Zelkor::gde::InitializationFunction>(sym);
    return entry;
}

bool close_extension() {
    if (library == nullptr) return true;
    const std::string path = extension_file_path();
    // The pointer leads into the library, so it must go with it; the next extension_entry then
    // looks it up anew.
    entry = nullptr;
#if defined(_WIN32)
    FreeLibrary(library);
    library = nullptr;
    return GetModuleHandleA(path.c_str()) == nullptr;
#else
    dlclose(library);
    library = nullptr;
    // RTLD_NOLOAD loads nothing: it gives a handle only if the library is still mapped. That
    // handle counts as a reference, hence the dlclose below.
    void* still = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (still == nullptr) return true;
    dlclose(still);
    return false;
#endif
}

}  // namespace fake
