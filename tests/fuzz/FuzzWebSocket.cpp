// WebSocket and reliable-UDP input from outside: frames cut at arbitrary points through the frame
// reader (as a server's connection and as a client), the upgrade request and reply checks, and
// reliable datagrams. Nothing may crash, read past what arrived, collect more than arrived, or
// keep more pending bytes than one frame's head and payload.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Console.h"
#include "services/ReliableUdp.h"
#include "services/Socket.h"
#include "services/SocketServer.h"
#include "services/WebSocket.h"

namespace {

void Frames(bool asServer, uint32_t cuts, const uint8_t* data, size_t size) {
    kqServer server(true);
    kqSocket socket(kNoSocket, kSocketWebSocket, false);
    if (asServer) socket.m_owner = &server;
    int64_t delivered = 0;
    size_t at = 0;
    while (at < size && !socket.m_closeAfterRead) {
        cuts = cuts * 1103515245u + 12345u;
        size_t piece = 1 + (cuts >> 16) % 96;
        if (piece > size - at) piece = size - at;
        std::vector<uint8_t> part(data + at, data + at + piece);
        uint8_t* cursor = part.data();
        uint8_t* end = cursor + part.size();
        const uint8_t* message = nullptr;
        int32_t length = 0;
        while (ReadWebSocketFrame(&socket, &cursor, &end, &message, &length)) {
            if (length < 0) std::abort();
            delivered += length;
        }
        if (int64_t(socket.m_wsPending.count) > int64_t(at + piece)) std::abort();
        at += piece;
    }
    if (delivered > int64_t(size)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static DummyConsole quiet;
    g_DebugConsole = &quiet;
    const uint8_t mode = data[0] % 5;
    const uint32_t cuts = data[1] * 2654435761u + 1;
    data += 2;
    size -= 2;
    switch (mode) {
        case 0:
        case 1:
            Frames(mode == 0, cuts, data, size);
            break;
        case 2: {
            std::string key;
            WebSocket_CheckUpgradeRequest(data, int32_t(size), &key);
            if (key.size() > size) std::abort();
            break;
        }
        case 3:
            WebSocket_CheckUpgradeReply(reinterpret_cast<const char*>(data), int32_t(size), "dGhlIHNhbXBsZSBub25jZQ==");
            break;
        default: {
            int32_t length = -1;
            const uint8_t* payload = ReliableUdpReceive(3, data, int32_t(size), "10.0.0.1", 4000, &length);
            if (payload && (payload < data || payload + length > data + size)) std::abort();
            ReliableUdp_Reset();
            break;
        }
    }
    return 0;
}
