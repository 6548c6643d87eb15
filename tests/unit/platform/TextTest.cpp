/*
 * Drives the platform text helpers with fixed inputs and compares both the returned counts and the
 * bytes left in the buffer. The Base64 cases go through two local helpers that size and prefill
 * the output, while the capacity cases call the decoder directly on a small array of '#' so that
 * an overrun shows. The hash conversion reads a process-wide format flag, so those tests set it
 * before calling. The builder tests follow length and capacity across growth, appending and
 * release, and each frees its buffer before it ends.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/Text.h"
#include "platform/TextBuilder.h"

namespace {

// The room is four characters for each started group of three bytes plus a terminator: 4 bytes
// give 4 * 2 + 1 = 9. The nonzero fill means a zero found by strlen was written by the encoder, so
// a short or misplaced ending changes the length.
std::string Encode(const std::string& bytes) {
    std::vector<char> out(4 * ((bytes.size() + 2) / 3) + 1, '\x7F');
    Base64Encode(bytes.data(), bytes.size(), out.data());
    EXPECT_EQ(std::strlen(out.data()) + 1, out.size()) << "writes exactly the documented room";
    return out.data();
}

// Eight spare bytes keep capacity from limiting the result. No terminator is requested, so the
// returned count alone sets the length and decoded zero bytes survive.
std::string Decode(const char* text) {
    std::vector<char> out(size_t(Base64DecodedLength(text)) + 8, '\x7F');
    int64_t n = Base64Decode(text, int64_t(out.size()), out.data(), false);
    return std::string(out.data(), size_t(n));
}

}  // namespace

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
    struct Case {
        const char* bytes;
        const char* text;
    } cases[] = {
        {"", ""},      {"M", "TQ=="},          {"Ma", "TWE="},       {"Man", "TWFu"},
        {"f", "Zg=="}, {"foobar", "Zm9vYmFy"}, {"\xFB\xFF", "+/8="}, {"\xFF\xFF\xFF", "////"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Encode(c.bytes), c.text) << c.bytes;
        EXPECT_EQ(Decode(c.text), c.bytes) << c.text;
        EXPECT_EQ(Base64DecodedLength(c.text), int64_t(std::strlen(c.bytes))) << c.text;
    }
}

TEST(Base64, RoundTripsEveryByteValue) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += char(i);
    // These sizes leave remainders 2, 0 and 1 when divided by three, covering one pad character,
    // none and two. The byte values start at zero, so the comparison must go by count.
    for (size_t n : {size_t(254), size_t(255), size_t(256)}) {
        std::string part = bytes.substr(0, n);
        std::string text = Encode(part);
        EXPECT_EQ(Decode(text.c_str()), part) << n;
    }
}

// The length function must stop where the decoder stops, or a caller sizing its buffer from it
// would be wrong. In "TW Fu" the two characters before the space yield one byte; in "TWFuT" the
// lone fifth character yields none.
TEST(Base64, DecodingStopsAtALineBreakOrAnyCharacterOutsideTheAlphabet) {
    struct Case {
        const char* text;
        const char* bytes;
    } cases[] = {
        {"TWFu\nTWFu", "Man"}, {"TWFu\r\n", "Man"}, {"TW Fu", "M"},
        {"TWE=TWE=", "Ma"},    {"TWFuTQ", "ManM"},  // a final group of k characters gives k - 1 bytes
        {"TWFuT", "Man"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Decode(c.text), c.bytes) << c.text;
        EXPECT_EQ(Base64DecodedLength(c.text), int64_t(std::strlen(c.bytes))) << c.text;
    }
}

TEST(Base64, DecodedLengthOfTheDocumentedShapes) {
    EXPECT_EQ(Base64DecodedLength("AAAABBBB"), 6);
    EXPECT_EQ(Base64DecodedLength("AAA="), 2);
    EXPECT_EQ(Base64DecodedLength("AA=="), 1);
    EXPECT_EQ(Base64DecodedLength(""), 0);
    EXPECT_EQ(Base64DecodedLength(nullptr), 0);
}

TEST(Base64, DecodeKeepsWithinItsCapacity) {
    char out[8];
    std::memset(out, '#', sizeof out);
    // Capacity cuts inside the second group: three bytes of "Man", then one "M". The fifth byte
    // must still be '#'.
    EXPECT_EQ(Base64Decode("TWFuTWFu", 4, out, false), 4);
    EXPECT_EQ(std::string(out, 5), "ManM#");

    std::memset(out, '#', sizeof out);
    EXPECT_EQ(Base64Decode("TWFu", 3, out, true), 2);  // room for two bytes and the terminator
    // The explicit length of 4 keeps the embedded zero in the comparison; a plain literal would
    // end at "Ma".
    EXPECT_EQ(std::string(out, 4), std::string("Ma\0#", 4));

    std::memset(out, '#', sizeof out);
    EXPECT_EQ(Base64Decode("TWFu", 0, out, true), 0);  // no room even for a terminator
    EXPECT_EQ(out[0], '#');
    EXPECT_EQ(Base64Decode("TWFu", 1, out, true), 0);
    EXPECT_EQ(out[0], '\0');
}

TEST(HashNewlines, OlderGamesTurnHashesIntoLineBreaks) {
    Console_Settings().newerFormat = false;
    struct Case {
        const char* in;
        const char* out;
        int count;
    } cases[] = {
        {"a#b", "a\nb", 3},
        {"a\\#b", "a#b", 3},
        {"\\\\#", "\\#", 2},
        {"##", "\n\n", 2},
        {"\xC3\xA9#\xE2\x82\xAC", "\xC3\xA9\n\xE2\x82\xAC", 3},  // counts code points, not bytes
        {"", "", 0},
        {"back\\slash", "back\\slash", 10},
    };
    for (const Case& c : cases) {
        // Conversion happens in place, so each case gets a writable copy. The string's own size
        // does not follow the shortening, hence the comparison up to the terminator.
        std::string text = c.in;
        EXPECT_EQ(ProcessHashNewlines(text.data()), c.count) << c.in;
        EXPECT_STREQ(text.c_str(), c.out) << c.in;
    }
    EXPECT_EQ(ProcessHashNewlines(nullptr), 0);
}

TEST(HashNewlines, NewerGamesOnlyCount) {
    Console_Settings().newerFormat = true;
    std::string text = "a#\\#\xC3\xA9";
    // Five code points: a, #, the backslash, # and the two-byte é. Nothing is converted, so the
    // escape counts as two.
    EXPECT_EQ(ProcessHashNewlines(text.data()), 5);
    EXPECT_EQ(text, "a#\\#\xC3\xA9");
    Console_Settings().newerFormat = false;
}

TEST(WideToNarrow, KeepsTheLowByteOfEveryUnit) {
    // U+0141 loses its high byte and becomes 0x41, the letter A. The result is an allocation the
    // caller releases with MemFree.
    char* text = WideToNarrowCopy(u"Hi\u0141\u00E9");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "Hi\x41\xE9");
    MemFree(text);
    EXPECT_EQ(WideToNarrowCopy(nullptr), nullptr);
}

TEST(TextBuilder, GrowsByHalfAgain) {
    TextBuilder b;
    ASSERT_TRUE(b.Grow(10));
    EXPECT_EQ(b.capacity, 15u);
    EXPECT_STREQ(b.text, "");
    // Growth does not depend on need here: 15 would already hold one more byte, yet capacity goes
    // to 15 * 1.5 = 22, rounded down. Grow leaves the length at zero.
    ASSERT_TRUE(b.Grow(1));
    EXPECT_EQ(b.capacity, 22u);
    ASSERT_TRUE(b.Grow(100));  // half again is not enough: 1.5 x (length + n)
    EXPECT_EQ(b.capacity, 150u);
    b.FreeCrt();
    EXPECT_EQ(b.text, nullptr);
    EXPECT_EQ(b.capacity, 0u);
    EXPECT_EQ(b.length, 0u);
}

TEST(TextBuilder, AppendsALongExpansionWhole) {
    TextBuilder b;
    std::string big(10000, 'x');
    // A different last character exposes a result that lost its tail.
    big[9999] = 'y';
    char* text = b.AppendFormat("%s", big.c_str());
    EXPECT_EQ(text, b.text);
    EXPECT_EQ(b.length, 10000u);
    EXPECT_GT(b.capacity, b.length);
    EXPECT_EQ(std::string(b.text), big);
    b.FreeCrt();
}

TEST(TextBuilder, AppendsAccumulate) {
    TextBuilder b;
    std::string expected;
    for (int i = 0; i < 500; ++i) {
        b.AppendFormat("%d:%s,", i, i % 2 ? "odd" : "even");
        expected += std::to_string(i) + ":" + (i % 2 ? "odd" : "even") + ",";
    }
    EXPECT_EQ(b.length, expected.size());
    EXPECT_EQ(std::string(b.text), expected);
    // An empty expansion must leave the length alone.
    b.AppendFormat("%s", "");
    EXPECT_EQ(b.length, expected.size());
    b.FreeCrt();
    b.AppendFormat("again %d", 1);  // usable after FreeCrt
    EXPECT_STREQ(b.text, "again 1");
    b.FreeCrt();
}
