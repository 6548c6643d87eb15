// The runtime builtins that need the machine: try blocks (frames), method values and construction
// of scripts, static members, the first instance of a target, the global scope and the
// unhandled-exception function. Every handler reads a missing argument as undefined.
#include "vm/VM_RuntimeBuiltins.h"

#include <cstring>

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
    InstanceIterator iterator{};
    InstanceIter_Begin(&iterator, target, self, other, false);
    RValue_SetObject(&result, JS_AsObject(InstanceIter_Current(&iterator)));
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
    fn->m_className = "Function";
    fn->m_getOwnProperty = JS_DefaultGetOwnProperty;
    fn->m_defineOwnProperty = JS_DefaultDefineOwnProperty;
    fn->m_deleteProperty = JS_DefaultDelete;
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
    prototype->m_className = "FunctionPrototype";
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
    if (fn->m_script && fn->m_script->m_name) made->m_className = fn->m_script->m_name;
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
const CallSiteCache* ConstructionSite(const VMFastInsn* in, CScript* script) {
    CallSiteCache& site = in->call[0];
    if (site.epoch == g_VMCodeEpoch && site.script == script) [[likely]]
        return &site;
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
    site = CallSiteCache{g_VMCodeEpoch, script, code, buffer, buffer->m_offsetMap[start >> 2], makesLocals};
    return &site;
}
}  // namespace

uint8_t* VM_EnterConstruction(VMContext* context, const VMFastInsn* in, uint8_t* sp, const CallSiteCache** siteOut) {
    const int32_t n = int32_t(in->word & 0xFFFF);
    const int32_t id = in->arg;  // the builtin's, still the one the record was prepared for
    if (n < 1 || ErrorSuppression || g_VMCallHooks.returnFromFrame != &ReturnFromFrame ||
        BuiltinHandlerAt(id) != &F_NewTXLObject)
        return nullptr;
    // The constructor, found as the builtin finds it; a global member the builtin would make first
    // is left to it.
    const RValue* first = reinterpret_cast<const RValue*>(sp);
    RValue ctor = *first;
    const uint32_t kind = RValue_Kind(first);
    if (kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64) {
        const int32_t function = RValueToInt32(first);
        KQObjectBase* global;
        int32_t member;
        RValue* cell;
        if (function < kScriptFunctionIdBase || !ConstructorMember(function, &global, &member, &cell) || !cell)
            return nullptr;
        ctor = *cell;
    } else if (kind != VALUE_OBJECT) {
        return nullptr;
    }
    // A script's constructor function with no members (so no declared length to pad to and no
    // bound arguments), its code one a frame can run.
    if (!RValue_IsFunctionObject(&ctor)) return nullptr;
    auto* fn = static_cast<CScriptRef*>(ctor.pObj);
    CScript* script = fn->m_script;
    if (!script || !(fn->m_flags & OBJFLAG_CONSTRUCTOR) || fn->m_slots ||
        (fn->m_propertyMap && fn->m_propertyMap->Count() != 0))
        return nullptr;
    const CallSiteCache* site = ConstructionSite(in, script);
    if (!site) return nullptr;
    // The builtin hands its run copies of the arguments: the same values but for an array's count
    // (which decides an element write's copy) and an owned pointer's owner.
    const int32_t passed = n - 1;
    for (int32_t i = 1; i < n; ++i) {
        const uint32_t k = VM_Load<uint32_t>(sp + 16 * i + 12) & kKindMask;
        if (k == VALUE_ARRAY || k == VALUE_PTR) return nullptr;
    }
    const int32_t declared = site->code->m_argumentCount;
    const int32_t missing = declared > passed ? declared - passed : 0;
    uint8_t* args = sp + 16 - 16 * int64_t(missing);
    if (args - context->stackBlock < int64_t(sizeof(VMFrame)) + kVMStackReserve) return nullptr;

    // The struct, as the builtin makes it.
    KQObjectBase* made = JS_NewPlainObjectRaw();
    if (!made) return nullptr;
    made->SetPrototype(fn->m_staticPrototype);
    fn->m_boundSelf.pObj = made;  // the payload only: the kind says whether it counts as bound
    if (script->m_name) made->m_className = script->m_name;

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
    frame->construction = 1;
    frame->callerBuiltinName = callerName;
    frame->callerArrayOwner = callerOwner;
    // The builtin's name while its constructor runs, as the builtin call names it.
    BuiltinFunctionRecord* record = nullptr;
    BuiltinHandler handler = nullptr;
    int32_t count = 0;
    GetBuiltinRecord(id, &record, &handler, &count);
    if (record) CurrentBuiltinName = record->name[sizeof record->name - 2] ? BuiltinFunctionName(id) : record->name;
    if (site->makesLocals) {
        KQObjectBase* locals = NewLocalsObject(VMLocalsSlotCount);
        if (locals && RValue_Kind(&fn->m_scope) == VALUE_OBJECT) locals->m_prev = fn->m_scope.pObj;
        context->locals = locals;
        context->localsSupplied = 0;
        if (g_RuntimeJSMode && locals) VM_SetArgumentsCell(locals, nullptr);
    } else {
        context->locals = nullptr;
        context->localsSupplied = 1;
    }
    ++context->callDepth;
    *siteOut = site;
    return reinterpret_cast<uint8_t*>(frame);
}

BuiltinHandler VM_ThisHandler() {
    static const BuiltinHandler handler = [] {
        int count = 0;
        const JSRuntimeBuiltin* table = JS_RuntimeBuiltinTable(&count);
        for (int i = 0; i < count; ++i)
            if (std::strcmp(table[i].name, "@@This@@") == 0) return table[i].handler;
        return BuiltinHandler(nullptr);
    }();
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
    for (auto& entry : *statics->m_propertyMap) {
        if (entry.key == kStaticInitMarkerId) continue;
        RValue* cell = prototype->GetPropertyRef(entry.key);
        if (cell) RValue_Copy(cell, entry.value);
    }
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
