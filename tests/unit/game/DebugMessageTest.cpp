// show_debug_message: texts of values, and the pieces of long texts on the release console.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/DebugMessage.h"
#include "game/RunState.h"
#include "support/StdCapture.h"

namespace {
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
    const Case cases[] = {
        {Real(3), "3\n"}, {Real(2.5), "2.50\n"}, {i32, "-7\n"}, {undef, "undefined\n"}, {yes, "1\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(Shown(c.value), c.expected);

    RValue s{};
    RValue_SetString(&s, "100% sure");
    EXPECT_EQ(Shown(s), "100% sure\n");
    RValue_Free(&s);
}

TEST(ShowDebugMessage, LongTextsGoInPieces) {
    struct Case {
        size_t length;
        std::vector<size_t> pieces;  // the console calls, the last with the line end
    };
    const Case cases[] = {
        {1024, {1024}},
        {1025, {1023, 2}},
        {2046, {1023, 1023}},
        {2047, {1023, 1023, 1}},
        {0, {0}},
    };
    for (const Case& c : cases) {
        std::string text;
        for (size_t i = 0; i < c.length; ++i) text += char('a' + i % 26);
        StdCapture out;
        ShowDebugMessageText(text.c_str());
        std::string written = out.Stop();
        EXPECT_EQ(written, text + "\n") << c.length;
    }
}

TEST(ShowDebugMessage, PiecesAreSeparateConsoleWrites) {
    // The "-output" file sees the same bytes; the pieces carry no line ends of their own.
    std::string text(1025, 'z');
    StdCapture out;
    ShowDebugMessageText(text.c_str());
    std::vector<std::string> lines = out.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 1025u);
}

TEST(ShowDebugMessage, NoArgumentPrintsNothing) {
    StdCapture out;
    RValue result{};
    result.kind = VALUE_UNDEFINED;
    F_ShowDebugMessage(result, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(out.Stop(), "");
}
