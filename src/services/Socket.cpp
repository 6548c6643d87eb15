/*
 * Takes one endpoint from its handle through connecting or binding, handshake, reading and
 * sending, on top of the Socket* handle calls. ConnectWrap either finishes the handshakes before
 * it returns or leaves flags that PollConnect works through over later calls, ending in a connect
 * result event. Stream bytes pass from ReadStream through WebSocket unframing, the hello and the
 * packet splitter to a server's ProcessData or to DeliverData; datagrams reach DeliverData
 * directly or through the reliable-UDP layer. Reads and sends reuse the socket's own buffers, so a
 * pointer into one is good until the next call that fills or grows it.
 */
#include "services/Socket.h"

#include <cstdio>
#include <cstring>

#include "ds/Buffer_Table.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/Timing.h"
#include "services/Network.h"
#include "services/ReliableUdp.h"
#include "services/SocketServer.h"
#include "services/WebSocket.h"

namespace {

// A synchronous wait sleeps on the handle at most this long between its attempts, so a server
// of this program is polled in between and the wait never spins.
constexpr int32_t kSyncWaitSliceMs = 10;
// Extra room added when a stream read outgrows its buffer, so bytes that arrive during the read
// fit without another reallocation.
constexpr int32_t kReceiveStreamSlack = 16 * 1024;
// A 4096-byte buffer facing a 60000-byte datagram grows twice by this step, to 36864 and then
// 69632.
constexpr int32_t kReceiveDatagramStep = 32 * 1024;
// Empty stores and receive buffers above these are given back after a server's read.
constexpr int32_t kIdleStoreRoom = 64 * 1024;
constexpr int32_t kIdleReceiveRoom = 1024 * 1024;

// Grows to exactly the size asked for and does not shrink. The size is 64-bit so that callers can
// add headers or slack without overflow before the INT32_MAX test. On failure the old pointer and
// capacity stay as they were, and the caller can go on with the smaller buffer.
bool Grow(uint8_t** data, int32_t* capacity, int64_t size) {
    if (size <= *capacity) return true;
    if (size > INT32_MAX) return false;
    auto* bigger = static_cast<uint8_t*>(MemReallocUncleared(*data, uint64_t(size), MEM_SITE));
    if (!bigger) return false;
    *data = bigger;
    *capacity = int32_t(size);
    return true;
}

// Whole milliseconds, rounded down: 1999 microseconds count as 1.
int64_t ElapsedMs(int64_t startMicros) { return (TimeMicroseconds() - startMicros) / 1000; }

}  // namespace

// The head of the unmasked frame a server wraps n bytes in; none when the socket is not kind 6.
int32_t kqSocket::WebSocketHead(int32_t n) const {
    // The payload length decides the size of the length field: 125 bytes need a head of 2, 126
    // need 4, and 65536 need 10.
    if (m_kind != kSocketWebSocket) return 0;
    return n <= 125 ? 2 : n <= 65535 ? 4 : 10;
}

// Bytes of the handshake at hand: on the handle, and (kind 6) the start of a frame that came
// with the upgrade reply.
int32_t kqSocket::HandshakeBytesWaiting() const {
    // Counting the handle alone would miss a greeting that was read together with the upgrade
    // reply, and the handshake would wait for bytes it already has.
    return BytesAvailable() + (m_kind == kSocketWebSocket ? m_wsPending.count : 0);
}

bool Socket_IsStreamKind(int32_t kind) { return kind == 0 || kind == 3 || kind == 6; }
bool Socket_IsDatagramKind(int32_t kind) { return kind == 1 || kind == 4 || kind == 5; }

kqSocket::kqSocket(int32_t kind) : m_kind(kind) {}

// The socket takes the handle over and closes it in Destroy. Without the small buffer m_receive
// stays null, and ReadAvailable returns 0 until SetReceiveBuffer is called.
kqSocket::kqSocket(SocketHandle handle, int32_t kind, bool smallBuffer) : m_handle(handle), m_kind(kind) {
    if (smallBuffer) SetReceiveBuffer(kSocketClientBufferSize);
}

kqSocket::~kqSocket() { Destroy(); }

// Pointers and capacities are cleared along with the memory, so the destructor can run after an
// explicit Destroy without freeing anything twice. The debugger buffer is owned here too.
void kqSocket::Destroy() {
    MemFree(m_receive);
    m_receive = nullptr;
    m_receiveCapacity = 0;
    MemFree(m_send);
    m_send = nullptr;
    m_sendCapacity = 0;
    m_framedPending.Free();
    m_wsPending.Free();
    m_wsMessage.Free();
    delete m_debuggerBuffer;
    m_debuggerBuffer = nullptr;
    Close();
    SocketCloseHandle(m_broadcastHandle);
    m_broadcastHandle = kNoSocket;
}

// Leaves m_state, the buffers and the broadcast handle as they are; a caller that wants the socket
// marked closed sets the state itself, as ReadStream does.
void kqSocket::Close() {
    SocketCloseHandle(m_handle);
    m_handle = kNoSocket;
}

bool kqSocket::MakeHandle() {
    m_handle = SocketOpen(m_kind == kSocketUdp);
    return m_handle != kNoSocket;
}

// Kinds other than TCP, UDP and WebSocket are turned away before a handle is opened. A handle that
// already exists is kept and just given its options. When an option fails, the handle stays with
// the socket for Close or Destroy to end.
int32_t kqSocket::Create() {
    const bool stream = m_kind == kSocketTcp || m_kind == kSocketWebSocket;
    if (!stream && m_kind != kSocketUdp) return -1;
    if (m_handle == kNoSocket && !MakeHandle()) {
        g_DebugConsole->Output("Error: Can't create socket\n");
        return -1;
    }
    if (stream) {
        if (int32_t rc = SocketSetNoDelay(m_handle, true); rc != 0) {
            g_DebugConsole->Output("Error (0x%8x): Could not set socket option\n", unsigned(SocketLastError()));
            return rc;
        }
        // A debugger's connections close abortively; a game's close gracefully, so a refusal
        // text reaches its client before the close.
        if (int32_t rc = SocketSetLinger(m_handle, m_debugger, 0); rc != 0) {
            g_DebugConsole->Output("Error (0x%08x): Could not set socket option\n", unsigned(SocketLastError()));
            return rc;
        }
    }
    // A failure here is logged but does not change the result, unlike the options before and after
    // it.
    if (SocketSetNonBlocking(m_handle, true) != 0) g_DebugConsole->Output("Error: Can't put socket into ASYNC mode\n");
    // The second argument picks the direction, true for receiving and false for sending. The send
    // time-out is tried only after the first call succeeded, so rc holds the first failure.
    int32_t rc = SocketSetTimeout(m_handle, true, m_receiveTimeout);
    if (rc == 0) rc = SocketSetTimeout(m_handle, false, m_sendTimeout);
    return rc;
}

int32_t kqSocket::Bind(int32_t port, uint32_t ip) {
    // The plain attempt comes first, so address reuse is switched on only for a handle whose first
    // bind failed. Each error is logged before another socket call can replace the last error
    // code.
    int32_t rc = SocketBindAddress(m_handle, ip, port);
    if (rc == 0) return rc;
    g_DebugConsole->Output("Error (0x%8x): Can't bind port\n", unsigned(SocketLastError()));
    g_DebugConsole->Output("Setting SO_REUSEADDR and retrying...");
    SocketSetReuseAddress(m_handle, true);
    rc = SocketBindAddress(m_handle, ip, port);
    if (rc != 0)
        g_DebugConsole->Output("Error (0x%8x): Can't bind port even with SO_REUSEADDR\n", unsigned(SocketLastError()));
    return rc;
}

int32_t kqSocket::Listen(int32_t backlog) {
    const int32_t rc = SocketListen(m_handle, backlog);
    if (rc != 0) g_DebugConsole->Output("Error: Can't listen to socket\n");
    return rc;
}

// The handle comes back without a kqSocket around it. kNoSocket is returned after the error is
// reported, so the caller has to test for it.
SocketHandle kqSocket::Accept() {
    const SocketHandle accepted = SocketAccept(m_handle);
    if (accepted == kNoSocket) ReportSocketError();
    return accepted;
}

// The values are stored even if the handle refuses them, because Create applies the stored ones
// again.
int32_t kqSocket::SetTimeouts(int32_t readMs, int32_t writeMs) {
    m_receiveTimeout = readMs;
    m_sendTimeout = writeMs;
    int32_t rc = SocketSetTimeout(m_handle, true, readMs);
    if (rc == 0) rc = SocketSetTimeout(m_handle, false, writeMs);
    return rc;
}

// Lingering switched on with zero seconds makes a close abortive: unsent data is dropped and the
// peer sees a reset.
int32_t kqSocket::SetLinger() {
    const int32_t rc = SocketSetLinger(m_handle, true, 0);
    if (rc != 0)
        g_DebugConsole->Output("Error (0x%08x): Could not set socket option\n", unsigned(SocketLastError()));
    return rc;
}

int32_t kqSocket::BytesAvailable() const { return SocketBytesAvailable(m_handle); }

int32_t kqSocket::Receive(uint8_t* buffer, int32_t n) { return SocketRecv(m_handle, buffer, n); }

int32_t kqSocket::ReceiveFrom(uint8_t* buffer, int32_t n, SocketAddress* from) {
    return SocketRecvFrom(m_handle, buffer, n, from, true);
}

int32_t kqSocket::Send(const void* data, int32_t n) { return SocketSend(m_handle, data, n); }

// The name is resolved on each call, and the port in the resolved address is replaced by the one
// given.
int32_t kqSocket::SendToAddress(const char* address, int32_t port, const void* data, int32_t n) {
    SocketAddress to;
    if (!ResolveAddress(address, &to)) return -1;
    to.port = uint16_t(port);
    // With no handle the send is skipped and an error code is set by hand, so the report and the
    // -2 below work as for a send that failed.
    const int32_t sent = m_handle == kNoSocket ? (SocketSetLastError(10038), -1) : SocketSendTo(m_handle, to, data, n);
    if (sent < 0) {
        ReportSocketError();
        return -2;
    }
    return sent < n ? -3 : 0;
}

int32_t kqSocket::LocalPort() const { return SocketLocalPort(m_handle); }

// Gives no result: if the memory cannot be had, a socket without a buffer stays without one. A
// size below the present capacity changes nothing.
void kqSocket::SetReceiveBuffer(int32_t size) { GrowReceive(size); }

// The first count is widened before the additions, so three large stores cannot overflow 32 bits.
int64_t kqSocket::HeldBytes() const {
    return int64_t(m_framedPending.count) + m_wsPending.count + m_wsMessage.count;
}

// Call this once the blocks of the last read are done with, since they may lie in the memory freed
// here. A store still holding part of a packet or message is kept whatever its size.
void kqSocket::ReleaseIdleRoom() {
    for (ByteStore* store : {&m_framedPending, &m_wsPending, &m_wsMessage})
        if (store->count == 0 && store->capacity > kIdleStoreRoom) store->Free();
    if (m_receiveCapacity > kIdleReceiveRoom) {
        // Back to the size a connection starts with; it grows again for the next burst.
        MemFree(m_receive);
        // Both must be cleared before growing: Grow would otherwise find the old capacity large
        // enough and return at once, leaving m_receive pointing at freed memory.
        m_receive = nullptr;
        m_receiveCapacity = 0;
        GrowReceive(kSocketClientBufferSize);
    }
}

bool kqSocket::GrowReceive(int64_t size) { return Grow(&m_receive, &m_receiveCapacity, size); }

// The pointer holds until a later call needs more room, because growing may move the block.
uint8_t* kqSocket::SendBuffer(int64_t size) { return Grow(&m_send, &m_sendCapacity, size) ? m_send : nullptr; }

// ---- connecting ----

int32_t kqSocket::Connect(const char* address, int32_t port) {
    SocketAddress to;
    // Resolving comes before the handle is made, so an unknown name leaves no handle behind. The
    // resolved address and the port are stored for the handshake and for the connect events.
    if (!ResolveAddress(address, &to)) return -1;
    to.port = uint16_t(port);
    FormatAddress(to.ip, m_address);
    m_port = port;
    if (m_handle == kNoSocket && !MakeHandle()) return -1;
    SocketSetNoDelay(m_handle, true);
    // Client connections close abortively, whatever m_debugger says; Create makes that choice for
    // listening sockets.
    if (SocketSetLinger(m_handle, true, 0) != 0)
        g_DebugConsole->Output("Error (0x%08x): Could not set socket option\n", unsigned(SocketLastError()));
    // Non-blocking mode makes the connect call return at once, so the wait below is bounded by
    // g_network_timeout and not by the system's own limit.
    if (SocketSetNonBlocking(m_handle, true) != 0)
        g_DebugConsole->Output("ioctlsocket failed with error: %ld\n", long(SocketLastError()));
    // Would-block is the normal answer here and means the connection is under way; any other error
    // ends the attempt.
    if (SocketConnect(m_handle, to) != 0 && SocketLastError() != kWsaWouldBlock) {
        Close();
        return -1;
    }
    // In this mode 0 means started, not connected. The outcome comes later from PollConnect, which
    // measures its time-out from m_connectStart.
    if (g_network_async_connect) {
        m_connecting = true;
        m_connectStart = TimeMicroseconds();
        return 0;
    }
    // Waits for the handle to become writable, which is how a finished connect shows; 1 means
    // ready.
    if (SocketWait(m_handle, true, g_network_timeout) != 1) {
        g_DebugConsole->Output("Socket timeout connecting\n");
        Close();
        return -1;
    }
    // A refused or unreachable peer also makes the handle ready; its pending error tells.
    if (const int32_t error = SocketPendingError(m_handle); error != 0) {
        SocketSetLastError(error);
        ReportSocketError();
        Close();
        return -1;
    }
    // An asynchronous connect has returned above, so its handle stays non-blocking while this one
    // goes back to blocking.
    SocketSetNonBlocking(m_handle, false);
    return 0;
}

// The synchronous order is fixed: connect, WebSocket upgrade for kind 6, then for a framed stream
// the greeting answered by our hello, and last the confirmation. Each of these handshake reads
// gets up to kHandshakeStepTimeoutMs. When a framed step fails the handle is closed, so the socket
// has to connect again.
int32_t ConnectWrap(kqSocket* socket, const char* address, int32_t port, bool framed) {
    const int32_t rc = socket->Connect(address, port);
    if (rc != 0) {
        g_DebugConsole->Output("Socket ConnectWrap failed error:%d\n", rc);
        return rc;
    }
    socket->m_framed = framed;
    if (g_network_async_connect) {
        // Set for unframed sockets as well, so the success event of all asynchronous ConnectWrap
        // calls is posted by the handshake part of PollConnect.
        socket->m_handshakeAfterConnect = true;
        socket->m_framedHandshake = framed;
        g_DebugConsole->Output("ConnectWrap with g_network_async_connect setting handshake state to %d %d\n",
                               int(framed), socket->m_index);
        return 0;
    }
    bool greeted = false;
    if (socket->m_kind == kSocketWebSocket) {
        SendWebSocketUpgrade(socket, address, port);
        const int32_t upgraded = ReadWebSocketUpgradeReply(socket, kHandshakeStepTimeoutMs, framed);
        if (upgraded == kWsUpgradeFailed) {
            g_DebugConsole->Output("Socket(%d): synchronous WebSocket handshake failed.\n", socket->m_index);
            return -1;
        }
        g_DebugConsole->Output("Socket(%d): synchronous WebSocket handshake completed.\n", socket->m_index);
        // The server's greeting can arrive in the same read as the upgrade reply. It is used up by
        // then, so step 1 is skipped; waiting for a second greeting would run into the time-out.
        greeted = upgraded == kWsUpgradedWithGreeting;
    }
    if (!framed) return 0;
    if (!greeted && !socket->ProcessTRXHandshakeData1(kHandshakeStepTimeoutMs, nullptr, 0)) {
        g_DebugConsole->Output("Socket(%d): synchronous handshake step 1 failed.\n", socket->m_index);
        socket->Close();
        return -1;
    }
    g_DebugConsole->Output("Socket(%d): synchronous handshake step 1 completed.\n", socket->m_index);
    if (!socket->ProcessTRXHandshakeData2(kHandshakeStepTimeoutMs)) {
        g_DebugConsole->Output("Socket(%d): synchronous handshake step 2 failed.\n", socket->m_index);
        socket->Close();
        return -1;
    }
    g_DebugConsole->Output("Socket(%d): synchronous handshake step 2 completed.\n", socket->m_index);
    return 0;
}

// Has to be called repeatedly, as each call looks once without waiting. The flag of the finished
// stage is cleared before its event is posted, so one attempt gives one connect result.
void kqSocket::PollConnect() {
    if (m_connecting) {
        const int32_t ready = SocketWait(m_handle, true, 0);
        if (ready == 1) {
            m_connecting = false;
            m_connectStart = 0;
            if (SocketPendingError(m_handle) != 0) {
                // Refused: reported now rather than when the time-out passes.
                Close();
                Network_PostConnectResultEvent(m_index, false, m_address, m_port);
            } else if (m_handshakeAfterConnect) {
                // The handshake starts again from its first step even if the socket was used
                // before, and the block below runs that step in this same call.
                m_handshakeStep = kHandshakeNotStarted;
                m_handshaking = true;
            } else {
                Network_PostConnectResultEvent(m_index, true, m_address, m_port);
            }
        } else if (ready < 0 || (TimeMicroseconds() - m_connectStart) / 1000 > g_network_timeout) {
            m_connecting = false;
            m_connectStart = 0;
            Close();
            Network_PostConnectResultEvent(m_index, false, m_address, m_port);
        }
    }
    if (m_handshaking) {
        const int32_t result = ProcessTRXHandshake();
        if (result == kHandshakeFailed) {
            m_connecting = false;
            m_connectStart = 0;
            Close();
            m_handshaking = false;
            Network_PostConnectResultEvent(m_index, false, m_address, m_port);
        } else if (result == kHandshakeDone) {
            m_handshaking = false;
            Network_PostConnectResultEvent(m_index, true, m_address, m_port);
        }
    }
}

// Moves the client handshake on by at most one step a call, without waiting. Kind 6 goes from the
// upgrade to the greeting, or straight to the confirmation if the greeting came early; other
// framed sockets begin at the greeting. Arrived bytes are looked at before the time-out, so an
// answer found by a late poll still counts.
int32_t kqSocket::ProcessTRXHandshake() {
    const int64_t now = TimeMicroseconds();
    // Measured from the start of the current step, not of the whole handshake: m_stepStart is
    // renewed at each change of step, so each gets the full g_network_timeout.
    const bool expired = (now - m_stepStart) / 1000 > g_network_timeout;
    auto pending = [this] {
        g_DebugConsole->Output("ProcessTRXHandshake returning TRX_HANDSHAKE_PENDING %d\n", m_index);
        return kHandshakePending;
    };
    switch (m_handshakeStep) {
        case kHandshakeNotStarted:
            if (m_kind == kSocketWebSocket) {
                m_stepStart = now;
                g_DebugConsole->Output("Starting WebSocket handshake for socket(%d) at t=%lld\n", m_index,
                                       (long long)now);
                SendWebSocketUpgrade(this, m_address, m_port);
                m_handshakeStep = kHandshakeWaitUpgrade;
                return pending();
            }
            // An unframed socket that is not WebSocket has nothing to negotiate and is done on its
            // first call. ConnectWrap sends such sockets here too.
            if (!m_framedHandshake) {
                g_DebugConsole->Output("ProcessTRXHandshake shouldn't happen %d\n", m_index);
                return kHandshakeDone;
            }
            m_stepStart = now;
            g_DebugConsole->Output("Starting TRX handshake for socket(%d) at t=%lld\n", m_index, (long long)now);
            m_handshakeStep = kHandshakeWaitGreeting;
            return pending();
        case kHandshakeWaitGreeting:
            // The whole greeting, with its frame head on kind 6, must be at hand first: the read
            // below has a time-out of 0, and a partial greeting would be taken for a mismatch.
            if (HandshakeBytesWaiting() >= kFramedGreetingSize + WebSocketHead(kFramedGreetingSize)) {
                if (!ProcessTRXHandshakeData1(0, nullptr, 0)) {
                    g_DebugConsole->Output("Socket(%d): Handshake step 1 failed (format mismatch).\n", m_index);
                    Close();
                    return kHandshakeFailed;
                }
                g_DebugConsole->Output("Socket(%d): Handshake step 1 completed.\n", m_index);
                m_stepStart = now;
                m_handshakeStep = kHandshakeWaitConfirm;
                return pending();
            }
            if (expired) {
                g_DebugConsole->Output("Socket(%d): Handshake step 1 timed out (start=%lld, now=%lld).\n", m_index,
                                       (long long)m_stepStart, (long long)now);
                Close();
                return kHandshakeFailed;
            }
            return pending();
        case kHandshakeWaitConfirm: {
            const int32_t have = HandshakeBytesWaiting();
            g_DebugConsole->Output("Socket(%d): Waiting for handshake step 2 (have %d, need %d)\n", m_index, have,
                                   kFramedConfirmSize);
            if (have >= kFramedConfirmSize + WebSocketHead(kFramedConfirmSize)) {
                if (ProcessTRXHandshakeData2(0)) {
                    g_DebugConsole->Output("Socket(%d): Handshake completed.\n", m_index);
                    return kHandshakeDone;
                }
                g_DebugConsole->Output("Socket(%d): Handshake step 2 failed (format mismatch).\n", m_index);
                Close();
                return kHandshakeFailed;
            }
            if (expired) {
                g_DebugConsole->Output("Socket(%d): Handshake step 2 timed out (start=%lld, now=%lld).\n", m_index,
                                       (long long)m_stepStart, (long long)now);
                Close();
                return kHandshakeFailed;
            }
            return pending();
        }
        // Looks at the handle alone, because no frame can be pending before the upgrade is
        // through.
        case kHandshakeWaitUpgrade: {
            const int32_t have = BytesAvailable();
            g_DebugConsole->Output("Socket(%d): Waiting for websocket handshake (have %d, need %d)\n", m_index, have,
                                   13);
            if (have >= 13) {
                const int32_t upgraded = ReadWebSocketUpgradeReply(this, 0, m_framedHandshake);
                if (upgraded == kWsUpgradeFailed) return kHandshakeFailed;
                g_DebugConsole->Output("Socket(%d): WebSocket handshake completed.\n", m_index);
                if (!m_framedHandshake) return kHandshakeDone;
                // A framed stream still has steps to go, and the time spent on the upgrade is not
                // charged to them.
                m_stepStart = now;
                if (upgraded == kWsUpgradedWithGreeting) {
                    g_DebugConsole->Output("Socket(%d): Handshake step 1 completed (was after WS handshake).\n",
                                           m_index);
                    m_handshakeStep = kHandshakeWaitConfirm;
                } else {
                    m_handshakeStep = kHandshakeWaitGreeting;
                }
                return pending();
            }
            if (expired) {
                g_DebugConsole->Output("Socket(%d): WebSocket handshake expired (start=%lld, now=%lld).\n", m_index,
                                       (long long)m_stepStart, (long long)now);
                Close();
                return kHandshakeFailed;
            }
            return pending();
        }
        default:
            return kHandshakeFailed;
    }
}

// With data null the greeting is read from the socket; otherwise the caller passes one it already
// holds, count bytes long. Length and content must both match exactly before our hello goes out,
// wrapped in a frame on kind 6 and raw on the rest.
bool kqSocket::ProcessTRXHandshakeData1(int32_t timeoutMs, const uint8_t* data, int32_t count) {
    const uint8_t* got = data;
    int32_t n = count;
    if (!got) n = ReadSync(timeoutMs, kFramedGreetingSize, &got);
    if (got && n == kFramedGreetingSize && std::memcmp(got, kFramedGreeting, size_t(kFramedGreetingSize)) == 0) {
        uint8_t hello[kFramedHelloSize];
        Framed_WriteHello(hello);
        if (m_kind == kSocketWebSocket) WriteWebSocketFrame(this, hello, kFramedHelloSize, false);
        else Send(hello, kFramedHelloSize);
        return true;
    }
    if (!got || n <= 0) {
        g_DebugConsole->Output("Process Handshake failed size %d expected %d returned NULL buffer\n", n,
                               kFramedGreetingSize);
    } else {
        // Room for 64 bytes and the terminator, so a long answer is cut in the log. A zero byte in
        // it ends the printed text sooner.
        char text[65];
        const size_t shown = size_t(n < 64 ? n : 64);
        std::memcpy(text, got, shown);
        text[shown] = '\0';
        g_DebugConsole->Output("Process Handshake failed size %d expected %d returned %s\n", n, kFramedGreetingSize,
                               text);
    }
    return false;
}

bool kqSocket::ProcessTRXHandshakeData2(int32_t timeoutMs) {
    const uint8_t* got = nullptr;
    const int32_t n = ReadSync(timeoutMs, kFramedConfirmSize, &got);
    if (got && Framed_ConfirmValid(got, n)) {
        g_DebugConsole->Output("ProcessTRXHandshakeData2 returning true %d\n", m_index);
        return true;
    }
    // The three words are read for the log only if a full confirmation arrived; a shorter answer
    // prints zeros and no bytes past its end are touched.
    const bool words = got && n >= kFramedConfirmSize;
    g_DebugConsole->Output("ProcessTRXHandshakeData2 failed size %d expected %d SIG1 %d SIG2 %d Size %d\n", n,
                           kFramedConfirmSize, words ? int(Framed_ReadWord(got)) : 0,
                           words ? int(Framed_ReadWord(got + 4)) : 0, words ? int(Framed_ReadWord(got + 8)) : 0);
    return false;
}

// ---- receiving ----

int32_t kqSocket::ReadAvailable(int32_t n) {
    if (!m_receive || n <= 0) return 0;
    int32_t total = 0;
    int32_t waiting = BytesAvailable();
    while (waiting > 0) {
        const int32_t room = m_receiveCapacity - total;
        // With 4096 bytes of capacity, none used and 10000 waiting, the buffer grows to 4096 +
        // 5904 + 16384 = 26384. If it cannot grow, the bytes read so far are returned and the rest
        // stays on the handle.
        if (waiting > room && !GrowReceive(int64_t(m_receiveCapacity) + (waiting - room) + kReceiveStreamSlack)) break;
        const int32_t left = m_receiveCapacity - total;
        const int32_t got = Receive(m_receive + total, n < left ? n : left);
        if (got <= 0) break;
        total += got;
        // A receive that filled the request ends the loop, while a shorter one goes round again if
        // more is waiting. The total can therefore exceed n: with n at 100, receives of 60 and
        // then 100 return 160.
        if (got == n) break;
        waiting = BytesAvailable();
    }
    return total;
}

// Returns after the first read that yields something, so the result may be shorter or longer than
// n. The bytes at *out belong to the socket and last until its next read. A time-out of 0 makes
// one attempt and polls the servers once if that finds nothing.
int32_t kqSocket::ReadSync(int32_t timeoutMs, int32_t n, const uint8_t** out) {
    const int64_t start = TimeMicroseconds();
    *out = nullptr;
    for (;;) {
        int32_t got = 0;
        if (SpeaksWebSocket()) {
            got = ReadAvailable(n + WebSocketHead(n));
            // One message is taken; bytes after it wait for the next read rather than being lost.
            uint8_t* cursor = m_receive;
            uint8_t* end = m_receive + got;
            const uint8_t* message = nullptr;
            int32_t length = 0;
            // Tried even if nothing new arrived, since the pending store may already hold a
            // complete frame from an earlier read.
            const bool whole = (got > 0 || m_wsPending.count > 0) &&
                               ReadWebSocketFrame(this, &cursor, &end, &message, &length);
            if (whole && cursor < end) {
                // The message may lie in the pending store the rest is moved to: it goes to the
                // message store first.
                if (length > 0 && message != m_wsMessage.data) {
                    if (!m_wsMessage.Reserve(length)) return 0;
                    std::memmove(m_wsMessage.data, message, size_t(length));
                    message = m_wsMessage.data;
                }
                if (m_wsPending.Reserve(end - cursor)) {
                    // The rest may already lie in the pending store, further along, so the two
                    // ranges can overlap.
                    std::memmove(m_wsPending.data, cursor, size_t(end - cursor));
                    m_wsPending.count = int32_t(end - cursor);
                }
            }
            got = whole ? length : 0;
            // An empty message ends the wait as well, with a result of 0.
            if (whole) {
                *out = message;
                return got;
            }
            // After broken framing no further message can be cut from the stream, so waiting
            // longer is pointless.
            if (m_closeAfterRead) return 0;
        } else {
            got = ReadAvailable(n);
            if (got > 0) {
                *out = m_receive;
                return got;
            }
        }
        // The peer may be a server in this same program, which can answer only when it is polled;
        // without this such a handshake would sit here until it timed out.
        Network_PollServers();
        const int64_t elapsed = ElapsedMs(start);
        if (elapsed >= timeoutMs) {
            if (timeoutMs > 0) g_DebugConsole->Output("Socket(%d): Synchronous read timed out.\n", m_index);
            return 0;
        }
        const int64_t left = timeoutMs - elapsed;
        // The last slice is shortened to what remains: with a time-out of 25 ms and 18 gone, it
        // waits 7 and not 10.
        const int32_t ready = SocketWait(m_handle, false, int32_t(left < kSyncWaitSliceMs ? left : kSyncWaitSliceMs));
        // Readable with nothing to read is a closed connection: nothing more will come.
        if (ready < 0 || (ready == 1 && BytesAvailable() == 0)) return 0;
    }
}

namespace {

// Carries both pointers through the splitter's single context argument; server is null for a
// client's socket.
struct SplitTarget {
    kqSocket* socket;
    kqServer* server;
};

// Called for each block the splitter cuts. A server sees the block first and decides what becomes
// of it, while a client's block is posted as an event right away.
void SplitSink(void* context, const uint8_t* block, int32_t length) {
    auto* target = static_cast<SplitTarget*>(context);
    if (target->server) target->server->ProcessData(target->socket, block, length);
    else target->socket->DeliverData(length, block);
}

}  // namespace

// Before the upgrade the stream carries plain HTTP text, which must not be parsed as frames. The
// state covers a connection waiting on the server side, the handshake step a client connecting
// asynchronously.
bool kqSocket::SpeaksWebSocket() const {
    return m_kind == kSocketWebSocket && m_state != kSocketStateWaitUpgrade && m_handshakeStep != kHandshakeWaitUpgrade;
}

bool kqSocket::ReadStream(kqServer* server) {
    const int32_t waiting = BytesAvailable();
    if (waiting <= 0) return false;
    const int32_t got = ReadAvailable(waiting);
    if (got <= 0) return false;
    if (!SpeaksWebSocket()) {
        HandleStreamBytes(server, m_receive, got);
        return true;
    }
    uint8_t* cursor = m_receive;
    uint8_t* end = m_receive + got;
    const uint8_t* message = nullptr;
    int32_t length = 0;
    // The flag is tested before each frame, so once a hello or upgrade has failed, later messages
    // from the same read are not handled.
    while (!m_dropAfterRead && ReadWebSocketFrame(this, &cursor, &end, &message, &length))
        HandleStreamBytes(server, message, length);
    if (m_closeAfterRead && !server) {
        // A script's client gets no event; its reads simply stop, as when the peer closes.
        Close();
        m_state = kSocketStateClosed;
        m_closeAfterRead = false;
    }
    return true;
}

// The stages must run in this order, since bytes of the hello would otherwise reach the splitter
// as packet data. One block may hold the end of the hello and the first packets together; whatever
// a stage leaves over goes on to the next.
void kqSocket::HandleStreamBytes(kqServer* server, const uint8_t* data, int32_t n) {
    if (server && m_state == kSocketStateWaitHello) {
        const int32_t used = server->ProcessHello(this, data, n);
        // A negative count means the hello was refused, and an unfinished one leaves the state
        // unchanged; in both cases nothing here may be passed on as data.
        if (used < 0 || m_state != kSocketStateConnected) return;
        data += used;
        n -= used;
    }
    // With 10 bytes still to skip and 4 arriving, all 4 are dropped and 6 remain; a following
    // block of 20 loses 6 and passes on 14.
    if (m_helloSkip > 0) {
        const int32_t skip = n < m_helloSkip ? n : m_helloSkip;
        m_helloSkip -= skip;
        data += skip;
        n -= skip;
    }
    if (n <= 0) return;
    // The upgrade request has no packet framing, so it goes to the server whole and bypasses the
    // splitter.
    if (server && m_state == kSocketStateWaitUpgrade) {
        server->ProcessData(this, data, n);
        return;
    }
    // Lives on the stack, so it is valid just for the length of this call. An unfinished packet is
    // kept in m_framedPending until more bytes come.
    SplitTarget target{this, server};
    Framed_Split(&m_framedPending, data, n, m_framed, SplitSink, &target);
}

// Keeps reading until the handle reports an error, so one call empties the queue.
void kqSocket::ReceiveDatagrams() {
    if (m_handle == kNoSocket) return;
    for (;;) {
        // The size of the next datagram (0 also for an empty one, so it never ends the loop).
        const int32_t waiting = BytesAvailable();
        // The buffer must hold the whole datagram before it is received, because UDP drops
        // whatever does not fit.
        while (waiting > m_receiveCapacity)
            if (!GrowReceive(int64_t(m_receiveCapacity) + kReceiveDatagramStep)) return;
        SocketAddress from;
        const int32_t got = ReceiveFrom(m_receive, m_receiveCapacity, &from);
        if (got < 0) return;  // drained (would-block) or failed
        // Stored before delivery, as DeliverData puts m_address and m_port into its event. An
        // empty datagram still updates them but posts nothing.
        FormatAddress(from.ip, m_address);
        m_port = from.port;
        if (got <= 0) continue;
        if (!m_reliable) {
            DeliverData(got, m_receive);
            continue;
        }
        int32_t length = 0;
        // A null result means this datagram has no payload to hand out, so no event is posted for
        // it.
        if (const uint8_t* payload = ReliableUdpReceive(m_index, m_receive, got, m_address, m_port, &length))
            DeliverData(length, payload);
    }
}

void kqSocket::DeliverData(int32_t length, const uint8_t* data) {
    if (!data) data = m_receive;
    if (!data || length < 0) return;
    if (g_network_debug) {
        g_DebugConsole->Output("RCV : ");
        HexDump(data, length);
    }
    const uint8_t* payload = data;
    int32_t size = length;
    // A block too short for a header, or without both marker words, is posted unchanged, so raw
    // senders work as well.
    if (length >= kPacketHeaderSize && Framed_ReadWord(data) == kPacketMarker &&
        Framed_ReadWord(data + 4) == kPacketHeaderWord) {
        // The size word is the sender's claim: never more than what arrived.
        const uint32_t claimed = Framed_ReadWord(data + 8);
        const int32_t arrived = length - kPacketHeaderSize;
        // The comparison is unsigned, so a huge claim cannot turn negative. With 100 bytes after
        // the header, a claim of 4000 gives 100, and a claim of 60 gives 60 and leaves out the
        // other 40.
        size = claimed < uint32_t(arrived) ? int32_t(claimed) : arrived;
        payload = data + kPacketHeaderSize;
    }
    // The event needs a copy of its own because the next read overwrites the receive buffer. If no
    // buffer can be had, the block is dropped without an event.
    const int32_t buffer = CreateBuffer(size, kBufferKindFixed, 1);
    IBuffer* made = GetBuffer(buffer);
    if (!made) return;
    if (size > 0) std::memcpy(made->Data(), payload, size_t(size));
    made->NoteUsedTo(size);
    Network_PostDataEvent(m_index, buffer, size, m_address, m_port);
}

// ---- sending ----

int32_t kqSocket::SendPacket(const void* data, int32_t n) {
    // Header and payload are joined in the send buffer and go out in one send. The result is that
    // of Send and counts the header: 100 bytes of data sent whole return 112. A length near
    // INT32_MAX is refused by SendBuffer, before the 32-bit sum in the last line could overflow.
    if (n < 0) return -1;
    if (g_network_debug) {
        g_DebugConsole->Output("WRI : ");
        HexDump(static_cast<const uint8_t*>(data), n);
    }
    uint8_t* out = SendBuffer(int64_t(n) + kPacketHeaderSize);
    if (!out) return -1;
    Framed_WritePacketHeader(out, uint32_t(n));
    if (n > 0) std::memcpy(out + kPacketHeaderSize, data, size_t(n));
    return Send(out, n + kPacketHeaderSize);
}

int32_t kqSocket::SendTo(const char* address, int32_t port, const void* data, int32_t n, bool header) {
    if (n < 0) return -1;
    const int32_t head = header ? kPacketHeaderSize : 0;
    uint8_t* out = SendBuffer(int64_t(n) + head);
    if (!out) return -1;
    if (header) Framed_WritePacketHeader(out, uint32_t(n));
    if (n > 0) std::memcpy(out + head, data, size_t(n));
    const int32_t rc = SendToAddress(address, port, out, n + head);
    // SendToAddress answers 0 for success, which is turned into the byte count here; its negative
    // codes pass through unchanged.
    return rc < 0 ? rc : n + head;
}

int32_t kqSocket::Broadcast(int32_t port, const void* data, int32_t n) {
    // Made on first use and kept for later broadcasts, apart from the main handle, so Close does
    // not end it but Destroy does.
    if (m_broadcastHandle == kNoSocket) {
        m_broadcastHandle = SocketOpen(true);
        if (m_broadcastHandle == kNoSocket) return -1;
        if (SocketSetBroadcast(m_broadcastHandle, true) != 0) {
            // A handle without broadcast permission is given up, so the next call starts afresh
            // instead of finding one that cannot send.
            SocketCloseHandle(m_broadcastHandle);
            m_broadcastHandle = kNoSocket;
            return -1;
        }
    }
    // An address of all ones is IPv4's limited broadcast, which routers do not forward beyond the
    // local network.
    SocketAddress to{0xFFFFFFFFu, uint16_t(port)};
    const int32_t sent = SocketSendTo(m_broadcastHandle, to, data, n);
    if (sent < 0) {
        ReportSocketError();
        return -2;
    }
    return sent < n ? -3 : 0;
}

// The peer's port goes to m_otherPort and leaves m_port alone. If the peer cannot be found, both
// address and port keep their old values.
void kqSocket::ReadPeerAddress() {
    SocketAddress peer;
    if (!SocketPeerAddress(m_handle, &peer)) return;
    FormatAddress(peer.ip, m_address);
    m_otherPort = peer.port;
}

void HexDump(const uint8_t* bytes, int32_t n) {
    for (int32_t row = 0; row < n; row += 16) {
        const int32_t count = n - row < 16 ? n - row : 16;
        // A full row takes 12 characters for the offset, 48 for the hex, a tab, 32 for the text, a
        // newline and the terminator: 95 in all, so widen this if rows get longer.
        char line[128];
        int at = std::snprintf(line, sizeof line, "%08x :: ", unsigned(row));
        for (int32_t i = 0; i < count; ++i) at += std::snprintf(line + at, sizeof line - size_t(at), " %02x", bytes[row + i]);
        line[at++] = '\t';
        // A short last row is not padded: 20 bytes print as rows of 16 and 4, and the text of the
        // second begins further left.
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t c = bytes[row + i];
            const bool shown = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            line[at++] = ' ';
            line[at++] = shown ? char(c) : '.';
        }
        line[at++] = '\n';
        line[at] = '\0';
        g_DebugConsole->Output("%s", line);
    }
}
