// Stack and variable instructions: push of constants and variables, pop (assignment, deletion,
// the stack swap), popz, dup, and the specialised local store and int32 conversion. A variable
// access resolves the instance field to an owner and goes through the variable accessors and the
// element helpers; every such access pushes a null current owner for its duration. The common
// shapes (argument reads, local elements, own members of self or of a stack-top struct) are
// first tried by the fast paths of VM_FastPaths.h, which give the same result or decline.
// Slots are read and written with memcpy (they are only 4-byte aligned). Values taken off the
// stack are owned by the handler until stored or released.
#include <cstdio>
#include <cstring>

#include "runtime/GC.h"
#include "runtime/Instance.h"
#include "runtime/JS_Array.h"
#include "runtime/JS_Call.h"
#include "runtime/JS_Convert.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_Object.h"
#include "runtime/JS_Runtime.h"
#include "runtime/Object.h"
#include "runtime/PropertyMap.h"
#include "runtime/RuntimeServices.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Main.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Exec.h"
#include "vm/VM_FastPaths.h"
#include "vm/VM_Handlers.h"
#include "vm/VM_Slots.h"
#include "vm/VM_Variables.h"

// Declared ahead of the unnamed namespace because ScopeArgument calls it long before its
// definition, which sits after the pop helpers and has external linkage.
RValue* LocalCellOf(KQObjectBase* scope, int32_t id);

namespace {

// The runtime's throws take finished texts.
template <typename... A>
void ThrowReference(const char* format, A... args) {
    // The text is cut at 1023 characters plus the terminator, so a very long variable name
    // shortens the message instead of overrunning the buffer.
    char text[1024];
    std::snprintf(text, sizeof text, format, args...);
    JS_ThrowReferenceError(text);
}
template <typename... A>
void ThrowType(const char* format, A... args) {
    char text[1024];
    std::snprintf(text, sizeof text, format, args...);
    JS_ThrowTypeError(text);
}

using vmfast::MakeReal;
using vmfast::MakeValue;
// Unset means a cell or result holds no value at all and usually ends in a "not set" report;
// undefined is an ordinary value that can be pushed and stored. The two must not be swapped in the
// tests below.
inline bool IsUnset(const RValue& v) { return RValue_Kind(&v) == VALUE_UNSET; }
using vmfast::IsPlainScalarKind;

// The result goes straight into %s of the error formats, so an id without a name gets a
// placeholder rather than a null pointer.
const char* NameOf(int32_t id) {
    const char* name = VariableNameOf(id);
    return name ? name : "<unknown>";
}

// Self and other may be structs (a method's bound self): an instance-typed interface gets the
// instance or, for anything else, null.
inline CInstance* AsInstance(KQObjectBase* obj) { return Instance_Of(obj); }

// Gives the number shown in the failed-read message when the reference names self; -1 stands for a
// null self or one that is not an instance.
int32_t SelfInstanceId(const VMContext* c) {
    const CInstance* self = Instance_Of(c->self);
    return self ? self->m_id : -1;
}

// The static struct of the running code entry, made on first use.
KQObjectBase* StaticStruct(VMContext* c) {
    // The struct hangs on the code entry, not on the frame, so every run of the same entry shares
    // one set of statics. Reads get here too and may therefore create it. The result is null
    // without a running code entry or when the object could not be made, and callers test for
    // that.
    CCode* code = c->code;
    if (!code) return nullptr;
    if (!code->m_static) {
        code->m_static = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
        if (code->m_static) {
            MakeStructObject(code->m_static);
            GCContainer_Add(code->m_static);
        }
    }
    return code->m_static;
}

// Strings count as well: this only picks the wording of the error in ReadStackTop, where a string
// target has already been converted to an int32 object index.
bool IsNumberKind(uint32_t k) {
    return k == VALUE_REAL || k == VALUE_STRING || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL;
}

using vmfast::CachedLocalCell;

}  // namespace

// The register form's local whose array an access handed to its handler names: its slot in the
// run's window, found from the block's end (the block may move while the handler runs), for the
// frame the run holds. The run keeps no locals struct of its own, so this slot is the local's cell.
VMRegisterLocalCell g_VMRegisterLocalCell;

// Returns the lent slot only while it still belongs to the asker. With a stackSize of 4096 and a
// distance of 48 the cell is at stackBlock + 4048, worked out afresh on each call. Callers should
// not keep the pointer across anything that can grow the stack.
RValue* VM_RegisterLocalCell(VMContext* c, int32_t id) {
    const VMRegisterLocalCell& held = g_VMRegisterLocalCell;
    // Context, frame and id must all match: a nested call runs under another frame, and a
    // different local of the same frame has its own cell, so either one must go on to the locals
    // struct.
    if (held.context != c || held.frame != c->frame || held.id != id || id < 0) return nullptr;
    return reinterpret_cast<RValue*>(c->stackBlock + c->stackSize - held.distance);
}

namespace {

// The locals struct's cell, or null when the struct has no cells.
RValue* LocalCell(VMContext* c, int32_t id, bool create) {
    // A null context means that no slot is lent. Testing it first keeps the usual path to one
    // check, and a lent slot must win over the locals struct because the struct does not hold that
    // local's value.
    if (g_VMRegisterLocalCell.context) [[unlikely]]
        if (RValue* cell = VM_RegisterLocalCell(c, id))
            // A local never stored has no cell to read, as in a locals struct.
            return create || RValue_Kind(cell) != VALUE_UNSET ? cell : nullptr;
    KQObjectBase* locals = c->locals;
    // A negative id (an access without a variable operand) names no local; the cache's empty
    // entries hold -1 and must not be taken for its cell.
    if (!locals || locals->m_slotCount == 0 || id < 0) return nullptr;
    // The unsigned comparison does the upper bound in one step, the negative ids being gone
    // already. With no slot table, or an id beyond its capacity, the cached lookup takes over, and
    // only it looks at the create flag.
    if (locals->m_slots && uint32_t(id) < uint32_t(locals->m_slotCapacity)) return &locals->m_slots[id];
    return CachedLocalCell(c, locals, id, create);
}

// Scope links from the locals struct outwards: the first struct whose cell count covers the
// id and whose cell is set.
RValue* ScopeCell(VMContext* c, int32_t id, KQObjectBase** holder) {
    // The depth limit ends the walk if the scope links ever form a ring; a real chain ends at a
    // null link long before it.
    int32_t depth = 0;
    for (KQObjectBase* scope = c->locals; scope && depth < 100000; scope = scope->OuterScope(), ++depth) {
        // Ids of these variables start at 100000, so a scope with 3 cells covers 100000 to 100002:
        // for 100003 the test is 3 <= 3 and the scope is skipped. An id below 100000 skips every
        // scope and gives null.
        if (id - 100000 < 0 || scope->m_slotCount <= id - 100000) continue;
        RValue* cell = scope->m_propertyMap ? scope->FindProperty(id) : nullptr;
        // A cell that exists but is unset does not hide an outer one; the walk goes on until it
        // meets a cell with a value.
        if (cell && !IsUnset(*cell)) {
            // A writer needs the struct that really holds the cell, as it must be the collector's
            // owner during the store; readers pass null here.
            if (holder) *holder = scope;
            return cell;
        }
    }
    return nullptr;
}

// Argument a of the scope n levels up (n = 0: the running frame). Null when the chain ends.
RValue* ScopeArgument(VMContext* c, int32_t a, int32_t n, bool* chainEnded) {
    *chainEnded = false;
    // For the running frame an argument that was not passed gives null with chainEnded still
    // false. WriteVariable depends on the difference: a missing argument is a failed write, an
    // ended chain has its own error.
    if (n == 0) return a >= 0 && a < VMContext_ArgCount(c) ? &VMContext_Args(c)[a] : nullptr;
    KQObjectBase* scope = c->locals;
    for (int32_t i = 0; i < n && scope; ++i) scope = scope->OuterScope();
    // Outer frames are reached through data kept in their locals struct: cell 0 holds the
    // arguments object, and property 1 of that object holds the object storing the values. If
    // either link is missing or is not an object, the chain counts as ended.
    RValue* cell0 = scope ? LocalCellOf(scope, 0) : nullptr;
    if (!cell0 || RValue_Kind(cell0) != VALUE_OBJECT || !cell0->pObj) {
        *chainEnded = true;
        return nullptr;
    }
    KQObjectBase* argumentsObject = cell0->pObj;
    RValue* cell1 = argumentsObject->m_propertyMap ? argumentsObject->FindProperty(1) : nullptr;
    if (!cell1 || RValue_Kind(cell1) != VALUE_OBJECT || !cell1->pObj) {
        *chainEnded = true;
        return nullptr;
    }
    KQObjectBase* store = cell1->pObj;
    // The direct read is bounded by the slot count, not the capacity, so spare slots past the
    // arguments are not handed out; anything else is looked up in the map, if there is one.
    if (store->m_slots && a >= 0 && a < store->m_slotCount) return &store->m_slots[a];
    return store->m_propertyMap ? store->FindProperty(a) : nullptr;
}

// A decoded variable reference. PopReferenceParts fills every field on both of its paths, so the
// struct needs no default values.
struct VarRef {
    int32_t id;
    // kArrayNoIndex means the whole variable. It is the lowest int32, so it also fails any "index
    // < 0" test.
    int32_t index;
    // A negative value selects a place (self, locals, statics, stack top and so on), handled case
    // by case in PushVariable and WriteVariable; zero and above names an object or instance.
    int32_t instance;
    bool createArray;
    // Set only when the reference asks for an array and carries no index, so the element helpers
    // learn that the array itself is wanted for growing.
    bool grow;
    bool hasOperand;
};

// Pops the index and instance parts of a variable reference (not the stack-top values).
uint8_t* PopReferenceParts(uint32_t word, uint8_t* sp, const uint8_t* operand, bool isPush, VarRef& r) {
    // Bit 30 of the instruction word says that an operand word follows. Without it there is no
    // variable id to decode: id becomes -1, the instance comes from the immediate, and operand
    // must not be read.
    r.hasOperand = (word & 0x40000000u) != 0;
    if (!r.hasOperand) {
        r.id = -1;
        r.index = kArrayNoIndex;
        r.instance = vm::WordSignedImmediate(word);
        r.createArray = false;
        r.grow = false;
        return sp;
    }
    const uint32_t raw = VM_Load<uint32_t>(operand);
    const vm::VariableRef ref = vm::DecodeVariableRef(word, raw);
    r.id = ref.id;
    r.createArray = ref.createArray;
    r.grow = ref.noIndex && ref.createArray;
    r.index = kArrayNoIndex;
    // The index lies on top of the instance, so it has to come off first. ReferenceHeld measures
    // the same parts in the same order; a change to one needs the same change in the other.
    if (ref.PopsIndex(isPush)) {
        r.index = VM_Load<int32_t>(sp);
        sp += 4;
    }
    if (ref.PopsInstance()) {
        // A popped instance may be given relative to the id base: with instanceIsId set, a popped
        // 5 becomes kInstanceIdBase + 5, otherwise it stays as it is and may be a negative
        // selector such as -9.
        r.instance = VM_Load<int32_t>(sp) + (ref.instanceIsId ? vm::kInstanceIdBase : 0);
        sp += 4;
    } else {
        r.instance = ref.instance;
    }
    return sp;
}

// Two id shapes reach arguments. With argumentId the index is the argument number, so index 2
// reads all of args[2]. From argument0 on the number is in the id, so argument0 + 2 with index 4
// reads element 4 of args[2]. Any other id fails.
bool ReadArgumentVariable(VMContext* c, const VarRef& r, RValue* result) {
    const int32_t argumentId = BuiltinInstanceVariableCount + 1;
    const int32_t argument0 = BuiltinInstanceVariableCount + 2;
    int32_t number;
    int32_t element = kArrayNoIndex;
    if (r.id == argumentId) {
        number = r.index;
    } else if (r.id >= argument0) {
        number = r.id - argument0;
        element = r.index;
    } else {
        return false;
    }
    // An argument that was not passed reads as undefined and counts as a success. A reference to
    // argumentId without an index lands here too, since kArrayNoIndex is negative.
    if (number < 0 || number >= VMContext_ArgCount(c)) {
        *result = MakeValue(VALUE_UNDEFINED);
        return true;
    }
    RValue* const args = VMContext_Args(c);
    if (element == kArrayNoIndex) {
        RValue_Copy(result, &args[number]);
        return true;
    }
    return GetValueAtIndex(result, &args[number], nullptr, element, false, false);
}

// ---- push of a variable ----

// The object a ptr target points at; null, with the error raised, for any other address.
KQObjectBase* PointedObject(const RValue& target) {
    // Callers must stop on null without raising anything further, as the error has been raised
    // here.
    KQObjectBase* obj = ObjectOfValue(target);
    if (!obj) RaiseRuntimeError("Unable to get object for index %d\n", RValueToInt32(&target));
    return obj;
}

// Reads the stack-top target (-9). Returns false for a failed read.
bool ReadStackTop(VMContext* c, RValue& target, const VarRef& r, RValue* result) {
    const uint32_t k = RValue_Kind(&target);
    if (k == VALUE_OBJECT) return GetVariableValue(target.pObj, r.id, r.index, result, r.createArray, r.grow);
    if (k == VALUE_PTR) {
        KQObjectBase* obj = PointedObject(target);
        return obj && GetVariableValue(obj, r.id, r.index, result, r.createArray, r.grow);
    }
    // Returns true with undefined even after throwing: EndVariableRead then sees a defined value
    // and either drops it for the pending unwind or pushes it, but adds no second message.
    if (k == VALUE_UNDEFINED || k == VALUE_UNSET) {
        if (!BadReferencesIgnored) {
            ThrowReference("Variable %s.%s(%d, %d) cannot be resolved.", "<unknown_object>", NameOf(r.id), r.id,
                                   r.index);
        }
        *result = MakeValue(VALUE_UNDEFINED);
        return true;
    }
    // Every remaining kind is converted to an int32 and looked up as an object or instance index,
    // taking the first match for the current self and other.
    const int32_t t = RValueToInt32(&target);
    KQObjectBase* inst = Owner_FindFirst(c->self, c->other, t);
    if (!inst) {
        if (IsNumberKind(k))
            RaiseRuntimeError("Unable to find instance for object index %d", t);
        else
            RaiseRuntimeError("Unable to get object for index %d\n", t);
        return false;
    }
    return GetVariableValue(inst, r.id, r.index, result, r.createArray, r.grow);
}

// A key that is an array index as a number: an integer from 0 to 2^32 - 2.
inline bool ArrayIndexKey(const RValue& key, uint32_t* index) {
    switch (RValue_Kind(&key)) {
        case VALUE_REAL: {
            const double d = key.val;
            // Written as a negated range so that NaN, which fails every comparison, is refused
            // too. The range test must come before the cast, because converting an out-of-range
            // double to uint32_t is undefined. 3.0 passes as 3, while 2.5 casts to 2 and is
            // refused.
            if (!(d >= 0 && d <= double(kJSArrayMaxIndex)) || d != double(uint32_t(d))) return false;
            *index = uint32_t(d);
            return true;
        }
        case VALUE_INT32:
            // Only the sign needs a test: the largest int32 is well below the largest array index.
            if (key.v32 < 0) return false;
            *index = uint32_t(key.v32);
            return true;
        case VALUE_INT64:
            if (key.v64 < 0 || uint64_t(key.v64) > kJSArrayMaxIndex) return false;
            *index = uint32_t(key.v64);
            return true;
        default: return false;
    }
}

// Reads container[key] (-10).
bool ReadContainer(VMContext* c, RValue& container, RValue& key, const VarRef& r, RValue* result) {
    uint32_t k = RValue_Kind(&container);
    // A plain array takes the key as a number cut to int32, unlike the object path below, where a
    // fractional or negative key names a property. An index outside the array is left in the error
    // record for EndVariableReadSlow to word.
    if (k == VALUE_ARRAY) {
        return GetValueAtIndex(result, &container, c->self, TruncateToInt32(RValueToReal(&key)), false, false);
    }
    KQObjectBase* obj = nullptr;
    if (k == VALUE_OBJECT) {
        obj = container.pObj;
    } else if (k == VALUE_PTR) {
        if (!(obj = PointedObject(container))) return false;
    } else if (k == VALUE_UNDEFINED) {
        // Undefined and unset containers raise different exception types, a TypeError here and a
        // ReferenceError below, so script code that catches them can tell them apart.
        ThrowType("Variable %s.%s(%d, %d) cannot be resolved.", "undefined", NameOf(r.id), r.id, r.index);
        return false;
    } else if (k == VALUE_UNSET) {
        ThrowReference("Variable %s.%s(%d, %d) cannot be resolved.", "<unknown_object>", NameOf(r.id), r.id,
                               r.index);
        return false;
    } else {
        const int32_t t = RValueToInt32(&container);
        obj = Owner_FindFirst(c->self, c->other, t);
        if (!obj) {
            RaiseRuntimeError("Unable to get object for index %d\n", t);
            return false;
        }
    }
    if (!obj) return false;
    uint32_t element;
    // Arrays of the object kind are recognised by class name. ClassName may be null, so it is
    // tested before strcmp.
    const bool isArray = obj->ClassName() && std::strcmp(obj->ClassName(), "Array") == 0;
    if (isArray && RValue_Kind(&key) == VALUE_UNDEFINED) {
        *result = MakeValue(VALUE_UNDEFINED);
    } else if (isArray && ArrayIndexKey(key, &element)) {
        // An element index above 2147483647 travels as the same 32 bits in a signed parameter:
        // 3000000000 is passed as -1294967296.
        JS_GetElement(obj, int32_t(element), result);
    } else {
        // Any other key names a property, as the store of container[key] does: "length", a
        // negative or fractional number, one beyond the last array index.
        RValue name = MakeValue(VALUE_UNDEFINED);
        if (JS_ToString(&name, &key) != 0) return false;
        JS_GetValue(obj, result, RValue_Kind(&name) == VALUE_STRING && name.pRefString ? name.pRefString->Text() : "");
        RValue_Free(&name);
    }
    // A property that is not there reads as undefined. Left unset, the result would be reported at
    // the end of the read as a variable never set.
    if (IsUnset(*result)) *result = MakeValue(VALUE_UNDEFINED);
    return true;
}

// Takes the values a -9 (struct or instance) or -10 (container and key) target left on the
// stack, after the reference parts; the count taken (0 for every other instance).
static int PopTargetValues(int32_t instance, uint8_t** sp, RValue* out) {
    // The values are lifted off without touching their reference counts, so ownership passes to
    // the caller, which must free exactly the returned number of entries. PushVariable and DoPop
    // do that in their Release structs.
    if (instance == -9) {
        out[0] = VM_LoadValue(*sp);
        *sp += 16;
        return 1;
    }
    // The container is on top and the key lies 16 bytes deeper; ReadContainer and WriteVariable
    // rely on this order.
    if (instance == -10) {
        out[0] = VM_LoadValue(*sp);
        out[1] = VM_LoadValue(*sp + 16);
        *sp += 32;
        return 2;
    }
    return 0;
}

// Whether the frame holds, from `at` on, what the reference parts and their -9/-10 targets take
// (an instance popped from the stack is read only once it is known to be there); adds the bytes.
static bool ReferenceHeld(uint32_t word, const uint8_t* at, const uint8_t* operand, bool isPush,
                          const VMContext* c, int64_t& bytes) {
    // Works out the size without popping anything. An index (4), a stack instance (4) whose value
    // is -9, and the struct it selects (16) make 24 bytes. This has to follow what
    // PopReferenceParts and PopTargetValues take.
    int32_t instance;
    int64_t own = 0;
    if (!(word & 0x40000000u)) {
        instance = vm::WordSignedImmediate(word);
    } else {
        const vm::VariableRef ref = vm::DecodeVariableRef(word, VM_Load<uint32_t>(operand));
        if (ref.PopsIndex(isPush)) own += 4;
        if (ref.PopsInstance()) {
            // The instance decides how much more is needed, so its own 4 bytes are checked before
            // it is loaded.
            if (!VM_StackHolds(c, at, own + 4)) return false;
            instance = VM_Load<int32_t>(at + own) + (ref.instanceIsId ? vm::kInstanceIdBase : 0);
            own += 4;
        } else {
            instance = ref.instance;
        }
    }
    own += instance == -9 ? 16 : instance == -10 ? 32 : 0;
    // The size is added even when the check fails; both callers give up with an underflow in that
    // case and do not use it.
    bytes += own;
    return VM_StackHolds(c, at, own);
}

// The end of a variable read that did not simply find its value: the unwinder's stack, the
// error of a read that found nothing, or the value pushed.
[[gnu::noinline]] uint8_t* EndVariableReadSlow(VMContext* c, uint8_t* sp, int32_t inst, int32_t id, int32_t index,
                                               bool ok, RValue& result) {
    KQObjectBase* self = c->self;
    // With an unwind pending nothing is written to the stack: the result is freed here because no
    // slot will own it.
    if (g_VMUnwindState.pending) {
        RValue_Free(&result);
        return sp - 16;  // the unwinder decides where the stack stands
    }
    // Tested before the "not set" case because a missing target also leaves the result unset, and
    // the reader should be told about the instance, not the variable. An index error is excluded
    // since it has its own message further down.
    if (inst >= 0 && !ok && VariableTargetMissing && !VMIndexError.error) {
        VMFatalError(c, "Unable to find any instance for object index '%d' name '%s'", inst, VM_ObjectName(inst));
    } else if (IsUnset(result) && !g_RuntimeJSMode && g_UnsetReadsGiveValue && !VMIndexError.error) {
        // With this option on, an unset read outside the JavaScript-style mode yields a fixed real
        // instead of an error. A refused index is still reported.
        result = MakeReal(kUnsetReadValue);
    } else if (IsUnset(result) && !g_RuntimeJSMode) {
        const char* ownerName = OwnerNameForMessage(self, c->other, inst, id);
        VMFatalError(c, "Variable %s.%s(%d, %d) not set before reading it.", ownerName, NameOf(id), id, index);
    } else if (!ok && (!IsUnset(result) || VMIndexError.error || VariableTargetMissing)) {
        // (In the JavaScript-style mode a read that found nothing pushes the unset value.)
        if (VMIndexError.error)
            VMFatalError(c, "Push :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
                         VMIndexError.index, VMIndexError.length, inst, NameOf(id), id, index);
        else if (VariableTargetMissing)
            VMFatalError(c, "Unable to find any instance for object index '%d' name '%s'", inst, VM_ObjectName(inst));
        else
            VMFatalError(c, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", inst == -1 ? SelfInstanceId(c) : inst,
                         NameOf(id), id, index);
    }
    // If a report above returns, the result is pushed all the same, so the stack has the depth
    // that the next instruction expects.
    sp -= 16;
    VM_StoreValue(sp, result);
    return sp;
}

// The end of every variable read: a value found is pushed.
inline uint8_t* EndVariableRead(VMContext* c, uint8_t* sp, int32_t inst, int32_t id, int32_t index, bool ok,
                                RValue& result) {
    // All three must hold: the read worked, no exception is waiting, and there is a value.
    // Ownership of the result moves to the stack slot, so it is not freed here.
    if (ok && !g_VMUnwindState.pending && !IsUnset(result)) [[likely]] {
        sp -= 16;
        VM_StoreValue(sp, result);
        return sp;
    }
    return EndVariableReadSlow(c, sp, inst, id, index, ok, result);
}

// The general read: check the stack, decode and pop the reference, pop the targets, dispatch on
// the instance, then let EndVariableRead push or report. DoPush comes here when each fast path has
// declined.
[[gnu::noinline]] uint8_t* PushVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* c) {
    // Checked before anything is popped, so the underflow report gets the stack pointer as it was
    // at the start of the instruction.
    if (int64_t bytes = 0; !ReferenceHeld(word, sp, operand, true, c, bytes)) return VM_StackUnderflow(c, sp);
    VarRef r;
    sp = PopReferenceParts(word, sp, operand, true, r);
    // Starting from unset lets a case simply break when it finds no cell: ok stays true, and
    // EndVariableRead sends the unset result to the slow path to be judged there.
    RValue result = MakeValue(VALUE_UNSET);
    RValue popped[2] = {MakeValue(VALUE_UNDEFINED), MakeValue(VALUE_UNDEFINED)};
    int poppedCount = PopTargetValues(r.instance, &sp, popped);
    // Frees the popped targets on every way out. The destructor runs after the return value has
    // been computed, so a container or struct stays alive until its element has been read and
    // pushed.
    struct Release {
        RValue* values;
        int count;
        ~Release() {
            for (int i = 0; i < count; ++i) RValue_Free(&values[i]);
        }
    } release{popped, poppedCount};

    GCOwnerScope owner(nullptr);
    // These globals keep what the previous access left in them and are read again in
    // EndVariableReadSlow; without the reset an old failure would be reported for this read.
    VariableTargetMissing = false;
    VMIndexError_Clear();
    bool ok = true;
    KQObjectBase* self = c->self;
    const int32_t inst = r.instance;
    switch (inst) {
        case -1: ok = GetVariableValue(self, r.id, r.index, &result, r.createArray, r.grow); break;
        case -2: ok = GetVariableValue(c->other, r.id, r.index, &result, r.createArray, r.grow); break;
        case -3: ok = GetVariableOfTarget(-3, r.id, r.index, &result, r.createArray, r.grow); break;
        // Refers to no instance. Only the flag is set; the unset result then gives the "not set"
        // error, the substitute value or, in the JavaScript-style mode, a pushed unset.
        case -4: VariableTargetMissing = true; break;
        case -5: ok = GetGlobalVariable(r.id, r.index, &result, r.createArray, r.grow); break;
        case -6:
            // The order settles clashes: a declared global wins, then a builtin that is not tied
            // to an instance, and only then a variable of self. WriteVariable uses the same order,
            // so that a store and a later read meet in one place.
            if (IsGlobalDeclared(r.id)) {
                ok = GetGlobalVariable(r.id, r.index, &result, r.createArray, r.grow);
            } else if (r.id >= BuiltinInstanceVariableCount && r.id <= 9999) {
                const BuiltinVariableRecord* record = BuiltinVariable_Get(r.id);
                ok = record && record->getter && record->getter(AsInstance(self), r.index, &result);
            } else {
                ok = GetVariableValue(self, r.id, r.index, &result, r.createArray, r.grow);
            }
            break;
        case -7: {
            // A cell is created only for an access that is about to write an element; a plain read
            // of a local without a cell leaves the result unset.
            RValue* cell = LocalCell(c, r.id, r.createArray);
            if (cell) {
                // A write through an element needs an array to write into, so any other value in
                // the local is dropped and replaced by a new array before the element helper runs.
                if (r.createArray && RValue_Kind(cell) != VALUE_ARRAY) {
                    RValue_Free(cell);
                    RefDynamicArrayOfRValue* array = NewArrayObject();
                    cell->pRefArray = array;
                    cell->flags = 0;
                    cell->kind = VALUE_ARRAY;
                    // The locals struct now refers to a new array without having gone through the
                    // usual store, so the collector has to be told of the link here.
                    GCWriteBarrier(c->locals, array);
                }
                ok = GetValueAtIndex(&result, cell, self, r.index, r.createArray, r.grow);
            }
            break;
        }
        case -8: {
            // Ids from 100000 are tried as a local of the running frame first. If the cell is
            // missing, unset or its element read fails, the variable is looked for on self.
            RValue* cell = r.id >= 100000 ? LocalCell(c, r.id, false) : nullptr;
            if (cell && !IsUnset(*cell) && GetValueAtIndex(&result, cell, self, r.index, r.createArray, r.grow)) break;
            // The failed element read may have left something in the result; it is released before
            // the second attempt writes over it.
            RValue_Free(&result);
            ok = GetVariableValue(self, r.id, r.index, &result, r.createArray, r.grow);
            break;
        }
        case -9: ok = ReadStackTop(c, popped[0], r, &result); break;
        case -10: ok = ReadContainer(c, popped[0], popped[1], r, &result); break;
        case -11: ok = ScopeChain_GetVariable(r.id, r.index, &result); break;
        case -12: {
            RValue* cell = ScopeCell(c, r.id, nullptr);
            if (cell) ok = GetValueAtIndex(&result, cell, self, r.index, false, false);
            break;
        }
        case -13: {
            bool ended;
            // The id packs two numbers: bits 0 to 7 are the argument, bits 8 to 15 the number of
            // scopes outwards. 0x0203 is argument 3 of the scope two levels up. A chain that ends
            // early just leaves the result unset here, whereas the write raises an error.
            RValue* arg = ScopeArgument(c, r.id & 0xFF, (r.id >> 8) & 0xFF, &ended);
            if (arg) ok = GetValueAtIndex(&result, arg, self, r.index, false, false);
            break;
        }
        // Reads nothing on purpose of the dispatch: the result stays unset and EndVariableReadSlow
        // treats it like any variable without a value.
        case -14: break;
        case -15: ok = ReadArgumentVariable(c, r, &result); break;
        case -16: {
            KQObjectBase* statics = StaticStruct(c);
            // The statics of the running code are asked first, then the prototype of self, so an
            // inherited value shows through until the code has a static of that id.
            RValue* cell = statics && statics->m_propertyMap ? statics->FindProperty(r.id) : nullptr;
            if (cell)
                ok = GetValueAtIndex(&result, cell, self, r.index, r.createArray, r.grow);
            else
                ok = GetVariableValue(self ? self->m_prototype : nullptr, r.id, r.index, &result, r.createArray,
                                      r.grow);
            break;
        }
        default:
            // Zero and above is an object index or instance id. A negative selector without a case
            // of its own fails the read.
            if (inst >= 0) {
                ok = GetVariableOfTarget(inst, r.id, r.index, &result, r.createArray, r.grow);
            } else {
                ok = false;
            }
            break;
    }

    return EndVariableRead(c, sp, inst, r.id, r.index, ok, result);
}

// A builtin variable of self read without an index (x, y, speed, ...): the getter the general
// read reaches, under the same bookkeeping, without decoding the whole reference.
bool PushSelfBuiltin(VMContext* c, uint32_t word, uint32_t raw, uint8_t*& sp) {
    // The four bits that decide whether the shortcut fits: the first two must be set (no index,
    // instance in the instruction word) and the last two clear (no write-mode access, no id base
    // to add). The immediate must then be -1, which is self.
    constexpr uint32_t kShape =
        vm::kVarNoIndex | vm::kVarInstanceInImmediate | vm::kVarCreateArray | vm::kVarInstanceIsId;
    if ((raw & kShape) != (vm::kVarNoIndex | vm::kVarInstanceInImmediate) || vm::WordSignedImmediate(word) != -1)
        return false;
    const int32_t id = int32_t(raw & vm::kVarIdMask);
    KQObjectBase* self = c->self;
    // Every refusal happens before sp or the shared flags change, so DoPush can go on to the next
    // path as if this one had not been tried.
    if (id >= BuiltinInstanceVariableCount || !self || self->m_objectKind != OBJECT_KIND_INSTANCE) return false;
    const BuiltinVariableRecord* record = BuiltinVariable_Get(id);
    if (!record || !record->getter) return false;
    RValue result = MakeValue(VALUE_UNSET);
    GCOwnerScope owner(nullptr);
    VariableTargetMissing = false;
    VMIndexError_Clear();
    const bool ok = record->getter(Instance_Of(self), kArrayNoIndex, &result);
    sp = EndVariableRead(c, sp, -1, id, kArrayNoIndex, ok, result);
    return true;
}

}  // namespace

// ---- push ----

using vmfast::PushArgumentFast;

using vmfast::PushLocalElementFast;

// Member reads and writes through self or the stack-top struct (see VM_FastPaths.h); the
// handlers keep no cell between runs.
inline bool PushMemberFast(VMContext* c, uint32_t word, uint32_t raw, uint8_t*& sp) {
    vmfast::MemberCache none;
    return vmfast::PushMemberFast<false>(c, word, raw, sp, none);
}
inline bool PopMemberFast(VMContext* c, uint32_t word, uint32_t raw, uint8_t*& sp) {
    vmfast::MemberCache none;
    return vmfast::PopMemberFast<false>(c, word, raw, sp, none);
}

// Pushes one constant or variable, chosen by the first type field. The stack grows downwards, so a
// push lowers sp by the slot size before it writes.
uint8_t* DoPush(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* context) {
    const uint32_t type1 = vm::WordType1(word);
    if (type1 == 5) {
        if (word & 0x40000000u) {
            const uint32_t raw = VM_Load<uint32_t>(operand);
            // The paths are tried in turn with the same sp, passed by reference. One that declines
            // must leave sp untouched, because the next path and PushVariable start from it.
            if (PushSelfBuiltin(context, word, raw, sp) || PushArgumentFast<vmfast::TakePlainValue>(context, word, raw, sp) ||
                PushLocalElementFast(context, word, raw, sp) || PushMemberFast(context, word, raw, sp))
                return sp;
        }
        return PushVariable(word, sp, operand, context);
    }
    switch (type1) {
        case 0:
        case 3:
            sp -= 8;
            std::memcpy(sp, operand, 8);
            return sp;
        // These types take a 4-byte slot where the two above take 8. The operand bits are already
        // in stack form and are copied without conversion.
        case 1:
        case 2:
        case 4:
            sp -= 4;
            std::memcpy(sp, operand, 4);
            return sp;
        case 6: {
            RefString* s = Code_StringRef(VM_Load<int32_t>(operand));
            // A constant without a string object is replaced by a newly created one, so that the
            // slot still gets a string to be released later.
            if (!s) s = RefString_Create(nullptr);
            sp -= 8;
            VM_Store(sp, s);
            return sp;
        }
        case 7: {
            // The debugger's string table; an index outside it (or no table) pushes an empty string.
            const int32_t index = VM_Load<int32_t>(operand);
            RefString* s = nullptr;
            if (index >= 0 && index < VMDebugStringCount && VMDebugStrings[index]) {
                s = VMDebugStrings[index];
                // The table keeps its own reference; the slot needs another, since popz releases
                // the string it drops.
                RefString_AddRef(s);
            } else {
                s = RefString_Create(nullptr);
            }
            sp -= 8;
            VM_Store(sp, s);
            return sp;
        }
        case 15:
            // The integer is part of the instruction word itself, so operand is not read for this
            // type.
            sp -= 4;
            VM_Store<int32_t>(sp, vm::WordSignedImmediate(word));
            return sp;
        default:
            return sp;
    }
}

// The register form's read of a local never stored (VM_RegisterRun.cpp): the push's error.
void VM_UnsetLocalRead(VMContext* context, int32_t id) {
    // Says nothing when unset reads are allowed to give a value; supplying that value is then up
    // to the caller.
    if (!g_UnsetReadsGiveValue)
        VMFatalError(context, "local variable %s(%d) not set before reading it.", NameOf(id), id);
}

uint8_t* DoPushLocal(uint32_t, uint8_t* sp, const uint8_t* operand, VMContext* context) {
    const int32_t id = int32_t(VM_Load<uint32_t>(operand) & vm::kVarIdMask);
    // The inlined path handles the common case. What follows repeats the lookup in full and adds
    // the handling of a local that has no value.
    if (vmfast::PushLocal(context, id, sp)) return sp;
    KQObjectBase* locals = context->locals;
    RValue* cell = nullptr;
    if (locals) {
        if (locals->m_slots && uint32_t(id) < uint32_t(locals->m_slotCapacity))
            cell = &locals->m_slots[id];
        else
            cell = CachedLocalCell(context, locals, id, false);
    }
    RValue value = MakeValue(VALUE_UNDEFINED);
    // Undefined stays in the slot when the report returns, so the push still adds its 16 bytes.
    if (!cell || IsUnset(*cell)) [[unlikely]] {
        if (g_UnsetReadsGiveValue) value = MakeReal(kUnsetReadValue);
        else VMFatalError(context, "local variable %s(%d) not set before reading it.", NameOf(id), id);
    } else {
        // The bits are copied first and then a reference is added for the copy: the cell keeps its
        // own reference and the stack slot owns the new one.
        value = *cell;
        RValue_TakeReference(value.kind, value.ptr);
    }
    sp -= 16;
    VM_StoreValue(sp, value);
    return sp;
}

uint8_t* DoPushGlobal(uint32_t, uint8_t* sp, const uint8_t* operand, VMContext* context) {
    const int32_t id = int32_t(VM_Load<uint32_t>(operand) & vm::kVarIdMask);
    // Works as DoPushLocal does, but on the global object, and ids beyond the slot table are
    // looked up with FindProperty without a cache.
    KQObjectBase* global = g_pGlobalObject;
    RValue* cell = nullptr;
    if (global) {
        if (global->m_slots && uint32_t(id) < uint32_t(global->m_slotCapacity))
            cell = &global->m_slots[id];
        else
            cell = global->FindProperty(id);
    }
    RValue value = MakeValue(VALUE_UNDEFINED);
    if (!cell || IsUnset(*cell)) {
        if (g_UnsetReadsGiveValue) value = MakeReal(kUnsetReadValue);
        else VMFatalError(context, "global variable name '%s' index (%d) not set before reading it.", NameOf(id), id);
    } else {
        value = *cell;
        RValue_TakeReference(value.kind, value.ptr);
    }
    sp -= 16;
    VM_StoreValue(sp, value);
    return sp;
}

uint8_t* DoPushBuiltin(uint32_t, uint8_t* sp, const uint8_t* operand, VMContext* context) {
    const int32_t id = int32_t(VM_Load<uint32_t>(operand) & vm::kVarIdMask);
    // This undefined is what gets pushed when the id is out of range, no getter exists, or an
    // instance variable is read while self is not an instance. The getter's own success result is
    // not looked at.
    RValue value = MakeValue(VALUE_UNDEFINED);
    if (id >= BuiltinVariable_Count()) {
        VMFatalError(context, "DoPushBuiltin :: variable index is out of range %d max is %d", id,
                     BuiltinVariable_Count());
    } else {
        const BuiltinVariableRecord* record = BuiltinVariable_Get(id);
        GCOwnerScope owner(nullptr);
        // An instance variable's getter reads its instance: it gets the running one, and reads
        // nothing (undefined) without one, instead of reading through a null instance.
        KQObjectBase* self = id < BuiltinInstanceVariableCount ? context->self : nullptr;
        const bool needsInstance = id < BuiltinInstanceVariableCount;
        if (record && record->getter && (!needsInstance || (self && self->m_objectKind == OBJECT_KIND_INSTANCE)))
            record->getter(needsInstance ? AsInstance(self) : nullptr, kArrayNoIndex, &value);
    }
    sp -= 16;
    VM_StoreValue(sp, value);
    return sp;
}

uint8_t* DoPushImmediate(uint32_t word, uint8_t* sp, const uint8_t*, VMContext*) {
    // Pushes the same 4-byte integer as type 15 of DoPush, without the type dispatch.
    sp -= 4;
    VM_Store<int32_t>(sp, vm::WordSignedImmediate(word));
    return sp;
}

// ---- pop ----

namespace {

using vmfast::TakeValue;

// Stores the value through the reference. False for a failed write.
bool WriteVariable(VMContext* c, const VarRef& r, RValue* targets, const RValue& value, bool* raisedInvalid) {
    // False makes DoPop report a failed set, so a case that has thrown its own error, or drops the
    // write on purpose, returns true or sets raisedInvalid. The value and targets stay owned by
    // DoPop, which frees them afterwards, so a store has to hold its own reference.
    KQObjectBase* self = c->self;
    switch (r.instance) {
        case -1: return SetVariableValue(self, r.id, r.index, &value);
        case -2: return SetVariableValue(c->other, r.id, r.index, &value);
        case -5: SetGlobalVariable(r.id, r.index, &value); return true;
        case -6:
            if (IsGlobalDeclared(r.id)) {
                SetGlobalVariable(r.id, r.index, &value);
                return true;
            }
            if (r.id >= BuiltinInstanceVariableCount && r.id <= 9999) {
                const BuiltinVariableRecord* record = BuiltinVariable_Get(r.id);
                // A builtin needs both the canSet mark and a setter; the setter's result becomes
                // the result of the write.
                if (record && record->canSet && record->setter)
                    return record->setter(AsInstance(self), r.index, &value);
                RaiseRuntimeError("unable to set built in variable %s\n", record && record->name ? record->name : "");
                return false;
            }
            return SetVariableValue(self, r.id, r.index, &value);
        case -7: {
            // Creates the cell, since a first assignment is how a local comes into being.
            RValue* cell = LocalCell(c, r.id, true);
            if (!cell) return false;
            // The cell belongs to the locals struct, so that struct replaces the null owner DoPop
            // has set, for the length of this store.
            GCOwnerScope owner(c->locals);
            SetValueAtIndex(cell, &value, self, r.index);
            return true;
        }
        case -8:
            if (IsGlobalDeclared(r.id)) {
                SetGlobalVariable(r.id, r.index, &value);
                return true;
            }
            return SetVariableValue(self, r.id, r.index, &value);
        case -9: {
            RValue& target = targets[0];
            const uint32_t k = RValue_Kind(&target);
            // Strings are left out here, unlike in ReadStackTop: a string target falls through to
            // the TypeError below instead of being converted to an index.
            if (k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL)
                return SetVariableOfTarget(RValueToInt32(&target), r.id, r.index, &value);
            if (k == VALUE_OBJECT) return SetVariableValue(target.pObj, r.id, r.index, &value);
            if (k == VALUE_PTR) {
                if (KQObjectBase* obj = PointedObject(target)) return SetVariableValue(obj, r.id, r.index, &value);
                *raisedInvalid = true;
                return false;
            }
            // When bad references are ignored the write is dropped silently. True is returned
            // either way, so that DoPop does not add a "read only variable?" message.
            if (!BadReferencesIgnored)
                ThrowType("Variable %s.%s(%d, %d) cannot be resolved.", "<unknown_object>", NameOf(r.id), r.id,
                                  r.index);
            return true;
        }
        case -10: {
            RValue& container = targets[0];
            RValue& key = targets[1];
            const uint32_t k = RValue_Kind(&container);
            if (k == VALUE_ARRAY) {
                // An index that the store refuses shows up only in the error record, which DoPop
                // looks at after the call; the true returned here does not mean that the element
                // was written.
                SetValueAtIndex(&container, &value, self, TruncateToInt32(RValueToReal(&key)));
                return true;
            }
            if (k == VALUE_OBJECT && container.pObj) {
                RValue name = MakeValue(VALUE_UNDEFINED);
                if (const int status = JS_ToString(&name, &key); status != 0) {
                    RValue_Free(&name);
                    // A key whose own toString threw passes that exception on.
                    if (status == 1) JS_ThrowTypeError("could not convert array-style access key to a string");
                    return true;
                }
                const char* text = RValue_Kind(&name) == VALUE_STRING && name.pRefString ? name.pRefString->Text() : "";
                // The order matters. A slot holding a "Property" object must go through
                // AssignValue to reach its native setter, a script accessor through its setter
                // function, and only a plain or missing property may be put directly, which would
                // otherwise replace the accessor.
                RValue* cell = container.pObj->GetPropertyRefByName(text);
                if (cell && IsPropertyObjectSlot(cell))
                    AssignValue(cell, &value, container.pObj, kArrayNoIndex);
                else if (cell && JS_AccessorObject(cell))
                    JS_CallSetter(container.pObj, &value, cell);  // a getter alone: the write has no effect
                else
                    JS_PutValue(container.pObj, &value, text, true);
                RValue_Free(&name);
                return true;
            }
            // Reached for a container that is neither an array nor a live object. The key is
            // turned into text only for the message.
            if (BadReferencesIgnored) return true;
            ValueText keyText;
            ValueToString(keyText, &key);
            ThrowType("Variable %s[%s](%d, %d) cannot be resolved.", KindName(&container), keyText.CStr(), r.id,
                              r.index);
            return true;
        }
        case -11: ScopeChain_SetVariable(r.id, r.index, &value); return true;
        case -12: {
            KQObjectBase* holder = nullptr;
            // Only a cell that already has a value is found, so assigning here does not create a
            // variable; a name unset in every scope is a failed write.
            RValue* cell = ScopeCell(c, r.id, &holder);
            if (!cell) return false;
            // The cell may lie in an outer scope, so the owner is the struct ScopeCell found, not
            // the running frame's locals.
            GCOwnerScope owner(holder);
            SetValueAtIndex(cell, &value, self, r.index);
            return true;
        }
        case -13: {
            bool ended;
            const int32_t a = r.id & 0xFF;
            const int32_t n = (r.id >> 8) & 0xFF;
            RValue* arg = ScopeArgument(c, a, n, &ended);
            // An ended chain raises its own error and returns true to avoid a second one. A chain
            // that is intact but lacks the argument returns false and gets the general message.
            if (ended) {
                RaiseRuntimeError("Unable to find any instance for argument scope '%d / %d'", a, n);
                return true;
            }
            if (!arg) return false;
            SetValueAtIndex(arg, &value, self, r.index);
            return true;
        }
        case -15: {
            const int32_t argumentId = BuiltinInstanceVariableCount + 1;
            const int32_t argument0 = BuiltinInstanceVariableCount + 2;
            int32_t number;
            int32_t element = kArrayNoIndex;
            // The id is split as in ReadArgumentVariable: by index for argumentId, by id from
            // argument0 on.
            if (r.id == argumentId) {
                number = r.index;
            } else if (r.id >= argument0) {
                number = r.id - argument0;
                element = r.index;
            } else {
                return false;
            }
            // A store does not add arguments. With 2 passed, writing number 2 fails, although
            // reading it gives undefined.
            if (number < 0 || number >= VMContext_ArgCount(c)) return false;
            SetValueAtIndex(&VMContext_Args(c)[number], &value, self, element);
            return true;
        }
        case -16: {
            KQObjectBase* statics = StaticStruct(c);
            if (!statics) return false;
            RValue* cell = statics->m_propertyMap ? statics->FindProperty(r.id) : nullptr;
            if (cell) {
                GCOwnerScope owner(statics);
                SetValueAtIndex(cell, &value, statics, r.index);
                return true;
            }
            // A static that does not exist yet is stored on the statics struct, so a write does
            // not touch the prototype that a read may fall back on.
            return SetVariableValue(statics, r.id, r.index, &value);
        }
        default:
            if (r.instance >= 0) return SetVariableOfTarget(r.instance, r.id, r.index, &value);
            VMFatalError(c, "Pop :: Execution Error - Variable references invalid object (%d).%s", r.instance,
                         NameOf(r.id));
            *raisedInvalid = true;
            return true;
    }
}

// Deletion (pop with type2 = 8): the bool result replaces the reference.
bool DeleteVariable(VMContext* c, const VarRef& r, RValue* targets) {
    // Only these two instances have popped targets; for the others the array holds placeholders
    // and must not be judged.
    if ((r.instance == -9 || r.instance == -10) && IsUnset(targets[0])) {
        JS_ThrowReferenceError("Cannot find variable to delete");
        return false;
    }
    switch (r.instance) {
        case -7: {
            // Locals are not removed. The result only says whether the cell exists and holds
            // undefined, and no cell is made to find out.
            RValue* cell = LocalCell(c, r.id, false);
            return cell && RValue_Kind(cell) == VALUE_UNDEFINED;
        }
        case -16: {
            KQObjectBase* statics = StaticStruct(c);
            RValue* cell = statics && statics->m_propertyMap ? statics->FindProperty(r.id) : nullptr;
            return cell && RValue_Kind(cell) == VALUE_UNDEFINED;
        }
        case -11: return ScopeChain_DeleteVariable(r.id, r.index);
        case -12: {
            KQObjectBase* holder = nullptr;
            RValue* cell = ScopeCell(c, r.id, &holder);
            // A variable that no scope holds counts as deleted, while one without the configurable
            // flag is refused.
            if (!cell) return true;
            if (!(cell->flags & RVFLAG_CONFIGURABLE)) return false;
            GCOwnerScope owner(holder);
            // The cell stays in its struct and is only marked unset. ScopeCell passes over it from
            // then on, so an outer variable with the same id can become visible again.
            RValue_Free(cell);
            cell->v64 = 0;
            cell->flags = 0;
            cell->kind = VALUE_UNSET;
            return true;
        }
        case -10: {
            RValue& container = targets[0];
            // The object's delete hook does the work and supplies the answer; containers without a
            // hook, and those of other kinds, give false.
            if (RValue_Kind(&container) == VALUE_OBJECT && container.pObj && container.pObj->DeleteHook()) {
                RValue name = MakeValue(VALUE_UNDEFINED);
                if (JS_ToString(&name, &targets[1]) != 0) return false;
                RValue out = MakeValue(VALUE_BOOL);
                container.pObj->DeleteHook()(container.pObj, &out,
                                             name.pRefString ? name.pRefString->Text() : "", false);
                RValue_Free(&name);
                return RValueToBool(&out);
            }
            return false;
        }
        default: return false;
    }
}

// The swap form: the top slot of type2 goes n bytes deeper; then sp moves by m bytes.
uint8_t* PopSwap(uint32_t word, uint8_t* sp, VMContext* c) {
    // Both distances are signed bytes counted in units of 4. With a type2 slot of 16 bytes and a
    // low byte of 2, n is 8: the 8 bytes below the top value move up to sp, and the top value goes
    // to sp + 8.
    const uint32_t type2 = vm::WordType2(word);
    // Types from 7 on have no slot: nothing is exchanged, and only the final move of sp takes
    // effect.
    const int32_t s = type2 >= 7 ? 0 : int32_t(vm::StackSlotSize(type2));
    const int32_t n = 4 * int32_t(int8_t(word & 0xFF));
    const int32_t m = 4 * int32_t(int8_t((word >> 8) & 0xFF));
    // A low byte of 0x80 or more gives a negative n, which would move data above the top of the
    // stack, so it is refused before any copy. The sum is taken in 64 bits.
    if (n < 0 || !VM_StackHolds(c, sp, int64_t(n) + s)) {
        VMFatalError(c, "Pop :: Execution Error - Instruction malformed");
        return sp;
    }
    if (s > 0 && n > 0) {
        uint8_t saved[16];
        std::memcpy(saved, sp, size_t(s));
        // Source and destination overlap whenever n is larger than the slot, so this has to be
        // memmove, and the top slot must be saved before it is overwritten.
        std::memmove(sp, sp + s, size_t(n));
        std::memcpy(sp + n, saved, size_t(s));
    }
    return sp + m;
}

}  // namespace

RValue* LocalCellOf(KQObjectBase* scope, int32_t id) {
    // Does without the local-cell cache because the scope can be any struct of the chain, not just
    // the running frame's locals. Null when the id has no slot and there is no map.
    if (scope->m_slots && uint32_t(id) < uint32_t(scope->m_slotCapacity)) return &scope->m_slots[id];
    return scope->m_propertyMap ? scope->FindProperty(id) : nullptr;
}

namespace {
// A builtin variable of self written without an index (x, y, speed, ...): the setter the general
// write reaches, with its checks and errors, without decoding the whole reference. Whatever the
// general write would refuse or report before the setter (a short stack, a malformed value type,
// no setter) is left to it.
bool PopSelfBuiltin(VMContext* c, uint32_t word, uint32_t raw, uint8_t*& sp) {
    constexpr uint32_t kShape =
        vm::kVarNoIndex | vm::kVarInstanceInImmediate | vm::kVarCreateArray | vm::kVarInstanceIsId;
    // Type1 must be 5, the form with the reference above the value. As this shape takes no bytes
    // from the stack for its reference, the value lies directly at sp.
    if ((raw & kShape) != (vm::kVarNoIndex | vm::kVarInstanceInImmediate) || vm::WordSignedImmediate(word) != -1 ||
        vm::WordType1(word) != 5)
        return false;
    const uint32_t type2 = vm::WordType2(word);
    if (type2 == 1 || type2 > 6 || !VM_StackHolds(c, sp, vm::StackSlotSize(type2))) return false;
    const int32_t id = int32_t(raw & vm::kVarIdMask);
    KQObjectBase* self = c->self;
    if (id >= BuiltinInstanceVariableCount || !self || self->m_objectKind != OBJECT_KIND_INSTANCE) return false;
    const BuiltinVariableRecord* record = BuiltinVariable_Get(id);
    if (!record || !record->canSet || !record->setter) return false;
    RValue value;
    // The value is off the stack from here on and sp has moved, so every later exit returns true;
    // declining now would let the general path pop a second time.
    TakeValue(type2, true, sp, value);
    struct Release {
        RValue* value;
        ~Release() { RValue_Free(value); }
    } release{&value};
    GCOwnerScope owner(nullptr);
    if (g_RuntimeJSMode && IsUnset(value)) {
        ThrowReference("Attempting to set variable %s to an invalid value", NameOf(id));
        return true;
    }
    VMIndexError_Clear();
    const bool ok = record->setter(Instance_Of(self), kArrayNoIndex, &value);
    // When the setter has thrown, that exception stands alone and neither message below is added.
    if (g_VMUnwindState.pending) return true;
    if (VMIndexError.error)
        VMFatalError(c, "Pop :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
                     VMIndexError.index, VMIndexError.length, -1, NameOf(id), id, kArrayNoIndex);
    else if (!ok)
        VMFatalError(c, "Pop :: Execution Error - Variable set failed %s - read only variable?", NameOf(id));
    return true;
}
}  // namespace

// Stores, deletes or swaps. After the shortcuts the order is fixed: measure the operands, pop
// reference and value as type1 orders them, write, then report. Failures are worded after
// WriteVariable, except those it raised itself.
uint8_t* DoPop(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* context) {
    const uint32_t type1 = vm::WordType1(word);
    const uint32_t type2 = vm::WordType2(word);
    if (type1 == 15) return PopSwap(word, sp, context);
    // Both shortcuts need the decoded operand, so words without one skip them. A shortcut that
    // declines must not have changed sp.
    if ((word & 0x40000000u) && (PopSelfBuiltin(context, word, VM_Load<uint32_t>(operand), sp) ||
                                 PopMemberFast(context, word, VM_Load<uint32_t>(operand), sp)))
        return sp;
    if (type1 != 5 && type1 != 2) {
        VMFatalError(context, "Pop :: Execution Error - Instruction malformed");
        return sp;
    }
    // Type1 5 has the reference on top with the value beneath it; type1 2 has the value on top.
    const bool variableFirst = type1 == 5;
    {
        // The value and the reference parts, in the order they lie on the stack.
        const int64_t valueBytes = type2 == 8 || type2 == 9 ? 0 : vm::StackSlotSize(type2);
        // Types 8 and 9 carry no value. With a 16-byte value under a -9 reference, bytes goes from
        // 0 to 16 for the struct and the last check asks for 32. With a 4-byte value on top, the
        // reference is measured from sp + 4.
        int64_t bytes = variableFirst ? 0 : valueBytes;
        if (!VM_StackHolds(context, sp, bytes) ||
            !ReferenceHeld(word, sp + bytes, operand, false, context, bytes) ||
            !VM_StackHolds(context, sp, variableFirst ? bytes + valueBytes : bytes))
            return VM_StackUnderflow(context, sp);
    }
    VarRef r;
    RValue targets[2] = {MakeValue(VALUE_UNDEFINED), MakeValue(VALUE_UNDEFINED)};
    int targetCount = 0;
    // Unset from the start, so that the Release below can free it on an exit taken before a value
    // has been popped.
    RValue value = MakeValue(VALUE_UNSET);

    auto popReference = [&]() {
        sp = PopReferenceParts(word, sp, operand, false, r);
        targetCount = PopTargetValues(r.instance, &sp, targets);
    };
    // Holds a pointer to the count because it is built before popReference runs; a copy would stay
    // 0 and the targets would never be freed. Value and targets are released only after the store
    // has finished.
    struct Release {
        RValue* values;
        int* count;
        RValue* value;
        ~Release() {
            for (int i = 0; i < *count; ++i) RValue_Free(&values[i]);
            RValue_Free(value);
        }
    } release{targets, &targetCount, &value};

    GCOwnerScope owner(nullptr);
    if (variableFirst) {
        popReference();
        // The answer is pushed as a 16-byte bool value, so a deletion leaves something on the
        // stack where a store leaves nothing.
        if (type2 == 8) {
            const bool result = DeleteVariable(context, r, targets);
            sp -= 16;
            VM_StoreValue(sp, MakeReal(result ? 1.0 : 0.0, VALUE_BOOL));
            return sp;
        }
        if (type2 == 9) {
            // With instance -12 and no value the running frame's own local is made and set to
            // undefined, without searching the outer scopes. Id 100000 is left as it is.
            if (r.instance == -12) {
                if (r.id != 100000) {
                    if (RValue* cell = LocalCell(context, r.id, true)) {
                        RValue_Free(cell);
                        cell->v64 = 0;
                        cell->flags = 0;
                        cell->kind = VALUE_UNDEFINED;
                    }
                }
                return sp;
            }
            // For other instances the store goes on with an unset value, which the
            // JavaScript-style mode refuses a few steps further down.
            value = MakeValue(VALUE_UNSET);
        } else if (!TakeValue(type2, true, sp, value)) {
            VMFatalError(context, "Pop :: Execution Engine");
            return sp;
        }
    } else {
        if (!TakeValue(type2, false, sp, value)) {
            VMFatalError(context, "Pop :: Execution Engine");
            return sp;
        }
        popReference();
    }
    // Takes the mark off the value about to be stored; DeleteVariable refuses a scope cell that
    // lacks it.
    if (r.hasOperand && r.createArray) value.flags &= ~uint32_t(RVFLAG_CONFIGURABLE);

    if (g_RuntimeJSMode && IsUnset(value)) {
        ThrowReference("Attempting to set variable %s to an invalid value", NameOf(r.id));
        return sp;
    }
    // Cleared last, after everything that popping may have done, so the record read below can only
    // come from this write.
    VMIndexError_Clear();
    bool raisedInvalid = false;
    const bool ok = WriteVariable(context, r, targets, value, &raisedInvalid);
    // The error is already on its way, and a second message would cover up the first.
    if (raisedInvalid || g_VMUnwindState.pending) return sp;
    // Looked at before ok, because several cases of WriteVariable return true after an element
    // store whatever became of the index.
    if (VMIndexError.error) {
        VMFatalError(context, "Pop :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
                     VMIndexError.index, VMIndexError.length, r.instance, NameOf(r.id), r.id, r.index);
    } else if (!ok) {
        VMFatalError(context, "Pop :: Execution Error - Variable set failed %s - read only variable?", NameOf(r.id));
    }
    return sp;
}

uint8_t* DoPopLocalFast(uint32_t, uint8_t* sp, const uint8_t* operand, VMContext* context) {
    const uint32_t raw = VM_Load<uint32_t>(operand);
    // The value is always a full 16-byte one here. A stacked index and a stacked instance add 4
    // each, so the check asks for 16, 20 or 24 bytes.
    if (!VM_StackHolds(
            context, sp,
            16 + ((raw & vm::kVarNoIndex) ? 0 : 4) + ((raw & vm::kVarInstanceInImmediate) ? 0 : 4)))
        return VM_StackUnderflow(context, sp);
    const int32_t id = int32_t(raw & vm::kVarIdMask);
    int32_t index = kArrayNoIndex;
    if (!(raw & vm::kVarNoIndex)) {
        index = VM_Load<int32_t>(sp);
        sp += 4;
    }
    // The instance is stepped over unread: the instruction itself already means the running
    // frame's locals.
    if (!(raw & vm::kVarInstanceInImmediate)) sp += 4;
    RValue value = VM_LoadValue(sp);
    KQObjectBase* locals = context->locals;
    // A lent register slot is the real cell of this local, so the element shortcut, which works on
    // the locals struct, must be skipped when there is one.
    RValue* const registerCell = g_VMRegisterLocalCell.context ? VM_RegisterLocalCell(context, id) : nullptr;
    if (index != kArrayNoIndex && !registerCell && vmfast::StoreLocalElementFast(context, id, index, sp))
        return sp + 16;
    bool indexRefused = false;
    if (registerCell || (locals && locals->m_slotCount != 0)) {
        RValue* cell = registerCell ? registerCell
                       : locals->m_slots && uint32_t(id) < uint32_t(locals->m_slotCapacity)
                           ? &locals->m_slots[id]
                           : CachedLocalCell(context, locals, id, true);
        if (cell) {
            VMIndexError_Clear();
            const uint32_t cellKind = RValue_Kind(cell);
            // Limited to a whole store of a plain number over something that is neither array nor
            // object. Those two may need the copying or setter rules of SetValueAtIndex. The value
            // holds no reference, so returning without freeing it loses nothing.
            if (index == kArrayNoIndex && IsPlainScalarKind(RValue_Kind(&value)) && cellKind != VALUE_ARRAY &&
                cellKind != VALUE_OBJECT) [[likely]] {
                // What the element store does here: release the old value, copy the new one;
                // a number takes no reference, so no owner is needed for the collector.
                if (RValue_IsRefKind(cell->kind)) RValue_Free(cell);
                *cell = value;
                return sp + 16;
            }
            // A register slot lies in no struct, so there is no object to name as its owner.
            GCOwnerScope owner(registerCell ? nullptr : locals);
            SetValueAtIndex(cell, &value, context->self, index);
            // Noted now and reported only after the value has been released, so the report cannot
            // leave the value behind.
            indexRefused = VMIndexError.error;
        }
    }
    RValue_Free(&value);
    // A negative index is refused by the store and reported as the general pop reports it.
    if (indexRefused)
        VMFatalError(context, "Pop :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
                     VMIndexError.index, VMIndexError.length, vm::kInstanceLocal, NameOf(id), id, index);
    return sp + 16;
}

uint8_t* DoConvIntToVarFast(uint32_t, uint8_t* sp, const uint8_t*, VMContext* context) {
    if (!VM_StackHolds(context, sp, 4)) return VM_StackUnderflow(context, sp);
    const int32_t n = VM_Load<int32_t>(sp);
    // The net move of freeing 4 bytes and taking 16. The new value covers the old integer, which
    // is why n is loaded first.
    sp -= 12;
    VM_StoreValue(sp, MakeReal(double(n)));
    return sp;
}

// ---- popz ----

uint8_t* DoPopNull(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* context) {
    // Words with 0xFF in the top byte are the break family and go to DoBreak, before their type
    // bits can be taken for a slot size.
    if (word >= 0xFF000000u) return DoBreak(word, vm::WordSignedImmediate(word), sp, operand, context, true);
    if (!VM_StackHolds(context, sp, vm::StackSlotSize(vm::WordType1(word))))
        return VM_StackUnderflow(context, sp);
    switch (vm::WordType1(word)) {
        case 0:
        case 3: return sp + 8;
        case 1:
        case 2:
        case 4: return sp + 4;
        case 5: {
            RValue v = VM_LoadValue(sp);
            // Such a value comes from a read that found nothing in the JavaScript-style mode; the
            // error is raised only now that the result is dropped.
            if (IsUnset(v)) {
                JS_ThrowReferenceError("DoPopNull : Could not find variable");
                return sp;
            }
            RValue_Free(&v);
            return sp + 16;
        }
        case 6: {
            // The slot owns one reference to the string, and it is given up here; a null slot is
            // just skipped.
            RefString* s = VM_Load<RefString*>(sp);
            if (s) RefString_Release(s);
            return sp + 8;
        }
        default: return sp;
    }
}

// ---- dup ----

uint8_t* DoDup(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* context) {
    const uint32_t t = (word >> 16) & 0xFF;
    if (t > 6) return sp;
    const int32_t slot = int32_t(vm::StackSlotSize(t));
    // The running frame's values only: below its record lie the caller's.
    auto* empty = reinterpret_cast<uint8_t*>(context->frame);
    // Bit 15 selects the exchange form: a slots on top (bits 0 to 10) change places with the b
    // slots below them (bits 11 to 14). Low bits of 0x8801 give a = 1 and b = 1, which swaps the
    // two top slots.
    if (word & 0x8000) {
        const int32_t a = int32_t(word & 0x7FF);
        const int32_t b = int32_t((word >> 11) & 0xF);
        if (t != 2 && t != 5) {
            RaiseRuntimeError("Argument type %d currently unhandled by DoDup swap mode", int(t));
            return sp;
        }
        const int64_t topBytes = int64_t(a) * slot;
        const int64_t belowBytes = int64_t(b) * slot;
        // Everything moved must lie above the frame record, or the exchange would mix in the
        // caller's values.
        if (sp + topBytes + belowBytes > empty) {
            VMFatalError(context, "DoDup :: Execution Error - not enough values on the stack");
            return sp;
        }
        // Sized for the largest case, 2047 slots of 16 bytes, and left uninitialised because only
        // topBytes of it are used.
        uint8_t saved[0x7FF * 16];
        std::memcpy(saved, sp, size_t(topBytes));
        // The lower group moves up first, which is possible because the top group is saved. Values
        // only change places, so no reference counts change.
        std::memmove(sp, sp + topBytes, size_t(belowBytes));
        std::memcpy(sp + belowBytes, saved, size_t(topBytes));
        return sp;
    }
    // The field holds the count less one: 0 copies one slot, 1 copies two.
    const int32_t count = int32_t(word & 0x7FFF) + 1;
    const int32_t bytes = count * slot;
    if (sp + bytes > empty) {
        VMFatalError(context, "DoDup :: Execution Error - not enough values on the stack");
        return sp;
    }
    // Reserving may move the stack block, so sp is taken from the result and copy is worked out
    // afterwards. The pointer to the frame taken above is not used again after this.
    sp = VMStack_Reserve(context, sp, bytes);
    uint8_t* copy = sp - bytes;
    std::memcpy(copy, sp, size_t(bytes));
    if (t == 6) {
        for (int32_t i = 0; i < count; ++i) {
            RefString* s = VM_Load<RefString*>(copy + 8 * i);
            // Each copied string slot gets a string object of its own instead of a second
            // reference to the same one; a null stays null.
            RefString* fresh = s ? RefString_CreateLen(s->Text(), s->Length()) : nullptr;
            VM_Store(copy + 8 * i, fresh);
        }
    } else if (t == 5) {
        for (int32_t i = 0; i < count; ++i) {
            RValue v = VM_LoadValue(copy + 16 * i);
            // The bytes were copied without counting, so each copy needs its own reference;
            // otherwise popping both would release the value twice.
            RValue_TakeReference(v.kind, v.ptr);
        }
    }
    return copy;
}
