// The heap's settings for a long run of many threads.
#pragma once

// Blocks of 256 KiB and more (large page texts, the URL table) get memory of
// their own from the system and give it back when freed, and a thread's heap
// keeps at most 2 MiB free at its end. The C library otherwise raises both
// sizes as blocks are freed (to the largest block freed so far, and twice
// that), after which page texts of every size are cut from the threads'
// heaps, which keep what was freed: a run then holds about twice the memory
// it uses. Called once at start, before any thread.
void SetUpAllocator();
