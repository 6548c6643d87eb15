// The Function prototype. A bound function carries its target's code (script entry, native
// functions, scope) so the call instruction reaches the target directly; its bound self and
// "[[BoundArgs]]" are what make it bound. Binding a bound function keeps the inner self and puts
// the inner arguments first, as a call of the inner one would.
#include <cstdio>
#include <cstring>

#include "platform/MemoryManager.h"
#include "runtime/GC.h"
#include "runtime/JS_Array.h"
#include "runtime/JS_Builtins.h"
#include "runtime/JS_Call.h"
#include "runtime/JS_Convert.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_GlobalFunctions.h"
#include "runtime/JS_Object.h"

namespace {

inline uint32_t Kind(const RValue* v) { return v->kind & kKindMask; }
// Arg returns this for an absent argument, so callers can test the kind without a null check.
const RValue kUndefined = {{0}, 0, VALUE_UNDEFINED};
inline const RValue* Arg(const RValue* args, int argc, int i) {
    return args && i < argc ? &args[i] : &kUndefined;
}

inline bool IsClass(const KQObjectBase* o, const char* name) {
    return o && o->ClassName() && std::strcmp(o->ClassName(), name) == 0;
}

// Leaves result untouched. It is the body of the Function prototype, which is itself callable, and
// of a plain call to Function.
void NothingToDo(RValue&, CInstance*, CInstance*, int, RValue*) {}
void NothingToConstruct(RValue*, KQObjectBase*, CInstance*, int, RValue*) {}

// Serves as both getter and setter of "caller" and "arguments" on bound functions, so reading or
// writing either one throws.
void ThrowNoMessage(RValue&, CInstance*, CInstance*, int, RValue*) { JS_ThrowTypeError("NoMessage"); }

// The receiver of call, apply and bind: a struct as it is, a primitive as its wrapper object,
// anything that has no object form (undefined, null, other kinds) the global-scope object.
KQObjectBase* Receiver(const RValue* thisArg) {
    switch (Kind(thisArg)) {
        case VALUE_OBJECT:
            if (thisArg->pObj) return thisArg->pObj;
            break;
        case VALUE_REAL:
        case VALUE_STRING:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_BOOL: {
            RValue wrapped{};
            wrapped.kind = VALUE_UNDEFINED;
            if (F_JS_ToObject(&wrapped, thisArg) == JS_DONE && Kind(&wrapped) == VALUE_OBJECT)
                return wrapped.pObj;
            RValue_Free(&wrapped);
            break;
        }
        default:
            break;
    }
    // Also reached by an object value with a null pointer and by a primitive whose conversion
    // failed, so the result does not depend on a successful wrap.
    return JS_GlobalObject();
}

// The function object self, or null after throwing "Using Function.prototype.<name> on a
// non-callable object".
CScriptRef* SelfFunction(CInstance* self, const char* method) {
    KQObjectBase* o = JS_AsObject(self);
    if (JS_IsFunctionObject(o)) return static_cast<CScriptRef*>(o);
    // The fixed text takes 50 characters, so with "apply" and the terminator 56 of the 96 bytes
    // are used.
    char message[96];
    std::snprintf(message, sizeof message, "Using Function.prototype.%s on a non-callable object", method);
    JS_ThrowTypeError(message);
    return nullptr;
}

// n is the number of entries to release, which may be less than the number allocated. Apply also
// comes here with a null list and n of 0.
void ReleaseArgs(RValue* args, int n) {
    for (int i = 0; i < n; ++i) RValue_Free(&args[i]);
    MemFree(args);
}

}  // namespace

void JS_Function_ToString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    KQObjectBase* o = JS_AsObject(self);
    // The class name test turns away the Function prototype, which is a function object but has
    // the class name "[[Function]]".
    if (!IsClass(o, "Function") || !JS_IsFunctionObject(o)) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    auto* fn = static_cast<CScriptRef*>(o);
    char text[1024];
    // A script function shows its name and a native one its address. A bound function shows those
    // of its target, because bind copies these fields.
    if (fn->m_script) {
        const char* name = g_JSEngineTables.scriptName ? g_JSEngineTables.scriptName(fn->m_script) : nullptr;
        std::snprintf(text, sizeof text, "function %s() {}", name ? name : "");
    } else {
        void* native = fn->m_nativeFunction ? reinterpret_cast<void*>(fn->m_nativeFunction)
                                            : fn->m_nativePointerFunction;
        std::snprintf(text, sizeof text, "function %p() {}", native);
    }
    RValue_SetString(&result, text);
}

void JS_Function_Call(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    CScriptRef* fn = SelfFunction(self, "call");
    if (!fn) return;
    KQObjectBase* receiver = Receiver(Arg(args, argc, 0));
    // The first argument is the receiver and the others move down by one: f.call(o, 1, 2) has argc
    // 3 and passes 2 arguments starting at args + 1.
    JS_Call(receiver, receiver, &result, fn, argc > 1 ? argc - 1 : 0, argc > 1 ? args + 1 : nullptr);
}

void JS_Function_Apply(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    CScriptRef* fn = SelfFunction(self, "apply");
    if (!fn) return;
    KQObjectBase* receiver = Receiver(Arg(args, argc, 0));
    const RValue* list = Arg(args, argc, 1);
    const uint32_t k = Kind(list);
    // A missing second argument also arrives here, as Arg turns it into undefined.
    if (k == VALUE_UNDEFINED || k == VALUE_NULL) {
        JS_Call(receiver, receiver, &result, fn, 0, nullptr);
        return;
    }
    if (k != VALUE_OBJECT || !list->pObj) {
        JS_ThrowTypeError("Second argument to Function.prototype.apply is not an object");
        return;
    }
    KQObjectBase* listObj = list->pObj;
    // Reading "length" or an element can run script code that throws. Comparing the serial keeps
    // an exception that was pending before this call from being taken for a new one.
    const uint32_t serial = g_JSThrowSerial;
    auto thrown = [serial] { return g_VMUnwindState.pending && g_JSThrowSerial != serial; };
    RValue lengthValue{}, count{};
    lengthValue.kind = count.kind = VALUE_UNSET;
    JS_GetValue(listObj, &lengthValue, "length");
    if (thrown()) {
        RValue_Free(&lengthValue);
        return;
    }
    // Any kind of "length" counts through the unsigned conversion: an absent one is 0.
    uint32_t n = 0;
    if (Kind(&lengthValue) != VALUE_UNSET) {
        const int status = JS_ToUint32(&count, &lengthValue);
        RValue_Free(&lengthValue);
        if (status == JS_EXCEPTION || thrown()) return;
        if (status == JS_DONE && Kind(&count) == VALUE_REAL) n = uint32_t(count.val);
        RValue_Free(&count);
    }
    RValue* list_args = nullptr;
    if (n > 0) {
        // The product is taken in 64 bits: in 32 bits, 268435456 entries of 16 bytes would already
        // wrap to 0. A list too large to allocate becomes a RangeError.
        list_args = static_cast<RValue*>(MemAlloc(uint64_t(n) * sizeof(RValue), MEM_SITE, true));
        if (!list_args) {
            JS_ThrowRangeError("Function.prototype.apply: too many arguments");
            return;
        }
        // Each entry holds undefined before the first read, so when an element throws, the entries
        // after it have nothing to release.
        for (uint32_t i = 0; i < n; ++i) list_args[i].kind = VALUE_UNDEFINED;
        for (uint32_t i = 0; i < n; ++i) {
            // The largest index has 10 digits, so 11 bytes with the terminator are enough.
            char name[16];
            std::snprintf(name, sizeof name, "%u", i);
            // Unset marks an element that the read did not fill, and the test below turns it into
            // undefined: {length: 3, 0: "a", 2: "b"} passes "a", undefined, "b".
            list_args[i].kind = VALUE_UNSET;
            JS_GetValue(listObj, &list_args[i], name);
            if (Kind(&list_args[i]) == VALUE_UNSET) list_args[i].kind = VALUE_UNDEFINED;
            if (thrown()) {
                // Entries 0 to i are released, including the one just read, which may already hold
                // a value.
                ReleaseArgs(list_args, int(i + 1));
                return;
            }
        }
    }
    JS_Call(receiver, receiver, &result, fn, int(n), list_args);
    ReleaseArgs(list_args, int(n));
}

void JS_Function_Bind(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    CScriptRef* target = SelfFunction(self, "bind");
    if (!target) return;
    const int extra = argc > 1 ? argc - 1 : 0;

    auto* bound = new CScriptRef(0, VALUE_UNSET);
    RValue_SetObject(&result, bound);
    // Brings over the target's "length" and, for a bound target, its "[[BoundArgs]]". Both are
    // read from the copy further down and then replaced.
    KQObjectBase::CopyProperties(bound, target);
    JS_SetupFunctionObject(bound);
    bound->m_script = target->m_script;
    bound->m_nativeFunction = target->m_nativeFunction;
    bound->m_nativePointerFunction = target->m_nativePointerFunction;
    bound->m_construct = target->m_construct;
    RValue_Copy(&bound->m_scope, &target->m_scope);

    const KQObjectBase* innerSelf =
        Kind(&target->m_boundSelf) == VALUE_OBJECT ? target->m_boundSelf.pObj : nullptr;
    // For a target that is already bound, the new this argument is not looked at, and no wrapper
    // object is made for it.
    KQObjectBase* receiver = innerSelf ? target->m_boundSelf.pObj : Receiver(Arg(args, argc, 0));
    RValue_SetObject(&bound->m_boundSelf, receiver);
    GCWriteBarrier(bound, receiver);

    // No flags: the two accessors are neither configurable nor writable.
    constexpr uint32_t kGuarded = 0;
    bound->AddObject("caller", JS_NewAccessorFunctions(ThrowNoMessage, ThrowNoMessage), kGuarded);
    bound->AddObject("arguments", JS_NewAccessorFunctions(ThrowNoMessage, ThrowNoMessage), kGuarded);

    if (RValue* length = bound->GetPropertyRefByName("length"); length && Kind(length) != VALUE_UNSET) {
        RValue number{};
        number.kind = VALUE_UNSET;
        double targetLength = 0;
        if (JS_ToNumber(&number, length, false) == JS_DONE) {
            targetLength = Kind(&number) == VALUE_REAL    ? number.val
                           : Kind(&number) == VALUE_INT32 ? number.v32
                                                          : 0;
        }
        RValue_Free(&number);
        // Arguments already bound no longer count: a target of length 3 bound with one argument
        // gets 2, and with four arguments it gets 0, not -1.
        const double left = targetLength - double(extra);
        const uint32_t flags = length->flags;
        RValue_SetReal(length, left > 0 ? left : 0);
        // Puts back the flags saved before the write, so "length" keeps the attributes copied from
        // the target whatever RValue_SetReal does to them.
        length->flags = flags;
    }

    // The inner arguments (when the target is bound itself) come first.
    RValue boundArgs{};
    boundArgs.kind = VALUE_UNDEFINED;
    JS_CreateArrayObject(&boundArgs, nullptr, nullptr, extra);
    KQObjectBase* store = Kind(&boundArgs) == VALUE_OBJECT ? JS_ArrayElementStore(boundArgs.pObj) : nullptr;
    // Next free index, carried from the inner arguments on to the new ones: f.bind(o, 1).bind(p,
    // 2) stores 1 at index 0 and 2 at index 1.
    uint64_t at = 0;
    if (RValue* inner = bound->GetPropertyRefByName("[[BoundArgs]]");
        innerSelf && inner && Kind(inner) == VALUE_OBJECT) {
        if (KQObjectBase* innerStore = JS_ArrayElementStore(inner->pObj)) {
            for (int32_t i = 0; store && i < innerStore->m_slotCount; ++i)
                JS_ArrayStorePut(store, at++, &innerStore->m_slots[i]);
        }
    }
    for (int i = 0; store && i < extra; ++i) JS_ArrayStorePut(store, at++, &args[i + 1]);
    // Replaces the list copied from the target, so it has to come after the inner arguments have
    // been read from it.
    bound->AddValue("[[BoundArgs]]", &boundArgs, 0);
    RValue_Free(&boundArgs);
}

// Needs g_JSObjectPrototype, which JS_InitGlobals makes before it runs this step.
void JS_InitFunction() {
    auto* proto = new CScriptRef(0, VALUE_UNSET);
    GCContainer_Add(proto);
    // Published before the methods are added below, since they are function objects too.
    g_JSFunctionPrototype = proto;
    JS_SetupFunctionObject(proto);
    proto->SetPrototype(g_JSObjectPrototype);
    proto->SetClassName("[[Function]]");
    proto->m_nativeFunction = NothingToDo;
    proto->AddReal("length", 0, 0);

    constexpr uint32_t kMethodFlags = kJSConfigurable | kJSWritable;
    JS_AddMethod(proto, "toString", JS_Function_ToString, 0, kMethodFlags);
    JS_AddMethod(proto, "apply", JS_Function_Apply, 1, kMethodFlags);
    JS_AddMethod(proto, "call", JS_Function_Call, 1, kMethodFlags);
    JS_AddMethod(proto, "bind", JS_Function_Bind, 1, kMethodFlags);

    JS_AddConstructor("Function", proto, NothingToDo, NothingToConstruct, 0);
}
