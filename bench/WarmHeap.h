// Benchmarks that compare sizes ten times apart run each case once untimed and then measure
// warm runs: the heap keeps every page it was given (nothing is trimmed back to the kernel, and
// large blocks come from the heap too), so a timed run reuses pages an earlier run touched
// instead of faulting them in again, which is costly on virtual machines. The transactions'
// blocks are the exception: their 2 MB slabs go back to the system when empty, so every run maps
// them afresh, one huge-page fault per 2 MB, the same share of each transaction at every size.
#pragma once

#include <malloc.h>

inline void KeepHeapWarm() {
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, -1);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
#endif
}
