/*
 * Serves a development tool's connection to the running game. The current record in
 * g_DebuggerState owns the listening server, and a null current means there is none.
 * Debugger_Create and then DbgServer bring it up; from then on DebugServer_Tick polls it, pings,
 * samples the frame rate and, last, tears it down on a quit request. Debugger_WaitWhilePaused and
 * the keep-alive thread poll the same server directly, without the tick's breakpoint, ping and
 * quit steps.
 */
#include "debug/server/DebugServer.h"

#include <arpa/inet.h>

#include <cstring>

#include "debug/Debug.h"
#include "debug/DebugOverlay.h"
#include "debug/Profiler.h"
#include "game/GameMain.h"
#include "game/Options.h"
#include "game/RunState.h"
#include "game/Run_Main.h"
#include "game/Run_Room.h"
#include "io/Graphics_WindowM.h"
#include "io/IO_Main.h"
#include "io/ViewPorts.h"
#include "platform/Console.h"
#include "platform/Thread.h"
#include "platform/Timing.h"
#include "room/Room_Class.h"
#include "runtime/Instance.h"
#include "services/Framed.h"
#include "services/Network.h"
#include "services/Socket.h"
#include "services/SocketLayer.h"
#include "services/SocketServer.h"
#include "vm/VM_Exec.h"
#include "world/GameHeader.h"
#include "world/Instance_Collision.h"

DebuggerState g_DebuggerState;

namespace {

constexpr uint32_t kKeepAliveSleepMs = 16;

Thread* s_keepAlive = nullptr;

bool NewerFormat() { return g_GameHeader.newerFormat; }

// The history holds the real frame rate the overlay measured of each frame drawn since the last
// entry: a service with no frame drawn before it (the start-up wait for the debugger, the service
// that ends a pause, a service from inside a long frame) has no rate of its own to add.
void RecordFrameRate() {
    DebuggerState& s = g_DebuggerState;
    const uint32_t drawn = DebugOverlay_RenderedFrames();
    if (drawn == s.frameRateStamp) return;
    // Stamped before the capacity test, so a frame that finds the history full is dropped, not
    // retried at the next service.
    s.frameRateStamp = drawn;
    const float rate = float(DebugOverlay_FpsReal());
    if (NewerFormat()) {
        if (s.frameRates.capacity() == 0) s.frameRates.reserve(kFrameRateHistory);
        // Past the 128th frame between two status replies the history is full: later frames wait.
        if (int32_t(s.frameRates.size()) < kFrameRateHistory) s.frameRates.push_back(rate);
    } else {
        s.frameRateSum += rate;
        ++s.frameRateCount;
    }
}

void Ping(int64_t now) {
    DebuggerState& s = g_DebuggerState;
    if (!s.pingActive || now - s.lastPingTime <= kDebugPingPeriod) return;
    MutexLock lock(SocketMutex());
    // Stamped before the socket is checked, so an unusable socket also waits out the full period
    // instead of logging at each tick.
    s.lastPingTime = now;
    g_ReleaseConsole->Output("PingIP %s Port:%d\n", s.debugIp.c_str(), int(s.pingPort));
    if (s.pingSocket < 0 || s.pingSocket >= kSocketTableSize) return;
    const SocketTableEntry& entry = g_SocketTable[s.pingSocket];
    if (!entry.used || !entry.socket) return;
    static const char kPing[] = "TRX:Ping";
    // 8 is the length of the text without its terminator; the array itself has 9 bytes.
    const int32_t sent = entry.socket->SendTo(s.debugIp.c_str(), int32_t(s.pingPort), kPing, 8, true);
    g_DebugConsole->Output("---sent= %d\n", sent);
}

void KillServer() {
    DebuggerState& s = g_DebuggerState;
    g_ReleaseConsole->Output("Killing debug server\n");
    s.quitRequested = false;
    DebuggerServer* record = s.current;
    // Cleared before the server closes, so code reached from Close that looks at current finds no
    // server rather than one half torn down.
    s.current = nullptr;
    Debugger_DestroyRecord(record);
    delete record;
}

int KeepAliveMain(Thread* thread) {
    for (;;) {
        // Polls before testing for a stop, so even a thread stopped at once serves one round; a
        // stop request can wait a full sleep.
        if (DebuggerServer* record = g_DebuggerState.current; record && record->server) record->server->Poll();
        if (thread->ShouldStop()) return 0;
        SleepMilliseconds(kKeepAliveSleepMs);
    }
}

uint32_t LoopbackOrAny(const std::string& host) {
    // The server listens where its peers are: loopback, or every address when a debug host is
    // named (the peer check then admits that host and loopback only).
    return host.empty() ? INADDR_LOOPBACK : 0;
}

}  // namespace

bool Debugger_PeerAllowed(const char* address) {
    if (!address) return false;
    // Loopback passes without any configured host; the name lookup comes last, after the cheap
    // text comparisons have failed.
    if (std::strncmp(address, "127.", 4) == 0) return true;
    const std::string& host = g_DebuggerState.debugIp;
    if (host.empty()) return false;
    if (host == address) return true;
    const std::string resolved = ResolveAddressText(host.c_str());
    return !resolved.empty() && resolved == address;
}

// On false the record still owns the server it allocated, so the caller must release it through
// Debugger_DestroyRecord.
bool Debugger_Create(DebuggerServer* record) {
    record->server = new kqServer(false);
    record->enabled = record->server->m_receive != nullptr;
    return record->enabled;
}

// Frees the server but not the record, which stays the caller's to delete.
void Debugger_DestroyRecord(DebuggerServer* record) {
    if (!record) return;
    if (record->server) record->server->Close();
    delete record->server;
    record->server = nullptr;
}

bool DbgServer(DebuggerServer* record) {
    DebuggerState& s = g_DebuggerState;
    if (!record->enabled) {
        g_ReleaseConsole->Output("m_Debugger already set\n");
        return false;
    }
    record->server->m_bindIp = LoopbackOrAny(s.debugIp);
    // The bind address and peer check are set before Open, so they already apply to the first
    // connection.
    record->server->m_acceptPeer = Debugger_PeerAllowed;
    for (int32_t attempt = 0; attempt < kDebugPortAttempts; ++attempt) {
        g_ReleaseConsole->Output("Creating Debugger server port:%d\n", int(s.port));
        if (record->server->Open(0, int32_t(s.port), 1, true) == 0) {
            g_ReleaseConsole->Output("[DbgServer]%d\n", int(s.port));
            return true;
        }
        // From 6502 the five attempts try 6502 to 6506. The port stays at the one that opened, or
        // at the last one tried when all fail.
        if (attempt + 1 < kDebugPortAttempts) ++s.port;
    }
    return false;
}

void DebuggerDestroyIPSocket() {
    DebuggerState& s = g_DebuggerState;
    if (s.pingSocket >= 0) {
        g_ReleaseConsole->Output("DebuggerDestroyIPSocket %d\n", int(s.pingSocket));
        FreeSocket(s.pingSocket);
        s.pingSocket = -1;
    }
    // Cleared even when no socket was held, because this flag is what stops Ping.
    s.pingActive = false;
}

void Debugger_SetConnected(bool connected) {
    g_DebuggerState.connected = connected;
    if (connected) {
        g_ReleaseConsole->Output("Debugger connected\n");
        return;
    }
    g_ReleaseConsole->Output("Debugger disconnected\n");
    // Losing the debugger turns the idle wait on and the profiler off, whatever the session had
    // set.
    g_IdleWait = 1;
    Profiler_Enable(false);
}

void Debugger_SetPaused(bool paused) {
    Profiler_Suspend(paused);
    g_DebuggerPaused = paused ? 1 : 0;
    // Forgets the position of the last step but leaves the step kind alone, so a step already
    // requested survives.
    VMDebugStep.code = nullptr;
    VMDebugStep.line = -1;
    if (!paused && !Window_GetFullscreen()) Window_BringToFront();
}

void Debugger_PointerPick() {
    DebuggerState& s = g_DebuggerState;
    const uint8_t state = g_InputState.pendingButtonDown[0] ? 1 : 0;
    // Acts on the change from up to down: a held button picks once, and a release merely rearms
    // the pick.
    if (state == s.pointerLastState) return;
    s.pointerLastState = state;
    if (!state) return;
    // Reset before the search, so a press on empty space clears the earlier selection.
    s.selectedInstance = -1;
    int32_t x = 0, y = 0;
    WindowToRoomCoords(g_InputState.pendingX, g_InputState.pendingY, &x, &y);
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    for (CInstance* inst = room->active.first; inst; inst = inst->m_roomLinks.next) {
        if (!inst->IsLive()) continue;
        if (CInstance_CollisionPoint(inst, double(x), double(y), true)) {
            s.selectedInstance = inst->m_id;
            return;
        }
    }
}

bool Debugger_WaitWhilePaused() {
    g_DebuggerPaused = 1;
    for (;;) {
        Debugger_PointerPick();
        // The VM reads this as its last poll time, so time spent paused does not count as time
        // without service.
        g_DebuggerState.lastServiceTime = TimeMicroseconds();
        ProcessMessages();
        if (DebuggerServer* record = g_DebuggerState.current; record && record->server) record->server->Poll();
        // Tested before the pause flag: a step that arrives along with a resume is reported as a
        // step. This return leaves the pause flag as it is.
        if (VMDebugStep.kind >= 0) return true;
        if (!g_DebuggerPaused || !g_Running || g_Quit) return false;
        // The pump answers at once when nothing happens: the wait must not spin a core.
        SleepMilliseconds(1);
    }
}

void Debugger_ShowError(const char* text) {
    Debug_AddMessage(1, "%s", text ? text : "");
    // Stored before the wait so that requests served during it can report the text, and cleared
    // afterwards so it is not reported again.
    g_DebuggerState.pendingError = text ? text : "";
    // A step still pending would end the wait at once: the error holds the game until the
    // debugger resumes or steps anew.
    VMDebugStep.kind = -1;
    Debugger_WaitWhilePaused();
    g_DebuggerState.pendingError.clear();
}

void DebugServer_Tick() {
    DebuggerState& s = g_DebuggerState;
    if (!s.current) return;
    const int64_t now = TimeMicroseconds();
    s.lastServiceTime = now;
    // Requests are served on clean bytecode: breakpoint changes, a restart and a disconnect all
    // see the game's own instructions.
    Breakpoints_RestoreCode();
    if (s.current->server) s.current->server->Poll();
    Breakpoints_Apply();
    // Tested again because the requests served by the poll run code that can change the shared
    // state.
    if (!s.current) return;
    if (g_WaitForDebugger && !g_DebuggerPaused) {
        // Half of what ends the start-up wait; StartupWaitOver also needs a breakpoint list to
        // have arrived. A paused game keeps waiting.
        g_WaitForDebugger = false;
        g_DebuggerPaused = 0;
    }
    Ping(now);
    bool paused = g_DebuggerPaused != 0;
    if (paused) {
        Debugger_PointerPick();
        paused = g_DebuggerPaused != 0;
    }
    if (!paused) RecordFrameRate();
    // A quit waits until the connection is gone, and comes last because it deletes the record the
    // steps above use.
    if (!s.connected && s.quitRequested) KillServer();
}

void DebugServer_StartThread() {
    // Done before the early return, so a repeated call still suspends the profiler but starts no
    // second thread.
    Profiler_Suspend(true);
    if (s_keepAlive) return;
    s_keepAlive = new Thread();
    s_keepAlive->termMutex = new Mutex("TermMutex");
    if (!s_keepAlive->Start(KeepAliveMain, nullptr, "Debugger Thread", kThreadPriorityNormal)) {
        delete s_keepAlive->termMutex;
        delete s_keepAlive;
        // Back to null after a failed start, so the next call tries again and
        // DebugServer_StopThread has nothing to join.
        s_keepAlive = nullptr;
    }
}

void DebugServer_StopThread() {
    Profiler_Suspend(false);
    if (!s_keepAlive) return;
    // Joined before anything is freed, since KeepAliveMain reads the thread object until it
    // returns.
    s_keepAlive->RequestStopAndJoin();
    delete s_keepAlive->termMutex;
    delete s_keepAlive;
    s_keepAlive = nullptr;
}
