// The replaceable operator delete forms for a program whose replaced operator new takes its
// memory from malloc: they give it back with free. Include it in the one source file that
// replaces operator new (a benchmark counting allocations, a test failing them on request).
// support/ holds what the tests and the benchmarks share; model and formats never include it.
#pragma once

#include <cstdlib>
#include <new>

// GCC matches free() against the operator new it sees called and calls them mismatched; here
// both are malloc-backed replacements, so they do pair up.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
