// A profiler that counts the builtin calls a run makes: installed for the counter's life, so a
// test sees whether a fused case still reports every call it took over.
#pragma once

#include "vm/VM_Exec.h"

struct BuiltinCallCounter {
    static inline int calls = 0;
    BuiltinCallCounter() {
        calls = 0;
        g_VMDebuggerHooks.profilerPush = [](int32_t kind, int32_t) { calls += kind == 0; };
        g_VMDebuggerHooks.profilerPop = [] {};
        VM_DebuggerHooksChanged();
    }
    ~BuiltinCallCounter() {
        g_VMDebuggerHooks.profilerPush = nullptr;
        g_VMDebuggerHooks.profilerPop = nullptr;
        VM_DebuggerHooksChanged();
    }
    BuiltinCallCounter(const BuiltinCallCounter&) = delete;
    BuiltinCallCounter& operator=(const BuiltinCallCounter&) = delete;
};
