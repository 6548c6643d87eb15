// Error objects, throws and the unwinder. The exception value lives in the unwind state with its
// own reference; every throw replaces it (releasing the old one). The walk over script frames is
// the virtual machine's (it owns contexts and frames); when it finds no handler the exception
// becomes the runtime error "Unable to find a handler for exception ...".
#include "runtime/JS_Errors.h"

#include <cstdio>
#include <cstring>

#include "platform/MemoryManager.h"
#include "runtime/GC.h"
#include "runtime/Instance.h"
#include "runtime/JS_Array.h"
#include "runtime/JS_Builtins.h"
#include "runtime/JS_Call.h"
#include "runtime/JS_Convert.h"
#include "runtime/JS_GlobalFunctions.h"
#include "runtime/JS_NumberMathDate.h"
#include "runtime/JS_Object.h"
#include "runtime/JS_ObjectFunctions.h"
#include "runtime/JS_String.h"
#include "runtime/PropertyMap.h"
#include "runtime/RuntimeServices.h"

namespace {
inline uint32_t Kind(const RValue* v) { return v->kind & kKindMask; }
}  // namespace

// Shared by script constructors and internal throws, so both kinds of error get the same
// properties. A missing message argument, or one that does not convert to a string, leaves the
// message empty.
void JS_NewErrorObject(const char* typeName, KQObjectBase* prototype, RValue* result, int argc, RValue* args) {
    RValue messageValue{};
    messageValue.kind = VALUE_UNDEFINED;
    const char* message = "";
    if (argc >= 1 && args) {
        if (JS_ToString(&messageValue, &args[0]) == JS_DONE && Kind(&messageValue) == VALUE_STRING &&
            messageValue.pRefString && messageValue.pRefString->Text())
            message = messageValue.pRefString->Text();
    }
    KQObjectBase* err = JS_NewPlainObjectRaw();
    RValue_SetObject(result, err);
    err->SetPrototype(prototype);
    err->m_flags |= OBJFLAG_EXTENSIBLE;
    // The class name is "Error" for each of the seven types, because JS_Error_ToString accepts an
    // object by this name. The types differ in the "name" property and the prototype.
    err->SetClassName("Error");
    err->AddString("message", message, 0);
    err->AddString("name", typeName, 0);
    // The hook hands over a buffer that is released here with MemFree. The stack is recorded when
    // the error is made, so an error created in one place and thrown in another is reported with
    // the place of its creation.
    char* stack = g_JSVMHooks.callStackText ? g_JSVMHooks.callStackText() : nullptr;
    err->AddString("callstack", stack ? stack : "", 0);
    MemFree(stack);
    // The message pointer may point into this value's string, so it can be released only after
    // "message" has been stored.
    RValue_Free(&messageValue);

    // Gives the error an internal object whose "constructor" leads back to the error, the same
    // two-way link that JS_CreateErrorType makes between a constructor and its prototype.
    KQObjectBase* back = NewScriptObject(g_InstanceVariableCount, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    back->SetPrototype(g_JSObjectPrototype);
    back->AddObject("constructor", err, kJSConfigurable | kJSWritable);
    JS_SetInternalObject(err, 0, back, kJSConfigurable | kJSWritable);
}

namespace {
// Wraps the C text as a script string, so an internal throw builds its error through the same code
// as a script's constructor call. A null message counts as empty.
void ThrowError(const char* typeName, KQObjectBase* prototype, const char* message) {
    RValue arg{};
    arg.kind = VALUE_UNDEFINED;
    RValue_SetString(&arg, message ? message : "");
    RValue err{};
    err.kind = VALUE_UNDEFINED;
    JS_NewErrorObject(typeName, prototype, &err, 1, &arg);
    RValue_Free(&arg);
    // The new error is complete before the old exception is released. The assignment below moves
    // the reference, so err must not be freed here.
    RValue_Free(&g_VMUnwindState.exception);
    g_VMUnwindState.exception = err;  // takes over err's reference
    JS_ExceptionPending = true;
    // The serial lets a caller tell a throw made during its own call from one that was already
    // pending: it saves the number first and compares afterwards, as JS_Function_Apply does.
    ++g_JSThrowSerial;
    JS_UnwindToHandler();
}
}  // namespace

void JS_ThrowRangeError(const char* message) { ThrowError("RangeError", g_JSRangeErrorPrototype, message); }
void JS_ThrowReferenceError(const char* message) {
    ThrowError("ReferenceError", g_JSReferenceErrorPrototype, message);
}
void JS_ThrowSyntaxError(const char* message) { ThrowError("SyntaxError", g_JSSyntaxErrorPrototype, message); }
void JS_ThrowTypeError(const char* message) {
    // Outside JS mode a type error is a plain runtime error: no exception value is stored and the
    // serial does not move, so a caller that compares serials sees no throw. The other three error
    // throws have no such branch.
    if (!g_RuntimeJSMode) {
        g_pRaiseRuntimeError(message ? message : "");
        return;
    }
    ThrowError("TypeError", g_JSTypeErrorPrototype, message);
}

// Throws any script value, not just error objects. The caller keeps its own reference. A value
// without a "callstack" property is reported as "NO CALLSTACK" if no handler is found.
void JS_Throw(const RValue* value) {
    // The new reference is taken before the old value goes: a value may be thrown again.
    RValue copy{};
    copy.kind = VALUE_UNDEFINED;
    RValue_Copy(&copy, value);
    RValue_Free(&g_VMUnwindState.exception);
    g_VMUnwindState.exception = copy;
    JS_ExceptionPending = true;
    ++g_JSThrowSerial;
    JS_UnwindToHandler();
}

// Must run after the exception is in the unwind state, since the hook searches with that state and
// the report reads its value from there. When no handler is selected, or no hook is installed, the
// exception ends as a runtime error.
void JS_UnwindToHandler() {
    if (g_JSVMHooks.selectHandler && g_JSVMHooks.selectHandler(&g_VMUnwindState)) return;
    // Cleared before the conversion below, which can run a script's toString: with the flag still
    // set, JS_PendingStatus would report that code as already unwinding.
    g_VMUnwindState.pending = false;
    RValue text{};
    text.kind = VALUE_UNSET;
    // The frames were popped looking for a handler: returning without a report would let the
    // interrupted code run on over them. A value without a text of its own (its toString failed
    // or threw) is reported with the machine's text of it.
    char* fallback = nullptr;
    if (JS_ToString(&text, &g_VMUnwindState.exception) != JS_DONE || Kind(&text) != VALUE_STRING) {
        RValue_Free(&text);
        // Back to unset, so the choice of exText below falls to the fallback text and the later
        // RValue_Free finds nothing to release a second time.
        text.kind = VALUE_UNSET;
        g_VMUnwindState.pending = false;
        int32_t length = 0, capacity = 0;
        if (g_RuntimeServices.appendValueText)
            g_RuntimeServices.appendValueText(&g_VMUnwindState.exception, &fallback, &length, &capacity);
    }
    const RValue* ex = &g_VMUnwindState.exception;
    RValue stack{};
    stack.kind = VALUE_UNSET;
    // Stays in place for an exception that is no object, has no "callstack", or has one that gives
    // no string.
    const char* stackText = "NO CALLSTACK";
    if (Kind(ex) == VALUE_OBJECT && ex->pObj && ex->pObj->HasProperty("callstack")) {
        if (RValue* cell = ex->pObj->GetPropertyRefByName("callstack")) {
            if (JS_ToString(&stack, cell) == JS_DONE && Kind(&stack) == VALUE_STRING && stack.pRefString &&
                stack.pRefString->Text())
                stackText = stack.pRefString->Text();
        }
    }
    // Formatted here and handed over finished: the texts are never read as formats.
    const char* exText = Kind(&text) == VALUE_STRING && text.pRefString && text.pRefString->Text()
                             ? text.pRefString->Text()
                             : fallback ? fallback : "";
    // The 64 covers the fixed part: 39 characters up to the first text, two line ends and the
    // terminator make 42. With a text of 5 characters and "NO CALLSTACK" (12), 81 bytes are
    // allocated and 59 are used.
    size_t size = std::strlen(exText) + std::strlen(stackText) + 64;
    char* message = static_cast<char*>(MemAlloc(size, MEM_SITE, false));
    if (message) {
        std::snprintf(message, size, "Unable to find a handler for exception %s\n%s\n", exText, stackText);
        // At most 1023 bytes are reported. The exception's text comes first, so the end of the
        // call stack is the first thing to be cut.
        if (std::strlen(message) > 1023) message[1023] = 0;
    }
    // exText and stackText may point into these values and the fallback buffer, so all three are
    // released only once the message is formatted.
    RValue_Free(&text);
    RValue_Free(&stack);
    MemFree(fallback);
    // Frees the message when the function is left, also if the raise leaves it by a C++ exception.
    // The other texts are already released by then.
    struct Free {
        char* p;
        ~Free() { MemFree(p); }
    } freeMessage{message};
    // If the message could not be allocated, the fixed text is still raised, so the exception does
    // not pass unreported.
    g_pRaiseRuntimeError(message ? message : "Unable to find a handler for exception");
}

// ---- error types ----

CScriptRef* JS_CreateErrorType(const char* name, BuiltinHandler operation, KQObjectBase** place,
                               KQObjectBase* parent) {
    KQObjectBase* proto = JS_NewPlainObjectRaw();
    // Written at once, so the caller's global already holds the prototype when the next type is
    // created with it as parent.
    if (place) *place = proto;
    proto->SetPrototype(parent);
    // Differs from the "Error" of the instances, so JS_Error_ToString called on a prototype itself
    // throws a type error.
    proto->SetClassName("[[Error]]");
    proto->m_flags |= OBJFLAG_EXTENSIBLE;
    proto->AddString("name", name, kJSConfigurable | kJSWritable);
    proto->AddString("message", "", kJSConfigurable | kJSWritable);
    JS_AddMethod(proto, "toString", JS_Error_ToString, 0, kJSConfigurable | kJSWritable);
    CScriptRef* ctor = JS_CreateFunctionObject(operation, 0, false);
    // Left empty for the caller to fill: JS_InitGlobals stores the construct hook of the row after
    // this returns.
    ctor->m_construct = nullptr;
    // Prototype and constructor refer to each other. The link from the prototype has no flags,
    // while the one from the constructor is configurable and writable.
    proto->AddObject("constructor", ctor, 0);
    JS_SetInternalObject(ctor, 0, proto, kJSConfigurable | kJSWritable);
    return ctor;
}

namespace {
// Error.prototype.toString: N + ": " + M, N alone, or M.
bool PropertyText(KQObjectBase* self, const char* name, RValue* out) {
    RValue v{};
    v.kind = VALUE_UNSET;
    JS_GetValue(self, &v, name);
    // The caller owns the text in out and frees it on failure too. The property's own value is
    // released here either way.
    int status = JS_ToString(out, &v);
    RValue_Free(&v);
    return status == JS_DONE;
}
// The pointer is borrowed and lasts only as long as v keeps its string. A value that is no string
// gives an empty text, so the result can be read without a null test.
const char* TextOf(const RValue* v) {
    return Kind(v) == VALUE_STRING && v->pRefString && v->pRefString->Text() ? v->pRefString->Text() : "";
}
}  // namespace

void JS_Error_ToString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    KQObjectBase* obj = JS_AsObject(self);
    if (!obj || !obj->ClassName() || std::strcmp(obj->ClassName(), "Error") != 0) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    RValue n{}, m{};
    // Both start unset so that the failure path can free both, even when reading "name" failed and
    // "message" was not tried.
    n.kind = m.kind = VALUE_UNSET;
    if (!PropertyText(obj, "name", &n) || !PropertyText(obj, "message", &m)) {
        RValue_Free(&n);
        RValue_Free(&m);
        return;
    }
    const char* nt = TextOf(&n);
    const char* mt = TextOf(&m);
    JSTextBuilder text;
    // With name "RangeError" and message "bad" the result is "RangeError: bad"; an empty message
    // gives "RangeError", an empty name gives "bad", and two empty texts give an empty string.
    if (*nt && *mt) {
        text.Append(nt);
        text.Append(": ");
        text.Append(mt);
    } else if (*nt) {
        text.Append(nt);
    } else {
        text.Append(mt);
    }
    RValue_SetString(&result, text.CStr());
    text.Free();
    RValue_Free(&n);
    RValue_Free(&m);
}

namespace {
// Defines a call handler and a construct hook that do the same, so an error type gives the same
// object with and without new. The prototype variable is read when the function runs, so it yields
// whatever JS_InitGlobals stored there.
#define TARVEX_ERROR_CONSTRUCTOR(fnName, typeName, protoVar)                                      \
    void fnName(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {                 \
        JS_NewErrorObject(typeName, protoVar, &result, argc, args);                               \
    }                                                                                             \
    void fnName##Construct(RValue* out, KQObjectBase*, CInstance*, int argc, RValue* args) {      \
        JS_NewErrorObject(typeName, protoVar, out, argc, args);                                   \
    }
TARVEX_ERROR_CONSTRUCTOR(ErrorCtor, "Error", g_JSErrorPrototype)
TARVEX_ERROR_CONSTRUCTOR(EvalErrorCtor, "EvalError", g_JSEvalErrorPrototype)
TARVEX_ERROR_CONSTRUCTOR(RangeErrorCtor, "RangeError", g_JSRangeErrorPrototype)
TARVEX_ERROR_CONSTRUCTOR(ReferenceErrorCtor, "ReferenceError", g_JSReferenceErrorPrototype)
TARVEX_ERROR_CONSTRUCTOR(SyntaxErrorCtor, "SyntaxError", g_JSSyntaxErrorPrototype)
TARVEX_ERROR_CONSTRUCTOR(TypeErrorCtor, "TypeError", g_JSTypeErrorPrototype)
TARVEX_ERROR_CONSTRUCTOR(URIErrorCtor, "URIError", g_JSURIErrorPrototype)
#undef TARVEX_ERROR_CONSTRUCTOR

struct ErrorTypeRow {
    const char* name;
    BuiltinHandler call;
    JSConstructHook construct;
    // Address of the global that JS_CreateErrorType fills with the new prototype, the same
    // variable the row's two functions read.
    KQObjectBase** place;
};
// Error must stay first: its prototype is the parent of the rows after it. JS_InitGlobals counts
// to 7 in two loops and a local array, so a new row has to be added there as well.
const ErrorTypeRow kErrorTypes[] = {
    {"Error", ErrorCtor, ErrorCtorConstruct, &g_JSErrorPrototype},
    {"EvalError", EvalErrorCtor, EvalErrorCtorConstruct, &g_JSEvalErrorPrototype},
    {"RangeError", RangeErrorCtor, RangeErrorCtorConstruct, &g_JSRangeErrorPrototype},
    {"ReferenceError", ReferenceErrorCtor, ReferenceErrorCtorConstruct, &g_JSReferenceErrorPrototype},
    {"SyntaxError", SyntaxErrorCtor, SyntaxErrorCtorConstruct, &g_JSSyntaxErrorPrototype},
    {"TypeError", TypeErrorCtor, TypeErrorCtorConstruct, &g_JSTypeErrorPrototype},
    {"URIError", URIErrorCtor, URIErrorCtorConstruct, &g_JSURIErrorPrototype},
};
}  // namespace

// ---- the standard objects ----

// The steps built so far; the others are skipped.
JSGlobalsSetup g_JSGlobalsSetup = {JS_InitFunction, JS_InitGlobalFunctions, JS_InitObject, JS_InitArray, JS_InitString,
                                   JS_InitMath, JS_InitBoolean, JS_InitNumber, JS_InitDate, JS_InitRegExp, nullptr, nullptr};

namespace {
// Has no parent prototype on return; the caller links one where it is wanted, as JS_InitGlobals
// does for Function.
KQObjectBase* BarePrototype(const char* className) {
    KQObjectBase* proto = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    proto->SetClassName(className);
    proto->m_flags |= OBJFLAG_EXTENSIBLE;
    proto->SetHooks(JS_DefaultGetOwnProperty, JS_DefaultDelete, JS_DefaultDefineOwnProperty);
    GCContainer_Add(proto);
    return proto;
}
inline void Run(void (*step)()) {
    if (step) step();
}
}  // namespace

void JS_InitGlobals() {
    // Set before any step runs, because JS_ThrowTypeError raises a runtime error instead of a
    // script exception while this is false.
    g_RuntimeJSMode = true;
    JS_InstallDefaultHooks();
    // The loader's global object is the runtime's: "@@Global@@" and the standard constructors
    // must live where global variables do.
    if (!g_JSGlobalObject) g_JSGlobalObject = g_pGlobalObject ? g_pGlobalObject : BarePrototype("Object");
    // The Object prototype must exist before anything hangs from it, whichever step makes it.
    if (!g_JSObjectPrototype) g_JSObjectPrototype = BarePrototype("Object");
    Run(g_JSGlobalsSetup.initFunction);
    // JS_InitFunction has filled this already; the bare object is for a table whose step is null
    // or sets nothing. It has to be there before the steps below add their functions.
    if (!g_JSFunctionPrototype) {
        g_JSFunctionPrototype = BarePrototype("Function");
        g_JSFunctionPrototype->SetPrototype(g_JSObjectPrototype);
    }
    Run(g_JSGlobalsSetup.initGlobalFunctions);
    Run(g_JSGlobalsSetup.initObject);
    Run(g_JSGlobalsSetup.initArray);
    Run(g_JSGlobalsSetup.initString);
    Run(g_JSGlobalsSetup.initMath);
    Run(g_JSGlobalsSetup.initBoolean);

    CScriptRef* ctors[7];
    for (int i = 0; i < 7; ++i) {
        const ErrorTypeRow& row = kErrorTypes[i];
        // The first pass fills g_JSErrorPrototype through row.place, so from the second pass on it
        // is valid as the parent.
        ctors[i] = JS_CreateErrorType(row.name, row.call, row.place, i == 0 ? g_JSObjectPrototype : g_JSErrorPrototype);
        ctors[i]->m_construct = reinterpret_cast<void*>(row.construct);
    }
    for (int i = 0; i < 7; ++i) g_JSGlobalObject->AddObject(kErrorTypes[i].name, ctors[i], 0);

    Run(g_JSGlobalsSetup.initNumber);
    Run(g_JSGlobalsSetup.initDate);
    Run(g_JSGlobalsSetup.initRegExp);

    // The object is published whichever of its two functions the table holds; a null entry just
    // leaves that method out.
    KQObjectBase* json = JS_NewPlainObjectRaw();
    json->SetClassName("JSON");
    if (g_JSGlobalsSetup.jsonParse) JS_AddMethod(json, "parse", g_JSGlobalsSetup.jsonParse, 0, kJSConfigurable | kJSWritable);
    if (g_JSGlobalsSetup.jsonStringify)
        JS_AddMethod(json, "stringify", g_JSGlobalsSetup.jsonStringify, 0, kJSConfigurable | kJSWritable);
    g_JSGlobalObject->AddObject("JSON", json, 0);
}

// Clears the pointers without freeing the objects. The null pointers make JS_InitGlobals choose or
// build the global object and the base prototypes again.
void JS_ResetGlobals() {
    KQObjectBase** all[] = {&g_JSGlobalObject,          &g_JSObjectPrototype,       &g_JSFunctionPrototype,
                            &g_JSArrayPrototype,        &g_JSBooleanPrototype,      &g_JSErrorPrototype,
                            &g_JSEvalErrorPrototype,    &g_JSRangeErrorPrototype,   &g_JSReferenceErrorPrototype,
                            &g_JSSyntaxErrorPrototype,  &g_JSTypeErrorPrototype,    &g_JSURIErrorPrototype};
    for (KQObjectBase** p : all) *p = nullptr;
    JS_ForgetArrayLengthAccessor();
    // The wrappers' constructors would build on prototypes that are gone.
    g_JSVMHooks.constructNumber = nullptr;
    g_JSVMHooks.constructBoolean = nullptr;
    // Released before the state is overwritten, since the plain assignment below would lose the
    // reference. The throw serial is not reset.
    RValue_Free(&g_VMUnwindState.exception);
    g_VMUnwindState = VMUnwindState{};
    g_VMUnwindState.exception.kind = VALUE_UNDEFINED;
    JS_ExceptionPending = false;
}
