// The UTF-8 walking rules: lengths from the lead byte, decode and encode tables, comparisons,
// searches, and texts cut short by their terminator.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/Utf8.h"

namespace {

TEST(Utf8, LengthCountsCharactersByTheirLeadBytes) {
    const struct {
        const char* text;
        int length;
    } cases[] = {
        {"", 0}, {"h\xC3\xA9llo", 5}, {"\xF0\x9F\x98\x80", 1}, {"a\xE2\x82\xAC" "b", 3},
        // Cut short by the terminator: the character ends at the zero.
        {"a\xE2\x82", 2}, {"\xF0", 1}, {"\xC3", 1},
        // ASCII runs between longer characters; a stray continuation byte leads a pair.
        {"abc\xC3\xA9xyz\x7F", 8}, {"\x80\x80" "a", 2}, {"item 12345 = 37035", 18},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8_Length(c.text), c.length) << c.text;
}

TEST(Utf8, DecodeAndEncodeFollowTheTables) {
    const struct {
        const char* bytes;
        uint32_t codePoint;
    } cases[] = {
        {"\x7F", 0x7F}, {"\xC3\xA9", 0xE9}, {"\xE2\x82\xAC", 0x20AC}, {"\xF0\x9F\x98\x80", 0x1F600},
    };
    for (const auto& c : cases) {
        const char* cursor = c.bytes;
        EXPECT_EQ(Utf8_DecodeChar(&cursor), c.codePoint);
        EXPECT_EQ(cursor, c.bytes + std::strlen(c.bytes));
        char out[8] = {};
        char* w = out;
        Utf8_EncodeChar(&w, c.codePoint);
        EXPECT_EQ(std::string(out, size_t(w - out)), std::string(c.bytes));
        EXPECT_EQ(Utf8_EncodedLength(c.codePoint), int(std::strlen(c.bytes)));
    }
}

TEST(Utf8, ACutCharacterNeverReadsPastTheTerminator) {
    // Each text sits at the end of its own allocation, so a read past the zero is caught by the
    // sanitizers.
    for (const char* bytes : {"\xF0\x9F", "\xE2", "\xC3", "\xF0\x9F\x98"}) {
        const size_t n = std::strlen(bytes) + 1;
        char* exact = new char[n];
        std::memcpy(exact, bytes, n);
        const char* cursor = exact;
        Utf8_DecodeChar(&cursor);
        EXPECT_EQ(*cursor, 0);
        EXPECT_EQ(Utf8_Length(exact), 1);
        EXPECT_EQ(Utf8_CompareN(exact, exact, 5), 0);
        delete[] exact;
    }
}

TEST(Utf8, Comparisons) {
    EXPECT_EQ(Utf8_CompareN("abc", "abd", 2), 0);
    EXPECT_EQ(Utf8_CompareN("abc", "abd", 3), 'c' - 'd');
    EXPECT_EQ(Utf8_CompareN("ab", "abc", 3), -'c');
    EXPECT_EQ(Utf8_CompareN("x", "y", 0), 0);
    EXPECT_EQ(Utf8_CompareNoCase("Hello", "hELLO"), 0);
    EXPECT_NE(Utf8_CompareNoCase("\xC3\xA9", "\xC3\x89"), 0);  // no folding above ASCII
    EXPECT_GT(Utf8_CompareNoCase("abc", "ABD"), 0);            // 'c' - 'D', unfolded
}

TEST(Utf8, Searches) {
    const char* text = "a\xC3\xA9" "b";
    EXPECT_EQ(Utf8_Find(text, "b"), text + 3);
    const char* abc = "abc";
    EXPECT_EQ(Utf8_Find(abc, ""), abc);
    EXPECT_EQ(Utf8_Find("", "a"), nullptr);
    const char* path = "dir/sub\\name.txt";
    EXPECT_EQ(Utf8_FindLastOfEither(path, '/', '\\'), path + 7);
    EXPECT_EQ(Utf8_FindLastOfEither("name", '/', '\\'), nullptr);
    const char* accented = "\xC3\xA9/x";
    EXPECT_EQ(Utf8_FindLastOfEither(accented, '/', '\\'), accented + 2);
}

}  // namespace
