// The frames of with-blocks on the value stack, as pushenv makes them and popenv steps them: the
// handlers (VM_Compare.cpp) and the fast loop's cases share these. Main thread only.
//
// A frame of one or two instances (or of a struct) is self and other saved under a 0 word, the
// second instance to visit above that 0 when there is one. A frame over a list of instances (more
// than two) tops self, other, the list and the cursor into it (one past the entry being visited;
// the list's first entry is 0) with kWithListFrameMark.
#pragma once

#include <cstdint>

#include "platform/MemoryManager.h"
#include "vm/VM_Context.h"
#include "vm/VM_Handlers.h"

constexpr int64_t kWithListFrameMark = -1;

inline uint8_t* PushWithWord(uint8_t* sp, int64_t w) {
    sp -= 8;
    VM_Store<int64_t>(sp, w);
    return sp;
}
inline KQObjectBase* WithWordObject(int64_t w) { return reinterpret_cast<KQObjectBase*>(intptr_t(w)); }

// Saves self and other and pushes the 0 marker.
inline uint8_t* PushWithSimpleFrame(uint8_t* sp, VMContext* context) {
    sp = PushWithWord(sp, int64_t(reinterpret_cast<intptr_t>(context->self)));
    sp = PushWithWord(sp, int64_t(reinterpret_cast<intptr_t>(context->other)));
    return PushWithWord(sp, 0);
}

// with (a struct): the frame pushed at `sp`, other becoming self and self the struct.
inline uint8_t* EnterWithStruct(uint8_t* sp, KQObjectBase* obj, VMContext* context) {
    sp = PushWithSimpleFrame(sp, context);
    context->other = context->self;
    context->self = obj;
    return sp;
}

// A frame left at its saved other and self (`sp` at them): the stack past the frame.
inline uint8_t* LeaveWithFrame(uint8_t* sp, VMContext* context) {
    context->other = WithWordObject(VM_Load<int64_t>(sp));
    context->self = WithWordObject(VM_Load<int64_t>(sp + 8));
    return sp + 16;
}

// popenv's step (not its break form) of the frame at `sp`, which holds at least 24 bytes: Next,
// self the next instance to visit (the body runs again); Left, the frame left (a list freed) and
// `sp` past it; Short, nothing changed, a list frame the stack does not hold whole.
enum class WithStep { Next, Left, Short };
[[gnu::always_inline]] inline WithStep StepWithFrame(VMContext* context, uint8_t*& sp) {
    const int64_t top = VM_Load<int64_t>(sp);
    if (top == kWithListFrameMark) {
        if (!VM_StackHolds(context, sp, 40)) return WithStep::Short;
        auto* cursor = reinterpret_cast<int64_t*>(intptr_t(VM_Load<int64_t>(sp + 8))) - 1;
        if (*cursor != 0) {
            VM_Store<int64_t>(sp + 8, int64_t(reinterpret_cast<intptr_t>(cursor)));
            context->self = WithWordObject(*cursor);
            return WithStep::Next;
        }
        MemFree(reinterpret_cast<void*>(intptr_t(VM_Load<int64_t>(sp + 16))));
        sp += 24;
    } else {
        sp += 8;
        if (top != 0) {
            context->self = WithWordObject(top);
            return WithStep::Next;
        }
    }
    sp = LeaveWithFrame(sp, context);
    return WithStep::Left;
}
