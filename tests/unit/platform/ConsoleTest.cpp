/*
 * Drives the release, debug and trace consoles and checks what reaches standard output, standard
 * error, the log files and the capture buffer, then does the same for the message box's text
 * output. Behaviour is chosen through one shared settings object, which the fixture resets around
 * each test. A test changes the settings first, then starts a StdCapture, writes, and compares the
 * captured text and the log files.
 */
#include "platform/Console.h"

#include <thread>

#include <gtest/gtest.h>

#include "platform/MemoryManager.h"
#include "platform/MessageBox.h"
#include "support/StdCapture.h"

namespace {

// Every test starts from the settings a plain start-up gives, with the log files in a temp dir.
class ConsoleTest : public ::testing::Test {
protected:
    // The reset beforehand drops whatever earlier code left in the shared settings. The one in
    // TearDown runs while dir still exists, so the settings stop naming its files before it is
    // destroyed.
    void SetUp() override { Console_Settings() = ConsoleSettings{}; }
    void TearDown() override { Console_Settings() = ConsoleSettings{}; }
    // Gives the release and debug consoles separate files. newerFormat stays as it was, so a test
    // that needs it sets it itself.
    void UseLogs() {
        ConsoleSettings& s = Console_Settings();
        s.output = true;
        s.outputPath = dir.File("release.log");
        s.debugOutput = true;
        s.debugOutputPath = dir.File("debug.log");
    }
    TempDir dir;
};

}  // namespace

TEST_F(ConsoleTest, LongLinesAreCutTo4095Bytes) {
    UseLogs();
    Console_Settings().newerFormat = true;
    std::string line(5000, 'q');
    StdCapture out;
    g_ReleaseConsole->Output("%s", line.c_str());
    EXPECT_EQ(out.Stop(), std::string(4095, 'q'));
    EXPECT_EQ(ReadWholeFile(dir.File("release.log")), std::string(4095, 'q'));
}

TEST_F(ConsoleTest, OlderFormatStandardOutputHasNoLimit) {
    // newerFormat keeps its default here, unlike in the test above, and the same length comes
    // through uncut.
    std::string line(5000, 'r');
    StdCapture out;
    g_ReleaseConsole->Output("%s", line.c_str());
    EXPECT_EQ(out.Stop(), line);
}

TEST_F(ConsoleTest, NullFormatWritesNothing) {
    // Both logs are on so that a stray write to either file would show as well.
    UseLogs();
    StdCapture out;
    g_ReleaseConsole->Output(nullptr);
    g_DebugConsole->Output(nullptr);
    EXPECT_EQ(out.Stop(), "");
    EXPECT_EQ(ReadWholeFile(dir.File("release.log")), "");
    EXPECT_EQ(ReadWholeFile(dir.File("debug.log")), "");
}

TEST_F(ConsoleTest, EachConsoleWritesOnlyItsOwnFile) {
    UseLogs();
    Console_Settings().newerFormat = true;
    StdCapture out;
    g_ReleaseConsole->Output("release %d\n", 1);
    g_DebugConsole->Output("debug %d\n", 2);
    // There is no separate trace file: this line lands in the debug console's log, between its two
    // lines.
    g_TraceConsole->Output("trace %d\n", 3);
    g_DebugConsole->Output("debug %d\n", 4);
    EXPECT_EQ(out.Lines(), (std::vector<std::string>{"release 1", "debug 2", "trace 3", "debug 4"}));
    EXPECT_EQ(ReadWholeFile(dir.File("release.log")), "release 1\n");
    // With "-debugoutput" the trace lines interleave with the debug console's lines.
    EXPECT_EQ(ReadWholeFile(dir.File("debug.log")), "debug 2\ntrace 3\ndebug 4\n");
}

TEST_F(ConsoleTest, TraceLinesGoNowhereWithoutDebugOutput) {
    ConsoleSettings& s = Console_Settings();
    // Only the release log is on. Without debugOutput a trace line does not even reach standard
    // output.
    s.output = true;
    s.outputPath = dir.File("release.log");
    s.newerFormat = true;
    StdCapture out;
    g_TraceConsole->Output("Create Error Form\n");
    EXPECT_EQ(out.Stop(), "");
    EXPECT_EQ(ReadWholeFile(dir.File("release.log")), "");
}

TEST_F(ConsoleTest, NewerFormatNormalisesLineEndsOnStandardOutputOnly) {
    UseLogs();
    Console_Settings().newerFormat = true;
    StdCapture out;
    // Both "\r\n" and "\n\r" count as one line end, so these 7 bytes print as 5, while the log
    // keeps all 7.
    g_ReleaseConsole->Output("a\r\nb\n\rc");
    EXPECT_EQ(out.Stop(), "a\nb\nc");
    EXPECT_EQ(ReadWholeFile(dir.File("release.log")), "a\r\nb\n\rc");
}

TEST_F(ConsoleTest, UnopenableLogFileLosesTheLineOnly) {
    ConsoleSettings& s = Console_Settings();
    s.output = true;
    // The directories in this path are not created, so opening the log fails while standard output
    // still gets the line.
    s.outputPath = dir.File("missing/dir/release.log");
    s.newerFormat = true;
    StdCapture out;
    g_ReleaseConsole->Output("still shown\n");
    EXPECT_EQ(out.Stop(), "still shown\n");
}

TEST_F(ConsoleTest, OutputDebugStringGoesToStandardError) {
    Console_Settings().outputDebugString = true;
    Console_Settings().newerFormat = true;
    StdCapture err(STDERR_FILENO);
    g_DebugConsole->Output("to the debugger\n");
    EXPECT_EQ(err.Stop(), "to the debugger\n");
}

TEST_F(ConsoleTest, CaptureKeepsWholeTextsOnly) {
    Console_Settings().captureConsole = true;
    Console_Settings().newerFormat = true;
    // Taking the text also empties the buffer, so anything held from earlier does not count
    // towards the sizes below.
    Debug_TakeCapturedConsole();
    StdCapture out;
    g_ReleaseConsole->Output("first\n");
    // 4000 is under the 4095-byte line limit, so each text arrives whole. Eight of them after
    // "first\n" make 32006 bytes; a ninth would make 36006 and is dropped entirely, and "tail"
    // then brings the total to 32010.
    std::string big(4000, 'z');
    for (int i = 0; i < 8; ++i) g_ReleaseConsole->Output("%s", big.c_str());  // 32000 more: fits
    g_ReleaseConsole->Output("%s", big.c_str());                              // would pass 32766: dropped
    g_ReleaseConsole->Output("tail");                                          // a shorter one still fits
    out.Stop();
    std::string captured = Debug_TakeCapturedConsole();
    EXPECT_EQ(captured.size(), 6 + 32000u + 4);
    EXPECT_EQ(captured.substr(0, 6), "first\n");
    EXPECT_EQ(captured.substr(captured.size() - 4), "tail");
}

TEST_F(ConsoleTest, ConsolesMayBeCalledFromManyThreads) {
    UseLogs();
    Console_Settings().newerFormat = true;
    StdCapture out;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) g_DebugConsole->Output("thread %d line %d\n", t, i);
        });
    // All writers must finish before the capture is stopped and the log is read.
    for (auto& th : threads) th.join();
    out.Stop();
    std::string log = ReadWholeFile(dir.File("debug.log"));
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 50; ++i)
            EXPECT_NE(log.find("thread " + std::to_string(t) + " line " + std::to_string(i) + "\n"),
                      std::string::npos);
}

TEST_F(ConsoleTest, FailedAllocationReportsTheTotalAndCallsBack) {
    MemoryManager_Init();
    Console_Settings().newerFormat = true;
    // Static because the callback is a lambda without captures, as a plain function pointer
    // requires.
    static std::string s_message;
    MemSetOutOfMemoryCallback([](const char* text, bool) { s_message = text; });
    StdCapture out;
    // 2^62 bytes is more than can be provided, so this must return null. It is the
    // 4611686018427387904 in the message below.
    EXPECT_EQ(MemAlloc(uint64_t(1) << 62, MEM_SITE, false), nullptr);
    std::vector<std::string> lines = out.Lines();
    // Unregistered before the ASSERT that can leave the test early, so later failures do not reach
    // this lambda.
    MemSetOutOfMemoryCallback(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 can match only at the start, which makes this a prefix test. The
    // console gets the total, while the failure text goes to the callback.
    EXPECT_EQ(lines[0].rfind("Total memory used = ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("(0x"), std::string::npos);
    EXPECT_EQ(s_message, "Memory allocation failed: Attempting to allocate 4611686018427387904 bytes\n");
}

TEST(MessageBox, HeadlessTextGoesToStandardErrorAndIsConfirmed) {
    for (bool headless : {true, false}) {
        MessageBox_SetHeadless(headless);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);  // no display either way
        StdCapture err(STDERR_FILENO);
        EXPECT_EQ(ShowMessageBox("Unable to find game!!: x"), kMessageBoxOk);
        EXPECT_EQ(err.Stop(), "Unable to find game!!: x\n");
    }
    // The flag outlives this test, so it is put back for those that follow.
    MessageBox_SetHeadless(false);
}
