// Replaces every global operator new/delete of this program with malloc-backed ones that
// count while a CountAllocations guard is alive. One thread only: plain counters.
#include "perf/counting_new.hpp"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

// Grows for the whole run and is not reset, so a guard's result is the difference between two
// readings.
std::size_t g_allocations = 0;
// A depth rather than a flag: when an inner guard ends, an outer one is still above zero and goes
// on counting.
int g_counting = 0;

void* allocate(std::size_t n) {
    // Counted before malloc is tried, so a request that fails is in the total too.
    if (g_counting > 0) ++g_allocations;
    // malloc(0) may return null, which the next line would take for exhaustion, while operator new
    // must give a real address.
    void* p = std::malloc(n == 0 ? 1 : n);
    if (!p) throw std::bad_alloc();
    return p;
}

// Over-aligned blocks keep the malloc'd address just below the aligned one.
void* allocate_aligned(std::size_t n, std::align_val_t al) {
    const std::size_t align = static_cast<std::size_t>(al);
    // Rounding up moves the address by at most align - 1 and the slot needs one pointer. With
    // 8-byte pointers, raw 0x1010 and align 64, base is 0x1018, the aligned address 0x1040 and the
    // slot 0x1038.
    void* raw = allocate(n + align + sizeof(void*));
    const auto base = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*);
    const std::uintptr_t aligned = (base + align - 1) & ~(static_cast<std::uintptr_t>(align) - 1);
    reinterpret_cast<void**>(aligned)[-1] = raw;
    return reinterpret_cast<void*>(aligned);
}

void release_aligned(void* p) {
    // Deleting null is legal, but reading the slot below it is not.
    if (p) std::free(static_cast<void**>(p)[-1]);
}

} // namespace

namespace Zelkor::perf {

std::size_t allocation_count() { return g_allocations; }

CountAllocations::CountAllocations() : start_(g_allocations) { ++g_counting; }
CountAllocations::~CountAllocations() { --g_counting; }
std::size_t CountAllocations::count() const { return g_allocations - start_; }

} // namespace Zelkor::perf

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t n, std::align_val_t al) { return allocate_aligned(n, al); }
void* operator new[](std::size_t n, std::align_val_t al) { return allocate_aligned(n, al); }

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
// Blocks from the aligned forms must come back here, because free accepts just the address malloc
// gave, not the aligned one.
void operator delete(void* p, std::align_val_t) noexcept { release_aligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release_aligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release_aligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release_aligned(p); }
