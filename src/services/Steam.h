// The Steam binding: the client library loaded at run time, the start attempt made while the
// builtins register, the per-frame step that lets the library deliver its callbacks, and the
// shutdown. The features (user statistics and leaderboards, cloud files, screenshots, friends and
// the overlay, the Workshop) hand their starts and stops to g_SteamFeatures; this module runs
// them in their fixed order. Everything here runs on the main thread.
// Invariants: the interfaces of the context are set only between a good start and the unload of
// the library, which clears them; every caller that reaches an interface checks
// Steam_IsInitialised and the interface pointer first. Callback objects reach the library only
// through the resolved entry points, never while the library is unloaded.
#pragma once

#include <cstddef>
#include <cstdint>

#include "services/SteamApi.h"

inline constexpr int32_t kSteamEventSubtype = 69;

// One pointer per interface of the client, in the order they are taken; a refused interface and
// every one after it stay null.
struct SteamContext {
    ISteamUser* user;
    ISteamFriends* friends;
    ISteamUtils* utils;
    void* matchmaking;
    void* matchmakingServers;
    ISteamUserStats* userStats;
    ISteamApps* apps;
    void* networking;
    ISteamRemoteStorage* remoteStorage;
    ISteamScreenshots* screenshots;
    void* http;
    void* unifiedMessages;
    void* controller;
    ISteamUGC* ugc;
    void* appList;
    void* music;
    void* musicRemote;
    void* htmlSurface;
    void* inventory;
    void* video;
};
extern SteamContext g_SteamContext;

// What the binding asks of the runner: the game's app id (the header's word read as signed), the
// executable's path (steam_appid.txt lies beside it, and the library is looked for there first),
// the directory of the game's data file (where the library is looked for next) and the one-second
// pause of the shutdown. Installed before the builtins register; tests install their own.
struct SteamHost {
    int32_t (*appId)() = nullptr;
    const char* (*executablePath)() = nullptr;
    const char* (*gameDirectory)() = nullptr;
    void (*sleepMicroseconds)(int64_t microseconds) = nullptr;
};
extern SteamHost g_SteamHost;

// The features' starts (in the order _steamInit runs them), their stops (in Steam_Shutdown's
// order) and the per-frame store step; a null entry is a feature with nothing to do.
struct SteamFeatures {
    void (*userStatsInit)() = nullptr;
    void (*remoteStorageInit)() = nullptr;
    void (*screenshotsInit)() = nullptr;
    void (*friendsInit)() = nullptr;
    void (*ugcInit)() = nullptr;
    void (*userStatsShutdown)() = nullptr;
    void (*remoteStorageShutdown)() = nullptr;
    void (*screenshotsShutdown)() = nullptr;
    void (*friendsShutdown)() = nullptr;
    void (*ugcShutdown)() = nullptr;
    void (*userStatsStoreStep)() = nullptr;
};
extern SteamFeatures g_SteamFeatures;

// ---- lifecycle ----
// The start attempt (once per start-up pass, from the Steam builtins' registration).
void Steam_Init();
bool LoadSteamLib();
bool _steamInit();
bool Steam_IsInitialised();
// Once per frame, after the network update.
void Steam_Update();
void Steam_Shutdown();
void Steam_WarningHook(int32_t severity, const char* text);
// The last error text of a start attempt, or null.
const char* Steam_LastError();
// Stops the started features and forgets the flags, the error and the library of earlier attempts
// (as in a fresh process).
void Steam_ResetState();

// ---- callbacks through the loaded library (nothing while it is not loaded) ----
void Steam_RegisterCallback(CCallbackBase* callback, int32_t callbackId);
void Steam_UnregisterCallback(CCallbackBase* callback);
void Steam_RegisterCallResult(CCallbackBase* callback, SteamAPICall_t call);
void Steam_UnregisterCallResult(CCallbackBase* callback, SteamAPICall_t call);

// ---- what every handler shares ----
// The next id of the shared request counter (the counter advances).
int32_t Steam_TakeRequestId();
// The running app id from the utilities interface; 0 without it.
AppId_t Steam_RunningAppId();
// Standing callbacks of the Workshop and of the statistics pass only results of this app.
bool Steam_IsThisApp(AppId_t app);
bool Steam_IsThisGame(uint64_t gameId);
// A one-shot result's "result": 0 after an I/O failure, else Steam's code.
inline int32_t Steam_ResultCode(bool ioFailure, int32_t result) { return ioFailure ? 0 : result; }
// Queues the map as a Steam asynchronous event.
void Steam_PostEvent(int32_t map);

// The size of a callback id's record in the library's Linux layout; 0 for an id the binding does
// not take.
int32_t Steam_RecordSize(int32_t callbackId);
// Whether a record the library hands to an object may be read as the object's record type: the
// id the object carries (the library's word for what it delivers) must be the type's and the
// record of that id exactly as large as the type. Otherwise the mismatch is logged and the record
// must be left unread.
bool Steam_RecordFits(int32_t deliveredId, int32_t expectedId, size_t expectedSize);

// A standing callback: the holder's member runs for each result of the type while registered.
template <class P, class T>
class CCallback final : public CCallbackBase {
public:
    using Func = void (P::*)(T* result);
    CCallback(P* holder, Func func) : m_holder(holder), m_func(func) { m_iCallback = T::k_iCallback; }
    ~CCallback() { Unregister(); }
    void Register() {
        if (!(m_nCallbackFlags & kRegistered)) Steam_RegisterCallback(this, T::k_iCallback);
    }
    void Unregister() {
        if (m_nCallbackFlags & kRegistered) Steam_UnregisterCallback(this);
    }

private:
    void Run(void* result) override {
        if (Steam_RecordFits(m_iCallback, T::k_iCallback, sizeof(T)))
            (m_holder->*m_func)(static_cast<T*>(result));
    }
    void Run(void* result, bool, SteamAPICall_t) override { Run(result); }
    int GetCallbackSizeBytes() override { return int(sizeof(T)); }

    P* m_holder;
    Func m_func;
};

// A one-shot result: bound to the handle of one call; the member receives the result and the
// I/O failure flag. A handle of 0 (the call was refused) is never registered. A record that does
// not fit the type is not read: the member gets an empty record with the failure flag instead, so
// the request still ends.
template <class T, class P>
class CCallResult final : public CCallbackBase {
public:
    using Func = void (P::*)(T* result, bool ioFailure);
    CCallResult() { m_iCallback = T::k_iCallback; }
    ~CCallResult() { Cancel(); }
    void Set(SteamAPICall_t call, P* holder, Func func) {
        if (m_call) Steam_UnregisterCallResult(this, m_call);
        m_call = call;
        m_holder = holder;
        m_func = func;
        if (call) Steam_RegisterCallResult(this, call);
    }
    bool IsActive() const { return m_call != 0; }
    void Cancel() {
        if (m_call) Steam_UnregisterCallResult(this, m_call);
        m_call = 0;
    }

private:
    void Run(void* result) override {
        m_call = 0;
        Deliver(result, false);
    }
    void Run(void* result, bool ioFailure, SteamAPICall_t call) override {
        if (call != m_call) return;
        m_call = 0;
        Deliver(result, ioFailure);
    }
    int GetCallbackSizeBytes() override { return int(sizeof(T)); }

    void Deliver(void* result, bool ioFailure) {
        if (Steam_RecordFits(m_iCallback, T::k_iCallback, sizeof(T))) {
            (m_holder->*m_func)(static_cast<T*>(result), ioFailure);
            return;
        }
        T empty{};
        (m_holder->*m_func)(&empty, true);
    }

    SteamAPICall_t m_call = 0;
    P* m_holder = nullptr;
    Func m_func = nullptr;
};
