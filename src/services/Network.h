// Networking as the rest of the player sees it: the socket table whose indexes scripts hold, the
// per-frame Network_Update, the Networking event posters, and shutdown. Every socket and server
// lives in one table of 1,024 entries guarded by the re-entrant "SocketMutex"; event maps are
// built under "DsMutex", always taken inside it.
#pragma once

#include <cstdint>

class IBuffer;
class kqServer;
class kqSocket;
class Mutex;

inline constexpr int32_t kSocketTableSize = 1024;
inline constexpr int32_t kNetworkingEventSubtype = 68;

enum NetworkEventType : int32_t {
    kNetworkEventConnect = 1,
    kNetworkEventDisconnect = 2,
    kNetworkEventData = 3,
    kNetworkEventConnectResult = 4,
};

struct SocketTableEntry {
    bool used;
    bool serverClient;  // a connection a server accepted
    kqSocket* socket;
    kqServer* server;
};
extern SocketTableEntry g_SocketTable[kSocketTableSize];

// Milliseconds a blocking connect waits and a non-blocking connect or handshake step may take.
extern int32_t g_network_timeout;
// Every connect only starts; its outcome arrives as a type 4 event.
extern bool g_network_async_connect;
// "-networkdebug": received and written bytes are dumped to the debug console.
extern bool g_network_debug;

Mutex& SocketMutex();
void SocketLock();
void SocketUnlock();

// The first free entry, marked used and cleared; -1 when all are used.
int32_t AllocSocketSlot();
// Releases an entry (a server's clients with it; a socket leaves every server's client set).
// Answers the index.
int32_t FreeSocket(int32_t index);
// The entry holding that socket, released; -1 when no entry holds it.
int32_t FreeSocket(kqSocket* socket);
void FreeAllSockets();
// Empties the whole table (the registration of the network builtins).
void SocketTable_Reset();

// The work behind network_create_socket, network_create_socket_ext and network_create_server(_raw):
// the index, or -1. They raise the runtime errors the builtins document.
int32_t Network_CreateSocket(int32_t kind);
int32_t Network_CreateSocketExt(int32_t kind, int32_t port);
int32_t Network_CreateServer(int32_t kind, int32_t port, int32_t maxClients, bool raw);

// network_send_udp (header) and network_send_udp_raw: the datagram from the entry's socket (a
// server's listening socket for a server entry), reliable on a socket with the layer on and a
// header asked for. The result, or -1 when the entry is not there.
int32_t Network_SendUdp(int32_t index, const char* address, int32_t port, const uint8_t* data, int32_t size,
                        bool header);

// Once per frame: connects and handshakes advance, servers are polled, script sockets read.
void Network_Update();
// Every server of the table polled once (synchronous waits call it between their reads).
void Network_PollServers();

// The Networking event (other event 68) of each type.
void Network_PostConnectEvent(int32_t type, int32_t serverIndex, int32_t socketIndex, int32_t port,
                              int32_t otherPort, const char* ip);
void Network_PostDataEvent(int32_t index, int32_t buffer, int32_t size, const char* ip, int32_t port);
void Network_PostConnectResultEvent(int32_t index, bool succeeded, const char* ip, int32_t port);

// What a debugger connection hands to the debugger, which installs these (null: nothing).
struct NetworkDebuggerHost {
    void (*processDebugPacket)(kqSocket* connection, IBuffer* debuggerBuffer, const uint8_t* request,
                               int32_t length) = nullptr;
    void (*destroyIPSocket)() = nullptr;
    void (*setConnected)(bool connected) = nullptr;
    void (*setPaused)(bool paused) = nullptr;
    void (*resetBreakpoints)() = nullptr;
};
extern NetworkDebuggerHost g_NetworkDebuggerHost;

// The asynchronous stage's pollers, run before it walks the request list: push notifications
// (none on this platform), script callbacks queued by other threads (game/IO_Hosts.h), and
// (services/Http.h) ended HTTP workers.
void PushNotifications_Poll();
