/*
 * Exercises the platform file layer against the real POSIX file system: path splitting, name
 * masks, directory listing, tree creation and deletion, renaming, environment lookups and
 * whole-file reads. Functions that return text hand over a heap block, which Take copies and
 * releases, so nearly every expectation goes through it. Tests that touch the disk use the
 * fixture, which gives each one a fresh directory and afterwards returns to the old working
 * directory. The working directory, TMPDIR and the file area roots belong to the whole process, so
 * a test that changes one puts it back or clears it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/Files.h"
#include "platform/MemoryManager.h"

namespace {

// Takes ownership of a returned text.
std::string Take(char* text) {
    // A marker instead of an empty string keeps a null result apart from an allocated empty text,
    // so an expectation of "" fails when null comes back.
    if (!text) return "<null>";
    std::string out(text);
    // The block must go back through MemFree, not std::free, and only after the copy above is
    // made.
    MemFree(text);
    return out;
}

void WriteFile(const std::string& path, const std::string& content) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the caller's next step looks at it.
    std::ofstream(path, std::ios::binary) << content;
}

// A file that cannot be opened reads as "", the same as an empty one, so callers compare against
// non-empty content.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/tarvex-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // With a null buffer getcwd allocates one with malloc, hence std::free here rather than
        // MemFree.
        char* cwd = getcwd(nullptr, 0);
        savedCwd = cwd;
        std::free(cwd);
    }
    void TearDown() override {
        // A test may have moved into root. Leaving it first keeps the next test from starting in a
        // deleted directory.
        ASSERT_EQ(chdir(savedCwd.c_str()), 0);
        std::error_code ec;
        // Gives root itself, not its contents, full owner rights so that its entries can be
        // removed. The error_code overloads keep a cleanup failure from throwing.
        std::filesystem::permissions(root, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(root, ec);
    }
    std::string root;
    std::string savedCwd;
};

}  // namespace

TEST(Paths, SplitAtEitherSeparator) {
    struct Case {
        const char* path;
        const char* directory;
        // Keeps the separator found in the path rather than a normalised one: "a/b\c.txt" gives
        // "a/b\". For "/file" only this form tells the root from no directory at all.
        const char* directoryWithSeparator;
        const char* name;
    };
    const Case cases[] = {
        {"dir\\file.txt", "dir", "dir\\", "file.txt"},
        {"dir/file.txt", "dir", "dir/", "file.txt"},
        {"file.txt", "", "", "file.txt"},
        {"a/b\\c.txt", "a/b", "a/b\\", "c.txt"},
        {"a\\b/c.txt", "a\\b", "a\\b/", "c.txt"},
        {"/file", "", "/", "file"},
        {"dir/", "dir", "dir/", ""},
        {"\xc3\xa9t\xc3\xa9/\xc3\xa7" "a.txt", "\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9/", "\xc3\xa7" "a.txt"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Take(Path_GetDirectory(c.path, false)), c.directory);
        EXPECT_EQ(Take(Path_GetDirectory(c.path, true)), c.directoryWithSeparator);
        EXPECT_EQ(Take(Path_GetName(c.path)), c.name);
    }
    // Null input gives an allocated empty text, not null; Take would otherwise return its marker.
    EXPECT_EQ(Take(Path_GetDirectory(nullptr, true)), "");
    EXPECT_EQ(Take(Path_GetName(nullptr)), "");
}

TEST(Paths, ExtensionAndDrive) {
    // The extension includes its dot, so "name." gives "." while a name without a dot gives "".
    const std::pair<const char*, const char*> extensions[] = {
        {"archive.tar.gz", ".gz"}, {"README", ""},   {"dir\\a.txt", ".txt"},
        {"name.", "."},            {".hidden", ".hidden"},
        {"dir.d/file", ".d/file"},  // the last dot counts even inside a directory name
    };
    for (const auto& [path, extension] : extensions) EXPECT_EQ(Take(Path_GetExtension(path)), extension) << path;
    EXPECT_EQ(Take(Path_GetExtension(nullptr)), "");

    // A drive is a letter followed by a colon: "c" lacks the colon, "1:x" and "::" lack the
    // letter.
    const std::pair<const char*, const char*> drives[] = {
        {"C:\\games\\x", "C:"}, {"d:", "d:"}, {"/home/x", ""}, {"c", ""}, {"", ""}, {"1:x", ""}, {"::", ""}};
    for (const auto& [path, drive] : drives) EXPECT_EQ(Take(Path_GetDrive(path)), drive) << path;
}

TEST(Paths, WindowsNameMasks) {
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    };
    // "?" takes exactly one character, and a two-byte UTF-8 letter counts as one. For "*ab?" on
    // "abcabd" the first "ab" leaves text over, so the star must stretch to "abc" before "ab?"
    // fits "abd". Case is ignored for ASCII letters, but the last pair shows that accented
    // capitals stay distinct.
    for (const Case& c : {
             Case{"a.txt", "*.txt", true},     Case{"A.TXT", "*.txt", true},   Case{"a.txt.bak", "*.txt", false},
             Case{"readme", "*.*", true},      Case{"a.b", "*.*", true},       Case{"readme", "*.", false},
             Case{"ab", "a?", true},           Case{"a", "a?", false},         Case{"a\xc3\xa9", "a?", true},
             Case{"abcabd", "*ab?", true},     Case{"x", "*", true},           Case{"", "*", true},
             Case{"save1.dat", "save?.DAT", true}, Case{"\xc3\x89.txt", "\xc3\xa9*", false},
         }) {
        EXPECT_EQ(NameMatchesMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
    }
}

TEST_F(FilesTest, FindingEntriesSortsThemAndReportsTheirAttributes) {
    // Written out of order, with one capital and one name the mask must leave out, so that both
    // sorting and filtering show.
    for (const char* name : {"b.txt", "a.txt", "C.txt", ".h.txt", "x.dat"}) WriteFile(root + "/" + name, "x");
    mkdir((root + "/d.txt").c_str(), 0777);
    chmod((root + "/b.txt").c_str(), 0444);
    std::vector<std::pair<std::string, int32_t>> found;
    Directory_FindMatching(
        (root + "/*.TXT").c_str(),
        [](const char* name, int32_t attributes, void* user) {
            // The lambda captures nothing, so the vector travels through the user pointer. Each
            // name is copied into a std::string during the call.
            static_cast<std::vector<std::pair<std::string, int32_t>>*>(user)->emplace_back(name, attributes);
        },
        &found);
    // The order is by byte value: "." (46), "C" (67), "a" (97). A plain file has 32; the dot file
    // adds 2 and the read-only file adds 1, while the directory has 16.
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {".h.txt", 34}, {"C.txt", 32}, {"a.txt", 32}, {"b.txt", 33}, {"d.txt", 16}};
    EXPECT_EQ(found, expected);
    EXPECT_EQ(File_Attributes((root + "/b.txt").c_str()), 33);
    EXPECT_EQ(File_Attributes((root + "/d.txt/").c_str()), 16);
    EXPECT_EQ(File_Attributes((root + "/none").c_str()), -1);
}

TEST(TempDirectory, FromTmpdirElseTmp) {
    const char* old = std::getenv("TMPDIR");
    // Copied because setenv may invalidate the pointer from getenv. After that, old only tells
    // whether the variable was set.
    std::string saved = old ? old : "";

    setenv("TMPDIR", "/var/tmp/tarvex-test", 1);
    EXPECT_STREQ(InitTempDirectory(), "/var/tmp/tarvex-test");
    EXPECT_EQ(Take(Path_GetTempDirectory()), "/var/tmp/tarvex-test");

    unsetenv("TMPDIR");
    EXPECT_STREQ(InitTempDirectory(), "/tmp");
    EXPECT_EQ(Take(Path_GetTempDirectory()), "/tmp");

    setenv("TMPDIR", "", 1);  // set but empty counts as unset
    EXPECT_STREQ(InitTempDirectory(), "/tmp");

    if (old) setenv("TMPDIR", saved.c_str(), 1); else unsetenv("TMPDIR");
}

TEST_F(FilesTest, ExistenceTests) {
    WriteFile(root + "/file.txt", "x");
    ASSERT_EQ(mkdir((root + "/sub").c_str(), 0777), 0);
    // A pipe without a writer blocks whoever opens it for reading, so an existence test that
    // opened the path would hang here.
    ASSERT_EQ(mkfifo((root + "/pipe").c_str(), 0666), 0);

    struct Case {
        std::string path;
        bool file;
        bool directory;
    };
    const Case cases[] = {
        {root + "/file.txt", true, false},
        {root + "\\file.txt", true, false},
        {root + "/sub", false, true},
        {root + "\\sub\\", false, true},
        {root + "/missing", false, false},
        {root + "/file.txt/below", false, false},
        {"/dev/null", false, false},  // a device is not a file
        {root + "/pipe", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileExists(c.path.c_str()), c.file) << c.path;
        EXPECT_EQ(DirectoryExists(c.path.c_str()), c.directory) << c.path;
    }
    EXPECT_FALSE(FileExists(nullptr));
    EXPECT_FALSE(DirectoryExists(nullptr));
}

TEST_F(FilesTest, CreateDirectoryTreeMakesEveryLevel) {
    std::string nested = root + "\\a\\b/c\\";
    EXPECT_TRUE(CreateDirectoryTree(nested.c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(root + "/a"));
    EXPECT_TRUE(std::filesystem::is_directory(root + "/a/b"));
    EXPECT_TRUE(std::filesystem::is_directory(root + "/a/b/c"));
    EXPECT_TRUE(CreateDirectoryTree(nested.c_str()));  // already there

    // Repeated separators must not count as empty levels.
    EXPECT_TRUE(CreateDirectoryTree((root + "/x//y///").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(root + "/x/y"));
}

TEST_F(FilesTest, CreateDirectoryTreeRelativeToWorkingDirectory) {
    ASSERT_EQ(chdir(root.c_str()), 0);
    EXPECT_TRUE(CreateDirectoryTree("single"));  // its parent is the working directory
    EXPECT_TRUE(std::filesystem::is_directory(root + "/single"));
    EXPECT_TRUE(CreateDirectoryTree("rel\\deeper\\"));
    EXPECT_TRUE(std::filesystem::is_directory(root + "/rel/deeper"));
}

TEST_F(FilesTest, CreateDirectoryTreeFailures) {
    WriteFile(root + "/file.txt", "x");
    EXPECT_FALSE(CreateDirectoryTree(nullptr));
    EXPECT_FALSE(CreateDirectoryTree(""));
    // An existing directory counts as success, but a file in its place is a failure, as is a file
    // in the middle of the path below.
    EXPECT_FALSE(CreateDirectoryTree((root + "/file.txt").c_str()));
    EXPECT_FALSE(CreateDirectoryTree((root + "/file.txt/sub/deeper").c_str()));
    EXPECT_TRUE(CreateDirectoryTree("/"));
}

TEST_F(FilesTest, DeleteDirectoryTreeRemovesEverything) {
    std::string tree = root + "/tree";
    std::filesystem::create_directories(tree + "/sub/deeper");
    std::filesystem::create_directories(tree + "/locked");
    // Names beside "." and ".." that any listing position may hold; none may be skipped.
    for (const char* name : {"/.a", "/..b", "/...", "/plain", "/sub/f", "/sub/deeper/g", "/locked/h"}) {
        WriteFile(tree + name, "data");
    }
    chmod((tree + "/plain").c_str(), 0444);
    // Without write permission on the directory, an ordinary user cannot unlink the entry inside,
    // so the deletion has to change the mode first. The read-only file above needs no such step,
    // since unlinking depends on the parent directory.
    chmod((tree + "/locked").c_str(), 0500);
    // A link to a directory outside the tree goes, what it points at stays.
    std::filesystem::create_directories(root + "/outside");
    WriteFile(root + "/outside/keep", "keep");
    std::filesystem::create_directory_symlink(root + "/outside", tree + "/link");

    DeleteDirectoryTree((tree + "\\").c_str());
    EXPECT_FALSE(std::filesystem::exists(tree));
    EXPECT_EQ(ReadFile(root + "/outside/keep"), "keep");
}

TEST_F(FilesTest, DeleteDirectoryTreeLeavesOtherThingsAlone) {
    DeleteDirectoryTree(nullptr);
    DeleteDirectoryTree("");
    WriteFile(root + "/file.txt", "x");
    DeleteDirectoryTree((root + "/file.txt").c_str());
    EXPECT_TRUE(std::filesystem::exists(root + "/file.txt"));
    std::filesystem::create_directories(root + "/target");
    WriteFile(root + "/target/inner", "x");
    std::filesystem::create_directory_symlink(root + "/target", root + "/alias");
    DeleteDirectoryTree((root + "/alias").c_str());  // a link given as the tree is not followed
    EXPECT_TRUE(std::filesystem::exists(root + "/target/inner"));
}

TEST_F(FilesTest, RenameNeverReplaces) {
    WriteFile(root + "/old", "old");
    WriteFile(root + "/taken", "taken");
    // POSIX rename would silently replace the target. Here the call must fail and leave both files
    // as they were, which the next rename of the same source relies on.
    EXPECT_NE(File_Rename((root + "/old").c_str(), (root + "/taken").c_str()), 0);
    EXPECT_EQ(ReadFile(root + "/old"), "old");
    EXPECT_EQ(ReadFile(root + "/taken"), "taken");

    EXPECT_EQ(File_Rename((root + "\\old").c_str(), (root + "/new").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(root + "/old"));
    EXPECT_EQ(ReadFile(root + "/new"), "old");

    EXPECT_NE(File_Rename((root + "/missing").c_str(), (root + "/other").c_str()), 0);
    EXPECT_NE(File_Rename(nullptr, (root + "/other").c_str()), 0);
}

TEST_F(FilesTest, WorkingDirectoryKeepsItsWholeUtf8Name) {
    // 100 two-byte characters: twice as many bytes as UTF-16 code units.
    std::string name;
    for (int i = 0; i < 100; ++i) name += "\xc3\xa9";
    std::string dir = root + "/" + name;
    ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // canonical resolves symbolic links, as the reported working directory does, so the two agree
    // even where /tmp is a link.
    EXPECT_EQ(Take(GetWorkingDirectory()), std::filesystem::canonical(dir).string());
}

TEST(Environment, VariableOrNull) {
    setenv("TARVEX_TEST_VAR", "value \xc3\xa9", 1);
    EXPECT_EQ(Take(Env_GetVariable("TARVEX_TEST_VAR")), "value \xc3\xa9");
    setenv("TARVEX_TEST_VAR", "", 1);
    // A variable that is set but empty gives an empty text; only an unset one gives null.
    EXPECT_EQ(Take(Env_GetVariable("TARVEX_TEST_VAR")), "");
    unsetenv("TARVEX_TEST_VAR");
    EXPECT_EQ(Env_GetVariable("TARVEX_TEST_VAR"), nullptr);
    EXPECT_EQ(Env_GetVariable(nullptr), nullptr);
}

TEST_F(FilesTest, FileAreasReadWholeFiles) {
    std::filesystem::create_directories(root + "/save/sub");
    std::filesystem::create_directories(root + "/bundle");
    // The explicit length keeps the embedded zero byte, where a plain literal would stop after
    // "s".
    WriteFile(root + "/save/sub/s.txt", std::string("s\0v", 3));
    WriteFile(root + "/bundle/b.txt", "bundle");
    // One root ends in a separator and the other does not; lookups must work with both.
    FileArea_SetRoots((root + "/save").c_str(), (root + "/bundle/").c_str());

    EXPECT_TRUE(SaveFileExists("sub\\s.txt"));
    EXPECT_FALSE(SaveFileExists("b.txt"));
    EXPECT_FALSE(SaveFileExists("sub"));  // a directory cannot be read as a file
    EXPECT_TRUE(BundleFileExists("b.txt"));

    // Starts at a value no read here produces, so the check below proves that the size was
    // written.
    uint32_t size = 99;
    char* data = ReadSaveFile("sub/s.txt", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(std::string(data, 4), std::string("s\0v\0", 4));  // terminated after the bytes
    MemFree(data);

    EXPECT_EQ(Take(ReadBundleFile("b.txt", &size)), "bundle");
    EXPECT_EQ(Take(ReadBundleFile((root + "/bundle/b.txt").c_str(), &size)), "bundle");  // absolute
    // A failed read returns null and also resets the size, which still held the length of the
    // previous file.
    EXPECT_EQ(ReadBundleFile("missing", &size), nullptr);
    EXPECT_EQ(size, 0u);
    // The roots outlive this test, so they are cleared before TearDown deletes the directories
    // they name.
    FileArea_SetRoots(nullptr, nullptr);
}
