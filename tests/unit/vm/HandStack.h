// A value stack of its own for calling instruction handlers directly, for operands that bytecode
// cannot build (array, pointer and unset values) and for the with-block frames.
#pragma once

#include <cstring>

#include "vm/VM_Handlers.h"

// A value stack of its own for direct handler calls; grows downwards like the machine's.
struct HandStack {
    static constexpr size_t kValueBytes = 512;
    // The values, then room for a frame (zeroed, as a run's first frame starts): the handlers'
    // depth checks measure against the frame, which lies above the values as in a run.
    alignas(16) uint8_t memory[kValueBytes + sizeof(VMFrame)] = {};
    uint8_t* sp = memory + kValueBytes;
    VMContext context{};

    HandStack() {
        static_assert(kValueBytes % alignof(VMFrame) == 0, "the frame lies on its alignment");
        context.codeSize = 4096;
        context.frame = reinterpret_cast<VMFrame*>(memory + kValueBytes);
    }
    template <typename T>
    void Push(const T& v) {
        sp -= sizeof(T);
        std::memcpy(sp, &v, sizeof(T));
    }
    void PushValue(const RValue& v) { Push(v); }
    template <typename T>
    T Top() const {
        T v;
        std::memcpy(&v, sp, sizeof(T));
        return v;
    }
    size_t Depth() const { return size_t(memory + kValueBytes - sp); }
};

