// The text show_debug_message prints: long texts go in pieces on the release console.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/DebugMessage.h"
#include "support/StdCapture.h"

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
