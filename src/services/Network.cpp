// The socket table, the per-frame update and the Networking event posters.
#include "services/Network.h"

#include <new>

#include "ds/DS_Locked.h"
#include "platform/Console.h"
#include "platform/Thread.h"
#include "services/AsyncQueue.h"
#include "services/ReliableUdp.h"
#include "services/Socket.h"
#include "services/SocketServer.h"
#include "vm/VM_Errors.h"

// Static storage starts every entry zeroed, so all indexes begin free. An entry in use owns the
// kqSocket or kqServer it points to, and FreeSocket deletes that object. Read or change the table
// with SocketMutex held.
SocketTableEntry g_SocketTable[kSocketTableSize];
int32_t g_network_timeout = 50000;
bool g_network_async_connect = false;
bool g_network_debug = false;
NetworkDebuggerHost g_NetworkDebuggerHost;

Mutex& SocketMutex() {
    // Never destroyed: the debugger's thread may still poll while static destructors run.
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    // The first caller constructs the mutex. C++ initialises a local static once even when threads
    // race here, so no start-up order is needed between the files that lock it.
    static Mutex* const mutex = new (storage) Mutex("SocketMutex");
    return *mutex;
}

// For callers that cannot use a MutexLock scope. The mutex is re-entrant, so each lock needs its
// own unlock before another thread gets in.
void SocketLock() { SocketMutex().Lock(); }
void SocketUnlock() { SocketMutex().Unlock(); }

int32_t AllocSocketSlot() {
    MutexLock lock(SocketMutex());
    for (int32_t i = 0; i < kSocketTableSize; ++i) {
        SocketTableEntry& entry = g_SocketTable[i];
        if (!entry.used) {
            // Marking the entry used under the lock reserves the index before the caller has
            // stored a pointer. Until then both pointers are null, so loops over the table test
            // them as well as used.
            entry = SocketTableEntry{true, false, nullptr, nullptr};
            return i;
        }
    }
    return -1;
}

// The order matters: the entry is marked free, a server's accepted clients go, then the server or
// socket itself, and the pointers are cleared last. Releasing an index that is already free
// changes nothing.
int32_t FreeSocket(int32_t index) {
    MutexLock lock(SocketMutex());
    if (index < 0 || index >= kSocketTableSize) {
        g_DebugConsole->Output("FreeSocket: Specified socket %d invalid\n", index);
        return index;
    }
    SocketTableEntry& entry = g_SocketTable[index];
    if (!entry.used) return index;
    // With used already false, a nested FreeSocket of this index returns at once, and the loop
    // over the other servers below skips this entry.
    entry.used = false;
    entry.serverClient = false;
    if (kqServer* server = entry.server) {
        for (SocketTableEntry& client : g_SocketTable) {
            // Accepted connections have entries of their own, tied to the server by m_owner. They
            // are deleted while the server still exists, since RemoveClient is called on it for
            // each one.
            if (!client.serverClient || !client.socket || client.socket->m_owner != server) continue;
            server->RemoveClient(client.socket);
            delete client.socket;
            client = SocketTableEntry{};
        }
        server->Close();
        delete server;
    }
    if (kqSocket* socket = entry.socket) {
        // Every server drops the socket from its clients before the delete; otherwise a server
        // could keep a pointer to freed memory.
        for (SocketTableEntry& other : g_SocketTable)
            if (other.used && other.server) other.server->RemoveClient(socket);
        socket->Close();
        socket->m_state = kSocketStateClosed;
        delete socket;
    }
    entry.socket = nullptr;
    entry.server = nullptr;
    return index;
}

// Holds the mutex from the search to the release, so the entry cannot change hands in between. The
// index overload locks it again, which works because it is re-entrant.
int32_t FreeSocket(kqSocket* socket) {
    MutexLock lock(SocketMutex());
    for (int32_t i = 0; i < kSocketTableSize; ++i)
        if (g_SocketTable[i].used && g_SocketTable[i].socket == socket) return FreeSocket(i);
    return -1;
}

void FreeAllSockets() {
    for (int32_t i = 0; i < kSocketTableSize; ++i) FreeSocket(i);
}

// Entries are overwritten without closing or deleting what they point to, so a table with live
// sockets has to go through FreeAllSockets first.
void SocketTable_Reset() {
    MutexLock lock(SocketMutex());
    for (SocketTableEntry& entry : g_SocketTable) entry = SocketTableEntry{};
}

// ---- creating ----

namespace {

// A free entry for a new socket or server of the kind; the Bluetooth kind and a full table raise
// their errors (the texts of sockets and servers differ by a space). The index, or -1.
int32_t TakeEntry(int32_t kind, const char* fullText) {
    if (kind == kSocketBluetooth) {
        RaiseRuntimeError("Error: Bluetooth not yet implemented");
        return -1;
    }
    const int32_t index = AllocSocketSlot();
    if (index < 0) RaiseRuntimeErrorText(fullText);
    return index;
}

// A table entry holding a new socket of the kind, with a script socket's receive buffer.
int32_t NewSocketEntry(int32_t kind) {
    const int32_t index = TakeEntry(kind, "Cannot allocate any more sockets");
    if (index < 0) return -1;
    auto* socket = new kqSocket(kind);
    // From here the table owns the socket, so a caller whose next step fails undoes it with
    // FreeSocket(index), not a delete. The caller must hold SocketMutex, because AllocSocketSlot
    // has already dropped its own lock.
    g_SocketTable[index].socket = socket;
    socket->m_index = index;
    socket->SetReceiveBuffer(kSocketScriptBufferSize);
    return index;
}

}  // namespace

int32_t Network_CreateSocket(int32_t kind) {
    SocketStartup();
    MutexLock lock(SocketMutex());
    const int32_t index = NewSocketEntry(kind);
    if (index < 0) return -1;
    // Stream sockets get their handle when they connect.
    if (Socket_IsDatagramKind(kind) && !g_SocketTable[index].socket->MakeHandle()) {
        // Closes and deletes the new socket as well, so the index is free for the next call.
        FreeSocket(index);
        return -1;
    }
    return index;
}

int32_t Network_CreateSocketExt(int32_t kind, int32_t port) {
    SocketStartup();
    MutexLock lock(SocketMutex());
    const int32_t index = NewSocketEntry(kind);
    if (index < 0) return -1;
    kqSocket* socket = g_SocketTable[index].socket;
    // The handle must exist before Bind, and the test stops at the first failure. Kind 3 gets a
    // handle but is not bound, so port has no effect for it.
    if (!socket->MakeHandle() || (kind != 3 && socket->Bind(port) != 0)) {
        FreeSocket(index);
        return -1;
    }
    return index;
}

int32_t Network_CreateServer(int32_t kind, int32_t port, int32_t maxClients, bool raw) {
    SocketStartup();
    MutexLock lock(SocketMutex());
    // Both limits are checked before an entry is taken, so these returns have nothing to undo.
    // Values from 1 up to and including kServerDefaultMaxClients pass.
    if (maxClients >= kServerDefaultMaxClients + 1) {
        RaiseRuntimeError("Maximum number of clients for server must be less than %d on this platform",
                          kServerDefaultMaxClients);
        return -1;
    }
    if (maxClients < 1) {
        RaiseRuntimeError("Maximum number of clients for server cannot be less than 1");
        return -1;
    }
    const int32_t index = TakeEntry(kind, "Cannot allocate anymore sockets");
    if (index < 0) return -1;
    auto* server = new kqServer(raw);
    g_SocketTable[index].server = server;
    server->SetIndex(index);
    if (server->Open(kind, port, maxClients, false) != 0) {
        // The entry is emptied before the server is closed and deleted, so the table does not
        // point to a server that is going away.
        g_SocketTable[index] = SocketTableEntry{};
        server->Close();
        delete server;
        return -1;
    }
    server->SetIndex(index);
    return index;
}

// ---- the frame ----

void Network_Update() {
    MutexLock lock(SocketMutex());
    for (SocketTableEntry& entry : g_SocketTable) {
        if (!entry.used) continue;
        // Comes before the m_connecting and m_handshaking tests below, so they see the state this
        // frame's poll left.
        if (entry.socket) entry.socket->PollConnect();
        if (entry.server) {
            entry.server->Poll();
            continue;
        }
        kqSocket* socket = entry.socket;
        if (!socket || !socket->m_receive || entry.serverClient || socket->m_connecting || socket->m_handshaking)
            continue;
        // A script's stream socket is not told when its peer closes: its reads just find nothing.
        if (Socket_IsStreamKind(socket->m_kind)) socket->ReadStream(nullptr);
        else if (Socket_IsDatagramKind(socket->m_kind)) socket->ReceiveDatagrams();
    }
    // Runs after the reads, so an acknowledgement that came in during the loop has already taken
    // its datagram out of the resend queue.
    ReliableUdp_Update();
}

int32_t Network_SendUdp(int32_t index, const char* address, int32_t port, const uint8_t* data, int32_t size,
                        bool header) {
    MutexLock lock(SocketMutex());
    if (index < 0 || index >= kSocketTableSize || !g_SocketTable[index].used) return -1;
    const SocketTableEntry& entry = g_SocketTable[index];
    if (entry.socket) {
        // ReliableUdp_Send comes back into this function through ReliableUdpSendRaw with header
        // false. That call falls through to SendTo, which is what ends the recursion.
        if (header && entry.socket->m_reliable) return ReliableUdp_Send(index, address, port, data, size);
        return entry.socket->SendTo(address, port, data, size, header);
    }
    if (entry.server && entry.server->m_listen) return entry.server->m_listen->SendTo(address, port, data, size, header);
    return -1;
}

void Network_PollServers() {
    MutexLock lock(SocketMutex());
    for (SocketTableEntry& entry : g_SocketTable)
        if (entry.used && entry.server) entry.server->Poll();
}

// ---- events ----

void Network_PostConnectEvent(int32_t type, int32_t serverIndex, int32_t socketIndex, int32_t port,
                              int32_t otherPort, const char* ip) {
    // Number entries carry a null text, so a null ip is replaced by an empty string to remain a
    // text entry. The count passed below must match this list.
    const DsMapListEntry entries[] = {
        {"type", double(type), nullptr},       {"id", double(serverIndex), nullptr},
        {"socket", double(socketIndex), nullptr}, {"port", double(port), nullptr},
        {"other_port", double(otherPort), nullptr}, {"ip", 0.0, ip ? ip : ""},
    };
    PostAsyncEvent(DsMap_CreateFromEntries(entries, 6), kNetworkingEventSubtype);
}

void Network_PostDataEvent(int32_t index, int32_t buffer, int32_t size, const char* ip, int32_t port) {
    const DsMapListEntry entries[] = {
        {"type", double(kNetworkEventData), nullptr}, {"id", double(index), nullptr},
        {"buffer", double(buffer), nullptr},          {"size", double(size), nullptr},
        {"ip", 0.0, ip ? ip : ""},                    {"port", double(port), nullptr},
    };
    PostAsyncEventWithBuffer(DsMap_CreateFromEntries(entries, 6), buffer, kNetworkingEventSubtype);
}

void Network_PostConnectResultEvent(int32_t index, bool succeeded, const char* ip, int32_t port) {
    const DsMapListEntry entries[] = {
        {"type", double(kNetworkEventConnectResult), nullptr}, {"socket", double(index), nullptr},
        {"id", double(index), nullptr},                         {"succeeded", succeeded ? 1.0 : 0.0, nullptr},
        {"ip", 0.0, ip ? ip : ""},                              {"port", double(port), nullptr},
    };
    PostAsyncEvent(DsMap_CreateFromEntries(entries, 6), kNetworkingEventSubtype);
}

// The push builtins' per-step hook: no notifications arrive on this platform, so the asynchronous
// stage has nothing to turn into events.
void PushNotifications_Poll() {}
