// The frame discipline of script-to-script calls, the try-record walks over frames and contexts,
// and the helpers that make method values and static structs. A call costs one frame write and a
// context switch; the arguments stay where the caller pushed them. Frames are trusted only after
// their marker is checked: a wrong marker means the value stack is corrupt and ends the process.
#include "vm/VM_Frames.h"

#include <cstring>

#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "runtime/GCState.h"
#include "runtime/Instance.h"
#include "runtime/JS_Call.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_GlobalFunctions.h"
#include "runtime/JS_Object.h"
#include "runtime/Object.h"
#include "runtime/RuntimeServices.h"
#include "vm/Code_Constant.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/Code_Main.h"
#include "vm/Script_Main.h"
#include "vm/VM_Calls.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Exec.h"
#include "vm/VM_FrameFast.h"
#include "vm/VM_Handlers.h"
#include "vm/VM_StackLayout.h"
#include "vm/VM_Variables.h"

RefDynamicArrayOfRValue* SavedArrayReference = nullptr;
VMBreakpointHooks g_VMBreakpointHooks{};

namespace {

inline uint8_t* BlockEnd(const VMContext* c) { return c->stackBlock + c->stackSize; }
inline int32_t DistanceFromEnd(const VMContext* c, const void* p) {
    return int32_t(BlockEnd(c) - static_cast<const uint8_t*>(p));
}

[[noreturn]] void CorruptFrame(const VMFrame* frame) {
    if (g_ReleaseConsole)
        g_ReleaseConsole->Output("VM internal error: corrupted value stack (frame marker %08x)\n",
                                 frame ? frame->marker : 0u);
    VM_ExitProcess(1);
}

inline VMFrame* CheckedFrame(VMFrame* frame) {
    if (!frame || frame->marker != kVMFrameMarker) CorruptFrame(frame);
    return frame;
}

// Records of closed try blocks kept for the next ones (a try in a loop opens and closes one per
// turn): a few, never more.
constexpr int32_t kSpareTryRecordsMax = 8;
VMTryRecord* s_spareTryRecords = nullptr;
int32_t s_spareTryRecordCount = 0;

VMTryRecord* NewTryRecord() {
    if (VMTryRecord* record = s_spareTryRecords) {
        s_spareTryRecords = record->next;
        --s_spareTryRecordCount;
        return record;
    }
    return static_cast<VMTryRecord*>(MemAlloc(sizeof(VMTryRecord), MEM_SITE, true));
}

void ReleaseTryRecord(VMTryRecord* record) {
    if (s_spareTryRecordCount < kSpareTryRecordsMax) {
        record->next = s_spareTryRecords;
        s_spareTryRecords = record;
        ++s_spareTryRecordCount;
        return;
    }
    MemFree(record);
}

void FreeTryRecords(VMTryRecord* record) {
    while (record) {
        VMTryRecord* next = record->next;
        ReleaseTryRecord(record);
        record = next;
    }
}

// Releases `count` argument slots and leaves the result (undefined) in the deepest one, or pushed
// when there are none: the caller sees one value where its arguments were.
uint8_t* ReplaceArgumentsByUndefined(uint8_t* args, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        RValue v = VM_LoadValue(args + 16 * i);
        RValue_Free(&v);
        VM_StoreUndefined(args + 16 * i);
    }
    uint8_t* slot = args + 16 * int64_t(count) - 16;
    VM_StoreUndefined(slot);
    return slot;
}

}  // namespace

void VM_SetArgumentsCell(KQObjectBase* locals, KQObjectBase* argumentsObject) {
    GCOwnerScope owner(locals);
    RValue* cell = locals->FindOrAllocProperty(0);
    if (!cell) return;
    if (argumentsObject) {
        RValue_SetObject(cell, argumentsObject);
        return;
    }
    RValue_Free(cell);
    cell->pObj = nullptr;
    cell->flags = 0;
    cell->kind = VALUE_OBJECT;
}

void vmframe::ReleaseSlots(uint8_t* from, uint8_t* to) {
    for (uint8_t* slot = from; slot < to; slot += 16) {
        if (SlotHoldsReference(slot)) {
            RValue v = VM_LoadValue(slot);
            RValue_Free(&v);
        }
        VM_StoreUndefined(slot);
    }
}

uint8_t* vmframe::MoveArguments(uint8_t* args, int32_t count, int32_t shift) {
    std::memmove(args - shift, args, size_t(count) * 16);
    return args - shift;
}

// ---- CallScript ----

uint8_t* EnterScriptFrame(CScript* script, int32_t argCount, uint8_t* sp, VMContext* context, KQObjectBase* locals,
                          KQObjectBase* argumentsObject, KQObjectBase* self, bool* entered) {
    *entered = false;
    if (!script) {
        VMFatalError(context, "call to non-existent script\n");
        VM_EndRun(context);
        return sp;
    }
    CCode* code = script->m_code;
    VMBuffer* buffer = code ? code->m_buffer : nullptr;
    if (!buffer || !buffer->m_code || buffer->m_size <= 0) return ReplaceArgumentsByUndefined(sp, argCount);
    if (VMTraceCalls && g_DebugConsole) g_DebugConsole->Output("script call = %s\n", script->m_name ? script->m_name : "");

    // Room for the padding and the frame, with the usual reserve below them.
    const int32_t declared = code->m_argumentCount;
    const int32_t missing = declared > argCount ? declared - argCount : 0;
    const int32_t need = 16 * missing + int32_t(sizeof(VMFrame));
    if (sp - context->stackBlock < int64_t(need) + kVMStackReserve) {
        sp = VMStack_Grow(context, sp, need);
        if (g_VMUnwindState.pending || context->pc >= context->codeSize) return sp;
    }

    // Fewer arguments than declared: the passed ones become the first slots of a run of
    // `declared`, ending where the caller's pushes ended.
    uint8_t* args = sp;
    if (missing > 0) {
        args = sp - 16 * missing;
        if (argCount > 0) std::memmove(args, sp, size_t(argCount) * 16);
        for (int32_t i = argCount; i < declared; ++i) VM_StoreUndefined(args + 16 * i);
        argCount = declared;
    }

    if (!buffer->m_preparedHandlers) buffer->Prepare();
    VMFrame* frame = vmframe::PushFrame(context, args, argCount, code, buffer, self, context->pc);
    if ((code->m_flags & kCodeFlagConstructor) && self) self->SetPrototype(Code_GetStatic(code));

    // The context's local-cell cache stays: it names the struct it was filled from and is checked
    // against the running one, so the caller's entries serve it again after the return.
    if (code->m_flags & kCodeFlagNoLocals) {
        context->locals = nullptr;
        context->localsSupplied = 1;
    } else if (locals) {
        context->locals = locals;
        context->localsSupplied = 1;
    } else if (VM_RunsWithoutLocals(code, nullptr)) {
        // Nothing in the callee could see its locals struct: it is not made (as for no-locals code).
        context->locals = nullptr;
        context->localsSupplied = 1;
    } else {
        const int32_t slots = code->m_localsCount > 0 ? code->m_localsCount : VMLocalsSlotCount;
        context->locals = NewLocalsObject(slots);
        context->localsSupplied = 0;
    }
    if (g_RuntimeJSMode && locals && context->locals == locals) VM_SetArgumentsCell(locals, argumentsObject);

    ++context->callDepth;
    *entered = true;
    if (g_VMDebuggerHooks.profilerPush) g_VMDebuggerHooks.profilerPush(1, code->m_codeIndex);

    const int32_t start = context->pc;
    const int32_t* map = VMContext_OffsetMap(context);
    const int32_t index = map && (start & 3) == 0 && start <= context->codeSize ? map[start >> 2] : -1;
    if (index < 0) {
        VM_EndRun(context);
        VMFatalError(context, "Code %s starts inside an instruction (%d)", code->m_name ? code->m_name : "", start);
    } else {
        context->handlerIndex = index;
    }
    return reinterpret_cast<uint8_t*>(frame);
}

uint8_t* CallScript(CScript* script, int32_t argCount, uint8_t* sp, VMContext* context, KQObjectBase* locals,
                    KQObjectBase* argumentsObject) {
    bool entered;
    return EnterScriptFrame(script, argCount, sp, context, locals, argumentsObject, context->self, &entered);
}

// ---- ReturnFromFrame ----

uint8_t* ReturnFromFrame(uint8_t* sp, VMContext* context) {
    KQObjectBase* constructed;
    return ReturnFromFrameConstructed(sp, context, &constructed);
}

uint8_t* ReturnFromFrameConstructed(uint8_t* sp, VMContext* context, KQObjectBase** constructed) {
    *constructed = nullptr;
    if (g_VMDebuggerHooks.profilerPop && context->callDepth > 0) g_VMDebuggerHooks.profilerPop();
    VMFrame* frame = CheckedFrame(context->frame);
    --context->callDepth;
    if (!frame->callerBuffer) {
        context->callDepth = 0;
        return reinterpret_cast<uint8_t*>(frame) + sizeof(VMFrame);
    }
    (void)sp;

    VMFrame* callerFrame = nullptr;
    if (frame->callerFramePosition != -1) callerFrame = CheckedFrame(VMContext_FrameAt(context, frame->callerFramePosition));
    FreeTryRecords(frame->tryRecord);
    frame->tryRecord = nullptr;
    vmframe::ResumePoint resume;
    uint8_t* back = vmframe::PopFrame(context, frame, callerFrame, resume);
    *constructed = resume.constructed;
    return back;
}

// ---- try walks ----

namespace {
// The innermost frame of the context that carries a try record, or null; with `buffer`, also the
// code that frame runs (the context's for its running frame, else the one its callee returns to).
VMFrame* FrameWithTry(const VMContext* c, VMBuffer** buffer = nullptr) {
    VMFrame* frame = c->frame;
    VMBuffer* running = c->buffer;
    int32_t depth = c->callDepth;
    while (frame) {
        CheckedFrame(frame);
        if (frame->tryRecord) {
            if (buffer) *buffer = running;
            return frame;
        }
        if (depth <= 0 || frame->callerFramePosition == -1) return nullptr;
        running = frame->callerBuffer;
        frame = VMContext_FrameAt(c, frame->callerFramePosition);
        --depth;
    }
    return nullptr;
}
}  // namespace

namespace {
// The newest run outside the current barrier (none: every run is searched).
VMContext* s_handlerBarrier = nullptr;
}  // namespace

VMHandlerBarrierScope::VMHandlerBarrierScope() : m_saved(s_handlerBarrier) {
    // A run that is not running (no current context) leaves nothing to shield.
    if (VMCurrentContext) s_handlerBarrier = VMCurrentContext;
}
VMHandlerBarrierScope::~VMHandlerBarrierScope() { s_handlerBarrier = m_saved; }

bool VMHasEnclosingTry() {
    for (const VMContext* c = VMCurrentContext; c && c != s_handlerBarrier; c = c->parent) {
        VMFrame* frame = FrameWithTry(c);
        if (!frame) continue;
        const VMTryRecord* r = frame->tryRecord;
        if (r->catchOffset != -1 || r->finallyOffset != -1) return true;
    }
    return false;
}

bool VMUnwindFromRaise = false;

namespace {
// Where try record `r` of a frame of `c` resumes (its catch, else its finally): -1 for none, or a
// handler offset that is no instruction (the exception goes on outward).
int32_t ResumeTargetIn(const int32_t* map, int32_t codeSize, const VMTryRecord* r) {
    const int32_t target = r->catchOffset != -1 ? r->catchOffset : r->finallyOffset;
    if (target < 0 || target > codeSize || (target & 3) != 0 || !map || map[target >> 2] < 0) return -1;
    return target;
}
int32_t ResumeTarget(const VMContext* c, const VMTryRecord* r) {
    return ResumeTargetIn(VMContext_OffsetMap(c), c->codeSize, r);
}

// The context and frame whose try record takes the exception, and the stack there: what
// VM_SelectHandler chooses, found without popping anything. A frame below the running one is
// asked about its own code (as the selection asks once the frames above it are popped), not the
// running code's.
VMContext* HandlerOf(VMFrame** frameOut, const uint8_t** resumeAt) {
    for (VMContext* c = VMCurrentContext; c && c != s_handlerBarrier; c = c->parent) {
        VMBuffer* buffer = nullptr;
        VMFrame* frame = FrameWithTry(c, &buffer);
        const VMTryRecord* r = frame ? frame->tryRecord : nullptr;
        if (!r) continue;
        if (frame == c->frame) {
            if (ResumeTarget(c, r) < 0) continue;
        } else {
            if (!buffer) continue;
            if (!buffer->m_preparedHandlers) buffer->Prepare();  // as the pop back to it will
            if (ResumeTargetIn(buffer->m_offsetMap, buffer->m_size, r) < 0) continue;
        }
        *frameOut = frame;
        *resumeAt = BlockEnd(c) - r->stackDistance;
        return c;
    }
    return nullptr;
}

// Pops the running frame of `c` (one with a caller) as an exception passes it, returning the
// stack above the caller's level: as a return of the call would, its locals struct made for the
// call goes back to its code for the next call once the caller's state is back, and the caller's
// local cache is the one in use again (a freed struct would drop every cache filled).
uint8_t* UnwindFrame(uint8_t* top, VMContext* c) {
    CCode* code = c->code;
    const VMBuffer* buffer = c->buffer;
    KQObjectBase* locals = c->locals;
    const bool callsOwn = locals && !c->localsSupplied && code && buffer && CheckedFrame(c->frame)->callerBuffer;
    if (callsOwn) c->localsSupplied = 1;  // the pop leaves it: released below
    KQObjectBase* constructed = nullptr;
    top = ReturnFromFrameConstructed(top, c, &constructed);
    // A construction's struct went with it (as ever).
    if (callsOwn && !constructed) VM_LeaveCallLocals(c, code, buffer->m_localsPrivate, locals);
    return top;
}
}  // namespace

bool VM_SelectHandler(VMUnwindState* state) {
    // What the stacks hold between the throw and the handler is let go of before the frames go:
    // the runs passed over whole, and the handler's run down to where it resumes. A throw from
    // inside a call leaves the call's operands to it (it releases them seeing the unwind pending);
    // an error that left its handler did not. (Released slots are left empty: a later release of
    // the same run finds nothing more in them.)
    {
        VMFrame* handlerFrame = nullptr;
        const uint8_t* resumeAt = nullptr;
        VMContext* handler = HandlerOf(&handlerFrame, &resumeAt);
        // A running call's arguments handed over as an aligned copy are released from their slots.
        VM_SyncAlignedArguments(true);
        struct ReadBack {
            ~ReadBack() { VM_SyncAlignedArguments(false); }
        } readBack;
        // With no handler the throw ends as an error, which passes every call.
        bool callHolds = VMUnwindFromRaise || !handler;
        VMUnwindFromRaise = false;
        for (VMContext* c = VMCurrentContext; c && c != s_handlerBarrier; c = c->parent) {
            VMStack_ReleaseUnwound(c, c == handler ? handlerFrame : nullptr, resumeAt, callHolds);
            callHolds = !handler;
            if (c == handler) break;
        }
    }
    for (VMContext* c = VMCurrentContext; c && c != s_handlerBarrier; c = c->parent) {
        VMFrame* frame = CheckedFrame(c->frame);
        uint8_t* top = reinterpret_cast<uint8_t*>(frame);
        while (c->callDepth > 0 && !frame->tryRecord) {
            top = UnwindFrame(top, c);
            frame = CheckedFrame(c->frame);
        }
        state->stackPointer = top;
        state->pending = true;
        const VMTryRecord* r = frame->tryRecord;
        if (!r) continue;
        const int32_t target = ResumeTarget(c, r);
        if (target < 0) continue;
        const int32_t* map = VMContext_OffsetMap(c);
        c->pc = target;
        c->handlerIndex = target == c->codeSize ? VMContext_InstructionCount(c) : map[target >> 2];
        state->resumeContext = c;
        state->stackPointer = BlockEnd(c) - r->stackDistance;
        return true;
    }
    return false;
}

char* VM_CallStackText() { return CallStackText(); }

void VMFrames_ReleaseRun(VMContext* context) {
    VMFrame* frame = context->frame;
    int32_t limit = context->stackSize / int32_t(sizeof(VMFrame)) + 1;
    // The locals structs of the calls left open are nobody's now: those a call took back from its
    // code (outside the collector while it ran) enter the collector, which frees them as it frees
    // the others.
    if (!context->localsSupplied) VM_LocalsEscape(context->locals);
    while (frame && limit-- > 0) {
        CheckedFrame(frame);
        FreeTryRecords(frame->tryRecord);
        frame->tryRecord = nullptr;
        if (frame->callerBuffer && !frame->callerLocalsSupplied) VM_LocalsEscape(frame->callerLocals);
        // A construction left open: its caller's builtin name and array owner come back (the
        // outermost one's last), as when the builtin's run of it is left.
        if (frame->construction && frame->callerBuffer) {
            CurrentBuiltinName = frame->callerBuiltinName;
            CurrentArrayOwner = frame->callerArrayOwner;
        }
        if (!frame->callerBuffer || frame->callerFramePosition == -1) return;
        frame = VMContext_FrameAt(context, frame->callerFramePosition);
    }
}

// ---- try records ----

void VM_OpenTryBlock(VMContext* c, int argc, const RValue* args) {
    if (!c || !c->frame || !c->stackBlock) return;
    VMFrame* frame = CheckedFrame(c->frame);
    // The offsets first: a value that is no number raises, before there is a record to lose.
    // (The compiler's offsets are reals: read inline.)
    const auto offset = [&](int i) {
        if (argc <= i) return -1;
        return RValue_Kind(&args[i]) == VALUE_REAL ? TruncateToInt32(args[i].val) : RValueToInt32(&args[i]);
    };
    const int32_t catchOffset = offset(0);
    const int32_t finallyOffset = offset(1);
    // The two hook arguments sit on the value stack: resume just above them.
    const auto* above = reinterpret_cast<const uint8_t*>(args) + 16 * (argc > 0 ? argc : 0);
    const bool onStack = above > c->stackBlock && above <= BlockEnd(c);
    VM_OpenTryBlockAt(c, catchOffset, finallyOffset,
                      onStack ? DistanceFromEnd(c, above) : DistanceFromEnd(c, frame));
}

void VM_OpenTryBlockAt(VMContext* c, int32_t catchOffset, int32_t finallyOffset, int32_t stackDistance) {
    if (!c || !c->frame || !c->stackBlock) return;
    VMFrame* frame = CheckedFrame(c->frame);
    VMTryRecord* record = NewTryRecord();
    if (!record) return;
    record->self = c->self;
    record->other = c->other;
    record->stackDistance = stackDistance;
    record->catchOffset = catchOffset;
    record->finallyOffset = finallyOffset;
    record->next = frame->tryRecord;
    frame->tryRecord = record;
}

void VM_CloseTryBlock(VMContext* c) {
    if (!c || !c->frame) return;
    VMFrame* frame = CheckedFrame(c->frame);
    VMTryRecord* record = frame->tryRecord;
    if (!record) return;
    c->self = record->self;
    c->other = record->other;
    frame->tryRecord = record->next;
    ReleaseTryRecord(record);
}

void F_TryHook(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    VM_OpenTryBlock(VMCurrentContext, argc, args);
}

void F_TryUnhook(RValue&, CInstance*, CInstance*, int, RValue*) { VM_CloseTryBlock(VMCurrentContext); }

// ---- the runtime's services ----

int CallFunctionService(RValue* result, KQObjectBase* self, const RValue* function, int argc, RValue* args) {
    RValue made{};
    made.kind = VALUE_UNSET;
    const uint32_t kind = RValue_Kind(function);
    // A handler kept as a number names a builtin or a script.
    if ((kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64) &&
        MakeMethodForFunctionId(&made, RValueToInt32(function)))
        function = &made;
    return JS_CallMethodValue(self, result, function, argc, args);
}

RValue* GetMemberIfPresent(KQObjectBase* obj, const char* name, bool* found) {
    RValue* cell = obj && name && obj->HasProperty(name) ? obj->GetPropertyRefByName(name) : nullptr;
    if (found) *found = cell != nullptr;
    return cell;
}

// ---- hooks ----

namespace {
uint32_t ScriptCodeFlags(CScript* script) {
    return script && script->m_code ? script->m_code->m_flags & 7u : 0u;
}

}  // namespace

namespace {
// The engine's tables as the script runtime reads them for "qv" and the instances' accessors.
bool BuiltinFunctionAt(int32_t i, const char** name, BuiltinHandler* handler, int32_t* argumentCount) {
    if (i < 0 || i >= BuiltinFunctionCount()) return false;
    BuiltinFunctionRecord* record = nullptr;
    GetBuiltinRecord(i, &record, handler, argumentCount);
    *name = BuiltinFunctionName(i);
    return true;
}
bool ConstantAt(int32_t i, const char** name, const RValue** value) {
    if (i < 0 || i >= Constants_Count()) return false;
    *name = Constants_Name(i);
    *value = Constants_Value(i);
    return true;
}
bool BuiltinVariableAt(int32_t i, const char** name, JSCppBuiltinGetter* getter, JSCppBuiltinSetter* setter) {
    if (i < 0 || i >= BuiltinVariable_Count()) return false;
    const BuiltinVariableRecord* record = BuiltinVariable_Get(i);
    *name = record ? record->name : nullptr;
    *getter = record ? record->getter : nullptr;
    *setter = record && record->canSet ? record->setter : nullptr;
    return true;
}
const char* ScriptName(CScript* script) { return script ? script->m_name : nullptr; }
}  // namespace

void VMFrames_InstallHooks() {
    g_JSEngineTables.builtinFunctionAt = BuiltinFunctionAt;
    g_JSEngineTables.constantAt = ConstantAt;
    g_JSEngineTables.builtinVariableAt = BuiltinVariableAt;
    g_JSEngineTables.scriptName = ScriptName;
    g_VMCallHooks.returnFromFrame = ReturnFromFrame;
    g_VMCallHooks.hasEnclosingTry = VMHasEnclosingTry;
    g_JSVMHooks.scriptCodeFlags = ScriptCodeFlags;
    g_JSVMHooks.executeScript = VM_ExecuteScript;
    g_JSVMHooks.executeScriptHeld = VM_ExecuteScriptHeld;
    g_JSVMHooks.runHeld = VM_RunHeldScript;
    g_JSVMHooks.releaseHeldRun = VM_ReleaseHeldRun;
    g_JSVMHooks.selectHandler = VM_SelectHandler;
    g_JSVMHooks.callStackText = VM_CallStackText;
}

namespace {
struct InstallAtStart {
    InstallAtStart() { VMFrames_InstallHooks(); }
} s_installAtStart;
}  // namespace

// ---- method values, structs and statics ----

bool IsCallableFunctionId(int32_t id) {
    if (id >= 0 && id < BuiltinFunctionCount()) return true;
    return id >= kScriptFunctionIdBase && id < kCallFunctionPointerId && Script_Get(id - kScriptFunctionIdBase);
}

bool MakeMethodForFunctionId(RValue* out, int32_t id) {
    if (!IsCallableFunctionId(id)) return false;
    auto* fn = new CScriptRef(0, VALUE_UNSET);
    if (g_JSFunctionPrototype) fn->SetPrototype(g_JSFunctionPrototype);
    fn->SetClassName("Function");
    if (id < kScriptFunctionIdBase) {
        BuiltinFunctionRecord* record = nullptr;
        BuiltinHandler handler = nullptr;
        int32_t count = 0;
        GetBuiltinRecord(id, &record, &handler, &count);
        fn->m_nativeFunction = handler;
    } else {
        CScript* script = Script_Get(id - kScriptFunctionIdBase);
        fn->m_script = script;
        // What `new` needs: the constructor prototype shared by the script and its code entry
        // (made on first use, named after the script), and the constructor flag of its code.
        CCode* code = script->m_code;
        KQObjectBase* prototype = script->m_static ? script->m_static : code ? code->m_static : nullptr;
        if (!prototype) {
            prototype = CreateMethodPrototype();
            if (prototype && script->m_name) Script_NameObject(script, prototype);
        }
        script->m_static = prototype;
        if (code) code->m_static = prototype;
        fn->m_staticPrototype = prototype;
        if (prototype) GCWriteBarrier(fn, prototype);
        if (code && (code->m_flags & kCodeFlagConstructor)) fn->m_flags |= OBJFLAG_CONSTRUCTOR;
    }
    fn->m_boundSelf.v64 = 0;
    fn->m_boundSelf.flags = 0;
    fn->m_boundSelf.kind = VALUE_UNDEFINED;
    out->pObj = fn;
    out->flags = 0;
    out->kind = VALUE_OBJECT;
    return true;
}

void InitStructValue(RValue* value) {
    KQObjectBase* obj = NewScriptObject(g_InstanceVariableCount, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    if (obj) MakeStructObject(obj);
    value->pObj = obj;
    value->flags = 0;
    value->kind = VALUE_OBJECT;
}

void NewMethodValue(RValue* value) {
    value->pObj = new CScriptRef(0, VALUE_UNSET);
    value->flags = 0;
    value->kind = VALUE_OBJECT;
}

KQObjectBase* CreateMethodPrototype() {
    KQObjectBase* proto = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    if (!proto) return nullptr;
    proto->m_prototype = nullptr;
    proto->SetClassName("[[Method]]");
    proto->m_flags |= OBJFLAG_EXTENSIBLE;
    proto->AddObject("toString", NewNativeFunctionObject(StructToString), RVFLAG_CONFIGURABLE | RVFLAG_WRITABLE);
    proto->SetGetOwnHook(g_DefaultPropertyHooks.getOwn);
    GCContainer_Create();
    GCContainer_Add(proto);
    return proto;
}

KQObjectBase* Code_GetStatic(CCode* code) {
    if (!code) return nullptr;
    if (!code->m_static) code->m_static = CreateMethodPrototype();
    return code->m_static;
}

KQObjectBase* Script_GetStatic(CScript* script) {
    if (!script) return nullptr;
    if (!script->m_static) script->m_static = CreateMethodPrototype();
    return script->m_static;
}

// ---- CallMethod ----

RValue* CallMethod(KQObjectBase* self, KQObjectBase* other, RValue* result, int32_t argCount, const RValue* method,
                   RValue** args) {
    RValue made{};
    made.kind = VALUE_UNSET;
    const uint32_t kind = RValue_Kind(method);
    if (kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL) {
        const int32_t id = RValueToInt32(method);
        if (MakeMethodForFunctionId(&made, id)) {
            method = &made;
        } else {
            RaiseRuntimeError("attempting to call invalid function with script index %d", id);
        }
    }
    if (!RValue_IsFunctionObject(method)) {
        RaiseRuntimeError("argument is not a method, unable to call");
        return result;
    }
    RValue_SetUndefined(result);
    auto* fn = static_cast<CScriptRef*>(method->pObj);
    if (argCount < 0) argCount = 0;
    if (fn->m_nativePointerFunction) {
        KQObjectBase* callSelf = self;
        if (RValue_Kind(&fn->m_boundSelf) == VALUE_OBJECT && fn->m_boundSelf.pObj) callSelf = fn->m_boundSelf.pObj;
        reinterpret_cast<JSPointerFunction>(fn->m_nativePointerFunction)(JS_AsInstance(callSelf), JS_AsInstance(other),
                                                                          result, argCount, args);
        return result;
    }
    // A few arguments (a constructor's, a callback's) are copied on the native stack, and let go
    // of however the call ends (an error passing through it too).
    RValue local[8];
    RValue* copies = argCount <= 8 ? local
                                   : static_cast<RValue*>(MemAlloc(uint64_t(argCount) * sizeof(RValue), MEM_SITE, true));
    if (!copies) return result;
    struct Copies {
        RValue* values;
        int32_t count;
        bool owned;
        ~Copies() {
            for (int32_t i = 0; i < count; ++i) RValue_Free(&values[i]);
            if (owned) MemFree(values);
        }
    } release{copies, 0, copies != local};
    for (int32_t i = 0; i < argCount; ++i) {
        copies[i].v64 = 0;
        copies[i].flags = 0;
        copies[i].kind = VALUE_UNDEFINED;
        release.count = i + 1;
        if (args && args[i]) RValue_Copy(&copies[i], args[i]);
    }
    JS_Call(self, other, result, fn, argCount, copies);
    return result;
}
