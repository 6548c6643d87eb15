// Datagrams from outside on a UDP socket with the reliability layer on: each one goes through the
// layer's receipt (checksum, type, sequence, acknowledgement lists) and what it hands on through
// the socket's delivery into a data event, as the socket's receive loop does. Between datagrams
// the game sends reliable datagrams of its own and the layer's timers run, so acknowledgements
// have entries to cancel. Nothing may crash or read outside the datagram, a payload handed on lies
// inside its datagram, and no event carries more bytes than its datagram brought.
// Input: a flags byte (bit 0: datagrams keep whatever checksum they carry; otherwise each one's
// checksum is made right, so the fuzzer reaches past it), then records of a length byte, a
// sender byte and the datagram's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ds/Buffer_Table.h"
#include "platform/Console.h"
#include "services/AsyncQueue.h"
#include "services/Framed.h"
#include "services/ReliableUdp.h"
#include "services/Socket.h"

namespace {

int64_t s_now = 0;
int64_t Clock() { return s_now; }

// Takes every posted event off the request list; the largest payload one of them carried.
int64_t DrainEvents() {
    int64_t largest = 0;
    while (HTTP_REQ_CONTEXT* r = g_pHttpHead) {
        AsyncRequest_Unlink(r);
        if (auto* event = static_cast<AsyncEventRecord*>(r->m_pUserData))
            if (IBuffer* b = GetBuffer(event->buffer)) largest = std::max<int64_t>(largest, b->Size());
        if (r->m_pCleanup) r->m_pCleanup(r);
        delete r;
    }
    return largest;
}

const char* const kSenders[] = {"127.0.0.1", "127.0.0.2", "::1"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static DummyConsole quiet;
    g_DebugConsole = &quiet;
    if (size < 1) return 0;
    const bool keepChecksums = data[0] & 1;
    size_t at = 1;
    ReliableUdp_SetClock(Clock);
    s_now = 1;
    kqSocket socket(kSocketUdp);
    socket.m_reliable = true;
    socket.m_index = 3;
    const uint8_t game[] = {'p', 'i', 'n', 'g'};
    while (at + 2 <= size) {
        size_t length = data[at];
        const uint8_t sender = data[at + 1];
        at += 2;
        if (length > size - at) length = size - at;
        std::vector<uint8_t> datagram(data + at, data + at + length);
        at += length;
        if (!keepChecksums && datagram.size() >= 4)
            Framed_WriteWord(datagram.data(), ReliableUdp_Checksum(datagram.data(), int32_t(datagram.size())));
        const char* address = kSenders[sender % 3];
        const int32_t port = 6000 + (sender >> 6);
        int32_t payloadLength = -1;
        const uint8_t* payload = ReliableUdpReceive(socket.m_index, datagram.data(), int32_t(datagram.size()),
                                                    address, port, &payloadLength);
        if (payload) {
            if (payloadLength < 0 || payload < datagram.data() ||
                payload + payloadLength > datagram.data() + datagram.size())
                std::abort();  // the payload handed on lies outside its datagram
            socket.DeliverData(payloadLength, payload);
        }
        if (DrainEvents() > int64_t(datagram.size())) std::abort();
        // The game answers now and then, and time passes past both timers.
        if (sender & 0x20) ReliableUdp_Send(socket.m_index, address, port, game, int32_t(sizeof game));
        if (sender & 0x10) {
            s_now += 3500000;
            ReliableUdp_Update();
        }
    }
    ReliableUdp_Reset();
    ReliableUdp_SetClock(nullptr);
    DrainEvents();
    return 0;
}
