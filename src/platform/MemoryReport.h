// The allocator's report of a refused block, for callers that find a size beyond what they can
// hold before they ask the heap for it: the game then sees what a refused allocation of that size
// would have shown, "Memory allocation failed: Attempting to allocate N bytes" (a runtime error
// once the game loop has installed its out-of-memory callback, MemoryManager.h).
#pragma once

#include <cstdint>

// Reports a request of `size` bytes as MemAlloc reports one the heap refuses.
void MemReportOutOfMemory(uint64_t size);
