// The runtime's process-wide state and the hook defaults that hold until the virtual machine
// installs its own: no script code runs, no handler is found and the call stack is unknown.
#include "runtime/JS_Runtime.h"

#include <cstdarg>
#include <cstdio>

#include "runtime/GC.h"
#include "runtime/JS_ArrayObject.h"
#include "runtime/PropertyMap.h"

// Holds the state that throw operations and the virtual machine share, and reads and writes the
// internal entries of objects by id. Ids 0 and 1 of an array live in cells of the array itself, so
// the reader and the writer both test for that case before they turn to the general storage. The
// hook table starts zeroed, which leaves every hook null until one is installed.
KQObjectBase* g_JSGlobalObject = nullptr;
KQObjectBase* JS_GlobalObject() { return g_JSGlobalObject ? g_JSGlobalObject : g_pGlobalObject; }
KQObjectBase* g_JSObjectPrototype = nullptr;
KQObjectBase* g_JSFunctionPrototype = nullptr;
KQObjectBase* g_JSArrayPrototype = nullptr;
KQObjectBase* g_JSBooleanPrototype = nullptr;
KQObjectBase* g_JSErrorPrototype = nullptr;
KQObjectBase* g_JSEvalErrorPrototype = nullptr;
KQObjectBase* g_JSRangeErrorPrototype = nullptr;
KQObjectBase* g_JSReferenceErrorPrototype = nullptr;
KQObjectBase* g_JSSyntaxErrorPrototype = nullptr;
KQObjectBase* g_JSTypeErrorPrototype = nullptr;
KQObjectBase* g_JSURIErrorPrototype = nullptr;

VMUnwindState g_VMUnwindState = {false, nullptr, nullptr, {{0}, 0, VALUE_UNDEFINED}};
bool JS_ExceptionPending = false;
uint32_t g_JSThrowSerial = 0;

JSVMHooks g_JSVMHooks = {};

RValue* JS_FindInternal(KQObjectBase* obj, int32_t id) {
    if (!obj) return nullptr;
    if (obj->m_objectKind == OBJECT_KIND_JS_ARRAY && uint32_t(id) < 2)
        return JS_ArrayInternal(static_cast<JSArrayObject*>(obj), id);
    // Cast to unsigned, an id of -1 becomes 4294967295, so it fails both range tests and goes on
    // to the map instead of indexing before the slot array.
    if (obj->m_slots && uint32_t(id) < uint32_t(obj->m_slotCapacity)) return &obj->m_slots[id];
    if (!obj->m_propertyMap) return nullptr;
    RValue** cell = obj->m_propertyMap->FindValue(id);
    return cell ? *cell : nullptr;
}

void JS_SetInternalObject(KQObjectBase* obj, int32_t id, KQObjectBase* value, uint32_t flags) {
    RValue* cell = nullptr;
    if (obj && obj->m_objectKind == OBJECT_KIND_JS_ARRAY && uint32_t(id) < 2)
        cell = &static_cast<JSArrayObject*>(obj)->m_internal[id];
    else if (obj)
        cell = JS_InternalForWrite(obj, id);
    if (!cell) return;
    // The old content is released while the cell still describes it; overwriting pObj and kind
    // first would lose whatever reference it held.
    RValue_Free(cell);
    cell->pObj = value;
    cell->flags = flags;
    cell->kind = VALUE_OBJECT;
    GCWriteBarrier(obj, value);
}

void JS_RaiseError(const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    g_pRaiseRuntimeError(message);
}
