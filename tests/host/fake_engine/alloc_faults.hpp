#pragma once
// Allocation failures inside the library, as under a memory cap: the test process replaces the
// global operator new, and an armed failure throws std::bad_alloc from the n-th allocation the
// library's own code asks for (directly or through the C++ runtime). Allocations of the fake
// engine and of the tests never fail, since the real engine is not where the fault lies.
//
// Only where the library takes operator new from the process (ELF): the Windows DLL carries
// its own C++ runtime, out of the test process's reach.
#include <cstdint>

namespace fake::alloc {

bool supported();
// Tells library allocations apart from the rest: any address inside the loaded library.
void watch_library(const void* address_in_library);
// The n-th library allocation from now on (0 is the next) fails, once; then it disarms.
void fail_library_allocation(int64_t n);
// Counts library allocations without failing any.
void count_library_allocations();
void disarm();
// Library allocations seen since the last arming, and whether the armed failure happened.
int64_t library_allocations();
bool failure_happened();

}  // namespace fake::alloc
