/*
 * Runs the Workshop side of the Steam client: creating, updating, subscribing to, downloading and
 * querying items. A call that Steam answers later goes through Request, which takes an id and
 * leaves a self-freeing handler waiting; the handler turns the result into a map and posts it as
 * an event with that id. Calls that answer at once fill a map or list the caller passes. Standing
 * callbacks report subscriptions and installs that no request started. Folders of installed items
 * are added to the save whitelist at init, on install and when the game asks for install info.
 */
#include "services/steam_ugc.h"

#include <cstring>
#include <string>
#include <vector>

#include "ds/DS_Locked.h"
#include "platform/Console.h"
#include "platform/FileAreas.h"
#include "platform/Files.h"
#include "platform/MemoryManager.h"
#include "services/Steam.h"
#include "services/SteamPending.h"

namespace {

constexpr size_t kWhitelistFolderBytes = 1024;
constexpr size_t kInstallInfoFolderBytes = 512;
constexpr size_t kResolvedBytes = 1024;
constexpr size_t kDownloadPathBytes = 2048;
// Limits the name repeated in the download event, not the path the file is written to.
constexpr size_t kDestinationNameChars = 1023;
// Steam returns at most one page of a query, 50 items: a larger count in a result is not asked for
// item by item.
constexpr uint32_t kQueryResultsPerPage = 50;

// Indexed by Steam's update status code, so the order must follow those codes: 3 gives
// "UploadingContent".
constexpr const char* kUpdateStatusNames[] = {
    "Invalid",          "PreparingConfig",      "PreparingContent",
    "UploadingContent", "UploadingPreviewFile", "CommittingChanges",
};

// A fixed text field of a Steam record, which need not end in a zero.
template <size_t N>
std::string Field(const char (&text)[N]) {
    // strnlen stops at the array's end, so a full field without a zero is still read within
    // bounds: four characters in a char[4] give a string of length 4.
    return std::string(text, strnlen(text, N));
}

// The low 32 bits of a 64-bit id, as a signed 32-bit value (how the log lines print ids).
int32_t Low32(uint64_t id) { return int32_t(uint32_t(id & 0xFFFFFFFFu)); }

double FlagOf(uint32_t state, uint32_t bit) { return (state & bit) ? 1.0 : 0.0; }

// Whitelists the folder Steam gave for an item: the directory of a legacy item's single file.
void WhitelistFolder(const char* folder, uint32_t state) {
    std::string directory = folder;
    if (state & kItemStateLegacy) {
        // A legacy item's path names a file, so the last part is cut off to get its folder. The
        // returned buffer is owned here and freed after the copy; a null one becomes an empty
        // directory, which adds nothing.
        char* d = Path_GetDirectory(folder, false);
        directory = d ? d : "";
        MemFree(d);
    }
    if (directory.empty()) return;
    // The same item can arrive here from init, from an install event and from each install info
    // question, so a folder already covered is not added again.
    if (Whitelist_CoversByDirectory(&g_SaveWhitelist, directory.c_str())) return;
    g_DebugConsole->Output("Adding Workshop Item to whitelist: %s\n", directory.c_str());
    Whitelist_Add(&g_SaveWhitelist, directory.c_str(), true);
}

// ---- one-shot requests ----

struct UgcRequests;
using PendingUgcHandler = SteamPendingRequest<UgcRequests>;

// The map of one result type; each result type has its own.
template <class T>
void FillResult(int32_t map, const T& result, bool ioFailure, const std::string& name);

// One request of result type T: holds the request id (and, for a download, the destination
// name), builds the event map when the result arrives, posts it and frees itself.
template <class T>
class COneShotHandler final : public PendingUgcHandler {
public:
    // The event type is kept as a bare pointer and read when the result arrives, so it must
    // outlive the request; the callers in this file pass string literals. The name is kept as a
    // copy of its own.
    COneShotHandler(int32_t id, const char* eventType, std::string name = std::string())
        : m_id(id), m_eventType(eventType), m_name(std::move(name)) {}

    // Registers for the call's result; a refused call (handle 0) is dropped with its handler.
    void Issue(SteamAPICall_t call) {
        // After Issue returns the handler may already be gone, so the caller must not use it. The
        // request id was handed out before this, so a refused call still returns an id, but no
        // event ever carries it.
        if (!call) {
            delete this;
            return;
        }
        m_call.Set(call, this, &COneShotHandler::OnResult);
    }

private:
    void OnResult(T* result, bool ioFailure) {
        // The common fields come first and FillResult then adds those of the result type, so the
        // map is complete before it is posted. The failure flag goes along with Steam's code so
        // that both shape the "result" field.
        const int32_t code = Steam_ResultCode(ioFailure, ResultOf(*result));
        const DsMapListEntry entries[] = {
            {"id", double(m_id), nullptr},
            {"event_type", 0.0, m_eventType},
            {"result", double(code), nullptr},
        };
        const int32_t map = DsMap_CreateFromEntries(entries, 3);
        FillResult(map, *result, ioFailure, m_name);
        Steam_PostEvent(map);
        m_call.Cancel();
        // Ends the handler's life inside its own callback; no member may be used after it.
        delete this;
    }
    // The details result keeps its code inside the nested details record, while the others have it
    // at the top. The choice is made at compile time, so a type having neither does not build.
    static int32_t ResultOf(const T& result) {
        if constexpr (requires { result.details; })
            return result.details.result;
        else
            return result.result;
    }

    int32_t m_id;
    const char* m_eventType;
    std::string m_name;
    CCallResult<T, COneShotHandler> m_call;
};

using CCreateItemResultHandler = COneShotHandler<CreateItemResult_t>;
using CSubmitItemUpdateResultHandler = COneShotHandler<SubmitItemUpdateResult_t>;
using CSubscribeItemResultHandler = COneShotHandler<RemoteStorageSubscribePublishedFileResult_t>;
using CUnsubscribeItemResultHandler = COneShotHandler<RemoteStorageUnsubscribePublishedFileResult_t>;
using CUGCDownloadResultHandler = COneShotHandler<RemoteStorageDownloadUGCResult_t>;
using CRequestUGCDetailsResultHandler = COneShotHandler<SteamUGCRequestUGCDetailsResult_t>;
using CQueryUGCResultHandler = COneShotHandler<SteamUGCQueryCompleted_t>;

// The general FillResult has no body, so every result type passed to Request needs its own
// specialisation, declared before the first use that instantiates it.
template <>
void FillResult(int32_t map, const CreateItemResult_t& r, bool, const std::string&) {
    DsMap_AddReal(map, "legal_agreement_required", SteamFlag(r.legalAgreementRequired) ? 1.0 : 0.0);
    // Ids go in as 64-bit integers. As a double, 9007199254740993 would turn into 9007199254740992
    // and name another item.
    DsMap_AddInt64(map, "published_file_id", int64_t(r.publishedFileId));
}

template <>
void FillResult(int32_t map, const SubmitItemUpdateResult_t& r, bool, const std::string&) {
    DsMap_AddReal(map, "legal_agreement_required", SteamFlag(r.legalAgreementRequired) ? 1.0 : 0.0);
}

template <>
void FillResult(int32_t map, const RemoteStorageSubscribePublishedFileResult_t& r, bool, const std::string&) {
    DsMap_AddInt64(map, "published_file_id", int64_t(r.publishedFileId));
}

template <>
void FillResult(int32_t map, const RemoteStorageUnsubscribePublishedFileResult_t& r, bool,
                const std::string&) {
    DsMap_AddInt64(map, "published_file_id", int64_t(r.publishedFileId));
}

template <>
void FillResult(int32_t map, const RemoteStorageDownloadUGCResult_t& r, bool, const std::string& name) {
    // Steam's own name for the file is a fixed field and so goes through Field. The destination is
    // the name the game gave, possibly shortened, and not the resolved path on disk.
    DsMap_AddString(map, "original_filename", Field(r.fileName).c_str());
    DsMap_AddString(map, "dest_filename", name.c_str());
    DsMap_AddInt64(map, "ugc_handle", int64_t(r.file));
}

template <>
void FillResult(int32_t map, const SteamUGCRequestUGCDetailsResult_t& r, bool ioFailure, const std::string&) {
    DsMap_AddReal(map, "cached_data", SteamFlag(r.cachedData) ? 1.0 : 0.0);
    // The item's fields are added only for a good answer. After a failure the map has just the
    // common fields and "cached_data", so the game must look at "result" first.
    if (Steam_ResultCode(ioFailure, r.details.result) == kSteamResultOK)
        Steam_UGC_AddItemDetails(map, r.details);
}

template <>
void FillResult(int32_t map, const SteamUGCQueryCompleted_t& r, bool ioFailure, const std::string&) {
    // Reports Steam's count as it came, before the page limit below, so it can be larger than the
    // list's length.
    DsMap_AddReal(map, "num_results", double(r.numResultsReturned));
    DsMap_AddReal(map, "total_matching", double(r.totalMatchingResults));
    DsMap_AddInt64(map, "ugc_query_handle", int64_t(r.handle));
    DsMap_AddReal(map, "cached_data", SteamFlag(r.cachedData) ? 1.0 : 0.0);
    ISteamUGC* ugc = g_SteamContext.ugc;
    if (!ugc) return;
    // A failed or empty answer has no "results_list" key at all, not an empty list. With 60
    // results reported, the count below becomes 50 and only indexes 0 to 49 are asked for.
    if (Steam_ResultCode(ioFailure, r.result) == kSteamResultOK && r.numResultsReturned != 0) {
        const int32_t list = DsList_Create();
        DsMap_AddList(map, "results_list", list);
        const uint32_t count =
            r.numResultsReturned < kQueryResultsPerPage ? r.numResultsReturned : kQueryResultsPerPage;
        for (uint32_t i = 0; i < count; ++i) {
            // Steam may refuse one result: it is left out, so the list can be shorter.
            SteamUGCDetails_t details{};
            if (!ugc->GetQueryUGCResult(r.handle, i, &details)) continue;
            const int32_t item = DsMap_Create();
            Steam_UGC_AddItemDetails(item, details);
            DsList_AddMap(list, item);
        }
    }
    // The handle is spent by its answer, whatever the answer was.
    ugc->ReleaseQueryUGCRequest(r.handle);
}

// ---- standing callbacks ----

class CUGCCallbacks {
public:
    // Only ties each callback to its method. Registering is a separate step taken by
    // Steam_UGC_Init, and the shutdown unregisters all three before deleting the object they point
    // to.
    CUGCCallbacks()
        : m_subscribed(this, &CUGCCallbacks::OnSubscribed),
          m_unsubscribed(this, &CUGCCallbacks::OnUnsubscribed),
          m_installed(this, &CUGCCallbacks::OnInstalled) {}

    void Register() {
        m_subscribed.Register();
        m_unsubscribed.Register();
        m_installed.Register();
    }
    void Unregister() {
        m_subscribed.Unregister();
        m_unsubscribed.Unregister();
        m_installed.Unregister();
    }

private:
    // These events carry no "id" field, since no request of the game started them; the game tells
    // them apart by type and item.
    static void Raise(const char* eventType, PublishedFileId_t item) {
        const DsMapListEntry entries[] = {{"event_type", 0.0, eventType}};
        const int32_t map = DsMap_CreateFromEntries(entries, 1);
        DsMap_AddInt64(map, "published_file_id", int64_t(item));
        Steam_PostEvent(map);
    }
    void OnSubscribed(RemoteStoragePublishedFileSubscribed_t* r) {
        // Steam can report changes for other apps too, so the three callbacks drop events that are
        // not for this one before logging or raising anything.
        if (!Steam_IsThisApp(r->appId)) return;
        g_DebugConsole->Output("Steam UGC - an item was subscribed (%ld)\n", long(Low32(r->publishedFileId)));
        Raise("ugc_item_subscribed", r->publishedFileId);
    }
    void OnUnsubscribed(RemoteStoragePublishedFileUnsubscribed_t* r) {
        if (!Steam_IsThisApp(r->appId)) return;
        g_DebugConsole->Output("Steam UGC - an item was unsubscribed (%ld)\n",
                               long(Low32(r->publishedFileId)));
        Raise("ugc_item_unsubscribed", r->publishedFileId);
    }
    void OnInstalled(ItemInstalled_t* r) {
        if (!Steam_IsThisApp(r->appId)) return;
        g_DebugConsole->Output("SteamUGC - an item was installed (%x)\n",
                               uint32_t(Low32(r->publishedFileId)));
        // Done before the event is raised, so the folder is already whitelisted when the game
        // handles the install. The interface is tested here because Steam_UGC_WhitelistItem uses
        // it without a check.
        if (g_SteamContext.ugc) Steam_UGC_WhitelistItem(r->publishedFileId);
        Raise("ugc_item_installed", r->publishedFileId);
    }

    CCallback<CUGCCallbacks, RemoteStoragePublishedFileSubscribed_t> m_subscribed;
    CCallback<CUGCCallbacks, RemoteStoragePublishedFileUnsubscribed_t> m_unsubscribed;
    CCallback<CUGCCallbacks, ItemInstalled_t> m_installed;
};
// Set between init and shutdown and null otherwise; the shutdown uses that to see whether there is
// anything to unregister.
CUGCCallbacks* s_callbacks = nullptr;

// The subscribed ids Steam gives, at most `count` of them.
std::vector<PublishedFileId_t> SubscribedItems(ISteamUGC* ugc, uint32_t count) {
    std::vector<PublishedFileId_t> items(count);
    uint32_t got = ugc->GetSubscribedItems(items.data(), count);
    // The count was asked for in an earlier call, so Steam may fill fewer entries or report more
    // than there is room for. Asked for 5 and given 3, the vector shrinks to 3; a reported 7 keeps
    // it at 5.
    items.resize(got < count ? got : count);
    return items;
}

// The request id, then the handler that waits for the call's result.
template <class T, class Call>
int32_t Request(const char* eventType, Call call, std::string name = std::string()) {
    const int32_t id = Steam_TakeRequestId();
    auto* handler = new COneShotHandler<T>(id, eventType, std::move(name));
    // The call is made only once its handler exists, and it runs before Request returns. That is
    // why the callers' lambdas may capture their arguments and local buffers by reference.
    handler->Issue(call());
    return id;
}

}  // namespace

void Steam_UGC_Init() {
    // Makes a repeated init start clean: the old callbacks are unregistered and DeleteAll runs on
    // the pending requests before new callbacks are made.
    Steam_UGC_Shutdown();
    s_callbacks = new CUGCCallbacks;
    s_callbacks->Register();
    if (ISteamUser* user = g_SteamContext.user; user && user->BLoggedOn())
        g_DebugConsole->Output("Logged in steam user id %ld\n", long(Low32(user->GetSteamID())));
    ISteamUGC* ugc = g_SteamContext.ugc;
    // The callbacks are registered by now and stay so without the interface; only the pass over
    // the subscribed items is skipped.
    if (!ugc) {
        g_DebugConsole->Output("SteamUGC is NULL, stopping init\n");
        return;
    }
    const uint32_t count = ugc->GetNumSubscribedItems();
    g_DebugConsole->Output("Found %d subscribed items\n", int32_t(count));
    if (count == 0) return;
    // Covers items installed before this point; those installed later are whitelisted by
    // OnInstalled.
    for (PublishedFileId_t item : SubscribedItems(ugc, count)) Steam_UGC_WhitelistItem(item);
}

void Steam_UGC_Shutdown() {
    // Stands ahead of the null test, so pending requests are dealt with even when no callbacks
    // object exists.
    PendingUgcHandler::DeleteAll();
    if (!s_callbacks) return;
    s_callbacks->Unregister();
    delete s_callbacks;
    s_callbacks = nullptr;
}

// Needs the UGC interface to be present, so callers check it first. An item for which Steam gives
// no install info is passed over without a log line. The size and time stamp are fetched only
// because the call has places for them.
void Steam_UGC_WhitelistItem(PublishedFileId_t item) {
    ISteamUGC* ugc = g_SteamContext.ugc;
    const uint32_t state = ugc->GetItemState(item);
    uint64_t size = 0;
    uint32_t stamp = 0;
    char folder[kWhitelistFolderBytes] = {};
    if (!ugc->GetItemInstallInfo(item, &size, folder, sizeof folder, &stamp)) return;
    // Forces an end to the text even if Steam filled the whole buffer.
    folder[sizeof folder - 1] = 0;
    WhitelistFolder(folder, state);
}

// The returned id is the one the later "ugc_create_item" event carries in "id". The other
// operations built on Request pair their answers in the same way.
int32_t Steam_UGC_CreateItem(AppId_t consumerApp, int32_t fileType) {
    return Request<CreateItemResult_t>("ugc_create_item",
                                       [&] { return g_SteamContext.ugc->CreateItem(consumerApp, fileType); });
}

int32_t Steam_UGC_SubmitItemUpdate(UGCUpdateHandle_t update, const char* note) {
    return Request<SubmitItemUpdateResult_t>(
        "ugc_update_item", [&] { return g_SteamContext.ugc->SubmitItemUpdate(update, note); });
}

int32_t Steam_UGC_SubscribeItem(PublishedFileId_t item) {
    return Request<RemoteStorageSubscribePublishedFileResult_t>(
        "ugc_subscribe_item", [&] { return g_SteamContext.ugc->SubscribeItem(item); });
}

int32_t Steam_UGC_UnsubscribeItem(PublishedFileId_t item) {
    return Request<RemoteStorageUnsubscribePublishedFileResult_t>(
        "ugc_unsubscribe_item", [&] { return g_SteamContext.ugc->UnsubscribeItem(item); });
}

int32_t Steam_UGC_Download(UGCHandle_t file, const char* name) {
    // The name goes through the save area's resolver, so no spelling of it lands outside the area
    // (the resolver logs its refusal).
    char path[kDownloadPathBytes];
    ResolveSavePath(path, sizeof path, name);
    // A refused name ends here with -1, before a request id is taken, so no event follows it.
    if (!path[0]) return -1;
    std::string destination = name;
    // Only the copy meant for the event is shortened: a name of 1500 characters is reported as its
    // first 1023, while the download still uses the path resolved from the full name.
    if (destination.size() > kDestinationNameChars) destination.resize(kDestinationNameChars);
    return Request<RemoteStorageDownloadUGCResult_t>(
        "ugc_download", [&] { return g_SteamContext.remoteStorage->UGCDownloadToLocation(file, path, 0); },
        std::move(destination));
}

bool Steam_UGC_SetItemTags(UGCUpdateHandle_t update, const std::vector<const char*>& tags) {
    // An empty list is refused without asking Steam, so this call cannot be used to remove all
    // tags.
    if (tags.empty()) return false;
    // Copies the pointers and not the text, to give the array struct a list it can point into.
    // Both the copy and the caller's strings have to last until SetItemTags returns.
    std::vector<const char*> strings = tags;
    const SteamParamStringArray_t array{strings.data(), int32_t(strings.size())};
    return g_SteamContext.ugc->SetItemTags(update, &array);
}

bool Steam_UGC_SetItemContent(UGCUpdateHandle_t update, const char* directory) {
    char path[kResolvedBytes];
    ResolveSavePath(path, sizeof path, directory);
    // The resolver's return value is not used; an empty path or a missing directory both lead to
    // the bundle area. A directory present in both areas is therefore taken from the save area.
    if (!path[0] || !DirectoryExists(path)) {
        ResolveBundlePath(path, sizeof path, directory);
        if (!path[0] || !DirectoryExists(path)) {
            g_DebugConsole->Output("ERROR:failed to find content directory %s\n", directory);
            return false;
        }
    }
    g_DebugConsole->Output("Found content directory: %s\n", path);
    const bool answer = g_SteamContext.ugc->SetItemContent(update, path);
    g_DebugConsole->Output("SetItemContent result=%d\n", int(answer));
    return answer;
}

bool Steam_UGC_SetItemPreview(UGCUpdateHandle_t update, const char* file) {
    // Must start empty: when the file is in neither area no resolver runs, and the test below
    // relies on the first character still being zero.
    char path[kResolvedBytes] = {};
    if (FileArea_SaveFileExists(file))
        ResolveSavePath(path, sizeof path, file);
    else if (FileArea_BundleFileExists(file))
        ResolveBundlePath(path, sizeof path, file);
    if (!path[0]) {
        g_DebugConsole->Output("ERROR:failed to find preview file %s\n", file);
        return false;
    }
    g_DebugConsole->Output("found preview file: %s\n", path);
    const bool answer = g_SteamContext.ugc->SetItemPreview(update, path);
    g_DebugConsole->Output("SetItemPreview result=%d\n", int(answer));
    return answer;
}

const char* Steam_UGC_UpdateStatusName(int32_t code) {
    // Codes 0 to 5 have names; 6 or -1 gives "unknown" instead of reading outside the table.
    if (code < 0 || code >= int32_t(sizeof kUpdateStatusNames / sizeof kUpdateStatusNames[0]))
        return "unknown";
    return kUpdateStatusNames[code];
}

int32_t Steam_UGC_GetItemUpdateProgress(UGCUpdateHandle_t update, int32_t map) {
    uint64_t processed = 0, total = 0;
    const int32_t code = g_SteamContext.ugc->GetItemUpdateProgress(update, &processed, &total);
    // A negative map means the caller wants no details. The return value is 1 on both paths, so
    // the state of the update has to be read from "status_code".
    if (map < 0) return 1;
    DsMap_Clear(map);
    DsMap_AddReal(map, "status_code", double(code));
    DsMap_AddString(map, "status_string", Steam_UGC_UpdateStatusName(code));
    DsMap_AddReal(map, "bytes_processed", double(processed));
    DsMap_AddReal(map, "bytes_total", double(total));
    return 1;
}

int32_t Steam_UGC_GetSubscribedItems(int32_t list) {
    ISteamUGC* ugc = g_SteamContext.ugc;
    const uint32_t count = ugc->GetNumSubscribedItems();
    if (list < 0) return 0;
    // Cleared before the count is tested, so a player without subscriptions gets an empty list and
    // not the previous contents.
    DsList_Clear(list);
    if (count == 0) return 0;
    const std::vector<PublishedFileId_t> items = SubscribedItems(ugc, count);
    for (PublishedFileId_t item : items) DsList_AddInt64(list, int64_t(item));
    // Counts the ids really added, which can be fewer than Steam first announced. A negative list
    // gives 0 even if there are subscriptions.
    return int32_t(items.size());
}

int32_t Steam_UGC_GetItemInstallInfo(PublishedFileId_t item, int32_t map) {
    ISteamUGC* ugc = g_SteamContext.ugc;
    const uint32_t state = ugc->GetItemState(item);
    uint64_t size = 0;
    uint32_t stamp = 0;
    char folder[kInstallInfoFolderBytes] = {};
    const bool ok = ugc->GetItemInstallInfo(item, &size, folder, sizeof folder, &stamp);
    folder[sizeof folder - 1] = 0;
    if (map >= 0) {
        // Cleared even when Steam has no install info, so values of an earlier item cannot be
        // taken for this one's.
        DsMap_Clear(map);
        if (ok) {
            DsMap_AddReal(map, "size_on_disk", double(size));
            DsMap_AddReal(map, "legacy_item", FlagOf(state, kItemStateLegacy));
            DsMap_AddString(map, "folder", folder);
        }
    }
    if (!ok) return 0;
    // Asking about an installed item also whitelists its folder, whether or not a map was passed.
    WhitelistFolder(folder, state);
    return 1;
}

int32_t Steam_UGC_GetItemUpdateInfo(PublishedFileId_t item, int32_t map) {
    ISteamUGC* ugc = g_SteamContext.ugc;
    uint64_t downloaded = 0, total = 0;
    // Decides the whole answer: without download info the map is left empty, the state flags
    // included, and the result is 0.
    const bool ok = ugc->GetItemDownloadInfo(item, &downloaded, &total);
    const uint32_t state = ugc->GetItemState(item);
    if (map >= 0) {
        DsMap_Clear(map);
        if (ok) {
            DsMap_AddReal(map, "needs_update", FlagOf(state, kItemStateNeedsUpdate));
            DsMap_AddReal(map, "is_downloading", FlagOf(state, kItemStateDownloading));
            DsMap_AddReal(map, "bytes_downloaded", double(downloaded));
            DsMap_AddReal(map, "bytes_total", double(total));
            DsMap_AddReal(map, "is_legacy", FlagOf(state, kItemStateLegacy));
            DsMap_AddReal(map, "is_download_pending", FlagOf(state, kItemStateDownloadPending));
            DsMap_AddReal(map, "is_installed", FlagOf(state, kItemStateInstalled));
        }
    }
    return ok ? 1 : 0;
}

// The query handle is released when the answer is processed, so it must not be sent or changed
// again after the "ugc_query" event.
int32_t Steam_UGC_SendQuery(UGCQueryHandle_t query) {
    return Request<SteamUGCQueryCompleted_t>("ugc_query",
                                             [&] { return g_SteamContext.ugc->SendQueryUGCRequest(query); });
}

// The age limit lets Steam answer from its cache when the stored details are recent enough;
// "cached_data" in the event tells whether it did.
int32_t Steam_UGC_RequestItemDetails(PublishedFileId_t item, uint32_t maxAgeSeconds) {
    return Request<SteamUGCRequestUGCDetailsResult_t>(
        "ugc_item_details", [&] { return g_SteamContext.ugc->RequestUGCDetails(item, maxAgeSeconds); });
}

// Shared by the single-item answer and by each entry of a query's list, so a key added or renamed
// here changes both events. 64-bit ids and file handles are added as integers, to keep all their
// digits, and text fields go through Field because they may lack a final zero.
void Steam_UGC_AddItemDetails(int32_t map, const SteamUGCDetails_t& d) {
    DsMap_AddInt64(map, "published_file_id", int64_t(d.publishedFileId));
    DsMap_AddReal(map, "result", double(d.result));
    DsMap_AddReal(map, "file_type", double(d.fileType));
    DsMap_AddReal(map, "creator_app_id", double(d.creatorAppId));
    DsMap_AddReal(map, "consumer_app_id", double(d.consumerAppId));
    DsMap_AddString(map, "title", Field(d.title).c_str());
    DsMap_AddString(map, "description", Field(d.description).c_str());
    DsMap_AddInt64(map, "steam_id_owner", int64_t(d.owner));
    DsMap_AddReal(map, "time_created", double(d.timeCreated));
    DsMap_AddReal(map, "time_updated", double(d.timeUpdated));
    DsMap_AddReal(map, "time_added_to_user_list", double(d.timeAddedToUserList));
    DsMap_AddReal(map, "visibility", double(d.visibility));
    DsMap_AddReal(map, "banned", SteamFlag(d.banned) ? 1.0 : 0.0);
    DsMap_AddReal(map, "accepted_for_use", SteamFlag(d.acceptedForUse) ? 1.0 : 0.0);
    DsMap_AddReal(map, "tags_truncated", SteamFlag(d.tagsTruncated) ? 1.0 : 0.0);
    DsMap_AddString(map, "tags", Field(d.tags).c_str());
    DsMap_AddInt64(map, "handle_file", int64_t(d.file));
    DsMap_AddInt64(map, "handle_preview_file", int64_t(d.previewFile));
    DsMap_AddString(map, "filename", Field(d.fileName).c_str());
    DsMap_AddReal(map, "file_size", double(d.fileSize));
    DsMap_AddReal(map, "preview_file_size", double(d.previewFileSize));
    DsMap_AddString(map, "url", Field(d.url).c_str());
    DsMap_AddReal(map, "votes_up", double(d.votesUp));
    DsMap_AddReal(map, "votes_down", double(d.votesDown));
    DsMap_AddReal(map, "score", double(d.score));
    DsMap_AddReal(map, "num_children", double(d.numChildren));
    // The account id is the low 32 bits of the owner's Steam id: 0x0110000100000005 gives 5. It
    // stays unsigned, so 0xFFFFFFFF becomes 4294967295 and not the -1 that Low32 would give.
    DsMap_AddReal(map, "account_id_owner", double(uint32_t(d.owner & 0xFFFFFFFFu)));
}
