// Buffer-backed file handles over the file areas of a game laid out in a temporary directory.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FileAreasFixture.h"
#include "ds/Buffer.h"
#include "platform/Files.h"
#include "services/FileHandle.h"
#include "support/CommaLocale.h"
#include "support/LineConsole.h"

namespace {

// Each test runs with the game and save areas installed over the base fixture's temporary
// directory.
class FileHandleTest : public FileAreasTest {
protected:
    void SetUp() override {
        FileAreasTest::SetUp();
        // Tests put files straight into the save area before any handle is opened, so the
        // directory must already exist. Names are appended to saveRoot without a slash, so it has
        // to end in one, unlike game.
        mkdir(saveRoot.c_str(), 0777);
        FileAreas_Install();
    }
    void TearDown() override {
        // Undoes SetUp in reverse order: the areas are uninstalled while the base fixture's
        // directories still exist.
        FileArea_Install(nullptr);
        FileAreasTest::TearDown();
    }
    // Asks for the end before each read, because a read at the end answers 0xFF, which looks the
    // same as a stored 0xFF byte.
    static std::string Rest(FileHandle* h) {
        std::string out;
        while (!FileHandleAtEnd(h)) out.push_back(char(FileHandleGetByte(h)));
        return out;
    }
};

TEST_F(FileHandleTest, TextModeSkipsTheByteOrderMarkAndBinaryModeReadsIt) {
    Put(game + "/bom.txt", "\xEF\xBB\xBFhi");
    Put(game + "/mark.txt", "\xEF\xBB\xBF");
    struct Case {
        const char* name;
        const char* mode;
        int32_t position;
        const char* rest;
    };
    // bom.txt holds five bytes. Text mode starts at 3 and leaves "hi", while binary mode starts at
    // 0 and leaves all five. Positions count from the start of the file, not from the end of the
    // mark, and a file that is nothing but a mark is at its end at once.
    for (const Case& c : {Case{"bom.txt", "rt", 3, "hi"}, Case{"bom.txt", "rb", 0, "\xEF\xBB\xBFhi"},
                          Case{"mark.txt", "rt", 3, ""}}) {
        FileHandle* h = OpenFileHandle(c.name, c.mode);
        ASSERT_NE(h, nullptr) << c.name << c.mode;
        EXPECT_EQ(FileHandleTell(h), c.position) << c.name << c.mode;
        EXPECT_EQ(Rest(h), c.rest) << c.name << c.mode;
        CloseFileHandle(h);
    }
    EXPECT_EQ(OpenFileHandle("missing.txt", "rt"), nullptr);
}

TEST_F(FileHandleTest, WriteTextTurnsLoneLineFeedsIntoCarriageReturnLineFeed) {
    struct Case {
        const char* text;
        const char* stored;
        int32_t count;
    };
    // The count is of bytes stored, not of characters passed: "a\nb" is three characters and gives
    // 4. A line feed that already follows a carriage return is left alone, and one at the very
    // start, with nothing before it, still gets its carriage return.
    for (const Case& c : {Case{"a\nb", "a\r\nb", 4}, Case{"a\r\nb", "a\r\nb", 4}, Case{"\nx", "\r\nx", 3},
                          Case{"a\n\n", "a\r\n\r\n", 5}, Case{"", "", 0}}) {
        // Mode "w" starts empty, so the cases can share one name without seeing each other's
        // bytes.
        FileHandle* h = OpenFileHandle("t.txt", "w");
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(FileHandleWriteText(h, c.text), c.count) << c.text;
        EXPECT_TRUE(CloseFileHandle(h));
        EXPECT_EQ(Contents(saveRoot + "t.txt"), c.stored) << c.text;
    }
}

// The position may run past the length: after two reads of one byte it is 2. The end and line-end
// tests must therefore hold beyond the end too, not just exactly at it.
TEST_F(FileHandleTest, GetByteAtTheEndAnswersFFAndMovesOnePast) {
    FileHandle* h = OpenFileHandleOnBytes("a", 1, false);
    EXPECT_EQ(FileHandleGetByte(h), 'a');
    EXPECT_TRUE(FileHandleAtEnd(h));
    EXPECT_EQ(FileHandleGetByte(h), 0xFF);
    EXPECT_EQ(FileHandleTell(h), 2);
    EXPECT_TRUE(FileHandleAtEnd(h));
    EXPECT_TRUE(FileHandleAtLineEnd(h));
    CloseFileHandle(h);
}

TEST_F(FileHandleTest, ModesDecideWhatIsReadAndWhatIsSaved) {
    struct Case {
        const char* mode;
        const char* before;  // in the save area; null for no file
        int32_t readTo;      // bytes read first
        const char* write;   // written then; null for nothing
        const char* after;
    };
    // In "rw" the saved length depends on whether anything was written. Reading 3 bytes and
    // writing "x" puts the highest written position at 4, so "012x" is kept and "456789" is
    // dropped, but with no write all ten bytes stay.
    for (const Case& c : {
             Case{"a", "0123456789", 0, "xy", "0123456789xy"},  // appends after the whole file
             Case{"w", "0123456789", 0, "xy", "xy"},            // starts empty though the file exists
             Case{"w", "0123456789", 0, nullptr, ""},
             Case{"rw", "0123456789", 10, nullptr, "0123456789"},  // read only: the file keeps its bytes
             Case{"rw", "0123456789", 0, "abcde", "abcde"},        // saved up to the highest position written
             Case{"rw", "0123456789", 3, "x", "012x"},
             Case{"rw", nullptr, 0, nullptr, ""},  // a missing file is made
         }) {
        const std::string path = saveRoot + "m.bin";
        // Clears what the previous case saved, so that the case with a null `before` really starts
        // without a file.
        std::remove(path.c_str());
        if (c.before) Put(path, c.before);
        FileHandle* h = OpenFileHandle("m.bin", c.mode);
        ASSERT_NE(h, nullptr) << c.mode;
        char scratch[16];
        EXPECT_EQ(FileHandleRead(scratch, 1, c.readTo, h), c.readTo) << c.mode;
        if (c.write) FileHandleWrite(c.write, 1, int32_t(std::strlen(c.write)), h);
        EXPECT_TRUE(CloseFileHandle(h));
        EXPECT_EQ(Contents(path), c.after) << c.mode << " " << (c.write ? c.write : "-");
    }
}

// The size, 5,368,709,120 bytes, does not fit the int32_t positions of a handle. A handle holding
// only part of the file could save that part over the whole on close, so opening has to fail. Mode
// "w" is left out because it discards the old contents anyway.
TEST_F(FileHandleTest, AFileTooLargeForABufferIsNotOpenedSoItIsNeverCutDown) {
    const std::string path = saveRoot + "huge.bin";
    Put(path, "");
    if (truncate(path.c_str(), 5LL << 30) != 0) GTEST_SKIP() << "no sparse 5 GB file here";
    for (const char* mode : {"r", "a", "rw", "a+"}) EXPECT_EQ(OpenFileHandle("huge.bin", mode), nullptr) << mode;
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 5LL << 30);
}

TEST_F(FileHandleTest, BundleFileWrittenIsSavedIntoTheSaveArea) {
    Put(game + "/level.dat", "abc");
    FileHandle* h = OpenFileHandle("level.dat", "rw");
    ASSERT_NE(h, nullptr);
    // Offset 0 from origin 2 is the end, position 3, so the write appends. The saved copy then
    // holds the bundle's three bytes as well as the new one.
    FileHandleSeek(h, 0, 2);
    FileHandleWrite("d", 1, 1, h);
    EXPECT_TRUE(CloseFileHandle(h));
    EXPECT_EQ(Contents(game + "/level.dat"), "abc");
    EXPECT_EQ(Contents(saveRoot + "level.dat"), "abcd");
}

TEST_F(FileHandleTest, WritingPastTheEndFillsTheGapWithZeros) {
    FileHandle* h = OpenFileHandle("gap.bin", "wb");
    // On this written handle a seek beyond the current size is not pulled back: the empty file is
    // at 10 before anything is stored, and one byte there makes the size 11.
    EXPECT_EQ(FileHandleSeek(h, 10, 0), 10);
    EXPECT_EQ(FileHandleWrite("z", 1, 1, h), 1);
    EXPECT_EQ(FileHandleSize(h), 11);
    EXPECT_TRUE(CloseFileHandle(h));
    EXPECT_EQ(Contents(saveRoot + "gap.bin"), std::string(10, '\0') + "z");
}

TEST_F(FileHandleTest, ByteAtATimeWritesKeepEveryByte) {
    FileHandle* h = OpenFileHandle("many.bin", "wb");
    std::string expected;
    for (int i = 0; i < 100000; ++i) {
        // The repeating alphabet makes a lost, doubled or shifted stretch show up in the
        // comparison, which a single repeated byte would not.
        const char c = char('a' + i % 26);
        FileHandleWrite(&c, 1, 1, h);
        expected.push_back(c);
    }
    EXPECT_EQ(FileHandleSize(h), 100000);
    EXPECT_TRUE(CloseFileHandle(h));
    EXPECT_EQ(Contents(saveRoot + "many.bin"), expected);
}

TEST_F(FileHandleTest, SeekOriginsAndLineEnds) {
    FileHandle* h = OpenFileHandleOnBytes("ab\r\ncd", 6, true);
    struct Case {
        int32_t offset, origin, position;
    };
    // The cases run in order on one handle, so the second moves from the 2 left by the first.
    // Origin 2 counts backwards from the length: 6 - 1 = 5, 6 + 4 = 10 is held to 6, and 6 - 9 =
    // -3 is held to 0.
    for (const Case& c : {Case{2, 0, 2}, Case{1, 1, 3}, Case{-10, 1, 0}, Case{1, 2, 5}, Case{-4, 2, 6},
                          Case{9, 2, 0}, Case{3, 7, 0}, Case{-1, 0, 0}}) {
        EXPECT_EQ(FileHandleSeek(h, c.offset, c.origin), c.position) << c.offset << " " << c.origin;
    }
    // Indexed by position: the carriage return at 2, the line feed at 3 and the end of the data at
    // 6 count as line ends.
    const bool lineEnd[] = {false, false, true, true, false, false, true};
    for (int32_t at = 0; at <= 6; ++at) {
        FileHandleSeek(h, at, 0);
        EXPECT_EQ(FileHandleAtLineEnd(h), lineEnd[at]) << at;
        EXPECT_EQ(FileHandleTell(h), at);
    }
    CloseFileHandle(h);
}

TEST_F(FileHandleTest, ReadRealConvertsTheLongestNumberInsideTheData) {
    struct Case {
        const char* data;
        double value;
        int32_t used;
        int32_t position;
    };
    // Leading blanks move the position but are not in the count: "\t-3e2x" uses 4 bytes and stops
    // at 5. When no number follows, as in " abc", the blanks stay skipped and the count is 0.
    for (const Case& c : {Case{"  12", 12, 2, 4}, Case{"1.5 2", 1.5, 3, 3}, Case{"\t-3e2x", -300, 4, 5},
                          Case{"0x1A", 26, 4, 4}, Case{" abc", 0, 0, 1}, Case{"", 0, 0, 0}, Case{"12abc", 12, 2, 2}}) {
        FileHandle* h = OpenFileHandleOnBytes(c.data, std::strlen(c.data), true);
        // Starts at -1 so that the 0 expected for " abc" and "" proves that the value was written.
        double value = -1;
        EXPECT_EQ(FileHandleReadReal(h, &value), c.used) << c.data;
        EXPECT_EQ(value, c.value) << c.data;
        EXPECT_EQ(FileHandleTell(h), c.position) << c.data;
        CloseFileHandle(h);
    }
    // Digits that lie in the buffer's spare room after the data are not part of the number.
    FileHandle* h = OpenFileHandle("cut.txt", "w");
    FileHandleWrite("1234", 1, 4, h);
    // Shortens the data without touching the buffer, so '3' and '4' still follow it. A conversion
    // that ran on would give 1234 with 4 bytes used.
    h->length = 2;
    FileHandleSeek(h, 0, 0);
    double value = 0;
    EXPECT_EQ(FileHandleReadReal(h, &value), 2);
    EXPECT_EQ(value, 12);
    CloseFileHandle(h);
}

TEST_F(FileHandleTest, ReadRealUsesThePointWhateverTheLocale) {
    FileHandle* h = OpenFileHandleOnBytes("1.5", 3, true);
    double value = 0;
    int32_t used = 0;
    {
        // With a decimal comma in force, a conversion that follows the locale would stop at the
        // point and give 1 with one byte used. The block ends the locale change before the checks
        // run.
        CommaLocale comma;
        if (!comma.Ready()) {
            // GTEST_SKIP returns from the test, so the handle is closed first.
            CloseFileHandle(h);
            GTEST_SKIP() << "no German locale";
        }
        used = FileHandleReadReal(h, &value);
    }
    EXPECT_EQ(used, 3);
    EXPECT_EQ(value, 1.5);
    CloseFileHandle(h);
}

TEST_F(FileHandleTest, FailedSaveIsReportedWithTheFileName) {
    const std::string outside = root + "/outside/x.txt";
    // Opening for writing succeeds even for a path outside the areas; the refusal shows only when
    // the handle is closed and saved.
    FileHandle* h = OpenFileHandle(outside.c_str(), "w");
    ASSERT_NE(h, nullptr);
    FileHandleWriteText(h, "lost?");
    // Must be in place before the close, which is what prints the error.
    LineConsole console(&g_DebugConsole);
    EXPECT_FALSE(CloseFileHandle(h));
    EXPECT_TRUE(console.Has("ERROR!!! :: Failed to save file: " + outside + "\n")) << console.text;
    EXPECT_EQ(Contents(outside), "<missing>");
}

}  // namespace
