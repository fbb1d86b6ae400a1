// A counting global operator new for benchmarks that report heap allocations per item.
// Include it in exactly one source file of a benchmark program: it replaces the global operators.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "support/MallocBackedDelete.h"

namespace bench {
inline std::atomic<uint64_t> Allocations{0};

// Heap allocations made by the process so far.
inline uint64_t AllocationCount() { return Allocations.load(std::memory_order_relaxed); }
}  // namespace bench

void* operator new(std::size_t size) {
    bench::Allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
