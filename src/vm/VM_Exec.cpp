// The execution entry and the two interpreter loops. The fast loop does one indirect call per
// instruction through the handler array prepared once per bytecode block, keeps the stack
// pointer in a local and tests, between instructions, only one combined bound of the stack
// pointer and the unwind flag. The debug loop dispatches by opcode and polls the debugger.
// Prepared forms are shared by every buffer over one bytecode address and counted, so the last
// buffer to let go frees them and a later buffer at a reused address never finds a stale one.
#include "vm/VM_Exec.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/Console.h"
#include "platform/Hash.h"
#include "platform/MemoryManager.h"
#include "platform/Timing.h"
#include "runtime/GCState.h"
#include "runtime/Instance.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_Runtime.h"
#include "runtime/Object.h"
#include "runtime/RuntimeServices.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Main.h"
#include "vm/DebugInfo.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Frames.h"
#include "vm/VM_Handlers.h"

int32_t VMArgCount = 0;
RValue* VMArgs = nullptr;
bool VMTraceCalls = false;
bool VMLoopEnabled = true;
bool BadReferencesIgnored = false;
int32_t VMLocalsSlotCount = 0;
VMCallHooks g_VMCallHooks{};
VMDebuggerHooks g_VMDebuggerHooks{};
VMStepRequest VMDebugStep{};
int32_t VMDebugPollCounter = 0;

// ---- the dispatch table, generated from the opcode table ----

namespace {
constexpr std::array<VMHandler, 32> MakeHandlerTable() {
    std::array<VMHandler, 32> table{};
    for (VMHandler& h : table) h = &DoPopNull;  // unnamed slots: as HandlerNameForSlot says
#define TARVEX_X(name, op, mnemonic, asmName, shape, handler, effect) table[(op)&vm::kOpSlotMask] = &handler;
    TARVEX_VM_OPCODES(TARVEX_X)
#undef TARVEX_X
    return table;
}
constexpr std::array<VMHandler, 32> kHandlerTable = MakeHandlerTable();

// Interpreter operand bytes by type1 (a type-7 operand is 4 bytes here).
constexpr std::array<uint8_t, 16> MakeOperandSizes() {
    std::array<uint8_t, 16> sizes{};
    for (uint32_t t = 0; t < 16; ++t) sizes[t] = uint8_t(vm::InterpreterOperandSize(t));
    return sizes;
}
constexpr std::array<uint8_t, 16> kOperandSize = MakeOperandSizes();

inline uint32_t NextInstructionOffset(uint32_t word) {
    return 4 + ((word & 0x40000000u) ? kOperandSize[(word >> 16) & 0xF] : 0);
}
}  // namespace

const VMHandler VMHandlerTable[32] = {
    kHandlerTable[0],  kHandlerTable[1],  kHandlerTable[2],  kHandlerTable[3],  kHandlerTable[4],
    kHandlerTable[5],  kHandlerTable[6],  kHandlerTable[7],  kHandlerTable[8],  kHandlerTable[9],
    kHandlerTable[10], kHandlerTable[11], kHandlerTable[12], kHandlerTable[13], kHandlerTable[14],
    kHandlerTable[15], kHandlerTable[16], kHandlerTable[17], kHandlerTable[18], kHandlerTable[19],
    kHandlerTable[20], kHandlerTable[21], kHandlerTable[22], kHandlerTable[23], kHandlerTable[24],
    kHandlerTable[25], kHandlerTable[26], kHandlerTable[27], kHandlerTable[28], kHandlerTable[29],
    kHandlerTable[30], kHandlerTable[31],
};

// ---- program counter ----

void VM_EndRun(VMContext* context) {
    context->pc = context->codeSize;
    context->handlerIndex = context->instructionCount;
}

void VM_BranchTo(VMContext* context, int32_t target) {
    if (target >= 0 && target <= context->codeSize && (target & 3) == 0) {
        if (target == context->codeSize) {
            VM_EndRun(context);
            return;
        }
        const int32_t index = context->offsetMap ? context->offsetMap[target >> 2] : 0;
        if (index >= 0) {
            context->pc = target;
            context->handlerIndex = index;
            return;
        }
    }
    const int32_t from = context->currentPosition;
    VM_EndRun(context);
    VMFatalError(context, "Branch from %d to %d does not reach an instruction", from, target);
}

// A word whose operand would run past the end of its code: never executed.
static uint8_t* DoTruncatedInstruction(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* context) {
    const int32_t at = context->currentPosition;
    VM_EndRun(context);
    VMFatalError(context, "Instruction %08x at %d runs past the end of the code", word, at);
    return sp;
}

// ---- prepared forms ----

namespace {
struct PreparedKey {
    static uint32_t Hash(const uint8_t* k) { return (uint32_t(reinterpret_cast<uintptr_t>(k)) + 1) & 0x7FFFFFFFu; }
    static bool Equals(const uint8_t* a, const uint8_t* b) { return a == b; }
};

struct PreparedCode {
    VMHandler* handlers;
    int32_t* offsetMap;
    int32_t size;
    int32_t count;
    int32_t users;
};

CHashTable<const uint8_t*, PreparedCode*, PreparedKey> s_preparedCodeMap;

VMHandler ChooseHandler(const uint8_t* code, int32_t pc, uint32_t word) {
    const uint32_t slot = (word >> 24) & vm::kOpSlotMask;
    const bool hasOperand = (word & 0x40000000u) != 0;
    if (slot == (uint32_t(vm::Opcode::Conv) & vm::kOpSlotMask) && (word & 0xF00u) == 0 &&
        ((word >> 16) & 0xFF) == 0x52)
        return &DoConvIntToVarFast;
    if (slot == (uint32_t(vm::Opcode::Call) & vm::kOpSlotMask) && hasOperand && vm::WordType1(word) == 2) {
        const int32_t id = VM_Load<int32_t>(code + pc + 4);
        if (id >= 0 && id < 100000) return &DoCallBuiltinFast;
        if (id >= 100000 && id <= 499998) return &DoCallScriptFast;
        return kHandlerTable[slot];
    }
    if (slot == (uint32_t(vm::Opcode::Pop) & vm::kOpSlotMask) && hasOperand && vm::WordType1(word) == 5 &&
        vm::WordType2(word) == 5 && vm::WordSignedImmediate(word) == vm::kInstanceLocal)
        return &DoPopLocalFast;
    return kHandlerTable[slot];
}

PreparedCode* BuildPrepared(const uint8_t* code, int32_t size) {
    int32_t count = 0;
    for (int32_t pc = 0; pc + 4 <= size;) {
        ++count;
        pc += int32_t(NextInstructionOffset(VM_Load<uint32_t>(code + pc)));
    }
    auto* prepared = static_cast<PreparedCode*>(Code_Alloc(sizeof(PreparedCode)));
    prepared->handlers = static_cast<VMHandler*>(Code_Alloc(sizeof(VMHandler) * size_t(count + 1)));
    const int32_t words = size / 4;
    prepared->offsetMap = static_cast<int32_t*>(Code_Alloc(sizeof(int32_t) * size_t(words + 1)));
    for (int32_t i = 0; i < words; ++i) prepared->offsetMap[i] = -1;
    prepared->offsetMap[words] = count;  // the end of code: the terminal entry
    int32_t index = 0;
    for (int32_t pc = 0; pc + 4 <= size; ++index) {
        const uint32_t word = VM_Load<uint32_t>(code + pc);
        const int32_t next = pc + int32_t(NextInstructionOffset(word));
        prepared->offsetMap[pc >> 2] = index;
        prepared->handlers[index] = next > size ? &DoTruncatedInstruction : ChooseHandler(code, pc, word);
        pc = next;
    }
    prepared->handlers[count] = nullptr;
    prepared->size = size;
    prepared->count = count;
    prepared->users = 0;
    return prepared;
}

void FreePrepared(PreparedCode* prepared) {
    Code_Free(prepared->handlers);
    Code_Free(prepared->offsetMap);
    Code_Free(prepared);
}
}  // namespace

void VMBuffer::Prepare() {
    if (m_preparedHandlers || !m_code || m_size <= 0) return;
    PreparedCode** found = s_preparedCodeMap.FindValue(m_code);
    PreparedCode* prepared = found ? *found : nullptr;
    // Another buffer over the same address but of another length cannot share: its map would not
    // cover this buffer's instructions. It gets a private form.
    if (!prepared || prepared->size != m_size) {
        PreparedCode* built = BuildPrepared(m_code, m_size);
        if (!prepared) s_preparedCodeMap.Insert(m_code, built);
        prepared = built;
    }
    ++prepared->users;
    m_preparedHandlers = prepared->handlers;
    m_offsetMap = prepared->offsetMap;
    m_instructionCount = prepared->count;
}

void VMBuffer::ReleasePrepared() {
    if (!m_preparedHandlers) return;
    PreparedCode** found = m_code ? s_preparedCodeMap.FindValue(m_code) : nullptr;
    if (found && (*found)->handlers == m_preparedHandlers) {
        PreparedCode* prepared = *found;
        if (--prepared->users <= 0) {
            s_preparedCodeMap.Delete(m_code);
            FreePrepared(prepared);
        }
    } else {
        // A private form: the record sits just before nothing we can find, so free by arrays.
        Code_Free(m_preparedHandlers);
        Code_Free(m_offsetMap);
    }
    m_preparedHandlers = nullptr;
    m_offsetMap = nullptr;
    m_instructionCount = 0;
}

int32_t VMPrepared_Count() { return int32_t(s_preparedCodeMap.Count()); }

// ---- value-stack pool ----

namespace {
CBucket<kVMStackBlockSize, 1u << 20, 0> s_stackPool;
uint32_t s_stackPages = 0;
bool s_stackPoolReady = false;

void StackPoolFirstUse() {
    if (s_stackPoolReady) return;
    s_stackPool.ResetCounters();
    g_pVMStackPool = &s_stackPool;
    s_stackPoolReady = true;
}
}  // namespace

uint8_t* VMStackPool_Alloc() {
    StackPoolFirstUse();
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

uint32_t VMStackPool_FreeCount() { return s_stackPool.FreeCount(); }
uint32_t VMStackPool_UsedCount() { return s_stackPool.InUseCount(); }
uint32_t VMStackPool_PageCount() { return s_stackPages; }

int64_t VMStackLimit = kVMStackLimitDefault;

uint8_t* VMStack_Grow(VMContext* context, uint8_t* sp, int32_t needBytes) {
    const int32_t oldSize = context->stackSize;
    int32_t extra = kVMStackGrowth;
    while (extra < needBytes + kVMStackReserve) extra += kVMStackGrowth;
    const int64_t wanted = int64_t(oldSize) + extra;
    if (wanted > VMStackLimit || wanted > INT32_MAX) {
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
    if (context->args) context->args = moved(context->args);
    if (VMArgs) VMArgs = moved(VMArgs);
    if (g_VMUnwindState.stackPointer) g_VMUnwindState.stackPointer = moved(g_VMUnwindState.stackPointer);
    sp = moved(sp);
    context->stackBlock = block;
    context->stackSize = newSize;
    VMStackPool_Free(oldBlock);
    return sp;
}

// ---- locals ----

KQObjectBase* NewLocalsObject(int32_t slotCount) {
    KQObjectBase* locals = NewScriptObject(slotCount, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    if (!locals) return nullptr;
    locals->m_className = "Locals";
    locals->SetPrototype(nullptr);
    return locals;
}

static void ReleaseLocals(KQObjectBase* locals) {
    if (!locals) return;
    GCRemoveFromRememberedSets(locals);
    locals->FreeNow(false);
}

// ---- the loops ----

namespace {

inline uint8_t* StackLow(const VMContext* c) { return c->stackBlock + kVMStackReserve; }
inline uint8_t* StackEmpty(const VMContext* c) { return c->stackBlock + c->stackSize - c->baseFrameDistance; }

// The stack pointer left the range [reserve, base frame]: grow, or stop an underflowing run.
uint8_t* StackOutOfRange(VMContext* context, uint8_t* sp) {
    if (sp < StackLow(context)) return VMStack_Grow(context, sp, 0);
    uint8_t* empty = StackEmpty(context);
    VM_EndRun(context);
    context->callDepth = 0;
    VMFatalError(context, "Value stack underflow at %d in %s", context->currentPosition,
                 context->codeName ? context->codeName : "<unknown>");
    return empty;
}

// A pending unwind after a handler: false when the loop must leave (another context resumes).
bool ResumeUnwind(VMContext* context, uint8_t*& sp) {
    if (g_VMUnwindState.resumeContext != context) return false;
    sp = g_VMUnwindState.stackPointer - 16;
    VM_StoreValue(sp, g_VMUnwindState.exception);  // the reference moves onto the stack
    g_VMUnwindState.exception.v64 = 0;
    g_VMUnwindState.exception.kind = VALUE_UNDEFINED;
    g_VMUnwindState.pending = false;
    VMArgCount = g_VMUnwindState.argCount;
    VMArgs = g_VMUnwindState.args;
    return true;
}

// Debugger work before one instruction; returns the word to execute (the break word to stop).
uint32_t DebugBeforeInstruction(VMContext* context, uint32_t word) {
    const VMDebuggerHooks& hooks = g_VMDebuggerHooks;
    if (hooks.gameRunning && hooks.gameRunning()) {
        if (++VMDebugPollCounter > 20000) {
            VMDebugPollCounter = 0;
            const int64_t last = hooks.lastPollTime ? hooks.lastPollTime() : 0;
            if (TimeMicroseconds() - last > 500000 && hooks.tick) hooks.tick();
        }
    }
    bool stop = VMDebugStep.breakRequest;
    if (!stop && VMDebugStep.kind >= 0 && context->sourceText) {
        const LineTableEntry* entry = DebugInfo_FindEntry(context->lineTable, context->currentPosition);
        const int32_t line = DebugInfo_GetLine(entry, context->sourceText);
        const bool otherText = context->sourceText != VMDebugStep.sourceText;
        if (otherText || line != VMDebugStep.line) {
            int32_t depth = 0;
            for (VMContext* c = VMCurrentContext; c; c = c->parent) depth += c->callDepth + 1;
            stop = VMDebugStep.kind == 0 ||
                   (depth <= VMDebugStep.depth && (VMDebugStep.kind != 2 || otherText));
        }
    }
    if (!stop) return word;
    VMDebugStep.breakRequest = false;
    VMDebugStep.kind = -1;
    return 0xFF0F0000u;
}

// Runs until the end of the context's code at depth 0, or until another context must resume.
template <bool Debug>
uint8_t* RunInstructions(VMContext* context, uint8_t* sp) {
    // The stack's valid range, kept in registers: only a growth (a new block) changes it, so it is
    // refreshed when the block differs or the stack pointer leaves it.
    const uint8_t* block = context->stackBlock;
    const uint8_t* low = StackLow(context);
    uintptr_t span = uintptr_t(StackEmpty(context) - low);
    for (;;) {
        while (context->pc < context->codeSize) {
            const int32_t pos = context->pc;
            uint32_t word = VM_Load<uint32_t>(context->bytecodeBase + pos);
            context->currentPosition = pos;
            context->pc = pos + int32_t(NextInstructionOffset(word));
            VMHandler handler;
            if constexpr (Debug) {
                const int32_t* map = context->offsetMap;
                context->handlerIndex = map && context->pc <= context->codeSize ? map[context->pc >> 2] : 0;
                if (g_VMDebuggerHooks.exists && g_VMDebuggerHooks.exists()) word = DebugBeforeInstruction(context, word);
                handler = context->pc > context->codeSize ? &DoTruncatedInstruction : VMHandlerTable[(word >> 24) & 31];
            } else {
                const int32_t index = context->handlerIndex;
                context->handlerIndex = index + 1;
                handler = static_cast<const VMHandler*>(context->preparedHandlers)[index];
            }
            sp = handler(word, sp, context->bytecodeBase + pos + 4, context);
            VMCurrentContext = context;
            if (uintptr_t(sp - low) > span || context->stackBlock != block) [[unlikely]] {
                if (uintptr_t(sp - StackLow(context)) > uintptr_t(StackEmpty(context) - StackLow(context)))
                    sp = StackOutOfRange(context, sp);
                block = context->stackBlock;
                low = StackLow(context);
                span = uintptr_t(StackEmpty(context) - low);
            }
            if (g_VMUnwindState.pending && !ResumeUnwind(context, sp)) return sp;
        }
        if (context->callDepth <= 0 || g_VMUnwindState.pending) return sp;
        // End of a called script's code: back to the caller, which gets the real 0.
        if (!g_VMCallHooks.returnFromFrame) {
            VM_EndRun(context);
            context->callDepth = 0;
            VMFatalError(context, "Script frame cannot be returned from");
            return sp;
        }
        sp = g_VMCallHooks.returnFromFrame(sp, context);
        sp -= 16;
        RValue zero;
        zero.val = 0.0;
        zero.flags = 0;
        zero.kind = VALUE_REAL;
        VM_StoreValue(sp, zero);
    }
}

template <bool Debug>
uint8_t* RunLoop(VMContext* context, uint8_t* sp) {
    for (;;) {
        try {
            return RunInstructions<Debug>(context, sp);
        } catch (const KQTXLException& e) {
            VMCurrentContext = context;
            if (!g_VMCallHooks.hasEnclosingTry || !g_VMCallHooks.hasEnclosingTry()) throw;
            JS_Throw(&e.m_value);
            if (!g_VMUnwindState.pending || !ResumeUnwind(context, sp)) return sp;
        }
    }
}

void FinishLoop(VMContext* context, uint8_t* sp, RValue* result) {
    // The value on top, when a whole value lies above the base frame, is the run's result.
    if (result && !g_VMUnwindState.pending && StackEmpty(context) - sp >= 16) *result = VM_LoadValue(sp);
}

}  // namespace

void VMRunFast(VMContext* context, RValue* result) {
    VMCurrentContext = context;
    const int32_t savedArgCount = VMArgCount;
    uint8_t* sp = RunLoop<false>(context, reinterpret_cast<uint8_t*>(context->frame));
    VMArgCount = savedArgCount;
    FinishLoop(context, sp, result);
}

void VMRunDebug(VMContext* context, RValue* result, bool freeLocals) {
    VMCurrentContext = context;
    const int32_t savedArgCount = VMArgCount;
    uint8_t* sp = RunLoop<true>(context, reinterpret_cast<uint8_t*>(context->frame));
    VMArgCount = savedArgCount;
    FinishLoop(context, sp, result);
    if (freeLocals && context->localsSupplied && context->locals) {
        ReleaseLocals(context->locals);
        context->locals = nullptr;
    }
}

// ---- entry ----

namespace {
// Undoes one run whatever way it ends: the chain, the argument globals, the stack block and the
// locals the run made. An exception passing through leaves no dangling context behind.
struct RunScope {
    VMContext* context;
    int32_t savedArgCount;
    RValue* savedArgs;
    int64_t savedOwner;
    RValue* callerArgs;
    int32_t callerArgCount;
    int32_t n;
    bool finished = false;

    ~RunScope() {
        VMContext_Pop(context);
        VMFrames_ReleaseRun(context);
        uint8_t* end = context->stackBlock + context->stackSize;
        auto* args = reinterpret_cast<RValue*>(end - 16 - 16 * int64_t(n));
        if (finished && !g_VMUnwindState.pending) {
            // Assignments to arguments reach the caller; the padding slots were the run's own.
            if (callerArgs && callerArgCount > 0) std::memcpy(callerArgs, args, size_t(callerArgCount) * 16);
            for (int32_t i = callerArgCount; i < n; ++i) {
                RValue v = VM_LoadValue(reinterpret_cast<uint8_t*>(args + i));
                RValue_Free(&v);
            }
        }
        VMArgCount = savedArgCount;
        VMArgs = savedArgs;
        CurrentArrayOwner = savedOwner;
        ResetStringScratch();
        if (!context->localsSupplied) ReleaseLocals(context->locals);
        context->locals = nullptr;
        VMStackPool_Free(context->stackBlock);
        context->stackBlock = nullptr;
    }
};
}  // namespace

void VMExecute(CCode* code, KQObjectBase* self, KQObjectBase* other, RValue* result, KQObjectBase* locals,
               int32_t argCount, RValue* args, int32_t /*reserved*/, KQObjectBase* argumentsObject) {
    if (!code || !code->m_buffer || !code->m_buffer->m_code || code->m_buffer->m_size <= 0) return;
    VMBuffer* buffer = code->m_buffer;
    StackPoolFirstUse();
    if (VMTraceCalls && g_DebugConsole) g_DebugConsole->Output("script = %s\n", code->m_name ? code->m_name : "");
    if (argCount < 0 || !args) argCount = 0;
    const int32_t n = std::max(argCount, code->m_argumentCount);

    // A run whose arguments do not fit a pooled block with room to work gets a larger block.
    const int64_t needed = 16 + 16 * int64_t(n) + int64_t(sizeof(VMFrame)) + 2 * kVMStackReserve;
    int32_t stackSize = kVMStackBlockSize;
    uint8_t* block;
    if (needed <= kVMStackBlockSize) {
        block = VMStackPool_Alloc();
    } else {
        stackSize = int32_t((needed + kVMStackGrowth - 1) / kVMStackGrowth * kVMStackGrowth);
        block = static_cast<uint8_t*>(MemAlloc(uint64_t(stackSize), MEM_SITE, true));
    }
    if (!block) {
        RaiseRuntimeError("Out of memory for a value stack");
        return;
    }
    uint8_t* end = block + stackSize;
    auto* argArea = reinterpret_cast<RValue*>(end - 16 - 16 * int64_t(n));
    if (argCount > 0) std::memcpy(argArea, args, size_t(argCount) * 16);
    for (int32_t i = argCount; i < n; ++i) VM_StoreUndefined(reinterpret_cast<uint8_t*>(argArea + i));

    VMContext context{};
    auto* frame = reinterpret_cast<VMFrame*>(reinterpret_cast<uint8_t*>(argArea) - sizeof(VMFrame));
    std::memset(static_cast<void*>(frame), 0, sizeof(VMFrame));
    frame->marker = kVMFrameMarker;
    frame->callerFramePosition = -1;
    frame->callerArgCount = n;
    frame->callerArgPosition = int32_t(end - reinterpret_cast<uint8_t*>(argArea));

    context.stackBlock = block;
    context.stackSize = stackSize;
    context.self = self;
    context.other = other;
    context.code = code;
    context.args = argArea;
    context.argCount = n;
    context.bytecodeBase = buffer->m_code;
    context.frame = frame;
    context.buffer = buffer;
    context.codeName = code->m_name;
    context.lineTable = code->m_lineTable;
    context.sourceText = code->m_lineSourceText;
    context.pc = code->m_startOffset;
    context.codeSize = buffer->m_size;
    context.baseFrameDistance = int32_t(end - reinterpret_cast<uint8_t*>(frame));
    VMContext_Push(&context);
    RunScope scope{&context, VMArgCount, VMArgs, CurrentArrayOwner, args, argCount, n};
    VMArgCount = n;
    VMArgs = argArea;
    CurrentArrayOwner = int64_t(reinterpret_cast<intptr_t>(self));

    buffer->Prepare();
    context.preparedHandlers = buffer->m_preparedHandlers;
    context.offsetMap = buffer->m_offsetMap;
    context.instructionCount = buffer->m_instructionCount;

    if (locals) {
        context.locals = locals;
        context.localsSupplied = 1;
    } else {
        context.locals = NewLocalsObject(VMLocalsSlotCount);
        context.localsSupplied = 0;
    }
    if (g_RuntimeJSMode && context.locals) {
        GCOwnerScope owner(context.locals);
        RValue* cell = context.locals->FindOrAllocProperty(0);
        if (cell) {
            if (argumentsObject) {
                RValue_SetObject(cell, argumentsObject);
            } else {
                RValue_Free(cell);
                cell->pObj = nullptr;
                cell->flags = 0;
                cell->kind = VALUE_OBJECT;
            }
        }
    }

    if (!context.offsetMap) {
        VM_EndRun(&context);
    } else {
        const int32_t start = context.pc;
        context.handlerIndex = (start & 3) == 0 ? context.offsetMap[start >> 2] : -1;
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

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, int /*mode*/) {
    if (!VMLoopEnabled) return true;
    PendingErrorFlag = false;
    if (!code || !code->m_buffer || code->m_buffer->m_size <= 0) return true;
    if (g_VMDebuggerHooks.profilerPush) g_VMDebuggerHooks.profilerPush(1, code->m_codeIndex);
    try {
        VMExecute(code, self, other, result, nullptr, VMArgCount, VMArgs, 0, nullptr);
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

// ---- debug_get_callstack ----

namespace {
struct CallStackBuilder {
    RefDynamicArrayOfRValue* array;
    int32_t next;
    int32_t count;

    void Add(const char* name, VMBuffer* lineTable, const char* sourceText, int32_t position) {
        if (next >= count) return;
        char text[512];
        const char* n = name ? name : "";
        if (lineTable) {
            const int32_t line = DebugInfo_GetLine(DebugInfo_FindEntry(lineTable, position), sourceText);
            std::snprintf(text, sizeof text, "%s:%d", n, line);
        } else {
            std::snprintf(text, sizeof text, "%s", n);
        }
        RValue* slot = &array->m_items[next++];
        slot->kind = VALUE_UNDEFINED;
        RValue_SetString(slot, text);
    }
};
}  // namespace

void F_DebugGetCallstack(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t depth = argc > 0 ? ArgAsInt32(args, 0) : 100;
    int32_t total = 0;
    for (VMContext* c = VMCurrentContext; c; c = c->parent) total += c->callDepth + 1;
    const int32_t count = depth < 0 ? 0 : std::min(total, depth);
    RefDynamicArrayOfRValue* array = NewArrayObject();
    array->SetLength(count + 1);
    for (int32_t i = 0; i < count + 1; ++i) {
        array->m_items[i].val = 0.0;
        array->m_items[i].flags = 0;
        array->m_items[i].kind = VALUE_REAL;
    }
    CallStackBuilder builder{array, 0, count};
    for (VMContext* c = VMCurrentContext; c && builder.next < count; c = c->parent) {
        builder.Add(c->codeName, c->lineTable, c->sourceText, c->currentPosition);
        VMContext_WalkFrames(
            c,
            [](const VMCallerPosition& caller, void* user) {
                static_cast<CallStackBuilder*>(user)->Add(caller.codeName, caller.lineTable, caller.sourceText,
                                                          caller.returnPosition);
            },
            &builder);
    }
    RValue_Free(&result);
    result.pRefArray = array;
    result.flags = 0;
    result.kind = VALUE_ARRAY;
}
