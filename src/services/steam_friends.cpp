/*
 * Connects the game to Steam's friends interface. Between init and shutdown one heap holder
 * receives the overlay's state changes and keeps the last one, which is what the overlay question
 * reads. Opening a dialog and asking for a persona name use the friends interface directly and do
 * not need that holder.
 */
#include "services/steam_friends.h"

#include <iterator>

#include "ds/DS_Locked.h"
#include "platform/Console.h"
#include "services/Steam.h"

namespace {

constexpr const char* kOverlayDialogs[] = {
    "Friends", "Community", "Players", "Settings", "OfficialGameGroup", "Achievements",
};

struct CSteamFriendsCallbacks {
    CSteamFriendsCallbacks() : overlay(this, &CSteamFriendsCallbacks::OnOverlay) {}
    void OnOverlay(GameOverlayActivated_t* result) {
        active = result->active != 0;
        g_DebugConsole->Output(active ? "Steam overlay now active\n" : "Steam overlay now inactive\n");
    }

    CCallback<CSteamFriendsCallbacks, GameOverlayActivated_t> overlay;
    bool active = false;
};
CSteamFriendsCallbacks* s_friends = nullptr;

}  // namespace

void Steam_Friends_Init() {
    // Drops a holder left by an earlier init, so a repeated init neither leaks it nor leaves two
    // registered.
    Steam_Friends_Shutdown();
    s_friends = new CSteamFriendsCallbacks;
    s_friends->overlay.Register();
    s_friends->active = false;
}

void Steam_Friends_Shutdown() {
    if (!s_friends) return;
    s_friends->overlay.Unregister();
    delete s_friends;
    s_friends = nullptr;
}

bool Steam_IsOverlayActivated() { return s_friends && s_friends->active; }

bool Steam_ActivateOverlay(int32_t index) {
    if (!g_SteamContext.friends || index < 0 || index >= int32_t(std::size(kOverlayDialogs))) return false;
    g_SteamContext.friends->ActivateGameOverlay(kOverlayDialogs[index]);
    return true;
}

int32_t Steam_GetUserPersonaName(SteamId_t user) {
    const int32_t id = Steam_TakeRequestId();
    ISteamFriends* friends = g_SteamContext.friends;
    // True: Steam is still fetching, and no event follows for this request.
    if (friends->RequestUserInformation(user, true)) return id;
    const char* name = friends->GetFriendPersonaName(user);
    const DsMapListEntry entries[] = {
        {"event_type", 0.0, "user_persona_name"},
        {"id", double(id), nullptr},
        {"persona_name", 0.0, name ? name : ""},
    };
    const int32_t map = DsMap_CreateFromEntries(entries, 3);
    // Added apart from the entries, whose numbers are doubles: a double holds whole numbers
    // exactly only up to 2^53, and a Steam id uses 64 bits.
    DsMap_AddInt64(map, "steamid", int64_t(user));
    Steam_PostEvent(map);
    return id;
}
