// The JSON tests' fixture: the data structures' world with the standard script objects made anew
// for each test, every script error caught, and the thrown value let go of after each test.
#pragma once

#include "ds/DsTestSupport.h"
#include "ds/JsonTestValues.h"
#include "runtime/JS_Builtins.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_Runtime.h"
#include "vm/VM_Errors.h"

namespace json_test {

class JsonWorld : public DsTest {
protected:
    void SetUp() override {
        DsTest::SetUp();
        InstallGlobalsSetup();
        JS_ResetGlobals();
        JS_InitGlobals();
        g_JSVMHooks.selectHandler = SelectsHandler;
    }
    void TearDown() override {
        ClearThrown();
        g_JSVMHooks.selectHandler = nullptr;
        DsTest::TearDown();
    }
    // What the standard objects are made with, set before they are made.
    virtual void InstallGlobalsSetup() {}
    static void ClearThrown() {
        RValue_Free(&g_VMUnwindState.exception);
        g_VMUnwindState = VMUnwindState{};
        g_VMUnwindState.exception.kind = VALUE_UNDEFINED;
        JS_ExceptionPending = false;
    }
};

}  // namespace json_test
