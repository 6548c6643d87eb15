// The file areas against what an unlucky or hostile save area holds: symbolic links that lead out
// of it, named pipes, files too large for a buffer, and a disk that fills part way through a save.
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "FileAreasFixture.h"
#include "platform/FileAreas.h"
#include "platform/Files.h"
#include "platform/MemoryManager.h"

namespace {

const std::string kRefused = "Error! not allowing file operation with filename '";

// Sorting is needed because readdir promises no order, while the callers compare with a literal
// list. A folder that does not open gives an empty list, just like an empty folder.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Whether the kernel serves openat2 here; without it only the walk can be seen.
bool KernelHasOpenat2() {
    // The struct starts zeroed because openat2 rejects a call whose unused fields, such as the
    // mode without O_CREAT, are not zero.
    open_how how{};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH;
    // Any failure counts as absent, so a kernel without the call and a sandbox that blocks it are
    // treated alike. Opening "." succeeds wherever the call works.
    const long fd = syscall(SYS_openat2, AT_FDCWD, ".", &how, sizeof how);
    if (fd < 0) return false;
    close(int(fd));
    return true;
}

// Plants links in the save area that lead to a folder beside it, then lets each test work through
// them. A test calls ExpectOutsideUntouched after its operations, so a call that reports failure
// but still changed something outside is caught too.
class FileAreasSafetyTest : public FileAreasTest {
protected:
    void SetUp() override {
        // Must come first: root, data and saveRoot are empty until the base has run.
        FileAreasTest::SetUp();
        outside = root + "/outside";
        mkdir(data.c_str(), 0777);
        // mkdir makes one level at a time, so data has to exist before the save root. The base
        // resolves the save root's name but does not create the folder.
        mkdir(saveRoot.c_str(), 0777);
        Put(outside + "/marker.txt", "outside");
        Put(outside + "/victim.txt", "victim");
        ASSERT_EQ(symlink(outside.c_str(), (saveRoot + "link_dir").c_str()), 0);
        ASSERT_EQ(symlink((outside + "/marker.txt").c_str(), (saveRoot + "link_file").c_str()), 0);
        // A dangling link: created.txt does not exist, so an open with O_CREAT that followed the
        // link would make a new file outside.
        ASSERT_EQ(symlink((outside + "/created.txt").c_str(), (saveRoot + "link_new").c_str()), 0);
        // A relative target is resolved from the folder that holds the link. From root/data/Proj,
        // two steps up reach root, which gives root/outside/marker.txt.
        ASSERT_EQ(symlink("../../outside/marker.txt", (saveRoot + "link_up").c_str()), 0);
        mkdir((saveRoot + "sub").c_str(), 0777);
        Put(saveRoot + "sub/real.txt", "inside");
        ASSERT_EQ(symlink("sub/real.txt", (saveRoot + "link_inside").c_str()), 0);
    }

    // The listing shows files that were made, removed or renamed outside; the two contents show a
    // file that was truncated or rewritten in place.
    void ExpectOutsideUntouched() {
        EXPECT_EQ(Entries(outside), (std::vector<std::string>{"marker.txt", "victim.txt"}));
        EXPECT_EQ(Contents(outside + "/marker.txt"), "outside");
        EXPECT_EQ(Contents(outside + "/victim.txt"), "victim");
    }

    std::string outside;
};

}  // namespace

// Runs each name twice, first with openat2 allowed and then with the component walk forced,
// because the two differ on harmless names: openat2 accepts a link or ".." that stays inside, the
// walk accepts neither.
TEST_F(FileAreasSafetyTest, OpenBeneathKeepsEveryNameInsideTheFolder) {
    // An O_PATH descriptor cannot be read, but it is enough as the starting folder for opens
    // relative to it.
    const int folder = open(saveRoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    const bool openat2 = KernelHasOpenat2();
    struct Case {
        const char* name;
        int flags;
        bool opensByOpenat2;
        bool opensByWalk;
    } cases[] = {
        {"sub/real.txt", O_RDONLY, true, true},
        {"sub", O_RDONLY | O_DIRECTORY, true, true},
        {".", O_PATH, true, true},
        {"link_inside", O_RDONLY, true, false},  // a link inside: followed by openat2 only
        {"link_file", O_RDONLY, false, false},
        {"link_up", O_RDONLY, false, false},
        {"link_dir/victim.txt", O_RDONLY, false, false},
        {"link_dir", O_PATH, false, false},
        {"link_new", O_WRONLY | O_CREAT, false, false},
        {"link_dir/created.txt", O_WRONLY | O_CREAT, false, false},
        {"../Proj/sub/real.txt", O_RDONLY, false, false},
        {"/etc/hostname", O_RDONLY, false, false},
        {"sub/../sub/real.txt", O_RDONLY, true, false},
    };
    for (bool walk : {false, true}) {
        for (const Case& c : cases) {
            errno = 0;
            const int fd = OpenBeneath(folder, c.name, c.flags, 0644, walk);
            // Without openat2 the first round is expected to behave like the walk, so both rounds
            // then use the same column.
            const bool expected = walk || !openat2 ? c.opensByWalk : c.opensByOpenat2;
            EXPECT_EQ(fd >= 0, expected) << c.name << (walk ? " (walk)" : "");
            if (fd >= 0) close(fd);
            // The error code is pinned just for the links that lead out: EXDEV is openat2's answer
            // for leaving the folder, ELOOP that of an open that will not follow a link. The other
            // refused names may fail with a different code.
            if (fd < 0 && std::strncmp(c.name, "link_", 5) == 0 && std::strcmp(c.name, "link_inside") != 0) {
                EXPECT_TRUE(errno == EXDEV || errno == ELOOP) << c.name << ": " << std::strerror(errno);
            }
        }
    }
    close(folder);
    ExpectOutsideUntouched();
}

// Save itself expects a return code of 0, so a refusal shows up as an empty path plus one printed
// line.
TEST_F(FileAreasSafetyTest, NamesThroughLinksOutOfTheSaveAreaAreRefused) {
    for (const char* name :
         {"link_file", "link_new", "link_up", "link_dir", "link_dir/victim.txt", "link_dir/x/y.txt"}) {
        StdCapture out;
        EXPECT_EQ(Save(name), "") << name;
        // The message carries the name as folded against the current directory, so "link_file" is
        // reported as root/game/link_file and not as a path in the save area.
        EXPECT_EQ(out.Lines(), (std::vector<std::string>{kRefused + game + "/" + name + "'."})) << name;
    }
    StdCapture out;
    EXPECT_EQ(Save("sub/real.txt"), saveRoot + "sub/real.txt");
    // Folders that do not exist yet are no reason to refuse; a name is turned down for a link on
    // its way, not for a missing level.
    EXPECT_EQ(Save("missing/dir/new.txt"), saveRoot + "missing/dir/new.txt");
    EXPECT_EQ(out.Stop(), "");
}

// Skips the resolver and hands full paths straight to the file operations, so each operation has
// to check the path again when it acts and cannot rely on an earlier resolve.
TEST_F(FileAreasSafetyTest, EveryOperationByResolvedNameStaysInTheSaveArea) {
    // The names as a resolver would have handed them out before the links were planted.
    const std::string linked = saveRoot + "link_dir/";
    const std::string file = saveRoot + "link_file";
    const std::string fresh = saveRoot + "link_new";
    uint32_t size = 0;
    EXPECT_FALSE(CanOpenForRead(file.c_str()));
    EXPECT_EQ(GetFileSizeUtf8(file.c_str()), -1);
    EXPECT_EQ(ReadWholeFile(file.c_str(), &size), nullptr);
    EXPECT_EQ(ReadWholeFile((linked + "victim.txt").c_str(), &size), nullptr);
    EXPECT_EQ(OpenFileUtf8(file.c_str(), "rb"), nullptr);
    // If the link were followed, "wb" would empty marker.txt at once, before a single byte is
    // written.
    EXPECT_EQ(OpenFileUtf8(file.c_str(), "wb"), nullptr);
    EXPECT_EQ(OpenFileUtf8(fresh.c_str(), "wb"), nullptr);
    EXPECT_EQ(OpenFileUtf8((linked + "a.txt").c_str(), "a"), nullptr);
    EXPECT_FALSE(ReplaceWholeFile((linked + "w.txt").c_str(), "x", 1));
    EXPECT_FALSE(FileArea_CreateDirectory((linked + "newdir").c_str()));
    // The call's outcome is not looked at here; a folder "made" created through the link would
    // appear in the listing that ExpectOutsideUntouched compares.
    CreateParentDirectory((linked + "made/f.txt").c_str());
    EXPECT_FALSE(FileArea_DirectoryExists(linked.c_str()));
    EXPECT_FALSE(FileArea_DeleteFile((linked + "victim.txt").c_str()));
    // Both ends of a rename matter: this one would carry a save file out, the next would pull an
    // outside file in.
    EXPECT_FALSE(FileArea_Rename((saveRoot + "sub/real.txt").c_str(), (linked + "moved.txt").c_str()));
    EXPECT_FALSE(FileArea_Rename((linked + "victim.txt").c_str(), (saveRoot + "taken.txt").c_str()));
    EXPECT_FALSE(FileArea_DeleteDirectory((linked + ".").c_str()));
    std::vector<std::string> found;
    // The lambda captures nothing so that it can be passed as a plain function pointer; the vector
    // travels through the user argument instead.
    auto keep = [](const char* name, int32_t, void* user) {
        static_cast<std::vector<std::string>*>(user)->push_back(name);
    };
    FileArea_FindMatching((linked + "*").c_str(), keep, &found);
    EXPECT_TRUE(found.empty());
    ExpectOutsideUntouched();
    EXPECT_EQ(Contents(saveRoot + "sub/real.txt"), "inside");
    EXPECT_FALSE(Exists(saveRoot + "taken.txt"));

    // The same operations on names inside the area do their work.
    EXPECT_TRUE(ReplaceWholeFile((saveRoot + "sub/w.txt").c_str(), "new", 3));
    EXPECT_EQ(Contents(saveRoot + "sub/w.txt"), "new");
    EXPECT_TRUE(FileArea_CreateDirectory((saveRoot + "a/b").c_str()));
    EXPECT_TRUE(FileArea_DirectoryExists((saveRoot + "a/b").c_str()));
    EXPECT_TRUE(FileArea_Rename((saveRoot + "sub/w.txt").c_str(), (saveRoot + "a/b/w.txt").c_str()));
    // The target exists by now, and a rename onto an existing file is refused, unlike plain
    // rename(), which would replace it.
    EXPECT_FALSE(FileArea_Rename((saveRoot + "sub/real.txt").c_str(), (saveRoot + "a/b/w.txt").c_str()));
    FileArea_FindMatching((saveRoot + "a/b/*").c_str(), keep, &found);
    EXPECT_EQ(found, (std::vector<std::string>{"w.txt"}));
    EXPECT_TRUE(FileArea_DeleteFile((saveRoot + "a/b/w.txt").c_str()));
    // Folder "a" still contains the empty folder "b", so the deletion has to work down through the
    // levels.
    EXPECT_TRUE(FileArea_DeleteDirectory((saveRoot + "a").c_str()));
    EXPECT_FALSE(Exists(saveRoot + "a"));
    // Replacing or removing a link acts on the link, never on what it names.
    EXPECT_TRUE(ReplaceWholeFile(fresh.c_str(), "x", 1));
    struct stat st;
    // lstat looks at the entry itself. With stat, a link left in place would be followed and the
    // test would judge its target.
    ASSERT_EQ(lstat(fresh.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(Contents(fresh), "x");
    EXPECT_TRUE(FileArea_DeleteFile(file.c_str()));
    // The trailing slash is cut off because "link_dir/" means the folder behind the link, while
    // "link_dir" means the link.
    EXPECT_TRUE(FileArea_DeleteFile(linked.substr(0, linked.size() - 1).c_str()));
    ExpectOutsideUntouched();
}

// The same links, now reached through the calls that take a game's own name and resolve it
// themselves.
TEST_F(FileAreasSafetyTest, SaveBuiltinsThroughLinksChangeNothingOutside) {
    StdCapture quiet;
    EXPECT_FALSE(WriteSaveFile("link_new", "x", 1));
    EXPECT_FALSE(WriteSaveFile("link_file", "x", 1));
    EXPECT_FALSE(WriteSaveFile("link_dir/deep/w.txt", "x", 1));
    EXPECT_FALSE(DeleteSaveFile("link_dir/victim.txt"));
    EXPECT_FALSE(FileArea_SaveFileExists("link_file"));
    uint32_t size = 0;
    EXPECT_EQ(FileArea_ReadSaveFile("link_up", &size), nullptr);
    ExpectOutsideUntouched();
    EXPECT_FALSE(Exists(outside + "/deep"));
}

TEST_F(FileAreasSafetyTest, PipesAndDevicesAreNoFilesAndNeverWaited) {
    const std::string pipe = saveRoot + "fifo";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0666), 0);
    StdCapture quiet;
    // Each of these would wait for a writer for ever if the open blocked.
    uint32_t size = 7;
    EXPECT_FALSE(CanOpenForRead(pipe.c_str()));
    EXPECT_EQ(GetFileSizeUtf8(pipe.c_str()), -1);
    EXPECT_EQ(ReadWholeFile(pipe.c_str(), &size), nullptr);
    // A failed read sets the size to 0; the 7 put in beforehand shows that it was really written.
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(OpenFileUtf8(pipe.c_str(), "rb"), nullptr);
    EXPECT_EQ(OpenFileUtf8(pipe.c_str(), "wb"), nullptr);
    EXPECT_EQ(OpenFileUtf8(pipe.c_str(), "a+"), nullptr);
    EXPECT_FALSE(FileArea_SaveFileExists("fifo"));
    EXPECT_EQ(FileArea_ReadSaveFile("fifo", &size), nullptr);
    // A save never replaces a pipe (nor a folder or device): it stays what it was.
    EXPECT_FALSE(WriteSaveFile("fifo", "x", 1));
    struct stat st;
    // The write's false result is not enough, since the pipe could have been swapped for a regular
    // file before the failure; the type proves it is still there.
    ASSERT_EQ(lstat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    mkdir((saveRoot + "folder").c_str(), 0777);
    EXPECT_FALSE(WriteSaveFile("folder", "x", 1));
    // The layer below the areas does not wait either.
    FileArea_SetRoots(saveRoot.c_str(), game.c_str());
    EXPECT_FALSE(SaveFileExists("fifo"));
    EXPECT_EQ(ReadSaveFile("fifo", &size), nullptr);
    FileArea_SetRoots(nullptr, nullptr);
    // A device such as /dev/zero never reaches an end, so a reader that loops until end of file
    // would not return.
    if (Exists("/dev/zero")) {
        EXPECT_FALSE(CanOpenForRead("/dev/zero"));
        EXPECT_EQ(ReadWholeFile("/dev/zero", &size), nullptr);
    }
}

// Sizes around the 32-bit limits. UINT32_MAX + 10 is 4294967305, which cut to 32 bits becomes 9,
// so a check made after narrowing would take the file for a tiny one.
TEST_F(FileAreasSafetyTest, FileLargerThanABufferIsRefusedBeforeReading) {
    struct Case {
        int64_t size;
        bool reads;
    } cases[] = {
        {0, true},
        {4096, true},
        {int64_t(INT32_MAX) + 1, false},
        {int64_t(3) << 30, false},
        {int64_t(UINT32_MAX) + 10, false},
    };
    const std::string path = saveRoot + "sparse.bin";
    for (const Case& c : cases) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        // ftruncate sets the length without writing data, so the multi-gigabyte cases take almost
        // no disk space.
        ASSERT_EQ(ftruncate(fd, c.size), 0);
        close(fd);
        uint32_t size = 7;
        char* block = ReadWholeFile(path.c_str(), &size);
        EXPECT_EQ(block != nullptr, c.reads) << c.size;
        EXPECT_EQ(size, c.reads ? uint32_t(c.size) : 0u) << c.size;
        MemFree(block);
        FileArea_SetRoots(saveRoot.c_str(), game.c_str());
        // The lower layer's own read has to apply the same limit, as it can be called with roots
        // set directly.
        block = ReadSaveFile("sparse.bin", &size);
        EXPECT_EQ(block != nullptr, c.reads) << c.size << " below the areas";
        MemFree(block);
        FileArea_SetRoots(nullptr, nullptr);
    }
}

TEST_F(FileAreasSafetyTest, SaveCutShortByAFullDiskKeepsTheOldFile) {
    const std::string old(20000, 'a');
    ASSERT_TRUE(WriteSaveFile("progress.sav", old.data(), old.size()));
    ::chmod((saveRoot + "progress.sav").c_str(), 0640);
    // A file-size limit stands for the full disk: writes stop at 16 KB with EFBIG.
    struct sigaction ignore {
    }, previous{};
    // The default action of SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG,
    // which is the path under test.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    // Just the soft limit is lowered; an unprivileged process may raise that again up to the hard
    // limit, which is what the restore below needs.
    limit.rlim_cur = 16384;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const std::string bigger(30000, 'b');
    // 30000 bytes do not fit under 16384, so this write breaks off part way. The results are
    // stored and checked once the limit is lifted, which keeps the assertions out of the
    // restricted stretch.
    const bool written = WriteSaveFile("progress.sav", bigger.data(), bigger.size());
    const std::string afterFailure = Contents(saveRoot + "progress.sav");
    const bool copied = ReplaceWholeFile((saveRoot + "copy.sav").c_str(), bigger.data(), bigger.size());
    const bool small = WriteSaveFile("progress.sav", "c", 1);
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_FALSE(written);
    // Compared inside EXPECT_TRUE so that a failure prints a byte count rather than two strings of
    // 20000 characters.
    EXPECT_TRUE(afterFailure == old) << "the old file holds " << afterFailure.size() << " bytes";
    EXPECT_FALSE(copied);
    EXPECT_TRUE(small);
    EXPECT_EQ(Contents(saveRoot + "progress.sav"), "c");
    // The failed writes left nothing behind, and the replacement kept the file's permissions.
    EXPECT_EQ(Entries(saveRoot), (std::vector<std::string>{"link_dir", "link_file", "link_inside", "link_new",
                                                           "link_up", "progress.sav", "sub"}));
    struct stat st;
    ASSERT_EQ(stat((saveRoot + "progress.sav").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(FileAreasSafetyTest, ReadOnlyFileIsNotReplaced) {
    if (geteuid() == 0) GTEST_SKIP() << "the owner's write bit does not bind root";
    Put(saveRoot + "locked.txt", "kept");
    ::chmod((saveRoot + "locked.txt").c_str(), 0444);
    // The folder stays writable, and swapping a file in by rename needs no more than that, so the
    // refusal has to come from the file's own permission bits.
    EXPECT_FALSE(WriteSaveFile("locked.txt", "x", 1));
    EXPECT_EQ(Contents(saveRoot + "locked.txt"), "kept");
}
