// show_debug_message as scripts call it: the texts of values, and nothing without an argument.
#include <gtest/gtest.h>

#include <string>

#include "builtins/Builtins.h"
#include "runtime/RValue.h"
#include "support/StdCapture.h"

namespace {
// Calls F_ShowDebugMessage directly with hand-built values and compares the text it prints,
// newline included. Capturing starts before the call and ends with Stop, and the result must still
// be undefined afterwards.
std::string Shown(const RValue& value) {
    StdCapture out;
    RValue result{};
    result.kind = VALUE_UNDEFINED;
    RValue arg = value;
    F_ShowDebugMessage(result, nullptr, nullptr, 1, &arg);
    EXPECT_EQ(result.kind, uint32_t(VALUE_UNDEFINED));
    return out.Stop();
}

RValue Real(double d) {
    RValue v{};
    v.val = d;
    v.kind = VALUE_REAL;
    return v;
}
}  // namespace

TEST(ShowDebugMessage, ValuesAsText) {
    RValue i32{};
    i32.v32 = -7;
    i32.kind = VALUE_INT32;
    RValue undef{};
    undef.kind = VALUE_UNDEFINED;
    RValue yes{};
    yes.v64 = 1;
    yes.kind = VALUE_BOOL;
    struct Case {
        RValue value;
        const char* expected;
    };
    // A whole real prints without decimals and a fractional one with two, so 3 stays 3 and 2.5
    // becomes 2.50. A bool prints as its number.
    const Case cases[] = {
        {Real(3), "3\n"}, {Real(2.5), "2.50\n"}, {i32, "-7\n"}, {undef, "undefined\n"}, {yes, "1\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(Shown(c.value), c.expected);

    RValue s{};
    // The percent sign must come out as it is, which shows that the text isn't taken as a printf
    // format.
    RValue_SetString(&s, "100% sure");
    EXPECT_EQ(Shown(s), "100% sure\n");
    RValue_Free(&s);
}

TEST(ShowDebugMessage, NoArgumentPrintsNothing) {
    StdCapture out;
    RValue result{};
    result.kind = VALUE_UNDEFINED;
    F_ShowDebugMessage(result, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(out.Stop(), "");
}
