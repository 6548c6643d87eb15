#include <utility>

#include "HandStack.h"
#include "VmTestSupport.h"
#include "runtime/JS_Runtime.h"

using ValueFormErrors = VmTest;

TEST_F(ValueFormErrors, ScriptValueFormsRefuseUnsetOperands) {
    // The ReferenceError is thrown through the runtime: its error object carries the text.
    const std::pair<uint32_t, const char*> cases[] = {
        {vm::MakeWord(0x0C, 5, 5, 0x100), "could not find variable before '+' operator"},
        {vm::MakeWord(0x0D, 5, 5, 0x100), "could not find variable before '-'"},
        {vm::MakeWord(0x0F, 5, 5, 0x100), "could not find variable before '|'"},
    };
    for (const auto& [word, text] : cases) {
        HandStack s;
        s.PushValue(Value(VALUE_UNSET));
        s.PushValue(Real(1));
        JS_ExceptionPending = false;
        // No script frame has a handler: the exception is reported (suppressed here, so the
        // handler returns and its stack can be looked at).
        ErrorSuppressionScope quiet;
        PendingErrorFlag = false;
        uint8_t* sp = VMHandlerTable[vm::WordOpcode(word) & 0x1F](word, s.sp, nullptr, &s.context);
        EXPECT_EQ(sp, s.sp + 16);
        EXPECT_TRUE(JS_ExceptionPending);
        EXPECT_TRUE(PendingErrorFlag);
        EXPECT_EQ(MemberText(g_VMUnwindState.exception, "message"), text);
    }
    JS_ExceptionPending = false;
    RValue_FreeAndUndefine(&g_VMUnwindState.exception);
}
