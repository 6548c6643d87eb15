// The framed protocol's wire formats and the splitter that cuts a received byte stream back into
// the packets that were sent. A server greets a connection with "QV:Pandim-Connect\0", the client
// answers a 16-byte hello, the server confirms with 12 bytes, and every later message is a packet
// {0xDEADC0DE, 12, size} + size bytes (words 32-bit little-endian). The four handshake words are
// defined here and nowhere else: the test peers read them from a file generated from this header.
// The splitter never trusts a length word: lengths that cannot be cut are handed on whole, and a
// packet is never allowed to grow the pending store beyond kFramedMaxPacket.
#pragma once

#include <climits>
#include <cstdint>

inline constexpr uint32_t kHelloWord1 = 0x5A17C0DEu;
inline constexpr uint32_t kHelloWord2 = 0x0B1E55EDu;
inline constexpr uint32_t kConfirmWord1 = 0x600DF00Du;
inline constexpr uint32_t kConfirmWord2 = 0x7E1C0A5Eu;
// The hello's fourth word, which servers do not read.
inline constexpr uint32_t kHelloWord4 = 0u;

inline constexpr char kFramedGreeting[] = "QV:Pandim-Connect";  // sent with its zero byte
inline constexpr int32_t kFramedGreetingSize = 18;
inline constexpr char kFramedRefusal[] = "QV:BYE";  // sent without a terminator
inline constexpr int32_t kFramedRefusalSize = 6;
inline constexpr int32_t kFramedHelloSize = 16;
inline constexpr int32_t kFramedConfirmSize = 12;

inline constexpr uint32_t kPacketMarker = 0xDEADC0DEu;
inline constexpr uint32_t kPacketHeaderWord = 12;
inline constexpr int32_t kPacketHeaderSize = 12;
inline constexpr uint32_t kDebuggerMarker = 0xBE11C0DEu;
inline constexpr uint32_t kDebuggerHeaderWord = 44;
// The largest packet (header included) the splitter waits for; a longer announced length is not
// a packet of this protocol and is handed on as it stands.
inline constexpr int64_t kFramedMaxPacket = int64_t(64) << 20;

uint32_t Framed_ReadWord(const uint8_t* bytes);
void Framed_WriteWord(uint8_t* bytes, uint32_t word);
void Framed_WriteHello(uint8_t* out);    // 16 bytes
void Framed_WriteConfirm(uint8_t* out);  // 12 bytes
void Framed_WritePacketHeader(uint8_t* out, uint32_t size);

// The server's hello check: at least 12 bytes, the two hello words and 16.
bool Framed_HelloValid(const uint8_t* bytes, int32_t n);
// The client's confirm check: exactly 12 bytes, the two confirm words and 12.
bool Framed_ConfirmValid(const uint8_t* bytes, int32_t n);
// The length of the packet or debugger request that starts the bytes (n >= 12), or -1 when they
// do not start one that can be cut.
int64_t Framed_BlockLength(const uint8_t* bytes, int32_t n);

// An owned growable byte store (the pending bytes of a stream).
struct ByteStore {
    uint8_t* data = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    // Room for `size` bytes, keeping the contents; false when that cannot be had. It grows by
    // doubling, but never past `most` (at least `size`): a packet whose length is known gets
    // no more room than it needs.
    bool Reserve(int64_t size, int64_t most = INT32_MAX);
    void Free();
};

using FramedSink = void (*)(void* context, const uint8_t* block, int32_t length);

// Cuts one received message into packets, handing each packet and each block that is not one to
// `sink` in order. The end of a packet that has not fully arrived stays in `pending` and is
// completed by the next message. With `keepHeaderStart` (framed connections) a tail shorter than a
// header that could still begin one waits in `pending` too; without it such a tail is a block.
void Framed_Split(ByteStore* pending, const uint8_t* data, int32_t n, bool keepHeaderStart, FramedSink sink,
                  void* context);
