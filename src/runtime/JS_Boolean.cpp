// The Boolean type: Boolean(x) converts, new Boolean(x) wraps the converted bool in
// "[[PrimitiveValue]]"; the prototype is itself a Boolean holding false.
#include <cstring>

#include "runtime/GC.h"
#include "runtime/Instance.h"
#include "runtime/JS_Convert.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_GlobalFunctions.h"
#include "runtime/JS_Object.h"
#include "runtime/RuntimeServices.h"

namespace {

inline uint32_t Kind(const RValue* v) { return v->kind & kKindMask; }

// The old value is released before the cell is overwritten. The bool is stored as a double, 1.0 or
// 0.0, under VALUE_BOOL.
void SetBool(RValue& r, bool b) {
    RValue_Free(&r);
    r.val = b ? 1.0 : 0.0;
    r.flags = 0;
    r.kind = VALUE_BOOL;
}

// The count and pointer are checked before args[0] is read, so a call without arguments gives
// false.
bool ArgumentBool(int argc, const RValue* args) { return argc >= 1 && args && JS_ToBoolean(&args[0]); }

// Self's own "[[PrimitiveValue]]" cell when self is a Boolean; null after the TypeError, and
// *missing set when self is a Boolean without the cell.
RValue* PrimitiveCell(CInstance* self, const char* message, bool* isBoolean) {
    // The class name decides, so the prototype passes too: JS_InitBoolean gives it the same name
    // and a cell.
    KQObjectBase* o = JS_AsObject(self);
    *isBoolean = o && o->ClassName() && std::strcmp(o->ClassName(), "Boolean") == 0;
    if (!*isBoolean) {
        JS_ThrowTypeError(message);
        return nullptr;
    }
    // A negative id, no cell and an unset cell all end as null with *isBoolean true, which lets
    // callers tell them from the TypeError case.
    const int32_t id = VariableIdOf("[[PrimitiveValue]]");
    RValue* cell = id >= 0 ? JS_FindInternal(o, id) : nullptr;
    return cell && Kind(cell) != VALUE_UNSET ? cell : nullptr;
}

}  // namespace

void JS_Boolean_Call(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetBool(result, ArgumentBool(argc, args));
}

void JS_Boolean_Construct(RValue* out, KQObjectBase*, CInstance*, int argc, RValue* args) {
    // Converted before out is written, so the answer holds even if out is the argument's own cell.
    const bool b = ArgumentBool(argc, args);
    KQObjectBase* obj = NewScriptObject(g_InstanceVariableCount, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    RValue_SetObject(out, obj);
    JS_SetupPlainObject(obj);
    obj->SetPrototype(g_JSBooleanPrototype);
    GCWriteBarrier(obj, g_JSBooleanPrototype);
    obj->m_flags |= OBJFLAG_EXTENSIBLE;
    obj->SetClassName("Boolean");
    // Flags 0 leave the cell neither enumerable, configurable nor writable.
    obj->AddBool("[[PrimitiveValue]]", b, 0);
    // Internal entry 0 is a record whose "constructor" is obj, so the two refer to each other. An
    // Array object gets its record on first read; here it is made at once.
    KQObjectBase* back = NewScriptObject(g_InstanceVariableCount, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    back->SetPrototype(g_JSObjectPrototype);
    back->AddObject("constructor", obj, kJSConfigurable | kJSWritable);
    JS_SetInternalObject(obj, 0, back, kJSConfigurable | kJSWritable);
}

void JS_Boolean_ToString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    bool isBoolean;
    RValue* cell = PrimitiveCell(self, "Boolean.toString : object is not a Boolean", &isBoolean);
    if (!isBoolean) return;
    // The cell is tested by its raw bits: 0.0 is all zero bits and gives "false", while 1.0 is not
    // and gives "true".
    RValue_SetString(&result, !cell ? "unknown-bool" : cell->v64 == 0 ? "false" : "true");
}

void JS_Boolean_ValueOf(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    bool isBoolean;
    RValue* cell = PrimitiveCell(self, "Boolean.valueOf : object is not a Boolean", &isBoolean);
    // A null cell, whether after the TypeError or on a Boolean without one, leaves result as it
    // was.
    if (cell) SetBool(result, cell->v64 != 0);
}

void JS_InitBoolean() {
    KQObjectBase* proto = JS_NewPlainObjectRaw();
    GCContainer_Add(proto);
    // Set before constructBoolean is hooked up below, because JS_Boolean_Construct reads this
    // global for each new object's prototype.
    g_JSBooleanPrototype = proto;
    proto->SetClassName("Boolean");
    proto->AddBool("[[PrimitiveValue]]", false, 0);
    JS_AddMethod(proto, "toString", JS_Boolean_ToString, 0, 0);
    JS_AddMethod(proto, "valueOf", JS_Boolean_ValueOf, 0, 0);

    JS_AddConstructor("Boolean", proto, JS_Boolean_Call, JS_Boolean_Construct, 0);
    // Bools become objects through this type from now on.
    g_JSVMHooks.constructBoolean = JS_Boolean_Construct;
}
