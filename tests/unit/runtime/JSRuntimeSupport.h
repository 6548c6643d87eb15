// Shared set-up of the JavaScript-style runtime tests: the standard objects on a fresh global
// object and runtime errors captured instead of reported.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/JS_Builtins.h"
#include "runtime/JS_Call.h"
#include "runtime/JS_Convert.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_Object.h"
#include "runtime/RuntimeServices.h"
#include "support/LineConsole.h"

namespace jsrt {

// Builds the state a test starts from and turns runtime values into text that can be compared.
// Before each test the fixture sends raised errors into a function-local static list, empties that
// list and rebuilds the globals; afterwards it resets the globals. The small makers give fresh
// values, while PropText and Thrown read properties through the runtime's own lookup and string
// conversion.
inline std::vector<std::string>& Raised() {
    static std::vector<std::string> raised;
    return raised;
}
// A null message becomes an empty entry, so the list still counts that raise.
inline void CaptureRaise(const char* message) { Raised().push_back(message ? message : ""); }

inline RValue Undef() {
    RValue v{};
    v.kind = VALUE_UNDEFINED;
    return v;
}
inline RValue Unset() {
    RValue v{};
    v.kind = VALUE_UNSET;
    return v;
}
inline RValue Real(double d) {
    RValue v{};
    v.val = d;
    v.kind = VALUE_REAL;
    return v;
}
inline RValue Str(const char* s) {
    RValue v = Undef();
    RValue_SetString(&v, s);
    return v;
}
inline RValue Obj(KQObjectBase* o) {
    RValue v = Undef();
    RValue_SetObject(&v, o);
    return v;
}
inline std::string Text(const RValue& v) {
    return (v.kind & kKindMask) == VALUE_STRING && v.pRefString && v.pRefString->Text() ? v.pRefString->Text()
                                                                                          : "<not a string>";
}
// A named property's text through [[Get]].
inline std::string PropText(KQObjectBase* o, const char* name) {
    RValue v = Unset(), s = Unset();
    JS_GetValue(o, &v, name);
    JS_ToString(&s, &v);
    // Copied out before the frees below, because s may hold the last reference to the text.
    std::string t = Text(s);
    RValue_Free(&v);
    RValue_Free(&s);
    return t;
}
// The thrown value's "name" and "message".
inline std::string Thrown() {
    // The pending flag is not consulted, so this reports whatever value the exception slot holds.
    const RValue& ex = g_VMUnwindState.exception;
    if ((ex.kind & kKindMask) != VALUE_OBJECT || !ex.pObj) return "<no error object>";
    return PropText(ex.pObj, "name") + ": " + PropText(ex.pObj, "message");
}

struct RuntimeFixture : ::testing::Test {
    void SetUp() override {
        RuntimeServices_SetDefaults();
        g_pRaiseRuntimeError = CaptureRaise;
        Raised().clear();
        // Drops hooks that an earlier test installed.
        g_JSVMHooks = {};
        JS_ResetGlobals();
        JS_InitGlobals();
    }
    void TearDown() override { JS_ResetGlobals(); }
};

}  // namespace jsrt
