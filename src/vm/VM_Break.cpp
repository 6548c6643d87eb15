// The break instruction's sub-operations: array-index checks, the element accesses of
// multi-dimensional arrays, the array-owner stamp, the static-struct marker, the saved array
// reference, the null test and the debugger break. The debugger break executes the instruction
// the breakpoint replaced, so a break word that is still in place after the breakpoints are
// restored (one compiled into the code, with no debugger) is passed over, never re-entered.
#include <cstring>

#include "runtime/GC.h"
#include "runtime/Object.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Main.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Frames.h"
#include "vm/VM_Handlers.h"
#include "vm/VM_Slots.h"

namespace {

constexpr int32_t kMaxArrayIndex = 32000;

// Only the top byte (0xFF) and the zero low half are tested; bits 16 to 23 may hold anything, so
// 0xFF0F0000 matches while 0xFF0FFFFF, which carries sub-operation -1, does not.
inline bool IsDebuggerBreakWord(uint32_t word) { return word >= 0xFF000000u && (word & 0xFFFF) == 0; }

// The value a multi-dimensional access works on: the referenced cell, or the stack slot itself.
RValue* AccessedCell(RValue* stackValue) {
    // The result may point at the caller's own local, so callers compare it with that local's
    // address to learn whether the stack itself held the value.
    if (IsCellReference(*stackValue)) return static_cast<RValue*>(stackValue->ptr);
    return stackValue;
}

// Takes a 4-byte index above a 16-byte value and writes the element over that value, so the stack
// shrinks by 4 bytes in total.
uint8_t* PushAf(uint8_t* sp, VMContext* context) {
    const int32_t index = VM_Load<int32_t>(sp);
    sp += 4;
    RValue stackValue = VM_LoadValue(sp);
    RValue* cell = AccessedCell(&stackValue);
    RValue out;
    out.v64 = 0;
    out.flags = 0;
    out.kind = VALUE_UNDEFINED;
    VMIndexError_Clear();
    const bool ok = GetValueAtIndex(&out, cell, context->self, index, false, false);
    // Freed only after the read, since the element may live inside this value. A cell reference is
    // not freed, because the cell it points to belongs to its container.
    if (cell == &stackValue) RValue_Free(&stackValue);
    VM_StoreValue(sp, out);
    // Raised last, when the slot already holds the result and the value has been released.
    if (!ok && VMIndexError.error)
        RaiseRuntimeError("Variable Index [%d] out of range [%d]", VMIndexError.index, VMIndexError.length);
    return sp;
}

// Pops 36 bytes: the index at sp, the reference at sp + 4 and the value to store at sp + 20. The
// reference is normally the one PushAc left, with CurrentArrayReference naming the array that
// contains the cell.
uint8_t* PopAf(uint8_t* sp, VMContext* context) {
    const int32_t index = VM_Load<int32_t>(sp);
    RValue reference = VM_LoadValue(sp + 4);
    uint8_t* valueSlot = sp + 20;
    RValue value = VM_LoadValue(valueSlot);
    sp += 36;
    if (!IsCellReference(reference)) {
        RValue_Free(&reference);
        RValue_Free(&value);
        // The popped slot would otherwise keep the bits of a value that has just been freed.
        VM_StoreUndefined(valueSlot);
        RaiseRuntimeError("Array setup incorrect");
        return sp;
    }
    VMIndexError_Clear();
    {
        // The inner block ends this scope before CurrentArrayReference is cleared, so the store
        // runs entirely under the containing array as owner.
        GCOwnerScope owner(CurrentArrayReference);
        SetValueAtIndex(static_cast<RValue*>(reference.ptr), &value, context->self, index);
    }
    CurrentArrayReference = nullptr;
    RValue_Free(&value);
    VM_StoreUndefined(valueSlot);
    if (VMIndexError.error)
        RaiseRuntimeError("Variable Index [%d] out of range [%d]", VMIndexError.index, VMIndexError.length);
    return sp;
}

// Replaces the index and array with a reference to the element, ready for a further PushAc, PushAf
// or PopAf. The element is made an array if it is not one yet, so writing to a[2][5] works even
// when a[2] was never set.
uint8_t* PushAc(uint8_t* sp, VMContext*) {
    const int32_t index = VM_Load<int32_t>(sp);
    sp += 4;
    RValue stackValue = VM_LoadValue(sp);
    RValue* cell = AccessedCell(&stackValue);
    if (RValue_Kind(cell) != VALUE_ARRAY || !cell->pRefArray) {
        RaiseRuntimeError("variable is not an array");
        return sp;
    }
    RefDynamicArrayOfRValue* array = cell->pRefArray;
    array->ClaimOwner();
    if (index < 0) {
        RaiseRuntimeError("Variable Index [%d] out of range [%d]", index, array->m_length);
        return sp;
    }
    // Writing past the end extends the array: index 5 on a length of 3 asks for 6 elements.
    if (index >= array->m_length && !Array_Grow(array, index + 1)) {
        RaiseRuntimeError("Unable to grow array to %d elements", index + 1);
        return sp;
    }
    // Taken after the growth, so the pointer refers to the current storage.
    RValue* element = &array->m_items[index];
    if (RValue_Kind(element) != VALUE_ARRAY || !element->pRefArray) {
        RValue_Free(element);
        RefDynamicArrayOfRValue* inner = NewArrayObject();
        element->pRefArray = inner;
        element->flags = 0;
        element->kind = VALUE_ARRAY;
        GCWriteBarrier(array, inner);
    }
    // A stack slot that held the array itself gives up its reference only while another holder
    // keeps the array (and so the element) alive.
    if (cell == &stackValue && array->m_refCount > 1) RValue_Free(&stackValue);
    RValue reference;
    reference.ptr = element;
    reference.flags = RVFLAG_CELL_REF;
    reference.kind = VALUE_PTR;
    VM_StoreValue(sp, reference);
    array->m_arrayFlags |= kArrayElementReferenced;
    CurrentArrayReference = array;
    return sp;
}

// Restores the original words, pauses if wanted, runs the replaced instruction here and then puts
// the break words back. Every hook is optional and is tested before it is called.
uint8_t* DebuggerBreak(uint32_t word, uint8_t* sp, VMContext* context, bool restore) {
    const VMBreakpointHooks& hooks = g_VMBreakpointHooks;
    const uint8_t* address = context->bytecodeBase + context->currentPosition;
    bool pause = true;
    if (hooks.newerFormat && hooks.newerFormat()) {
        bool hasCondition = false;
        if (hooks.find && hooks.find(address, &hasCondition) && hasCondition && hooks.evaluateCondition) {
            PendingErrorFlag = false;
            const double value = hooks.evaluateCondition(address);
            // A condition that fails to evaluate pauses as if it were true; otherwise the result
            // must exceed 0.5, so 1 pauses and 0 does not. Clearing the flag beforehand keeps an
            // earlier error from counting, and clearing it afterwards keeps the condition's own
            // error from lingering.
            pause = PendingErrorFlag || value > 0.5;
            PendingErrorFlag = false;
        }
    }
    if (pause && hooks.suspendProfiling) hooks.suspendProfiling();
    // Moves pc back onto the break's own position, so the word read below is the restored
    // instruction there. Without restore, the instruction at the existing pc is used.
    if (restore) context->pc = context->currentPosition;
    if (hooks.restoreWords) hooks.restoreWords();
    if (pause && hooks.debuggerExists && hooks.debuggerExists() && hooks.waitWhilePaused) hooks.waitWhilePaused();

    // The instruction the breakpoint stood in for.
    const int32_t pos = context->pc;
    if (pos + 4 <= context->codeSize) {
        const uint32_t original = VM_Load<uint32_t>(context->bytecodeBase + pos);
        int32_t next = pos + 4;
        // Bit 30 marks an inline operand whose type is in bits 16 to 19. At position 40 with an
        // 8-byte operand, next becomes 52.
        if (original & 0x40000000u) next += int32_t(vm::InterpreterOperandSize((original >> 16) & 0xF));
        if (next > context->codeSize) {
            VM_EndRun(context);
            VMFatalError(context, "Instruction %08x at %d runs past the end of the code", original, pos);
        } else {
            // The position, pc and handler index advance before the handler is called, so a
            // handler that changes them has the last word, and a skipped break word is already
            // behind pc.
            context->currentPosition = pos;
            context->pc = next;
            const int32_t* map = VMContext_OffsetMap(context);
            if (map && map[next >> 2] >= 0)
                context->handlerIndex = next == context->codeSize ? VMContext_InstructionCount(context) : map[next >> 2];
            if (!IsDebuggerBreakWord(original) && original != word) {
                VMCurrentContext = context;
                sp = VMHandlerTable[(original >> 24) & 31](original, sp, context->bytecodeBase + pos + 4, context);
            }
        }
    }
    // Done after the handler has run, since the words had to stay restored while the instruction
    // was read. A missing suspended hook counts as not suspended.
    if (hooks.insertWords && !(hooks.suspended && hooks.suspended())) hooks.insertWords();
    return sp;
}

}  // namespace

// The bytes each sub-operation takes or reads from the stack (an index, a value, a reference).
static int64_t BreakOperandBytes(int32_t subOperation) {
    // Sizes are sums of a 4-byte index and 16-byte values: 20 is one of each, 36 is an index and
    // two values. Sub-operations that read nothing need 0.
    switch (subOperation) {
        case -1:
        case -5:
            return 4;
        case -2:
        case -4:
            return 20;
        case -3:
            return 36;
        case -10:
            return 16;
        default:
            return 0;
    }
}

uint8_t* DoBreak(uint32_t word, int32_t subOperation, uint8_t* sp, const uint8_t*, VMContext* context, bool restore) {
    if (!VM_StackHolds(context, sp, BreakOperandBytes(subOperation))) return VM_StackUnderflow(context, sp);
    switch (subOperation) {
        case 0: return DebuggerBreak(word, sp, context, restore);
        case -1: {
            // The index is only inspected and stays on the stack for the instruction that uses it;
            // 0 to 31999 pass.
            const int32_t index = VM_Load<int32_t>(sp);
            if (index < 0)
                VMFatalError(context, "Array index must be positive");
            else if (index >= kMaxArrayIndex)
                VMFatalError(context, "Array index must be < %d", kMaxArrayIndex);
            return sp;
        }
        case -2: return PushAf(sp, context);
        case -3: return PopAf(sp, context);
        case -4: return PushAc(sp, context);
        case -5:
            CurrentArrayOwner = int64_t(VM_Load<int32_t>(sp));
            return sp + 4;
        case -6: {
            KQObjectBase* statics = Code_GetStatic(context->code);
            // The marker's presence alone counts, not its value; sub-operation -7 creates it.
            const bool marked = statics && statics->m_propertyMap && statics->FindProperty(kStaticInitMarkerId);
            sp -= 4;
            VM_Store<int32_t>(sp, marked ? 1 : 0);
            return sp;
        }
        case -7: {
            KQObjectBase* statics = Code_GetStatic(context->code);
            if (statics) {
                if (RValue* cell = statics->FindOrAllocProperty(kStaticInitMarkerId)) RValue_SetReal(cell, 1.0);
            }
            return sp;
        }
        // There is a single save slot, so a second save before -9 replaces the first.
        case -8: SavedArrayReference = CurrentArrayReference; return sp;
        case -9:
            CurrentArrayReference = SavedArrayReference;
            SavedArrayReference = nullptr;
            return sp;
        case -10: {
            // The value is left in place and the answer goes above it. A numeric 0 is not null
            // here; only undefined or a null pointer is.
            const RValue top = VM_LoadValue(sp);
            const uint32_t k = RValue_Kind(&top);
            const bool isNull = k == VALUE_UNDEFINED || (k == VALUE_PTR && top.ptr == nullptr);
            sp -= 4;
            VM_Store<int32_t>(sp, isNull ? 1 : 0);
            return sp;
        }
        default:
            VMFatalError(context, "Unhandled break instruction %08x", uint32_t(subOperation) & 0xFFFFu);
            return sp;
    }
}
