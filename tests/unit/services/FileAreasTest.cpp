/*
 * Checks how a file name given by a game becomes a full path in the bundle area or the save area,
 * and which names are refused. A name is folded against the current directory, compared with the
 * areas and whitelists, and either mapped, passed through or answered with an empty path and a
 * printed line. The later tests read, write and delete whole files by such names and by resolved
 * paths, and finally send the platform's own reads through the areas. The areas keep global state,
 * so tests that need another starting point call FileAreas_Reset first and then set the project
 * name or game file again.
 */
#include "platform/FileAreas.h"

#include <cstring>

#include "FileAreasFixture.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/MemoryManager.h"

namespace {

// Start of a refusal line; the folded full name and "'." follow it.
const std::string kRefused = "Error! not allowing file operation with filename '";

// Takes over the block and frees it. The copy stops at the first zero byte, so it suits text but
// not binary data; a null block becomes "<null>", which keeps a failed read apart from an empty
// file.
std::string Take(char* block) {
    std::string text = block ? block : "<null>";
    MemFree(block);
    return text;
}

}  // namespace

// One relative name has two answers, depending on whether it is resolved for reading from the
// bundle or for the save area. Neither answer prints anything.
TEST_F(FileAreasTest, RelativeNameReadsFromGameAndWritesToSaveArea) {
    StdCapture out;
    EXPECT_EQ(Bundle("save.txt"), game + "/save.txt");
    EXPECT_EQ(Save("save.txt"), data + "/Proj/save.txt");
    EXPECT_EQ(out.Stop(), "");
}

TEST_F(FileAreasTest, SaveRootIsDataHomeAndProjectAndIsTracedOnce) {
    // The fixture has already asked for the save root and so used up the one-time line; the reset
    // makes it due again.
    FileAreas_Reset();
    FileAreas_SetProjectName("Proj");
    Console_Settings().debugOutput = true;  // lets the trace console write (to standard output)
    StdCapture out;
    EXPECT_EQ(std::string(FileAreas_SaveRoot()), saveRoot);
    EXPECT_EQ(std::string(FileAreas_SaveRoot()), saveRoot);
    // Two calls, one line: the second call returns the root without tracing it.
    EXPECT_EQ(out.Lines(), (std::vector<std::string>{"SavePrePend = " + saveRoot}));
    // The console settings are global, so they go back to their defaults here.
    Console_Settings() = ConsoleSettings{};
}

TEST_F(FileAreasTest, SaveRootDefaultsToLocalShareUnderHome) {
    FileAreas_Reset();
    FileAreas_SetProjectName("Proj");
    // With the variable gone, the root is built from HOME. The folder itself need not exist, as
    // nothing in this test creates .local.
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", root.c_str(), 1);  // one process per test: the change does not leak
    StdCapture quiet;
    EXPECT_EQ(std::string(FileAreas_SaveRoot()), root + "/.local/share/Proj/");
}

// The project name becomes a single folder below the data home, so separators and the tab turn
// into "_". In "../../etc" just the two slashes change, giving ".._.._etc", where the dots are
// ordinary characters; a name that is wholly "." or ".." has its dots replaced too.
TEST_F(FileAreasTest, ProjectNameIsReducedToOneComponent) {
    struct Case {
        const char* given;
        const char* folder;
    } cases[] = {
        {"../../etc", ".._.._etc"}, {"..", "__"}, {".", "_"}, {"a/b\\c", "a_b_c"},
        {"Tab\tName", "Tab_Name"},  {"My Game", "My Game"},
    };
    for (const Case& c : cases) {
        // Each case needs a reset, because the save root is kept once it has been worked out.
        FileAreas_Reset();
        FileAreas_SetProjectName(c.given);
        StdCapture quiet;
        EXPECT_EQ(std::string(FileAreas_SaveRoot()), data + "/" + c.folder + "/") << c.given;
    }
}

// Pins the exact text of the result: with the current directory away from the game folder, a
// bundle name comes back with "//". The system treats that as one separator, but code that
// compares paths as strings will see a difference.
TEST_F(FileAreasTest, StartedElsewhereBundleNamesGetADoubledSeparator) {
    ASSERT_EQ(chdir((root + "/elsewhere").c_str()), 0);
    EXPECT_EQ(Bundle("save.txt"), game + "//save.txt");
    EXPECT_EQ(Save("save.txt"), saveRoot + "save.txt");
}

TEST_F(FileAreasTest, NamesUnderWorkingDirectoryAndSaveRootMapIntoTheAreas) {
    ASSERT_EQ(chdir((root + "/elsewhere").c_str()), 0);
    std::string underGame = game + "/sub/a.txt";
    EXPECT_EQ(Bundle(underGame.c_str()), game + "/sub/a.txt");
    EXPECT_EQ(Save(underGame.c_str()), saveRoot + "sub/a.txt");
    std::string underSave = saveRoot + "b.txt";
    // A name already in the save area is left alone and does not get the save root put in front a
    // second time.
    EXPECT_EQ(Save(underSave.c_str()), underSave);
    // The working directory was fixed during setup, so the chdir above does not move it.
    EXPECT_EQ(std::string(FileAreas_WorkingDirectory()), game + "/");
}

// What counts is where a name ends up after folding: "../game/x.txt" leaves the game folder and
// comes back, so it is accepted as x.txt. A trailing separator survives the folding.
TEST_F(FileAreasTest, NamesAreFoldedAndBackslashesSeparate) {
    struct Case {
        const char* name;
        std::string bundle;  // relative to game + "/"
        std::string save;    // relative to the save root
    } cases[] = {
        {"sub\\a.txt", "sub/a.txt", "sub/a.txt"},
        {"./a//b/./c.txt", "a/b/c.txt", "a/b/c.txt"},
        {"sub/../x.txt", "x.txt", "x.txt"},
        {"../game/x.txt", "x.txt", "x.txt"},
        {"dir/", "dir/", "dir/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Bundle(c.name), game + "/" + c.bundle) << c.name;
        EXPECT_EQ(Save(c.name), saveRoot + c.save) << c.name;
    }
}

// Callers may pass a resolved path back in, so resolving has to be repeatable. With root as the
// current directory, the path also looks like the relative name data/Proj/deep/file.txt, and
// treating it as one would nest that whole tail under the save root again.
TEST_F(FileAreasTest, ResolvedSaveNameResolvesToItselfWhereverTheCurrentDirectoryIs) {
    // Started from the data folder's parent: the save area lies below the current directory.
    for (const std::string& cwd : {root, data, game}) {
        ASSERT_EQ(chdir(cwd.c_str()), 0);
        const std::string once = Save("deep/file.txt");
        EXPECT_EQ(Save(once.c_str()), once) << cwd;
        EXPECT_EQ(once.compare(0, saveRoot.size(), saveRoot), 0) << cwd << ": " << once;
    }
}

// From root/game, both of the first two names fold to root/outside/x.txt. Counting just the
// leading ".." would miss the second, which first steps down into sub.
TEST_F(FileAreasTest, DotDotCannotEscapeAnArea) {
    const char* escapes[] = {"../outside/x.txt", "sub/../../outside/x.txt", "..\\..\\..\\..\\..\\etc\\passwd"};
    for (const char* name : escapes) {
        StdCapture out;
        EXPECT_EQ(Bundle(name), "") << name;
        EXPECT_EQ(Save(name), "") << name;
        std::string text = out.Stop();
        EXPECT_EQ(text.rfind(kRefused, 0), 0u) << text;
        // The refusal prints the folded path, so the reader sees the real target and not the
        // spelling that led to it.
        EXPECT_EQ(text.find(".."), std::string::npos) << "refusal names the folded name: " << text;
    }
}

// "gameold" begins with the same characters as "game", so a plain prefix comparison would let it
// in; the match has to end at a separator.
TEST_F(FileAreasTest, SiblingSharingTheCurrentDirectorysPrefixIsOutside) {
    mkdir((root + "/gameold").c_str(), 0777);
    std::string sibling = root + "/gameold/x.txt";
    StdCapture out;
    EXPECT_EQ(Bundle(sibling.c_str()), "");
    EXPECT_EQ(Save(sibling.c_str()), "");
    // Two refusals but one line: the same name is not reported again when it is refused a second
    // time.
    EXPECT_EQ(out.Lines(), (std::vector<std::string>{kRefused + sibling + "'."}));
}

TEST_F(FileAreasTest, OutsideNameIsRefusedUntilItsFileIsWhitelisted) {
    std::string outside = root + "/outside/pick.txt";
    {
        StdCapture out;
        EXPECT_EQ(Save(outside.c_str()), "");
        EXPECT_EQ(Bundle(outside.c_str()), "");
        EXPECT_EQ(out.Lines(), (std::vector<std::string>{kRefused + outside + "'."}));
    }
    // The last argument is false for a file entry, which admits this one name and nothing below
    // it.
    Whitelist_Add(&g_SaveWhitelist, outside.c_str(), false);
    StdCapture out;
    EXPECT_EQ(Save(outside.c_str()), outside);
    // File entries ignore ASCII case; the bundle list is separate.
    std::string upper = root + "/outside/PICK.TXT";
    EXPECT_EQ(Save(upper.c_str()), upper);
    EXPECT_EQ(Bundle(outside.c_str()), "");
    // Stays silent although the bundle lookup above was refused, because that name was already
    // reported in the first block.
    EXPECT_EQ(out.Stop(), "");
}

// An entry in the whitelist does not let a save land in the game folder: a name below the current
// directory is still moved to the save area, and the move is announced.
TEST_F(FileAreasTest, WhitelistedNameUnderCurrentDirectoryIsRedirected) {
    std::string name = game + "/picked.sav";
    Whitelist_Add(&g_SaveWhitelist, name.c_str(), false);
    StdCapture out;
    EXPECT_EQ(Save(name.c_str()), saveRoot + "picked.sav");
    EXPECT_EQ(out.Lines(),
              (std::vector<std::string>{"Warning! Save location - redirected to: '" + saveRoot + "picked.sav'"}));
}

TEST_F(FileAreasTest, DirectoryEntryAdmitsOnlyNamesBelowIt) {
    std::string entry = root + "/outside/data";
    // The returned string is the entry as stored, without the trailing slash, so the directory's
    // own name can match it as well.
    EXPECT_EQ(std::string(Whitelist_Add(&g_BundleWhitelist, (entry + "/").c_str(), true)), entry);
    struct Case {
        std::string name;
        bool admitted;
    } cases[] = {
        {entry, true},
        {entry + "/x", true},
        {entry + "/deep/er/y.png", true},
        {root + "/outside/dataold/x", false},
        {root + "/outside/data.txt", false},
        {root + "/outside/DATA/x", false},  // directory entries keep case
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Bundle(c.name.c_str()), c.admitted ? c.name : "") << c.name;
        // Asking the list directly must agree with what the resolver did for the same name.
        EXPECT_EQ(Whitelist_CoversByDirectory(&g_BundleWhitelist, c.name.c_str()), c.admitted) << c.name;
    }
    // Folding comes before the comparison: the name turns into root/outside/secret, which is no
    // longer below the entry, although its spelling starts with it.
    EXPECT_EQ(Bundle((entry + "/../secret").c_str()), "");
    Whitelist_Add(&g_BundleWhitelist, (root + "/outside/file.txt").c_str(), false);
    EXPECT_TRUE(Whitelist_Matches(&g_BundleWhitelist, (root + "/outside/File.TXT").c_str()));
    // A file entry matches its own name, yet it does not count as cover by a directory.
    EXPECT_FALSE(Whitelist_CoversByDirectory(&g_BundleWhitelist, (root + "/outside/file.txt").c_str()));
    EXPECT_EQ(Whitelist_Add(&g_BundleWhitelist, "", true), nullptr);
    EXPECT_EQ(Whitelist_Add(&g_BundleWhitelist, nullptr, false), nullptr);
    // Relative and '\\' spellings are stored as the full names the resolvers compare.
    EXPECT_EQ(std::string(Whitelist_Add(&g_SaveWhitelist, "sub\\..\\x.txt", false)), game + "/x.txt");
}

// Turning the sandbox off lifts the refusal and nothing else: outside names are still folded, and
// a relative save name still goes to the save area.
TEST_F(FileAreasTest, SandboxOffUsesOutsideNamesAsTheyAre) {
    FileAreas_SetSandboxOff(true);
    std::string outside = root + "/outside/../outside/x.txt";
    StdCapture out;
    EXPECT_EQ(Bundle(outside.c_str()), root + "/outside/x.txt");
    EXPECT_EQ(Save(outside.c_str()), root + "/outside/x.txt");
    EXPECT_EQ(Save("inside.txt"), saveRoot + "inside.txt");  // area names still map
    EXPECT_EQ(out.Stop(), "");
}

TEST_F(FileAreasTest, MissingAndEmptyNames) {
    char out[64];
    // The buffer is filled with Z each time so that the empty string found afterwards must have
    // been written by the call.
    std::memset(out, 'Z', sizeof out);
    EXPECT_EQ(ResolveSavePath(out, sizeof out, nullptr), -1);
    EXPECT_STREQ(out, "");
    std::memset(out, 'Z', sizeof out);
    EXPECT_EQ(ResolveSavePath(out, sizeof out, ""), -1);
    EXPECT_STREQ(out, "");
    std::memset(out, 'Z', sizeof out);
    EXPECT_EQ(ResolveBundlePath(out, sizeof out, nullptr), -1);
    EXPECT_STREQ(out, "");
    std::memset(out, 'Z', sizeof out);
    // The two resolvers differ here: an empty name is an error for saves (-1) but gives 0 and an
    // empty path for the bundle.
    EXPECT_EQ(ResolveBundlePath(out, sizeof out, ""), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(ResolveBundlePath(nullptr, 10, "a"), -1);
    EXPECT_EQ(ResolveSavePath(out, 0, "a"), -1);
}

TEST_F(FileAreasTest, ResolvedNameThatDoesNotFitIsRefused) {
    std::string fits = saveRoot + "a.txt";
    char out[256];
    std::memset(out, 'Z', sizeof out);
    StdCapture capture;
    // The size counts the terminator, so length + 1 is the smallest buffer that works.
    EXPECT_EQ(ResolveSavePath(out, fits.size() + 1, "a.txt"), 0);
    EXPECT_EQ(std::string(out), fits);
    std::memset(out, 'Z', sizeof out);
    // One byte less and the call still returns 0 but leaves an empty path. Callers therefore have
    // to look at the text, not just at the return code.
    EXPECT_EQ(ResolveSavePath(out, fits.size(), "a.txt"), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(out[1], 'Z');  // nothing written past the terminator of the empty result
    std::memset(out, 'Z', sizeof out);
    EXPECT_EQ(ResolveBundlePath(out, 8, "a.txt"), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(capture.Lines(), (std::vector<std::string>{kRefused + game + "/a.txt'."}));
}

// Needs a file system that keeps exact.png and EXACT.png apart. Folder names are matched without
// case as well as the file name.
TEST_F(FileAreasTest, BundleNamesFallBackToCaseInsensitiveLookup) {
    mkdir((game + "/Sprites").c_str(), 0777);
    Put(game + "/Sprites/Hero.PNG", "hero");
    Put(game + "/Sprites/exact.png", "lower");
    Put(game + "/Sprites/EXACT.png", "upper");
    EXPECT_EQ(Bundle("sprites/hero.png"), game + "/Sprites/Hero.PNG");
    EXPECT_EQ(Bundle("SPRITES\\HERO.png"), game + "/Sprites/Hero.PNG");
    // An exact spelling wins before any search without case is made.
    EXPECT_EQ(Bundle("Sprites/EXACT.png"), game + "/Sprites/EXACT.png");
    // Both files match here. Capital letters have smaller byte values than small ones, so
    // EXACT.png sorts first, and the result does not depend on the order the folder is listed in.
    EXPECT_EQ(Bundle("Sprites/Exact.png"), game + "/Sprites/EXACT.png");  // the smallest match
    // When nothing matches, the name keeps the given spelling throughout, even though the folder
    // Sprites exists in another case.
    EXPECT_EQ(Bundle("sprites/missing.png"), game + "/sprites/missing.png");
    // The save area keeps names exactly as given.
    EXPECT_EQ(Save("sprites/hero.png"), saveRoot + "sprites/hero.png");
    uint32_t size = 0;
    EXPECT_EQ(Take(FileArea_ReadBundleFile("sprites/HERO.png", &size)), "hero");
    EXPECT_EQ(size, 4u);
}

TEST_F(FileAreasTest, WholeFilesInTheSaveArea) {
    StdCapture quiet;
    EXPECT_FALSE(FileArea_SaveFileExists("deep/dir/s.bin"));
    // The zero byte in the middle shows that lengths are passed along and that the data is not
    // handled as a C string.
    const char bytes[] = {'a', '\0', 'b'};
    // Neither deep nor dir exists yet, nor the save root itself; the write creates the levels it
    // needs.
    ASSERT_TRUE(WriteSaveFile("deep/dir/s.bin", bytes, sizeof bytes));
    EXPECT_EQ(ReadWholeFile(saveRoot + "deep/dir/s.bin"), std::string(bytes, sizeof bytes));
    EXPECT_FALSE(Exists(game + "/deep"));
    EXPECT_TRUE(FileArea_SaveFileExists("deep/dir/s.bin"));
    EXPECT_FALSE(FileArea_BundleFileExists("deep/dir/s.bin"));
    uint32_t size = 0;
    char* read = FileArea_ReadSaveFile("deep\\dir\\s.bin", &size);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(std::memcmp(read, bytes, 3), 0);
    // The block holds one more byte than the reported size, a terminator, so text can be used
    // directly as a C string.
    EXPECT_EQ(read[3], '\0');
    MemFree(read);
    EXPECT_TRUE(DeleteSaveFile("deep/dir/s.bin"));
    // The file is gone by now, and deleting a missing file reports false.
    EXPECT_FALSE(DeleteSaveFile("deep/dir/s.bin"));
    EXPECT_FALSE(FileArea_SaveFileExists("deep/dir/s.bin"));
}

TEST_F(FileAreasTest, WriteSaveFileReportsEveryFailure) {
    StdCapture quiet;
    std::string outside = root + "/outside/w.txt";
    EXPECT_FALSE(WriteSaveFile(outside.c_str(), "x", 1));  // refused
    EXPECT_FALSE(Exists(outside));
    mkdir(data.c_str(), 0777);
    mkdir((saveRoot).c_str(), 0777);
    mkdir((saveRoot + "adir").c_str(), 0777);
    EXPECT_FALSE(WriteSaveFile("adir", "x", 1));  // does not open
    EXPECT_FALSE(DeleteSaveFile(outside.c_str()));
    // A device that takes nothing: the buffered write only fails when the stream is closed.
    FileAreas_SetSandboxOff(true);
    if (Exists("/dev/full")) {
        EXPECT_FALSE(WriteSaveFile("/dev/full", "x", 1));
    }
    // A null pointer is accepted just when the length is 0; with 4 bytes promised there is nothing
    // to copy from.
    EXPECT_FALSE(WriteSaveFile("nobytes.txt", nullptr, 4));
    EXPECT_TRUE(WriteSaveFile("empty.txt", nullptr, 0));
    EXPECT_EQ(GetFileSizeUtf8((saveRoot + "empty.txt").c_str()), 0);
}

// These calls take finished paths, so no area mapping happens, but a backslash is still read as a
// separator.
TEST_F(FileAreasTest, FilesByResolvedName) {
    Put(game + "/f.txt", "hello");
    Put(game + "/empty", "");
    uint32_t size = 99;
    EXPECT_EQ(Take(ReadWholeFile((game + "/f.txt").c_str(), &size)), "hello");
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(Take(ReadWholeFile((game + "/f.txt").c_str(), nullptr)), "hello");
    // An empty file gives a real block with an empty string; a null result would have come back as
    // "<null>".
    EXPECT_EQ(Take(ReadWholeFile((game + "/empty").c_str(), &size)), "");
    EXPECT_EQ(size, 0u);
    struct Case {
        std::string path;
        bool opens;
        int64_t size;
    } cases[] = {
        {game + "/f.txt", true, 5},
        {game + "\\f.txt", true, 5},
        {game + "/missing", false, -1},
        {game, false, -1},  // a directory is not a file
        {"", false, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CanOpenForRead(c.path.c_str()), c.opens) << c.path;
        EXPECT_EQ(GetFileSizeUtf8(c.path.c_str()), c.size) << c.path;
        size = 7;
        char* block = ReadWholeFile(c.path.c_str(), &size);
        EXPECT_EQ(block != nullptr, c.opens) << c.path;
        if (!c.opens) {
            // On failure the size is set to 0, replacing the 7 stored before the call.
            EXPECT_EQ(size, 0u);
        }
        MemFree(block);
    }
    EXPECT_EQ(OpenFileUtf8(nullptr, "rb"), nullptr);
    FILE* f = OpenFileUtf8((game + "/new.txt").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(Exists(game + "/new.txt"));
}

TEST_F(FileAreasTest, GameDirectoryBeforeTheGameFileIsKnownIsTheCurrentDirectory) {
    FileAreas_Reset();
    ASSERT_EQ(chdir((root + "/elsewhere").c_str()), 0);
    // With no game file set, the answer follows the current directory; the working directory stays
    // null until it is set explicitly.
    EXPECT_EQ(std::string(FileAreas_GameDirectory()), root + "/elsewhere/");
    EXPECT_EQ(FileAreas_WorkingDirectory(), nullptr);
    // Resolved from root/elsewhere, so ".." leads to root and the game folder becomes root/game.
    FileAreas_SetGameFile("../game/data.win");  // relative to the current directory
    FileAreas_SetWorkingDirectory();
    EXPECT_EQ(std::string(FileAreas_GameDirectory()), game + "/");
    EXPECT_EQ(std::string(FileAreas_WorkingDirectory()), game + "/");
    ASSERT_EQ(chdir(root.c_str()), 0);
    EXPECT_EQ(std::string(FileAreas_GameDirectory()), game + "/");  // fixed at first use
}

TEST_F(FileAreasTest, CreateParentDirectoryMakesEveryMissingLevel) {
    CreateParentDirectory((root + "/outside/a/b/c.txt").c_str());
    EXPECT_TRUE(Exists(root + "/outside/a/b"));
    EXPECT_FALSE(Exists(root + "/outside/a/b/c.txt"));
    // There is no folder part to create in this name and no name at all in the next call; both
    // must simply return.
    CreateParentDirectory("nodirectory");
    CreateParentDirectory(nullptr);
}

TEST_F(FileAreasTest, PlatformReadsGoThroughTheAreasOnceInstalled) {
    Put(game + "/level.txt", "from the bundle");
    mkdir((data + "/Proj").c_str(), 0777);
    Put(saveRoot + "progress.txt", "from the save area");
    Put(root + "/outside/secret.txt", "outside");
    // From here on the lower layer's ReadBundleFile, ReadSaveFile and BundleFileExists follow the
    // area rules, which the calls below check by using those names directly.
    FileAreas_Install();
    uint32_t size = 0;
    char* text = ReadBundleFile("level.txt", &size);
    ASSERT_NE(text, nullptr);
    // Building the string from the size checks the reported length along with the bytes.
    EXPECT_EQ(std::string(text, size), "from the bundle");
    MemFree(text);
    text = ReadSaveFile("progress.txt", &size);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text, size), "from the save area");
    MemFree(text);
    {
        StdCapture refused;
        // The file does exist, so the null result comes from the refusal and not from a missing
        // file.
        EXPECT_EQ(ReadSaveFile((root + "/outside/secret.txt").c_str(), &size), nullptr);
        EXPECT_FALSE(BundleFileExists((root + "/outside/secret.txt").c_str()));
    }
    FileArea_Install(nullptr);
}
