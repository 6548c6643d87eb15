// Framed packets over loopback: SendPacket on a client socket, then Network_Update until the
// server's connection has posted a data event for each (events taken off the request list and
// released as the asynchronous stage would), against a plain TCP socket pair moving the same
// bytes (header and payload) with send and recv. 64-byte and 4 KB payloads, in batches small
// enough for the socket buffers. Both ends run in this process, so the process's CPU time holds
// all the work of each side (and stays steady on a loaded machine, where wall time does not):
// best of 5 runs after a warm-up; prints packets per CPU second and the ratio (ours / plain).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <cstring>
#include <vector>

#include "BenchSetup.h"
#include "BestOf.h"
#include "platform/Console.h"
#include "services/AsyncQueue.h"
#include "services/Network.h"
#include "services/Socket.h"
#include "services/SocketServer.h"

namespace {

constexpr int kPackets = 20000;

int Batch(int payload) {
    const int batch = 65536 / (payload + 12);
    return batch < 1 ? 1 : batch > 64 ? 64 : batch;
}

int TakeEvents() {
    int taken = 0;
    while (HTTP_REQ_CONTEXT* r = g_pHttpHead) {
        AsyncRequest_Unlink(r);
        if (r->m_pCleanup) r->m_pCleanup(r);
        delete r;
        ++taken;
    }
    return taken;
}

double Framed(kqSocket* client, int payload) {
    std::vector<uint8_t> data(size_t(payload), 0x5A);
    const int batch = Batch(payload);
    return BestCpuSeconds([&] {
        for (int sent = 0; sent < kPackets; sent += batch) {
            const int n = kPackets - sent < batch ? kPackets - sent : batch;
            for (int i = 0; i < n; ++i) client->SendPacket(data.data(), payload);
            for (int got = 0; got < n;) {
                Network_Update();
                got += TakeEvents();
            }
        }
    });
}

double Plain(int payload) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    listen(listener, 1);
    socklen_t length = sizeof sa;
    getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &length);
    int sender = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(sender, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    connect(sender, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    int receiver = accept(listener, nullptr, nullptr);
    std::vector<uint8_t> packet(size_t(payload) + 12, 0x5A);
    std::vector<uint8_t> in(1 << 20);
    const int batch = Batch(payload);
    const double seconds = BestCpuSeconds([&] {
        for (int sent = 0; sent < kPackets; sent += batch) {
            const int n = kPackets - sent < batch ? kPackets - sent : batch;
            for (int i = 0; i < n; ++i) send(sender, packet.data(), packet.size(), MSG_NOSIGNAL);
            for (size_t want = packet.size() * size_t(n); want > 0;) {
                const ssize_t got = recv(receiver, in.data(), in.size() < want ? in.size() : want, 0);
                if (got <= 0) return;
                want -= size_t(got);
            }
        }
    });
    close(sender);
    close(receiver);
    close(listener);
    return seconds;
}

}  // namespace

int main() {
    bench::SetUpPlayerMemory();
    DummyConsole quiet;
    g_DebugConsole = &quiet;
    const int server = Network_CreateServer(kSocketTcp, 0, 4, false);
    const int index = Network_CreateSocket(kSocketTcp);
    if (server < 0 || index < 0) return 1;
    kqSocket* client = g_SocketTable[index].socket;
    const int port = g_SocketTable[server].server->m_listen->m_port;
    // The server answers the handshake from inside the client's synchronous waits.
    if (ConnectWrap(client, "127.0.0.1", port, true) != 0) {
        std::fprintf(stderr, "handshake failed\n");
        return 1;
    }
    TakeEvents();
    for (int payload : {64, 4096}) {
        const double ours = Framed(client, payload);
        const double plain = Plain(payload);
        std::printf("payload %5d B: framed %9.0f packets/CPU s, plain TCP %9.0f packets/CPU s, ratio %.2f\n", payload,
                    kPackets / ours, kPackets / plain, ours / plain);
    }
    FreeAllSockets();
    return 0;
}
