/*
 * Runs the process from command-line text to exit code, one pass of RunOnePass per game, for as
 * long as g_Restart is set when a pass ends. A pass settles the game path, starts the subsystems,
 * ticks the main loop until g_Running drops and then shuts down; PrepareNextGame can then replace
 * the command-line text that the next pass parses. Signals and PostQuitToMainWindow only raise one
 * shared flag, which ProcessMessages turns into the end of the loop on the main thread. The path
 * getters cache their answers, so what a restart or a change of game must forget is cleared
 * explicitly.
 */
#include "game/GameMain.h"

#include "io/Graphics_WindowM.h"
#include "io/InputQuery.h"


#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/CommandLine.h"
#include "game/CrashDump.h"
#include "world/FrameTimer.h"
#include "world/Object_Main.h"
#include "world/Event_Dispatch.h"
#include "world/Event_Stages.h"
#include "world/TimeLine.h"
#include "world/Collision_Events.h"
#include "world/Run_Command.h"
#include "world/DeferredLists.h"
#include "game/Run_Room.h"
#include "game/Run_SaveGame.h"
#include "game/Run_Main.h"
#include "io/IO.h"
#include "game/RunState.h"
#include "game/StartUp.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/MemoryManager.h"
#include "platform/FileAreas.h"
#include "platform/Thread.h"
#include "platform/Timing.h"
#include "vm/VM_Errors.h"

namespace {

std::string s_commandLine;

// Timer device capabilities: the sleep needs no system setting, so the range is the widest the
// scheduler bookkeeping accepts.
constexpr int32_t kMinPeriod = 1;
constexpr int32_t kMaxPeriod = 1000000;
// -1 means no resolution is set, and EndSchedulerResolution then leaves the sleep margin alone.
int32_t s_period = -1;
int64_t s_savedSleepMargin = 10;

std::string s_executablePath;
// The done flags are separate from the strings because an empty string can itself be the cached
// answer, as when the link to the executable can't be read.
bool s_executablePathDone = false;
std::string s_gameDirectory;
bool s_gameDirectoryDone = false;
std::string s_savePrePend;
bool s_savePrePendDone = false;

// Atomic because a signal handler may write it at any point while ProcessMessages reads it.
std::atomic<bool> s_quitRequested{false};

// Very little may be called inside a signal handler, so it stores the flag and leaves the rest to
// ProcessMessages.
void OnQuitSignal(int) { s_quitRequested.store(true); }

void InstallQuitSignals() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnQuitSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A file-size limit (or a file system's own) makes the write fail with EFBIG, which the file
    // layer reports as a failed save, instead of ending the game with its progress unsaved.
    signal(SIGXFSZ, SIG_IGN);
}

std::string RealPathOrEmpty(const char* path) {
    if (!path || !*path) return {};
    char resolved[PATH_MAX];
    if (!realpath(path, resolved)) return {};
    return resolved;
}

// The full path of a game path: the real path when the file exists, else the path made absolute
// against the working directory.
std::string FullPath(const std::string& path) {
    // realpath also resolves links, so a linked game yields the folder of its target. For a
    // missing file the text is only joined: "a/x.win" under "/games" gives "/games/a/x.win", and
    // any ".." in it stays.
    std::string real = RealPathOrEmpty(path.c_str());
    if (!real.empty()) return real;
    if (!path.empty() && path[0] == '/') return path;
    char* cwd = GetWorkingDirectory();
    std::string full = cwd ? cwd : ".";
    if (cwd) MemFree(cwd);
    if (full.empty() || full.back() != '/') full += '/';
    return full + path;
}

bool FileOpensForReading(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// A name is relocatable when every '@'-separated segment is a real file or directory name.
bool SegmentsAreSafe(const char* name) {
    const char* start = name;
    for (const char* p = name;; ++p) {
        // The terminator counts as a separator, so the last segment is checked too before true is
        // returned. "a@@b", "@a" and "a@" fail on an empty segment; "a@..@b" fails because it
        // would become "a/../b".
        if (*p == '@' || *p == 0) {
            size_t n = size_t(p - start);
            if (n == 0) return false;
            if (n == 1 && start[0] == '.') return false;
            if (n == 2 && start[0] == '.' && start[1] == '.') return false;
            if (*p == 0) return true;
            start = p + 1;
        }
    }
}

bool MoveWithoutReplacing(const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without the no-replace rename: test first, then rename.
    struct stat st;
    // lstat, not stat, so that a link whose target is gone still counts as an occupied name.
    if (lstat(to, &st) == 0) return false;
    return rename(from, to) == 0;
}

}  // namespace

std::string& Game_CommandLineText() { return s_commandLine; }

// ---- paths ----

const std::string& GetExecutablePath() {
    if (!s_executablePathDone) {
        char path[PATH_MAX];
        // readlink writes no terminator, hence the byte held back for it.
        ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        if (n > 0) {
            path[n] = 0;
            s_executablePath = path;
        }
        s_executablePathDone = true;
    }
    return s_executablePath;
}

std::string GetExecutableDirectory() {
    const std::string& exe = GetExecutablePath();
    size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return "./";
    return exe.substr(0, slash + 1);
}

// The first call fixes the answer until Game_ForgetPaths, so the game path must be settled before
// it. The trailing separator is kept: "/g/x.win" gives "/g/", and a bare "x.win" gives "./".
const std::string& GetGameDirectory() {
    if (!s_gameDirectoryDone) {
        const std::string& game = GamePath();
        size_t cut = game.rfind('/');
        if (cut == std::string::npos) cut = game.rfind('\\');
        s_gameDirectory = cut == std::string::npos ? std::string("./") : game.substr(0, cut + 1);
        s_gameDirectoryDone = true;
    }
    return s_gameDirectory;
}

const std::string& GetSavePrePend() {
    // This empty answer is not cached, so a call made before the header supplies the project name
    // does not block the real folder later.
    if (g_GameHeader.projectName.empty()) {
        static const std::string empty;
        return empty;
    }
    if (!s_savePrePendDone) {
        // The file areas own the save root (one folder per project, its name made safe).
        FileAreas_SetProjectName(g_GameHeader.projectName.c_str());
        s_savePrePend = FileAreas_SaveRoot();
        s_savePrePendDone = true;
        CrashDump_SetDefaultDirectory(s_savePrePend.c_str());
    }
    return s_savePrePend;
}

void Game_ForgetPaths() {
    GamePath().clear();
    s_gameDirectory.clear();
    s_gameDirectoryDone = false;
}

// ---- messages ----

int ProcessMessages() {
    // A call from another thread leaves the quit flag pending for the main thread.
    if (!Thread_IsMainThread()) return 0;
    Window_PumpMessages();
    InputQuery_Poll();  // the open asynchronous dialog, if the player has closed it
    // Reading and clearing in one step means a request arriving meanwhile is kept for the next
    // call.
    if (s_quitRequested.exchange(false)) {
        g_Running = 0;
        g_Quit = 1;
    }
    return 0;
}

void PostQuitToMainWindow() { s_quitRequested.store(true); }

// ---- timer resolution ----

void SetSchedulerResolution(int32_t periodMs) {
    // Restores the old margin before it is saved again. With a margin of 10, setting 1 and then 5
    // goes 10, 1, 10, 5; without this, 1 would be saved as the original and 10 lost.
    EndSchedulerResolution();
    if (periodMs < 1) return;
    int32_t period = periodMs < kMaxPeriod ? periodMs : kMaxPeriod;
    if (period < kMinPeriod) period = kMinPeriod;
    s_period = period;
    g_DebugConsole->Output("Setting scheduler resolution to %d\n", period);
    s_savedSleepMargin = Timing_GetSleepMargin();
    // The margin is only ever lowered here: a period of 20 leaves a margin of 10 as it is.
    if (Timing_GetSleepMargin() > period) Timing_SetSleepMargin(period);
}

int32_t GetSchedulerResolution() { return s_period; }

void EndSchedulerResolution() {
    if (s_period < 0) return;
    g_DebugConsole->Output("Unsetting previous scheduler resolution of %d\n", s_period);
    s_period = -1;
    Timing_SetSleepMargin(s_savedSleepMargin);
}

// ---- restart ----

void PrepareNextGame() {
    CommandLineSettings& cl = CommandLine();
    if (cl.exitGame.empty()) return;
    std::string next = "-game \"" + cl.exitGame + "\"";
    if (next.size() > 4095) next.resize(4095);
    s_commandLine = next;
    cl.exitGame.clear();
    g_Restart = 1;
    // The cached save folder goes together with the project name; otherwise the next game would be
    // given this game's folder.
    s_savePrePend.clear();
    s_savePrePendDone = false;
    g_GameHeader.projectName.clear();
    ErrorSuppression = false;
    PendingErrorFlag = false;
}

void RuntimeCheckErrorCallback(int errorType, const char* file, int line, const char* module) {
    std::printf("Error type %d at %s line %d in %s", errorType, file ? file : "", line, module ? module : "");
    std::fflush(stdout);
    // _Exit skips exit handlers and stream flushing, so the message is flushed by hand first.
    std::_Exit(1);
}

// ---- '@' relocation ----

int RelocateAtFiles(const char* directory) {
    DIR* dir = opendir(directory && *directory ? directory : ".");
    if (!dir) return 0;
    std::string base = directory && *directory ? directory : ".";
    if (base.back() != '/') base += '/';
    // Names are collected before anything moves, because the moves and new directories change the
    // very directory being read.
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' || !std::strchr(name, '@')) continue;  // hidden files stay
        names.emplace_back(name);
    }
    closedir(dir);

    int moved = 0;
    for (const std::string& name : names) {
        if (name.size() >= 2048 || !SegmentsAreSafe(name.c_str())) continue;
        std::string from = base + name;
        struct stat st;
        if (lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;  // directories, links, devices
        // The owner's write bit is tested as well because access grants writing to root even on a
        // read-only file.
        if (!(st.st_mode & S_IWUSR) || access(from.c_str(), W_OK) != 0) continue;  // read-only
        std::string to = base;
        for (size_t i = 0; i < name.size(); ++i) {
            if (name[i] == '@') {
                mkdir(to.c_str(), 0755);  // may exist already; a failure shows at the move
                to += '/';
            } else {
                to += name[i];
            }
        }
        if (MoveWithoutReplacing(from.c_str(), to.c_str())) ++moved;
    }
    return moved;
}

bool AtRelocationAllowed(const char* workingDirectory, const char* gameDirectory, const char* executableDirectory) {
    std::string cwd = RealPathOrEmpty(workingDirectory);
    // Without this, an unresolvable working directory would equal an unresolvable game directory,
    // both being empty.
    if (cwd.empty()) return false;
    return cwd == RealPathOrEmpty(gameDirectory) || cwd == RealPathOrEmpty(executableDirectory);
}

// ---- the entry ----

namespace {

void CopyPointerInputSnapshot() { std::memcpy(g_PointerInputSnapshot, g_PointerInputBlock, kPointerInputBlockSize); }

void RelocateAtFilesOnce() {
    char* cwd = GetWorkingDirectory();
    if (!cwd) return;
    // This runs before the command line is parsed, so the game switch is looked up directly in the
    // text.
    std::string game = CommandLine_FindGameSwitch(s_commandLine.c_str());
    std::string gameDir;
    if (game.empty()) {
        gameDir = GetExecutableDirectory();  // the default game lies beside the executable
    } else {
        std::string full = FullPath(game);
        gameDir = full.substr(0, full.rfind('/') + 1);
    }
    if (AtRelocationAllowed(cwd, gameDir.c_str(), GetExecutableDirectory().c_str())) RelocateAtFiles(cwd);
    MemFree(cwd);
}

void RunOnePass() {
    // Cleared first, so that only a request made during this pass causes another one.
    g_Restart = 0;
    g_StartUpFailed = false;

    std::string beside = GetExecutableDirectory() + "data.win";
    GamePath() = FileOpensForReading(beside) ? beside : std::string();

    ParseCommandLine(s_commandLine.c_str());
    const CommandLineSettings& cl = CommandLine();
    if (cl.CrashDumpsOn()) CrashDump_Install(cl.fullMinidump, cl.minidumpDir.c_str());
    // An empty path must stay empty, since CorvaneLoadGame takes that as no game found; FullPath
    // would turn it into the working directory.
    if (!GamePath().empty()) GamePath() = FullPath(GamePath());

    if (!InitialiseSubsystems()) {
        g_ProgramExitCode = 1;
        return;
    }
    SetSchedulerResolution(kMinPeriod);
    StartUp();

    // A headless run does no ticks here and goes straight from StartUp to the shutdown steps.
    if (!cl.headless) {
        while (g_Running) {
            CopyPointerInputSnapshot();
            RunMainLoopTick();
            if (Thread_IsMainThread()) ProcessMessages();
        }
        MainLoop_End();
    }
    if (!g_Running) GameEnd();
    if (g_StartUpFailed) g_ProgramExitCode = 1;

    ShutdownIOAndDebugger();
    PostQuitToMainWindow();
    ShutdownSubsystems();
    // The posted quit belongs to the window that is gone; the next pass starts without it.
    s_quitRequested.store(false);
    PrepareNextGame();
    RunGlobalsFree();
}

}  // namespace

int WinMain(const char* commandLine) {
    // Reset once per process and not per pass, so a 1 set by a failed pass carries over a restart.
    g_ProgramExitCode = 0;
    // Has to come before the loop, because ProcessMessages does nothing on a thread that is not
    // the main one.
    Thread_MarkMainThread();
    InstallQuitSignals();
    s_commandLine = commandLine ? commandLine : "";
    RelocateAtFilesOnce();

    do {
        RunOnePass();
    } while (g_Restart);

    EndSchedulerResolution();
    std::fflush(nullptr);
    return g_ProgramExitCode;
}

int Game_Main(int argc, char** argv) {
    std::string text = CommandLine_FromArgv(argc, argv);
    return WinMain(text.c_str());
}
