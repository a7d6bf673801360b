#include "platform/allocator.h"

#include <cstdlib>  // defines __GLIBC__ where it applies
#if defined(__GLIBC__)
#include <malloc.h>
#endif

void SetUpAllocator() {
#if defined(__GLIBC__)
  // Setting them also stops the library from moving them. A smaller end kept
  // free costs the threads' heaps a page fault for nearly every page text.
  mallopt(M_MMAP_THRESHOLD, 256 << 10);
  mallopt(M_TRIM_THRESHOLD, 2 << 20);
#endif
}
