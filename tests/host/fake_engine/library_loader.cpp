/*
 * Turns the build-time path of the extension into one the platform's loader accepts, loads the
 * library from it and looks up its entry symbol. A failed load or lookup ends the process, so
 * callers get a non-null entry.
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
    // For example, /build/x.dll has become Z:/build/x.dll and now becomes Z:\build\x.dll.
    for (char& c : path)
        if (c == '/') c = '\\';
#endif
    return path;
}

Zelkor::gde::InitializationFunction extension_entry() {
    // The static runs the load on the first call only; the handle is not closed, so the entry
    // stays valid for later calls.
    static Zelkor::gde::InitializationFunction entry = [] {
        const std::string path = extension_file_path();
#if defined(_WIN32)
        HMODULE lib = LoadLibraryA(path.c_str());
        if (!lib) die(path + " (error " + std::to_string(GetLastError()) + ")");
        auto sym = reinterpret_cast<void*>(GetProcAddress(lib, "zelkor_library_init"));
#else
        void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) die(dlerror());
        void* sym = dlsym(lib, "zelkor_library_init");
#endif
        if (!sym) die("no zelkor_library_init in " + path);
        return reinterpret_cast<Zelkor::gde::InitializationFunction>(sym);
    }();
    return entry;
}

}  // namespace fake
