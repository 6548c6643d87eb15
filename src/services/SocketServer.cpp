/*
 * Runs a server that is driven by repeated calls to Poll, each making one pass that does not wait
 * for traffic. Open creates the listening socket and puts it in the same ClientSet as the
 * connections, so WaitReady can ask about them together. Stream kinds then accept or read per
 * ready socket, while datagram kinds drain the one listening socket into m_receive. A stream
 * connection moves from its hello or upgrade to the connected state, and ProcessData picks the
 * handler by that state. DropClient undoes what AcceptClient registered, keeping the client count,
 * the held-byte total and the socket table in step.
 */
#include "services/SocketServer.h"

#include <cerrno>
#include <cstring>

#include "ds/Buffer.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/Thread.h"
#include "services/Network.h"
#include "services/Socket.h"
#include "services/WebSocket.h"

namespace {

constexpr int32_t kServerReceiveSize = 64 * 1024;
// From a capacity of 0, a datagram of 40000 bytes takes two steps of 32768, to 65536.
constexpr int32_t kServerReceiveStep = 32 * 1024;

IBuffer* NewDebuggerBuffer(int32_t size) { return new Buffer_Standard(size, kBufferKindGrow, 1); }

}  // namespace

// Looks through the whole table before using the first gap. If slot 0 is empty and the socket
// already sits in slot 3, it is found and refused instead of being entered twice. False also means
// that the table is full.
bool ClientSet::Add(kqSocket* socket) {
    int32_t empty = -1;
    for (int32_t i = 0; i < kCapacity; ++i) {
        if (m_slots[i] == socket) return false;
        if (!m_slots[i] && empty < 0) empty = i;
    }
    if (empty < 0) return false;
    m_slots[empty] = socket;
    return true;
}

// Leaves a gap and moves nothing, because PollStream holds slot numbers during its pass and they
// must keep pointing at the same sockets.
bool ClientSet::Remove(kqSocket* socket) {
    for (kqSocket*& slot : m_slots) {
        if (slot == socket) {
            slot = nullptr;
            return true;
        }
    }
    return false;
}

kqServer::kqServer(bool raw) : m_raw(raw) {
    SocketStartup();
    m_receive = static_cast<uint8_t*>(MemAlloc(kServerReceiveSize, MEM_SITE, false));
    // The capacity follows the allocation, so a failed one leaves 0 and PollDatagrams tries to
    // grow the buffer when data comes.
    m_receiveCapacity = m_receive ? kServerReceiveSize : 0;
}

kqServer::~kqServer() { Close(); }

int32_t kqServer::Open(int32_t kind, int32_t port, int32_t maxClients, bool debugger) {
    m_maxClients = maxClients;
    m_kind = kind;
    m_debugger = debugger;
    if (kind == 2 || kind < 0 || kind >= 7) return -1;
    // The old listening socket goes before the new one binds, so reopening on the same port does
    // not collide with itself. If a later step fails, m_listen stays null and Poll does nothing.
    delete m_listen;
    m_listen = nullptr;
    auto* listen = new kqSocket(kind);
    listen->m_debugger = debugger;
    listen->Create();
    if (listen->m_handle == kNoSocket) {
        g_DebugConsole->Output("Error: Can't open main server socket\n");
        delete listen;
        return -1;
    }
    if (const int32_t rc = listen->Bind(port, m_bindIp); rc != 0) {
        g_DebugConsole->Output("cannot bind port ");
        delete listen;
        return rc;
    }
    if (Socket_IsStreamKind(kind)) {
        if (const int32_t rc = listen->Listen(kServerListenBacklog); rc != 0) {
            g_DebugConsole->Output("cannot listen on selected port");
            delete listen;
            return rc;
        }
    } else {
        // Datagram kinds have no connection objects; the listening socket receives for all senders
        // and so carries the debugger buffer itself.
        listen->m_debuggerBuffer = NewDebuggerBuffer(m_debuggerBufferSize);
    }
    // Assigned only after binding and listening worked; until here each failure path deletes the
    // local object.
    m_listen = listen;
    // Port 0 asks the system for a free one: the server's port is the one it got.
    const int32_t bound = listen->LocalPort();
    // With port 0 and a bound port of 49731, m_port becomes 49731. If the bound port cannot be
    // read it stays 0.
    listen->m_port = port == 0 && bound > 0 ? bound : port;
    listen->m_owner = this;
    listen->m_index = m_index;
    delete m_clients;
    m_clients = new ClientSet();
    // The listening socket takes up a slot but is not part of m_clientCount.
    m_clients->Add(listen);
    return 0;
}

void kqServer::SetIndex(int32_t index) {
    m_index = index;
    // The listening socket carries a copy of the server's index, so both have to change together.
    if (m_listen) m_listen->m_index = index;
}

void kqServer::Close() {
    // A debugger's connections are the server's alone (a script's are the socket table's, freed
    // with their entries): they close with it.
    if (m_clients) {
        for (int32_t slot = 0; slot < ClientSet::kCapacity; ++slot) {
            kqSocket* connection = m_clients->At(slot);
            // The listening socket of a debugger server is marked m_debugger too, so it is left
            // out by pointer and deleted once, below. Passing false keeps the drop quiet: no
            // disconnect message and no calls to the debugger host.
            if (connection && connection != m_listen && connection->m_debugger) DropClient(connection, false);
        }
    }
    delete m_listen;
    m_listen = nullptr;
    // The set goes after the loop because DropClient takes each connection out of it.
    delete m_clients;
    m_clients = nullptr;
    MemFree(m_receive);
    // The pointers are reset because the destructor runs Close again after an explicit one.
    m_receive = nullptr;
    m_receiveCapacity = 0;
}

bool kqServer::RemoveClient(kqSocket* socket) {
    // The count and total below change only if the socket really was in the set, so a second
    // removal cannot count it twice. The listening socket is refused since it was never counted.
    if (!m_clients || !socket || socket == m_listen || !m_clients->Remove(socket)) return false;
    --m_clientCount;
    // Takes off exactly what ReadClient last added for this connection: with 5000 held in total
    // and 1200 counted here, 3800 remain.
    m_held -= socket->m_heldCounted;
    socket->m_heldCounted = 0;
    return true;
}

void kqServer::Poll() {
    if (!m_listen || !m_clients) return;
    if (Socket_IsStreamKind(m_kind))
        PollStream();
    else
        PollDatagrams();
}

// Fills three parallel lists in which one position describes the same socket, its slot and its
// poll result. They are a snapshot that PollStream walks while the set itself may change.
bool kqServer::WaitReady() {
    m_waitSockets.clear();
    m_waitSlots.clear();
    m_waitFds.clear();
    for (int32_t slot = 0; slot < ClientSet::kCapacity; ++slot) {
        kqSocket* socket = m_clients->At(slot);
        if (!socket || socket->m_handle == kNoSocket) continue;
        m_waitSockets.push_back(socket);
        m_waitSlots.push_back(slot);
        m_waitFds.push_back(pollfd{socket->m_handle, POLLIN, 0});
    }
    if (m_waitFds.empty()) return false;
    int rc;
    do {
        // A timeout of 0 makes this a question, not a wait, so a quiet server does not hold up its
        // caller.
        rc = ::poll(m_waitFds.data(), m_waitFds.size(), 0);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        // The ready marks cannot be trusted after a failed wait: this pass reads nothing.
        SocketNoteErrno();
        ReportSocketError();
        return false;
    }
    return rc > 0;
}

void kqServer::PollStream() {
    // Held for the whole pass, so the socket table changes made by AcceptClient and DropClient
    // here happen under it.
    MutexLock lock(SocketMutex());
    if (!WaitReady()) return;
    for (size_t i = 0; i < m_waitFds.size(); ++i) {
        // Any mark counts, not only POLLIN: a hangup or error also has to reach ReadClient, which
        // then finds the connection dead.
        if (!m_waitFds[i].revents) continue;
        // This pointer may belong to a connection already deleted, so it is only compared until
        // its slot confirms it. m_clients is tested as well because Close sets it to null.
        kqSocket* socket = m_waitSockets[i];
        // A connection that left during this pass is gone from its slot.
        if (!m_clients || m_clients->At(m_waitSlots[i]) != socket) continue;
        if (socket == m_listen)
            AcceptClient();
        else
            ReadClient(socket);
    }
}

void kqServer::PollDatagrams() {
    if (!WaitReady()) return;
    kqSocket* listen = m_listen;
    // Drains the queue until ReceiveFrom answers a negative value, so one pass can deliver many
    // datagrams.
    for (;;) {
        // The size of the next datagram; an empty one reads as 0 and is passed over below.
        const int32_t waiting = listen->BytesAvailable();
        // Room is made before reading, because a datagram read into too small a buffer loses its
        // tail.
        while (waiting > m_receiveCapacity) {
            auto* bigger = static_cast<uint8_t*>(
                MemReallocUncleared(m_receive, uint64_t(m_receiveCapacity) + kServerReceiveStep, MEM_SITE));
            // The datagram has not been read yet, so it stays queued for a later pass.
            if (!bigger) return;
            m_receive = bigger;
            m_receiveCapacity += kServerReceiveStep;
        }
        SocketAddress from;
        const int32_t got = listen->ReceiveFrom(m_receive, m_receiveCapacity, &from);
        if (got < 0) return;
        // The sender is written into the shared listening socket before ProcessData runs, since
        // that socket stands for whoever sent this datagram. The next datagram overwrites it.
        FormatAddress(from.ip, listen->m_address);
        listen->m_port = from.port;
        listen->m_otherPort = from.port;
        if (got > 0) ProcessData(listen, m_receive, got);
    }
}

void kqServer::AcceptClient() {
    // Takes one connection per pass; others still waiting keep the listening socket ready for the
    // next Poll.
    const SocketHandle handle = m_listen->Accept();
    if (handle == kNoSocket) return;
    auto* connection = new kqSocket(handle, m_kind, true);
    connection->m_owner = this;
    if (m_debugger && m_acceptPeer) {
        // A debugger peer can run code in the game: only the addresses it was opened for.
        connection->ReadPeerAddress();
        if (!m_acceptPeer(connection->m_address)) {
            g_ReleaseConsole->Output("Debugger connection refused from %s\n", connection->m_address);
            RefuseClient(connection);
            return;
        }
    }
    // Tested before a table slot is taken, so a refusal has nothing to give back. With a maximum
    // of 2 and 2 clients counted, the third is refused.
    if (m_clientCount >= m_maxClients) {
        RefuseClient(connection);
        return;
    }
    int32_t index = -1;
    // Debugger connections get no table entry and keep index -1, which is why DropClient deletes
    // them itself. The others are released through their entry by FreeSocket.
    if (m_debugger) {
        connection->m_debugger = true;
    } else {
        index = AllocSocketSlot();
        if (index < 0) {
            RefuseClient(connection);
            return;
        }
        g_SocketTable[index].serverClient = true;
        g_SocketTable[index].socket = connection;
        g_SocketTable[index].server = nullptr;
    }
    connection->m_index = index;
    // Counted and added before the greeting is sent, so that DropClient can undo both if the send
    // fails.
    ++m_clientCount;
    m_clients->Add(connection);
    connection->ReadPeerAddress();
    g_DebugConsole->Output("Client(%d) Connected: %s\n", index, connection->m_address);
    connection->m_port = m_listen->m_port;
    if (m_debugger) connection->m_debuggerBuffer = NewDebuggerBuffer(m_debuggerBufferSize);
    if (!m_raw && m_kind != kSocketWebSocket) {
        // Framed connections post no connect event yet; ProcessHello does that once the client's
        // hello has proved valid.
        connection->m_framed = true;
        connection->m_state = kSocketStateWaitHello;
        if (connection->Send(kFramedGreeting, kFramedGreetingSize) < kFramedGreetingSize) {
            g_DebugConsole->Output("send error");
            // Given up at once, and no longer counted against the maximum.
            DropClient(connection, false);
        }
        return;
    }
    if (m_kind == kSocketWebSocket) {
        connection->m_state = kSocketStateWaitUpgrade;
        return;
    }
    // A raw stream has no handshake, so it is connected and announced at once.
    connection->m_state = kSocketStateConnected;
    Network_PostConnectEvent(kNetworkEventConnect, m_index, index, connection->m_port,
                             connection->m_otherPort, connection->m_address);
}

// For connections that are in neither the client set nor the socket table: it deletes the object
// directly and leaves m_clientCount alone. The refusal has to be sent before the handle closes.
void kqServer::RefuseClient(kqSocket* connection) {
    connection->ReadPeerAddress();
    g_DebugConsole->Output("Client Refused: %s\n", connection->m_address);
    if (connection->Send(kFramedRefusal, kFramedRefusalSize) < kFramedRefusalSize)
        g_DebugConsole->Output("send error");
    connection->Close();
    delete connection;
}

void kqServer::ReadClient(kqSocket* connection) {
    // Handlers called during the read set flags instead of dropping the connection, because
    // deleting it there would pull the object from under its own ReadStream.
    const bool alive = connection->ReadStream(this);
    // Tested first, so a failed hello ends quietly even if the stream has closed as well. After
    // DropClient the connection must not be touched again.
    if (connection->m_dropAfterRead) {
        DropClient(connection, false);
        return;
    }
    if (!alive || connection->m_closeAfterRead) {
        DropClient(connection, true);
        return;
    }
    connection->ReleaseIdleRoom();
    const int64_t held = connection->HeldBytes();
    // Only the change is added: a connection that goes from 1000 to 1500 held bytes raises m_held
    // by 500.
    m_held += held - connection->m_heldCounted;
    connection->m_heldCounted = held;
    // Holding exactly a limit is still allowed. When the server's total is exceeded, the
    // connection just read is the one dropped, even if others hold more.
    if (held > m_heldPerConnectionLimit || m_held > m_heldTotalLimit) {
        g_DebugConsole->Output(
            "Client(%d) dropped: it holds %lld bytes of unfinished packets (%lld for the server)\n",
            connection->m_index, (long long)held, (long long)m_held);
        DropClient(connection, true);
    }
}

// Takes a connection out of the server and releases it; a leaving connection that had got past
// its hello (or was waiting for its upgrade) raises the disconnect event.
void kqServer::DropClient(kqSocket* connection, bool leaving) {
    // Copied up front because the connection may be gone by the time the event is posted, and
    // m_state is overwritten on the way.
    const int32_t state = connection->m_state;
    const int32_t port = connection->m_port;
    const int32_t otherPort = connection->m_otherPort;
    char address[sizeof connection->m_address];
    std::memcpy(address, connection->m_address, sizeof address);
    if (leaving) {
        g_DebugConsole->Output("Client(%d) Disconnected: %s\n", connection->m_index, address);
        if (connection->m_debugger) {
            // Each host callback is optional. Clearing the breakpoints and the pause lets the game
            // run on without its debugger.
            if (g_NetworkDebuggerHost.resetBreakpoints) g_NetworkDebuggerHost.resetBreakpoints();
            if (g_NetworkDebuggerHost.setPaused) g_NetworkDebuggerHost.setPaused(false);
            if (g_NetworkDebuggerHost.setConnected) g_NetworkDebuggerHost.setConnected(false);
        }
    }
    // Comes first, while m_heldCounted still holds the share to take off the server's total.
    RemoveClient(connection);
    connection->Close();
    connection->m_state = kSocketStateClosed;
    if (connection->m_debugger) {
        delete connection;
        return;
    }
    const int32_t index = FreeSocket(connection);
    // Uses the saved state and relies on the numeric order of the state constants: those up to the
    // hello state have had no connect event, so they get no disconnect event.
    if (leaving && state > kSocketStateWaitHello)
        Network_PostConnectEvent(kNetworkEventDisconnect, m_index, index, port, otherPort, address);
}

// Answers how many bytes of `data` belonged to the hello, or -1 to give the connection up. The
// caller's remaining bytes are packets.
int32_t kqServer::ProcessHello(kqSocket* connection, const uint8_t* data, int32_t n) {
    ByteStore& store = connection->m_framedPending;
    const uint8_t* hello = data;
    int32_t taken = 0;
    // A hello that arrives whole is checked in place; otherwise the pieces gather in
    // m_framedPending. If 5 bytes come first and then 20, the second call takes 7 to complete the
    // 12 and skips 4 more, answers 11 and leaves 9 for packets.
    if (store.count + n < 12 || store.count > 0) {
        const int32_t want = 12 - store.count;
        const int32_t take = n < want ? n : want;
        if (!store.Reserve(12)) {
            connection->m_dropAfterRead = true;
            return -1;
        }
        std::memcpy(store.data + store.count, data, size_t(take));
        store.count += take;
        taken = take;
        if (store.count < 12) return taken;  // the rest of the hello is still on its way
        hello = store.data;
    } else {
        taken = 12;
    }
    // Empties the store for the packets that follow. Only the count changes, so `hello` can still
    // point at the bytes.
    store.count = 0;
    if (!Framed_HelloValid(hello, 12)) {
        g_DebugConsole->Output("ERROR: login failed\n");
        connection->m_dropAfterRead = true;
        return -1;
    }
    // The hello is 16 bytes; its fourth word is not read, but it is not a packet either.
    const int32_t rest = kFramedHelloSize - 12;
    const int32_t skip = n - taken < rest ? n - taken : rest;
    taken += skip;
    // If exactly 12 bytes have arrived, nothing can be skipped yet and 4 are left to pass over in
    // later data.
    connection->m_helloSkip = rest - skip;
    uint8_t confirm[kFramedConfirmSize];
    Framed_WriteConfirm(confirm);
    if (m_kind == kSocketWebSocket)
        WriteWebSocketFrame(connection, confirm, kFramedConfirmSize, false);
    else
        connection->Send(confirm, kFramedConfirmSize);
    // A debugger is announced to its host through callbacks and never as a network event.
    if (connection->m_debugger) {
        if (g_NetworkDebuggerHost.destroyIPSocket) g_NetworkDebuggerHost.destroyIPSocket();
        if (g_NetworkDebuggerHost.setConnected) g_NetworkDebuggerHost.setConnected(true);
    } else {
        Network_PostConnectEvent(kNetworkEventConnect, m_index, connection->m_index, connection->m_port,
                                 connection->m_otherPort, connection->m_address);
    }
    connection->m_state = kSocketStateConnected;
    return taken;
}

// Handshake states matter only for stream kinds. Datagrams skip those tests and go straight to the
// debugger check or to delivery.
void kqServer::ProcessData(kqSocket* connection, const uint8_t* block, int32_t length) {
    const int32_t state = connection->m_state;
    if (state == kSocketStateWaitHello && Socket_IsStreamKind(m_kind)) {
        connection->HandleStreamBytes(this, block, length);
        return;
    }
    if (state == kSocketStateWaitUpgrade && Socket_IsStreamKind(m_kind)) {
        HandleWebSocketUpgrade(this, connection, block, length);
        return;
    }
    // Bytes for a stream in any other state, such as closed, are discarded.
    if (state != kSocketStateConnected && Socket_IsStreamKind(m_kind)) return;
    // The length is tested before the words are read, since the second one ends at byte 8.
    if (connection->m_debugger && length >= 8 && Framed_ReadWord(block) == kDebuggerMarker &&
        Framed_ReadWord(block + 4) == kDebuggerHeaderWord) {
        // Rewound so that every debug packet starts at the beginning of the one reused buffer.
        if (connection->m_debuggerBuffer) connection->m_debuggerBuffer->Seek(0, 0);
        if (g_NetworkDebuggerHost.processDebugPacket)
            g_NetworkDebuggerHost.processDebugPacket(connection, connection->m_debuggerBuffer, block, length);
        // A debugger packet ends here even with no handler set, so it is not delivered as ordinary
        // data.
        return;
    }
    connection->DeliverData(length, block);
}
