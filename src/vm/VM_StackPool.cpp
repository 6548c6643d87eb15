// The value stack's blocks: a pool of 32 KB blocks that runs take and give back, and the growth
// that moves a run's stack into a larger block. Frames and the unwinder hold positions as
// distances from a block's end, so only the few raw pointers named in VMStack_Grow move with it.
#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/MemoryManager.h"
#include "runtime/JS_Errors.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Frames.h"
#include "vm/VM_Handlers.h"

namespace {
CBucket<kVMStackBlockSize, 1u << 20, 0> s_stackPool;
uint32_t s_stackPages = 0;
bool s_stackPoolReady = false;

}  // namespace

void VMStackPool_Init() {
    if (s_stackPoolReady) return;
    s_stackPool.ResetCounters();
    g_pVMStackPool = &s_stackPool;
    s_stackPoolReady = true;
}

uint8_t* VMStackPool_Alloc() {
    VMStackPool_Init();
    void* page = nullptr;
    auto* block = static_cast<uint8_t*>(s_stackPool.Alloc(false, &page));
    if (page) ++s_stackPages;
    return block;
}

void VMStackPool_Free(uint8_t* block) {
    if (!block) return;
    if (s_stackPoolReady && s_stackPool.FreeBlock(block)) return;
    MemFree(block);
}

void VMStackPool_FreeTaken(uint8_t* block) { s_stackPool.FreeChain(block, block, 1); }

uint32_t VMStackPool_FreeCount() { return s_stackPool.FreeCount(); }
uint32_t VMStackPool_UsedCount() { return s_stackPool.InUseCount(); }
uint32_t VMStackPool_PageCount() { return s_stackPages; }

int64_t VMStackLimit = kVMStackLimitDefault;

thread_local uintptr_t VMNativeStackFloor = 0;

uintptr_t VMNativeStack_WorkOutFloor() {
    // The reserve covers the deepest builtin or library call a script can make from the last run
    // allowed (text formatting, file and image decoders), with room to report the error.
    uintptr_t low = 0;
    size_t size = 0;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* address = nullptr;
        if (pthread_attr_getstack(&attr, &address, &size) != 0) size = 0;
        low = reinterpret_cast<uintptr_t>(address);
        pthread_attr_destroy(&attr);
    }
    if (size == 0) {
        // Unknown bounds: measure from here with the smallest stack a thread here gets by default.
        size = size_t(2) << 20;
        low = reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) - size;
    }
    const size_t reserve = std::max<size_t>(size / 8, size_t(256) << 10);
    VMNativeStackFloor = reserve < size ? low + reserve : low + size / 2;
    return VMNativeStackFloor;
}

uint8_t* VMStack_Grow(VMContext* context, uint8_t* sp, int32_t needBytes) {
    const int32_t oldSize = context->stackSize;
    int32_t extra = kVMStackGrowth;
    while (extra < needBytes + kVMStackReserve) extra += kVMStackGrowth;
    const int64_t wanted = int64_t(oldSize) + extra;
    if (wanted > VMStackLimit || wanted > INT32_MAX) {
        VM_EndRun(context);
        VMFatalError(context, "Stack overflow");
        if (wanted > INT32_MAX) return sp;  // not reachable with a sane limit; nothing to grow into
    }
    const int32_t newSize = int32_t(wanted);
    auto* block = static_cast<uint8_t*>(MemAlloc(uint64_t(newSize), MEM_SITE, true));
    if (!block) {
        VM_EndRun(context);
        VMFatalError(context, "Out of memory growing the value stack to %d bytes", newSize);
        return sp;
    }
    uint8_t* oldBlock = context->stackBlock;
    std::memcpy(block + extra, oldBlock, size_t(oldSize));
    const ptrdiff_t delta = (block + extra) - oldBlock;
    auto moved = [&](auto* p) -> decltype(p) {
        auto* b = reinterpret_cast<uint8_t*>(p);
        if (b >= oldBlock && b <= oldBlock + oldSize) return reinterpret_cast<decltype(p)>(b + delta);
        return p;
    };
    context->frame = moved(context->frame);
    if (g_VMUnwindState.stackPointer) g_VMUnwindState.stackPointer = moved(g_VMUnwindState.stackPointer);
    sp = moved(sp);
    context->stackBlock = block;
    context->stackSize = newSize;
    VMStackPool_Free(oldBlock);
    return sp;
}
