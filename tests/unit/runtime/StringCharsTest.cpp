// Character ranges of string records (String_CharRange), their lengths and the ASCII test, against
// a plain walk of the text one UTF-8 character at a time: ASCII texts short and long, multi-byte
// characters before, inside and after the range, a zero byte within the record, ranges past the
// end, reads that follow one another in the same record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Utf8.h"
#include "runtime/StringChars.h"

namespace {

// The range as a walk from the start finds it: characters stop at the first zero byte.
std::string Walked(const std::string& record, int32_t p, int32_t n) {
    const char* text = record.c_str();
    const char* at = text;
    for (int32_t k = (p > 1 ? p : 1) - 1; k > 0 && *at; --k) at += Utf8_CharLength(at);
    if (!*at || n <= 0) return "<none>";
    const char* end = at;
    for (int32_t k = 0; k < n && *end; ++k) end += Utf8_CharLength(end);
    return std::string(at, size_t(end - at));
}

std::string Ranged(RefString* s, int32_t p, int32_t n) {
    const StringCharRange r = String_CharRange(s, s->m_pText, p, n);
    return r.start ? std::string(r.start, size_t(r.bytes)) : "<none>";
}

TEST(StringCharsTest, RangesOfRecordsAreTheWalkedCharacters) {
    const std::string ascii70 = std::string(40, 'a') + std::string(30, 'b');
    const std::vector<std::string> texts = {
        "",
        "x",
        "hello, world",
        ascii70,
        "h\xC3\xA9llo",
        std::string(20, 'a') + "\xE2\x82\xAC" + std::string(50, 'c'),
        std::string(61, 'd') + "\xF0\x9F\x98\x80" + "end",
        std::string("ab\0cd", 5),              // a zero byte inside the record
        std::string(12, 'e') + std::string(1, '\0') + "tail",
    };
    const std::vector<int32_t> positions = {-2, 0, 1, 2, 3, 8, 9, 20, 21, 22, 60, 62, 63, 64, 65, 70, 71, 90};
    const std::vector<int32_t> counts = {-1, 0, 1, 2, 7, 8, 9, 40, 64, 1000};
    for (const std::string& text : texts) {
        RefString* s = RefString_CreateLen(text.data(), int32_t(text.size()));
        ASSERT_NE(s, nullptr);
        for (int32_t p : positions)
            for (int32_t n : counts)
                EXPECT_EQ(Ranged(s, p, n), Walked(text, p, n)) << "text of " << text.size() << " bytes, p " << p
                                                               << ", n " << n;
        RefString_Release(s);
    }
}

// Long texts read as scripts read them, one record after another and back: forwards a character
// at a time, backwards, in jumps, in ranges reaching past the end, and alternating with a second
// record. Every read is the walked range, whatever was remembered from the reads before it.
TEST(StringCharsTest, RepeatedReadsOfLongRecordsAreTheWalkedCharacters) {
    const std::string euro = "\xE2\x82\xAC";
    const std::vector<std::string> texts = {
        std::string(300, 'a'),
        std::string(150, 'b') + euro + std::string(149, 'c'),
        std::string(70, 'd') + "\xC3\xA9" + std::string(200, 'e') + "\xF0\x9F\x98\x80",
        std::string(200, 'f') + std::string(1, '\0') + std::string(99, 'g'),  // a zero byte far in
        [&] {
            std::string mixed;
            for (int k = 0; k < 60; ++k) mixed += k % 3 ? "xy" : euro;
            return mixed;
        }(),
    };
    std::vector<std::pair<int32_t, int32_t>> reads;  // (position, count)
    for (int32_t p = 1; p <= 310; ++p) reads.push_back({p, 1});
    for (int32_t p = 310; p >= 1; p -= 7) reads.push_back({p, 1});
    for (int32_t p = 1; p <= 310; p += 37) reads.push_back({p, p % 2 ? 5 : 1000});
    for (int32_t p : {140, 40, 299, 3, 151, 152, 201, 202, 75}) reads.push_back({p, 3});
    RefString* other = RefString_CreateLen(texts[2].data(), int32_t(texts[2].size()));
    for (const std::string& text : texts) {
        RefString* s = RefString_CreateLen(text.data(), int32_t(text.size()));
        ASSERT_NE(s, nullptr);
        for (size_t k = 0; k < reads.size(); ++k) {
            const auto [p, n] = reads[k];
            EXPECT_EQ(Ranged(s, p, n), Walked(text, p, n)) << "text of " << text.size() << " bytes, p " << p << ", n " << n;
            if (k % 5 == 4) {
                EXPECT_EQ(Ranged(other, p + 40, n), Walked(texts[2], p + 40, n)) << "second record, p " << p + 40;
            }
        }
        RefString_Release(s);
    }
    RefString_Release(other);
}

// The length of a record's text is its characters to the first zero byte, wherever a multi-byte
// character or a zero byte lies relative to the eight-byte words counted.
TEST(StringCharsTest, LengthOfRecordsIsTheWalkedCount) {
    for (int32_t size : {0, 1, 3, 7, 8, 9, 15, 16, 17, 20, 31}) {
        for (int32_t at = -1; at < size; ++at) {
            for (const std::string& odd : {std::string("\xC3\xA9"), std::string(1, '\0')}) {
                std::string text(size_t(size), 'q');
                if (at >= 0) text.replace(size_t(at), 1, odd);
                RefString* s = RefString_CreateLen(text.data(), int32_t(text.size()));
                ASSERT_NE(s, nullptr);
                EXPECT_EQ(String_LengthOf(s), Utf8_Length(text.c_str())) << size << " bytes, odd byte at " << at;
                RefString_Release(s);
            }
        }
    }
}

TEST(StringCharsTest, PlainAsciiIsEveryByteFrom1To127) {
    struct Case {
        std::string text;
        bool ascii;
    };
    const std::vector<Case> cases = {
        {"", true},
        {"abc", true},
        {std::string(8, 'z'), true},
        {std::string(13, 'z'), true},
        {std::string(12, 'z') + "\x7F", true},
        {std::string(12, 'z') + "\x80", false},  // in the last, overlapping word
        {"\xC3\xA9" + std::string(20, 'a'), false},
        {std::string("abc\0def", 7), false},
        {std::string(9, 'a') + std::string(1, '\0') + "bc", false},
    };
    for (const Case& c : cases) {
        RefString* s = RefString_CreateLen(c.text.data(), int32_t(c.text.size()));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(String_IsPlainAscii(s), c.ascii) << c.text.size() << " bytes";
        RefString_Release(s);
    }
}

}  // namespace
