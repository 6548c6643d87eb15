// The value stack's blocks: a pool of 32 KB blocks that runs take and give back, and the growth
// that moves a run's stack into a larger block. Frames and the unwinder hold positions as
// distances from a block's end, so only the few raw pointers named in VMStack_Grow move with it.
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

// The size a block of `oldSize` bytes grows to for `needBytes` more below its stack pointer;
// `overflow`: past VMStackLimit (the "Stack overflow" error), the size it would have wanted.
int64_t VMStack_GrownSize(int64_t oldSize, int32_t needBytes, bool* overflow);

int64_t VMStack_GrownSize(int64_t oldSize, int32_t needBytes, bool* overflow) {
    int32_t extra = kVMStackGrowth;
    while (extra < needBytes + kVMStackReserve) extra += kVMStackGrowth;
    int64_t wanted = oldSize + extra;
    *overflow = wanted > VMStackLimit || wanted > INT32_MAX;
    if (*overflow) return wanted;
    // A deep recursion grows the block many times: by half its size each time (whole growth
    // steps, never past the limit), so the copies cost as much as the stack itself rather than
    // its square.
    const int64_t half = (oldSize / 2 + kVMStackGrowth - 1) / kVMStackGrowth * kVMStackGrowth;
    if (half > extra) {
        const int64_t room = std::min<int64_t>(VMStackLimit, INT32_MAX) - oldSize;
        extra = int32_t(std::min<int64_t>(half, std::max<int64_t>(extra, room)));
        wanted = oldSize + extra;
    }
    return wanted;
}

uint8_t* VMStack_Grow(VMContext* context, uint8_t* sp, int32_t needBytes) {
    const int32_t oldSize = context->stackSize;
    bool overflow = false;
    const int64_t wanted = VMStack_GrownSize(oldSize, needBytes, &overflow);
    const int32_t extra = int32_t(wanted - oldSize);
    if (overflow) {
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
