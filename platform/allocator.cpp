#include "platform/allocator.h"

#include <pthread.h>

#include <cstdint>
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

namespace {

// Enough for the pages of a run in flight between their fetch, their scan
// and their write.
constexpr int kMostBlocks = 8;
constexpr std::size_t kMostBytes = std::size_t{8} << 20;

struct Kept {
  void* block;
  std::size_t size;
  std::uint64_t order;  // when it was kept
};

struct Shelf {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  Kept items[kMostBlocks] = {};
  int count = 0;
  std::size_t bytes = 0;
  std::uint64_t next = 0;

  void RemoveAt(int i) {
    bytes -= items[i].size;
    items[i] = items[--count];
  }
};

Shelf& TheShelf() {
  static Shelf shelf;
  return shelf;
}

// Whether a block of the size serves a request of n bytes: the block stays
// in use as long as the text it holds, so not one of more than twice that.
bool Serves(std::size_t size, std::size_t n) { return size >= n && size / 2 <= n; }

}  // namespace

void* TakeLargeBlock(std::size_t n, std::size_t& capacity) noexcept {
  capacity = 0;
  if (n < kLargeBlock) return nullptr;
  Shelf& shelf = TheShelf();
  if (pthread_mutex_lock(&shelf.lock) != 0) return nullptr;
  // The smallest that serves, else the largest smaller one, grown.
  int best = -1, below = -1;
  for (int i = 0; i < shelf.count; ++i) {
    const std::size_t size = shelf.items[i].size;
    if (Serves(size, n)) {
      if (best < 0 || size < shelf.items[best].size) best = i;
    } else if (size < n && (below < 0 || size > shelf.items[below].size)) {
      below = i;
    }
  }
  const bool grow = best < 0 && below >= 0;
  if (grow) best = below;
  void* block = nullptr;
  if (best >= 0) {
    block = shelf.items[best].block;
    capacity = shelf.items[best].size;
    shelf.RemoveAt(best);
  }
  pthread_mutex_unlock(&shelf.lock);
  if (grow) {
    // Its pages are in use already: growing it maps only the rest, where a
    // fresh block would map all of it while this one stays unused. Its
    // bytes need not move, but realloc cannot be told so.
    if (void* grown = std::realloc(block, n)) {
      block = grown;
      capacity = n;
    } else {
      KeepLargeBlock(block, capacity);
      block = nullptr;
      capacity = 0;
    }
  }
  return block;
}

void KeepLargeBlock(void* block, std::size_t capacity) noexcept {
  if (!block) return;
  if (capacity < kLargeBlock || capacity > kLargeBlockKept) {
    std::free(block);
    return;
  }
  Shelf& shelf = TheShelf();
  if (pthread_mutex_lock(&shelf.lock) != 0) {
    std::free(block);
    return;
  }
  // Room is made by giving back the blocks kept longest, freed outside the
  // lock (an unmapping takes long).
  void* freed[kMostBlocks];
  int nFreed = 0;
  while (shelf.count == kMostBlocks || shelf.bytes + capacity > kMostBytes) {
    int oldest = 0;
    for (int i = 1; i < shelf.count; ++i)
      if (shelf.items[i].order < shelf.items[oldest].order) oldest = i;
    freed[nFreed++] = shelf.items[oldest].block;
    shelf.RemoveAt(oldest);
  }
  shelf.items[shelf.count++] = Kept{block, capacity, shelf.next++};
  shelf.bytes += capacity;
  pthread_mutex_unlock(&shelf.lock);
  for (int i = 0; i < nFreed; ++i) std::free(freed[i]);
}

void FreeKeptBlocks() noexcept {
  Shelf& shelf = TheShelf();
  void* freed[kMostBlocks];
  int nFreed = 0;
  if (pthread_mutex_lock(&shelf.lock) != 0) return;
  while (shelf.count) {
    freed[nFreed++] = shelf.items[shelf.count - 1].block;
    shelf.RemoveAt(shelf.count - 1);
  }
  pthread_mutex_unlock(&shelf.lock);
  for (int i = 0; i < nFreed; ++i) std::free(freed[i]);
}

std::size_t KeptBlockBytes() noexcept {
  Shelf& shelf = TheShelf();
  if (pthread_mutex_lock(&shelf.lock) != 0) return 0;
  const std::size_t bytes = shelf.bytes;
  pthread_mutex_unlock(&shelf.lock);
  return bytes;
}
