#include "process/HeapTuning.h"

// Any C library header defines __GLIBC__ on glibc; without one the checks
// below would always fail and both functions do nothing.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace recall::process {

void keepFreedHeapForStreaming()
{
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 8 * 1024 * 1024);
#endif
}

void returnFreedHeap()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace recall::process
