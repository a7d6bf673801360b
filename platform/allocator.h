// The heap's settings for a long run of many threads, and the large blocks
// kept for reuse.
#pragma once

#include <cstddef>

// Blocks of 256 KiB and more (large page texts, the URL table) get memory of
// their own from the system and give it back when freed, and a thread's heap
// keeps at most 2 MiB free at its end. The C library otherwise raises both
// sizes as blocks are freed (to the largest block freed so far, and twice
// that), after which page texts of every size are cut from the threads'
// heaps, which keep what was freed: a run then holds about twice the memory
// it uses. Called once at start, before any thread.
void SetUpAllocator();

// A large block given back to the system is unmapped, which makes every CPU
// that ran one of the program's threads flush its address translations, and
// a fresh one is faulted in page by page. Page texts and bodies of that size
// come and go all through a run, so their storage is kept here when freed,
// already faulted in, for the next one: at most 8 blocks of up to 2 MiB and
// 8 MiB in all, the oldest given back first when more come. Blocks are from
// malloc (a block that is taken may be grown by realloc or freed by free like
// any other). Thread-safe.
constexpr std::size_t kLargeBlock = std::size_t{256} << 10;
// The largest block kept: a larger one is one of the few very large pages of
// a site, and kept it would push out the blocks of the many others.
constexpr std::size_t kLargeBlockKept = std::size_t{2} << 20;

// A block of at least n bytes (n at least kLargeBlock, else null): the
// smallest kept one of at most twice that, else the largest smaller one grown
// to n, else null (the caller allocates one). capacity is set to its size.
void* TakeLargeBlock(std::size_t n, std::size_t& capacity) noexcept;
// Keeps a block from malloc whose usable size is capacity, or frees it (one
// below kLargeBlock or above kLargeBlockKept always). Null is ignored.
void KeepLargeBlock(void* block, std::size_t capacity) noexcept;
// Frees every kept block: at the end of a run, when none is needed for a
// while.
void FreeKeptBlocks() noexcept;
// The bytes kept now.
std::size_t KeptBlockBytes() noexcept;
