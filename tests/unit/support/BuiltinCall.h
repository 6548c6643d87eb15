// Calls a builtin by name through the builtin table, as compiled code would, and keeps what it
// gave back: the result and the text of a runtime error it raised ("" when none). The arguments
// are released afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/PropertyMap.h"
#include "runtime/RValue.h"
#include "runtime/RuntimeServices.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"

struct BuiltinOutcome {
    RValue result;
    std::string error;

    double Real() const { return RValue_Kind(&result) == VALUE_REAL ? result.val : -999; }
};

// The "message" member of a raised error struct.
inline std::string RaisedMessage(const KQTXLException& e) {
    const RValue& v = e.m_value;
    const int32_t id = VariableIdOf("message");
    RValue** cell = RValue_Kind(&v) == VALUE_OBJECT && v.pObj->m_propertyMap && id >= 0
                        ? v.pObj->m_propertyMap->FindValue(id)
                        : nullptr;
    if (!cell) return "<raised>";
    ValueText text;
    ValueToString(text, *cell);
    return text.CStr();
}

// The handler registered under `name`; null when none is.
inline BuiltinHandler FindBuiltinHandler(const char* name) {
    for (int32_t id = 0; id < BuiltinFunctionCount(); ++id) {
        if (std::strcmp(BuiltinFunctionName(id), name) != 0) continue;
        BuiltinFunctionRecord* record = nullptr;
        BuiltinHandler handler = nullptr;
        int32_t count = 0;
        GetBuiltinRecord(id, &record, &handler, &count);
        return handler;
    }
    return nullptr;
}

// Calls `handler` (found under `name`) with real arguments from `self`, no other instance; the
// result is undefined unless the builtin sets it. Raised errors pass through to the caller.
inline RValue CallWithReals(const char* name, BuiltinHandler handler, const std::vector<double>& numbers,
                            CInstance* self = nullptr) {
    EXPECT_NE(handler, nullptr) << name;
    std::vector<RValue> args(numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) RValue_SetReal(&args[i], numbers[i]);
    RValue result{};
    result.kind = VALUE_UNDEFINED;
    if (handler) handler(result, self, nullptr, int(args.size()), args.data());
    return result;
}

// `self` is the calling instance (also passed as other), none by default.
inline BuiltinOutcome CallBuiltin(const char* name, std::vector<RValue> args, CInstance* self = nullptr) {
    BuiltinHandler handler = FindBuiltinHandler(name);
    BuiltinOutcome out{};
    out.result.kind = VALUE_UNDEFINED;
    EXPECT_NE(handler, nullptr) << name;
    if (handler) {
        try {
            handler(out.result, self, self, int(args.size()), args.data());
        } catch (const KQTXLException& e) {
            out.error = RaisedMessage(e);
        }
    }
    for (RValue& a : args) RValue_Free(&a);
    return out;
}

// The string result, released; "<not a string>" for any other kind.
inline std::string TakeText(BuiltinOutcome& o) {
    std::string text = RValue_Kind(&o.result) == VALUE_STRING && o.result.pRefString->Text()
                           ? o.result.pRefString->Text()
                           : "<not a string>";
    RValue_Free(&o.result);
    return text;
}

inline RValue ArgReal(double d) {
    RValue v{};
    RValue_SetReal(&v, d);
    return v;
}
inline RValue ArgText(const char* text) {
    RValue v{};
    RValue_SetString(&v, text);
    return v;
}

inline RValue ArgUndefined() {
    RValue v{};
    v.kind = VALUE_UNDEFINED;
    return v;
}
inline RValue ArgInt64(int64_t value) {
    RValue v{};
    v.v64 = value;
    v.kind = VALUE_INT64;
    return v;
}
// A new array holding the items (which it takes over).
inline RValue ArgArray(const std::vector<RValue>& items) {
    RefDynamicArrayOfRValue* array = NewArrayObject();
    array->SetLength(int32_t(items.size()));
    for (size_t i = 0; i < items.size(); ++i) array->m_items[i] = items[i];
    RValue v{};
    v.pRefArray = array;
    v.kind = VALUE_ARRAY;
    return v;
}

// Whether a builtin of that name is in the table.
inline bool BuiltinRegistered(const char* name) {
    for (int32_t id = 0; id < BuiltinFunctionCount(); ++id)
        if (std::strcmp(BuiltinFunctionName(id), name) == 0) return true;
    return false;
}

// The real a builtin answers when it raises nothing (-999 for another kind).
inline double CallForReal(const char* name, std::vector<RValue> args) {
    BuiltinOutcome out = CallBuiltin(name, std::move(args));
    EXPECT_EQ(out.error, "") << name;
    const double d = out.Real();
    RValue_Free(&out.result);
    return d;
}
