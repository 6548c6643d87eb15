// The player's memory as the player sets it up before it loads a game: the memory manager's
// size-class pools and its heap settings (large blocks kept in the heap and reused, not mapped
// afresh for each), the string records' lock, and this thread marked as the one that runs
// scripts. Every benchmark calls it first, before it makes anything, so that both its own side and
// what it compares with run on the memory a game runs on; without it each large text or array
// faults in fresh pages and the figures measure the kernel.
#pragma once

#include "platform/MemoryManager.h"
#include "platform/Thread.h"
#include "runtime/RValue.h"

namespace bench {

inline void SetUpPlayerMemory() {
    MemoryManager_Init();
    RefString_InitLock();
    Thread_MarkMainThread();
}

}  // namespace bench
