// The file family through the builtin table, over a game laid out in a temporary directory:
// root/game is the bundle area and the current directory, root/data/Proj/ the save area.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../services/FileAreasFixture.h"
#include "builtins/Function_File.h"
#include "builtins/RegistrationCheck.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_Handles.h"
#include "ds/DS_Locked.h"
#include "platform/Files.h"
#include "services/AsyncQueue.h"
#include "support/BuiltinCall.h"
#include "support/CommaLocale.h"
#include "support/LineConsole.h"
#include "vm/Code_Function.h"

namespace {

// Tests call the builtins by name, as a script would, and then look at the files on disk through
// the base class. Several leave files or an INI open and rely on TearDown to finish them.
class FileBuiltinsTest : public FileAreasTest {
protected:
    // The save directory is made before the areas are installed. The table is emptied first so
    // that ids count from the file family's own first entry.
    void SetUp() override {
        FileAreasTest::SetUp();
        mkdir(saveRoot.c_str(), 0777);
        FileAreas_Install();
        CodeFunction_FreeTable();
        Builtins_RegisterFile();
    }
    // The shutdown has to come while the areas are still installed, because it writes files that
    // are still open into the save area. Tests that call it themselves run it a second time here,
    // so it must cope with having nothing left to do.
    void TearDown() override {
        {
            // Captures whatever the shutdown writes to the debug console. The block ends the
            // capture before the rest is taken down.
            LineConsole quiet(&g_DebugConsole);
            FileFunctions_Shutdown();
        }
        CodeFunction_FreeTable();
        FileArea_Install(nullptr);
        FileAreasTest::TearDown();
    }

    // The result as a real; a raised error fails the test.
    static double Real(const char* name, std::vector<RValue> args = {}) {
        BuiltinOutcome o = CallBuiltin(name, std::move(args));
        // A raised error is recorded as a failure but does not stop the test, and the value is
        // still returned. Calls that are meant to raise go through Error or CallBuiltin instead.
        EXPECT_EQ(o.error, "") << name;
        const double d = o.Real();
        RValue_Free(&o.result);
        return d;
    }
    static std::string Text(const char* name, std::vector<RValue> args = {}) {
        BuiltinOutcome o = CallBuiltin(name, std::move(args));
        EXPECT_EQ(o.error, "") << name;
        return TakeText(o);
    }
    // The error the call raised ("" when none).
    static std::string Error(const char* name, std::vector<RValue> args = {}) {
        // The result is dropped, so a test that needs both the message and the value calls
        // CallBuiltin directly.
        BuiltinOutcome o = CallBuiltin(name, std::move(args));
        RValue_Free(&o.result);
        return o.error;
    }
    static RValue T(const char* text) { return ArgText(text); }
    static RValue R(double d) { return ArgReal(d); }
};

TEST_F(FileBuiltinsTest, FamilyIsRegisteredOnceInItsOrder) {
    // The number is how many arguments the builtin takes. The order matters too: it is compared
    // with the ids below, so a new builtin has to be entered at the place where it is registered.
    const std::vector<std::pair<const char*, int32_t>> names = {
        {"file_text_open_read", 1}, {"file_text_open_write", 1}, {"file_text_open_append", 1},
        {"file_text_open_from_string", 1}, {"file_text_close", 1}, {"file_text_read_string", 1},
        {"file_text_read_real", 1}, {"file_text_readln", 1}, {"file_text_eof", 1}, {"file_text_eoln", 1},
        {"file_text_write_string", 2}, {"file_text_write_real", 2}, {"file_text_writeln", 1},
        {"file_bin_open", 2}, {"file_bin_rewrite", 1}, {"file_bin_close", 1}, {"file_bin_position", 1},
        {"file_bin_size", 1}, {"file_bin_seek", 2}, {"file_bin_read_byte", 1}, {"file_bin_write_byte", 2},
        {"ini_open", 1}, {"ini_open_from_string", 1}, {"ini_close", 0}, {"ini_read_string", 3},
        {"ini_read_real", 3}, {"ini_write_string", 3}, {"ini_write_real", 3}, {"ini_key_exists", 2},
        {"ini_section_exists", 1}, {"ini_key_delete", 2}, {"ini_section_delete", 1},
        {"json_encode", 1}, {"json_decode", 1}, {"json_stringify", 1}, {"json_parse", 1},
        {"http_get", 1}, {"http_get_file", 2}, {"http_post_string", 2}, {"http_request", 4},
        {"http_get_request_crossorigin", 0}, {"http_set_request_crossorigin", 1},
        {"file_exists", 1}, {"file_delete", 1}, {"file_rename", 2}, {"file_copy", 2}, {"file_attributes", 2},
        {"file_find_first", 2}, {"file_find_next", 0}, {"file_find_close", 0}, {"directory_create", 1},
        {"directory_destroy", 1}, {"directory_exists", 1}, {"filename_name", 1}, {"filename_path", 1},
        {"filename_dir", 1}, {"filename_drive", 1}, {"filename_ext", 1}, {"filename_change_ext", 2},
        {"parameter_count", 0}, {"parameter_string", 1}, {"environment_get_variable", 1}, {"zip_unzip", 2},
        {"load_csv", 1},
    };
    ExpectRegisteredOnce(names);
    // Must end the test on a mismatch, because the loop below uses the ids as indexes into the
    // list of names.
    ASSERT_EQ(BuiltinFunctionCount(), int32_t(names.size()));
    for (int32_t id = 0; id < BuiltinFunctionCount(); ++id) EXPECT_STREQ(BuiltinFunctionName(id), names[id].first);
}

// Slots are numbered from 1 to 31, and the thirty-second open raises an error and answers -1. The
// binary round starts at 1 again while 31 text files are still open, so the two kinds do not share
// slots.
TEST_F(FileBuiltinsTest, ThirtyOneSlotsOfEachKind) {
    Put(game + "/r.txt", "x");
    struct Kind {
        const char* open;
        std::vector<RValue> (*args)();
    };
    // The arguments are made by a function and not stored, because each call uses up its own list.
    for (const Kind& k : {Kind{"file_text_open_read", [] { return std::vector<RValue>{ArgText("r.txt")}; }},
                          Kind{"file_bin_open", [] { return std::vector<RValue>{ArgText("b.bin"), ArgReal(1)}; }}}) {
        for (int i = 1; i <= 31; ++i) EXPECT_EQ(Real(k.open, k.args()), i) << k.open;
        BuiltinOutcome o = CallBuiltin(k.open, k.args());
        EXPECT_EQ(o.error, "Cannot open another file (maximum exceeded).") << k.open;
        EXPECT_EQ(o.Real(), -1) << k.open;
    }
}

TEST_F(FileBuiltinsTest, ReadingLinesStringsAndTheEndMarker) {
    Put(game + "/lines.txt", "a\r\nb");
    const double f = Real("file_text_open_read", {T("lines.txt")});
    // A line comes back with its own line ending, and the last one without any, as the file has
    // none there. Reading past the end gives the single byte 0xFF and not an empty text.
    EXPECT_EQ(Text("file_text_readln", {R(f)}), "a\r\n");
    EXPECT_EQ(Text("file_text_readln", {R(f)}), "b");
    EXPECT_EQ(Real("file_text_eof", {R(f)}), 1);
    EXPECT_EQ(Text("file_text_readln", {R(f)}), "\xFF");
    Real("file_text_close", {R(f)});

    const double g = Real("file_text_open_read", {T("lines.txt")});
    // Reading a string stops in front of the line ending and leaves it unread. That is why the end
    // of line is reported next and readln then returns just "\r\n".
    EXPECT_EQ(Text("file_text_read_string", {R(g)}), "a");
    EXPECT_EQ(Real("file_text_eoln", {R(g)}), 1);
    EXPECT_EQ(Real("file_text_eof", {R(g)}), 0);
    EXPECT_EQ(Text("file_text_readln", {R(g)}), "\r\n");
    EXPECT_EQ(Text("file_text_read_string", {R(g)}), "b");
    EXPECT_EQ(Real("file_text_eof", {R(g)}), 1);
}

TEST_F(FileBuiltinsTest, NumbersAndTheByteOrderMark) {
    // The byte order mark is three bytes in front of the first blank. The numbers that follow test
    // a plain integer and an exponent: -0.5e1 is -5.
    Put(game + "/bom.txt", "\xEF\xBB\xBF 12 -0.5e1\nx");
    const double f = Real("file_text_open_read", {T("bom.txt")});
    EXPECT_EQ(Real("file_text_read_real", {R(f)}), 12);
    EXPECT_EQ(Real("file_text_read_real", {R(f)}), -5);
    EXPECT_EQ(Real("file_text_read_real", {R(f)}), 0);  // no number before x: white space is passed
    EXPECT_EQ(Text("file_text_readln", {R(f)}), "x");
    // A mark in a text opened from a string is kept as content, while the one at the start of a
    // file is skipped.
    const double s = Real("file_text_open_from_string", {T("\xEF\xBB\xBFq")});
    EXPECT_EQ(Text("file_text_readln", {R(s)}), "\xEF\xBB\xBFq");
    // A new slot starts again at the beginning. The leading blank is still there, so it is the
    // mark alone that opening removes.
    const double bom = Real("file_text_open_read", {T("bom.txt")});
    EXPECT_EQ(Text("file_text_read_string", {R(bom)}), " 12 -0.5e1");
}

TEST_F(FileBuiltinsTest, WritingTextAndNumbers) {
    const double f = Real("file_text_open_write", {T("out/w.txt")});
    // A lone "\n" is written as "\r\n", while an existing "\r\n" is left as it is and does not
    // become "\r\r\n".
    Real("file_text_write_string", {R(f), T("x\ny")});
    Real("file_text_writeln", {R(f)});
    Real("file_text_write_string", {R(f), T("x\r\ny")});
    // Numbers are followed by a blank, so that they can be read back one by one. They carry about
    // six significant digits, which turns 1000000 into "1e+06".
    Real("file_text_write_real", {R(f), R(0.5)});
    Real("file_text_write_real", {R(f), R(1000000)});
    EXPECT_EQ(Contents(saveRoot + "out/w.txt"), "<missing>");  // in memory until closed
    Real("file_text_close", {R(f)});
    // The directory "out" did not exist before, so it was made along with the file.
    EXPECT_EQ(Contents(saveRoot + "out/w.txt"), "x\r\ny\r\nx\r\ny0.5 1e+06 ");
}

TEST_F(FileBuiltinsTest, NumbersAreWrittenWithAPointWhateverTheLocale) {
    // The locale's decimal sign is a comma, so formatting or parsing that followed it would write
    // "2,5" or stop reading after the 2. Without such a locale on the machine there is nothing to
    // test and the case is skipped.
    CommaLocale comma;
    if (!comma.Ready()) GTEST_SKIP() << "no German locale";
    const double f = Real("file_text_open_write", {T("n.txt")});
    Real("file_text_write_real", {R(f), R(2.5)});
    Real("file_text_close", {R(f)});
    Real("ini_open", {T("n.ini")});
    Real("ini_write_real", {T("s"), T("x"), R(2.5)});
    // The INI form has six fixed decimals, whereas the text file gets the short "2.5 " checked at
    // the end.
    EXPECT_EQ(Text("ini_read_string", {T("s"), T("x"), T("")}), "2.500000");
    EXPECT_EQ(Real("ini_read_real", {T("s"), T("x"), R(0)}), 2.5);
    const double g = Real("file_text_open_read", {T("n.txt")});
    EXPECT_EQ(Real("file_text_read_real", {R(g)}), 2.5);
    EXPECT_EQ(Contents(saveRoot + "n.txt"), "2.5 ");
}

TEST_F(FileBuiltinsTest, AppendingToAGameFileGrowsItsCopyInTheSaveArea) {
    Put(game + "/log.txt", "one\r\n");
    // The bundle is not written to. The existing contents are taken over into the save area first,
    // so the result there is the old line plus the new text.
    const double f = Real("file_text_open_append", {T("log.txt")});
    Real("file_text_write_string", {R(f), T("two")});
    Real("file_text_close", {R(f)});
    EXPECT_EQ(Contents(game + "/log.txt"), "one\r\n");
    EXPECT_EQ(Contents(saveRoot + "log.txt"), "one\r\ntwo");
}

TEST_F(FileBuiltinsTest, SlotErrors) {
    Put(game + "/r.txt", "x");
    // The two files take text slots 1 and 2, the numbers on which the cases below depend.
    const double r = Real("file_text_open_read", {T("r.txt")});
    const double w = Real("file_text_open_write", {T("w.txt")});
    struct Case {
        const char* name;
        std::vector<RValue> args;
        const char* error;
    };
    std::vector<Case> cases;
    // Slots 0 and 32 lie just outside the range of 1 to 31 and raise an error, while slot 5 is in
    // range but empty and closes without one.
    cases.push_back({"file_text_close", {R(0)}, "Trying to close text file that has not been opened."});
    cases.push_back({"file_text_close", {R(32)}, "Trying to close text file that has not been opened."});
    cases.push_back({"file_text_close", {R(5)}, ""});
    cases.push_back({"file_text_readln", {R(w)}, "File is not opened for reading."});
    cases.push_back({"file_text_eof", {R(9)}, "File is not opened for reading."});
    cases.push_back({"file_text_write_string", {R(r), T("no")}, "File not opened for writing."});
    cases.push_back({"file_text_writeln", {R(0)}, "File not opened for writing."});
    // Text slot 1 is open at this point, yet binary slot 1 counts as unopened, since the kinds
    // have separate slots. Closing an empty binary slot raises an error, unlike the text case
    // above.
    cases.push_back({"file_bin_close", {R(1)}, "Trying to close unopened file."});
    cases.push_back({"file_bin_rewrite", {R(1)}, "Trying to rewrite unopened file."});
    cases.push_back({"file_bin_size", {R(40)}, "File is not opened."});
    cases.push_back({"file_bin_read_byte", {R(1)}, "File is not opened."});
    for (Case& c : cases) EXPECT_EQ(Error(c.name, std::move(c.args)), c.error) << c.name;
    // Shows that the refused calls neither closed the file nor moved its read position.
    EXPECT_EQ(Text("file_text_readln", {R(r)}), "x");  // the slots are still open
}

TEST_F(FileBuiltinsTest, OpeningFailuresWriteTheirDebugLines) {
    LineConsole console(&g_DebugConsole);
    // Real also checks that no error was raised: a file that cannot be opened is answered with -1
    // and a debug line, and the script goes on.
    EXPECT_EQ(Real("file_text_open_read", {T("none.txt")}), -1);
    // Mode 0 does not create a missing file, unlike modes 1 and 2 in the test of binary files.
    EXPECT_EQ(Real("file_bin_open", {T("none.bin"), R(0)}), -1);
    EXPECT_EQ(Real("file_text_open_from_string", {R(3)}), -1);
    EXPECT_EQ(console.lines, (std::vector<std::string>{"ERROR!!! :: Failed to open file: none.txt\n",
                                                       "Error opening binary file none.bin\n",
                                                       "ERROR!!! :: wrong type for filename\n"}));
}

TEST_F(FileBuiltinsTest, BinaryFiles) {
    const double b = Real("file_bin_open", {T("bin/g.bin"), R(1)});
    // Seeking past the end is allowed. The write that follows puts its byte at offset 10 and fills
    // offsets 0 to 9 with zeros, so the size becomes 11.
    Real("file_bin_seek", {R(b), R(10)});
    // Only the low byte is stored: 0x17A is 378, and 378 - 256 = 122, which is 'z'.
    Real("file_bin_write_byte", {R(b), R(0x17A)});
    EXPECT_EQ(Real("file_bin_size", {R(b)}), 11);
    EXPECT_EQ(Real("file_bin_position", {R(b)}), 11);
    // Mode 1 is for writing, so the read raises an error and answers 0. CallBuiltin is used in
    // order to see both.
    BuiltinOutcome o = CallBuiltin("file_bin_read_byte", {R(b)});
    EXPECT_EQ(o.error, "Error reading byte.");
    EXPECT_EQ(o.Real(), 0);
    Real("file_bin_close", {R(b)});
    // The expected text is built with a length, because a literal would end at its first zero
    // byte.
    EXPECT_EQ(Contents(saveRoot + "bin/g.bin"), std::string(10, '\0') + "z");

    // Mode 2 keeps what is in the file and allows both reading and writing.
    const double rw = Real("file_bin_open", {T("bin/g.bin"), R(2)});
    Real("file_bin_seek", {R(rw), R(10)});
    EXPECT_EQ(Real("file_bin_read_byte", {R(rw)}), 'z');
    EXPECT_EQ(Error("file_bin_read_byte", {R(rw)}), "Error reading byte.");  // at the end
    // The rewrite empties the open file but does not touch the one on disk. The write that follows
    // lands at offset 0, and closing then leaves the one byte "n".
    Real("file_bin_rewrite", {R(rw)});
    EXPECT_EQ(Contents(saveRoot + "bin/g.bin"), std::string(10, '\0') + "z");  // only read: kept as it was
    Real("file_bin_write_byte", {R(rw), R('n')});
    Real("file_bin_close", {R(rw)});
    EXPECT_EQ(Contents(saveRoot + "bin/g.bin"), "n");

    // In mode 2 a missing file is created, and closing it without a write still leaves an empty
    // file behind.
    const double made = Real("file_bin_open", {T("made.bin"), R(2)});
    Real("file_bin_close", {R(made)});
    EXPECT_EQ(Contents(saveRoot + "made.bin"), "");
}

TEST_F(FileBuiltinsTest, ShutdownSavesEveryFileStillOpenForWritingAndTheIni) {
    // One file of each kind and an INI are left open on purpose; none of them is closed by the
    // test.
    const double t = Real("file_text_open_write", {T("t.txt")});
    Real("file_text_write_string", {R(t), T("kept")});
    const double b = Real("file_bin_open", {T("b.bin"), R(1)});
    Real("file_bin_write_byte", {R(b), R(7)});
    Real("ini_open", {T("s.ini")});
    Real("ini_write_string", {T("a"), T("k"), T("v")});
    FileFunctions_Shutdown();
    EXPECT_EQ(Contents(saveRoot + "t.txt"), "kept");
    EXPECT_EQ(Contents(saveRoot + "b.bin"), "\x07");
    // An INI is saved with "\r\n" line endings and with its values in quotes.
    EXPECT_EQ(Contents(saveRoot + "s.ini"), "[a]\r\nk=\"v\"\r\n");
}

// A game that ends before its first asynchronous stage: the events posted so far go with their
// maps, buffers and records; a record still in a producer's hands is only let go of.
int32_t s_busyCleanups = 0;
// Stands in as the record's cleanup, so that the test can see whether the shutdown ran it.
void CountBusyCleanup(HTTP_REQ_CONTEXT*) { ++s_busyCleanups; }

TEST_F(FileBuiltinsTest, ShutdownFreesEventsNoStageDelivered) {
    // Counts are compared with those at the start, because maps and buffers live in global tables
    // that may already hold some.
    const int32_t mapsBefore = DsMap_CountLive(nullptr);
    const int32_t buffersBefore = CountBuffers(nullptr);
    const int32_t map = DsMap_CreateFromList(1, "n", 1.0, static_cast<const char*>(nullptr));
    PostAsyncEvent(map, 70);
    const int32_t buffer = CreateBuffer(16, 1, 1);
    // The buffer is handed over with the event, so an event that is not delivered has to free it
    // as well as its map.
    PostAsyncEventWithBuffer(DsMap_CreateFromList(1, "n", 2.0, static_cast<const char*>(nullptr)), buffer, 70);
    s_busyCleanups = 0;
    auto* busy = new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, CountBusyCleanup, nullptr, true);
    // The sending state marks the record as still in use by its producer. The shutdown must take
    // it off the list without deleting it, or the producer would be left with a dangling pointer.
    busy->m_state = kHttpStateSending;
    EXPECT_EQ(DsMap_CountLive(nullptr), mapsBefore + 5);  // two events, three result maps

    FileFunctions_Shutdown();
    // The list is empty even though the busy record still exists, so nothing can reach it through
    // the list any more.
    EXPECT_EQ(g_pHttpHead, nullptr);
    EXPECT_EQ(DsMap_CountLive(nullptr), mapsBefore + 1);  // the busy record's own
    EXPECT_EQ(CountBuffers(nullptr), buffersBefore);
    EXPECT_EQ(GetBuffer(buffer), nullptr);
    EXPECT_EQ(s_busyCleanups, 0);
    // The test plays the producer here and has to delete the record itself; its result map goes
    // with it and the count is back where it began.
    delete busy;
    EXPECT_EQ(DsMap_CountLive(nullptr), mapsBefore);
}

TEST_F(FileBuiltinsTest, IniValuesAndDefaults) {
    Real("ini_open", {T("opts.ini")});
    // Reals are stored with six decimals, so 1.5 reads back as the text "1.500000".
    Real("ini_write_real", {T("s"), T("x"), R(1.5)});
    Real("ini_write_string", {T("s"), T("n"), T("12abc")});
    Real("ini_write_string", {T("s"), T("w"), T("abc")});
    Real("ini_write_string", {T("s"), T("Volume"), T("3")});
    Real("ini_write_real", {T("s"), T("big"), R(1e300)});
    EXPECT_EQ(Text("ini_read_string", {T("s"), T("x"), T("")}), "1.500000");
    EXPECT_EQ(Real("ini_read_real", {T("s"), T("x"), R(0)}), 1.5);
    // The leading number of a text is used, so "12abc" gives 12. A text with no number gives 0 and
    // not the default: the default is for keys that are missing.
    EXPECT_EQ(Real("ini_read_real", {T("s"), T("n"), R(0)}), 12);
    EXPECT_EQ(Real("ini_read_real", {T("s"), T("w"), R(9)}), 0);
    EXPECT_EQ(Real("ini_read_real", {T("s"), T("none"), R(9)}), 9);
    // A default may be a number even when a text is read. It is then turned into text, a whole
    // number without decimals and 2.5 with two.
    EXPECT_EQ(Text("ini_read_string", {T("s"), T("none"), R(3)}), "3");
    EXPECT_EQ(Text("ini_read_string", {T("s"), T("none"), R(2.5)}), "2.50");
    // The length is 301 + 1 + 6 = 308, so a formatted real must not be cut to a short fixed
    // buffer.
    const std::string big = Text("ini_read_string", {T("s"), T("big"), T("")});
    EXPECT_EQ(big.size(), 308u);  // 301 digits, the point and six decimals
    EXPECT_EQ(big.substr(0, 4), "1000");
    EXPECT_EQ(Real("ini_key_exists", {T("s"), T("Volume")}), 1);
    // Keys and sections are looked up with their case: "volume" does not find "Volume", nor "S"
    // the section "s".
    EXPECT_EQ(Real("ini_key_exists", {T("s"), T("volume")}), 0);
    EXPECT_EQ(Real("ini_section_exists", {T("S")}), 0);
    Real("ini_key_delete", {T("s"), T("Volume")});
    EXPECT_EQ(Real("ini_key_exists", {T("s"), T("Volume")}), 0);
    Real("ini_section_delete", {T("s")});
    EXPECT_EQ(Real("ini_section_exists", {T("s")}), 0);
}

TEST_F(FileBuiltinsTest, IniOpeningAndClosing) {
    // Closing without an open INI is no error and answers an empty text, here and again after the
    // last close.
    EXPECT_EQ(Text("ini_close"), "");
    Real("ini_open", {T("first.ini")});
    Real("ini_write_string", {T("a"), T("k"), T("1")});
    Real("ini_open", {T("")});  // keeps the open INI
    EXPECT_EQ(Real("ini_key_exists", {T("a"), T("k")}), 1);
    // The changes are held in memory until the INI is closed or replaced; opening with an empty
    // name does neither.
    EXPECT_EQ(Contents(saveRoot + "first.ini"), "<missing>");
    Real("ini_open", {T("second.ini")});  // flushes the first
    EXPECT_EQ(Contents(saveRoot + "first.ini"), "[a]\r\nk=\"1\"\r\n");
    // Opening from a string also replaces the open INI. Nothing was changed in "second.ini", so no
    // file is made for it.
    Real("ini_open_from_string", {T("[x]\ny = 2\n[z]\nw=3")});
    // Closing answers the whole INI as text. The sections come out in the reverse of the order
    // they were read in, the blanks around "=" are gone and the values are quoted.
    EXPECT_EQ(Text("ini_close"), "[z]\r\nw=\"3\"\r\n[x]\r\ny=\"2\"\r\n");
    EXPECT_EQ(Contents(saveRoot + "second.ini"), "<missing>");  // unchanged: nothing written
    EXPECT_EQ(Text("ini_close"), "");
}

TEST_F(FileBuiltinsTest, IniBuiltinsWithoutAnOpenIni) {
    struct Case {
        const char* name;
        int count;
        const char* error;
    };
    // There are three messages, depending on whether the builtin reads, writes or deletes. The
    // same wording must be kept within each group.
    for (const Case& c : {Case{"ini_read_string", 3, "Trying to read from undefined INI file"},
                          Case{"ini_read_real", 3, "Trying to read from undefined INI file"},
                          Case{"ini_key_exists", 2, "Trying to read from undefined INI file"},
                          Case{"ini_section_exists", 1, "Trying to read from undefined INI file"},
                          Case{"ini_write_string", 3, "Trying to write to undefined INI file"},
                          Case{"ini_write_real", 3, "Trying to write to undefined INI file"},
                          Case{"ini_key_delete", 2, "Trying to change undefined INI file"},
                          Case{"ini_section_delete", 1, "Trying to change undefined INI file"}}) {
        std::vector<RValue> args;
        // The first two arguments are texts and the third is a number, which serves as the default
        // or as the value. The list has the full length, so the missing INI is what fails and not
        // the argument count.
        for (int i = 0; i < c.count; ++i) args.push_back(i == 2 ? R(4) : T("s"));
        EXPECT_EQ(Error(c.name, std::move(args)), c.error) << c.name;
    }
}

TEST_F(FileBuiltinsTest, FindListsBothAreasOnceInOrder) {
    // The same name exists in both areas and must be listed once. Names of the save area come
    // first, then those of the bundle in sorted order, where "." sorts before "b".
    Put(saveRoot + "a.txt", "s");
    Put(game + "/a.txt", "b");
    Put(game + "/b.txt", "b");
    // Must not be listed: the pattern has to match up to the end of the name, and this one goes on
    // after ".TXT".
    Put(game + "/B.TXT.bak", "b");
    Put(game + "/.hidden.txt", "h");
    mkdir((game + "/dir.txt").c_str(), 0777);
    struct Case {
        double attributes;
        std::vector<std::string> names;
    };
    // With 0 the plain files are listed, the dot file among them. Adding 16 brings in the
    // directory, and 2 narrows the list to the dot file.
    for (const Case& c : {Case{0, {"a.txt", ".hidden.txt", "b.txt"}},
                          Case{16, {"a.txt", ".hidden.txt", "b.txt", "dir.txt"}},
                          Case{2, {".hidden.txt"}}}) {
        std::vector<std::string> got;
        for (std::string n = Text("file_find_first", {T("*.txt"), R(c.attributes)}); !n.empty();
             n = Text("file_find_next"))
            got.push_back(n);
        EXPECT_EQ(got, c.names) << c.attributes;
        // Asking again after the end keeps answering an empty text and does not start over.
        EXPECT_EQ(Text("file_find_next"), "");
        EXPECT_EQ(Text("file_find_next"), "");
    }
    EXPECT_EQ(Text("file_find_first", {T("*.*"), R(0)}), "a.txt");
    // Closing ends the search while names are still left, so the next call answers an empty text.
    Real("file_find_close");
    EXPECT_EQ(Text("file_find_next"), "");
    // Patterns ignore case, and "?" stands for one character of any sort, here the dot.
    EXPECT_EQ(Text("file_find_first", {T("A?TXT"), R(0)}), "a.txt");
}

TEST_F(FileBuiltinsTest, WholeFiles) {
    Put(game + "/only.txt", "bundle");
    Put(saveRoot + "mine.txt", "save");
    EXPECT_EQ(Real("file_exists", {T("only.txt")}), 1);
    EXPECT_EQ(Real("file_exists", {T("mine.txt")}), 1);
    EXPECT_EQ(Real("file_exists", {T("none.txt")}), 0);
    // Deleting works in the save area alone, so a file of the bundle answers 0 and stays.
    EXPECT_EQ(Real("file_delete", {T("only.txt")}), 0);
    EXPECT_EQ(Contents(game + "/only.txt"), "bundle");

    // Copying answers 0 on success and -1 when the source is missing, unlike file_delete and
    // file_rename, which answer 1 on success. The source may be in the bundle, but the target is
    // made in the save area, directory included.
    EXPECT_EQ(Real("file_copy", {T("only.txt"), T("sub/copy.txt")}), 0);
    EXPECT_EQ(Contents(saveRoot + "sub/copy.txt"), "bundle");
    // Copying a file onto itself must leave it whole; opening the target for writing before
    // reading the source would empty it.
    EXPECT_EQ(Real("file_copy", {T("mine.txt"), T("mine.txt")}), 0);
    EXPECT_EQ(Contents(saveRoot + "mine.txt"), "save");
    {
        LineConsole console(&g_DebugConsole);
        EXPECT_EQ(Real("file_copy", {T("none.txt"), T("x.txt")}), -1);
        EXPECT_TRUE(console.Has("Unable to open source file none.txt\n"));
    }

    // A file that exists in the bundle alone cannot be renamed. The answer is undefined and not a
    // number, so the raw result is looked at instead of going through Real.
    BuiltinOutcome o = CallBuiltin("file_rename", {T("only.txt"), T("moved.txt")});
    EXPECT_EQ(RValue_Kind(&o.result), VALUE_UNDEFINED);
    EXPECT_EQ(Real("file_rename", {T("mine.txt"), T("moved.txt")}), 1);
    EXPECT_EQ(Contents(saveRoot + "moved.txt"), "save");
    EXPECT_EQ(Real("file_delete", {T("moved.txt")}), 1);
    EXPECT_EQ(Contents(saveRoot + "moved.txt"), "<missing>");

    Put(saveRoot + ".ro", "r");
    chmod((saveRoot + ".ro").c_str(), 0444);
    EXPECT_EQ(Real("file_attributes", {T("only.txt"), R(0)}), 32);
    // A plain file is 32. A name with a leading dot adds 2 and a missing write permission adds 1,
    // so this file gives 32 + 2 + 1 = 35. A missing file gives 0.
    EXPECT_EQ(Real("file_attributes", {T(".ro"), R(0)}), 35);
    EXPECT_EQ(Real("file_attributes", {T("none.txt"), R(0)}), 0);
}

TEST_F(FileBuiltinsTest, Directories) {
    // Missing parents are created on the way, and the destroy below removes "d" together with what
    // is in it.
    EXPECT_EQ(Real("directory_create", {T("d/e/f")}), 1);
    EXPECT_EQ(Real("directory_exists", {T("d/e")}), 1);
    mkdir((game + "/levels").c_str(), 0777);
    // This directory is in the bundle alone, so the check looks at both areas.
    EXPECT_EQ(Real("directory_exists", {T("levels")}), 1);
    EXPECT_EQ(Real("directory_exists", {T("nowhere")}), 0);
    Real("directory_destroy", {T("d")});
    EXPECT_EQ(Real("directory_exists", {T("d")}), 0);

    // A link in the save area to a directory outside is not followed, nor is anything below it.
    Put(root + "/outside/keep.txt", "k");
    // Ends the test if the link cannot be made, as the checks below would then pass without
    // testing anything.
    ASSERT_EQ(symlink((root + "/outside").c_str(), (saveRoot + "link").c_str()), 0);
    mkdir((root + "/outside/inner").c_str(), 0777);
    Real("directory_destroy", {T("link")});
    // "inner" is empty, so a plain removal would succeed if the path were followed through the
    // link. That it still exists is the proof that it was not.
    Real("directory_destroy", {T("link/inner")});
    EXPECT_EQ(Contents(root + "/outside/keep.txt"), "k");
    EXPECT_TRUE(Exists(root + "/outside/inner"));
}

TEST_F(FileBuiltinsTest, FileNames) {
    struct Case {
        const char* builtin;
        const char* path;
        const char* second;  // null for one argument
        const char* expected;
    };
    for (const Case& c : {
             // The extension is replaced from the last dot on, and that dot goes with it: "a.b"
             // with "txt" becomes "atxt". A dot is added only when the name had none, as in
             // "abc.txt". An empty extension adds nothing.
             Case{"filename_change_ext", "a.b.c", ".txt", "a.b.txt"},
             Case{"filename_change_ext", "abc", "txt", "abc.txt"},
             Case{"filename_change_ext", "abc", ".txt", "abc.txt"},
             Case{"filename_change_ext", "a.b", "txt", "atxt"},
             Case{"filename_change_ext", "abc", "", "abc"},
             Case{"filename_ext", "dir.old\\file", nullptr, ".old\\file"},
             Case{"filename_ext", "noext", nullptr, ""},
             Case{"filename_name", "c:/x/y.png", nullptr, "y.png"},
             Case{"filename_name", "plain", nullptr, "plain"},
             Case{"filename_drive", "c:/x/y.png", nullptr, "c:"},
             Case{"filename_drive", "1:/x", nullptr, ""},
             Case{"filename_drive", "/x", nullptr, ""},
             Case{"filename_path", "a/b\\c.txt", nullptr, "a/b\\"},
             Case{"filename_path", "none.txt", nullptr, ""},
             Case{"filename_dir", "a/b\\c.txt", nullptr, "a/b"},
             Case{"filename_dir", "/c.txt", nullptr, ""},
             Case{"filename_dir", "none.txt", nullptr, ""},
         }) {
        LineConsole quiet(&g_DebugConsole);  // "/c.txt" is refused by the save area
        std::vector<RValue> args{T(c.path)};
        if (c.second) args.push_back(T(c.second));
        EXPECT_EQ(Text(c.builtin, std::move(args)), c.expected) << c.builtin << " " << c.path;
    }
    // Once the file exists in the save area, the answer is its full directory there, whereas a
    // name that is not found has an empty path.
    Put(saveRoot + "here.txt", "x");
    EXPECT_EQ(Text("filename_path", {T("here.txt")}), saveRoot);
    // The path keeps its last separator and the directory drops it, so one character is cut from
    // saveRoot, which ends in a slash.
    EXPECT_EQ(Text("filename_dir", {T("here.txt")}), saveRoot.substr(0, saveRoot.size() - 1));
}

TEST_F(FileBuiltinsTest, ParametersEnvironmentAndCsv) {
    // An index below 0 and an index equal to the count are both out of range and answer an empty
    // text without an error.
    EXPECT_EQ(Text("parameter_string", {R(-1)}), "");
    EXPECT_EQ(Text("parameter_string", {R(Real("parameter_count"))}), "");
    // Removed first, so that the machine's own environment cannot change the outcome. An unset
    // variable reads as an empty text.
    unsetenv("TARVEX_SURELY_UNSET");
    EXPECT_EQ(Text("environment_get_variable", {T("TARVEX_SURELY_UNSET")}), "");
    setenv("TARVEX_FILE_TEST", "v", 1);
    EXPECT_EQ(Text("environment_get_variable", {T("TARVEX_FILE_TEST")}), "v");
    unsetenv("TARVEX_FILE_TEST");

    // An argument of the wrong type raises an error as well as answering -1, while a missing file
    // answers -1 alone.
    BuiltinOutcome o = CallBuiltin("load_csv", {R(5)});
    EXPECT_EQ(o.error, "load_csv - parameter should be a filename");
    EXPECT_EQ(o.Real(), -1);
    EXPECT_EQ(Real("load_csv", {T("none.csv")}), -1);
    Put(game + "/t.csv", "a,b\n1,2\n");
    const double grid = Real("load_csv", {T("t.csv")});
    EXPECT_GE(grid, 0);
    // The grid from load_csv belongs to the caller, and the fixture does not free data structures,
    // so the test does it here.
    Ds_FreeAll();
}

}  // namespace
