/*
 * Keeps UDP datagrams in a resend queue until the other side acknowledges their sequence numbers.
 * ReliableUdp_Send numbers, sends and queues a datagram; ReliableUdpReceive checks an incoming
 * one, notes its number for the peer and, for an acknowledgement list, removes the matching queue
 * entries. ReliableUdp_Update drives both timers, sending each peer's gathered acknowledgements
 * and then whatever is overdue. Peers, queue and sequence counter are shared by all sockets and
 * guarded by SocketMutex, which is re-entrant because these functions call one another while
 * holding it.
 */
#include "services/ReliableUdp.h"

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/Checksum.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/Thread.h"
#include "platform/Timing.h"
#include "services/Framed.h"
#include "services/Network.h"

struct ReliableUdpPeer {
    std::string address;
    int32_t port = 0;
    int32_t socketIndex = -1;
    // Serves two purposes: the whole ring is the memory for spotting duplicates, while the part
    // from ackCursor up to writeAt is still to be acknowledged. Equal cursors mean nothing is
    // waiting. A number is forgotten once 255 newer ones have overwritten it.
    uint32_t ring[kRelyRingSize] = {};
    uint8_t ackCursor = 0;
    uint8_t writeAt = 0;
    int64_t lastAck = 0;
};

namespace {

struct Pending {
    uint32_t sequence;
    // Owned by the queue entry but not freed by a destructor, so whoever removes an entry must
    // call FreePending or pass the pointer on.
    uint8_t* datagram;
    int32_t length;
    std::string address;
    int32_t port;
    int32_t socketIndex;
    int64_t lastSent;
};

// Held by pointer so that a ReliableUdpPeer stays in place when the vector grows.
std::vector<std::unique_ptr<ReliableUdpPeer>> g_peers;
// Ordered by lastSent, oldest first, because entries join at the tail with the current time.
// ReliableUdp_Update relies on this.
std::deque<Pending> g_queue;
// One counter numbers data and acknowledgement lists for all sockets. It starts at 1 so that the
// zeros in a fresh ring do not look like numbers already received.
uint32_t g_sequence = 1;
int64_t (*g_clock)() = nullptr;

int64_t Now() { return g_clock ? g_clock() : TimeMicroseconds(); }

// Elapsed seconds as the layer compares them: 32-bit floats, strictly greater than the period.
bool Elapsed(int64_t since, int64_t periodMicros) {
    // At exactly 3000000 microseconds the test is 3.0 > 3.0, so a datagram is not yet due.
    return float(Now() - since) / 1000000.0f > float(periodMicros) / 1000000.0f;
}

uint8_t NextRing(uint8_t at) { return at + 1 >= kRelyRingSize ? 0 : uint8_t(at + 1); }

// A datagram of the type around `body`: the head, the body, the checksum. Made with MemAlloc.
uint8_t* BuildDatagram(uint8_t type, uint32_t sequence, const uint8_t* body, int32_t size) {
    auto* datagram = static_cast<uint8_t*>(MemAlloc(uint64_t(size) + kRelyHeadSize, MEM_SITE, false));
    if (!datagram) return nullptr;
    std::memset(datagram, 0, kRelyHeadSize);
    datagram[4] = type;
    Framed_WriteWord(datagram + 8, sequence);
    if (size > 0) std::memcpy(datagram + kRelyHeadSize, body, size_t(size));
    // Written last because it covers everything from offset 4, including type and sequence. A
    // 20-byte body makes 32 bytes, of which 28 are summed.
    Framed_WriteWord(datagram, ReliableUdp_Checksum(datagram, size + kRelyHeadSize));
    return datagram;
}

void FreePending(Pending& entry) {
    MemFree(entry.datagram);
    entry.datagram = nullptr;
}

}  // namespace

uint32_t ReliableUdp_Checksum(const uint8_t* datagram, int32_t length) {
    // Short lengths sum zero bytes; length - 4 would otherwise go negative and turn into a huge
    // unsigned count.
    return length <= 4 ? Crc32_Buffer(datagram, 0) : Crc32_Buffer(datagram + 4, uint32_t(length - 4));
}

const uint8_t* ReliableUdpReceive(int32_t socketIndex, const uint8_t* datagram, int32_t length, const char* address,
                                  int32_t port, int32_t* payloadLength) {
    MutexLock lock(SocketMutex());
    *payloadLength = 0;
    const uint8_t type = length > 4 ? datagram[4] : 0xFF;
    const int32_t head = type == kRelyUnreliable ? kRelyUnreliableHeadSize : kRelyHeadSize;
    if (length < head) {
        g_DebugConsole->Output("RELY: malformed packet from %s:%d (too short).  discarding!\n", address, port);
        return nullptr;
    }
    if (Framed_ReadWord(datagram) != ReliableUdp_Checksum(datagram, length)) {
        g_DebugConsole->Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", address, port);
        return nullptr;
    }
    switch (type) {
        case kRelyUnreliable:
            *payloadLength = length - kRelyUnreliableHeadSize;
            // Points into the caller's datagram, so it lasts no longer than that buffer. This type
            // is not noted, so repeats are delivered and no acknowledgement follows.
            return datagram + kRelyUnreliableHeadSize;
        case kRelyData:
            if (!ReliableUdpNoteReceived(socketIndex, address, port, Framed_ReadWord(datagram + 8))) return nullptr;
            *payloadLength = length - kRelyHeadSize;
            return datagram + kRelyHeadSize;
        case kRelyAcks: {
            if (!ReliableUdpNoteReceived(socketIndex, address, port, Framed_ReadWord(datagram + 8))) return nullptr;
            // The head is three words: a 20-byte datagram gives 5 - 3 = 2 acknowledged numbers.
            // Odd trailing bytes are ignored.
            const int32_t words = length / 4 - 3;
            for (int32_t w = 0; w < words; ++w) {
                const uint32_t acked = Framed_ReadWord(datagram + kRelyHeadSize + 4 * w);
                // Only what was sent to this peer from this socket: an acknowledgement from
                // elsewhere cannot cancel another peer's resends.
                for (auto it = g_queue.begin(); it != g_queue.end(); ++it) {
                    if (it->sequence == acked && it->port == port && it->socketIndex == socketIndex &&
                        it->address == address) {
                        FreePending(*it);
                        g_queue.erase(it);
                        // The erase has invalidated the iterator, so the loop must end here.
                        break;
                    }
                }
            }
            return nullptr;
        }
        default:
            g_DebugConsole->Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", address, port);
            return nullptr;
    }
}

bool ReliableUdpNoteReceived(int32_t socketIndex, const char* address, int32_t port, uint32_t sequence) {
    MutexLock lock(SocketMutex());
    ReliableUdpPeer* peer = nullptr;
    for (auto& p : g_peers)
        if (p->port == port && p->socketIndex == socketIndex && p->address == address) peer = p.get();
    if (!peer) {
        g_peers.push_back(std::make_unique<ReliableUdpPeer>());
        peer = g_peers.back().get();
        peer->address = address;
        peer->port = port;
        peer->socketIndex = socketIndex;
        peer->lastAck = Now();
    } else {
        // A duplicate is not listed for acknowledgement again, since the earlier list is itself
        // resent until acknowledged.
        for (uint32_t seen : peer->ring) {
            if (seen == sequence) {
                g_DebugConsole->Output("Already received packet %d from %s:%d\n", int(sequence), address, port);
                return false;
            }
        }
    }
    peer->ring[peer->writeAt] = sequence;
    peer->writeAt = NextRing(peer->writeAt);
    // Sends early, before writeAt can catch up with ackCursor and make a full ring look empty.
    // With ackCursor at 0, the 254th number moves writeAt to 254, whose successor is 0.
    if (NextRing(peer->writeAt) == peer->ackCursor) ReliableUdpSendAcks(peer);
    return true;
}

void ReliableUdpSendAcks(ReliableUdpPeer* peer) {
    MutexLock lock(SocketMutex());
    // Leaves lastAck alone, so after a quiet spell the next number is acknowledged at the
    // following update.
    if (peer->ackCursor == peer->writeAt) return;
    uint8_t list[4 * kRelyRingSize];
    int32_t count = 0;
    for (uint8_t at = peer->ackCursor; at != peer->writeAt; at = NextRing(at))
        Framed_WriteWord(list + 4 * count++, peer->ring[at]);
    const uint32_t sequence = g_sequence++;
    const int32_t length = 4 * count + kRelyHeadSize;
    if (uint8_t* datagram = BuildDatagram(kRelyAcks, sequence, list, 4 * count)) {
        ReliableUdpSendRaw(peer->socketIndex, peer->address.c_str(), peer->port, datagram, length);
        ReliableUdpQueue(peer->socketIndex, peer->address.c_str(), peer->port, datagram, length, sequence);
    }
    peer->ackCursor = peer->writeAt;
    peer->lastAck = Now();
}

void ReliableUdpQueue(int32_t socketIndex, const char* address, int32_t port, uint8_t* datagram, int32_t length,
                      uint32_t sequence) {
    MutexLock lock(SocketMutex());
    g_queue.push_back(Pending{sequence, datagram, length, address, port, socketIndex, Now()});
}

int32_t ReliableUdpSendRaw(int32_t socketIndex, const char* address, int32_t port, const uint8_t* datagram,
                           int32_t length) {
    return Network_SendUdp(socketIndex, address, port, datagram, length, false);
}

int32_t ReliableUdp_Send(int32_t socketIndex, const char* address, int32_t port, const uint8_t* data, int32_t size) {
    MutexLock lock(SocketMutex());
    if (size < 0) return -1;
    const uint32_t sequence = g_sequence++;
    uint8_t* datagram = BuildDatagram(kRelyData, sequence, data, size);
    if (!datagram) return -1;
    const int32_t sent = ReliableUdpSendRaw(socketIndex, address, port, datagram, size + kRelyHeadSize);
    // Queued whatever the send returned, so a failed first send is tried again when the resend
    // period has passed.
    ReliableUdpQueue(socketIndex, address, port, datagram, size + kRelyHeadSize, sequence);
    if (sent < 0) return sent;
    // 32 bytes sent report 20 of payload; an empty payload sends just the 12-byte head and gives
    // -4.
    return sent > kRelyHeadSize ? sent - kRelyHeadSize : -4;
}

void ReliableUdp_Update() {
    MutexLock lock(SocketMutex());
    for (auto& peer : g_peers)
        if (Elapsed(peer->lastAck, kRelyAckMicros)) ReliableUdpSendAcks(peer.get());
    // Every due entry goes out again in this pass; resent entries join the tail with the new
    // time, so the pass ends at the first entry that is not due.
    size_t due = 0;
    while (due < g_queue.size() && Elapsed(g_queue[due].lastSent, kRelyResendMicros)) ++due;
    // The count was fixed beforehand, so entries put back at the tail are not sent twice in one
    // pass. A failed resend, such as -1 for a table entry no longer in use, drops the datagram.
    for (size_t i = 0; i < due; ++i) {
        Pending entry = g_queue.front();
        g_queue.pop_front();
        if (ReliableUdpSendRaw(entry.socketIndex, entry.address.c_str(), entry.port, entry.datagram, entry.length) <
            0) {
            FreePending(entry);
            continue;
        }
        entry.lastSent = Now();
        g_queue.push_back(std::move(entry));
    }
}

// Times already stored are not converted, so switch clocks while there are no peers or queued
// datagrams.
void ReliableUdp_SetClock(int64_t (*clock)()) { g_clock = clock; }

void ReliableUdp_Reset() {
    MutexLock lock(SocketMutex());
    for (Pending& entry : g_queue) FreePending(entry);
    g_queue.clear();
    g_peers.clear();
    g_sequence = 1;
}

int32_t ReliableUdp_QueuedCount() { return int32_t(g_queue.size()); }
