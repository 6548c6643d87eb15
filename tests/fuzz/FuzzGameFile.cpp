// Game data files from outside: both chunk passes over any bytes never crash and never read or
// write outside the file. The skeletal layer is joined as at start-up, so the skeleton blocks of
// sprite records are read too. Each input also runs once more with its FORM size word set to the
// input's length, so mutations reach the chunk loaders instead of stopping at the container check.
// Loads that end the process (an unknown function name) or raise a script error end the input;
// freeing the game data and the sound tables afterwards leaves no extension package (nor, for the
// leak checks, anything else the load made).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/Audio_Main.h"
#include "builtins/Builtins.h"
#include "game/GameFile.h"
#include "room/Room_Registry.h"
#include "game/Skeleton_Hosts.h"
#include "gfx/GR_Texture.h"
#include "platform/Console.h"
#include "services/Extension_Main.h"
#include "vm/Script_Main.h"
#include "vm/VM_Errors.h"
#include "world/Event_Dispatch.h"
#include "world/Object_Main.h"
#include "world/TimeLine.h"

namespace {

struct ProcessEnded {};

DummyConsole s_quiet;

void ThrowInsteadOfExit(int) { throw ProcessEnded{}; }

void LoadOnce(std::vector<uint8_t> image) {
    try {
        Code_Load(image.data(), image.size());
        ProcessChunks(image.data(), image.size());
    } catch (const ProcessEnded&) {
    } catch (const KQTXLException&) {
    }
    // What the records made of the file hold goes first, as at game end: rooms and objects keep
    // code that points into the file's tables.
    Room_FreeAll();
    EventLists_Free();
    Object_FreeAll();
    Script_Free();
    TimeLine_FreeAll();
    FreeGameData();
    GR_Texture_FreeAll();
    // The sound tables outlive the data file in the player (they go at shutdown); here each
    // input's go with it.
    Audio_Shutdown();
    // A load, whole or failed, leaves nothing of the file behind once its data is freed.
    if (Extension_PackageCount() != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_TraceConsole = &s_quiet;
    g_DebugConsole = &s_quiet;
    g_ReleaseConsole = &s_quiet;
    VM_SetExitHook(ThrowInsteadOfExit);
    // As at start-up: the builtin families are handed to the runner (the code's function table
    // names them: without them every load ends at FUNC, before the rooms and objects), and the
    // skeleton blocks of sprite records reach their readers.
    static const bool hosts = (Builtins_Install(), SkeletonHosts_Install(), true);
    (void)hosts;
    std::vector<uint8_t> image(data, data + size);
    LoadOnce(image);
    if (size >= 8 && std::memcmp(data, "FORM", 4) == 0) {
        const uint32_t body = uint32_t(size - 8);
        std::memcpy(image.data() + 4, &body, 4);
        LoadOnce(image);
    }
    return 0;
}
