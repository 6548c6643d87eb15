/*
 * Checks how script errors are built, thrown and turned into text. A throw ends in one of two
 * places, as the callbacks in g_JSVMHooks decide: if selectHandler accepts, the exception stays in
 * g_VMUnwindState for the test to inspect; with no handler, a report is added to Raised(). The
 * last two tests bypass the throw and call the native toString and the constructors directly.
 */
#include "JSRuntimeSupport.h"
#include "platform/MemoryManager.h"
#include "runtime/PropertyMap.h"

using namespace jsrt;

namespace {
// Returns a new MemAlloc block on each call instead of a pointer to the literal. sizeof text
// counts the terminating null, so the copy is a complete C string.
char* FakeCallStack() {
    const char text[] = "txl_Script_test:3\n";
    char* p = static_cast<char*>(MemAlloc(sizeof text, MEM_SITE, false));
    std::memcpy(p, text, sizeof text);
    return p;
}
int g_selectCalls = 0;
bool SelectsHandler(VMUnwindState* state) {
    ++g_selectCalls;
    state->pending = true;
    return true;
}
}  // namespace

TEST_F(RuntimeFixture, GlobalObjectHoldsTheErrorTypesAndJSON) {
    for (const char* name : {"Error", "EvalError", "RangeError", "ReferenceError", "SyntaxError", "TypeError", "URIError", "JSON"}) {
        RValue* cell = g_JSGlobalObject->GetPropertyRefByName(name);
        ASSERT_NE(cell, nullptr) << name;
        EXPECT_EQ(cell->kind, uint32_t(VALUE_OBJECT)) << name;
        EXPECT_EQ(cell->flags & kJSEnumerable, 0u) << name;
    }
    EXPECT_EQ(g_JSTypeErrorPrototype->m_prototype, g_JSErrorPrototype);
    EXPECT_EQ(g_JSErrorPrototype->m_prototype, g_JSObjectPrototype);
    EXPECT_STREQ(g_JSErrorPrototype->ClassName(), "[[Error]]");
}

TEST_F(RuntimeFixture, CaughtTypeErrorCarriesNameMessageAndCallstack) {
    g_JSVMHooks.callStackText = FakeCallStack;
    g_JSVMHooks.selectHandler = SelectsHandler;
    // The counter outlives a test, so without this reset a repeated run would count 2 instead of
    // 1.
    g_selectCalls = 0;
    JS_ThrowTypeError("bad thing");
    EXPECT_EQ(g_selectCalls, 1);
    EXPECT_TRUE(JS_ExceptionPending);
    EXPECT_TRUE(g_VMUnwindState.pending);
    EXPECT_TRUE(Raised().empty());
    KQObjectBase* err = g_VMUnwindState.exception.pObj;
    ASSERT_NE(err, nullptr);
    EXPECT_STREQ(err->ClassName(), "Error");
    EXPECT_EQ(err->m_prototype, g_JSTypeErrorPrototype);
    EXPECT_EQ(PropText(err, "name"), "TypeError");
    EXPECT_EQ(PropText(err, "message"), "bad thing");
    EXPECT_EQ(PropText(err, "callstack"), "txl_Script_test:3\n");
    EXPECT_EQ(PropText(err, "toString") != "", true);
    RValue text = Unset(), ev = Obj(err);
    EXPECT_EQ(JS_ToString(&text, &ev), JS_DONE);
    EXPECT_EQ(Text(text), "TypeError: bad thing");
    // Internal slot 0 links back through "constructor".
    RValue* slot0 = JS_FindInternal(err, 0);
    ASSERT_NE(slot0, nullptr);
    ASSERT_EQ(slot0->kind, uint32_t(VALUE_OBJECT));
    EXPECT_EQ(slot0->pObj->GetPropertyRefByName("constructor")->pObj, err);
    RValue_Free(&text);
}

TEST_F(RuntimeFixture, UncaughtErrorsAreReported) {
    g_JSVMHooks.callStackText = FakeCallStack;
    JS_ThrowTypeError("oops");
    ASSERT_EQ(Raised().size(), 1u);
    // The report is the prefix, the error's text, a newline, the call stack and one more newline.
    // The fake stack ends in a newline of its own, hence two at the end.
    EXPECT_EQ(Raised()[0], "Unable to find a handler for exception TypeError: oops\ntxl_Script_test:3\n\n");
    EXPECT_FALSE(g_VMUnwindState.pending);

    // A number has no "callstack" property to print, so the report says NO CALLSTACK although the
    // hook is still set.
    RValue n = Real(42);
    JS_Throw(&n);
    ASSERT_EQ(Raised().size(), 2u);
    EXPECT_EQ(Raised()[1], "Unable to find a handler for exception 42\nNO CALLSTACK\n");

    // Thrown text has to reach the report as plain data: used as a format string, its %s and %d
    // would be expanded.
    RValue pct = Str("100%s %d");
    JS_Throw(&pct);
    EXPECT_EQ(Raised()[2], "Unable to find a handler for exception 100%s %d\nNO CALLSTACK\n");
    RValue_Free(&pct);
}

TEST_F(RuntimeFixture, TypeErrorWithTheRuntimeOffIsARuntimeError) {
    // With the mode off, a type error is raised as its bare message and leaves no exception
    // pending, while a range error is still thrown.
    g_RuntimeJSMode = false;
    JS_ThrowTypeError("plain");
    ASSERT_EQ(Raised().size(), 1u);
    EXPECT_EQ(Raised()[0], "plain");
    EXPECT_FALSE(JS_ExceptionPending);
    JS_ThrowRangeError("still thrown");
    EXPECT_TRUE(JS_ExceptionPending);
    g_RuntimeJSMode = true;
}

TEST_F(RuntimeFixture, ErrorToStringVariants) {
    RValue msg = Str("x"), e = Undef();
    JS_NewErrorObject("TypeError", g_JSTypeErrorPrototype, &e, 1, &msg);
    RValue r = Undef();
    JS_Error_ToString(r, JS_AsInstance(e.pObj), nullptr, 0, nullptr);
    EXPECT_EQ(Text(r), "TypeError: x");
    // An empty part drops the separator too: name "TypeError" with message "" gives "TypeError",
    // and name "" with message "x" gives "x".
    RValue empty = Str("");
    e.pObj->AddValue("message", &empty, 0);
    JS_Error_ToString(r, JS_AsInstance(e.pObj), nullptr, 0, nullptr);
    EXPECT_EQ(Text(r), "TypeError");
    e.pObj->AddValue("message", &msg, 0);
    e.pObj->AddValue("name", &empty, 0);
    JS_Error_ToString(r, JS_AsInstance(e.pObj), nullptr, 0, nullptr);
    EXPECT_EQ(Text(r), "x");
    // The prototype itself is not an error object.
    JS_Error_ToString(r, JS_AsInstance(g_JSErrorPrototype), nullptr, 0, nullptr);
    EXPECT_EQ(Thrown(), "TypeError: NoMessage");
    RValue_Free(&msg);
    RValue_Free(&empty);
    RValue_Free(&r);
}

TEST_F(RuntimeFixture, ErrorConstructorsCallAndConstruct) {
    RValue* ctor = g_JSGlobalObject->GetPropertyRefByName("RangeError");
    ASSERT_NE(ctor, nullptr);
    auto* fn = static_cast<CScriptRef*>(ctor->pObj);
    RValue arg = Str("too far"), made = Undef();
    reinterpret_cast<JSConstructHook>(fn->m_construct)(&made, fn, nullptr, 1, &arg);
    EXPECT_EQ(PropText(made.pObj, "name"), "RangeError");
    EXPECT_EQ(PropText(made.pObj, "message"), "too far");
    RValue called = Undef();
    // Called as a plain function with no arguments, it still makes an error object, whose message
    // is the empty text and not "undefined".
    fn->m_nativeFunction(called, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(PropText(called.pObj, "message"), "");
    RValue_Free(&arg);
}
