// Helpers of the Object and Array tests: calling a standard function by its path, building array
// literals and writing any value (arrays element by element) as one text.
#pragma once

#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "JSRuntimeSupport.h"
#include "runtime/JS_Array.h"
#include "runtime/JS_ObjectFunctions.h"

namespace jsrt {

inline KQObjectBase* GlobalObject(const char* name) {
    RValue v = Unset();
    JS_GetValue(g_JSGlobalObject, &v, name);
    return (v.kind & kKindMask) == VALUE_OBJECT ? v.pObj : nullptr;
}

// Calls self[name](args...) (self may be a constructor: Object.keys is Call(Object, "keys", ...)).
inline RValue Call(KQObjectBase* self, const char* name, std::initializer_list<RValue> args = {}) {
    RValue fn = Unset();
    JS_GetValue(self, &fn, name);
    std::vector<RValue> a(args);
    RValue r = Undef();
    if ((fn.kind & kKindMask) == VALUE_OBJECT) JS_Call(self, self, &r, fn.pObj, int(a.size()), a.empty() ? nullptr : a.data());
    for (RValue& v : a) RValue_Free(&v);
    RValue_Free(&fn);
    return r;
}

// An array literal (flags 7); Unset() leaves a hole.
inline KQObjectBase* Literal(std::initializer_list<RValue> elements) {
    int n = 0;
    const JSRuntimeBuiltin* table = JS_RuntimeBuiltinTable(&n);
    BuiltinHandler newArray = nullptr;
    for (int i = 0; i < n; ++i) {
        if (std::strcmp(table[i].name, "@@NewArray@@") == 0) newArray = table[i].handler;
    }
    std::vector<RValue> a(elements);
    RValue r = Undef();
    newArray(r, nullptr, nullptr, int(a.size()), a.empty() ? nullptr : a.data());
    for (RValue& v : a) RValue_Free(&v);
    return r.pObj;
}

inline std::string Dump(const RValue& v) {
    char buf[64];
    switch (v.kind & kKindMask) {
        case VALUE_REAL: std::snprintf(buf, sizeof buf, "%g", v.val); return buf;
        case VALUE_STRING: return "'" + Text(v) + "'";
        case VALUE_UNDEFINED: return "undefined";
        case VALUE_UNSET: return "hole";
        case VALUE_NULL: return "null";
        case VALUE_BOOL: return v.val != 0 ? "true" : "false";
        case VALUE_OBJECT: {
            if (!v.pObj) return "nullobject";
            if (!JS_IsArrayObject(v.pObj)) return "object";
            KQObjectBase* store = JS_ArrayElementStore(v.pObj);
            std::string s = "[";
            for (int32_t i = 0; i < store->m_slotCount; ++i) s += (i ? "," : "") + Dump(store->m_slots[i]);
            return s + "]";
        }
        default: return "kind " + std::to_string(v.kind & kKindMask);
    }
}

// A result the caller does not keep (a call's value): written, then released.
inline std::string Dump(RValue&& v) {
    std::string text = Dump(static_cast<const RValue&>(v));
    RValue_Free(&v);
    return text;
}
inline std::string Dump(KQObjectBase* o) { return Dump(Obj(o)); }

// The elements of an array of names, sorted (property maps enumerate in no set order).
inline std::string SortedNames(const RValue& array) {
    std::vector<std::string> names;
    if ((array.kind & kKindMask) != VALUE_OBJECT || !JS_IsArrayObject(array.pObj)) return "<not an array>";
    KQObjectBase* store = JS_ArrayElementStore(array.pObj);
    for (int32_t i = 0; i < store->m_slotCount; ++i) names.push_back(Text(store->m_slots[i]));
    std::sort(names.begin(), names.end());
    std::string s;
    for (const std::string& n : names) s += (s.empty() ? "" : " ") + n;
    return s;
}

inline RValue Bool(bool b) {
    RValue v{};
    v.val = b ? 1 : 0;
    v.kind = VALUE_BOOL;
    return v;
}
inline RValue Fn(BuiltinHandler h, int length = 1) { return Obj(JS_CreateFunctionObject(h, length, false)); }

// An object whose valueOf throws ReferenceError "valueOf N", N counting the throws from 1.
inline int& ValueOfThrows() {
    static int n = 0;
    return n;
}
inline void ThrowFromValueOf(RValue&, CInstance*, CInstance*, int, RValue*) {
    const std::string message = "valueOf " + std::to_string(++ValueOfThrows());
    JS_ThrowReferenceError(message.c_str());
}
inline RValue ThrowingNumber() {
    KQObjectBase* o = JS_NewPlainObjectRaw();
    RValue fn = Fn(ThrowFromValueOf, 0);
    JS_FindDefineHook(o)(o, "valueOf", &fn, false);
    return Obj(o);
}
// The handler choice of a running game with a try block: a thrown exception stays pending.
inline bool KeepPending(VMUnwindState* state) {
    state->pending = true;
    return true;
}

}  // namespace jsrt
