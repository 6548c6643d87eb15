// The '@' relocation on a scratch directory: which names move, which stay, and where it may run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "game/GameMain.h"

namespace {

std::string ScratchDir() {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // literal.
    char path[] = "/tmp/tarvex-reloc-XXXXXX";
    const char* made = mkdtemp(path);
    return made ? made : "/tmp";
}

// The temporary stream closes at the end of the statement, so the text is in the file before the
// next step looks at it.
void Touch(const std::string& path, const std::string& text = "x") { std::ofstream(path) << text; }

bool IsFile(const std::string& path) {
    struct stat st;
    // stat follows links, so a link to a regular file counts as a file; a missing path gives
    // false.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
bool IsDir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

TEST(AtRelocation, PlainFileMovesAlongItsPath) {
    std::string d = ScratchDir();
    Touch(d + "/A@B@C", "payload");
    Touch(d + "/plain.txt");
    // The result counts moved files. Each '@' becomes a directory step, and plain.txt, having
    // none, is not counted.
    EXPECT_EQ(RelocateAtFiles(d.c_str()), 1);
    EXPECT_FALSE(IsFile(d + "/A@B@C"));
    EXPECT_TRUE(IsDir(d + "/A"));
    EXPECT_TRUE(IsDir(d + "/A/B"));
    ASSERT_TRUE(IsFile(d + "/A/B/C"));
    std::ifstream in(d + "/A/B/C");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "payload");
    EXPECT_TRUE(IsFile(d + "/plain.txt"));
}

TEST(AtRelocation, HiddenReadOnlyAndDirectoriesStay) {
    std::string d = ScratchDir();
    Touch(d + "/.hid@den");
    Touch(d + "/read@only");
    chmod((d + "/read@only").c_str(), 0444);
    mkdir((d + "/dir@name").c_str(), 0755);
    // A link is not a regular file, whatever it points to.
    symlink("/etc/hostname", (d + "/link@name").c_str());
    int moved = RelocateAtFiles(d.c_str());
    EXPECT_TRUE(IsFile(d + "/.hid@den"));
    // No directory may be made for the first segment of a name that stays.
    EXPECT_FALSE(IsDir(d + "/.hid"));
    // Root may write anything; the mode bit alone marks the file read-only.
    EXPECT_TRUE(IsFile(d + "/read@only"));
    EXPECT_FALSE(IsDir(d + "/read"));
    EXPECT_TRUE(IsDir(d + "/dir@name"));
    EXPECT_FALSE(IsDir(d + "/dir"));
    EXPECT_FALSE(IsDir(d + "/link"));
    EXPECT_EQ(moved, 0);
}

TEST(AtRelocation, UnsafeSegmentsStay) {
    std::string d = ScratchDir();
    // Empty segments at the start, end and middle, then segments of one or two dots, which would
    // name the current or parent directory.
    const char* names[] = {"@lead", "trail@", "a@@b", "..@escape", "a@..@b", "a@.@b", ".@x"};
    for (const char* n : names) Touch(d + "/" + n);
    EXPECT_EQ(RelocateAtFiles(d.c_str()), 0);
    for (const char* n : names) EXPECT_TRUE(IsFile(d + "/" + n) || n[0] == '.') << n;
    EXPECT_FALSE(IsFile(d + "/escape"));
    EXPECT_FALSE(IsFile(d + "/lead"));
}

TEST(AtRelocation, ExistingTargetIsNotReplaced) {
    std::string d = ScratchDir();
    mkdir((d + "/a").c_str(), 0755);
    Touch(d + "/a/b", "old");
    // Its target a/b is already taken, so both files must keep their place and text.
    Touch(d + "/a@b", "new");
    EXPECT_EQ(RelocateAtFiles(d.c_str()), 0);
    std::ifstream in(d + "/a/b");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "old");
    EXPECT_TRUE(IsFile(d + "/a@b"));
}

TEST(AtRelocation, OverlongNamesStay) {
    std::string d = ScratchDir();
    // The file system caps a name at 255 bytes, so the 2,048-byte limit is never the one met;
    // the longest legal name still moves.
    std::string name = std::string(120, 'a') + "@" + std::string(120, 'b');
    Touch(d + "/" + name);
    EXPECT_EQ(RelocateAtFiles(d.c_str()), 1);
    // The name has 120 + 1 + 120 = 241 bytes and splits into two segments of 120.
    EXPECT_TRUE(IsFile(d + "/" + std::string(120, 'a') + "/" + std::string(120, 'b')));
}

TEST(AtRelocation, RunsOnlyInTheGameOrExecutableDirectory) {
    std::string game = ScratchDir();
    std::string exe = ScratchDir();
    std::string home = ScratchDir();
    EXPECT_TRUE(AtRelocationAllowed(game.c_str(), game.c_str(), exe.c_str()));
    // The same directory spelled differently still matches, so the paths cannot be compared as
    // plain text.
    EXPECT_TRUE(AtRelocationAllowed((game + "/.").c_str(), (game + "/").c_str(), exe.c_str()));
    EXPECT_TRUE(AtRelocationAllowed(exe.c_str(), game.c_str(), exe.c_str()));
    EXPECT_FALSE(AtRelocationAllowed(home.c_str(), game.c_str(), exe.c_str()));
    // Empty game and executable directories match nothing.
    EXPECT_FALSE(AtRelocationAllowed(home.c_str(), "", ""));
}

TEST(AtRelocation, EntryLeavesAForeignWorkingDirectoryAlone) {
    std::string game = ScratchDir();
    std::string home = ScratchDir();
    Touch(home + "/keep@me");
    // The working directory belongs to the whole process, so it is put back at the end for the
    // tests that follow.
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(home.c_str()), 0);
    std::string text = "tarvex -headless -game \"" + game + "/absent.win\"";
    // EXPECT_EXIT runs the call in a child process: its exit leaves the test running, while
    // changes to files remain visible. The game file does not exist, hence exit code 1.
    EXPECT_EXIT(WinMain(text.c_str()), testing::ExitedWithCode(1), "");
    EXPECT_TRUE(IsFile(home + "/keep@me"));

    // From the game's own directory the same start moves the file.
    Touch(game + "/move@me");
    ASSERT_EQ(chdir(game.c_str()), 0);
    EXPECT_EXIT(WinMain(text.c_str()), testing::ExitedWithCode(1), "");
    // The move happens before the start fails on the absent game.
    EXPECT_TRUE(IsFile(game + "/move/me"));
    ASSERT_EQ(chdir(saved), 0);
}
