// What peers send, cut at arbitrary points, through the socket state kept between reads over real
// handles (a connected pair of local stream sockets, loopback datagrams): the framed client
// handshake and then its packets, the WebSocket client's upgrade reply (the text "@A@" in the
// input stands for the accept value of the key the client sent) and read loop, a WebSocket
// server connection's upgrade, hello and frames, a framed server connection's stream, a datagram
// server's datagrams and a reliable datagram socket. Nothing may crash, deliver more than
// arrived, or keep more pending bytes than arrived.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ds/Buffer_Table.h"
#include "platform/Console.h"
#include "services/AsyncQueue.h"
#include "services/Network.h"
#include "services/ReliableUdp.h"
#include "services/Socket.h"
#include "services/SocketServer.h"
#include "services/WebSocket.h"

namespace {

// Takes every posted event off the request list; the payload bytes they carried.
int64_t DrainEvents() {
    int64_t delivered = 0;
    while (HTTP_REQ_CONTEXT* r = g_pHttpHead) {
        AsyncRequest_Unlink(r);
        if (auto* event = static_cast<AsyncEventRecord*>(r->m_pUserData))
            if (IBuffer* b = GetBuffer(event->buffer)) delivered += b->Size();
        if (r->m_pCleanup) r->m_pCleanup(r);
        delete r;
    }
    return delivered;
}

// Whatever the code under test wrote to its end of the pair is read and dropped.
void Drain(int fd) {
    char sink[4096];
    while (::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
}

struct Cuts {
    uint32_t state;
    size_t Next(size_t left) {
        state = state * 1103515245u + 12345u;
        const size_t piece = 1 + (state >> 16) % 80;
        return piece < left ? piece : left;
    }
};

// The stream pieces reach the socket one by one, each followed by `step` (which reads what the
// socket holds). Returns the bytes that went in.
template <typename Step>
size_t Stream(int peer, const std::string& bytes, Cuts cuts, Step step) {
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t piece = cuts.Next(bytes.size() - at);
        if (::send(peer, bytes.data() + at, piece, MSG_NOSIGNAL) != ssize_t(piece)) break;
        at += piece;
        if (!step()) break;
        Drain(peer);
    }
    return at;
}

void ClientHandshake(bool webSocket, const std::string& input, Cuts cuts) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return;
    kqSocket socket(pair[0], webSocket ? kSocketWebSocket : kSocketTcp, false);
    socket.SetReceiveBuffer(kSocketScriptBufferSize);
    socket.m_framed = true;
    socket.m_framedHandshake = true;
    socket.m_handshaking = true;
    socket.m_handshakeStep = kHandshakeNotStarted;
    socket.PollConnect();  // step 0: the upgrade request goes out (WebSocket), or the greeting is awaited
    Drain(pair[1]);
    std::string bytes = input;
    if (webSocket) {
        const std::string accept =
            WebSocket_AcceptValue(socket.m_wsKey, int32_t(std::strlen(socket.m_wsKey)));
        for (size_t at; (at = bytes.find("@A@")) != std::string::npos;) bytes.replace(at, 3, accept);
    }
    const size_t sent = Stream(pair[1], bytes, cuts, [&] {
        if (socket.m_handle == kNoSocket) return false;
        if (socket.m_handshaking)
            socket.PollConnect();
        else
            socket.ReadStream(nullptr);
        if (int64_t(socket.HeldBytes()) > int64_t(bytes.size())) std::abort();
        return true;
    });
    if (DrainEvents() > int64_t(sent)) std::abort();
    ::close(pair[1]);
}

void ServerConnection(bool webSocket, bool raw, const std::string& bytes, Cuts cuts) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return;
    kqServer server(raw);
    server.m_kind = webSocket ? kSocketWebSocket : kSocketTcp;
    auto* connection = new kqSocket(pair[0], server.m_kind, true);
    connection->m_owner = &server;
    if (webSocket) {
        connection->m_state = kSocketStateWaitUpgrade;
    } else if (raw) {
        connection->m_state = kSocketStateConnected;
    } else {
        connection->m_framed = true;
        connection->m_state = kSocketStateWaitHello;
    }
    const size_t sent = Stream(pair[1], bytes, cuts, [&] {
        const bool alive = connection->ReadStream(&server);
        if (!alive || connection->m_dropAfterRead || connection->m_closeAfterRead) return false;
        connection->ReleaseIdleRoom();
        if (connection->HeldBytes() > int64_t(bytes.size())) std::abort();
        return true;
    });
    if (DrainEvents() > int64_t(sent)) std::abort();
    delete connection;
    ::close(pair[1]);
}

// Loopback datagrams: to a datagram server, or to a socket with reliable datagrams on.
void Datagrams(bool reliable, const std::string& bytes, Cuts cuts) {
    const int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (sender < 0) return;
    kqServer server(false);
    kqSocket socket(kSocketUdp);
    int32_t port = -1;
    if (reliable) {
        socket.MakeHandle();
        socket.SetReceiveBuffer(kSocketScriptBufferSize);
        socket.m_reliable = true;
        socket.m_index = 3;
        if (socket.m_handle != kNoSocket && socket.Bind(0, 0x7F000001u) == 0) port = socket.LocalPort();
        if (socket.m_handle != kNoSocket) SocketSetNonBlocking(socket.m_handle, true);
    } else {
        server.m_bindIp = 0x7F000001u;
        if (server.Open(kSocketUdp, 0, 4, false) == 0) port = server.m_listen->m_port;
    }
    if (port > 0) {
        size_t at = 0;
        int64_t sent = 0;
        while (at < bytes.size()) {
            const size_t piece = cuts.Next(bytes.size() - at);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(uint16_t(port));
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::sendto(sender, bytes.data() + at, piece, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) >
                0)
                sent += int64_t(piece);
            at += piece;
            if (reliable)
                socket.ReceiveDatagrams();
            else
                server.Poll();
        }
        if (DrainEvents() > sent) std::abort();
    }
    ReliableUdp_Reset();
    ::close(sender);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static DummyConsole quiet;
    g_DebugConsole = &quiet;
    static bool started = [] {
        SocketStartup();
        return true;
    }();
    (void)started;
    g_network_timeout = 1000;
    const uint8_t mode = data[0] % 8;
    const Cuts cuts{data[1] * 2654435761u + 1};
    const std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);
    switch (mode) {
        case 0:
            ClientHandshake(false, bytes, cuts);
            break;
        case 1:
            ClientHandshake(true, bytes, cuts);
            break;
        case 2:
            ServerConnection(true, false, bytes, cuts);
            break;
        case 3:
            ServerConnection(true, true, bytes, cuts);
            break;
        case 4:
            ServerConnection(false, false, bytes, cuts);
            break;
        case 5:
            ServerConnection(false, true, bytes, cuts);
            break;
        case 6:
            Datagrams(false, bytes, cuts);
            break;
        default:
            Datagrams(true, bytes, cuts);
            break;
    }
    DrainEvents();
    return 0;
}
