#include "alloc_faults.hpp"

#if defined(__ELF__)

#include <dlfcn.h>
#include <unwind.h>

#include <cstdlib>
#include <limits>
#include <new>

namespace fake::alloc {

namespace {

const void* library_base = nullptr;
const void* test_base = nullptr;
int64_t countdown = -1;  // negative: disarmed
int64_t seen = 0;
bool happened = false;
bool inside = false;  // the module lookup and the unwinder may allocate themselves

const void* module_of(uintptr_t address) {
    Dl_info info{};
    return dladdr(reinterpret_cast<void*>(address), &info) != 0 ? info.dli_fbase : nullptr;
}

// Walks outwards from operator new's caller until code of the library or of the test
// process is met; the C++ runtime's frames in between do the work for either.
struct Walk {
    uintptr_t caller = 0;
    bool at_caller = false;
    bool library = false;
};

_Unwind_Reason_Code visit(_Unwind_Context* context, void* arg) {
    auto& w = *static_cast<Walk*>(arg);
    const uintptr_t ip = _Unwind_GetIP(context);
    // The innermost frames, operator new among them, lie in the test process and would match
    // test_base at once, so they are passed over until the caller's address turns up.
    if (!w.at_caller) {
        if (ip != w.caller) return _URC_NO_REASON;
        w.at_caller = true;
    }
    // A return address can lie just past the end of the calling function; one byte back is inside
    // the call.
    const void* module = module_of(ip - 1);
    if (module == library_base || module == test_base) {
        w.library = module == library_base;
        return _URC_END_OF_STACK;
    }
    return _URC_NO_REASON;
}

bool asked_by_library(uintptr_t caller) {
    const void* module = module_of(caller - 1);
    if (module == library_base) return true;
    if (module == test_base) return false;
    Walk w;
    w.caller = caller;
    _Unwind_Backtrace(&visit, &w);
    return w.library;
}

}  // namespace

bool supported() { return true; }

void watch_library(const void* address_in_library) {
    library_base = module_of(reinterpret_cast<uintptr_t>(address_in_library));
    test_base = module_of(reinterpret_cast<uintptr_t>(&supported));
}

void fail_library_allocation(int64_t n) {
    seen = 0;
    happened = false;
    countdown = n;
}

void count_library_allocations() { fail_library_allocation(std::numeric_limits<int64_t>::max()); }

void disarm() { countdown = -1; }

int64_t library_allocations() { return seen; }

bool failure_happened() { return happened; }

}  // namespace fake::alloc

void* operator new(std::size_t size) {
    using namespace fake::alloc;
    if (countdown >= 0 && !inside && library_base != nullptr) {
        inside = true;
        const bool library = asked_by_library(reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
        inside = false;
        if (library) {
            ++seen;
            if (countdown-- == 0) {
                happened = true;
                throw std::bad_alloc();
            }
        }
    }
    if (void* p = std::malloc(size != 0 ? size : 1)) return p;
    throw std::bad_alloc();
}

// The rest of the plain family follows operator new onto malloc and free, so that every
// allocation is released the way it was made (AddressSanitizer checks that it is).
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return ::operator new(size, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

#else

namespace fake::alloc {

bool supported() { return false; }
void watch_library(const void*) {}
void fail_library_allocation(int64_t) {}
void count_library_allocations() {}
void disarm() {}
int64_t library_allocations() { return 0; }
bool failure_happened() { return false; }

}  // namespace fake::alloc

#endif
