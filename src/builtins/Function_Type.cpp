// The value-kind family: the is_ predicates, typeof and instanceof, the bool/int64/ptr
// conversions, method values (made from a script, a code index or a builtin id, taken apart again
// into their function id and bound self) and weak references that do not keep their target alive.
// Invariants: every method value made here has the one process-wide method base object as its
// prototype and shares its script's constructor prototype with the script and its code entry;
// function ids are found by searching the tables from the end, so the last of several entries that
// share a script or a handler answers. Main thread only.
#include <cmath>
#include <cstring>

#include "builtins/BuiltinFamily.h"
#include "builtins/Builtins.h"
#include "platform/MemoryManager.h"
#include "runtime/GC.h"
#include "runtime/Instance.h"
#include "runtime/JS_ArrayObject.h"
#include "runtime/JS_Object.h"
#include "runtime/JS_Runtime.h"
#include "runtime/Object.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/Code_Main.h"
#include "vm/Script_Main.h"
#include "vm/VM_BuiltinKernels.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Frames.h"
#include "vm/VM_Variables.h"

namespace {

constexpr int32_t kNoSelfTarget = -16;          // names no instance: no self, and no error
constexpr uint32_t kConstructorCodeBit = 0x80000000u;  // of a script's code-index word
constexpr uint32_t kBuiltinIdFlagBit = 0x1000000u;

inline void SetInt64(RValue& result, int64_t value) {
    RValue_Free(&result);
    result.v64 = value;
    result.flags = 0;
    result.kind = VALUE_INT64;
}

inline void SetPtr(RValue& result, void* p) {
    RValue_Free(&result);
    result.ptr = p;
    result.flags = 0;
    result.kind = VALUE_PTR;
}


// The object of a struct value, or null (the whole kind word must be struct).
inline KQObjectBase* StructObject(const RValue* v) { return v->kind == VALUE_OBJECT ? v->pObj : nullptr; }

inline CWeakRef* WeakRefOf(const RValue* v) {
    KQObjectBase* obj = RValue_Kind(v) == VALUE_OBJECT ? v->pObj : nullptr;
    return obj && obj->m_objectKind == OBJECT_KIND_WEAKREF ? static_cast<CWeakRef*>(obj) : nullptr;
}

// ---- exact-kind predicates ----

template <uint32_t Kind>
BUILTIN(F_IsKind) {
    SetFlag(result, Arg(args, argc, 0)->kind == Kind);
}

BUILTIN(F_IsNumeric) {
    const uint32_t k = RValue_Kind(Arg(args, argc, 0));
    SetFlag(result, k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL);
}

BUILTIN(F_IsMatrix) {
    const RValue* v = Arg(args, argc, 0);
    const uint32_t k = RValue_Kind(v);
    bool matrix = k == VALUE_VEC44;
    if (k == VALUE_ARRAY && v->pRefArray && v->pRefArray->m_length == 16 && v->pRefArray->m_items) {
        matrix = true;
        for (int32_t i = 0; i < 16 && matrix; ++i) {
            const uint32_t e = RValue_Kind(&v->pRefArray->m_items[i]);
            matrix = e == VALUE_REAL || e == VALUE_INT32 || e == VALUE_INT64;
        }
    }
    SetFlag(result, matrix);
}

BUILTIN(F_IsStruct) {
    const KQObjectBase* obj = StructObject(Arg(args, argc, 0));
    SetFlag(result, obj && obj->m_objectKind != OBJECT_KIND_INSTANCE);
}

BUILTIN(F_IsMethod) { SetFlag(result, JS_IsFunctionObject(StructObject(Arg(args, argc, 0)))); }

// The number a predicate tests, read with every error forgotten: a value that cannot be read is 0.
double ReadQuietly(int argc, RValue* args) {
    if (argc < 1 || !args) return 0.0;
    ErrorSuppressionScope quiet;
    return ParamReal(args, argc, 0);
}

BUILTIN(F_IsNan) { SetFlag(result, std::isnan(ReadQuietly(argc, args))); }

BUILTIN(F_IsInfinity) { SetFlag(result, std::isinf(ReadQuietly(argc, args))); }

// ---- kind names ----

BUILTIN(F_Typeof) {
    const RValue* v = Arg(args, argc, 0);
    if (RValue_Kind(v) == VALUE_UNSET) {
        RaiseRuntimeError("typeof : argument is unset");
        return;
    }
    SetText(result, KindName(v));
}

BUILTIN(F_Instanceof) {
    if (argc != 1 || !args) {
        RaiseRuntimeError("too many arguments to instanceof");
        return;
    }
    const KQObjectBase* obj = RValue_Kind(&args[0]) == VALUE_OBJECT ? args[0].pObj : nullptr;
    if (!obj) return;
    switch (obj->m_objectKind) {
        case OBJECT_KIND_PLAIN:
        case OBJECT_KIND_JS_ARRAY: break;  // named by the class name
        case OBJECT_KIND_INSTANCE:
            SetText(result, "instance");
            return;
        case OBJECT_KIND_ACCESSOR:
            SetText(result, "accessor");
            return;
        case OBJECT_KIND_FUNCTION:
            SetText(result, "function");
            return;
        case OBJECT_KIND_WEAKREF:
            SetText(result, "weakref");
            return;
        default: return;
    }
    const char* name = obj->ClassName();
    if (!name) {
        const bool global = obj == g_pGlobalObject || (g_JSGlobalObject && obj == g_JSGlobalObject);
        SetText(result, global ? "global" : "<unknown>");
        return;
    }
    const size_t prefix = sizeof(kScriptNamePrefix) - 1;
    if (std::strncmp(name, kScriptNamePrefix, prefix) == 0) name += prefix;
    static constexpr char kStructPrefix[] = "___struct___";
    if (std::strncmp(name, kStructPrefix, sizeof(kStructPrefix) - 1) == 0) name = "struct";
    SetText(result, name);
}

// ---- conversions ----

BUILTIN(F_Bool) { SetBool(result, RValueToBool(Arg(args, argc, 0))); }

BUILTIN(F_Int64) { SetInt64(result, RValueToInt64(Arg(args, argc, 0))); }

BUILTIN(F_Ptr) { SetPtr(result, RValueToPtr(Arg(args, argc, 0))); }

// ---- method values ----

// The prototype of every method value `method` makes. The container keeps it; a container made
// anew (a new game in the same process) no longer holds the old one, which is then made again.
KQObjectBase* s_methodBase = nullptr;

KQObjectBase* MethodBase() {
    if (!s_methodBase || !g_pGCObjectContainer || !GCContainer_Contains(s_methodBase))
        s_methodBase = CreateMethodPrototype();
    return s_methodBase;
}

// The id a function object answers to: 100000 + the index of the script it runs, else the index
// of the builtin whose handler it wraps; -1 when the tables hold neither. This player runs bytecode
// only, so a script function is always identified by its script object.
int32_t FunctionIdOf(const CScriptRef* fn) {
    if (fn->m_script) {
        for (int32_t i = Script_Count() - 1; i >= 0; --i)
            if (Script_Get(i) == fn->m_script) return kScriptFunctionIdBase + i;
        return -1;
    }
    for (int32_t i = BuiltinFunctionCount() - 1; i >= 0; --i) {
        BuiltinFunctionRecord* record = nullptr;
        BuiltinHandler handler = nullptr;
        int32_t count = 0;
        GetBuiltinRecord(i, &record, &handler, &count);
        if (handler && handler == fn->m_nativeFunction) return i;
    }
    return -1;
}

// What argument 1 of `method` binds: true with *bound set (null for none); false when the target
// names no instance and the error was raised.
bool ResolveBoundSelf(const RValue* args, int argc, CInstance* self, CInstance* other, KQObjectBase** bound) {
    *bound = nullptr;
    const RValue* v = Arg(args, argc, 0);
    const uint32_t k = RValue_Kind(v);
    if (k == VALUE_UNDEFINED) return true;
    if (k == VALUE_OBJECT) {
        *bound = v->pObj;
        return true;
    }
    const int32_t target = ParamI32(args, argc, 0);
    if (KQObjectBase* owner = Owner_FindFirst(JS_AsObject(self), JS_AsObject(other), target)) {
        *bound = owner;
        return true;
    }
    if (target == kNoSelfTarget) return true;
    RaiseRuntimeError("Unable to find instance for id %d", target);
    return false;
}

BUILTIN(F_Method) {
    KQObjectBase* bound = nullptr;
    if (!ResolveBoundSelf(args, argc, self, other, &bound)) return;

    const RValue* function = Arg(args, argc, 1);
    CScript* script = nullptr;
    if (RValue_Kind(function) == VALUE_OBJECT) {
        if (!JS_IsFunctionObject(function->pObj)) return;
        script = static_cast<CScriptRef*>(function->pObj)->m_script;  // a builtin wrapper has none
    } else {
        const int32_t id = ParamI32(args, argc, 1);
        if (id == -1) return;
        const int32_t builtin = int32_t(uint32_t(id) & kKindMask);
        if (builtin < BuiltinFunctionCount()) {
            BuiltinFunctionRecord* record = nullptr;
            BuiltinHandler handler = nullptr;
            int32_t count = 0;
            GetBuiltinRecord(builtin, &record, &handler, &count);
            RValue_SetObject(&result, JS_CreateFunctionObject(handler, count, true));
            return;
        }
        if (uint32_t(id) & kBuiltinIdFlagBit) return;
        script = id < kScriptFunctionIdBase ? Script_FindByCodeIndex(id) : Script_Get(id - kScriptFunctionIdBase);
    }
    if (!script) return;

    RValue made;
    NewMethodValue(&made);
    auto* fn = static_cast<CScriptRef*>(made.pObj);
    fn->SetClassName("method");
    // The constructor prototype is shared by the script and its code entry, whichever made it.
    CCode* code = script->GetCode();
    KQObjectBase* prototype = script->m_static ? script->m_static : code ? code->m_static : nullptr;
    if (!prototype) {
        prototype = CreateMethodPrototype();
        if (prototype) Script_NameObject(script, prototype);
    }
    script->m_static = prototype;
    if (code) code->m_static = prototype;
    fn->SetPrototype(MethodBase());
    fn->m_staticPrototype = prototype;
    GCWriteBarrier(fn, prototype);
    if (script->m_codeIndex & kConstructorCodeBit) fn->m_flags |= OBJFLAG_CONSTRUCTOR;
    if (bound) {
        RValue_SetObject(&fn->m_boundSelf, bound);
        GCWriteBarrier(fn, bound);
    } else {
        RValue_SetUndefined(&fn->m_boundSelf);
    }
    fn->m_script = script;
    RValue_SetObject(&result, fn);
}

BUILTIN(F_MethodGetIndex) {
    const RValue* m = Arg(args, argc, 0);
    if (!JS_IsCallable(m)) return;
    SetReal(result, double(FunctionIdOf(static_cast<const CScriptRef*>(m->pObj))));
}

BUILTIN(F_MethodGetSelf) {
    const RValue* m = Arg(args, argc, 0);
    if (!JS_IsCallable(m)) return;
    const RValue& bound = static_cast<const CScriptRef*>(m->pObj)->m_boundSelf;
    if (RValue_Kind(&bound) != VALUE_OBJECT || !bound.pObj) return;
    if (const CInstance* inst = Instance_Of(bound.pObj))
        SetReal(result, double(inst->m_id));
    else
        RValue_SetObject(&result, bound.pObj);
}

// ---- weak references ----

BUILTIN(F_WeakRefCreate) {
    if (argc != 1 || !args) {
        RaiseRuntimeError("incorrect number of arguments to weak_ref_create");
        return;
    }
    KQObjectBase* target = RValue_Kind(&args[0]) == VALUE_OBJECT ? args[0].pObj : nullptr;
    if (!target) {
        RaiseRuntimeError("invalid argument passed to weak_ref_create");
        return;
    }
    auto* ref = new CWeakRef();
    // SetTarget also enters the reference in the target's list: a second entry would outlive the
    // reference when it is freed first.
    ref->SetTarget(target);
    RValue_SetObject(&result, ref);
}

BUILTIN(F_WeakRefAlive) {
    if (argc != 1 || !args) {
        RaiseRuntimeError("incorrect number of arguments to weak_ref_alive");
        return;
    }
    if (const CWeakRef* ref = WeakRefOf(&args[0])) SetBool(result, ref->m_target != nullptr);
}

BUILTIN(F_WeakRefAnyAlive) {
    if (argc < 1 || argc > 3 || !args) {
        RaiseRuntimeError("incorrect number of arguments to weak_ref_any_alive");
        return;
    }
    if (RValue_Kind(&args[0]) != VALUE_ARRAY) {
        RaiseRuntimeError("first argument to weak_ref_any_alive is not an array");
        return;
    }
    const RefDynamicArrayOfRValue* array = args[0].pRefArray;
    if (!array || !array->m_items) {
        RaiseRuntimeError("array passed to weak_ref_any_alive is invalid");
        return;
    }
    const int32_t length = array->m_length;
    int32_t start = argc > 1 ? ParamI32(args, argc, 1) : 0;
    int64_t count = argc > 2 ? ParamI32(args, argc, 2) : length;
    if (start < 0) {
        count += start;
        start = 0;
    }
    if (start >= length) return;
    if (count > length - start) count = length - start;
    if (count <= 0) return;
    // Every element is visited: a non-reference spoils the kind for good, a live one sets the
    // payload whatever the kind has become.
    bool alive = false;
    bool spoiled = false;
    for (int64_t i = start; i < start + count; ++i) {
        const CWeakRef* ref = WeakRefOf(&array->m_items[i]);
        if (!ref) spoiled = true;
        else if (ref->m_target) alive = true;
    }
    RValue_Free(&result);
    result.v64 = 0;
    result.val = alive ? 1.0 : 0.0;
    result.flags = 0;
    result.kind = spoiled ? VALUE_UNDEFINED : VALUE_BOOL;
}

// ---- the assembler stub ----

BUILTIN(F_KqAsm) {
    char* scratch = DuplicateString(argc > 0 && args ? ParamText(args, argc, 0) : "");
    MemFree(scratch);
}

}  // namespace

int32_t ScriptIdOfValue(const RValue* value) {
    if (!value || !RValue_IsFunctionObject(value)) return -1;
    return FunctionIdOf(static_cast<const CScriptRef*>(value->pObj));
}

const BuiltinRow kRows[] = {
    {"is_real", F_IsKind<VALUE_REAL>, 1},
    {"is_string", F_IsKind<VALUE_STRING>, 1},
    {"is_array", F_IsKind<VALUE_ARRAY>, 1},
    {"is_ptr", F_IsKind<VALUE_PTR>, 1},
    {"is_vec3", F_IsKind<VALUE_VEC3>, 1},
    {"is_undefined", F_IsKind<VALUE_UNDEFINED>, 1},
    {"is_int32", F_IsKind<VALUE_INT32>, 1},
    {"is_vec4", F_IsKind<VALUE_VEC4>, 1},
    {"is_int64", F_IsKind<VALUE_INT64>, 1},
    {"is_bool", F_IsKind<VALUE_BOOL>, 1},
    {"is_numeric", F_IsNumeric, 1},
    {"is_matrix", F_IsMatrix, 1},
    {"is_struct", F_IsStruct, 1},
    {"is_method", F_IsMethod, 1},
    {"is_nan", F_IsNan, 1},
    {"is_infinity", F_IsInfinity, 1},
    {"typeof", F_Typeof, 1},
    {"instanceof", F_Instanceof, 1},
    {"bool", F_Bool, 1},
    {"int64", F_Int64, 1},
    {"ptr", F_Ptr, 1},
    {"method", F_Method, 2},
    {"method_get_index", F_MethodGetIndex, 1},
    {"method_get_self", F_MethodGetSelf, 1},
    {"weak_ref_create", F_WeakRefCreate, 1},
    {"weak_ref_alive", F_WeakRefAlive, 1},
    {"weak_ref_any_alive", F_WeakRefAnyAlive, -1},
    {"kqAsm", F_KqAsm, 1},
};

// The predicates the interpreter runs inline.
const struct {
    vmbuiltin::Kernel kernel;
    BuiltinHandler handler;
} kInline[] = {
    {vmbuiltin::kIsString, F_IsKind<VALUE_STRING>},
    {vmbuiltin::kIsArray, F_IsKind<VALUE_ARRAY>},
    {vmbuiltin::kIsReal, F_IsKind<VALUE_REAL>},
    {vmbuiltin::kIsUndefined, F_IsKind<VALUE_UNDEFINED>},
    {vmbuiltin::kIsStruct, F_IsStruct},
};

void Builtins_RegisterType() {
    RegisterRows(kRows);
    for (const auto& k : kInline) VM_RegisterInlineBuiltin(k.kernel, k.handler);
}
