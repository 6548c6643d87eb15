// kqSocket: one network endpoint (a script's socket, a connection a server accepted, a server's
// listening socket, the debugger's sockets). It owns its handle and every buffer its traffic
// needs, connects blocking or not, runs the client side of the framed handshake, reads what
// arrives, cuts it into packets and posts each as a Networking data event with a buffer of its
// own. Buffers only grow and are reused for the socket's life. Everything here runs under
// "SocketMutex" (services/Network.h).
#pragma once

#include <cstdint>

#include "services/Framed.h"
#include "services/SocketLayer.h"

class IBuffer;
class kqServer;

enum SocketKind : int32_t {
    kSocketTcp = 0,
    kSocketUdp = 1,
    kSocketBluetooth = 2,
    kSocketWebSocket = 6,
};
// Stream kinds 0, 3, 6; datagram kinds 1, 4, 5.
bool Socket_IsStreamKind(int32_t kind);
bool Socket_IsDatagramKind(int32_t kind);

enum SocketState : int32_t {
    kSocketStateNew = 0,
    kSocketStateWaitHello = 1,  // server side: the framed hello has not arrived
    kSocketStateConnected = 2,
    kSocketStateClosed = 3,
    kSocketStateWaitUpgrade = 4,  // server side: the WebSocket upgrade has not arrived
};

// Client handshake steps.
enum HandshakeStep : int32_t {
    kHandshakeNotStarted = 0,
    kHandshakeWaitGreeting = 1,
    kHandshakeWaitConfirm = 3,
    kHandshakeWaitUpgrade = 4,
};
// ProcessTRXHandshake's answers.
enum HandshakeResult : int32_t { kHandshakeFailed = 0, kHandshakePending = 1, kHandshakeDone = 2 };

inline constexpr int32_t kSocketDefaultTimeoutMs = 120;
inline constexpr int32_t kSocketScriptBufferSize = 64 * 1024;
inline constexpr int32_t kSocketClientBufferSize = 4 * 1024;
inline constexpr int32_t kHandshakeStepTimeoutMs = 5000;

class kqSocket {
public:
    explicit kqSocket(int32_t kind);
    // An accepted connection: the handle is the socket's; `smallBuffer` gives it a 4 KB receive
    // buffer.
    kqSocket(SocketHandle handle, int32_t kind, bool smallBuffer);
    ~kqSocket();
    kqSocket(const kqSocket&) = delete;
    kqSocket& operator=(const kqSocket&) = delete;

    // Frees every buffer and closes both handles.
    void Destroy();
    // Closes the main handle only.
    void Close();
    // A UDP handle for kind 1, TCP for every other kind. False when none could be made.
    bool MakeHandle();
    // A listening socket's handle and options. 0, or a negative value.
    int32_t Create();
    // Bound to one local address (host byte order; 0: all of them); one retry with SO_REUSEADDR.
    // The bind result.
    int32_t Bind(int32_t port, uint32_t ip = 0);
    int32_t Listen(int32_t backlog);
    SocketHandle Accept();
    int32_t SetTimeouts(int32_t readMs, int32_t writeMs);
    int32_t SetLinger();
    int32_t BytesAvailable() const;
    int32_t Receive(uint8_t* buffer, int32_t n);
    // One datagram; the sender in `from`.
    int32_t ReceiveFrom(uint8_t* buffer, int32_t n, SocketAddress* from);
    int32_t Send(const void* data, int32_t n);
    // 0 all sent, -1 not resolvable, -2 failed, -3 partly sent.
    int32_t SendToAddress(const char* address, int32_t port, const void* data, int32_t n);
    // The port the handle is bound to locally (servers opened on port 0 learn theirs here), or -1.
    int32_t LocalPort() const;

    // Gives the socket its receive buffer (a socket without one is never read by Network_Update).
    void SetReceiveBuffer(int32_t size);

    int32_t Connect(const char* address, int32_t port);
    void PollConnect();
    int32_t ProcessTRXHandshake();
    bool ProcessTRXHandshakeData1(int32_t timeoutMs, const uint8_t* data, int32_t count);
    bool ProcessTRXHandshakeData2(int32_t timeoutMs);

    // Reads what the handle holds into the receive buffer (at most about n per receive); the
    // bytes read in this call.
    int32_t ReadAvailable(int32_t n);
    // Reads until something arrives or the time-out passes, serving this program's servers
    // between short waits. The bytes obtained, at *out.
    int32_t ReadSync(int32_t timeoutMs, int32_t n, const uint8_t** out);
    // One read of a stream socket, every packet handed to the server or delivered. False when
    // nothing could be read (for a server's connection: the peer closed).
    bool ReadStream(kqServer* server);
    // Kind 6 after its upgrade: reads are cut into WebSocket messages.
    bool SpeaksWebSocket() const;
    // What a stream read produced: the hello of a connection waiting for it, then the splitter.
    void HandleStreamBytes(kqServer* server, const uint8_t* data, int32_t n);
    void ReceiveDatagrams();
    // Posts one data event; a packet header is stripped (its size trusted only as far as the
    // bytes that arrived). `data` defaults to the receive buffer.
    void DeliverData(int32_t length, const uint8_t* data = nullptr);

    int32_t SendPacket(const void* data, int32_t n);
    // n, n + 12 with the header, or SendToAddress's negative code.
    int32_t SendTo(const char* address, int32_t port, const void* data, int32_t n, bool header);
    int32_t Broadcast(int32_t port, const void* data, int32_t n);
    void ReadPeerAddress();

    SocketHandle m_handle = kNoSocket;
    SocketHandle m_broadcastHandle = kNoSocket;
    int32_t m_kind = kSocketTcp;
    int32_t m_state = kSocketStateNew;
    bool m_debugger = false;
    bool m_connecting = false;
    bool m_handshakeAfterConnect = false;
    bool m_framedHandshake = false;
    bool m_handshaking = false;
    bool m_reliable = false;
    // The stream carries framed packets (a framed client, or a connection of a framed server): a
    // packet header's first bytes wait for the rest instead of going out as a block.
    bool m_framed = false;
    int32_t m_handshakeStep = kHandshakeNotStarted;
    int64_t m_stepStart = 0;
    int64_t m_connectStart = 0;
    IBuffer* m_debuggerBuffer = nullptr;
    uint8_t* m_receive = nullptr;
    int32_t m_receiveCapacity = 0;
    uint8_t* m_send = nullptr;
    int32_t m_sendCapacity = 0;
    ByteStore m_framedPending;
    // Hello bytes a server still skips when a hello arrived in pieces.
    int32_t m_helloSkip = 0;
    // Set when the connection failed its hello or upgrade; its server frees it after the read.
    bool m_dropAfterRead = false;
    // Set when the peer broke the WebSocket framing: the connection ends after the read (a
    // server's connection as if the peer had left, a client's handle closed).
    bool m_closeAfterRead = false;
    // WebSocket: the start of a frame that has not fully arrived, the message collected from
    // several frames, and the key a client sent with its upgrade.
    ByteStore m_wsPending;
    ByteStore m_wsMessage;
    char m_wsKey[32] = {};
    int32_t m_index = -1;
    char m_address[64] = {};
    int32_t m_port = 0;
    int32_t m_otherPort = 0;
    int32_t m_receiveTimeout = kSocketDefaultTimeoutMs;
    int32_t m_sendTimeout = kSocketDefaultTimeoutMs;
    kqServer* m_owner = nullptr;
    // What this connection's owner has counted of its held bytes.
    int64_t m_heldCounted = 0;

    // Bytes kept between reads: the starts of an unfinished packet and WebSocket frame, and the
    // part of a WebSocket message collected so far.
    int64_t HeldBytes() const;
    // Gives back the room of stores that are empty but grew large (a finished big packet or
    // message, a burst read), so that memory once lent to a peer does not stay with it.
    void ReleaseIdleRoom();
    // The send buffer grown to at least `size` bytes; null when that cannot be had.
    uint8_t* SendBuffer(int64_t size);

private:
    bool GrowReceive(int64_t size);
    int32_t WebSocketHead(int32_t n) const;
    int32_t HandshakeBytesWaiting() const;
};

int32_t ConnectWrap(kqSocket* socket, const char* address, int32_t port, bool framed);

// Rows of 16: "%08x :: ", " %02x" per byte, "\t", " %c" per byte (not a letter or digit: '.').
void HexDump(const uint8_t* bytes, int32_t n);
