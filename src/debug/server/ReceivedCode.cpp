// Received code: reading, checking, resolving and running what a debugger sends (see
// ReceivedCode.h). The checks run on a private copy before anything is written into it, and the
// resolved code runs only when its slot kinds agree, so a lying peer can at most be told "Unable
// to evaluate".
#include "debug/server/ReceivedCode.h"

#include <cstring>

#include "debug/server/DebugServer.h"
#include "runtime/GC.h"
#include "runtime/Instance.h"
#include "runtime/JS_Runtime.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/Code_Main.h"
#include "vm/Code_Variable.h"
#include "vm/VM_Context.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Frames.h"
#include "vm/VM_Opcodes.h"
#include "vm/VM_Slots.h"
#include "vm/VM_StackLayout.h"
#include "vm/VM_ValueForms.h"
#include "world/Object_Main.h"

namespace {

constexpr const char* kUnableToEvaluate = "Unable to evaluate";
// Zero bytes past the code: a handler that reads an operand the word does not announce reads
// these, never past the allocation.
constexpr size_t kCodePadding = 16;

// ---- reading ----

// Every field must be whole: a request that ends inside one is not code.
bool ReadWord(DebugRequest& in, uint32_t* v) {
    if (in.Remaining() < 4) return false;
    *v = in.U32();
    return true;
}

bool ReadText(DebugRequest& in, std::string* out) {
    uint32_t n = 0;
    if (!ReadWord(in, &n) || n > uint32_t(in.Remaining())) return false;
    out->assign(reinterpret_cast<const char*>(in.Bytes() + in.Position()), n);
    in.Skip(n);
    return true;
}

// A count of items at least `each` bytes long: false when the request cannot hold them all.
bool ReadCount(DebugRequest& in, int32_t each, uint32_t* n) {
    return ReadWord(in, n) && *n <= uint32_t(in.Remaining() / each);
}

bool Read(DebugRequest& in, ReceivedCode* code) {
    std::string ignored;
    if (!ReadText(in, &ignored)) return false;
    uint32_t length = 0;
    if (!ReadWord(in, &length) || length > uint32_t(in.Remaining())) return false;
    code->bytecode.assign(in.Bytes() + in.Position(), in.Bytes() + in.Position() + length);
    in.Skip(length);
    uint32_t n = 0;
    if (!ReadCount(in, 8, &n)) return false;
    code->variables.resize(n);
    for (ReceivedCode::Variable& v : code->variables) {
        uint32_t r = 0;
        if (!ReadText(in, &v.name) || !ReadCount(in, 8, &r)) return false;
        v.uses.resize(r);
        for (ReceivedCode::VariableUse& use : v.uses) {
            use.scopeKind = in.U32();
            use.offset = in.U32();
        }
    }
    if (!ReadCount(in, 8, &n)) return false;
    code->functions.resize(n);
    for (ReceivedCode::Function& f : code->functions) {
        uint32_t r = 0;
        if (!ReadText(in, &f.name) || !ReadCount(in, 4, &r)) return false;
        f.offsets.resize(r);
        for (uint32_t& offset : f.offsets) offset = in.U32();
    }
    if (!ReadCount(in, 4, &n)) return false;
    code->strings.resize(n);
    for (std::string& s : code->strings)
        if (!ReadText(in, &s)) return false;
    if (!ReadCount(in, 4, &n)) return false;
    code->stringRefs.resize(n);
    for (uint32_t& offset : code->stringRefs) offset = in.U32();
    return true;
}

// ---- checking and resolving ----

uint32_t LoadWord(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void StoreWord(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

bool IsBranch(uint32_t word) {
    const vm::OpcodeInfo* info = vm::FindOpcode(vm::WordOpcode(word));
    if (!info) return false;
    switch (info->shape) {
        case vm::OperandShape::Branch:
        case vm::OperandShape::PushEnv:
            return true;
        case vm::OperandShape::PopEnv:
            return ((word >> 16) & 0xFF) != 0xF0;  // the early-exit form does not branch
        default:
            return false;
    }
}

// The instructions of the code as the machine will step through them: each word and its operand
// end inside, branches land on an instruction start (or the end), and no debugger break is in it
// (it would hold the game in a pause from inside a request). Fills the start of every instruction.
bool WalkCode(const uint8_t* bytes, uint32_t size, std::vector<bool>* starts) {
    if (size % 4 != 0) return false;
    starts->assign(size / 4 + 1, false);
    std::vector<uint32_t> branches;
    uint32_t pc = 0;
    while (pc < size) {
        const uint32_t word = LoadWord(bytes + pc);
        if (vm::WordOpcode(word) == 0xFF && vm::WordImmediate(word) == 0) return false;
        (*starts)[pc / 4] = true;
        uint64_t next = uint64_t(pc) + 4;
        if (word & 0x40000000u) next += vm::InterpreterOperandSize(vm::WordType1(word));
        if (next > size) return false;
        if (IsBranch(word)) branches.push_back(pc);
        pc = uint32_t(next);
    }
    (*starts)[size / 4] = true;
    for (uint32_t at : branches) {
        const int64_t target = vm::BranchTarget(at, LoadWord(bytes + at));
        if (target < 0 || target > int64_t(size) || !(*starts)[size_t(target / 4)]) return false;
    }
    return true;
}

// The instruction word at `at`, when an instruction of the code starts there.
bool InstructionAt(const uint8_t* bytes, uint32_t size, const std::vector<bool>& starts, uint64_t at,
                   uint32_t* word) {
    if ((at & 3) != 0 || at >= size || !starts[size_t(at / 4)]) return false;
    *word = LoadWord(bytes + at);
    return true;
}

// A variable reference follows the word: pushes and pops of a variable, and the pop whose value
// lies above its reference (type1 int32).
bool HasVariableOperand(uint32_t word) {
    if (!(word & 0x40000000u)) return false;
    const uint32_t type = vm::WordType1(word);
    return type == uint32_t(vm::DataType::Variable) ||
           (vm::WordOpcode(word) == uint32_t(vm::Opcode::Pop) && type == uint32_t(vm::DataType::Int32));
}

// Each fix-up names the operand it completes: a variable reference of the instruction at its
// offset, the function operand of a call, the string operand of a string push. Writing anywhere
// else could turn one instruction into another; so could a name that does not resolve.
bool FixUpsValid(const ReceivedCode& code, ReceivedCodeUse use, const std::vector<bool>& starts) {
    const uint8_t* bytes = code.bytecode.data();
    const uint32_t size = uint32_t(code.bytecode.size());
    uint32_t word = 0;
    for (const ReceivedCode::Variable& v : code.variables) {
        for (const ReceivedCode::VariableUse& u : v.uses) {
            if (!InstructionAt(bytes, size, starts, u.offset, &word)) return false;
            if (!HasVariableOperand(word)) return false;
            if (FindVariableForDebugger(v.name.c_str(), int32_t(u.scopeKind)) < 0) return false;
        }
    }
    const uint64_t back = use == ReceivedCodeUse::kCondition ? 0 : 4;
    for (const ReceivedCode::Function& f : code.functions) {
        if (f.offsets.empty()) continue;
        int32_t id = -1;
        if (!FindFunctionByName(f.name.c_str(), &id)) return false;
        for (uint32_t offset : f.offsets) {
            if (uint64_t(offset) < back || !InstructionAt(bytes, size, starts, offset - back, &word)) return false;
            if (vm::WordOpcode(word) != uint32_t(vm::Opcode::Call)) return false;
        }
    }
    for (uint32_t offset : code.stringRefs) {
        if (offset < 4 || !InstructionAt(bytes, size, starts, uint64_t(offset) - 4, &word)) return false;
        const uint32_t type = vm::WordType1(word);
        if (vm::WordOpcode(word) != uint32_t(vm::Opcode::Push) ||
            (type != uint32_t(vm::DataType::String) && type != uint32_t(vm::DataType::DebugString)))
            return false;
    }
    return true;
}

void ApplyFixUps(const ReceivedCode& code, ReceivedCodeUse use, uint8_t* bytes) {
    for (const ReceivedCode::Variable& v : code.variables) {
        for (const ReceivedCode::VariableUse& u : v.uses) {
            const uint32_t id = uint32_t(FindVariableForDebugger(v.name.c_str(), int32_t(u.scopeKind)));
            uint8_t* at = bytes + u.offset + 4;
            StoreWord(at, (LoadWord(at) & vm::kVarFlagsMask) | (id & vm::kVarIdMask));
        }
    }
    const uint32_t shift = use == ReceivedCodeUse::kCondition ? 4 : 0;
    for (const ReceivedCode::Function& f : code.functions) {
        int32_t id = -1;
        FindFunctionByName(f.name.c_str(), &id);
        for (uint32_t offset : f.offsets) StoreWord(bytes + offset + shift, uint32_t(id));
    }
    for (uint32_t offset : code.stringRefs) StoreWord(bytes + offset - 4, 0xC0070000u);
}

// Every push of a sent string (made by the fix-ups or sent as such) names an entry of the table.
bool SentStringsInside(const uint8_t* bytes, uint32_t size, const std::vector<bool>& starts, uint32_t count) {
    for (uint32_t pc = 0; pc < size; pc += 4) {
        if (!starts[pc / 4]) continue;
        const uint32_t word = LoadWord(bytes + pc);
        if ((word & 0x40000000u) && vm::WordType1(word) == uint32_t(vm::DataType::DebugString) &&
            LoadWord(bytes + pc + 4) >= count)
            return false;
    }
    return true;
}

// ---- running ----

// Self and other for code evaluated while no script runs: one instance of the internal object,
// made on first use and kept (a collector root from then on).
CInstance* s_privateSelf = nullptr;

void EnumeratePrivateSelf(void*) {
    if (s_privateSelf) GCAddRoot(s_privateSelf);
}

CInstance* PrivateSelf() {
    if (!s_privateSelf) {
        GCAddRootEnumerator(EnumeratePrivateSelf, nullptr);
        s_privateSelf = new CInstance(0.0f, 0.0f, 0, Object_InternalIndex(), false);
    }
    return s_privateSelf;
}

}  // namespace

void ReceivedCode_ResetState() {
    // The instance itself is the collector's: its reset frees every object.
    if (s_privateSelf) GCRemoveRootEnumerator(EnumeratePrivateSelf, nullptr);
    s_privateSelf = nullptr;
}

namespace {

// Everything of the machine a run could leave changed, put back when the scope ends.
class MachineStateScope {
public:
    MachineStateScope()
        : m_context(VMCurrentContext),
          m_owner(CurrentArrayOwner),
          m_arrayReference(CurrentArrayReference),
          m_savedArrayReference(SavedArrayReference),
          m_indexError(VMIndexError),
          m_builtinName(CurrentBuiltinName),
          m_showErrors(g_ShowErrors),
          m_stepKind(VMDebugStep.kind),
          m_tick(g_VMDebuggerHooks.tick),
          m_unwind(g_VMUnwindState),
          m_exceptionPending(JS_ExceptionPending),
          m_strings(VMDebugStrings),
          m_stringCount(VMDebugStringCount) {
        g_ShowErrors = false;
        VMDebugStep.kind = -1;
        // A poll from inside would answer requests while this one's reply is being written.
        g_VMDebuggerHooks.tick = nullptr;
        g_VMUnwindState.pending = false;
        g_VMUnwindState.exception = RValue{};
        g_VMUnwindState.exception.kind = VALUE_UNDEFINED;
        JS_ExceptionPending = false;
    }
    ~MachineStateScope() {
        // A throw that nothing in the run caught leaves its value here: it is the run's.
        if (g_VMUnwindState.pending) RValue_Free(&g_VMUnwindState.exception);
        g_VMUnwindState = m_unwind;
        JS_ExceptionPending = m_exceptionPending;
        VMDebugStrings = m_strings;
        VMDebugStringCount = m_stringCount;
        g_VMDebuggerHooks.tick = m_tick;
        VMDebugStep.kind = m_stepKind;
        g_ShowErrors = m_showErrors;
        CurrentBuiltinName = m_builtinName;
        VMIndexError = m_indexError;
        SavedArrayReference = m_savedArrayReference;
        CurrentArrayReference = m_arrayReference;
        CurrentArrayOwner = m_owner;
        VMCurrentContext = m_context;
    }
    MachineStateScope(const MachineStateScope&) = delete;
    MachineStateScope& operator=(const MachineStateScope&) = delete;

private:
    VMContext* m_context;
    int64_t m_owner;
    RefDynamicArrayOfRValue* m_arrayReference;
    RefDynamicArrayOfRValue* m_savedArrayReference;
    VMIndexErrorRecord m_indexError;
    const char* m_builtinName;
    bool m_showErrors;
    int32_t m_stepKind;
    void (*m_tick)();
    VMUnwindState m_unwind;
    bool m_exceptionPending;
    RefString* const* m_strings;
    int32_t m_stringCount;
};

// The sent strings as the machine's debugger-string table for as long as the run lasts.
class SentStrings {
public:
    explicit SentStrings(const std::vector<std::string>& texts) {
        m_refs.reserve(texts.size());
        for (const std::string& t : texts) m_refs.push_back(RefString_CreateLen(t.data(), int32_t(t.size())));
        VMDebugStrings = m_refs.data();
        VMDebugStringCount = int32_t(m_refs.size());
    }
    ~SentStrings() {
        for (RefString* s : m_refs)
            if (s) RefString_Release(s);
    }
    SentStrings(const SentStrings&) = delete;
    SentStrings& operator=(const SentStrings&) = delete;

private:
    std::vector<RefString*> m_refs;
};

// Runs resolved code; false when it raised. `result` holds what it returned.
bool Run(uint8_t* bytes, int32_t size, const std::vector<std::string>& strings, RValue* result) {
    // The code entry owns the buffer and the buffer the bytes (not inside the game data).
    CCode code(0x7FFFFFFFu, 0);
    code.m_name = "watch";
    code.m_buffer = new VMBuffer();
    code.m_buffer->m_code = bytes;
    code.m_buffer->m_size = size;

    MachineStateScope machine;
    ErrorSuppressionScope quiet;
    VMHandlerBarrierScope barrier;
    SentStrings sent(strings);
    KQObjectBase* self = nullptr;
    KQObjectBase* other = nullptr;
    KQObjectBase* locals = nullptr;
    if (VMContext* current = VMCurrentContext) {
        self = current->self;
        other = current->other;
        locals = current->locals;
    }
    if (!self) self = other = PrivateSelf();
    bool raised = false;
    try {
        VMExecute(&code, self, other, result, locals, 0, nullptr, 0, nullptr);
    } catch (const KQTXLException&) {
        raised = true;
    }
    // Code that passed the checks leaves a whole value or nothing, and a run an error stopped
    // gives none; a value of a kind no watch shows (an element reference) is none either.
    const uint32_t kind = RValue_Kind(result);
    if (kind > VALUE_ITERATOR && kind != VALUE_UNSET) *result = VM_UnsetValue();
    return !(raised || PendingErrorFlag || g_VMUnwindState.pending);
}

}  // namespace

bool ReceivedCode_Read(DebugRequest& request, ReceivedCode* out) {
    *out = ReceivedCode{};
    if (Read(request, out)) return true;
    request.Skip(request.Remaining());
    return false;
}

bool Debug_EvaluateWatch(const ReceivedCode& code, ReceivedCodeUse use, RValue* result) {
    *result = VM_UnsetValue();
    bool ok = false;
    const size_t size = code.bytecode.size();
    std::vector<bool> starts;
    if (size <= 0x7FFFFFF0u && WalkCode(code.bytecode.data(), uint32_t(size), &starts) &&
        FixUpsValid(code, use, starts)) {
        auto* bytes = static_cast<uint8_t*>(Code_Alloc(size + kCodePadding));
        if (bytes) {
            if (size) std::memcpy(bytes, code.bytecode.data(), size);
            std::memset(bytes + size, 0, kCodePadding);
            ApplyFixUps(code, use, bytes);
            // The machine trusts the slot kinds the instructions name: code from a debugger runs
            // only when they agree along every path, as the tool's compiler makes them, and
            // each way out leaves a whole value for the result (or nothing).
            if (SentStringsInside(bytes, uint32_t(size), starts, uint32_t(code.strings.size())) &&
                vmlayout::SlotsAgreeWithValueResults(bytes, size))
                ok = Run(bytes, int32_t(size), code.strings, result);  // the run's code entry frees the bytes
            else
                Code_Free(bytes);
        }
    }
    if (!ok) SetResultString(result, kUnableToEvaluate);  // releases what the run left
    return ok;
}

double Debug_EvaluateReceivedCode(const uint8_t* bytes, int32_t size) {
    DebugRequest in(bytes, size);
    ReceivedCode code;
    RValue result = VM_UnsetValue();
    const bool ok = ReceivedCode_Read(in, &code) && Debug_EvaluateWatch(code, ReceivedCodeUse::kCondition, &result);
    if (!ok) {
        RValue_Free(&result);
        PendingErrorFlag = true;
        return 0.0;
    }
    double value;
    switch (RValue_Kind(&result)) {
        case VALUE_REAL:
        case VALUE_BOOL: value = result.val; break;
        case VALUE_INT32: value = double(result.v32); break;
        case VALUE_INT64: value = double(result.v64); break;
        default: std::memcpy(&value, &result.v64, 8); break;
    }
    RValue_Free(&result);
    return value;
}

bool Debug_ConditionStops(const uint8_t* bytes, int32_t size) {
    const bool saved = PendingErrorFlag;
    PendingErrorFlag = false;
    const double value = Debug_EvaluateReceivedCode(bytes, size);
    const bool stop = PendingErrorFlag || value > 0.5;
    PendingErrorFlag = saved;
    return stop;
}

void Debug_WriteWatches(DebugReply& reply, DebugRequest& request) {
    // A watch takes at least its id and six length or count words.
    const uint32_t n = request.Count(28);
    reply.U32(n);
    for (uint32_t i = 0; i < n; ++i) {
        reply.U32(request.U32());
        ReceivedCode code;
        RValue result = VM_UnsetValue();
        if (ReceivedCode_Read(request, &code))
            Debug_EvaluateWatch(code, ReceivedCodeUse::kWatch, &result);
        else
            SetResultString(&result, kUnableToEvaluate);
        Debug_WriteValue(reply, &result);
        RValue_Free(&result);
    }
}
