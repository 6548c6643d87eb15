/*
 * Carries the library's packets over WebSocket: it makes and checks the HTTP upgrade on both
 * sides, then writes and reads binary frames. A client calls SendWebSocketUpgrade, which leaves
 * its key in the socket, and then ReadWebSocketUpgradeReply, which needs that key to judge the
 * answer; a server answers through HandleWebSocketUpgrade. After the upgrade, outgoing data passes
 * through WriteWebSocketFrame, and input is drained by calling ReadWebSocketFrame until it returns
 * false. Two stores in the socket carry state between reads: m_wsPending holds the bytes of an
 * unfinished frame, m_wsMessage the joined pieces of an unfinished message.
 */
#include "services/WebSocket.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <strings.h>

#include "platform/Checksum.h"
#include "platform/Console.h"
#include "platform/Text.h"
#include "platform/Timing.h"
#include "services/Framed.h"
#include "services/Network.h"
#include "services/Socket.h"
#include "services/SocketServer.h"

namespace {

// The fixed text the WebSocket standard has both sides append to the key before hashing; another
// value would make every peer refuse the upgrade.
constexpr const char kWebSocketGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
constexpr const char kUpgradeReplyHead[] =
    "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ";
// Serves both as the most bytes asked for in one read and as the size past which a reply without a
// header end is given up.
constexpr int32_t kUpgradeReadSize = 65536;
// The longest frame head: 2 bytes, a 64-bit length and a mask key.
constexpr int32_t kFrameHeadMax = 14;

// Data opcodes, continuation included: these carry message bytes, while the control opcodes are
// answered or dropped inside ReadWebSocketFrame.
bool IsFramedOpcode(int32_t opcode) { return opcode <= kWsBinary; }
// The reserved opcodes, between kWsBinary and kWsClose and above kWsPong, fail here and end the
// connection.
bool IsKnownOpcode(int32_t opcode) { return opcode <= kWsBinary || (opcode >= kWsClose && opcode <= kWsPong); }

// Builds one final frame of the opcode in the socket's send buffer and sends it.
int32_t WriteFrame(kqSocket* socket, int32_t opcode, const void* data, int32_t n, bool framed) {
    if (n < 0) return -1;
    // The packet header counts as frame payload, so the length field must include it. The sum is
    // 64-bit because n may be near the int32 limit.
    const int64_t length = int64_t(n) + (framed ? kPacketHeaderSize : 0);
    // A socket without an owner is the client end. The standard requires client frames to be
    // masked and server frames not to be.
    const bool masked = socket->m_owner == nullptr;
    // Room for the longest head is asked for up front, so the length form can be chosen while
    // writing.
    uint8_t* out = socket->SendBuffer(length + kFrameHeadMax);
    if (!out) return -1;
    int32_t at = 0;
    // The top bit marks the frame as final; with opcode 2 the byte is 0x82.
    out[at++] = uint8_t(0x80 | opcode);
    const uint8_t maskBit = masked ? 0x80 : 0;
    if (length <= 125) {
        out[at++] = uint8_t(maskBit | length);
    } else if (length <= 65535) {
        // Lengths from 126 to 65535 take the marker 126 and two bytes, high byte first: 300 is
        // written as 126, 0x01, 0x2C.
        out[at++] = uint8_t(maskBit | 126);
        out[at++] = uint8_t(length >> 8);
        out[at++] = uint8_t(length);
    } else {
        out[at++] = uint8_t(maskBit | 127);
        for (int shift = 56; shift >= 0; shift -= 8) out[at++] = uint8_t(uint64_t(length) >> shift);
    }
    uint8_t key[4] = {};
    if (masked) {
        WebSocket_RandomBytes(key, 4);
        std::memcpy(out + at, key, 4);
        at += 4;
    }
    uint8_t* payload = out + at;
    if (framed) Framed_WritePacketHeader(payload, uint32_t(n));
    if (n > 0) std::memcpy(payload + (framed ? kPacketHeaderSize : 0), data, size_t(n));
    // The mask goes on last, over packet header and data alike, with the index counted from the
    // payload's start as the receiver counts it. The frame head stays unmasked.
    if (masked)
        for (int64_t i = 0; i < length; ++i) payload[i] ^= key[i & 3];
    return socket->Send(out, int32_t(at + length));
}

// Ends the reading of this input and the connection with it.
void BreakConnection(kqSocket* socket, uint8_t** cursor, uint8_t** end) {
    // The socket is only flagged here, since the caller is still working on its input. Both stores
    // are emptied and the cursor is put at the end, so a caller looping over frames stops.
    socket->m_closeAfterRead = true;
    socket->m_wsPending.count = 0;
    socket->m_wsMessage.count = 0;
    *cursor = *end;
}

// Keeps the bytes from `from` to the end as the start of an unfinished frame.
bool KeepPending(kqSocket* socket, uint8_t* from, uint8_t** cursor, uint8_t** end) {
    ByteStore& pending = socket->m_wsPending;
    // Bytes that already lie in the store number no more than its capacity, so the growth below
    // happens only for input from elsewhere and can't move the bytes being kept.
    const int64_t n = *end - from;
    // The bytes may already lie in the store (the input was appended to it): move, never copy
    // from memory a growth could free.
    if (n > pending.capacity && !pending.Reserve(n)) {
        g_DebugConsole->Output("Socket(%d): no memory for a WebSocket frame of %lld bytes, closing.\n",
                               socket->m_index, (long long)n);
        BreakConnection(socket, cursor, end);
        return false;
    }
    std::memmove(pending.data, from, size_t(n));
    pending.count = int32_t(n);
    *cursor = *end;
    // False on success too: it means no message yet, and lets ReadWebSocketFrame return this
    // call's result directly.
    return false;
}

// Adds one fragment to the message being joined. The limit is on the sum of the fragments, so many
// small frames can't pass it either. On false the store's count is unchanged and the caller breaks
// the connection.
bool AppendMessage(kqSocket* socket, const uint8_t* payload, int64_t n) {
    ByteStore& message = socket->m_wsMessage;
    const int64_t total = int64_t(message.count) + n;
    if (total > kWebSocketMaxMessage || !message.Reserve(total)) return false;
    if (n > 0) std::memcpy(message.data + message.count, payload, size_t(n));
    message.count = int32_t(total);
    return true;
}

// Header lines of a block: each ends at CR or LF, CR LF counting as one end.
template <typename Fn>
void ForEachLine(const char* text, int32_t length, Fn&& fn) {
    int32_t at = 0;
    while (at < length) {
        int32_t stop = at;
        while (stop < length && text[stop] != '\r' && text[stop] != '\n') ++stop;
        // The callback ends the walk by returning false. Empty lines are passed too, with length
        // 0, and so is a last line that has no line end.
        if (!fn(text + at, stop - at)) return;
        // For "A\r\nB" the first line stops at 1, the LF moves stop to 2, and the next line starts
        // at 3; without this step an empty line would appear between them.
        if (stop < length && text[stop] == '\r' && stop + 1 < length && text[stop + 1] == '\n') ++stop;
        at = stop + 1;
    }
}

}  // namespace

// Fills all n bytes whatever happens: getrandom may give fewer than asked or be interrupted, and
// the loop then asks for the rest.
void WebSocket_RandomBytes(void* out, int32_t n) {
    auto* bytes = static_cast<uint8_t*>(out);
    int32_t got = 0;
    while (got < n) {
        const ssize_t r = getrandom(bytes + got, size_t(n - got), 0);
        if (r > 0) {
            got += int32_t(r);
        } else if (r < 0 && errno != EINTR) {
            // No system randomness at all: the clock at least keeps successive values apart.
            const int64_t now = TimeMicroseconds();
            // Spreads the clock's eight bytes over the remaining positions, lowest byte first,
            // repeating every eight. It brings got to n, which also ends the outer loop.
            for (; got < n; ++got) bytes[got] = uint8_t(uint64_t(now) >> ((got & 7) * 8));
        }
    }
}

// SHA-1 over the key followed by the fixed text, in Base64. The key is hashed as the text that was
// sent, not decoded first. The 20-byte digest gives 28 characters.
std::string WebSocket_AcceptValue(const char* key, int32_t keyLength) {
    SHA1Context sha;
    SHA1Reset(&sha);
    SHA1Input(&sha, key, size_t(keyLength));
    // The terminating zero is left out of the hash.
    SHA1Input(&sha, kWebSocketGuid, sizeof kWebSocketGuid - 1);
    SHA1Result(&sha);
    uint8_t digest[20];
    SHA1DigestBytes(&sha, digest);
    char text[kWebSocketAcceptLength + 1];
    Base64Encode(digest, sizeof digest, text);
    return text;
}

// The key must be the same text later given to WebSocket_CheckUpgradeReply. The empty line at the
// end closes the header block; without it the server would keep waiting.
std::string WebSocket_UpgradeRequest(const char* host, int32_t port, const char* key) {
    std::string request = "GET / HTTP/1.1\r\nHost: ";
    request += host;
    request += ":" + std::to_string(port) + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: ";
    request += key;
    request += "\r\nSec-WebSocket-Version: 13\r\n\r\n";
    return request;
}

// Returns an empty string when the request is acceptable, otherwise the reason for the log. A
// wrong value stops the walk at once; missing headers are reported after it, the key first. *key
// may have been written even when a reason is returned.
std::string WebSocket_CheckUpgradeRequest(const uint8_t* block, int32_t length, std::string* key) {
    // HandleWebSocketUpgrade compares against this exact text to decide whether to dump the data,
    // so the two must change together.
    if (length < 4 || std::memcmp(block, "GET", 3) != 0) return "first packet isn't a HTTP request";
    bool upgrade = false;
    bool connection = false;
    bool haveKey = false;
    std::string reason;
    ForEachLine(reinterpret_cast<const char*>(block), length, [&](const char* line, int32_t n) {
        const char* colon = static_cast<const char*>(std::memchr(line, ':', size_t(n)));
        // The request line "GET / HTTP/1.1" has no colon and is passed over here.
        if (!colon) return true;
        const std::string name(line, size_t(colon - line));
        // One space after the colon is assumed, as every client writes it.
        const int32_t valueAt = int32_t(colon - line) + 2;
        // For "Upgrade: websocket" the colon is at 7, the value starts at 9 and has 9 characters.
        // A bare "Upgrade:" has n = 8, below 9, and gives an empty value instead of a negative
        // size.
        const std::string value = valueAt <= n ? std::string(line + valueAt, size_t(n - valueAt)) : std::string();
        if (name == "Upgrade") {
            if (value.rfind("websocket", 0) != 0) {
                reason = "'Upgrade' is not 'websocket'";
                return false;
            }
            upgrade = true;
        } else if (name == "Connection") {
            // A search, not a comparison, because the header may hold a list such as "keep-alive,
            // Upgrade".
            if (value.find("Upgrade") == std::string::npos) {
                reason = "'Connection' does not contain 'Upgrade'";
                return false;
            }
            connection = true;
        } else if (name == "Sec-WebSocket-Key") {
            *key = value;
            haveKey = true;
        }
        return true;
    });
    if (!reason.empty()) return reason;
    if (!haveKey) return "'Sec-WebSocket-Key' was not sent";
    if (!connection) return "'Connection' was not sent";
    if (!upgrade) return "'Upgrade' was not sent";
    return {};
}

// Returns an empty string when the reply proves the server saw this key, otherwise the reason. The
// first Sec-WebSocket-Accept line decides; later ones aren't looked at.
std::string WebSocket_CheckUpgradeReply(const char* header, int32_t length, const char* key) {
    if (length < 12 || std::memcmp(header, "HTTP/1.1 101", 12) != 0) return "no 101 reply";
    const std::string expected = WebSocket_AcceptValue(key, int32_t(std::strlen(key)));
    bool matched = false;
    ForEachLine(header, length, [&](const char* line, int32_t n) {
        static constexpr char kName[] = "Sec-WebSocket-Accept:";
        constexpr int32_t kNameLength = sizeof kName - 1;
        // Reply header names are compared as HTTP compares them, without case.
        if (n < kNameLength || strncasecmp(line, kName, kNameLength) != 0) return true;
        int32_t at = kNameLength;
        while (at < n && (line[at] == ' ' || line[at] == '\t')) ++at;
        // Blanks around the value are not part of it and would spoil the exact comparison.
        int32_t stop = n;
        while (stop > at && (line[stop - 1] == ' ' || line[stop - 1] == '\t')) --stop;
        matched = std::string(line + at, size_t(stop - at)) == expected;
        return false;
    });
    return matched ? std::string() : std::string("'Sec-WebSocket-Accept' does not match the key");
}

int32_t SendWebSocketUpgrade(kqSocket* socket, const char* host, int32_t port) {
    uint8_t nonce[16];
    WebSocket_RandomBytes(nonce, sizeof nonce);
    // The 16 random bytes become 24 Base64 characters, kept in the socket until the reply is
    // checked against them.
    Base64Encode(nonce, sizeof nonce, socket->m_wsKey);
    const std::string request = WebSocket_UpgradeRequest(host, port, socket->m_wsKey);
    return socket->Send(request.data(), int32_t(request.size()));
}

int32_t ReadWebSocketUpgradeReply(kqSocket* socket, int32_t timeoutMs, bool framed) {
    const int32_t savedStep = socket->m_handshakeStep;
    socket->m_handshakeStep = kHandshakeWaitUpgrade;
    // The reply may come in pieces: collected until its header block is whole or the time-out.
    std::string reply;
    const int64_t start = TimeMicroseconds();
    for (;;) {
        // One read is tried before the clock is looked at, so a time-out of 0 still takes a reply
        // that has already arrived, and does so without the time-out message.
        const int32_t got = socket->ReadAvailable(kUpgradeReadSize);
        if (got > 0) {
            reply.append(reinterpret_cast<const char*>(socket->m_receive), size_t(got));
            if (reply.find("\r\n\r\n") != std::string::npos || reply.size() > size_t(kUpgradeReadSize)) break;
        } else {
            Network_PollServers();
        }
        const int64_t elapsed = (TimeMicroseconds() - start) / 1000;
        if (elapsed >= timeoutMs) {
            if (timeoutMs > 0 && reply.empty())
                g_DebugConsole->Output("Socket(%d): Synchronous read timed out.\n", socket->m_index);
            break;
        }
        // Waits in slices of 10 ms, so the time-out and the servers are looked at again between
        // them; a failed wait ends the collecting.
        if (got <= 0 && SocketWait(socket->m_handle, false, 10) < 0) break;
    }
    // Once the reply is read the upgrade step is over: what follows it is frames.
    socket->m_handshakeStep = savedStep == kHandshakeWaitUpgrade ? kHandshakeNotStarted : savedStep;
    // Without a header end the whole reply is still checked, to log the more exact reason, but the
    // upgrade is refused in either case.
    const size_t headerEnd = reply.find("\r\n\r\n");
    const std::string reason =
        reply.size() < 12 ? std::string("no 101 reply")
                          : WebSocket_CheckUpgradeReply(reply.data(),
                                                        int32_t(headerEnd == std::string::npos ? reply.size() : headerEnd),
                                                        socket->m_wsKey);
    if (reason.size() || headerEnd == std::string::npos) {
        g_DebugConsole->Output("Socket(%d): WebSocket upgrade refused (%s).\n", socket->m_index,
                               reason.size() ? reason.c_str() : "the reply did not end");
        socket->Close();
        return kWsUpgradeFailed;
    }
    const size_t bodyAt = headerEnd + 4;
    if (bodyAt >= reply.size()) return kWsUpgraded;
    // Frames that came with the reply.
    uint8_t* cursor = reinterpret_cast<uint8_t*>(reply.data() + bodyAt);
    uint8_t* end = reinterpret_cast<uint8_t*>(reply.data() + reply.size());
    const uint8_t* message = nullptr;
    int32_t length = 0;
    // A framed connection expects the server's greeting as its first message, and the result tells
    // the caller whether it has already been taken. A raw connection delivers every whole message
    // as data.
    if (framed) {
        if (ReadWebSocketFrame(socket, &cursor, &end, &message, &length) &&
            socket->ProcessTRXHandshakeData1(0, message, length))
            return kWsUpgradedWithGreeting;
        return kWsUpgraded;
    }
    while (ReadWebSocketFrame(socket, &cursor, &end, &message, &length)) socket->DeliverData(length, message);
    return kWsUpgraded;
}

// Server side of the upgrade. On success a raw server reports the connection at once, while a
// framed one sends its greeting and waits for the client's hello, so no connect event is posted
// here.
void HandleWebSocketUpgrade(kqServer* server, kqSocket* connection, const uint8_t* block, int32_t length) {
    std::string key;
    const std::string reason = WebSocket_CheckUpgradeRequest(block, length, &key);
    if (!reason.empty()) {
        if (reason == "first packet isn't a HTTP request") {
            g_DebugConsole->Output("Request data:");
            for (int32_t i = 0; i < length; ++i) {
                // Bytes 32 to 127 are shown as characters, the others as two hex digits.
                if (block[i] > 31 && block[i] < 128) g_DebugConsole->Output(" %c", block[i]);
                else g_DebugConsole->Output(" %02x", block[i]);
            }
            g_DebugConsole->Output("\n");
        }
        g_DebugConsole->Output("Socket(%d): WS handshake failed (%s).\n", connection->m_index, reason.c_str());
        // Freed by the server once this read is over (no event).
        connection->m_dropAfterRead = true;
        return;
    }
    const std::string reply =
        kUpgradeReplyHead + WebSocket_AcceptValue(key.data(), int32_t(key.size())) + "\r\n\r\n";
    // Must go out before the greeting below: the client reads frames only after the header block.
    connection->Send(reply.data(), int32_t(reply.size()));
    g_DebugConsole->Output("Socket(%d): WebSocket handshake completed, switching to WS protocol.\n",
                           connection->m_index);
    if (server->m_raw) {
        connection->m_state = kSocketStateConnected;
        Network_PostConnectEvent(kNetworkEventConnect, server->m_index, connection->m_index, connection->m_port,
                                 connection->m_otherPort, connection->m_address);
        return;
    }
    connection->m_framed = true;
    connection->m_state = kSocketStateWaitHello;
    // The greeting goes without a packet header, hence false although the connection is now
    // framed.
    WriteWebSocketFrame(connection, kFramedGreeting, kFramedGreetingSize, false);
}

int32_t WriteWebSocketFrame(kqSocket* socket, const void* data, int32_t n, bool framed) {
    // The dump shows the caller's bytes, before the packet header and mask are added.
    if (g_network_debug && n > 0) {
        g_DebugConsole->Output("WRI : ");
        HexDump(static_cast<const uint8_t*>(data), n);
    }
    return WriteFrame(socket, kWsBinary, data, n, framed);
}

// Returns true with one whole message and the cursor behind it, or false when the input holds no
// further one. The message points into the input or one of the socket's stores, so it must be used
// before the next call. Cursor and end may be moved into m_wsPending, so the caller must go on
// with the changed values.
bool ReadWebSocketFrame(kqSocket* socket, uint8_t** cursor, uint8_t** end, const uint8_t** message, int32_t* length) {
    *message = nullptr;
    *length = 0;
    // Other sockets have no frames: the whole input is one message.
    if (!socket->SpeaksWebSocket()) {
        if (*cursor >= *end) return false;
        *message = *cursor;
        *length = int32_t(*end - *cursor);
        *cursor = *end;
        return true;
    }
    ByteStore& pending = socket->m_wsPending;
    if (pending.count > 0) {
        const int64_t n = *end - *cursor;
        // Growing may move the store, so cursor and end are set only afterwards.
        if (!pending.Reserve(int64_t(pending.count) + n)) {
            BreakConnection(socket, cursor, end);
            return false;
        }
        if (n > 0) std::memcpy(pending.data + pending.count, *cursor, size_t(n));
        *cursor = pending.data;
        *end = pending.data + pending.count + n;
        // The bytes stay in place and now belong to the cursor. Were the count kept, the next call
        // would append the store to itself.
        pending.count = 0;
    }
    uint8_t* at = *cursor;
    while (at < *end) {
        const int64_t left = *end - at;
        const int32_t opcode = at[0] & 0x0F;
        const bool final = (at[0] & 0x80) != 0;
        // Checked before the length bytes are needed, so a bad first byte ends the connection
        // without waiting for more.
        if (!IsKnownOpcode(opcode)) {
            g_DebugConsole->Output("Socket(%d): Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n",
                                   socket->m_index, opcode, unsigned(at[0]), int32_t(left));
            BreakConnection(socket, cursor, end);
            return false;
        }
        if (left < 2) return KeepPending(socket, at, cursor, end);
        const bool masked = (at[1] & 0x80) != 0;
        uint64_t payloadLength = at[1] & 0x7F;
        int64_t head = 2;
        if (payloadLength == 126) {
            if (left < 4) return KeepPending(socket, at, cursor, end);
            payloadLength = (uint64_t(at[2]) << 8) | at[3];
            head = 4;
        } else if (payloadLength == 127) {
            if (left < 10) return KeepPending(socket, at, cursor, end);
            payloadLength = 0;
            for (int i = 2; i < 10; ++i) payloadLength = (payloadLength << 8) | at[i];
            head = 10;
        }
        // Tested before the frame is complete, so an oversized one is never collected, and before
        // the sum below, which a 64-bit length could overflow.
        if (payloadLength > uint64_t(kWebSocketMaxMessage)) {
            g_DebugConsole->Output("Socket(%d): WebSocket frame of %llu bytes is too long, closing the connection.\n",
                                   socket->m_index, (unsigned long long)payloadLength);
            BreakConnection(socket, cursor, end);
            return false;
        }
        // The mask key follows the length. A masked frame of 300 bytes has a head of 4 + 4 = 8 and
        // takes 308 bytes in all.
        if (masked) head += 4;
        const int64_t frameLength = head + int64_t(payloadLength);
        // Must come before the unmasking, which changes the input in place: a kept frame is parsed
        // again from its head and would be unmasked twice.
        if (left < frameLength) return KeepPending(socket, at, cursor, end);
        uint8_t* payload = at + head;
        const int64_t n = int64_t(payloadLength);
        if (masked) {
            const uint8_t* key = payload - 4;
            for (int64_t i = 0; i < n; ++i) payload[i] ^= key[i & 3];
        }
        // Steps over the frame now, so each continue below goes on with the next one.
        at += frameLength;
        if (IsFramedOpcode(opcode)) {
            // A message in a single frame is handed out where it lies, without a copy.
            if (final && opcode != kWsContinuation) {
                *cursor = at;
                *message = payload;
                *length = int32_t(n);
                return true;
            }
            // A new text or binary frame starts a message afresh; whatever was left of an
            // unfinished one is dropped.
            if (opcode != kWsContinuation) socket->m_wsMessage.count = 0;
            if (!AppendMessage(socket, payload, n)) {
                g_DebugConsole->Output(
                    "Socket(%d): WebSocket message of more than %lld bytes is too long, closing the connection.\n",
                    socket->m_index, (long long)kWebSocketMaxMessage);
                BreakConnection(socket, cursor, end);
                return false;
            }
            if (!final) continue;
            *cursor = at;
            *message = socket->m_wsMessage.data;
            *length = socket->m_wsMessage.count;
            // Only the count is reset, so the bytes just handed out stay readable until the next
            // fragment is stored.
            socket->m_wsMessage.count = 0;
            return true;
        }
        if (opcode == kWsPing) {
            // The pong returns the ping's payload, as the standard asks. Control frames may arrive
            // between fragments, so m_wsMessage is left alone.
            WriteFrame(socket, kWsPong, payload, int32_t(n), false);
            continue;
        }
        if (opcode == kWsPong) continue;
        // Close: the rest of this input is dropped; the connection ends when the peer closes it.
        if (n >= 2)
            g_DebugConsole->Output("Socket(%d): Connection closed, error code %d.\n", socket->m_index,
                                   (int(payload[0]) << 8) | payload[1]);
        else
            g_DebugConsole->Output("Socket(%d): Connection closed, no error.\n", socket->m_index);
        *cursor = *end;
        return false;
    }
    *cursor = at;
    // The input ended exactly at a frame's end, so nothing needs keeping; fragments already joined
    // wait in m_wsMessage for the next read.
    return false;
}
