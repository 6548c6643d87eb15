// The Workshop on the Steam client: the items a user subscribed to and the ones a game publishes,
// and searches of the Workshop. At the start, and whenever Steam installs an item of this app,
// the item's folder joins the save area's whitelist, so the game's file functions read it (a
// legacy item names its single file; its directory is taken). Creating, updating, subscribing,
// downloading and querying answer later through Steam events ("ugc_*" event types) whose maps
// carry Steam ids, file ids and handles as int64 so no digit is lost.
// Main thread only. Every operation expects Steam initialised and the UGC interface present
// (the download: the remote-storage interface); the builtins check both.
// Invariants: the standing callbacks exist from Steam_UGC_Init to Steam_UGC_Shutdown; one-shot
// handlers waiting for their result are owned by this module and freed at the shutdown; a call
// Steam refuses (handle 0) keeps no handler and raises no event. Whitelist entries stay for the
// rest of the run.
#pragma once

#include <cstdint>
#include <vector>

#include "services/SteamApi.h"

// ---- feature start and stop (handed to the binding) ----
void Steam_UGC_Init();
void Steam_UGC_Shutdown();
// Whitelists the folder of an installed item (nothing when Steam gives no install information).
void Steam_UGC_WhitelistItem(PublishedFileId_t item);

// ---- items ----
// The state bits of GetItemState.
inline constexpr uint32_t kItemStateSubscribed = 1;
inline constexpr uint32_t kItemStateLegacy = 2;
inline constexpr uint32_t kItemStateInstalled = 4;
inline constexpr uint32_t kItemStateNeedsUpdate = 8;
inline constexpr uint32_t kItemStateDownloading = 16;
inline constexpr uint32_t kItemStateDownloadPending = 32;

// The one-shot requests: each returns its request id; the answer comes as the event named.
int32_t Steam_UGC_CreateItem(AppId_t consumerApp, int32_t fileType);             // "ugc_create_item"
int32_t Steam_UGC_SubmitItemUpdate(UGCUpdateHandle_t update, const char* note);  // "ugc_update_item"
int32_t Steam_UGC_SubscribeItem(PublishedFileId_t item);                         // "ugc_subscribe_item"
int32_t Steam_UGC_UnsubscribeItem(PublishedFileId_t item);                       // "ugc_unsubscribe_item"
// Downloads the UGC file into the save area under `name` ("ugc_download", whose "dest_filename"
// is the name as given). A name the save area refuses gives -1 (the refusal is logged) and asks
// nothing of Steam.
int32_t Steam_UGC_Download(UGCHandle_t file, const char* name);

// Sends the tags; false without asking Steam when there are none.
bool Steam_UGC_SetItemTags(UGCUpdateHandle_t update, const std::vector<const char*>& tags);
// The directory (file) is looked up in the save area, then in the bundle area; false (and logged)
// without asking Steam when it is in neither.
bool Steam_UGC_SetItemContent(UGCUpdateHandle_t update, const char* directory);
bool Steam_UGC_SetItemPreview(UGCUpdateHandle_t update, const char* file);

// The name of an update status code ("unknown" beyond the known ones).
const char* Steam_UGC_UpdateStatusName(int32_t code);
// Writes the progress into the map (a negative handle: no map); always 1.
int32_t Steam_UGC_GetItemUpdateProgress(UGCUpdateHandle_t update, int32_t map);
// Replaces the list's contents with the subscribed ids (int64); their count. A negative handle
// gives 0 without fetching.
int32_t Steam_UGC_GetSubscribedItems(int32_t list);
// 1 with the install information in the map (a negative handle: no map) and the folder
// whitelisted; 0 with the map emptied when Steam has none.
int32_t Steam_UGC_GetItemInstallInfo(PublishedFileId_t item, int32_t map);
// 1 with the download state in the map; 0 with the map emptied when Steam has none.
int32_t Steam_UGC_GetItemUpdateInfo(PublishedFileId_t item, int32_t map);

// ---- queries ----
// Sends the query ("ugc_query"; the handle is released once its answer came).
int32_t Steam_UGC_SendQuery(UGCQueryHandle_t query);
// Asks for one item's details ("ugc_item_details").
int32_t Steam_UGC_RequestItemDetails(PublishedFileId_t item, uint32_t maxAgeSeconds);
// Writes the 27 item-details keys into the map.
void Steam_UGC_AddItemDetails(int32_t map, const SteamUGCDetails_t& details);
