// A value stack of its own for calling instruction handlers directly, for operands that bytecode
// cannot build (array, pointer and unset values) and for the with-block frames.
#pragma once

#include <cstring>

#include "vm/VM_Handlers.h"

// A value stack of its own for direct handler calls; grows downwards like the machine's.
struct HandStack {
    alignas(16) uint8_t memory[512] = {};
    uint8_t* sp = memory + sizeof memory;
    VMContext context{};

    // The handlers' depth checks measure against the frame: here the stack's end stands for it.
    HandStack() {
        context.codeSize = 4096;
        context.frame = reinterpret_cast<VMFrame*>(memory + sizeof memory);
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
    size_t Depth() const { return size_t(memory + sizeof memory - sp); }
};

