// The call, ret and exit instructions. Builtins and extension functions complete inside the
// instruction; script calls push a frame and the loop carries on in the callee. Every call leaves
// exactly one value where the caller's pushes for it (arguments, and for function values the
// function and self) stood: the result replaces the deepest of them, or is pushed when there were
// none. While an unwind is pending no result is placed: the unwinder owns the stack, and a
// builtin's argument slots (whole values, which it passes over without releasing) are released
// before the instruction returns.
#include "vm/VM_Calls.h"

#include <cstring>

#include "platform/MemoryManager.h"
#include "runtime/Instance.h"
#include "runtime/JS_Builtins.h"
#include "runtime/JS_Call.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_Object.h"
#include "runtime/Object.h"
#include "runtime/PropertyMap.h"
#include "runtime/RuntimeServices.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/Code_Main.h"
#include "vm/Script_Main.h"
#include "vm/VM_BuiltinCall.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Exec.h"
#include "vm/VM_FrameFast.h"
#include "vm/VM_Frames.h"
#include "vm/VM_Handlers.h"
#include "vm/VM_Slots.h"
#include "vm/VM_StackLayout.h"
#include "vm/VM_Variables.h"

[[gnu::noinline]] void vmcall::ReleaseSlotValue(uint8_t* slot) {
    RValue v = VM_LoadValue(slot);
    RValue_Free(&v);
}

namespace {

using vmcall::PlaceResult;

// Native functions read their arguments as RValue records, which want 8-byte alignment; the
// slots lie 4 bytes off it below an int32 left on the stack (a repeat's count). Such arguments
// are handed over as an aligned copy, put back into their slots however the call ends (the
// caller, or the unwinding, releases them from there). `call` takes the arguments' address.
// While the call runs, the copies in use are listed (innermost first): an unwinding that
// releases slots under a running call sees the copy's values in them and leaves its releases in
// the copy (VM_SyncAlignedArguments), so the put-back never brings back a released value.
struct AlignedArguments {
    uint8_t* slots;
    RValue* copy;
    int32_t n;
    AlignedArguments* outer;
};
AlignedArguments* s_alignedArguments = nullptr;

template <typename Call>
[[gnu::noinline]] void CallWithAlignedCopy(uint8_t* slots, int32_t n, Call&& call) {
    RValue local[8];
    RValue* copy = n <= 8 ? local : static_cast<RValue*>(MemAlloc(uint64_t(n) * sizeof(RValue), MEM_SITE, false));
    if (!copy) return;  // the allocator has reported it
    std::memcpy(static_cast<void*>(copy), slots, size_t(n) * 16);
    struct PutBack {
        AlignedArguments listed;
        RValue* local;
        ~PutBack() {
            s_alignedArguments = listed.outer;
            std::memcpy(listed.slots, static_cast<const void*>(listed.copy), size_t(listed.n) * 16);
            if (listed.copy != local) MemFree(listed.copy);
        }
    } putBack{{slots, copy, n, s_alignedArguments}, local};
    s_alignedArguments = &putBack.listed;
    call(copy);
}
template <typename Call>
[[gnu::always_inline]] inline void CallWithArguments(uint8_t* slots, int32_t n, Call&& call) {
    if ((reinterpret_cast<uintptr_t>(slots) & (alignof(RValue) - 1)) && n > 0) [[unlikely]]
        CallWithAlignedCopy(slots, n, call);
    else
        call(reinterpret_cast<RValue*>(slots));
}

// The elements of a bound function's "[[BoundArgs]]" Array object (null when it has none).
const RValue* BoundArguments(CScriptRef* fn, int32_t* count) {
    *count = 0;
    // A function without any member has no bound arguments: the name lookup is skipped.
    if (!fn->m_slots && (!fn->m_propertyMap || fn->m_propertyMap->Count() == 0)) return nullptr;
    const int32_t id = VariableIdOf("[[BoundArgs]]");
    RValue* cell = id >= 0 ? JS_FindInternal(fn, id) : nullptr;
    if (!cell || RValue_Kind(cell) != VALUE_OBJECT || !cell->pObj) return nullptr;
    KQObjectBase* store = JS_ArrayElementStore(cell->pObj);
    if (!store || !store->m_slots || store->m_slotCount <= 0) return nullptr;
    *count = store->m_slotCount;
    return store->m_slots;
}

// Drops a function-value call that cannot be made: the caller gets undefined. The slots are left
// undefined, so an error raised next finds nothing more to release in them.
uint8_t* DropFunctionCall(uint8_t* sp, int32_t n) {
    vmframe::ReleaseSlots(sp, sp + 16 * int64_t(n + 2));
    return sp + 16 * int64_t(n + 2) - 16;
}

inline bool IsNumberLike(uint32_t k) {
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL;
}

// callv: the function value on top, the self value below it, then the n arguments.
uint8_t* CallFunctionValue(int32_t n, uint8_t* sp, VMContext* context) {
    RValue fnValue = VM_LoadValue(sp);
    if (IsNumberLike(RValue_Kind(&fnValue))) {
        const int32_t id = RValueToInt32(&fnValue);
        RValue made;
        if (MakeMethodForFunctionId(&made, id)) {
            fnValue = made;
            VM_StoreValue(sp, made);
        } else {
            RaiseRuntimeError("attempting to call invalid function with script index %d", id);
        }
    }
    // A call that cannot be made drops its values before any error leaves the run, so a raised
    // error does not strand their references on the value stack.
    if (!RValue_IsFunctionObject(&fnValue)) {
        uint8_t* dropped = DropFunctionCall(sp, n);
        if (RValue_Kind(&fnValue) == VALUE_UNSET)
            JS_ThrowReferenceError("Invalid callv target");
        else if (!BadReferencesIgnored)
            JS_ThrowTypeError("Invalid callv target #2");
        if (g_VMUnwindState.pending) return sp;
        return dropped;
    }
    auto* fn = static_cast<CScriptRef*>(fnValue.pObj);
    const bool isScript = fn->m_script != nullptr;
    const bool isNative = fn->m_nativeFunction || fn->m_nativePointerFunction;
    if (!isScript && !isNative) {
        uint8_t* dropped = DropFunctionCall(sp, n);
        JS_ThrowTypeError("Invalid callv target #1");
        if (g_VMUnwindState.pending) return sp;
        return dropped;
    }

    // The self of the call: the bound one, else the value below the function.
    const bool hasBoundSelf = RValue_Kind(&fn->m_boundSelf) == VALUE_OBJECT && fn->m_boundSelf.pObj;
    KQObjectBase* callSelf = nullptr;
    RValue selfValue = VM_LoadValue(sp + 16);
    if (hasBoundSelf) {
        callSelf = fn->m_boundSelf.pObj;
    } else if (RValue_Kind(&selfValue) == VALUE_OBJECT) {
        callSelf = selfValue.pObj;
    } else if (KQObjectBase* pointed = ObjectOfValue(selfValue)) {  // a ptr value naming a live object
        callSelf = pointed;
    } else {
        const int32_t target = RValueToInt32(&selfValue);
        callSelf = Owner_FindFirst(context->self, context->other, target);
        if (!callSelf) {
            if (isScript) {
                callSelf = context->self;
            } else {
                RaiseRuntimeError("Unable to get object for index %d\n", target);
            }
        }
    }
    RValue_Free(&selfValue);
    VM_StoreUndefined(sp + 16);

    // Positions as distances from the block's end: making room may move the block.
    const int32_t stackBefore = int32_t(context->stackBlock + context->stackSize - (sp + 32 + 16 * int64_t(n)));
    auto at = [context](int32_t distance) { return context->stackBlock + context->stackSize - distance; };

    int32_t boundCount = 0;
    const RValue* bound = hasBoundSelf ? BoundArguments(fn, &boundCount) : nullptr;
    if (boundCount > 0) {
        if (boundCount > 2) sp = VMStack_Reserve(context, sp, 16 * (boundCount - 2));
        uint8_t* args = at(stackBefore) - 16 * int64_t(n) - 16 * int64_t(boundCount);
        for (int32_t i = 0; i < boundCount; ++i) {
            RValue v = bound[i];
            RValue_TakeReference(v.kind, v.ptr);
            VM_StoreValue(args + 16 * i, v);
        }
        n += boundCount;
    }
    uint8_t* args = at(stackBefore) - 16 * int64_t(n);

    if (isScript) {
        CScript* script = fn->m_script;
        CCode* code = script->m_code;
        const uint32_t flags = code ? code->m_flags : 0;
        KQObjectBase* locals = nullptr;
        // Code that cannot see a locals struct gets none (the frame entry makes none either).
        if (code && !(flags & kCodeFlagNoLocals) && !VM_RunsWithoutLocals(code, nullptr)) {
            locals = NewLocalsObject(VMLocalsSlotCount, code->m_localsCount);
            if (locals && RValue_Kind(&fn->m_scope) == VALUE_OBJECT) locals->SetOuterScope(fn->m_scope.pObj);
        }
        const int32_t length = JS_DeclaredLength(fn);
        if (length > n) {
            const int32_t missing = length - n;
            VMStack_Reserve(context, args < sp ? args : sp, 16 * missing);
            args = at(stackBefore) - 16 * int64_t(n);
            uint8_t* moved = args - 16 * int64_t(missing);
            if (n > 0) std::memmove(moved, args, size_t(n) * 16);
            for (int32_t i = n; i < length; ++i) VM_StoreUndefined(moved + 16 * i);
            args = moved;
            n = length;
        }
        RValue argumentsObject = RValue_Undefined();
        if (flags & kCodeFlagArgumentsObject)
            JS_CreateArgumentsObject(&argumentsObject, fn, n, reinterpret_cast<RValue*>(args), false);
        KQObjectBase* argumentsStruct = RValue_Kind(&argumentsObject) == VALUE_OBJECT ? argumentsObject.pObj : nullptr;
        bool entered = false;
        uint8_t* next = EnterScriptFrame(script, n, args, context, locals, argumentsStruct, callSelf, &entered);
        if (!entered) {
            if (locals) {
                locals->FreeNow(false);
            }
            return next;
        }
        if (locals && !(flags & kCodeFlagLocalsOutlive)) context->localsSupplied = 0;
        return next;
    }

    RValue result = RValue_Undefined();
    {
        GCOwnerScope owner(nullptr);
        if (fn->m_nativeFunction) {
            CallWithArguments(args, n, [&](RValue* values) {
                fn->m_nativeFunction(result, JS_AsInstance(callSelf), JS_AsInstance(context->other), n, values);
            });
        } else {
            RValue* pointers[64];
            RValue** list = n <= 64 ? pointers
                                    : static_cast<RValue**>(MemAlloc(uint64_t(n) * sizeof(RValue*), MEM_SITE, true));
            if (list) {
                CallWithArguments(args, n, [&](RValue* values) {
                    for (int32_t i = 0; i < n; ++i) list[i] = values + i;
                    reinterpret_cast<JSPointerFunction>(fn->m_nativePointerFunction)(
                        JS_AsInstance(callSelf), JS_AsInstance(context->other), &result, n, list);
                });
                if (list != pointers) MemFree(list);
            }
        }
    }
    VMCurrentContext = context;
    args = at(stackBefore) - 16 * int64_t(n);
    if (g_VMUnwindState.pending) {
        // As for a builtin called by id: the unwinder passes over the argument slots.
        RValue_Free(&result);
        vmframe::ReleaseSlots(args, args + 16 * int64_t(n));
        return sp;
    }
    return PlaceResult(args, n, result);
}

uint8_t* CallExtension(int32_t extensionId, int32_t n, uint8_t* sp, VMContext* context) {
    if (!g_ExtensionFunctions.call) {
        VMFatalError(context, "DoCall :: no extension function %d", extensionId);
        return sp;
    }
    RValue result = RValue_Undefined();
    CallWithArguments(sp, n, [&](RValue* values) {
        g_ExtensionFunctions.call(extensionId, result, JS_AsInstance(context->self), JS_AsInstance(context->other), n,
                                  values);
    });
    VMCurrentContext = context;
    if (g_VMUnwindState.pending) {
        RValue_Free(&result);
        vmframe::ReleaseSlots(sp, sp + 16 * int64_t(n));
        return sp;
    }
    return PlaceResult(sp, n, result);
}

}  // namespace

void VM_CallHandlerAligned(BuiltinHandler handler, RValue& result, VMContext* context, int32_t n,
                           uint8_t* sp) {
    CallWithAlignedCopy(sp, n, [&](RValue* values) {
        handler(result, JS_AsInstance(context->self), JS_AsInstance(context->other), n, values);
    });
}

void VM_SyncAlignedArguments(bool toSlots) {
    for (AlignedArguments* a = s_alignedArguments; a; a = a->outer) {
        if (toSlots) std::memcpy(a->slots, static_cast<const void*>(a->copy), size_t(a->n) * 16);
        else std::memcpy(static_cast<void*>(a->copy), a->slots, size_t(a->n) * 16);
    }
}

uint8_t* CallBuiltinById(int32_t id, int32_t n, uint8_t* sp, VMContext* context) {
    return vmcall::CallBuiltin<true>(id, n, sp, context);
}

uint8_t* VM_CallBuiltinInPlace(int32_t id, int32_t n, uint8_t* sp, VMContext* context) {
    return vmcall::CallBuiltin<false>(id, n, sp, context);
}

uint8_t* DoCall(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* context) {
    const uint32_t type1 = vm::WordType1(word);
    int32_t n = int32_t(word & 0xFFFF);
    // The arguments (and for a function value, the self and the function above them).
    if (!VM_StackHolds(context, sp, 16 * int64_t(n) + (type1 == 5 ? 32 : 0)))
        return VM_StackUnderflow(context, sp);
    if (type1 == 5) return CallFunctionValue(n, sp, context);
    if (type1 != 2) {
        VMFatalError(context, "DoCall :: Execution Engine type error");
        return sp;
    }
    const int32_t id = VM_Load<int32_t>(operand);
    if (id >= 0 && id < kScriptFunctionIdBase) return CallBuiltinById(id, n, sp, context);
    if (id >= kScriptFunctionIdBase && id < kCallFunctionPointerId)
        return CallScript(Script_Get(id - kScriptFunctionIdBase), n, sp, context, nullptr, nullptr);
    if (id == kCallFunctionPointerId) {
        if (n < 1) return CallScript(nullptr, 0, sp, context, nullptr, nullptr);
        const int32_t scriptId = ArgAsInt32(reinterpret_cast<RValue*>(sp), 0);
        RValue first = VM_LoadValue(sp);
        RValue_Free(&first);
        VM_StoreUndefined(sp);
        return CallScript(Script_Get(scriptId - kScriptFunctionIdBase), n - 1, sp + 16, context, nullptr, nullptr);
    }
    if (id >= kExtensionFunctionIdBase) return CallExtension(id - kExtensionFunctionIdBase, n, sp, context);
    VMFatalError(context, "DoCall :: no function with id %d", id);
    return sp;
}

uint8_t* DoCallBuiltinFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* context) {
    if (!VM_StackHolds(context, sp, 16 * int64_t(word & 0xFFFF))) return VM_StackUnderflow(context, sp);
    return CallBuiltinById(VM_Load<int32_t>(operand), int32_t(word & 0xFFFF), sp, context);
}

uint8_t* DoCallScriptFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* context) {
    if (!VM_StackHolds(context, sp, 16 * int64_t(word & 0xFFFF))) return VM_StackUnderflow(context, sp);
    return CallScript(Script_Get(VM_Load<int32_t>(operand) - kScriptFunctionIdBase), int32_t(word & 0xFFFF), sp,
                      context, nullptr, nullptr);
}

// ---- ret and exit ----

uint8_t* DoRet(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* context) {
    if (context->callDepth <= 0) {
        VM_EndRun(context);
        return sp;
    }
    if (context->withState) [[unlikely]]
        VMStack_LeaveWithFramesAtReturn(context, sp, context->currentPosition);
    int32_t size = 0;
    switch ((word >> 16) & 0xFF) {
        case 0:
        case 3:
        case 6: size = 8; break;
        case 1:
        case 2:
        case 4: size = 4; break;
        case 5: size = 16; break;
        case 0x0F:
            sp -= 16;
            VM_StoreUndefined(sp);
            size = 16;
            break;
        default: break;
    }
    if (!VM_StackHolds(context, sp, size)) return VM_StackUnderflow(context, sp);
    uint8_t value[16];
    std::memcpy(value, sp, size_t(size));
    KQObjectBase* constructed;
    uint8_t* back = ReturnFromFrameConstructed(sp, context, &constructed);
    if (constructed) [[unlikely]] {
        // A construction hands back its struct; a returned value (16 bytes) is released.
        RValue returned = RValue_Undefined();
        if (size == 16) std::memcpy(&returned, value, 16);
        vmframe::HandBack(returned, constructed);
        back -= 16;
        VM_StoreValue(back, returned);
        return back;
    }
    back -= size;
    std::memcpy(back, value, size_t(size));
    return back;
}

uint8_t* DoExit(uint32_t, uint8_t* sp, const uint8_t*, VMContext* context) {
    if (context->callDepth <= 0) {
        sp = VMStack_LeaveWithFramesAtExit(context, sp);
        VM_EndRun(context);
        return sp;
    }
    if (context->withState) [[unlikely]]
        VMStack_LeaveWithFramesAtReturn(context, sp, context->currentPosition);
    KQObjectBase* constructed;
    uint8_t* back = ReturnFromFrameConstructed(sp, context, &constructed) - 16;
    RValue returned = RValue_Undefined();
    vmframe::HandBack(returned, constructed);
    VM_StoreValue(back, returned);
    return back;
}
