// Regular expressions from game data: any pattern, flags and subject compile or throw, and every
// search ends (the match limit bounds it) without reading outside the subject. Input: a flags
// byte, the pattern up to the first newline, the subject after it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/JS_Call.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_Object.h"
#include "runtime/JS_String.h"
#include "runtime/RuntimeServices.h"

namespace {
void Ignore(const char*) {}

RValue Text(const std::string& s) {
    RValue v{};
    v.kind = VALUE_UNDEFINED;
    RValue_SetString(&v, s.c_str());
    return v;
}

// Calls method `name` of self with the arguments and drops the result and any exception.
void Run(KQObjectBase* self, BuiltinHandler fn, int argc, RValue* args) {
    RValue r{};
    r.kind = VALUE_UNDEFINED;
    fn(r, JS_AsInstance(self), nullptr, argc, args);
    RValue_Free(&r);
    g_VMUnwindState.pending = false;
}

const RValue* g_subject = nullptr;
void SubjectText(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_Copy(&result, g_subject); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        RuntimeServices_SetDefaults();
        g_pRaiseRuntimeError = Ignore;
        JS_InitGlobals();
        ready = true;
    }
    if (size == 0) return 0;
    static const char* const kFlags[] = {"", "g", "i", "m", "gim", "gg", "x", "mg"};
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t newline = rest.find('\n');
    const std::string pattern = rest.substr(0, newline);
    const std::string subject = newline == std::string::npos ? std::string() : rest.substr(newline + 1);

    RValue args[2] = {Text(pattern), Text(kFlags[data[0] & 7])};
    RValue re{};
    re.kind = VALUE_UNDEFINED;
    JS_RegExp_Construct(&re, nullptr, nullptr, 2, args);
    g_VMUnwindState.pending = false;
    RValue_Free(&args[0]);
    RValue_Free(&args[1]);
    if ((re.kind & kKindMask) == VALUE_OBJECT && re.pObj) {
        RValue s = Text(subject);
        g_subject = &s;
        KQObjectBase* self = JS_NewPlainObjectRaw();
        JS_AddMethod(self, "toString", SubjectText, 0, 0);
        Run(re.pObj, JS_RegExp_Exec, 1, &s);
        Run(re.pObj, JS_RegExp_Test, 1, &s);
        RValue replaceArgs[2] = {re, Text("[$1$&$`$'$$$12]")};
        Run(self, JS_String_Replace, 2, replaceArgs);
        RValue_Free(&replaceArgs[1]);
        Run(self, JS_String_Match, 1, &re);
        Run(self, JS_String_Search, 1, &re);
        Run(self, JS_String_Split, 1, &re);
        RValue_Free(&s);
        self->FreeNow(false);
        re.pObj->FreeNow(false);
    }
    return 0;
}
