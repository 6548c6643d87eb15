// The values the JSON tests build: strings with embedded bytes, arrays of given items, plain
// structs; and the unwind selector that catches every script error.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/JS_Object.h"
#include "runtime/RValue.h"
#include "vm/VM_Errors.h"
#include "vm/VmTestSupport.h"

namespace json_test {

inline RValue StrLen(const char* bytes, int32_t length) {
    RValue v = Value(VALUE_STRING);
    v.pRefString = RefString_CreateLen(bytes, length);
    return v;
}

inline RValue Array(std::vector<RValue> items) {
    RValue arr = Value(VALUE_ARRAY);
    arr.pRefArray = NewArrayObject();
    RValue_AddRefArray(arr.pRefArray);
    arr.pRefArray->SetLength(int32_t(items.size()));
    for (size_t i = 0; i < items.size(); ++i) arr.pRefArray->m_items[i] = items[i];
    return arr;
}

inline KQObjectBase* NewStruct() {
    KQObjectBase* o = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    MakeStructObject(o);
    return o;
}

inline RValue StructValue(KQObjectBase* o) {
    RValue v = Value(VALUE_UNDEFINED);
    RValue_SetObject(&v, o);
    return v;
}

inline bool SelectsHandler(VMUnwindState*) { return true; }

}  // namespace json_test
