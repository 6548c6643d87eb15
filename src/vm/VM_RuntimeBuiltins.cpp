// The runtime builtins that need the machine: try blocks (frames), method values and construction
// of scripts, static members, the first instance of a target, the global scope and the
// unhandled-exception function. Every handler reads a missing argument as undefined.
#include "vm/VM_RuntimeBuiltins.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/MemoryManager.h"
#include "runtime/GC.h"
#include "runtime/JS_Builtins.h"
#include "runtime/JS_Call.h"
#include "runtime/JS_Convert.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_Object.h"
#include "runtime/Object.h"
#include "runtime/PropertyMap.h"
#include "runtime/RuntimeServices.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/Code_Main.h"
#include "vm/Script_Main.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Exec.h"
#include "vm/VM_FrameFast.h"
#include "vm/VM_Frames.h"
#include "vm/VM_Prepare.h"
#include "vm/VM_Slots.h"
#include "vm/VM_Variables.h"

namespace {

const RValue kUndefined = {{0}, 0, VALUE_UNDEFINED};

inline const RValue* Arg(const RValue* args, int argc, int i) { return args && i < argc ? &args[i] : &kUndefined; }

inline bool IsNumberLike(uint32_t k) {
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL;
}


// A cell of obj that holds a set value, or null (never creates one).
RValue* SetCell(KQObjectBase* obj, int32_t id) {
    RValue* cell = obj && id >= 0 ? JS_FindInternal(obj, id) : nullptr;
    return cell && RValue_Kind(cell) != VALUE_UNSET ? cell : nullptr;
}

// The global's member id of a constructor script's name (its "txl_Script_" prefix dropped), kept
// in the script while the variable names stay as they were: `new` asks for it on every construction.
int32_t ConstructorNameId(CScript* script) {
    if (script->m_nameIdGeneration == g_VariableNamesGeneration && script->m_nameId >= 0) return script->m_nameId;
    const char* name = std::strlen(script->m_name) >= 11 ? script->m_name + 11 : script->m_name;
    script->m_nameId = VariableIdMake(name);
    script->m_nameIdGeneration = g_VariableNamesGeneration;
    return script->m_nameId;
}

}  // namespace

void F_GlobalScope(RValue& result, CInstance*, CInstance*, int, RValue*) {
    // The global-scope object is the global object the loader made.
    RValue_SetObject(&result, g_pGlobalObject ? g_pGlobalObject : g_JSGlobalObject);
}

void F_GetInstance(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    const int32_t target = argc > 0 && args ? ArgAsInt32(args, 0) : 0;
    RValue_SetObject(&result, Owner_FindFirst(JS_AsObject(self), JS_AsObject(other), target));
}

void F_ScriptRef(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t id = argc > 0 && args ? ArgAsInt32(args, 0) : -1;
    CScript* script = Script_Get(id - kScriptFunctionIdBase);
    if (!script) return;
    RValue_Free(&result);
    NewMethodValue(&result);
    auto* fn = static_cast<CScriptRef*>(result.pObj);
    GCOwnerScope owner(fn);
    fn->SetPrototype(g_JSFunctionPrototype);
    fn->SetClassName("Function");
    fn->SetHooks(JS_DefaultGetOwnProperty, JS_DefaultDelete, JS_DefaultDefineOwnProperty);
    fn->m_flags |= OBJFLAG_EXTENSIBLE;
    fn->m_hasInstance = reinterpret_cast<void*>(&JS_HasInstance);
    // The closure keeps the running code's locals: the run must not release them at its end.
    if (VMContext* c = VMCurrentContext; c && c->locals) {
        VM_LocalsEscape(c->locals);
        RValue_SetObject(&fn->m_scope, c->locals);
        GCWriteBarrier(fn, c->locals);
        c->localsSupplied += 1;
    }
    fn->m_script = script;
    CCode* code = script->m_code;
    fn->AddReal("length", code ? code->m_argumentCount : 0, 0);
    if (code && (code->m_flags & kCodeFlagConstructor)) fn->m_flags |= OBJFLAG_CONSTRUCTOR;
    fn->m_construct = reinterpret_cast<void*>(&JS_ScriptConstruct);
    KQObjectBase* prototype = JS_NewPlainObjectRaw();
    prototype->SetClassName("FunctionPrototype");
    prototype->AddObject("constructor", fn, kJSConfigurable | kJSWritable);
    JS_SetInternalObject(fn, 0, prototype, kJSConfigurable | kJSWritable);
}

// Whether a function id (100000 and above) names a script with a name while there is a global
// object: then `member` is the global's member for it and `cell` that member's cell when it holds
// a set value (else null).
bool ConstructorMember(int32_t id, KQObjectBase** global, int32_t* member, RValue** cell) {
    CScript* script = Script_Get(id - kScriptFunctionIdBase);
    *global = JS_GlobalObject();
    if (!script || !script->m_name || !*global) return false;
    *member = ConstructorNameId(script);
    *cell = SetCell(*global, *member);
    return true;
}

void F_NewTXLObject(RValue& result, CInstance*, CInstance* other, int argc, RValue* args) {
    JS_NewPlainObject(&result);
    KQObjectBase* made = RValue_Kind(&result) == VALUE_OBJECT ? result.pObj : nullptr;
    if (!made) return;
    const RValue* first = Arg(args, argc, 0);
    RValue ctor = *first;  // objects are not counted: the bits are the value
    if (argc > 0 && RValue_Kind(first) == VALUE_UNSET)
        return JS_ThrowReferenceError("Trying to find a constructor which does not exist");
    if (RValue_Kind(first) != VALUE_OBJECT) {
        const int32_t id = RValueToInt32(first);
        if (id >= kScriptFunctionIdBase) {
            ctor = kUndefined;
            KQObjectBase* global;
            int32_t member;
            RValue* cell;
            if (ConstructorMember(id, &global, &member, &cell)) {
                if (!cell) {
                    RValue method = kUndefined;
                    if (MakeMethodForFunctionId(&method, id) && member >= 0) {
                        GCOwnerScope owner(global);
                        cell = global->GetPropertyRef(member);
                        if (cell) {
                            RValue_SetObject(cell, method.pObj);
                            GCWriteBarrier(global, method.pObj);
                        }
                    }
                }
                if (cell) ctor = *cell;
            }
        }
    }
    if (!RValue_IsFunctionObject(&ctor))
        return JS_ThrowTypeError("Trying to construct something that isn't a function");
    auto* fn = static_cast<CScriptRef*>(ctor.pObj);
    made->SetPrototype(fn->m_staticPrototype);
    GCOwnerScope owner(made);
    fn->m_boundSelf.pObj = made;  // the payload only: the kind says whether it counts as bound
    if (fn->m_script && fn->m_script->m_name) Script_NameObject(fn->m_script, made);
    if (!(fn->m_flags & OBJFLAG_CONSTRUCTOR)) {
        RaiseRuntimeError("target function for 'new' must be a constructor");
        return;
    }
    const int32_t n = argc > 1 && args ? argc - 1 : 0;
    RValue* pointers[16];
    RValue** list = n <= 16 ? pointers : static_cast<RValue**>(MemAlloc(uint64_t(n) * sizeof(RValue*), MEM_SITE, true));
    if (!list) return;
    for (int32_t i = 0; i < n; ++i) list[i] = &args[i + 1];
    RValue scratch = kUndefined;
    CallMethod(made, JS_AsObject(other), &scratch, n, &ctor, list);
    RValue_Free(&scratch);
    if (list != pointers) MemFree(list);
}

namespace {
// The callee of a construction's call site: the constructor script's prepared code when a frame
// can run it as the builtin's run of it would run (no arguments object; a locals struct only for
// code that may have one made and released by the call), kept in the call record's first entry.
[[gnu::noinline]] const CallSiteCache* FindConstructionSite(const VMFastInsn* in, CScript* script) {
    CallSites& sites = in->calls;
    CallSiteCache& site = sites.entry[0];
    CCode* code = script->m_code;
    VMBuffer* buffer = code ? code->m_buffer : nullptr;
    if (!buffer || !buffer->m_code || buffer->m_size <= 0 || !(code->m_flags & kCodeFlagConstructor) ||
        (code->m_flags & kCodeFlagArgumentsObject))
        return nullptr;
    if (!buffer->m_preparedHandlers) buffer->Prepare();
    const bool makesLocals = !buffer->m_localsUnused;
    // The builtin's run makes a locals struct with no outer link for no-locals code, and keeps one
    // that outlives the call: left to it.
    if (makesLocals && (code->m_flags & (kCodeFlagNoLocals | kCodeFlagLocalsOutlive))) return nullptr;
    const int32_t start = code->m_startOffset;
    if (!buffer->m_preparedFast || start < 0 || start >= buffer->m_size || (start & 3) != 0 ||
        buffer->m_offsetMap[start >> 2] < 0)
        return nullptr;
    site = CallSiteCache{script, code, buffer, buffer->m_offsetMap[start >> 2], makesLocals};
    sites.epoch = g_VMCodeEpoch;
    sites.entry[1].script = nullptr;
    return &site;
}
// (The record's entry when it is the script's, at once, else found anew.)
[[gnu::always_inline]] inline const CallSiteCache* ConstructionSite(const VMFastInsn* in, CScript* script) {
    CallSites& sites = in->calls;
    if (sites.epoch == g_VMCodeEpoch && sites.entry[0].script == script) [[likely]]
        return &sites.entry[0];
    return FindConstructionSite(in, script);
}
}  // namespace

// ---- a constructor's leading member stores ----
// Its first instructions, while they are pairs "push.v argument.argumentK / pop.v.v self.m" (K
// below the declared count) or "pushi.e k (push.i k) / pop.v.i self.m", each member named once:
// the members a frame running them adds to the new struct, in order, with the values they store,
// and the struct's map as those adds leave it (made once, by the same inserts into a map as a new
// struct's). A construction makes them at once where the frame's writes would each make a member
// of a plain value (see PrefixFits); when the pairs are the whole code (an exit or the code's end
// after them) no frame is needed at all.
namespace {
constexpr int32_t kPrefixMaxMembers = 32;
constexpr uint32_t kPrefixMaxSlots = 64;  // a map of 32 members (grown at 20 and 39)
constexpr int32_t kPrefixMaxMoved = 64;   // arguments of a whole construction, moved or released
}  // namespace

struct VMConstructorPrefix {
    uint64_t epoch = 0;  // g_VMCodeEpoch when the code was read
    const VMBuffer* buffer = nullptr;
    int32_t startIndex = -1;
    int32_t count = 0;        // members
    int32_t resumeIndex = 0;  // the record after the pairs
    bool whole = false;       // the pairs are the whole code
    // Where the global object's member for the constructor was last found (a hint checked
    // against the member's key: any layout may follow).
    uint16_t globalSlot = vmfast::kNoMemberSlot;
    struct Member {
        int32_t id;
        int32_t argument;  // -1: the constant
        double constant;
        bool firstUse;  // the first member given its argument
    };
    Member members[kPrefixMaxMembers];
    int32_t readCount = 0;  // arguments the pairs read, once each
    int32_t read[kPrefixMaxMembers];
    uint64_t readLow = 0;     // the read arguments below 64, as bits
    bool readHigh = false;    // some read argument is 64 or above
    // The arguments (of the first kPrefixMaxMoved) whose first member takes their value from the
    // slot in a construction without a frame.
    uint64_t moved = 0;
    PropertyMap layout;  // values null
    // The members in layout order, each with what its cell gets: the constant (argument -1) or
    // the argument (undefined at or past the arguments passed), and the slot of its entry.
    struct Fill {
        double constant;
        int32_t argument;
        uint8_t slot;
        bool firstUse;
    };
    Fill fills[kPrefixMaxMembers];
    // A prototype PrefixFits found holding none of the members (no slot array reaching one, no
    // map entry of one), with its map's record and count and the cell release count then: while
    // all of them are the same, no entry came or went, so none of the members is there still
    // (an entry leaves with its cell, which counts as released).
    const KQObjectBase* memberlessProto = nullptr;
    const PropertyMap* memberlessMap = nullptr;
    uint32_t memberlessCount = 0;
    uint32_t memberlessEpoch = 0;
};

void VM_FreeConstructorPrefix(CCode* code) {
    delete code->m_constructorPrefix;
    code->m_constructorPrefix = nullptr;
}

namespace {
constexpr uint32_t kPlainOperand = vm::kVarNoIndex | vm::kVarInstanceInImmediate;
constexpr uint32_t kOperandShape =
    vm::kVarNoIndex | vm::kVarInstanceInImmediate | vm::kVarCreateArray | vm::kVarInstanceIsId;

// The member id a record stores into when it is "pop.v.<type2> self.m" without index, else -1.
int32_t SelfStoreId(const VMFastInsn& r, const uint8_t* base, uint32_t type2) {
    const bool pop = r.baseOp == kFastPopMember || r.baseOp == kFastPopMemberTyped || r.baseOp == kFastPopSelfBuiltin;
    if (!pop || vm::WordType1(r.word) != 5 || vm::WordType2(r.word) != type2 || vm::WordSignedImmediate(r.word) != -1)
        return -1;
    const uint32_t raw = VM_Load<uint32_t>(base + r.pos + 4);
    return (raw & kOperandShape) == kPlainOperand ? int32_t(raw & vm::kVarIdMask) : -1;
}

// Reads the pairs at the code's start (`code` entered at record `start` of `buffer`).
void ReadPrefix(VMConstructorPrefix& p, const CCode* code, const VMBuffer* buffer, int32_t start) {
    p.epoch = g_VMCodeEpoch;
    p.buffer = buffer;
    p.startIndex = start;
    p.count = 0;
    p.whole = false;
    p.memberlessProto = nullptr;
    p.readCount = 0;
    p.readLow = 0;
    p.readHigh = false;
    p.moved = 0;
    const auto* records = static_cast<const VMFastInsn*>(buffer->m_preparedFast);
    const uint8_t* base = buffer->m_code;
    const int32_t end = buffer->m_instructionCount;
    int32_t i = start;
    while (p.count < kPrefixMaxMembers && i + 1 < end) {
        const VMFastInsn& push = records[i];
        VMConstructorPrefix::Member m{-1, -1, 0.0, false};
        int32_t id = -1;
        if (push.baseOp == kFastPushArg && vm::WordSignedImmediate(push.word) == -15) {
            const uint32_t raw = VM_Load<uint32_t>(base + push.pos + 4);
            const int32_t k = int32_t(raw & vm::kVarIdMask) - (BuiltinInstanceVariableCount + 2);
            if ((raw & kOperandShape) != kPlainOperand || k < 0 || k >= code->m_argumentCount) break;
            m.argument = k;
            bool seen = false;
            for (int32_t j = 0; j < p.readCount; ++j) seen |= p.read[j] == k;
            if (!seen) {
                p.read[p.readCount++] = k;
                if (k < 64) p.readLow |= uint64_t(1) << k;
                else p.readHigh = true;
            }
            if (k < kPrefixMaxMoved && !seen) {
                m.firstUse = true;
                p.moved |= uint64_t(1) << k;
            }
            id = SelfStoreId(records[i + 1], base, 5);
        } else if (push.baseOp == kFastPushImm || (push.baseOp == kFastPush4 && vm::WordType1(push.word) == 2)) {
            m.constant = double(push.arg);
            id = SelfStoreId(records[i + 1], base, 2);
        }
        if (id < 0) break;
        bool repeated = false;
        for (int32_t j = 0; j < p.count; ++j) repeated |= p.members[j].id == id;
        if (repeated) break;
        m.id = id;
        p.members[p.count++] = m;
        i += 2;
    }
    p.resumeIndex = i;
    p.whole = i >= end || records[i].baseOp == kFastEnd || records[i].baseOp == kFastExit;
    // The map the adds leave: a new struct's first member makes a map of the initial size.
    p.layout.Init(kPropertyMapInitialSlots);
    for (int32_t j = 0; j < p.count; ++j) {
        if (!p.layout.InsertAbsent(p.members[j].id, nullptr)) {
            p.count = 0;
            break;
        }
    }
    if (p.layout.SlotCount() > kPrefixMaxSlots) p.count = 0;
    int32_t placed = 0;
    for (uint32_t s = 0; s < p.layout.SlotCount() && p.count > 0; ++s)
        for (int32_t j = 0; j < p.count; ++j)
            if (p.layout.SlotAt(s).hash != 0 && p.members[j].id == p.layout.SlotAt(s).key)
                p.fills[placed++] = VMConstructorPrefix::Fill{p.members[j].constant, p.members[j].argument, uint8_t(s),
                                                              p.members[j].firstUse};
    if (placed != p.count) p.count = 0;
}

// The constructor code's pairs, read again whenever prepared forms came or went since.
[[gnu::noinline]] VMConstructorPrefix* ReadPrefixOf(const CallSiteCache& site) {
    VMConstructorPrefix* p = site.code->m_constructorPrefix;
    if (!p) {
        p = new (std::nothrow) VMConstructorPrefix;
        if (!p) return nullptr;
        site.code->m_constructorPrefix = p;
    }
    ReadPrefix(*p, site.code, site.buffer, site.startIndex);
    return p;
}
[[gnu::always_inline]] inline VMConstructorPrefix* PrefixOf(const CallSiteCache& site) {
    VMConstructorPrefix* p = site.code->m_constructorPrefix;
    if (p && p->epoch == g_VMCodeEpoch && p->buffer == site.buffer && p->startIndex == site.startIndex)
        [[likely]]
        return p;
    return ReadPrefixOf(site);
}

// The global object's set member `member` (as ConstructorMember and SetCell find it), through the
// slot its map held it in last time (`hint`).
[[gnu::always_inline]] inline RValue* GlobalMemberCell(int32_t member, KQObjectBase* global, uint16_t& hint) {
    RValue* cell = nullptr;
    if (global->m_slots && uint32_t(member) < uint32_t(global->m_slotCapacity)) {
        cell = &global->m_slots[member];
    } else if (const PropertyMap* map = global->m_propertyMap) {
        cell = vmfast::MemberAtSlot(map, hint, member);
        if (!cell) {
            const PropertyMap::Slot* found = map->Find(member);
            if (!found) return nullptr;
            cell = found->value;
            hint = uint16_t(std::min<uintptr_t>(uintptr_t(found - map->Slots()), vmfast::kNoMemberSlot));
        }
    }
    return cell && RValue_Kind(cell) != VALUE_UNSET ? cell : nullptr;
}

// The global object's set member for a constructor script, the slot hint kept with its code's
// prefix.
[[gnu::always_inline]] inline RValue* ConstructorCell(CScript* script, KQObjectBase* global) {
    const int32_t member = ConstructorNameId(script);
    if (member < 0) return nullptr;
    VMConstructorPrefix* p = script->m_code ? script->m_code->m_constructorPrefix : nullptr;
    uint16_t none = vmfast::kNoMemberSlot;
    return GlobalMemberCell(member, global, p ? p->globalSlot : none);
}

// Kinds a pair's write stores as a new member without the general write (PopMemberFast's).
inline bool PrefixValueKind(uint32_t k) { return vmfast::IsSimpleMemberKind(k) || k == VALUE_OBJECT; }

// Whether the frame's writes of the pairs would each make a new member of `made` through the fast
// write: a struct with no members yet, every argument a pair reads (the first `available` at
// `args`, the rest undefined) of a plain kind (`unplain`: the arguments below 64 that are not,
// as bits), no "Property" object of the prototype in a member's place (its setter would take the
// write).
[[gnu::always_inline]] inline bool PrefixFits(VMConstructorPrefix& p, const KQObjectBase* made,
                                              const uint8_t* args, int32_t available, uint64_t unplain) {
    if (made->m_slots || (made->m_propertyMap && made->m_propertyMap->Count() != 0)) return false;
    if (p.readLow & unplain) return false;
    if (p.readHigh)
        for (int32_t j = 0; j < p.readCount; ++j) {
            const int32_t k = p.read[j];
            if (k >= 64 && k < available && !PrefixValueKind(VM_Load<uint32_t>(args + 16 * k + 12) & kKindMask))
                return false;
        }
    const KQObjectBase* proto = made->m_prototype;
    if (!proto) return true;
    const PropertyMap* protoMap = proto->m_propertyMap;
    const uint32_t protoCount = protoMap ? protoMap->Count() : 0;
    if (proto == p.memberlessProto && protoMap == p.memberlessMap && protoCount == p.memberlessCount &&
        g_PropertyCellFreeCount == p.memberlessEpoch && !proto->m_slots) [[likely]]
        return true;
    const auto isMember = [&p](int32_t id) {
        for (int32_t j = 0; j < p.count; ++j)
            if (p.members[j].id == id) return true;
        return false;
    };
    // The prototype's slots are looked up by id; its map (a struct's statics, mostly a few) is
    // walked for "Property" objects, which members rarely meet.
    if (proto->m_slots)
        for (int32_t j = 0; j < p.count; ++j) {
            const int32_t id = p.members[j].id;
            if (uint32_t(id) < uint32_t(proto->m_slotCapacity) && IsPropertyObjectSlot(&proto->m_slots[id])) return false;
        }
    bool memberless = !proto->m_slots;
    if (protoMap && protoCount != 0)
        for (const auto& entry : *protoMap) {
            const bool slotFirst = proto->m_slots && uint32_t(entry.key) < uint32_t(proto->m_slotCapacity);
            if (!isMember(entry.key)) continue;
            memberless = false;
            if (!slotFirst && IsPropertyObjectSlot(entry.value)) return false;
        }
    if (memberless) {
        p.memberlessProto = proto;
        p.memberlessMap = protoMap;
        p.memberlessCount = protoCount;
        p.memberlessEpoch = g_PropertyCellFreeCount;
    }
    return true;
}

// The pairs' members made in `made` (PrefixFits holds): the layout's map with a cell per member
// holding what its pair stores. `move`: an argument's first member takes the value from its slot
// (the slot then counts as released), else each member takes a reference of its own. False,
// nothing changed, when memory ran out.
bool FillPrefix(const VMConstructorPrefix& p, KQObjectBase* made, const uint8_t* args, int32_t available, bool move) {
    RValue* cells[kPrefixMaxMembers];
    if (!AllocPropertyCells(cells, uint32_t(p.count))) return false;
    PropertyMap* map = made->m_propertyMap;
    if (!map) map = made->m_propertyMap = new (std::nothrow) PropertyMap();
    if (!map || !map->CopyIntoEmpty(p.layout)) {
        for (int32_t j = 0; j < p.count; ++j) FreePropertyCell(cells[j]);
        return false;
    }
    PropertyMap::Slot* slots = map->MutableSlots();
    for (int32_t j = 0; j < p.count; ++j) {
        const VMConstructorPrefix::Fill& f = p.fills[j];
        RValue* cell = cells[j];
        slots[f.slot].value = cell;
        RValue value;
        if (uint32_t(f.argument) < uint32_t(available)) {
            value = VM_LoadValue(args + 16 * f.argument);
            const uint32_t kind = RValue_Kind(&value);
            if (kind == VALUE_STRING) {
                if (value.pRefString && !(move && f.firstUse)) RefString_AddRef(value.pRefString);
            } else if (kind == VALUE_OBJECT) {
                vmfast::FastWriteBarrier(made, value.pObj);
            }
        } else if (f.argument < 0) {
            value.val = f.constant;
            value.flags = 0;
            value.kind = VALUE_REAL;
        } else {
            value.v64 = 0;
            value.flags = 0;
            value.kind = VALUE_UNDEFINED;
        }
        *cell = value;
    }
    if (p.count > 0) vmfast::NoteValueRead();  // as the pairs' reads and writes leave it
    return true;
}
}  // namespace

namespace {
// The parts of a construction, inline in VM_EnterConstruction (the fast loop's) and called by the
// register form through the VM_ names below.
[[gnu::always_inline]] inline bool FindConstruction(VMContext* context, const VMFastInsn* in,
                                                    const uint8_t* sp, VMConstruction& out,
                                                    VMConstructorLookup* lookup) {
    const int32_t n = int32_t(in->word & 0xFFFF);
    const int32_t id = in->arg;  // the builtin's, still the one the record was prepared for
    // Values pushed below an int32 (a repeat's count) lie off their alignment: the builtin's call,
    // which reads them from an aligned copy, makes that construction.
    if (n < 1 || ErrorSuppression || g_VMCallHooks.returnFromFrame != &ReturnFromFrame ||
        BuiltinHandlerAt(id) != &F_NewTXLObject || (reinterpret_cast<uintptr_t>(sp) & 7))
        return false;
    // The constructor, found as the builtin finds it; a global member the builtin would make first
    // is left to it.
    const RValue* first = reinterpret_cast<const RValue*>(sp);
    RValue ctor = *first;
    const uint32_t kind = RValue_Kind(first);
    if (kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64) {
        // (RValueToInt32's truncation of a real, inline: the compiler's constant id is one)
        const int32_t function = kind == VALUE_REAL ? TruncateToInt32(first->val) : RValueToInt32(first);
        if (function < kScriptFunctionIdBase) return false;
        KQObjectBase* global = JS_GlobalObject();
        const RValue* cell = nullptr;
        if (lookup) {
            if (lookup->function != function || lookup->epoch != g_VMCodeEpoch ||
                lookup->names != g_VariableNamesGeneration) [[unlikely]] {
                CScript* named = Script_Get(function - kScriptFunctionIdBase);
                const int32_t member = named && named->m_name ? ConstructorNameId(named) : -1;
                if (member < 0) return false;
                *lookup = {function, member, g_VariableNamesGeneration, vmfast::kNoMemberSlot, g_VMCodeEpoch};
            }
            cell = global ? GlobalMemberCell(lookup->member, global, lookup->slot) : nullptr;
        } else {
            CScript* named = Script_Get(function - kScriptFunctionIdBase);
            cell = named && named->m_name && global ? ConstructorCell(named, global) : nullptr;
        }
        if (!cell) return false;
        ctor = *cell;
    } else if (kind != VALUE_OBJECT) {
        return false;
    }
    // A script's constructor function with no members (so no declared length to pad to and no
    // bound arguments), its code one a frame can run.
    if (!RValue_IsFunctionObject(&ctor)) return false;
    auto* fn = static_cast<CScriptRef*>(ctor.pObj);
    CScript* script = fn->m_script;
    if (!script || !(fn->m_flags & OBJFLAG_CONSTRUCTOR) || fn->m_slots ||
        (fn->m_propertyMap && fn->m_propertyMap->Count() != 0))
        return false;
    const CallSiteCache* site = ConstructionSite(in, script);
    if (!site) return false;
    // The builtin hands its run copies of the arguments: the same values but for an array's count
    // (which decides an element write's copy) and an owned pointer's owner.
    uint64_t unplain = 0;  // the arguments below 64 a pair cannot store as they are (PrefixFits)
    for (int32_t i = 1; i < n; ++i) {
        const uint32_t k = VM_Load<uint32_t>(sp + 16 * i + 12) & kKindMask;
        if (k == VALUE_ARRAY || k == VALUE_PTR) return false;
        if (i <= 64 && !PrefixValueKind(k)) unplain |= uint64_t(1) << (i - 1);
    }
    (void)context;
    out.fn = fn;
    out.site = site;
    out.unplain = unplain;
    out.passed = n - 1;
    const int32_t declared = site->code->m_argumentCount;
    out.missing = declared > out.passed ? declared - out.passed : 0;
    return true;
}

[[gnu::always_inline]] inline KQObjectBase* NewConstructed(const VMConstruction& c) {
    // The struct, as the builtin makes it.
    KQObjectBase* made = JS_NewPlainObjectWithPrototype(c.fn->m_staticPrototype);
    if (!made) return nullptr;
    c.fn->m_boundSelf.pObj = made;  // the payload only: the kind says whether it counts as bound
    if (c.fn->m_script->m_name) Script_NameObject(c.fn->m_script, made);
    return made;
}

[[gnu::always_inline]] inline uint8_t* ConstructWhole(const VMConstruction& c, KQObjectBase* made,
                                                      uint8_t* sp, bool* prefixFits) {
    const int32_t passed = c.passed;
    VMConstructorPrefix* prefix = PrefixOf(*c.site);
    // A caller that makes no pairs ahead of a frame asks only whether the whole code is its pairs.
    if (!prefixFits && prefix && !prefix->whole) return nullptr;
    const bool fits = prefix && prefix->count > 0 && PrefixFits(*prefix, made, sp + 16, passed, c.unplain);
    if (prefixFits) *prefixFits = fits;
    if (!fits || !prefix->whole || c.site->makesLocals || passed > kPrefixMaxMoved ||
        !FillPrefix(*prefix, made, sp + 16, passed, true))
        return nullptr;
    // The whole code was its pairs: what the frame would leave, without one. The arguments no
    // member took are released as the frame's return releases them; the struct takes the place of
    // the call's values (its callee's builtin name, array owner and call depth were never changed).
    uint64_t left = (passed == 64 ? ~uint64_t(0) : (uint64_t(1) << passed) - 1) & ~prefix->moved;
    for (; left; left &= left - 1) {
        uint8_t* slot = sp + 16 + 16 * __builtin_ctzll(left);
        if (vmframe::SlotHoldsReference(slot)) vmframe::ReleaseSlots(slot, slot + 16);
    }
    uint8_t* out = sp + 16 * int64_t(passed);
    VM_StoreValue(out, vmframe::StructValue(made));
    return out;
}

}  // namespace

bool VM_FindConstruction(VMContext* context, const VMFastInsn* in, const uint8_t* sp, VMConstruction& out,
                         VMConstructorLookup* lookup) {
    return FindConstruction(context, in, sp, out, lookup);
}
KQObjectBase* VM_NewConstructed(const VMConstruction& c) { return NewConstructed(c); }
uint8_t* VM_ConstructWhole(const VMConstruction& c, KQObjectBase* made, uint8_t* sp, bool* prefixFits) {
    return ConstructWhole(c, made, sp, prefixFits);
}
int32_t VM_PairsEnd(const VMConstruction& c) {
    const VMConstructorPrefix* prefix = PrefixOf(*c.site);
    return prefix && prefix->count > 0 && !prefix->whole ? prefix->resumeIndex : -1;
}
int32_t VM_MakePairsAhead(const VMConstruction& c, KQObjectBase* made, uint8_t* args, int32_t count,
                          int32_t end) {
    VMConstructorPrefix* prefix = PrefixOf(*c.site);
    if (!prefix || prefix->count == 0 || prefix->whole || prefix->resumeIndex != end) return -1;
    return PrefixFits(*prefix, made, args, c.passed, c.unplain) &&
           FillPrefix(*prefix, made, args, count, false);
}
uint8_t* VM_NewConstructedWhole(const VMConstruction& c, uint8_t* sp, KQObjectBase** made) {
    KQObjectBase* object = NewConstructed(c);
    *made = object;
    if (!object) return nullptr;
    // The struct in the constructor's place while its members are made.
    VM_StoreValue(sp, vmframe::StructValue(object));
    return ConstructWhole(c, object, sp, nullptr);
}

uint8_t* VM_EnterConstruction(VMContext* context, const VMFastInsn* in, uint8_t* sp,
                              const CallSiteCache** siteOut, int32_t* startOut) {
    VMConstruction c;
    *startOut = 0;
    if (!FindConstruction(context, in, sp, c, nullptr)) return nullptr;
    const CallSiteCache* site = c.site;
    const int32_t passed = c.passed;
    const int32_t missing = c.missing;
    const int32_t declared = passed + missing;
    uint8_t* args = sp + 16 - 16 * int64_t(missing);
    if (args - context->stackBlock < int64_t(sizeof(VMFrame)) + kVMStackReserve) {
        // The block grows for it as for a call's frame (the caller grows it and comes back).
        *startOut = 16 * missing + int32_t(sizeof(VMFrame));
        return nullptr;
    }

    KQObjectBase* made = NewConstructed(c);
    if (!made) return nullptr;
    bool prefixFits = false;
    if (uint8_t* out = ConstructWhole(c, made, sp, &prefixFits)) {
        *siteOut = nullptr;
        return out;
    }
    VMConstructorPrefix* prefix = PrefixOf(*site);

    // Fewer arguments than declared: the passed ones become the first slots of a run of
    // `declared`, ending where the caller's pushes ended.
    if (missing > 0) {
        if (passed > 0) std::memmove(args, sp + 16, size_t(passed) * 16);
        for (int32_t i = passed; i < declared; ++i) VM_StoreUndefined(args + 16 * i);
    }
    const int64_t callerOwner = CurrentArrayOwner;
    const char* callerName = CurrentBuiltinName;
    VMFrame* frame = vmframe::PushFrame<false, true>(context, args, passed + missing, site->code, site->buffer, made,
                                                     in->next);
    vmframe::MarkConstruction(frame, in->arg, callerOwner, callerName);
    CScriptRef* fn = c.fn;
    if (site->makesLocals) {
        KQObjectBase* locals = NewLocalsObject(VMLocalsSlotCount);
        if (locals && RValue_Kind(&fn->m_scope) == VALUE_OBJECT) locals->SetOuterScope(fn->m_scope.pObj);
        context->locals = locals;
        context->localsSupplied = 0;
        if (g_RuntimeJSMode && locals) VM_SetArgumentsCell(locals, nullptr);
    } else {
        context->locals = nullptr;
        context->localsSupplied = 1;
    }
    ++context->callDepth;
    *siteOut = site;
    // The pairs made here (each member with a reference of its own: the arguments stay the
    // frame's); the frame starts after them.
    *startOut = prefixFits && FillPrefix(*prefix, made, args, passed + missing, false) ? prefix->resumeIndex
                                                                                      : site->startIndex;
    return reinterpret_cast<uint8_t*>(frame);
}

BuiltinHandler g_VMScriptExecuteHandler = nullptr;
void VM_SetScriptExecuteHandler(BuiltinHandler handler) { g_VMScriptExecuteHandler = handler; }

BuiltinHandler g_VMThisHandler = nullptr;
BuiltinHandler VM_FindThisHandler() {
    static const BuiltinHandler handler = [] {
        int count = 0;
        const JSRuntimeBuiltin* table = JS_RuntimeBuiltinTable(&count);
        for (int i = 0; i < count; ++i)
            if (std::strcmp(table[i].name, "@@This@@") == 0) return table[i].handler;
        return BuiltinHandler(nullptr);
    }();
    g_VMThisHandler = handler;
    return handler;
}

void F_CopyStatic(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    int32_t id = argc > 0 && args ? ArgAsInt32(args, 0) : -1;
    if (id >= kScriptFunctionIdBase) id -= kScriptFunctionIdBase;
    CScript* script = Script_Get(id);
    KQObjectBase* statics = script && script->m_code ? script->m_code->m_static : nullptr;
    KQObjectBase* obj = JS_AsObject(self);
    KQObjectBase* prototype = obj ? obj->m_prototype : nullptr;
    if (!statics || !prototype || SetCell(prototype, kStaticInitMarkerId)) return;
    if (!statics->m_propertyMap) return;
    GCOwnerScope owner(prototype);
    statics->m_propertyMap->ForEachListed([&](const PropertyMap::Slot& entry) {
        if (entry.key == kStaticInitMarkerId) return;
        RValue* cell = prototype->GetPropertyRef(entry.key);
        if (cell) RValue_Copy(cell, entry.value);
    });
}

void F_ExceptionUnhandledHandler(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue handler = kUndefined;
    if (argc > 0 && args) RValue_Copy(&handler, &args[0]);
    if (IsNumberLike(RValue_Kind(&handler))) {
        const int32_t id = RValueToInt32(&handler);
        RValue method = kUndefined;
        if (!MakeMethodForFunctionId(&method, id)) {
            RValue_Free(&handler);
            RaiseRuntimeError("attempting to call invalid function with script index %d", id);
            return;
        }
        RValue_Free(&handler);
        handler = method;
    }
    if (RValue_Kind(&handler) != VALUE_UNDEFINED && !JS_IsCallable(&handler)) {
        RValue_Free(&handler);
        RaiseRuntimeError("argument needs to be callable");
        return;
    }
    RValue previous = kUndefined;
    const RValue* current = VM_GetUnhandledExceptionHandler();
    if (RValue_Kind(current) != VALUE_UNSET) RValue_Copy(&previous, current);
    if (RValue_Kind(&previous) == VALUE_OBJECT && previous.pObj) GCContainer_Remove(previous.pObj);
    // The container keeps the function alive while it is the handler.
    if (RValue_Kind(&handler) == VALUE_OBJECT && handler.pObj) GCContainer_Add(handler.pObj);
    VM_SetUnhandledExceptionHandler(&handler);
    RValue_Free(&handler);
    RValue_Free(&result);
    result = previous;
}

void VM_RegisterRuntimeBuiltins() {
    struct Supplied {
        const char* name;
        BuiltinHandler handler;
    };
    static const Supplied kMachine[] = {
        {"@@try_hook@@", F_TryHook},
        {"@@try_unhook@@", F_TryUnhook},
        {"exception_unhandled_handler", F_ExceptionUnhandledHandler},
        {"@@script_ref@@", F_ScriptRef},
        {"@@GetInstance@@", F_GetInstance},
        {"@@GlobalScope@@", F_GlobalScope},
        {"@@NewTXLObject@@", F_NewTXLObject},
        {"@@CopyStatic@@", F_CopyStatic},
    };
    int count = 0;
    const JSRuntimeBuiltin* table = JS_RuntimeBuiltinTable(&count);
    for (int i = 0; i < count; ++i) {
        BuiltinHandler handler = table[i].handler;
        for (const Supplied& s : kMachine)
            if (!handler && std::strcmp(s.name, table[i].name) == 0) handler = s.handler;
        // An entry nobody supplies still takes its place, so the ids after it stay as registered.
        RegisterBuiltin(table[i].name, handler, table[i].argumentCount, 0);
    }
}
