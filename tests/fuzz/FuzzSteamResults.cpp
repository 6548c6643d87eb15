// What the Steam client library hands the player, from outside: a Steam start, then leaderboard
// finds, downloads (entries and their details) and uploads, Workshop item details and queries,
// item install information, cloud file reads and the standing callbacks, each record and answer
// made of the input by the fuzz client library (FuzzSteamClient.cpp) that the binding loads as
// "libsteam_api.so". Nothing may be read outside a record, a string Steam did not terminate or
// the room the player gave, and every event map is built and freed.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "ds/DS_Locked.h"
#include "services/AsyncQueue.h"
#include "services/Steam.h"
#include "services/steam_remotestorage.h"
#include "services/steam_ugc.h"
#include "services/steam_userstats.h"

extern "C" void FuzzSteam_SetInput(const uint8_t* data, size_t size);

namespace {

// The folder of the fuzz client library, as the folder of a made-up executable.
std::string LibraryExecutable() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, size_t(n)) : std::string(".");
    dir = dir.substr(0, dir.rfind('/'));
    return dir + "/steam/tarvex";
}

// Delivers every finished request (its map built and destroyed) and deletes it.
void DeliverEvents() {
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r;) {
        HTTP_REQ_CONTEXT* next = r->m_pNext;
        const bool simple = r->m_pProcess == AsyncEvent_Process;
        if (simple || r->m_state.load() == kHttpStateFinished) {
            AsyncRequest_Unlink(r);
            int32_t map = -1;
            if (r->m_pProcess) r->m_pProcess(r, r->m_pUserData, &map);
            if (!simple && map >= 0) DsMap_Destroy(map);
            if (r->m_pCleanup) r->m_pCleanup(r);
            delete r;
        }
        r = next;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string executable = LibraryExecutable();
    g_SteamHost.appId = [] { return int32_t(-250); };  // no steam_appid.txt to write
    g_SteamHost.executablePath = [] { return executable.c_str(); };
    g_SteamHost.sleepMicroseconds = [](int64_t) {};
    FuzzSteam_SetInput(data, size);
    Steam_ResetState();
    Steam_Init();
    if (!Steam_IsInitialised()) return 0;

    Steam_DownloadScores("board", 0, 1, 10);
    Steam_DownloadScores("board", 1, -5, 5);
    Steam_UploadScore("board", 10, -1, false);
    Steam_UGC_RequestItemDetails(7, 0);
    Steam_UGC_SendQuery(1);
    Steam_UGC_Download(5, "item.bin");
    Steam_UGC_CreateItem(250, 0);
    Steam_UGC_SubmitItemUpdate(1, "note");
    Steam_UGC_SubscribeItem(9);
    Steam_FileShare("cloud.txt");
    Steam_FileRead("cloud.txt");
    const int32_t map = DsMap_Create();
    Steam_UGC_GetItemInstallInfo(3, map);
    Steam_UGC_GetItemUpdateInfo(3, map);
    Steam_UGC_GetItemUpdateProgress(1, map);
    DsMap_Destroy(map);
    for (int frame = 0; frame < 4; ++frame) {
        Steam_Update();
        DeliverEvents();
    }
    Steam_FileRead("cloud.txt");
    Steam_Shutdown();
    DeliverEvents();
    return 0;
}
