// Program entry of the player: marks the main thread, starts the clock and the allocator's
// pools, finds the game file ("data.win" beside the executable, or the one "-game" names) and
// runs it. The start-up sequence grows here as the subsystems land.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/Thread.h"
#include "platform/Timing.h"

namespace {

std::string ExecutableDirectory() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    path[n] = 0;
    char* slash = std::strrchr(path, '/');
    if (!slash) return ".";
    *slash = 0;
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    Thread_MarkMainThread();
    Timing_Init();
    MemoryManager_Init();

    std::string game = ExecutableDirectory() + "/data.win";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-game") == 0 && i + 1 < argc) game = argv[++i];
    }

    FILE* f = std::fopen(game.c_str(), "rb");
    if (!f) {
        g_ReleaseConsole->Output("Unable to find game!!: %s\n", game.c_str());
        return 1;
    }
    char tag[4] = {};
    size_t got = std::fread(tag, 1, 4, f);
    std::fclose(f);
    if (got != 4 || std::memcmp(tag, "FORM", 4) != 0) {
        g_ReleaseConsole->Output("Unable to find game!!: %s\n", game.c_str());
        return 1;
    }
    g_ReleaseConsole->Output("Game file %s found; the runtime that plays it is not built yet.\n", game.c_str());
    return 0;
}
