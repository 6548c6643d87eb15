// The socket layer and the client side: errors and their texts, resolving, the framed handshake
// against a python peer (blocking and not), packets as they leave, datagrams as they arrive.
#include <cerrno>

#include "NetworkFixture.h"

namespace {

using SocketClientTest = NetworkTest;

// One system error, the Winsock code it must become, and the exact text printed for that code.
struct ErrorCase {
    int error;
    int32_t code;
    const char* text;
};

// The texts are compared whole, down to the newline, so a change of wording in the socket layer
// has to be made here too.
const ErrorCase kErrorCases[] = {
    {EINTR, 10004, "Error (WSAEINTR): interrupted system call\n"},
    {EBADF, 10009, "Error (WSAEBADF): bad file number\n"},
    {EACCES, 10013, "Error (WSAEACCES): permission denied\n"},
    {EFAULT, 10014, "Error (WSAEFAULT): bad address\n"},
    {EINVAL, 10022, "Error (WSAEINVAL): invalid argument\n"},
    {EMFILE, 10024, "Error (WSAEMFILE): too many open files\n"},
    {EAGAIN, 10035, "Error (WSAEWOULDBLOCK): operation would block\n"},
    {EINPROGRESS, 10036, "Error (WSAEINPROGRESS): operation now in progress\n"},
    {EALREADY, 10037, "Error (WSAEALREADY): operation already in progress\n"},
    {ENOTSOCK, 10038, "Error (WSAENOTSOCK): socket operation on non-socket\n"},
    {EDESTADDRREQ, 10039, "Error (WSAEDESTADDRREQ): destination address required\n"},
    {EPROTOTYPE, 10041, "Error (WSAEPROTOTYPE): protocol wrong type for socket\n"},
    {EPROTONOSUPPORT, 10043, "Error (WSAEPROTONOSUPPORT): protocol not suppported\n"},
    {EOPNOTSUPP, 10045, "Error (WSAEOPNOTSUPP): operation not supported on socket\n"},
    {ETIMEDOUT, 10060, "Error (WSAETIMEDOUT): Connection timed out.\n"},
    {ECONNREFUSED, 10061, "Error (WSAECONNREFUSED): Connection refused.\n"},
    {EADDRINUSE, 10048, ""},  // a code without a text prints nothing
};

TEST_F(SocketClientTest, SystemErrorsPrintTheirWinsockTexts) {
    for (const ErrorCase& c : kErrorCases) {
        // The console adds up what is printed; without this a case would also see the texts of
        // those before it.
        console.text.clear();
        SocketSetLastError(SocketErrorFromErrno(c.error));
        EXPECT_EQ(SocketLastError(), c.code) << c.error;
        ReportSocketError();
        EXPECT_EQ(console.text, c.text) << c.error;
    }
    // This code is set directly, without an errno behind it, to reach a text the table above does
    // not.
    SocketSetLastError(10108);
    console.text.clear();
    ReportSocketError();
    EXPECT_EQ(console.text, "Error (WSASERVICE_NOT_FOUND): (Winsock2)\n");
}

int s_resolverCalls = 0;
// Knows one name and counts each question, answered or not. The address is in host order with the
// first number in the top byte: 0x7F000001 is 127.0.0.1.
bool TestResolver(const char* name, uint32_t* ip) {
    ++s_resolverCalls;
    if (std::strcmp(name, "peer.test") != 0) return false;
    *ip = 0x7F000001u;
    return true;
}

TEST_F(SocketClientTest, ResolvingAsksTheResolverOnlyForNames) {
    s_resolverCalls = 0;
    // TearDown takes the hook out again, so other tests do not ask it.
    Socket_SetResolverHook(TestResolver);
    EXPECT_EQ(ResolveAddressText("localhost"), "127.0.0.1");
    EXPECT_EQ(ResolveAddressText("10.1.2.3"), "10.1.2.3");
    // This address has all bits set, the same value inet_addr returns for an error, so a check for
    // that value alone would take it for a failure.
    EXPECT_EQ(ResolveAddressText("255.255.255.255"), "255.255.255.255");
    EXPECT_EQ(s_resolverCalls, 0);
    EXPECT_EQ(ResolveAddressText("peer.test"), "127.0.0.1");
    EXPECT_EQ(ResolveAddressText("nowhere.test"), "");
    // One question for each of the two names. The failed one is not asked a second time.
    EXPECT_EQ(s_resolverCalls, 2);
    kqSocket udp(kSocketUdp);
    ASSERT_TRUE(udp.MakeHandle());
    // An unknown name fails the send itself, before there is any address to send to. The socket
    // here is a plain object, not a table entry.
    EXPECT_EQ(udp.SendToAddress("nowhere.test", 9, "x", 1), -1);
}

TEST_F(SocketClientTest, BlockingHandshakeWithAFramedPeer) {
    PeerProcess peer("framed_peer.py", "greet");
    // Port waits for the peer's first line, so the connect does not start before the peer has its
    // port.
    const int port = peer.Port();
    ASSERT_GT(port, 0);
    const int index = Network_CreateSocket(kSocketTcp);
    ASSERT_GE(index, 0);
    kqSocket* socket = g_SocketTable[index].socket;
    // SetUp left g_network_async_connect off, so this returns only after the handshake is over,
    // and 0 means that it succeeded.
    EXPECT_EQ(ConnectWrap(socket, "127.0.0.1", port, true), 0);
    EXPECT_EQ(peer.Line(), "hello ok");
    EXPECT_TRUE(console.Has("Socket(" + std::to_string(index) + "): synchronous handshake step 2 completed.\n"));

    // The packet as it leaves: header words, then the payload; the answer counts both.
    EXPECT_EQ(socket->SendPacket("abcde", 5), 17);
    // Three little-endian words and the payload in hex: dec0adde is the marker 0xDEADC0DE,
    // 0c000000 is 12, 05000000 is the payload size 5, and 61 to 65 are "abcde". 12 + 5 gives the
    // 17 above.
    EXPECT_EQ(peer.Line(), "packet " + std::string("dec0adde0c00000005000000") + "6162636465");
    // An empty payload is still a packet: its 12 header bytes go out with size 0.
    EXPECT_EQ(socket->SendPacket("", 0), 12);
    EXPECT_EQ(peer.Line(), "packet dec0adde0c00000000000000");
}

TEST_F(SocketClientTest, ARefusalInPlaceOfTheGreetingFailsTheConnect) {
    PeerProcess peer("framed_peer.py", "bye");
    const int port = peer.Port();
    ASSERT_GT(port, 0);
    const int index = Network_CreateSocket(kSocketTcp);
    kqSocket* socket = g_SocketTable[index].socket;
    EXPECT_EQ(ConnectWrap(socket, "127.0.0.1", port, true), -1);
    // The peer sends the six bytes of "QV:BYE" where the 18 of the greeting are due, and the text
    // repeats what came.
    EXPECT_TRUE(console.Has("Process Handshake failed size 6 expected 18 returned QV:BYE\n"));
    EXPECT_TRUE(console.Has("): synchronous handshake step 1 failed.\n"));
    // The failed connect gives up the handle, but the table entry remains for the caller.
    EXPECT_EQ(socket->m_handle, kNoSocket);
}

TEST_F(SocketClientTest, NonBlockingHandshakeEndsInAConnectResultEvent) {
    PeerProcess peer("framed_peer.py", "greet");
    const int port = peer.Port();
    ASSERT_GT(port, 0);
    g_network_async_connect = true;
    const int index = Network_CreateSocket(kSocketTcp);
    // 0 means only that the connect is under way. How it ended is told by the event, which comes
    // while the network is pumped.
    EXPECT_EQ(ConnectWrap(g_SocketTable[index].socket, "localhost", port, true), 0);
    const std::vector<NetEvent> got = PumpEvents(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].subtype, 68);
    // Type 4 is the result of a connect. Its "succeeded" is 1 here and 0 in the refused and
    // timed-out cases below.
    EXPECT_EQ(got[0].Int("type"), 4);
    EXPECT_EQ(got[0].Int("succeeded"), 1);
    // On the client side "socket" and "id" are the same table index, unlike a server's events,
    // where "id" is the server.
    EXPECT_EQ(got[0].Int("socket"), index);
    EXPECT_EQ(got[0].Int("id"), index);
    EXPECT_EQ(got[0].Int("port"), port);
    // The event holds the resolved address, not the name "localhost" given to the connect.
    EXPECT_EQ(got[0].texts.at("ip"), "127.0.0.1");
    EXPECT_EQ(peer.Line(), "hello ok");
    EXPECT_TRUE(console.Has("Socket(" + std::to_string(index) + "): Handshake completed.\n"));
}

// A port nobody listens on: one bound and closed again.
int DeadPort() {
    // Being bound to port 0 gives it a free port, and it never listens.
    PlainSocket s;
    sockaddr_in sa = PlainSocket::Address(0);
    ::bind(s.fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    // The port is read before the destructor closes the socket. After that a connect to it is
    // refused at once.
    return s.LocalPort();
}

TEST_F(SocketClientTest, ARefusedConnectFailsAtOnce) {
    // Far longer than the test may take: the refusal must not wait for it.
    g_network_timeout = 600000;
    const int port = DeadPort();
    const int blocking = Network_CreateSocket(kSocketTcp);
    // The blocking way reports the refusal through its result and the console.
    EXPECT_EQ(ConnectWrap(g_SocketTable[blocking].socket, "127.0.0.1", port, true), -1);
    EXPECT_TRUE(console.Has("Error (WSAECONNREFUSED): Connection refused.\n"));
    EXPECT_TRUE(console.Has("Socket ConnectWrap failed error:-1\n"));

    g_network_async_connect = true;
    const int later = Network_CreateSocket(kSocketTcp);
    // The other way answers 0 first, and the refusal follows as an event with "succeeded" 0.
    EXPECT_EQ(g_SocketTable[later].socket->Connect("127.0.0.1", port), 0);
    // PumpEvents gives up after about ten seconds, long before the timeout set above, so an event
    // that arrives must come from the refusal.
    const std::vector<NetEvent> got = PumpEvents(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Int("type"), 4);
    EXPECT_EQ(got[0].Int("succeeded"), 0);
}

// A listener whose accept queue is full: further connects stay unanswered.
struct SilentListener {
    // Linux keeps one connection waiting for a backlog of 0. The fillers take that place and
    // nothing here ever accepts, so the connect a test makes afterwards gets no answer.
    SilentListener() {
        sockaddr_in sa = PlainSocket::Address(0);
        ::bind(listener.fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(listener.fd, 0);
        port = listener.LocalPort();
        for (PlainSocket& f : fillers) {
            // Set before connecting: a blocking connect to the full queue would hang the
            // constructor. For the same reason the result is ignored, as a connect still in
            // progress counts as false.
            fcntl(f.fd, F_SETFL, O_NONBLOCK);
            f.Connect(port);
        }
    }
    // The listener and the fillers must stay open as long as the silence is needed, so the object
    // has to live through the whole test.
    PlainSocket listener;
    PlainSocket fillers[3];
    int port = 0;
};

TEST_F(SocketClientTest, AConnectNobodyAnswersEndsAfterTheTimeout) {
    SilentListener silent;
    g_network_timeout = 100;
    const int blocking = Network_CreateSocket(kSocketTcp);
    // This calls Connect itself and not ConnectWrap: the timeout under test is that of the TCP
    // connect, before any handshake.
    EXPECT_EQ(g_SocketTable[blocking].socket->Connect("127.0.0.1", silent.port), -1);
    EXPECT_TRUE(console.Has("Socket timeout connecting\n"));

    g_network_async_connect = true;
    const int later = Network_CreateSocket(kSocketTcp);
    // With the connect left open this answers 0, and the same timeout then ends it from within the
    // pumping.
    EXPECT_EQ(g_SocketTable[later].socket->Connect("127.0.0.1", silent.port), 0);
    const std::vector<NetEvent> got = PumpEvents(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Int("succeeded"), 0);
    // The timed-out attempt has given its handle back by the time the event is out.
    EXPECT_EQ(g_SocketTable[later].socket->m_handle, kNoSocket);
}

TEST_F(SocketClientTest, APeerThatNeverGreetsTimesTheHandshakeOut) {
    // In this mode the peer sends the six-byte refusal at most, never the 18 bytes of a greeting,
    // so the first step of the handshake cannot finish.
    PeerProcess peer("framed_peer.py", "bye");
    const int port = peer.Port();
    ASSERT_GT(port, 0);
    g_network_timeout = 100;
    g_network_async_connect = true;
    const int index = Network_CreateSocket(kSocketTcp);
    // The TCP connect works and the answer is 0; the handshake fails later, during the pumping.
    EXPECT_EQ(ConnectWrap(g_SocketTable[index].socket, "127.0.0.1", port, true), 0);
    const std::vector<NetEvent> got = PumpEvents(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Int("type"), 4);
    EXPECT_EQ(got[0].Int("succeeded"), 0);
    // Only the start of the line is compared, because the times behind "start=" and "t=" differ
    // from run to run.
    EXPECT_TRUE(console.Has("Socket(" + std::to_string(index) + "): Handshake step 1 timed out (start="));
    EXPECT_TRUE(console.Has("Starting TRX handshake for socket(" + std::to_string(index) + ") at t="));
}

TEST_F(SocketClientTest, SendingToAPeerThatLeftDoesNotEndTheProcess) {
    const int server = Network_CreateServer(kSocketTcp, 0, 4, true);
    ASSERT_GE(server, 0);
    const int index = Network_CreateSocket(kSocketTcp);
    kqSocket* socket = g_SocketTable[index].socket;
    // A raw server sends no greeting, so Connect is used without the handshake of ConnectWrap. It
    // can block in this single thread because the kernel completes the connection before the
    // server accepts it.
    ASSERT_EQ(socket->Connect("127.0.0.1", ServerPort(server)), 0);
    ASSERT_EQ(PumpEvents(1).size(), 1u);  // the raw server's connect event
    FreeSocket(server);                   // its connection closes with it
    int32_t last = 0;
    // The first sends after the peer closed may still succeed, since the kernel takes the bytes
    // before it learns that nobody reads them. The loop goes on until one fails, at most 50 times.
    for (int i = 0; i < 50 && last >= 0; ++i) {
        last = socket->SendPacket("ping", 4);
        ::poll(nullptr, 0, 2);
    }
    // Reaching this line is half of the test: by default, writing to a closed connection raises
    // SIGPIPE, which ends the process.
    EXPECT_LT(last, 0);
}

// The bytes of one datagram and the payload its event must carry.
struct DatagramCase {
    const char* name;
    std::string sent;
    std::string payload;
};

TEST_F(SocketClientTest, DatagramsArriveWithTheirSender) {
    // A good header is cut off and a datagram without one is kept whole. Where the header claims
    // 50 bytes but 3 follow, the payload is the 3 that came.
    const DatagramCase cases[] = {
        {"framed", Packet("hello"), "hello"},
        {"plain", "no header here", "no header here"},
        {"header claiming more", Bytes({kPacketMarker, 12, 50}, "abc"), "abc"},
    };
    const int index = Network_CreateSocketExt(kSocketUdp, 0);
    ASSERT_GE(index, 0);
    const int port = g_SocketTable[index].socket->LocalPort();
    PlainSocket sender(true);
    for (const DatagramCase& c : cases) {
        // An empty datagram first: it must not hold up the one behind it.
        ASSERT_TRUE(sender.SendTo(port, ""));
        ASSERT_TRUE(sender.SendTo(port, c.sent));
        // One event, not two: the empty datagram raises none.
        const std::vector<NetEvent> got = PumpEvents(1);
        ASSERT_EQ(got.size(), 1u) << c.name;
        EXPECT_EQ(got[0].Int("type"), 3) << c.name;
        EXPECT_EQ(got[0].Int("id"), index) << c.name;
        EXPECT_EQ(got[0].payload, c.payload) << c.name;
        // The size is that of the payload delivered, so 3 and not the claimed 50 in the last case.
        EXPECT_EQ(got[0].Int("size"), int(c.payload.size())) << c.name;
        EXPECT_EQ(got[0].texts.at("ip"), "127.0.0.1") << c.name;
        // The sender is bound by its first send, so its port is known by now.
        EXPECT_EQ(got[0].Int("port"), sender.LocalPort()) << c.name;
    }
    // One more frame shows that the empty datagrams left nothing behind that turns up late.
    Network_Update();
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(SocketClientTest, SendToPutsTheHeaderInFrontWhenAsked) {
    PlainSocket receiver(true);
    sockaddr_in sa = PlainSocket::Address(0);
    ASSERT_EQ(::bind(receiver.fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    const int index = Network_CreateSocket(kSocketUdp);
    kqSocket* socket = g_SocketTable[index].socket;
    // 15 is the 12 header bytes and the 3 of the payload.
    EXPECT_EQ(socket->SendTo("127.0.0.1", receiver.LocalPort(), "xyz", 3, true), 15);
    // One read returns one datagram, so this also shows that header and payload travel together
    // and not as two datagrams.
    EXPECT_EQ(receiver.ReadSome(5000), Packet("xyz"));
    EXPECT_EQ(socket->SendTo("localhost", receiver.LocalPort(), "xyz", 3, false), 3);
    EXPECT_EQ(receiver.ReadSome(5000), "xyz");
}

TEST_F(SocketClientTest, NetworkDebugDumpsWhatArrives) {
    g_network_debug = true;
    kqSocket socket(kSocketTcp);
    const std::string packet = Packet("ABCDEFGH-");  // 21 bytes: two rows
    // Handing the bytes straight to DeliverData needs no connection. It dumps them as they came,
    // header included, before the packet is cut out.
    socket.DeliverData(int32_t(packet.size()), reinterpret_cast<const uint8_t*>(packet.data()));
    EXPECT_TRUE(console.Has("RCV : "));
    // A row shows 16 bytes: the offset in hex, the bytes, then the characters. The header bytes
    // appear as dots.
    EXPECT_TRUE(console.Has("00000000 ::  de c0 ad de 0c 00 00 00 09 00 00 00 41 42 43 44\t . . . . . . . . . . . . A B C D\n"));
    // The remaining 5 of the 21 bytes, at offset 0x10. The "-" (2d) is shown as a dot although it
    // can be printed.
    EXPECT_TRUE(console.Has("00000010 ::  45 46 47 48 2d\t E F G H .\n"));
    const std::vector<NetEvent> got = TakeEvents();
    ASSERT_EQ(got.size(), 1u);
    // The dump does not change what is delivered.
    EXPECT_EQ(got[0].payload, "ABCDEFGH-");
}

}  // namespace
