// Crash reports: the dump path rule, the UUID form, and a real fault caught by the handler.
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "game/CrashDump.h"

namespace {
std::string ScratchDir() {
    // mkdtemp writes the unique name over the X characters, so this must be a writable array. A
    // new directory for each call keeps one test's report out of another's search.
    char path[] = "/tmp/tarvex-dump-XXXXXX";
    const char* made = mkdtemp(path);
    return made ? made : "/tmp";
}

// The one .dmp file of a directory, or "".
std::string FindDump(const std::string& dir) {
    // Stays empty if the directory cannot be opened. With several dumps the last one listed would
    // win, in no fixed order, so callers pass a directory of their own.
    std::string found;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dmp") == 0) found = dir + "/" + name;
        }
        closedir(d);
    }
    return found;
}

std::string ReadAll(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}
}  // namespace

TEST(CrashDump, PathHasOneSeparatorWithOrWithoutATrailingOne) {
    struct Case {
        const char* dir;
        const char* expected;
    };
    // A backslash counts as a separator too, and an empty directory gets none, which keeps the
    // result relative instead of putting it at the root.
    const Case cases[] = {
        {"/tmp/dumps", "/tmp/dumps/U.dmp"},
        {"/tmp/dumps/", "/tmp/dumps/U.dmp"},
        {"C:\\dumps\\", "C:\\dumps\\U.dmp"},
        {"", "U.dmp"},
    };
    for (const Case& c : cases) {
        char out[256];
        ASSERT_TRUE(CrashDump_FilePath(out, sizeof out, c.dir, "U"));
        EXPECT_STREQ(out, c.expected) << c.dir;
    }
    // The full path needs 15 characters and a terminator, so 8 bytes must be refused.
    char tiny[8];
    EXPECT_FALSE(CrashDump_FilePath(tiny, sizeof tiny, "/long/dir", "U"));
}

TEST(CrashDump, UuidsAreVersionFourAndNew) {
    // 32 hex digits, four hyphens and the terminator make 37.
    char a[37];
    char b[37];
    CrashDump_NewUuid(a);
    CrashDump_NewUuid(b);
    std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    EXPECT_TRUE(std::regex_match(a, form)) << a;
    EXPECT_STRNE(a, b);
}

TEST(CrashDump, FaultWritesAReportAndExitsWithOne) {
    // Neither nested level exists yet, so the report can only appear if the missing directories
    // are created.
    std::string dir = ScratchDir() + "/nested/dumps";
    // The block runs in a child process, so the handlers and the exit do not touch the test
    // runner. The report reaches the parent through the file on disk.
    EXPECT_EXIT(
        {
            CrashDump_Install(false, dir.c_str());
            CrashDump_SetScriptStack("gml_Script_boom:12\ngml_Object_obj_Step_0:3");
            CrashDump_SetFailingFunction("gml_Script_boom");
            raise(SIGSEGV);
        },
        testing::ExitedWithCode(1), "");
    std::string dump = FindDump(dir);
    ASSERT_FALSE(dump.empty());
    std::string text = ReadAll(dump);
    EXPECT_NE(text.find("signal: 11 (SIGSEGV)"), std::string::npos);
    EXPECT_NE(text.find("address: 0x"), std::string::npos);
    EXPECT_NE(text.find("backtrace:"), std::string::npos);
    EXPECT_NE(text.find("gml_Script_boom:12"), std::string::npos);
    EXPECT_NE(text.find("failing function: gml_Script_boom"), std::string::npos);
    // The first argument of CrashDump_Install was false, so the memory map must be absent; the
    // next test passes true and expects it.
    EXPECT_EQ(text.find("memory map:"), std::string::npos);
}

TEST(CrashDump, FullDumpAddsTheMemoryMapAndAbortIsCaught) {
    std::string dir = ScratchDir();
    EXPECT_EXIT(
        {
            CrashDump_Install(true, dir.c_str());
            abort();
        },
        testing::ExitedWithCode(1), "");
    // If no dump was written, the path is empty, the text reads as empty and both searches below
    // fail.
    std::string text = ReadAll(FindDump(dir));
    EXPECT_NE(text.find("(SIGABRT)"), std::string::npos);
    EXPECT_NE(text.find("memory map:"), std::string::npos);
}

TEST(CrashDump, HeadlessReportGoesToStandardOutput) {
    std::string dir = ScratchDir();
    // Death-test output is matched on standard error: send standard output there for the check.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            CrashDump_Install(false, dir.c_str());
            raise(SIGFPE);
        },
        testing::ExitedWithCode(1),
        "Exception detected during headless!\nTXL stack frame is!\n(.|\n)*CreateMiniDump called...(.|\n)*Minidump "
        "created.\nMinidump filepath is .*\\.dmp\\.\nException happened code=00000008");
}
