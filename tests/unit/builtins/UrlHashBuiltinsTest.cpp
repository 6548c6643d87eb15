// The URL, digest and base64 builtins through the builtin table. URL opening runs a fake
// xdg-open first on PATH that writes each argument it got on its own line.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "builtins/Function_Url.h"
#include "builtins/RegistrationCheck.h"
#include "platform/FileAreas.h"
#include "platform/Files.h"
#include "support/BuiltinCall.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"

namespace {

// Runs a builtin with one text argument and hands back its text result. The error check is an
// EXPECT, so after a failure the text is still taken and the remaining rows of a table still run.
std::string Call1(const char* name, const char* text) {
    BuiltinOutcome o = CallBuiltin(name, {ArgText(text)});
    EXPECT_EQ(o.error, "") << name;
    return TakeText(o);
}

// A file that cannot be opened gives an empty string, so a missing argument file shows up as a
// plain mismatch.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class UrlHashBuiltinsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Emptied first, so the table holds just the names that the next call registers.
        CodeFunction_FreeTable();
        Builtins_RegisterUrlHash();
        // mkdtemp replaces the X characters in place, which is why this is a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/urlhashXXXXXX";
        m_dir = mkdtemp(pattern);
        m_oldPath = getenv("PATH") ? getenv("PATH") : "";
        mkdir((m_dir + "/data").c_str(), 0700);
        mkdir((m_dir + "/save").c_str(), 0700);  // XDG_DATA_HOME/project below
        mkdir((m_dir + "/bundle").c_str(), 0700);
        mkdir((m_dir + "/bin").c_str(), 0700);
        // The project's directory under XDG_DATA_HOME is a link to save, so tests can write to
        // m_dir/save directly and the builtins find the file under the project name.
        symlink((m_dir + "/save").c_str(), (m_dir + "/data/proj").c_str());
        setenv("XDG_DATA_HOME", (m_dir + "/data").c_str(), 1);
        FileAreas_Reset();
        FileAreas_SetGameFile((m_dir + "/bundle/game.win").c_str());
        FileAreas_SetProjectName("proj");
        FileAreas_Install();
    }
    void TearDown() override {
        // PATH has to come back before the rm below: a test may have left it naming only the
        // test's bin directory, where the shell would find no rm.
        setenv("PATH", m_oldPath.c_str(), 1);
        FileArea_Install(nullptr);
        FileAreas_Reset();
        CodeFunction_FreeTable();
        std::system(("rm -rf '" + m_dir + "'").c_str());
    }
    // Puts a recording xdg-open in front of the real one. Because "$@" is quoted, each argument
    // gets its own line, so a URL split at a space would show as two lines. The redirection is
    // outside the loop, so each launch starts the args file afresh.
    void FakeOpener() {
        const std::string script = m_dir + "/bin/xdg-open";
        // The stream is a temporary that closes at the end of the statement, so the script is
        // complete on disk before it is made executable and run.
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << m_dir
                              << "/args'\n";
        chmod(script.c_str(), 0755);
        setenv("PATH", (m_dir + "/bin:" + m_oldPath).c_str(), 1);
    }
    std::string m_dir;
    std::string m_oldPath;
};

TEST_F(UrlHashBuiltinsTest, NamesAreRegisteredWithTheirCounts) {
    ExpectRegisteredOnce({{"url_open", 1}, {"Ondrel_OpenURL", 1}, {"url_open_ext", 2}, {"Ondrel_OpenURL_ext", 2},
                          {"url_open_full", 3}, {"Ondrel_OpenURL_full", 3}, {"url_get_domain", 1},
                          {"base64_encode", 1}, {"base64_decode", 1}, {"md5_string_utf8", 1},
                          {"md5_string_unicode", 1}, {"md5_file", 1}, {"sha1_string_utf8", 1},
                          {"sha1_string_unicode", 1}, {"sha1_file", 1}});
}

TEST_F(UrlHashBuiltinsTest, DigestsAndBase64OfKnownVectors) {
    struct Case {
        const char* builtin;
        const char* input;
        const char* expected;
    };
    // The decoding rows show where reading ends: aGVs gives "hel", and a '=' or a space after it
    // stops the decoding with no error, dropping what follows.
    const Case cases[] = {
        {"md5_string_utf8", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"md5_string_utf8", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"sha1_string_utf8", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        // "a\0b\0c\0": six bytes
        {"md5_string_unicode", "abc", "ce1473cf80c6b3fda8e3dfc006adc315"},
        {"sha1_string_unicode", "abc", "9f04f41a848514162050e3d68c1a7abb441dc2b5"},
        // U+1F600 gives the units F600, 0001: the bytes 00 F6 01 00
        {"md5_string_unicode", "\xF0\x9F\x98\x80", "3a027bf5e5541e10f98dc576cc42b991"},
        {"base64_encode", "hello", "aGVsbG8="},
        {"base64_encode", "", ""},
        {"base64_decode", "aGVsbG8=", "hello"},
        {"base64_decode", "aGVs=bG8", "hel"},
        {"base64_decode", "aGVs bG8=", "hel"},
        {"base64_decode", "aGUAbG8=", "he"},  // a decoded zero byte ends the text
        {"url_get_domain", "anything", "localhost"},
    };
    for (const Case& c : cases) EXPECT_EQ(Call1(c.builtin, c.input), c.expected) << c.builtin << " " << c.input;
}

// Both files hold "abc", so a name found in either area must give the digest of the known vectors
// above. Call1 also expects no error, so a missing file yields empty text quietly.
TEST_F(UrlHashBuiltinsTest, FileDigestsReadEitherAreaAndMissingGivesEmpty) {
    std::ofstream(m_dir + "/save/s.txt") << "abc";
    std::ofstream(m_dir + "/bundle/b.txt") << "abc";
    EXPECT_EQ(Call1("md5_file", "s.txt"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Call1("md5_file", "b.txt"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Call1("sha1_file", "s.txt"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Call1("sha1_file", "b.txt"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Call1("md5_file", "missing.txt"), "");
    EXPECT_EQ(Call1("sha1_file", "missing.txt"), "");
}

TEST_F(UrlHashBuiltinsTest, UrlReachesTheOpenerAsOneArgument) {
    FakeOpener();
    struct Case {
        const char* url;
        const char* arrives;
    };
    // The second row shows the rewriting of web addresses: the backslash becomes a slash and the
    // doubled slash after the host shrinks to one, while the pair after "http:" stays. In the
    // third row spaces, quotes and dashes pass through unchanged.
    const Case cases[] = {
        {"https://h/a b", "https://h/a b\n"},
        {"http://h//x\\y", "http://h/x/y\n"},
        {"mailto:a@b \"--x\" 'y'", "mailto:a@b \"--x\" 'y'\n"},
    };
    for (const Case& c : cases) {
        // Without this, a case that launches nothing could be compared with the output of the case
        // before it.
        unlink((m_dir + "/args").c_str());
        BuiltinOutcome o = CallBuiltin("url_open", {ArgText(c.url)});
        EXPECT_EQ(o.error, "") << c.url;
        EXPECT_EQ(o.Real(), 0.0) << c.url;
        // Read at once with no waiting, so this counts on the opener having finished when the call
        // returns.
        EXPECT_EQ(ReadAll(m_dir + "/args"), c.arrives) << c.url;
    }
}

TEST_F(UrlHashBuiltinsTest, SaveFileOpensAsPercentEncodedFileUrl) {
    FakeOpener();
    std::ofstream(m_dir + "/save/my page.html") << "x";
    BuiltinOutcome o = CallBuiltin("url_open_ext", {ArgText("my page.html"), ArgText("_blank")});
    EXPECT_EQ(o.error, "");
    char real[4096];
    // The expected URL is built from the resolved directory and names save, not the data/proj
    // link. The ASSERT stops the test before an unfilled buffer is used.
    ASSERT_NE(realpath(m_dir.c_str(), real), nullptr);
    EXPECT_EQ(ReadAll(m_dir + "/args"), Url_FromPath((std::string(real) + "/save/my page.html").c_str()) + "\n");
    EXPECT_EQ(o.Real(), 0.0);
    // The check on the opener builds its expected text with Url_FromPath too, so this one pins the
    // encoding itself: a space becomes %20, a percent sign %25, and slashes stay.
    EXPECT_EQ(Url_FromPath("/home/a b/%x.html"), "file:///home/a%20b/%25x.html");
}

TEST_F(UrlHashBuiltinsTest, RefusalsRaiseTheirTexts) {
    FakeOpener();
    struct Case {
        std::vector<RValue> args;
        const char* error;
    };
    // "C:x" has a colon but is refused like a text without one. The file protocol is refused in
    // any mix of cases shown, and a line break in an otherwise good address fails at the launch
    // step. The array is not const because each row's arguments are moved into the call.
    Case cases[] = {
        {{ArgText("C:x")},
         "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included file."},
        {{ArgText("nothing-here")},
         "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included file."},
        {{ArgText("FILE:/x")}, "file URI protocol not support."},
        {{ArgText("File:///etc/passwd")}, "file URI protocol not support."},
        {{ArgReal(3)}, "Illegal argument type"},
        {{ArgText("a:b"), ArgText("b")}, "Illegal argument count"},
        {{ArgText("https://h/\nx")}, "Could not launch openUrl"},
    };
    for (Case& c : cases) {
        BuiltinOutcome o = CallBuiltin("url_open", std::move(c.args));
        EXPECT_EQ(o.error, c.error);
    }
    // The directory is new for this test, so the absence of the args file covers all the rows
    // together.
    EXPECT_NE(access((m_dir + "/args").c_str(), F_OK), 0) << "nothing was launched";
}

TEST_F(UrlHashBuiltinsTest, MissingOpenerFailsWithOneWhenTheErrorIsCaught) {
    // FakeOpener was not called, so bin is empty and the search for xdg-open finds nothing.
    setenv("PATH", (m_dir + "/bin").c_str(), 1);
    BuiltinOutcome o = CallBuiltin("url_open", {ArgText("https://h/")});
    EXPECT_EQ(o.error, "Could not launch openUrl");
    // From here to the end of the test the same failure is reported as the return value 1 instead
    // of an error; a successful launch gives 0.
    ErrorSuppressionScope quiet;
    EXPECT_EQ(OpenURL("https://h/"), 1.0);
}

}  // namespace
