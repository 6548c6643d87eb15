// A frame holding arguments the way a script call lays them out (the value slots just above the
// frame, their count in it), for tests that give code running outside a run its arguments: a
// context's frame, or the current context's while a RunningArguments scope lives.
#pragma once

#include <cstring>
#include <initializer_list>
#include <memory>

#include "vm/VM_Context.h"

class ArgumentFrame {
public:
    // The values are copied into the slots as they are (their references go with them).
    explicit ArgumentFrame(std::initializer_list<RValue> values)
        : m_memory(new RValue[kFrameSlots + values.size()]()) {
        static_assert(sizeof(VMFrame) == kFrameSlots * sizeof(RValue), "a frame fills whole value slots");
        VMFrame* frame = Frame();
        std::memset(static_cast<void*>(frame), 0, sizeof(VMFrame));
        frame->marker = kVMFrameMarker;
        frame->argCount = int32_t(values.size());
        frame->callerFramePosition = -1;
        RValue* slot = Args();
        for (const RValue& v : values) *slot++ = v;
    }
    VMFrame* Frame() { return reinterpret_cast<VMFrame*>(m_memory.get()); }
    RValue* Args() { return VMFrameArgs(Frame()); }

private:
    static constexpr size_t kFrameSlots = sizeof(VMFrame) / sizeof(RValue);
    std::unique_ptr<RValue[]> m_memory;
};

// The current context, while the scope lives, is one whose running frame holds `values` as its
// arguments (VM_RunArgs), as inside a script call.
class RunningArguments {
public:
    explicit RunningArguments(std::initializer_list<RValue> values)
        : m_frame(values), m_context(new VMContext()), m_saved(VMCurrentContext) {
        m_context->frame = m_frame.Frame();
        VMCurrentContext = m_context.get();
    }
    ~RunningArguments() { VMCurrentContext = m_saved; }
    RunningArguments(const RunningArguments&) = delete;
    RunningArguments& operator=(const RunningArguments&) = delete;
    RValue* Args() { return m_frame.Args(); }

private:
    ArgumentFrame m_frame;
    std::unique_ptr<VMContext> m_context;
    VMContext* m_saved;
};
