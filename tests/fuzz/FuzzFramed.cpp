// Framed-protocol streams from outside: bytes cut at arbitrary points go through the hello check
// of a server's connection (or a client's stream), the packet splitter and the delivery of each
// packet. Nothing may crash, read past what arrived, or deliver more bytes than were sent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ds/Buffer_Table.h"
#include "platform/Console.h"
#include "services/AsyncQueue.h"
#include "services/Network.h"
#include "services/Socket.h"
#include "services/SocketServer.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static DummyConsole quiet;
    g_DebugConsole = &quiet;
    const uint8_t mode = data[0];
    uint32_t cuts = data[1] * 2654435761u + 1;
    data += 2;
    size -= 2;

    kqServer server(false);
    kqSocket connection(kNoSocket, kSocketTcp, false);
    const bool onServer = mode & 1;
    connection.m_framed = onServer || (mode & 2);
    if (onServer) {
        connection.m_owner = &server;
        connection.m_state = kSocketStateWaitHello;
    }
    size_t at = 0;
    while (at < size && !connection.m_dropAfterRead) {
        cuts = cuts * 1103515245u + 12345u;
        size_t piece = 1 + (cuts >> 16) % 64;
        if (piece > size - at) piece = size - at;
        connection.HandleStreamBytes(onServer ? &server : nullptr, data + at, int32_t(piece));
        at += piece;
    }
    if (DrainEvents() > int64_t(size)) std::abort();
    return 0;
}
