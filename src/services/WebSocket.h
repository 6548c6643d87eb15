// WebSocket (RFC 6455) for sockets and servers of kind 6: the HTTP upgrade on both sides, the
// frame writer and the frame reader. The framed protocol runs unchanged inside binary frames.
// Everything read here comes from the network: lengths are checked before anything is kept, a
// frame or message beyond kWebSocketMaxMessage ends the connection instead of being collected,
// and an opcode the reader does not know ends it too, since the stream cannot be followed past it.
#pragma once

#include <cstdint>
#include <string>

class kqServer;
class kqSocket;

inline constexpr int64_t kWebSocketMaxMessage = int64_t(64) << 20;
inline constexpr int32_t kWebSocketKeyLength = 24;
inline constexpr int32_t kWebSocketAcceptLength = 28;

enum WebSocketOpcode : int32_t {
    kWsContinuation = 0,
    kWsText = 1,
    kWsBinary = 2,
    kWsClose = 8,
    kWsPing = 9,
    kWsPong = 10,
};

// ReadWebSocketUpgradeReply's answers.
enum WebSocketUpgradeResult : int32_t { kWsUpgradeFailed = 0, kWsUpgraded = 1, kWsUpgradedWithGreeting = 2 };

// Unpredictable bytes from the system (the client's key and its masks must not be guessable).
void WebSocket_RandomBytes(void* out, int32_t n);
// The accept value answering a key: base64 of SHA-1 over the key and the protocol's GUID.
std::string WebSocket_AcceptValue(const char* key, int32_t keyLength);
// The client's upgrade request for the host text and port, with the key given.
std::string WebSocket_UpgradeRequest(const char* host, int32_t port, const char* key);
// The server's upgrade check over one request block: "" and the key when it passes, else the
// reason printed for it.
std::string WebSocket_CheckUpgradeRequest(const uint8_t* block, int32_t length, std::string* key);
// The client's check of a reply's header block (up to and without its empty line): a 101 status
// and an accept value matching the key. "" when it passes, else the reason.
std::string WebSocket_CheckUpgradeReply(const char* header, int32_t length, const char* key);

// Sends the upgrade request with a fresh key (kept on the socket); the send result.
int32_t SendWebSocketUpgrade(kqSocket* socket, const char* host, int32_t port);
int32_t ReadWebSocketUpgradeReply(kqSocket* socket, int32_t timeoutMs, bool framed);
void HandleWebSocketUpgrade(kqServer* server, kqSocket* connection, const uint8_t* block, int32_t length);

// A final binary frame of n data bytes (after the packet header when framed); masked when the
// socket has no owning server. The send result, or -1 when the frame could not be built.
int32_t WriteWebSocketFrame(kqSocket* socket, const void* data, int32_t n, bool framed);
// The next whole message of the bytes between *cursor and *end, advancing the cursor. Frames
// are unmasked in place. When the socket keeps the start of an unfinished frame, the input is
// appended to it and *cursor and *end move to that store. False when no message is complete;
// the start of an unfinished frame is then kept for the next read.
bool ReadWebSocketFrame(kqSocket* socket, uint8_t** cursor, uint8_t** end, const uint8_t** message, int32_t* length);
