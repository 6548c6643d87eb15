/*
 * Builds and checks the handshake and header bytes of the framed protocol, and cuts received bytes
 * back into packets. Framed_BlockLength decides where a block ends; Framed_Split loops on that
 * answer and passes blocks to the sink. What is incomplete waits in the caller's ByteStore, so the
 * same store must come back with the next read of that stream. A block passed to the sink may lie
 * inside that store, so its pointer holds only during the call.
 */
#include "services/Framed.h"

#include <cstring>

#include "platform/MemoryManager.h"

// Assembled byte by byte, so neither the host's byte order nor the alignment of `bytes` matters:
// DE C0 AD DE reads as 0xDEADC0DE.
uint32_t Framed_ReadWord(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void Framed_WriteWord(uint8_t* bytes, uint32_t word) {
    bytes[0] = uint8_t(word);
    bytes[1] = uint8_t(word >> 8);
    bytes[2] = uint8_t(word >> 16);
    bytes[3] = uint8_t(word >> 24);
}

void Framed_WriteHello(uint8_t* out) {
    Framed_WriteWord(out, kHelloWord1);
    Framed_WriteWord(out + 4, kHelloWord2);
    Framed_WriteWord(out + 8, uint32_t(kFramedHelloSize));
    Framed_WriteWord(out + 12, kHelloWord4);
}

void Framed_WriteConfirm(uint8_t* out) {
    Framed_WriteWord(out, kConfirmWord1);
    Framed_WriteWord(out + 4, kConfirmWord2);
    Framed_WriteWord(out + 8, uint32_t(kFramedConfirmSize));
}

void Framed_WritePacketHeader(uint8_t* out, uint32_t size) {
    Framed_WriteWord(out, kPacketMarker);
    Framed_WriteWord(out + 4, kPacketHeaderWord);
    Framed_WriteWord(out + 8, size);
}

// The size test stands first because the word reads need 12 bytes behind them.
bool Framed_HelloValid(const uint8_t* bytes, int32_t n) {
    return n >= 12 && Framed_ReadWord(bytes) == kHelloWord1 && Framed_ReadWord(bytes + 4) == kHelloWord2 &&
           Framed_ReadWord(bytes + 8) == uint32_t(kFramedHelloSize);
}

bool Framed_ConfirmValid(const uint8_t* bytes, int32_t n) {
    return n == kFramedConfirmSize && Framed_ReadWord(bytes) == kConfirmWord1 &&
           Framed_ReadWord(bytes + 4) == kConfirmWord2 && Framed_ReadWord(bytes + 8) == uint32_t(kFramedConfirmSize);
}

// A packet's third word counts the bytes after the header, a debugger request's the whole block:
// 20 gives 32 for the first and 20 for the second.
int64_t Framed_BlockLength(const uint8_t* bytes, int32_t n) {
    if (n < kPacketHeaderSize) return -1;
    const uint32_t marker = Framed_ReadWord(bytes);
    const uint32_t second = Framed_ReadWord(bytes + 4);
    // Widened to 64 bits so that adding the header size to a word near 0xFFFFFFFF cannot wrap to a
    // small length.
    const int64_t third = int64_t(Framed_ReadWord(bytes + 8));
    int64_t length = -1;
    if (marker == kPacketMarker && second == kPacketHeaderWord) length = kPacketHeaderSize + third;
    else if (marker == kDebuggerMarker && second == kDebuggerHeaderWord) length = third;
    // The lower bound also keeps Framed_Split moving: a debugger request announcing 0 would
    // otherwise advance it by nothing, forever.
    if (length < kPacketHeaderSize || length > kFramedMaxPacket) return -1;
    return length;
}

bool ByteStore::Reserve(int64_t size, int64_t most) {
    if (size <= capacity) return true;
    if (size > INT32_MAX) return false;
    int64_t grown = capacity > 0 ? int64_t(capacity) * 2 : 256;
    if (grown > most) grown = most;
    // Applied after `most`, so the request wins over it. From capacity 256, a request for 300
    // gives 512, or 400 when `most` is 400.
    if (grown < size) grown = size;
    if (grown > INT32_MAX) grown = INT32_MAX;
    auto* bigger = static_cast<uint8_t*>(MemReallocUncleared(data, uint64_t(grown), MEM_SITE));
    if (!bigger) return false;
    data = bigger;
    capacity = int32_t(grown);
    return true;
}

void ByteStore::Free() {
    MemFree(data);
    data = nullptr;
    count = 0;
    capacity = 0;
}

namespace {

// Whether fewer than 12 bytes are the first bytes of a packet or debugger header.
bool CouldStartHeader(const uint8_t* bytes, int32_t n) {
    uint8_t packet[8], debugger[8];
    Framed_WriteWord(packet, kPacketMarker);
    Framed_WriteWord(packet + 4, kPacketHeaderWord);
    Framed_WriteWord(debugger, kDebuggerMarker);
    Framed_WriteWord(debugger + 4, kDebuggerHeaderWord);
    // The third word may hold any size, so a tail of 9 to 11 bytes is judged by its first 8.
    const size_t compare = size_t(n < 8 ? n : 8);
    return std::memcmp(bytes, packet, compare) == 0 || std::memcmp(bytes, debugger, compare) == 0;
}

// Leaves the n bytes at `bytes` as the whole pending content (they may already lie inside it).
bool KeepPending(ByteStore* pending, const uint8_t* bytes, int32_t n) {
    const bool inside = pending->data && bytes >= pending->data && bytes < pending->data + pending->capacity;
    if (inside) {
        // Source and target can overlap here, and no Reserve is needed as the bytes already fit
        // the store.
        std::memmove(pending->data, bytes, size_t(n));
    } else {
        if (!pending->Reserve(n)) return false;
        std::memcpy(pending->data, bytes, size_t(n));
    }
    pending->count = n;
    return true;
}

}  // namespace

// Between calls `pending` is empty, holds 1 to 11 bytes that may begin a header, or holds at least
// 12 bytes of a packet with a valid length; the count selects the branch.
void Framed_Split(ByteStore* pending, const uint8_t* data, int32_t n, bool keepHeaderStart, FramedSink sink,
                  void* context) {
    if (n < 0) return;
    const uint8_t* p = data;
    int64_t left = n;
    if (pending->count >= kPacketHeaderSize) {
        // The pending bytes hold a whole header (only a length that can be cut is kept): take just
        // what completes that packet, so a long read is not copied as a whole.
        const int64_t length = Framed_BlockLength(pending->data, pending->count);
        // With 15 bytes of a 20-byte packet pending and a read of 10, 5 are missing: they complete
        // the packet, and the other 5 go through the loop below.
        const int64_t missing = length - pending->count;
        const int32_t take = int32_t(missing < n ? missing : n);
        if (length < 0 || !pending->Reserve(int64_t(pending->count) + take, length)) {
            pending->count = 0;  // cannot be completed: the partial packet is given up
        } else {
            std::memcpy(pending->data + pending->count, data, size_t(take));
            pending->count += take;
            if (pending->count < length) return;
            pending->count = 0;
            sink(context, pending->data, int32_t(length));
            p += take;
            left -= take;
        }
    } else if (pending->count > 0) {
        // The start of a header: joined with the read, as the rest decides what it was.
        if (!pending->Reserve(int64_t(pending->count) + n)) {
            pending->count = 0;
        } else {
            std::memcpy(pending->data + pending->count, data, size_t(n));
            p = pending->data;
            left = int64_t(pending->count) + n;
            // The count is cleared but the bytes stay, as `p` now points at them; KeepPending
            // later moves an unfinished tail to the front.
            pending->count = 0;
        }
    }
    while (left > 0) {
        const int32_t remaining = int32_t(left);
        if (remaining < kPacketHeaderSize) {
            if (keepHeaderStart && CouldStartHeader(p, remaining) && KeepPending(pending, p, remaining)) return;
            sink(context, p, remaining);
            return;
        }
        const int64_t length = Framed_BlockLength(p, remaining);
        if (length < 0) {
            // Without a usable length the next boundary is unknown, so the rest goes out as one
            // block, with no search for a later marker.
            sink(context, p, remaining);
            return;
        }
        if (left < length) {
            if (!KeepPending(pending, p, remaining)) sink(context, p, remaining);
            return;
        }
        sink(context, p, int32_t(length));
        p += length;
        left -= length;
    }
}
