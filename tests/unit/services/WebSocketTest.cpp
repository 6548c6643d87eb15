// WebSocket: the upgrade texts and checks, frames as written and as read (over a socket pair, so
// pongs can be seen), and both ends against python's websockets library.
#include <sys/socket.h>

#include "NetworkFixture.h"
#include "services/WebSocket.h"

namespace {

// The sample key of RFC 6455, whose accept value is known. It is base64 of 16 bytes, hence the
// length 24 passed below. Both the server's answer and the client's check of a reply are tested
// with it.
constexpr const char kSampleKey[] = "dGhlIHNhbXBsZSBub25jZQ==";

// Builds the expected or incoming frame without the code under test, so an error there can't hide
// on both sides. `first` is the whole first byte: 0x80 marks the last frame of a message and the
// low four bits are the opcode, so 0x82 is a complete binary message and 0x02 the start of one.
std::string Frame(uint8_t first, const std::string& payload, bool masked = true) {
    std::string out(1, char(first));
    const uint8_t maskBit = masked ? 0x80 : 0;
    const size_t n = payload.size();
    if (n <= 125) {
        out += char(maskBit | n);
    } else if (n <= 65535) {
        out += char(maskBit | 126);
        out += char(n >> 8);
        out += char(n & 0xFF);
    } else {
        // The marker 127 is followed by eight length bytes, highest first: 65536 gives 00 00 00 00
        // 00 01 00 00.
        out += char(maskBit | 127);
        for (int shift = 56; shift >= 0; shift -= 8) out += char((uint64_t(n) >> shift) & 0xFF);
    }
    if (!masked) return out + payload;
    const char key[4] = {0x12, 0x34, 0x56, 0x78};
    out.append(key, 4);
    // XOR with the four key bytes in turn; the same step undoes it, so a reader gets the payload
    // back. 'a' (0x61) at index 0 becomes 0x73.
    for (size_t i = 0; i < n; ++i) out += char(payload[i] ^ key[i & 3]);
    return out;
}

// Puts a WebSocket kqSocket on one end of a socket pair and leaves the other end to the test.
// Read() feeds bytes straight to the frame reader, while Peer() collects what the socket wrote,
// such as pongs. Without AsServer() the socket has no owner and acts as a client. Tests with real
// connections ignore the pair and use the socket table.
class WebSocketTest : public NetworkTest {
protected:
    void SetUp() override {
        NetworkTest::SetUp();
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        socket = std::make_unique<kqSocket>(pair[0], kSocketWebSocket, true);
        // The index appears in console messages, which is why the tests expect "Socket(7): ...".
        socket->m_index = 7;
    }
    void TearDown() override {
        // Must go before the base TearDown; left to the fixture's destructor, the socket would
        // outlive what the base class takes down.
        socket.reset();
        ::close(pair[1]);
        NetworkTest::TearDown();
    }
    // A connection of a server: it writes unmasked frames.
    void AsServer() { socket->m_owner = &owner; }
    // Every message the bytes give, fed in pieces of `piece` bytes.
    std::vector<std::string> Read(std::string bytes, size_t piece) {
        std::vector<std::string> messages;
        for (size_t at = 0; at < bytes.size(); at += piece) {
            std::string part = bytes.substr(at, piece);
            uint8_t* cursor = reinterpret_cast<uint8_t*>(part.data());
            uint8_t* end = cursor + part.size();
            const uint8_t* message = nullptr;
            int32_t length = 0;
            // One call gives at most one message and moves the cursor, so it is repeated until the
            // piece yields no more. Each message is copied at once, before the next call can reuse
            // its memory.
            while (ReadWebSocketFrame(socket.get(), &cursor, &end, &message, &length))
                messages.emplace_back(reinterpret_cast<const char*>(message), size_t(length));
        }
        return messages;
    }
    // Returns at least `want` bytes, or fewer when nothing comes for two seconds or the stream
    // ends. It doesn't cut off extra bytes that arrived with the rest, so comparing with an exact
    // frame also catches surplus output.
    std::string Peer(size_t want) {
        std::string got;
        // Larger than the biggest frame written to the pair, 65536 + 10 bytes.
        char buf[70000];
        while (got.size() < want) {
            pollfd p{pair[1], POLLIN, 0};
            if (::poll(&p, 1, 2000) != 1) break;
            const ssize_t n = ::recv(pair[1], buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, size_t(n));
        }
        return got;
    }

    int pair[2] = {-1, -1};
    // Declared before the socket, so it is destroyed after the socket that may point at it.
    kqServer owner{true};
    std::unique_ptr<kqSocket> socket;
};

TEST_F(WebSocketTest, TheUpgradeTextsAreExact) {
    EXPECT_EQ(WebSocket_AcceptValue(kSampleKey, 24), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    EXPECT_EQ(WebSocket_UpgradeRequest("10.1.2.3", 80, kSampleKey),
              "GET / HTTP/1.1\r\nHost: 10.1.2.3:80\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
}

TEST_F(WebSocketTest, UpgradeRequestsAreCheckedLineByLine) {
    struct Case {
        const char* request;
        const char* reason;
    };
    // The expected reasons fix the order of the checks. A wrong value is reported before a missing
    // header: "Upgrade: h2c" wins although Connection is absent too. With several headers missing,
    // the key is named first. Header names are case-sensitive here, so the lower-case request
    // counts as having sent none, while bare \n line ends are accepted.
    const Case cases[] = {
        {"GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: keep-alive, Upgrade\r\nSec-WebSocket-Key: abc\r\n\r\n", ""},
        {"GET / HTTP/1.1\r\nupgrade: websocket\r\nconnection: Upgrade\r\nsec-websocket-key: abc\r\n\r\n",
         "'Sec-WebSocket-Key' was not sent"},
        {"GET / HTTP/1.1\nSec-WebSocket-Key: abc\nUpgrade: websocket\n\n", "'Connection' was not sent"},
        {"GET / HTTP/1.1\r\nSec-WebSocket-Key: abc\r\nConnection: Upgrade\r\n\r\n", "'Upgrade' was not sent"},
        {"GET / HTTP/1.1\r\nUpgrade: h2c\r\nSec-WebSocket-Key: abc\r\n\r\n", "'Upgrade' is not 'websocket'"},
        {"GET / HTTP/1.1\r\nConnection: close\r\n\r\n", "'Connection' does not contain 'Upgrade'"},
        {"POST / HTTP/1.1\r\n\r\n", "first packet isn't a HTTP request"},
        {"GE", "first packet isn't a HTTP request"},
    };
    for (const Case& c : cases) {
        std::string key;
        EXPECT_EQ(WebSocket_CheckUpgradeRequest(reinterpret_cast<const uint8_t*>(c.request),
                                                int32_t(std::strlen(c.request)), &key),
                  c.reason)
            << c.request;
        if (!*c.reason) {
            EXPECT_EQ(key, "abc");
        }
    }
}

// Unlike the request check, this one takes lower-case header names. It also skips the extra space
// before the value and doesn't need the blank line that ends the headers. The same reply must fail
// for another key, since the accept value is derived from the key. Only the presence of a reason
// is tested, not its text.
TEST_F(WebSocketTest, TheClientAcceptsOnlyTheReplyToItsOwnKey) {
    const std::string good = "HTTP/1.1 101 Switching Protocols\r\nupgrade: websocket\r\nsec-websocket-accept:  "
                             "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n";
    EXPECT_EQ(WebSocket_CheckUpgradeReply(good.data(), int32_t(good.size()), kSampleKey), "");
    EXPECT_NE(WebSocket_CheckUpgradeReply(good.data(), int32_t(good.size()), "AAAAAAAAAAAAAAAAAAAAAA=="), "");
    const std::string refused = "HTTP/1.1 400 Bad Request\r\n";
    EXPECT_NE(WebSocket_CheckUpgradeReply(refused.data(), int32_t(refused.size()), kSampleKey), "");
}

TEST_F(WebSocketTest, FramesUseTheShortestLengthAndOnlyClientsMask) {
    AsServer();
    // One size for each length form: 125 fits the second byte (127 bytes in all), 126 needs two
    // more (130), and 65536 needs eight more (65546). The return value counts the header as well
    // as the data.
    for (size_t n : {size_t(125), size_t(126), size_t(65536)}) {
        const std::string data(n, 'x');
        ASSERT_EQ(WriteWebSocketFrame(socket.get(), data.data(), int32_t(n), false), int32_t(Frame(0x82, data, false).size()));
        EXPECT_EQ(Peer(Frame(0x82, data, false).size()), Frame(0x82, data, false)) << n;
    }
    socket->m_owner = nullptr;
    ASSERT_GT(WriteWebSocketFrame(socket.get(), "abc", 3, true), 0);
    // Two header bytes, four of mask and 15 of payload: Packet() puts 12 bytes in front of "abc".
    std::string frame = Peer(2 + 4 + 15);
    ASSERT_EQ(frame.size(), 21u);
    EXPECT_EQ(uint8_t(frame[0]), 0x82);
    EXPECT_EQ(uint8_t(frame[1]), 0x80 | 15);
    std::string payload;
    // The writer picks the mask, so it is taken from bytes 2 to 5 of the frame instead of being
    // assumed.
    for (size_t i = 0; i < 15; ++i) payload += char(frame[6 + i] ^ frame[2 + (i & 3)]);
    EXPECT_EQ(payload, Packet("abc"));
}

TEST_F(WebSocketTest, MessagesAreCollectedAcrossFramesAndPiecesAndPingsAreAnswered) {
    AsServer();
    // A binary message in three parts (0x02, 0x00, 0x80) with a ping and a pong between them.
    // Control frames may come there and must not disturb the collected "ab" and "cd". The 300
    // bytes at the end need the two-byte length.
    const std::string stream = Frame(0x81, "whole") + Frame(0x02, "ab") + Frame(0x89, "pp") + Frame(0x00, "cd") +
                               Frame(0x8A, "ignored") + Frame(0x80, "ef") + Frame(0x82, std::string(300, 'z'));
    // One socket serves all three passes, so anything left over from one would spoil the next.
    // Pieces of one byte split every header, length and mask; pieces of five cut at changing
    // places.
    for (size_t piece : {stream.size(), size_t(1), size_t(5)}) {
        EXPECT_EQ(Read(stream, piece), (std::vector<std::string>{"whole", "abcdef", std::string(300, 'z')})) << piece;
        // The pong returns the ping's payload in 2 + 2 bytes, unmasked because the socket belongs
        // to a server. The pong that came in gets no answer.
        EXPECT_EQ(Peer(4), Frame(0x8A, "pp", false)) << piece;
        EXPECT_FALSE(socket->m_closeAfterRead);
    }
}

TEST_F(WebSocketTest, ASynchronousReadTakesOneMessageAndKeepsWhatFollows) {
    const std::string first = Frame(0x82, "first", false);
    const std::string rest = first.substr(3) + Frame(0x82, "later", false);
    // Three bytes are the two-byte header and the "f" of "first". A read without waiting must
    // return 0 and keep them.
    ASSERT_EQ(::send(pair[1], first.data(), 3, 0), 3);
    const uint8_t* got = nullptr;
    EXPECT_EQ(socket->ReadSync(0, 5, &got), 0);
    ASSERT_EQ(::send(pair[1], rest.data(), rest.size(), 0), ssize_t(rest.size()));
    ASSERT_EQ(socket->ReadSync(1000, 5, &got), 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(got), 5), "first");
    // "later" was sent together with the end of "first", so the previous read may already have
    // taken it off the socket; it must still be there for this one.
    ASSERT_EQ(socket->ReadSync(1000, 5, &got), 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(got), 5), "later");
}

TEST_F(WebSocketTest, ABrokenStreamEndsTheConnectionAfterWhatCameBeforeIt) {
    struct Case {
        const char* name;
        std::string bad;
        const char* printed;
    };
    // The length 17 in the first message is what was left unread: 7 bytes of the bad frame and 10
    // of "lost". The other two strings are built with an explicit size because a header can hold
    // zero bytes, which would end a C string. 0x04000001 is 67108865, one byte over 64 MB.
    const Case cases[] = {
        {"unknown opcode", "\x83\x81\x01\x02\x03\x04x", "Socket(7): Unknown WebSocket opcode 3 (header is 0x83, length is 17)\n"},
        {"64-bit length beyond memory", std::string("\x82\xff\xff\xff\xff\xff\xff\xff\xff\xff", 10),
         "Socket(7): WebSocket frame of 18446744073709551615 bytes is too long, closing the connection.\n"},
        {"frame over 64 MB", std::string("\x82\x7f\x00\x00\x00\x00\x04\x00\x00\x01", 10),
         "Socket(7): WebSocket frame of 67108865 bytes is too long, closing the connection.\n"},
    };
    for (const Case& c : cases) {
        // The socket and console are shared by the cases, so the results of the previous one are
        // cleared first.
        socket->m_closeAfterRead = false;
        console.text.clear();
        const std::string stream = Frame(0x82, "one") + Frame(0x82, "two") + c.bad + Frame(0x82, "lost");
        EXPECT_EQ(Read(stream, stream.size()), (std::vector<std::string>{"one", "two"})) << c.name;
        EXPECT_EQ(console.text, c.printed) << c.name;
        EXPECT_TRUE(socket->m_closeAfterRead) << c.name;
        // Nothing may be held back for a later read, or the next case would start in the middle of
        // the broken stream.
        EXPECT_EQ(socket->m_wsPending.count, 0) << c.name;
    }
}

TEST_F(WebSocketTest, ACloseFramePrintsItsCodeAndDropsTheRest) {
    // A close frame carries its code highest byte first: 03 E8 is 1000. All 22 bytes arrive in one
    // piece, so "b" is already there when the close is read and is still dropped.
    EXPECT_EQ(Read(Frame(0x82, "a") + Frame(0x88, "\x03\xe8") + Frame(0x82, "b"), 100),
              std::vector<std::string>{"a"});
    EXPECT_EQ(Read(Frame(0x88, ""), 100), std::vector<std::string>{});
    EXPECT_EQ(console.text, "Socket(7): Connection closed, error code 1000.\nSocket(7): Connection closed, no error.\n");
    EXPECT_FALSE(socket->m_closeAfterRead);
}

TEST_F(WebSocketTest, ARawServerUpgradesAPlainClientAndRefusesLowerCaseHeaders) {
    // Port 0 lets the system choose a free port, which ServerPort() then finds. The last argument
    // selects raw messages, without the packet header that the framed tests expect.
    const int server = Network_CreateServer(kSocketWebSocket, 0, 4, true);
    ASSERT_GE(server, 0);
    PlainSocket client;
    ASSERT_TRUE(client.Connect(ServerPort(server)));
    ASSERT_TRUE(client.Write("GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n"));
    const std::vector<NetEvent> got = PumpEvents(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Int("type"), 1);
    EXPECT_EQ(got[0].Int("id"), server);
    EXPECT_EQ(got[0].texts.at("ip"), "127.0.0.1");
    EXPECT_EQ(client.ReadSome(5000), "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: "
                                     "Upgrade\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");

    PlainSocket notHttp;
    ASSERT_TRUE(notHttp.Connect(ServerPort(server)));
    ASSERT_TRUE(notHttp.Write(std::string("\x01hi!", 4)));
    PumpUntil([&] { return console.Has("first packet"); });
    EXPECT_TRUE(console.Has("Request data: 01 h i !\n"));

    PlainSocket lower;
    ASSERT_TRUE(lower.Connect(ServerPort(server)));
    ASSERT_TRUE(lower.Write("GET / HTTP/1.1\r\nupgrade: websocket\r\nconnection: Upgrade\r\n"
                            "sec-websocket-key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n"));
    bool closed = false;
    // The client is read without waiting inside the condition, because the server runs in this
    // same thread and must keep being pumped to close the connection.
    PumpUntil([&] {
        lower.ReadSome(0, &closed);
        return closed;
    });
    EXPECT_TRUE(closed);
    EXPECT_TRUE(console.Has("WS handshake failed ('Sec-WebSocket-Key' was not sent).\n"));
    // Neither refused client may appear as a connection; the one good connection was already taken
    // by PumpEvents above.
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(WebSocketTest, APythonClientIsServedByARawServer) {
    const int server = Network_CreateServer(kSocketWebSocket, 0, 4, true);
    ASSERT_GE(server, 0);
    PeerProcess peer("ws_peer.py", "client", std::to_string(ServerPort(server)));
    ASSERT_EQ(peer.Port(), ServerPort(server));
    // One connect event (type 1) and four data events (type 3). The connect event has the server
    // as its id and the new connection as "socket"; data events have the connection as id.
    std::vector<NetEvent> got = PumpEvents(5);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].Int("type"), 1);
    const int connection = got[0].Int("socket");
    std::vector<std::string> payloads;
    for (size_t i = 1; i < got.size(); ++i) {
        EXPECT_EQ(got[i].Int("type"), 3);
        EXPECT_EQ(got[i].Int("id"), connection);
        payloads.push_back(got[i].payload);
    }
    EXPECT_EQ(payloads, (std::vector<std::string>{"whole", "abcdef", "before", "after"}));
    EXPECT_EQ(peer.Line(10000, true), "pong");
    // The three length forms again, this time decoded by the python library.
    for (int n : {125, 126, 65536}) {
        const std::string data(size_t(n), 'q');
        WriteWebSocketFrame(g_SocketTable[connection].socket, data.data(), n, false);
        EXPECT_EQ(peer.Line(10000, true), "recv " + std::to_string(n));
    }
    got = PumpEvents(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Int("type"), 2);
    EXPECT_EQ(got[0].Int("socket"), connection);
    EXPECT_TRUE(console.Has("Socket(" + std::to_string(connection) + "): Connection closed, error code 1000.\n"));
    EXPECT_EQ(peer.Line(10000, true), "closed");
}

TEST_F(WebSocketTest, OurClientSpeaksTheFramedProtocolToAWebSocketsServer) {
    // A synchronous connect is finished when ConnectWrap returns. An asynchronous one only ends
    // with a type 4 event, which has to be pumped before anything is written.
    for (bool async : {false, true}) {
        PeerProcess peer("ws_peer.py", "framed-server");
        const int port = peer.Port();
        ASSERT_GT(port, 0);
        g_network_async_connect = async;
        const int index = Network_CreateSocket(kSocketWebSocket);
        ASSERT_GE(index, 0);
        kqSocket* client = g_SocketTable[index].socket;
        ASSERT_EQ(ConnectWrap(client, "127.0.0.1", port, true), 0) << async << console.text;
        if (async) {
            const std::vector<NetEvent> got = PumpEvents(1);
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].Int("type"), 4);
            EXPECT_EQ(got[0].Int("succeeded"), 1) << console.text;
        }
        EXPECT_EQ(peer.Line(), "hello ok");
        ASSERT_GT(WriteWebSocketFrame(client, "ping!", 5, true), 0);
        EXPECT_EQ(peer.Line(), "packet " + [] {
            std::string hex;
            char b[3];
            // The char must be unsigned: a negative one would be widened and print as ffffffxx,
            // cut off by the three-byte buffer.
            for (unsigned char c : Packet("ping!")) {
                std::snprintf(b, sizeof b, "%02x", c);
                hex += b;
            }
            return hex;
        }()) << async;
        FreeSocket(index);
        EXPECT_EQ(peer.Line(), "closed");
    }
}

TEST_F(WebSocketTest, OurRawClientGetsAnEchoFromAWebSocketsServer) {
    PeerProcess peer("ws_peer.py", "echo-server");
    const int port = peer.Port();
    ASSERT_GT(port, 0);
    const int index = Network_CreateSocket(kSocketWebSocket);
    ASSERT_GE(index, 0);
    kqSocket* client = g_SocketTable[index].socket;
    ASSERT_EQ(ConnectWrap(client, "127.0.0.1", port, false), 0) << console.text;
    // Above 65535, so the echo uses the eight-byte length, yet it must still arrive as a single
    // event.
    const std::string big(70000, 'b');
    for (const std::string& data : {std::string("abc"), big}) {
        ASSERT_GT(WriteWebSocketFrame(client, data.data(), int32_t(data.size()), false), 0);
        const std::vector<NetEvent> got = PumpEvents(1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].Int("id"), index);
        EXPECT_EQ(got[0].payload, data);
    }
    FreeSocket(index);
    EXPECT_EQ(peer.Line(), "closed");
}

// Both ends are this program's own, so each direction is seen as an event here: "up" under the
// server's connection, "down" under the client's index. The payloads come back without the packet
// header that the framed mode adds.
TEST_F(WebSocketTest, OurFramedClientAndServerTalkThroughFramesBothWays) {
    const int server = Network_CreateServer(kSocketWebSocket, 0, 4, false);
    ASSERT_GE(server, 0);
    const int index = Network_CreateSocket(kSocketWebSocket);
    ASSERT_GE(index, 0);
    kqSocket* client = g_SocketTable[index].socket;
    // The synchronous waits serve this program's server between their reads.
    ASSERT_EQ(ConnectWrap(client, "127.0.0.1", ServerPort(server), true), 0) << console.text;
    std::vector<NetEvent> got = PumpEvents(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Int("type"), 1);
    const int connection = got[0].Int("socket");
    ASSERT_GT(WriteWebSocketFrame(client, "up", 2, true), 0);
    got = PumpEvents(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Int("id"), connection);
    EXPECT_EQ(got[0].payload, "up");
    ASSERT_GT(WriteWebSocketFrame(g_SocketTable[connection].socket, "down", 4, true), 0);
    got = PumpEvents(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Int("id"), index);
    EXPECT_EQ(got[0].payload, "down");
}

}  // namespace
