// kqServer: a listening socket that serves many connections without threads. Each poll makes one
// zero-time wait over the listening handle and every connection, accepts new connections (giving
// each a socket-table entry, a greeting unless raw, or a refusal when full), reads the ready
// connections once and notices the ones that closed. A datagram server only receives on its one
// handle. The client set owns the server's connections' slots; the table owns the connections.
// What peers make the server hold is bounded: the bytes of unfinished packets, frames and messages
// kept between reads count against a limit per connection and a total for the server, and the
// connection whose read passes either is dropped (as if it had left, with the disconnect event).
#pragma once

#include <poll.h>

#include <cstdint>
#include <vector>

class kqSocket;

class ClientSet {
public:
    static constexpr int32_t kCapacity = 1024;
    // Into the first empty slot; false when the set is full or already holds it.
    bool Add(kqSocket* socket);
    // Empties its slot; whether it was in one.
    bool Remove(kqSocket* socket);
    kqSocket* At(int32_t slot) const { return m_slots[slot]; }

private:
    kqSocket* m_slots[kCapacity] = {};
};

inline constexpr int32_t kServerDefaultMaxClients = 1014;
inline constexpr int32_t kServerDebuggerBufferSize = 131072;
inline constexpr int32_t kServerListenBacklog = 5;
// The bytes of unfinished packets (and WebSocket frames and messages) one connection may keep
// between reads (the largest packet the splitter waits for), and all of a server's connections.
inline constexpr int64_t kServerHeldPerConnection = int64_t(64) << 20;
inline constexpr int64_t kServerHeldTotal = int64_t(128) << 20;

class kqServer {
public:
    explicit kqServer(bool raw);
    ~kqServer();
    kqServer(const kqServer&) = delete;
    kqServer& operator=(const kqServer&) = delete;

    // 0, or -1 / the system's failing result (its text printed).
    int32_t Open(int32_t kind, int32_t port, int32_t maxClients, bool debugger);
    void Poll();
    // What to do with one block a connection (or the datagram handle) received.
    void ProcessData(kqSocket* connection, const uint8_t* block, int32_t length);
    // The framed hello of a connection in state 1, collected until its first 12 bytes are here;
    // answers the bytes of `data` it took, or -1 when the hello was refused (the connection is
    // then marked to be dropped after the read).
    int32_t ProcessHello(kqSocket* connection, const uint8_t* data, int32_t n);
    bool RemoveClient(kqSocket* socket);
    void SetIndex(int32_t index);
    void Close();

    kqSocket* m_listen = nullptr;
    ClientSet* m_clients = nullptr;
    uint8_t* m_receive = nullptr;
    int32_t m_receiveCapacity = 0;
    int32_t m_debuggerBufferSize = kServerDebuggerBufferSize;
    int32_t m_index = -1;
    bool m_raw = false;
    bool m_debugger = false;
    int32_t m_kind = 0;
    int32_t m_maxClients = kServerDefaultMaxClients;
    int32_t m_clientCount = 0;
    // The local address the listening socket binds (host byte order; 0: every address), and the
    // check a debugger server makes of each peer's dotted address before it greets it (null:
    // every peer is served).
    uint32_t m_bindIp = 0;
    bool (*m_acceptPeer)(const char* address) = nullptr;
    // The held-bytes limits (tests lower them) and what the connections hold now.
    int64_t m_heldPerConnectionLimit = kServerHeldPerConnection;
    int64_t m_heldTotalLimit = kServerHeldTotal;
    int64_t m_held = 0;

private:
    void PollStream();
    void PollDatagrams();
    // The ready handles of the client set after one zero-time wait; false when none or failed.
    bool WaitReady();
    void AcceptClient();
    void RefuseClient(kqSocket* connection);
    void ReadClient(kqSocket* connection);
    void DropClient(kqSocket* connection, bool leaving);

    // The working set of one poll: the sockets waited on, their slots and their poll records.
    std::vector<kqSocket*> m_waitSockets;
    std::vector<int32_t> m_waitSlots;
    std::vector<pollfd> m_waitFds;
};
