/*
 * Moves files between the game and Steam's cloud, and passes screenshots to Steam's library. Both
 * kinds of cloud write end in one helper that replaces the old copy, and local names go through
 * one resolver for uploads and screenshots alike. A share is answered later, so a heap handler
 * waits for it and is freed either by its answer or by the shutdown. The screenshot key only sets
 * a flag, which the game's next question reads and clears.
 */
#include "services/steam_remotestorage.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "platform/Console.h"
#include "platform/FileAreas.h"
#include "platform/Files.h"
#include "platform/MemoryManager.h"
#include "services/Steam.h"

namespace {

constexpr uint32_t kAllPlatforms = 0xFFFFFFFFu;

// One share request: logs Steam's answer and frees itself.
// The largest file one cloud write makes (100 MiB).
constexpr int32_t kCloudFileMaxBytes = 100 * 1024 * 1024;

class CFileShareResultHandler;
// Holds the handlers still waiting. Each leaves either through its own OnResult or through
// Steam_RemoteStorage_Shutdown, so it is deleted once.
std::set<CFileShareResultHandler*> s_shares;

class CFileShareResultHandler {
public:
    void Start(SteamAPICall_t call) {
        s_shares.insert(this);
        m_call.Set(call, this, &CFileShareResultHandler::OnResult);
    }

private:
    void OnResult(RemoteStorageFileShareResult_t* result, bool ioFailure) {
        // An IO failure is tested first, because the result record carries no usable answer then.
        if (ioFailure)
            g_DebugConsole->Output("File share failed : IO Failure\n");
        else if (result->result == kSteamResultOK)
            g_DebugConsole->Output("File share success\n");
        else
            g_DebugConsole->Output("File share failed with error: %d\n", result->result);
        // Has to leave the set before the delete, or the shutdown would delete the same handler
        // again. Nothing may touch a member after this point.
        s_shares.erase(this);
        delete this;
    }

    CCallResult<RemoteStorageFileShareResult_t, CFileShareResultHandler> m_call;
};

struct ScreenshotCallbacks {
    ScreenshotCallbacks() : requested(this, &ScreenshotCallbacks::OnRequested) {}
    void OnRequested(ScreenshotRequested_t*) { flag = true; }

    CCallback<ScreenshotCallbacks, ScreenshotRequested_t> requested;
    bool flag = false;
};
ScreenshotCallbacks* s_screenshots = nullptr;

// The local file's full name, save area first; false when it is in neither.
bool ResolveLocal(const char* local, char (&path)[1024]) {
    // Emptied first, so the path reads as empty when the file is in neither area. When it exists
    // in both, the save area's copy wins.
    path[0] = 0;
    if (SaveFileExists(local)) return ResolveSavePath(path, sizeof path, local) == 0 && path[0];
    if (BundleFileExists(local)) return ResolveBundlePath(path, sizeof path, local) == 0 && path[0];
    return false;
}

bool WriteCloud(const char* name, const void* data, int32_t size) {
    ISteamRemoteStorage* storage = g_SteamContext.remoteStorage;
    // The old copy is forgotten before the write, and the platforms are set only once the write
    // has succeeded, so a failed write returns before reaching them.
    storage->FileForget(name);
    if (!storage->FileWrite(name, data, size)) return false;
    storage->SetSyncPlatforms(name, kAllPlatforms);
    return true;
}

}  // namespace

void Steam_RemoteStorage_Shutdown() {
    // Nothing answers the shares still waiting once the library is gone.
    std::vector<CFileShareResultHandler*> waiting(s_shares.begin(), s_shares.end());
    // The pointers were copied out above, so the set is already empty while the handlers are being
    // deleted.
    s_shares.clear();
    for (CFileShareResultHandler* h : waiting) delete h;
}

bool Steam_FileWrite(const char* name, const char* data, int32_t size) {
    if (size < 0) return false;
    // Steam reads `size` bytes: never past the data's own end.
    const size_t length = std::strlen(data);
    // With the data "abc", a size of 10 becomes 3 and a size of 2 stays 2. Since strlen finds the
    // end, data holding a zero byte is cut there.
    if (size_t(size) > length) size = int32_t(length);
    return WriteCloud(name, data, size);
}

bool Steam_FileWriteFile(const char* name, const char* local) {
    char path[1024];
    if (!ResolveLocal(local, path)) {
        g_DebugConsole->Output("Failed to find local file %s\n", local);
        return false;
    }
    uint32_t size = 0;
    // The buffer belongs to this function and goes back through MemFree on both the size refusal
    // and the normal path.
    char* bytes = ReadWholeFile(path, &size);
    // Steam takes the size as a 32-bit signed count.
    if (!bytes || size > uint32_t(INT32_MAX - 1)) {
        if (bytes) MemFree(bytes);
        g_DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", path);
        return false;
    }
    const bool written = WriteCloud(name, bytes, int32_t(size));
    MemFree(bytes);
    return written;
}

std::string Steam_FileRead(const char* name) {
    ISteamRemoteStorage* storage = g_SteamContext.remoteStorage;
    if (!storage->FileExists(name)) {
        g_DebugConsole->Output("File read failed: file does not exist\n");
        return std::string();
    }
    const int32_t size = storage->GetFileSize(name);
    if (size <= 0) return std::string();
    // Steam keeps no cloud file larger than one write can make; a larger size is not a file.
    if (size > kCloudFileMaxBytes) {
        g_DebugConsole->Output("File read failed: size %d is beyond the cloud's limit\n", size);
        return std::string();
    }
    // One byte more than the file, so the text always ends in a zero: a 5-byte file gets a 6-byte
    // block. A read that gives fewer bytes than the reported size counts as failed, and no partial
    // text is returned.
    std::vector<char> block(size_t(size) + 1, 0);
    if (storage->FileRead(name, block.data(), size) < size) return std::string();
    block[size_t(size)] = 0;
    return std::string(block.data());
}

bool Steam_FileShare(const char* name) {
    if (!g_SteamContext.user || !g_SteamContext.user->BLoggedOn()) {
        g_DebugConsole->Output("File share failed: must be logged on\n");
        return false;
    }
    ISteamRemoteStorage* storage = g_SteamContext.remoteStorage;
    if (!storage->FileExists(name)) {
        g_DebugConsole->Output("File share failed: \"%s\" does not exist, must write first\n", name);
        return false;
    }
    g_DebugConsole->Output("Uploading %s to cloud...\n", name);
    const SteamAPICall_t call = storage->FileShare(name);
    // A request Steam refused at once is never answered: no handler waits for it.
    if (call) (new CFileShareResultHandler)->Start(call);
    return true;
}

void Steam_Screenshots_Init() {
    // Removes an earlier holder before making a new one, so only one is registered at a time.
    Steam_Screenshots_Shutdown();
    s_screenshots = new ScreenshotCallbacks;
    s_screenshots->requested.Register();
    s_screenshots->flag = false;
    // Steam reports the key to the game instead of taking the screenshot itself.
    if (g_SteamContext.screenshots) g_SteamContext.screenshots->HookScreenshots(true);
}

void Steam_Screenshots_Shutdown() {
    if (!s_screenshots) return;
    s_screenshots->requested.Unregister();
    delete s_screenshots;
    s_screenshots = nullptr;
}

bool Steam_IsScreenshotRequested() {
    if (!s_screenshots || !s_screenshots->flag) return false;
    // Clearing the flag here uses up the press: the next question answers false until Steam
    // reports another one.
    s_screenshots->flag = false;
    return true;
}

int64_t Steam_SendScreenshot(const char* file, int32_t width, int32_t height) {
    char path[1024];
    if (!ResolveLocal(file, path)) {
        g_DebugConsole->Output("steam_send_screenshot: failed to find file %s\n", file);
        return -1;
    }
    // The null argument means that no thumbnail file is supplied.
    return int64_t(g_SteamContext.screenshots->AddScreenshotToLibrary(path, nullptr, width, height));
}
