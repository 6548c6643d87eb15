// The execution entry: one run of a code entry gets a value-stack block, its arguments copied in,
// a base frame, a locals struct (unless one is supplied) and a context on the chain, then the fast
// loop (or the debug loop while a debugger exists). RunScope undoes all of it however the run ends.
#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "runtime/GCState.h"
#include "runtime/Instance.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_Runtime.h"
#include "runtime/Object.h"
#include "runtime/RuntimeServices.h"
#include "vm/Code_Main.h"
#include "vm/Script_Main.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Frames.h"
#include "vm/VM_Handlers.h"
#include "vm/VM_Prepare.h"
#include "vm/VM_RegisterRun.h"
#include "vm/VM_RunState.h"
#include "vm/VM_Slots.h"
#include "vm/VM_StackLayout.h"

namespace {
// Copies `count` values (the arguments in and out of a run: most runs have a few).
[[gnu::always_inline]] inline void CopyValues(RValue* to, const RValue* from, int32_t count) {
    // A value a 16-byte move (the member-wise loop costs twice the instructions); one or two (a
    // comparator's, a callback's) without the loop.
    auto move = [to, from](int32_t i) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
    };
    if (count == 2) {
        move(0);
        move(1);
        return;
    }
    for (int32_t i = 0; i < count; ++i) move(i);
}

// A finished run's arguments back to its caller: assignments to them reach the caller's slots;
// the padding slots (declared beyond what the caller passed) were the run's own.
[[gnu::always_inline]] inline void ReturnArguments(RValue* callerArgs, RValue* runArgs, int32_t callerArgCount, int32_t n) {
    if (callerArgs) CopyValues(callerArgs, runArgs, callerArgCount);
    for (int32_t i = callerArgCount; i < n; ++i) {
        RValue v = VM_LoadValue(reinterpret_cast<uint8_t*>(runArgs + i));
        RValue_Free(&v);
    }
}

// Undoes one run whatever way it ends: the chain, the argument globals, the stack block and the
// locals the run made. An exception passing through leaves no dangling context behind.
struct RunScope {
    VMContext* context;
    RValue* callerArgs;
    int32_t callerArgCount;
    int32_t n;
    uint8_t* pooled;  // the pool's block the run started in, null for a larger one
    uint8_t** held;   // where a caller keeps the pooled block for its next run; null: none
    bool finished = false;
    CallerRunState caller;

    ~RunScope() {
        VMContext_Pop(context);
        // An error ending the run: what its stack holds is let go of.
        if (!finished && !g_VMUnwindState.pending) [[unlikely]]
            VMStack_ReleaseAfterError(context);
        // A run that ended at its base frame with no try block open has nothing to release there.
        if (const VMFrame* f = context->frame;
            !f || f->marker != kVMFrameMarker || f->callerBuffer || f->tryRecord) [[unlikely]]
            VMFrames_ReleaseRun(context);
        uint8_t* end = context->stackBlock + context->stackSize;
        auto* args = reinterpret_cast<RValue*>(end - 16 - 16 * int64_t(n));
        // The caller gets its arguments back however the run ends (a script exception passing it
        // too: the caller's slots were handed over bit for bit, and what the run stored into
        // them is what it holds).
        ReturnArguments(callerArgs, args, callerArgCount, n);
        caller.Restore();
        if (!context->localsSupplied) ReleaseLocalsObject(context->locals);
        context->locals = nullptr;
        // A stack that grew has left its first block already (the growth frees it). A finished
        // run hands its pooled block back to a holder for the next run instead.
        if (context->stackBlock == pooled) [[likely]] {
            if (held && finished && !*held) *held = pooled;
            else VMStackPool_FreeTaken(pooled);
        } else {
            VMStackPool_Free(context->stackBlock);
        }
        context->stackBlock = nullptr;
    }
};
}  // namespace

namespace {
// The context's local caches as a new context has them: no owner (a cache's ids are emptied when
// it is given one, and no lookup reads a cache that serves no struct of its own).
void EmptyLocalCaches(VMContext& context) {
    for (VMLocalCache& cache : context.localCaches) {
        cache.owner = nullptr;
        cache.epoch = 0;
        cache.hash = kLocalHashIdentity;
        cache.callerIndex = 0;
    }
    context.localCache = &context.localCaches[0];
}

// The same for a context that ran: the caches given an owner since it was set up are the first
// ones (each new owner takes the cache in use, the one after it or the first serving none, from
// the first on, and owners are only taken away here), so the first one without an owner ends them.
void EmptyUsedLocalCaches(VMContext& context) {
    for (VMLocalCache& cache : context.localCaches) {
        if (!cache.owner) break;
        cache.owner = nullptr;
    }
    context.localCache = &context.localCaches[0];
}

// A run's context and base frame over `block` (`stackSize` bytes; the base frame `frame` just
// below the run's `n` argument slots), for `code` from its start. Every field written once
// (a run makes many contexts: every call through JS_Call): the local-cell caches own no struct
// (see EmptyLocalCaches). Locals, the handler index and the fast code are the run's to set.
void SetUpRun(VMContext& context, uint8_t* block, int32_t stackSize, CCode* code, KQObjectBase* self,
              KQObjectBase* other, int32_t n, VMFrame* frame) {
    static_assert(offsetof(VMContext, localCaches) + sizeof(VMContext::localCaches) == offsetof(VMContext, fastCode) &&
                      offsetof(VMContext, fastCode) + sizeof(void*) == sizeof(VMContext),
                  "the local caches and the fast code are the context's last fields");
    static_assert(sizeof(VMContext) - sizeof(VMContext::localCaches) == 152, "a field added to VMContext is set here too");
    VMBuffer* buffer = code->m_buffer;
    uint8_t* end = block + stackSize;
    context.stackBlock = block;
    context.localsSupplied = 0;
    context.locals = nullptr;
    context.self = self;
    context.other = other;
    context.code = code;
    context.bytecodeBase = buffer->m_code;
    context.frame = frame;
    context.buffer = buffer;
    context.withState = 0;
    context.stackSize = stackSize;
    context.pc = code->m_startOffset;
    context.handlerIndex = 0;
    context.callDepth = 0;
    context.codeSize = buffer->m_size;
    context.currentPosition = 0;
    context.baseFrameDistance = int32_t(end - reinterpret_cast<uint8_t*>(frame));
    context.markPosition = -1;
    context.markDistance = 0;
    context.markFrameDistance = 0;
    context.asideReturn = 0;
    context.stoppedByError = 0;
    EmptyLocalCaches(context);
    context.fastCode = nullptr;

    // The base frame: no caller with bytecode (returns stop here), the run's arguments above it.
    static_assert(sizeof(VMFrame) == 112, "a field added to VMFrame is set here too");
    frame->marker = kVMFrameMarker;
    frame->returnPosition = 0;
    frame->callerWithState = 0;
    frame->argCount = n;
    frame->callerFramePosition = -1;
    frame->callerLocalsSupplied = 0;
    frame->construction = 0;
    frame->callerSelf = nullptr;
    frame->callerOther = nullptr;
    frame->callerCode = nullptr;
    frame->callerBuffer = nullptr;
    frame->tryRecord = nullptr;
    frame->callerLocals = nullptr;
    frame->selfSavedPrototype = nullptr;
    frame->callerArrayOwner = 0;
    frame->resumeIndex = -1;
    frame->argShift = 0;
    frame->callerInRegisters = 0;
}

// One run. `locals` null: `localsChoice` says whether the run makes its own (kLocalsDecide: it
// asks VM_RunsWithoutLocals). `held`, when given, holds a pooled block to run in (null: one is
// taken) and gets it back when the run finishes; a run that ends otherwise leaves it null.
enum class LocalsChoice { kDecide, kNone, kMake };

[[gnu::always_inline]] inline void Run(CCode* code, KQObjectBase* self, KQObjectBase* other, RValue* result, KQObjectBase* locals, int32_t argCount,
         RValue* args, KQObjectBase* argumentsObject, LocalsChoice localsChoice, uint8_t** held = nullptr) {
    if (!code || !code->m_buffer || !code->m_buffer->m_code || code->m_buffer->m_size <= 0) return;
    // Runs nest on the native stack too (script_execute calling itself, a comparator that sorts
    // again): a run never starts inside the thread's reserve.
    if (NativeStack_Low()) [[unlikely]] {
        // Raised in the caller's run, as the value stack's own overflow is in the run that grows.
        RaiseRuntimeErrorText(kNativeStackOverflowText);
        return;
    }
    VMBuffer* buffer = code->m_buffer;
    uint8_t* spare = nullptr;  // a held block came from the pool, which is made by then
    if (held) std::swap(spare, *held);
    if (!spare) VMStackPool_Init();
    if (VMTraceCalls && g_DebugConsole) g_DebugConsole->Output("script = %s\n", code->m_name ? code->m_name : "");
    if (argCount < 0 || !args) argCount = 0;
    const int32_t n = std::max(argCount, code->m_argumentCount);

    // A run whose arguments do not fit a pooled block with room to work gets a larger block.
    const int64_t needed = 16 + 16 * int64_t(n) + int64_t(sizeof(VMFrame)) + 2 * kVMStackReserve;
    int32_t stackSize = kVMStackBlockSize;
    uint8_t* block;
    if (needed <= kVMStackBlockSize) {
        block = spare ? spare : VMStackPool_Alloc();
    } else {
        if (spare) VMStackPool_FreeTaken(spare);
        stackSize = int32_t((needed + kVMStackGrowth - 1) / kVMStackGrowth * kVMStackGrowth);
        block = static_cast<uint8_t*>(MemAlloc(uint64_t(stackSize), MEM_SITE, true));
    }
    if (!block) {
        RaiseRuntimeError("Out of memory for a value stack");
        return;
    }
    uint8_t* end = block + stackSize;
    auto* argArea = reinterpret_cast<RValue*>(end - 16 - 16 * int64_t(n));
    CopyValues(argArea, args, argCount);
    for (int32_t i = argCount; i < n; ++i) VM_StoreUndefined(reinterpret_cast<uint8_t*>(argArea + i));

    auto* frame = reinterpret_cast<VMFrame*>(reinterpret_cast<uint8_t*>(argArea) - sizeof(VMFrame));
    VMContext context;
    SetUpRun(context, block, stackSize, code, self, other, n, frame);

    VMContext_Push(&context);
    RunScope scope{&context, args, argCount, n,
                   stackSize == kVMStackBlockSize ? block : nullptr, held, false, {}};
    CurrentArrayOwner = int64_t(reinterpret_cast<intptr_t>(self));

    if (!buffer->m_preparedHandlers) buffer->Prepare();
    context.fastCode = static_cast<const VMFastInsn*>(buffer->m_preparedFast);

    if (locals) {
        context.locals = locals;
        context.localsSupplied = 1;
    } else if (localsChoice == LocalsChoice::kNone ||
               (localsChoice == LocalsChoice::kDecide && VM_RunsWithoutLocals(code, argumentsObject))) {
        // Nothing in the code could see a locals struct (as the frame entry decides): none is made.
        context.locals = nullptr;
        context.localsSupplied = 1;
    } else {
        context.locals = NewLocalsObject(VMLocalsSlotCount);
        context.localsSupplied = 0;
    }
    if (g_RuntimeJSMode && context.locals) VM_SetArgumentsCell(context.locals, argumentsObject);

    if (!buffer->m_offsetMap) {
        VM_EndRun(&context);
    } else {
        const int32_t start = context.pc;
        context.handlerIndex = (start & 3) == 0 ? buffer->m_offsetMap[start >> 2] : -1;
        if (context.handlerIndex < 0) {
            VM_EndRun(&context);
            VMFatalError(&context, "Code %s starts inside an instruction (%d)", code->m_name ? code->m_name : "",
                         start);
        }
    }
    if (g_VMDebuggerHooks.exists && g_VMDebuggerHooks.exists())
        VMRunDebug(&context, result, false);
    else
        VMRunFast(&context, result);
    scope.finished = true;
}
}  // namespace

void VMExecute(CCode* code, KQObjectBase* self, KQObjectBase* other, RValue* result, KQObjectBase* locals,
               int32_t argCount, RValue* args, int32_t /*reserved*/, KQObjectBase* argumentsObject) {
    Run(code, self, other, result, locals, argCount, args, argumentsObject, LocalsChoice::kDecide);
}

namespace {
// The run of a JSRepeatedCalls kept between its calls (JSHeldRun::context): the context, the held
// block's argument slots and base frame are set up once for one code and argument count, and each
// call writes only what a run changes (its self and other, arguments, position, call depth and
// the local cache). Only for calls that make no locals struct, with no profiler, call trace or
// debugger; the other calls take the full run (which sets the block up again afterwards).
struct HeldContext {
    VMContext context;
    CCode* code;  // what it is set up for (null: nothing)
    VMBuffer* buffer;
    const VMFastInsn* fast;  // the buffer's prepared records (they stay while the buffer lives)
    uint8_t* block;
    RValue* argArea;
    VMFrame* frame;
    int32_t argc;  // the calls' argument count it is set up for
    int32_t n;     // its argument slots (argc padded to the code's declared count)
    int32_t startIndex;
    bool busy;
    // The code's register form a call starts at once (VMRegister_HeldForm, asked again when
    // g_VMCodeEpoch moves on from `formEpoch`), or null: the code runs as any run of its own.
    VMRegisterCode* form;
    uint64_t formEpoch;
    // What a call on the form takes (VMRegister_CallHeld), when the calls pass every slot.
    VMHeldCall call;
};
inline constexpr int32_t kHeldArgumentsMax = 16;
void LeaveHeldCall(VMHeldCall* call, RValue* callerArgs, bool finished, const CallerRunState& caller);
bool OpenHeldScript(JSHeldRun* held, CScript* script, KQObjectBase* self, KQObjectBase* other, RValue* result,
                    int argc, RValue* args);

// Sets `h` up for `code` called with `argc` arguments (slots for the code's declared count at least)
// in the held block (taken from the pool when the holder has none). False when the code cannot run
// this way (its start is no instruction, too many arguments).
bool SetUpHeld(JSHeldRun* held, HeldContext* h, CCode* code, int32_t argc) {
    h->code = nullptr;
    h->call.open = false;
    const int32_t n = std::max(argc, code->m_argumentCount);
    if (n > kHeldArgumentsMax) return false;
    VMBuffer* buffer = code->m_buffer;
    if (!buffer->m_preparedHandlers) buffer->Prepare();
    const int32_t start = code->m_startOffset;
    if (!buffer->m_offsetMap || !buffer->m_preparedFast || start < 0 || start >= buffer->m_size || (start & 3) ||
        buffer->m_offsetMap[start >> 2] < 0)
        return false;
    if (!held->block) {
        VMStackPool_Init();
        held->block = VMStackPool_Alloc();
        if (!held->block) return false;
    }
    uint8_t* end = held->block + kVMStackBlockSize;
    h->argArea = reinterpret_cast<RValue*>(end - 16 - 16 * int64_t(n));
    h->frame = reinterpret_cast<VMFrame*>(reinterpret_cast<uint8_t*>(h->argArea) - sizeof(VMFrame));
    SetUpRun(h->context, held->block, kVMStackBlockSize, code, nullptr, nullptr, n, h->frame);
    h->block = held->block;
    h->code = code;
    h->buffer = buffer;
    h->fast = static_cast<const VMFastInsn*>(buffer->m_preparedFast);
    h->argc = argc;
    h->n = n;
    h->startIndex = buffer->m_offsetMap[start >> 2];
    h->form = VMRegister_HeldForm(code, n, reinterpret_cast<uint8_t*>(h->frame) - h->block);
    h->formEpoch = g_VMCodeEpoch;
    h->call = {&h->context, h->form,       code,         buffer,        h->fast,  h->frame,
               h->block,    h->argArea,    argc,         h->startIndex, &h->busy, held,
               h,           LeaveHeldCall, h->formEpoch, true,          false,    OpenHeldScript};
    return true;
}

// The form a held call starts (see HeldContext::form) while nothing asks for the stack form's
// hooks (HeldCallsPlain tested the others), else null.
[[gnu::always_inline]] inline VMRegisterCode* HeldForm(HeldContext* h) {
    if (h->formEpoch != g_VMCodeEpoch) [[unlikely]] {
        h->form = VMRegister_HeldForm(h->code, h->n, reinterpret_cast<uint8_t*>(h->frame) - h->block);
        h->formEpoch = g_VMCodeEpoch;
        h->call.rc = h->form;
        h->call.epoch = h->formEpoch;
    }
    return VMRegisterFormEnabled && !ErrorSuppression && !VMTraceInstructions ? h->form : nullptr;
}

// No profiler, call trace or debugger: a held call needs none of the full run's hooks.
[[gnu::always_inline]] inline bool HeldCallsPlain() {
    return !g_VMDebuggerHooks.profilerPush && !VMTraceCalls && !(g_VMDebuggerHooks.exists && g_VMDebuggerHooks.exists());
}

// The end of a held call however it ends (`finished`: the run came to its end): the context off
// the chain, the arguments back to the caller and the caller's run state restored. A run that
// leaves anything unusual behind (a grown stack, try records, an exception through it) gives the
// context up: the next call sets it up again.
[[gnu::noinline]] void LeaveHeld(JSHeldRun* held, HeldContext* h, RValue* callerArgs, int32_t argc, bool finished,
                                 const CallerRunState& caller) {
    VMContext& c = h->context;
    VMContext_Pop(&c);
    h->busy = false;
    h->call.fresh = true;
    if (!finished && !g_VMUnwindState.pending) [[unlikely]]
        VMStack_ReleaseAfterError(&c);
    if (c.localCaches[0].owner) [[unlikely]] {
        // Filled by some callee's locals: emptied for the next call (which has none), as
        // a new context's are.
        EmptyUsedLocalCaches(c);
    }
    bool keep = finished;
    if (const VMFrame* f = c.frame; f != h->frame || f->marker != kVMFrameMarker || f->tryRecord) [[unlikely]] {
        VMFrames_ReleaseRun(&c);
        keep = false;
    }
    ReturnArguments(callerArgs, h->argArea, argc, h->n);
    caller.Restore();
    if (c.stackBlock != h->block) [[unlikely]] {
        // The stack grew: the held block went with the growth; the larger one is freed.
        VMStackPool_Free(c.stackBlock);
        held->block = nullptr;
        keep = false;
    } else if (!keep) {
        // As a run that did not finish: the block goes back to the pool.
        VMStackPool_FreeTaken(held->block);
        held->block = nullptr;
    }
    if (!keep) {
        h->code = nullptr;
        h->call.open = false;
    }
}

void LeaveHeldCall(VMHeldCall* call, RValue* callerArgs, bool finished, const CallerRunState& caller) {
    LeaveHeld(call->held, static_cast<HeldContext*>(call->owner), callerArgs, call->argc, finished, caller);
}

// One call in the held context: what Run and RunScope do for a run without a locals struct, with
// the context and base frame already in place (its local-cell cache empty: every call leaves it
// so). The common end (the run finished at its base frame, in its block, with no local cache
// filled and nothing padded) inline; every other through LeaveHeld.
[[gnu::always_inline]] inline void RunHeld(JSHeldRun* held, HeldContext* h, KQObjectBase* self, KQObjectBase* other,
                                           RValue* result, int32_t argc, RValue* args) {
    VMContext& context = h->context;
    const int32_t n = h->n;
    RValue* argArea = h->argArea;
    h->call.fresh = true;  // (its end is not tested for the level's fields)
    CopyValues(argArea, args, argc);
    for (int32_t i = argc; i < n; ++i) VM_StoreUndefined(reinterpret_cast<uint8_t*>(argArea + i));
    VMBuffer* buffer = h->buffer;
    context.locals = nullptr;
    context.localsSupplied = 1;
    context.self = self;
    context.other = other;
    context.code = h->code;
    context.bytecodeBase = buffer->m_code;
    context.frame = h->frame;
    context.buffer = buffer;
    context.withState = 0;
    context.pc = h->code->m_startOffset;
    context.handlerIndex = h->startIndex;
    context.callDepth = 0;
    context.codeSize = buffer->m_size;
    context.currentPosition = 0;
    context.markPosition = -1;
    context.stoppedByError = 0;
    context.fastCode = h->fast;

    // Ends the call when an exception passes through the run.
    struct Scope {
        JSHeldRun* held;
        HeldContext* h;
        RValue* callerArgs;
        int32_t argc;
        bool open = true;
        CallerRunState caller;
        ~Scope() {
            if (open) [[unlikely]]
                LeaveHeld(held, h, callerArgs, argc, false, caller);
        }
    };
    VMContext_Push(&context);
    h->busy = true;
    Scope scope{held, h, args, argc, true, {}};
    CurrentArrayOwner = int64_t(reinterpret_cast<intptr_t>(self));
    if (VMRegisterCode* form = HeldForm(h)) [[likely]]
        VMRegister_RunHeld(&context, form, result);
    else
        VMRunFast(&context, result);
    scope.open = false;
    const VMFrame* f = context.frame;
    if (f != h->frame || f->marker != kVMFrameMarker || f->tryRecord || context.localCaches[0].owner ||
        context.stackBlock != h->block || argc != n) [[unlikely]] {
        LeaveHeld(held, h, args, argc, true, scope.caller);
        return;
    }
    // LeaveHeld's steps for that end.
    VMContext_Pop(&context);
    h->busy = false;
    CopyValues(args, argArea, argc);
    scope.caller.Restore();
}

// A held call with the scope a full run of ExecuteScript has around it: the native stack's check,
// and the profiler's end (the run may have started the profiler).
[[gnu::always_inline]] inline void HeldCallInline(JSHeldRun* held, HeldContext* h, KQObjectBase* self, KQObjectBase* other, RValue* result, int32_t argc,
              RValue* args) {
    struct ProfilerEnd {
        ~ProfilerEnd() {
            if (g_VMDebuggerHooks.profilerPop) g_VMDebuggerHooks.profilerPop();
        }
    } profilerEnd;
    if (NativeStack_Low()) [[unlikely]] {
        // Raised in the caller's run, as the value stack's own overflow is in the run that grows.
        RaiseRuntimeErrorText(kNativeStackOverflowText);
        return;
    }
    RunHeld(held, h, self, other, result, argc, args);
}

[[gnu::noinline]] void HeldCall(JSHeldRun* held, HeldContext* h, KQObjectBase* self, KQObjectBase* other,
                                RValue* result, int32_t argc, RValue* args) {
    HeldCallInline(held, h, self, other, result, argc, args);
}
}  // namespace

namespace {
// VM_ExecuteScript's run; `held` (null for a single call) keeps the run's block and the code's
// answer to VM_CodeRunsWithoutLocals between calls.
[[gnu::always_inline]] inline void ExecuteScript(JSHeldRun* held, CScript* script, KQObjectBase* self,
                                                 KQObjectBase* other, RValue* result, KQObjectBase* scope, int argc,
                                                 RValue* args, const RValue* argumentsObject) {
    CCode* code = script ? script->m_code : nullptr;
    if (!code) return;
    KQObjectBase* argumentsStruct =
        argumentsObject && RValue_Kind(argumentsObject) == VALUE_OBJECT ? argumentsObject->pObj : nullptr;
    if (held) {
        // The held context set up for this code, buffer and argument count: nothing else to ask.
        const auto* h = static_cast<const HeldContext*>(held->context);
        if (h && h->code == code && h->buffer == code->m_buffer && h->argc == argc && !h->busy &&
            h->block == held->block && (args || argc == 0) && !argumentsStruct && HeldCallsPlain()) [[likely]] {
            HeldCall(held, static_cast<HeldContext*>(held->context), self, other, result, argc, args);
            return;
        }
    }
    // Asked once: the run takes the answer (no-locals code still gets a struct of its own when
    // something could see it).
    bool without;
    if (held && !argumentsStruct) {
        if (held->code != code || held->buffer != code->m_buffer) [[unlikely]] {
            held->code = code;
            held->buffer = code->m_buffer;
            held->withoutLocals = VM_CodeRunsWithoutLocals(code, nullptr);
        }
        without = held->withoutLocals && !(g_VMDebuggerHooks.exists && g_VMDebuggerHooks.exists());
    } else {
        without = VM_RunsWithoutLocals(code, argumentsStruct);
    }
    if (held && without && HeldCallsPlain() && argc >= 0 && (argc == 0 || args) && argc <= kHeldArgumentsMax &&
        code->m_buffer && code->m_buffer->m_code && code->m_buffer->m_size > 0) {
        // Without a locals struct, profiler or trace line the run is the held context's.
        auto* h = static_cast<HeldContext*>(held->context);
        if (!h) {
            h = static_cast<HeldContext*>(MemAlloc(sizeof(HeldContext), MEM_SITE, true));
            if (h) {
                h->code = nullptr;
                h->busy = false;
                held->context = h;
            }
        }
        if (h && !h->busy && SetUpHeld(held, h, code, argc)) {
            HeldCall(held, h, self, other, result, argc, args);
            return;
        }
        // A busy context (a call while one runs) leaves the block alone.
        if (h && h->busy) held = nullptr;
    }
    if (held) {
        // The full run sets the held block up its own way.
        if (auto* h = static_cast<HeldContext*>(held->context)) {
            h->code = nullptr;
            h->call.open = false;
        }
    }
    KQObjectBase* locals = nullptr;
    if (!(code->m_flags & kCodeFlagNoLocals) && !without) {
        locals = NewLocalsObject(VMLocalsSlotCount);
        if (locals && scope) locals->SetOuterScope(scope);
    }
    if (g_VMDebuggerHooks.profilerPush) g_VMDebuggerHooks.profilerPush(1, code->m_codeIndex);
    struct Done {
        KQObjectBase* locals;
        bool keep;
        ~Done() {
            if (g_VMDebuggerHooks.profilerPop) g_VMDebuggerHooks.profilerPop();
            // FreeNow takes the struct out of the collector's remembered sets first.
            if (locals && !keep) locals->FreeNow(false);
        }
    } done{locals, (code->m_flags & kCodeFlagLocalsOutlive) != 0};
    Run(code, self, other, result, locals, argc, args, argumentsStruct,
        without ? LocalsChoice::kNone : LocalsChoice::kMake, held ? &held->block : nullptr);
}
}  // namespace

void VM_ExecuteScript(CScript* script, KQObjectBase* self, KQObjectBase* other, RValue* result, KQObjectBase* scope,
                      int argc, RValue* args, const RValue* argumentsObject) {
    ExecuteScript(nullptr, script, self, other, result, scope, argc, args, argumentsObject);
}

void VM_ExecuteScriptHeld(JSHeldRun* held, CScript* script, KQObjectBase* self, KQObjectBase* other, RValue* result,
                          KQObjectBase* scope, int argc, RValue* args, const RValue* argumentsObject) {
    ExecuteScript(held, script, self, other, result, scope, argc, args, argumentsObject);
}

namespace {
// A held call as VM_RunHeldScript makes it: the checks of ExecuteScript's held call, with the
// arguments object asked of the code here (the caller makes none for it). False: not made.
[[gnu::noinline]] bool RunHeldScript(JSHeldRun* held, CScript* script, KQObjectBase* self,
                                     KQObjectBase* other, RValue* result, int argc, RValue* args) {
    auto* h = static_cast<HeldContext*>(held->context);
    CCode* code = script ? script->m_code : nullptr;
    if (!h || !code || h->code != code || h->buffer != code->m_buffer || h->argc != argc || h->busy ||
        h->block != held->block || (!args && argc != 0) || (code->m_flags & kCodeFlagArgumentsObject) ||
        !HeldCallsPlain()) [[unlikely]]
        return false;
    HeldCallInline(held, h, self, other, result, argc, args);
    return true;
}
}  // namespace

namespace {
// A held call not made in the run kept open: the checks, and the run opened when the call goes
// straight to the form.
[[gnu::noinline]] bool OpenHeldScript(JSHeldRun* held, CScript* script, KQObjectBase* self,
                                      KQObjectBase* other, RValue* result, int argc, RValue* args) {
    // The common call, with nothing to call before it (a tail call either way): RunHeldScript's
    // checks with no debugger's hook set at all, the form HeldForm gives at once (the epoch
    // unmoved, no hook asking for the stack form), every slot an argument passed (the native
    // stack's room is the form's call's to ask).
    const auto* h = static_cast<const HeldContext*>(held->context);
    const CCode* code = script ? script->m_code : nullptr;
    if (h && code && h->code == code && h->buffer == code->m_buffer && h->argc == argc && !h->busy &&
        h->block == held->block && (args || argc == 0) && !(code->m_flags & kCodeFlagArgumentsObject) &&
        !g_VMDebuggerHooks.profilerPush && !VMTraceCalls && !g_VMDebuggerHooks.exists &&
        h->formEpoch == g_VMCodeEpoch && h->form && argc == h->n && VMRegisterFormEnabled &&
        !ErrorSuppression && !VMTraceInstructions) [[likely]] {
        // Its next calls ask only what may change between two calls (VMRegister_CallOpen).
        VMHeldCall* const call = &static_cast<HeldContext*>(held->context)->call;
        call->open = true;
        return VMRegister_CallHeld(call, self, other, result, args);
    }
    return RunHeldScript(held, script, self, other, result, argc, args);
}
}  // namespace

bool VM_RunHeldScript(JSHeldRun* held, CScript* script, KQObjectBase* self, KQObjectBase* other,
                      RValue* result, int argc, RValue* args) {
    // The run kept open by an earlier call (a tail call either way).
    auto* const h = static_cast<HeldContext*>(held->context);
    if (h && h->call.open) [[likely]]
        return VMRegister_CallOpen(&h->call, script, self, other, result, argc, args);
    return OpenHeldScript(held, script, self, other, result, argc, args);
}

void VM_ReleaseHeldRun(JSHeldRun* held) {
    if (held->block) VMStackPool_FreeTaken(held->block);
    if (held->context) MemFree(held->context);
    *held = JSHeldRun{};
}

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, int /*mode*/) {
    return Code_ExecuteWithArguments(self, other, code, result, VM_RunArgCount(), VM_RunArgs());
}

bool Code_ExecuteWithArguments(CInstance* self, CInstance* other, CCode* code, RValue* result, int32_t argCount,
                               RValue* args) {
    if (!VMLoopEnabled) return true;
    PendingErrorFlag = false;
    if (!code || !code->m_buffer || code->m_buffer->m_size <= 0) return true;
    if (g_VMDebuggerHooks.profilerPush) g_VMDebuggerHooks.profilerPush(1, code->m_codeIndex);
    try {
        VMExecute(code, self, other, result, nullptr, argCount, args, 0, nullptr);
    } catch (...) {
        if (g_VMDebuggerHooks.profilerPop) g_VMDebuggerHooks.profilerPop();
        throw;
    }
    if (g_VMDebuggerHooks.profilerPop) g_VMDebuggerHooks.profilerPop();
    return true;
}

bool Code_ExecuteChecked(CInstance* self, CInstance* other, CCode* code, RValue* result, int mode) {
    return Code_Execute(self, other, code, result, mode);
}

VMRepeatedRuns::~VMRepeatedRuns() {
    if (m_block) VMStackPool_FreeTaken(m_block);
}

void VMRepeatedRuns::Run(CCode* code, CInstance* self, CInstance* other) {
    if (!VMLoopEnabled) return;
    if (code != m_code || (code && code->m_buffer != m_buffer)) {
        m_code = code;
        m_buffer = code ? code->m_buffer : nullptr;
        m_locals = Locals::kUnasked;
    }
    // Code_Execute's own run, as Code_Execute would make it: no arguments reach the run from the
    // running code, no profiler scope, no debugger loop, no trace line.
    const bool plain = m_buffer && m_buffer->m_code && m_buffer->m_size > 0 && code->m_argumentCount <= 0 &&
                       VM_RunArgCount() <= 0 && !VMTraceCalls && !g_VMDebuggerHooks.profilerPush &&
                       !(g_VMDebuggerHooks.exists && g_VMDebuggerHooks.exists());
    RValue result;
    result.v64 = 0;
    result.flags = 0;
    result.kind = VALUE_UNDEFINED;
    if (!plain) [[unlikely]] {
        Code_Execute(self, other, code, &result, 0);
        RValue_Free(&result);
        return;
    }
    PendingErrorFlag = false;
    // Asked once for the code while no debugger exists (the answer depends on nothing else).
    if (m_locals == Locals::kUnasked)
        m_locals = VM_RunsWithoutLocals(code, nullptr) ? Locals::kNone : Locals::kMake;
    ::Run(code, self, other, &result, nullptr, 0, nullptr, nullptr,
          m_locals == Locals::kNone ? LocalsChoice::kNone : LocalsChoice::kMake, &m_block);
    // The profiler may have been started by the run; Code_Execute pops it then too.
    if (g_VMDebuggerHooks.profilerPop) g_VMDebuggerHooks.profilerPop();
    RValue_Free(&result);
}
