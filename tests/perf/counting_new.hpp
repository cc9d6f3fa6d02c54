#pragma once
// Heap allocations counted by the replaced global operator new of this test program.
#include <cstddef>

namespace Zelkor::perf {

// Allocations made while a CountAllocations guard was alive.
std::size_t allocation_count();

class CountAllocations {
public:
    CountAllocations();
    ~CountAllocations();
    CountAllocations(const CountAllocations&) = delete;
    CountAllocations& operator=(const CountAllocations&) = delete;
    // Allocations since this guard was made.
    std::size_t count() const;

private:
    std::size_t start_;
};

} // namespace Zelkor::perf
