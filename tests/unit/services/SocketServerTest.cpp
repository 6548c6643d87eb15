// The socket server and the framed splitter: greeting, hello and refusal, connect and disconnect
// events, and packets cut back out of a stream however it was written.
#include <cerrno>
#include <memory>

#include "NetworkFixture.h"
#include "platform/MemoryManager.h"
#include "support/BuiltinCall.h"

namespace {

// These tests play the clients of a socket server from the same thread that runs it, so the server
// moves only while Network_Update or Poll is called, and a client must not block on an answer
// before that. A framed connection starts with an 18-byte greeting from the server, then the
// client's 16-byte hello, then a connect event and a confirmation; after that come packets.
// Greeted goes as far as the greeting and LoggedIn through the rest. The connect event's "socket"
// is the table index that Deliver needs. LoggedIn expects exactly one event, so earlier ones must
// have been taken before it is called.
class SocketServerTest : public NetworkTest {
protected:
    // A client connected to the server and past its greeting.
    std::unique_ptr<PlainSocket> Greeted(int port) {
        auto client = std::make_unique<PlainSocket>();
        EXPECT_TRUE(client->Connect(port));
        std::string got;
        // The greeting may come in pieces, and the server sends it only while it is pumped. So
        // each round reads what is there without waiting.
        PumpUntil([&] {
            got += client->ReadSome(0);
            return got.size() >= 18;
        });
        EXPECT_EQ(got, std::string(kFramedGreeting, 18));
        return client;
    }
    // A greeted client whose hello was accepted; its connect event in `connect`.
    std::unique_ptr<PlainSocket> LoggedIn(int port, NetEvent* connect = nullptr) {
        auto client = Greeted(port);
        EXPECT_TRUE(client->Write(Hello()));
        // Exactly one event: the accepted hello is what raises the connect event, not the accept
        // before it.
        const std::vector<NetEvent> got = PumpEvents(1);
        EXPECT_EQ(got.size(), 1u);
        if (connect && !got.empty()) *connect = got[0];
        uint8_t confirm[kFramedConfirmSize];
        Framed_WriteConfirm(confirm);
        // Nothing is pumped here, so the confirmation must already have been sent by the time the
        // connect event was out.
        EXPECT_EQ(client->ReadSome(5000), std::string(reinterpret_cast<const char*>(confirm), sizeof confirm));
        return client;
    }
    // Waits until what was written has reached the connection's handle, then reads it once.
    void Deliver(int connection, PlainSocket& client, const std::string& bytes) {
        ASSERT_TRUE(client.Write(bytes));
        // The wait is on the server's side of the connection. One frame then reads the write as a
        // single block, provided nothing older is still waiting there; the split cases depend on
        // that.
        pollfd p{g_SocketTable[connection].socket->m_handle, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 5000), 1);
        Network_Update();
    }
};

TEST_F(SocketServerTest, AFullServerRefusesAndTakesClientsAgainAfterOneLeaves) {
    // Port 0 takes a free port, 2 is the number of clients, and false asks for the framed
    // protocol.
    const int server = Network_CreateServer(kSocketTcp, 0, 2, false);
    ASSERT_GE(server, 0);
    const int port = ServerPort(server);
    NetEvent first, second;
    auto a = LoggedIn(port, &first);
    auto b = LoggedIn(port, &second);
    for (const NetEvent* e : {&first, &second}) {
        // Keys lists the numbers in alphabetical order first and the texts after them, which puts
        // "ip" last.
        EXPECT_EQ(e->Keys(), "id,other_port,port,socket,type,ip,");
        EXPECT_EQ(e->Int("type"), 1);
        EXPECT_EQ(e->Int("id"), server);
        // "port" is the server's own port, and "other_port" below is the client's.
        EXPECT_EQ(e->Int("port"), port);
        EXPECT_EQ(e->texts.at("ip"), "127.0.0.1");
    }
    EXPECT_EQ(first.Int("other_port"), a->LocalPort());
    EXPECT_NE(first.Int("socket"), second.Int("socket"));
    EXPECT_TRUE(g_SocketTable[first.Int("socket")].serverClient);

    PlainSocket third;
    // The TCP connect succeeds even though the server is full. The refusal is a message sent after
    // the accept.
    ASSERT_TRUE(third.Connect(port));
    std::string refusal;
    bool closed = false;
    // The text is collected until the stream ends, so this checks that the server closes the
    // connection after its six bytes.
    PumpUntil([&] {
        refusal += third.ReadSome(0, &closed);
        return closed;
    });
    EXPECT_EQ(refusal, "QV:BYE");
    EXPECT_TRUE(console.Has("Client Refused: 127.0.0.1\n"));
    // Scripts never hear of a refused client.
    EXPECT_TRUE(TakeEvents().empty());

    a->Close();
    const std::vector<NetEvent> left = PumpEvents(1);
    ASSERT_EQ(left.size(), 1u);
    // The disconnect event has the same fields as the connect event, so a script can match the two
    // by "socket".
    EXPECT_EQ(left[0].Keys(), first.Keys());
    EXPECT_EQ(left[0].Int("type"), 2);
    EXPECT_EQ(left[0].Int("socket"), first.Int("socket"));
    EXPECT_EQ(left[0].Int("other_port"), first.Int("other_port"));
    // The entry is free again once the event is out, so its index may go to a later client.
    EXPECT_FALSE(g_SocketTable[first.Int("socket")].used);
    // The place is free as well: a third client gets through the whole handshake.
    LoggedIn(port);
}

TEST_F(SocketServerTest, ABadHelloEndsTheConnectionWithoutAnEvent) {
    const int server = Network_CreateServer(kSocketTcp, 0, 2, false);
    auto client = Greeted(ServerPort(server));
    // A hello with one bit of its second word flipped.
    ASSERT_TRUE(client->Write(Bytes({kHelloWord1, kHelloWord2 ^ 1, 16, 0})));
    bool closed = false;
    PumpUntil([&] {
        client->ReadSome(0, &closed);
        return closed;
    });
    EXPECT_TRUE(closed);
    EXPECT_TRUE(console.Has("ERROR: login failed\n"));
    // Scripts saw no connect for this client, so there is no disconnect to report either.
    EXPECT_FALSE(console.Has("Disconnected"));
    EXPECT_TRUE(TakeEvents().empty());
    // A failed login must give back its place, or bad hellos would fill the server.
    EXPECT_EQ(g_SocketTable[server].server->m_clientCount, 0);
}

TEST_F(SocketServerTest, AClientLeavingBeforeItsHelloRaisesNothing) {
    const int server = Network_CreateServer(kSocketTcp, 0, 2, false);
    auto client = Greeted(ServerPort(server));
    client->Close();
    // The greeting has come, so the server had accepted the client and this waits for a real
    // change.
    PumpUntil([&] { return g_SocketTable[server].server->m_clientCount == 0; });
    EXPECT_EQ(g_SocketTable[server].server->m_clientCount, 0);
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(SocketServerTest, AHelloInPiecesWithAPacketBehindItIsServed) {
    const int server = Network_CreateServer(kSocketTcp, 0, 2, false);
    auto client = Greeted(ServerPort(server));
    const std::string hello = Hello();
    ASSERT_TRUE(client->Write(hello.substr(0, 5)));
    // Waits until the first five bytes have been read and kept. Without it the kernel could join
    // the pieces into one read. The table is searched because no event has named the connection
    // yet.
    PumpUntil([&] {
        for (const SocketTableEntry& e : g_SocketTable)
            if (e.serverClient && e.socket->m_framedPending.count == 5) return true;
        return false;
    });
    ASSERT_TRUE(client->Write(hello.substr(5, 9)));  // 14 of 16: checked, two bytes still to skip
    // The connect event comes at 14 bytes, before the hello is complete.
    NetEvent connect = PumpEvents(1).at(0);
    EXPECT_EQ(connect.Int("type"), 1);
    // The last two bytes of the hello arrive in one write with a packet. They have to be skipped
    // first, or the packet would be looked for two bytes too early.
    ASSERT_TRUE(client->Write(hello.substr(14) + Packet("after the hello")));
    const std::vector<NetEvent> data = PumpEvents(1);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].Int("type"), 3);
    EXPECT_EQ(data[0].Int("id"), connect.Int("socket"));
    EXPECT_EQ(data[0].payload, "after the hello");
    // On a connection the data event's "port" is the server's. For datagrams it is the sender's.
    EXPECT_EQ(data[0].Int("port"), ServerPort(server));
}

// A stream as it is written and the payloads of the events it must produce, in order.
struct SplitCase {
    const char* name;
    std::vector<std::string> writes;  // each reaches the server as one read
    std::vector<std::string> payloads;
};

// With its header it makes a packet of 32 bytes, so a cut after 20 leaves 12 of the header and 8
// of the payload in the first part. It stands above the table because the table's initialisation
// uses it.
const std::string kTwenty = "twenty bytes payload";

// What is not a packet is passed on unchanged. In the false start the second word becomes 0x10C
// (268) instead of 12, so all 16 bytes come out as one block. After a bad header the rest of that
// read goes out in one piece, "lost" included, and the next read starts afresh with "c". A size
// too large to be real is not waited for: the bytes at hand are delivered. Strings with zero bytes
// inside are given with their length.
const SplitCase kSplitCases[] = {
    {"two packets in one write", {Packet("one") + Packet("two")}, {"one", "two"}},
    {"split after 20 bytes", {Packet(kTwenty).substr(0, 20), Packet(kTwenty).substr(20)}, {kTwenty}},
    {"split inside the header", {Packet(kTwenty).substr(0, 5), Packet(kTwenty).substr(5)}, {kTwenty}},
    {"a read completing one packet and starting the next",
     {Packet(kTwenty).substr(0, 20), Packet(kTwenty).substr(20) + Packet("next one").substr(0, 15),
      Packet("next one").substr(15)},
     {kTwenty, "next one"}},
    {"a header start that turns out not to be one",
     {Bytes({kPacketMarker}, "\x0c"), std::string("\x01\x00\x00\x02\x00\x00\x00tail", 11)},
     {Bytes({kPacketMarker}, "\x0c") + std::string("\x01\x00\x00\x02\x00\x00\x00tail", 11)}},
    {"size 0", {Packet("")}, {""}},
    {"size word 0xFFFFFFFF", {Bytes({kPacketMarker, 12, 0xFFFFFFFFu}, "rest")}, {"rest"}},
    {"debugger length below 12", {Bytes({kDebuggerMarker, 44, 5}, "xy")}, {Bytes({kDebuggerMarker, 44, 5}, "xy")}},
    {"not a packet", {"plain text"}, {"plain text"}},
    {"bad header after good packets",
     {Packet("a") + Packet("b") + Bytes({kPacketMarker, 13, 1}, "zz") + Packet("lost"), Packet("c")},
     {"a", "b", Bytes({kPacketMarker, 13, 1}, "zz") + Packet("lost"), "c"}},
    {"announced beyond the largest packet", {Bytes({kPacketMarker, 12, 0x7FFFFFF0u}, "big")}, {"big"}},
};

TEST_F(SocketServerTest, PacketsAreCutOutOfTheStream) {
    const int server = Network_CreateServer(kSocketTcp, 0, 2, false);
    NetEvent connect;
    auto client = LoggedIn(ServerPort(server), &connect);
    const int connection = connect.Int("socket");
    // The cases share one connection, so each also checks that the one before left the splitter
    // ready for a new packet.
    for (const SplitCase& c : kSplitCases) {
        for (const std::string& w : c.writes) Deliver(connection, *client, w);
        // Deliver has already run the frames, so the events are only collected. This also shows
        // that nothing needed an extra frame.
        const std::vector<NetEvent> got = TakeEvents();
        ASSERT_EQ(got.size(), c.payloads.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].payload, c.payloads[i]) << c.name << " #" << i;
            EXPECT_EQ(got[i].Int("size"), int(c.payloads[i].size())) << c.name;
            EXPECT_EQ(got[i].Int("id"), connection) << c.name;
        }
        // Bytes left over here would be put in front of the next case.
        EXPECT_EQ(g_SocketTable[connection].socket->m_framedPending.count, 0) << c.name;
    }
}

TEST_F(SocketServerTest, ARawServerConnectsAtAcceptAndSendsNothing) {
    const int server = Network_CreateServer(kSocketTcp, 0, 2, true);
    PlainSocket client;
    ASSERT_TRUE(client.Connect(ServerPort(server)));
    // No hello is sent: on a raw server the accept alone raises the connect event.
    const std::vector<NetEvent> got = PumpEvents(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Int("type"), 1);
    // A short wait, to see that no greeting follows.
    EXPECT_EQ(client.ReadSome(50), "");
    // A raw connection keeps short tails as blocks of their own.
    const int connection = got[0].Int("socket");
    // The first five bytes of a header. A framed connection would hold them and wait for the rest.
    ASSERT_TRUE(client.Write(Packet("x").substr(0, 5)));
    const std::vector<NetEvent> data = PumpEvents(1);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].payload, Packet("x").substr(0, 5));
    EXPECT_EQ(data[0].Int("id"), connection);
}

TEST_F(SocketServerTest, ADatagramServerReportsEachDatagramUnderItsOwnIndex) {
    const int server = Network_CreateServer(kSocketUdp, 0, 2, false);
    ASSERT_GE(server, 0);
    PlainSocket sender(true);
    // Datagrams need no connection, so no connect event comes before the data.
    ASSERT_TRUE(sender.SendTo(ServerPort(server), Packet("one")));
    ASSERT_TRUE(sender.SendTo(ServerPort(server), "two"));
    // The two may be read in different frames; PumpEvents gathers the events until both are there.
    const std::vector<NetEvent> got = PumpEvents(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].payload, "one");
    EXPECT_EQ(got[1].payload, "two");
    for (const NetEvent& e : got) {
        // With no connection there is no entry of its own to name, so "id" is the server. "port"
        // and "ip" are what tell the senders apart.
        EXPECT_EQ(e.Int("id"), server);
        EXPECT_EQ(e.Int("port"), sender.LocalPort());
        EXPECT_EQ(e.texts.at("ip"), "127.0.0.1");
    }
}

TEST_F(SocketServerTest, ABusyPortIsRetriedThenRefused) {
    const int first = Network_CreateServer(kSocketTcp, 0, 2, false);
    ASSERT_GE(first, 0);
    // The second try with SO_REUSEADDR fails too, because the first server is still listening on
    // the port.
    EXPECT_EQ(Network_CreateServer(kSocketTcp, ServerPort(first), 2, false), -1);
    // 0x2740 is 10048, the code for an address in use, padded with blanks to eight places.
    EXPECT_TRUE(console.Has("Error (0x    2740): Can't bind port\n"));
    EXPECT_TRUE(console.Has("Setting SO_REUSEADDR and retrying..."));
    EXPECT_TRUE(console.Has("Can't bind port even with SO_REUSEADDR\n"));
    // Counting the used entries shows that the failed server gave its own back: only the first is
    // left.
    int used = 0;
    for (const SocketTableEntry& e : g_SocketTable) used += e.used;
    EXPECT_EQ(used, 1);
}

TEST_F(SocketServerTest, FreeingAServerFreesItsClientsWithoutEvents) {
    const int server = Network_CreateServer(kSocketTcp, 0, 3, false);
    NetEvent connect;
    auto client = LoggedIn(ServerPort(server), &connect);
    // The clients' connections are closed within this call, so the reads below need no pumping.
    FreeSocket(server);
    EXPECT_FALSE(g_SocketTable[connect.Int("socket")].used);
    bool closed = false;
    for (int i = 0; i < 100 && !closed; ++i) client->ReadSome(50, &closed);
    EXPECT_TRUE(closed);
    // One more frame, in case a disconnect were reported late.
    Network_Update();
    EXPECT_TRUE(TakeEvents().empty());
}

// `error` is a part of the message that must be raised; an empty text means that the creation must
// succeed.
struct CreateCase {
    const char* name;
    std::function<int32_t()> create;
    const char* error;
};

// Returns the message of the exception, or "" when there was none. In the first case `result`
// keeps the value it had.
std::string Raised(const std::function<int32_t()>& create, int32_t* result) {
    try {
        *result = create();
    } catch (const KQTXLException& e) {
        return RaisedMessage(e);
    }
    return "";
}

TEST_F(SocketServerTest, CreationRefusesWhatThePlatformCannotServe) {
    const CreateCase cases[] = {
        {"1014 clients", [] { return Network_CreateServer(kSocketTcp, 0, 1014, false); }, ""},
        {"1015 clients", [] { return Network_CreateServer(kSocketTcp, 0, 1015, false); },
         "Maximum number of clients for server must be less than 1014 on this platform"},
        {"no clients", [] { return Network_CreateServer(kSocketTcp, 0, 0, true); },
         "Maximum number of clients for server cannot be less than 1"},
        {"bluetooth server", [] { return Network_CreateServer(kSocketBluetooth, 0, 2, false); },
         "Error: Bluetooth not yet implemented"},
        {"bluetooth socket", [] { return Network_CreateSocket(kSocketBluetooth); }, "Error: Bluetooth not yet implemented"},
        {"kind 3 without a bind", [] { return Network_CreateSocketExt(3, 1); }, ""},
    };
    for (const CreateCase& c : cases) {
        // A value no creation returns here: if the call raises, it stays and fails the check for
        // success.
        int32_t result = -5;
        const std::string error = Raised(c.create, &result);
        // An empty text is found in any message, so for those cases the check of the result below
        // decides.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
        if (!*c.error) {
            EXPECT_GE(result, 0) << c.name;
        }
    }
    // Frees what the cases created, so that the loop can fill the table from index 0.
    FreeAllSockets();
    // Entries are handed out from the lowest index up until the table is full. After that a socket
    // and a server each raise a message of their own.
    for (int i = 0; i < kSocketTableSize; ++i) ASSERT_EQ(Network_CreateSocket(kSocketTcp), i);
    int32_t result = -5;
    EXPECT_NE(Raised([] { return Network_CreateSocket(kSocketTcp); }, &result).find("Cannot allocate any more sockets"),
              std::string::npos);
    EXPECT_NE(Raised([] { return Network_CreateServer(kSocketTcp, 0, 2, false); }, &result)
                  .find("Cannot allocate anymore sockets"),
              std::string::npos);
}

// What the debugger hooks were told, in order, and the bytes of the last request.
struct DebuggerCalls {
    std::vector<std::string> log;
    std::string request;
};
// The hooks capture nothing, so they write to this shared record.
DebuggerCalls s_debugger;

TEST_F(SocketServerTest, ADebuggerConnectionTalksToTheDebuggerNotToScripts) {
    s_debugger = {};
    g_NetworkDebuggerHost.processDebugPacket = [](kqSocket*, IBuffer* buffer, const uint8_t* request, int32_t n) {
        s_debugger.log.push_back(buffer ? "packet" : "packet without buffer");
        s_debugger.request.assign(reinterpret_cast<const char*>(request), size_t(n));
    };
    g_NetworkDebuggerHost.destroyIPSocket = [] { s_debugger.log.push_back("destroy ip socket"); };
    g_NetworkDebuggerHost.setConnected = [](bool on) { s_debugger.log.push_back(on ? "connected" : "disconnected"); };
    g_NetworkDebuggerHost.setPaused = [](bool on) { s_debugger.log.push_back(on ? "paused" : "resumed"); };
    g_NetworkDebuggerHost.resetBreakpoints = [] { s_debugger.log.push_back("breakpoints reset"); };
    // This server is not in the socket table, so Network_Update does not reach it and the test has
    // to call Poll itself.
    kqServer debugger(false);
    ASSERT_EQ(debugger.Open(kSocketTcp, 0, 1, true), 0);
    PlainSocket client;
    ASSERT_TRUE(client.Connect(debugger.m_listen->m_port));
    std::string got;
    for (int i = 0; i < 500 && got.size() < 18; ++i) {
        debugger.Poll();
        got += client.ReadSome(5);
    }
    EXPECT_EQ(got, std::string(kFramedGreeting, 18));
    // -1 stands where a table index would be: the connection has none.
    EXPECT_TRUE(console.Has("Client(-1) Connected: 127.0.0.1\n"));
    // The third word is 16, the length of the whole request with its header, where an ordinary
    // packet gives the size of the payload alone.
    const std::string request = Bytes({kDebuggerMarker, kDebuggerHeaderWord, 16, 7});
    // The hello, the request and the packet go out in one write, so the server has to separate
    // them from one stream.
    ASSERT_TRUE(client.Write(Hello() + request + Packet("to scripts?")));
    // Three entries are due while the client is connected; the other three of the list below
    // follow when it leaves.
    for (int i = 0; i < 500 && s_debugger.log.size() < 3; ++i) {
        debugger.Poll();
        ::poll(nullptr, 0, 5);
    }
    client.Close();
    for (int i = 0; i < 500 && debugger.m_clientCount > 0; ++i) {
        debugger.Poll();
        ::poll(nullptr, 0, 5);
    }
    // Leaving clears the breakpoints and resumes before the disconnect is told, so a program
    // stopped by the debugger does not stay stopped without it.
    const std::vector<std::string> expected = {"destroy ip socket", "connected", "packet", "breakpoints reset",
                                               "resumed", "disconnected"};
    EXPECT_EQ(s_debugger.log, expected);
    // The hook gets the request whole, header included.
    EXPECT_EQ(s_debugger.request, request);
    // The packet behind the request is an ordinary one: a data event (of no table entry).
    const std::vector<NetEvent> data = TakeEvents();
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].payload, "to scripts?");
    // The hooks are global and TearDown does not touch them, so they would go on logging in later
    // tests.
    g_NetworkDebuggerHost = NetworkDebuggerHost{};
}

// Writes all of `bytes` without blocking, serving the network meanwhile; false when the server
// closed the connection first.
bool Feed(PlainSocket& client, const std::string& bytes) {
    // How many bytes the kernel has taken so far; a send may take only a part.
    size_t at = 0;
    for (int i = 0; i < 20000 && at < bytes.size(); ++i) {
        // Blocking here would never end once the buffers are full, because this same thread has to
        // run the server that empties them. MSG_NOSIGNAL turns a closed connection into an error
        // instead of a signal.
        const ssize_t n =
            ::send(client.fd, bytes.data() + at, bytes.size() - at, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            at += size_t(n);
            continue;
        }
        // A full buffer means waiting and serving; another error means that the connection is
        // gone.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        Network_Update();
        ::poll(nullptr, 0, 1);
    }
    // Also false when the rounds ran out before everything was sent.
    return at == bytes.size();
}

TEST_F(SocketServerTest, WhatPeersHoldInUnfinishedPacketsIsBoundedPerConnectionAndInTotal) {
    const int server = Network_CreateServer(kSocketTcp, 0, 16, false);
    ASSERT_GE(server, 0);
    kqServer* s = g_SocketTable[server].server;
    // One connection may hold 1048576 bytes and all of them together 3145728, small enough to be
    // passed quickly.
    s->m_heldPerConnectionLimit = 1 << 20;
    s->m_heldTotalLimit = 3 << 20;
    const uint64_t before = MemLiveLargeBytes();
    // Six peers each announce a packet of 950 KB and send 900 KB of it: three fit in the total,
    // each later one passes it and is dropped as if it had left.
    const int kAnnounced = 950 * 1024;
    // 12 + 921600 = 921612 bytes, which is below the limit of one connection. Three make 2764836
    // and fit the total; a fourth would bring it to 3686448.
    const std::string start = Packet(std::string(kAnnounced, 'p')).substr(0, 12 + 900 * 1024);
    std::vector<std::unique_ptr<PlainSocket>> clients;
    std::vector<int> index;
    std::vector<NetEvent> left;
    for (int i = 0; i < 6; ++i) {
        NetEvent connect;
        clients.push_back(LoggedIn(ServerPort(server), &connect));
        index.push_back(connect.Int("socket"));
        // The result is not checked: a client over the total may be dropped while it is still
        // sending.
        Feed(*clients.back(), start);
        // Until the server has read it all, or let the connection go.
        kqSocket* connection = g_SocketTable[index.back()].socket;
        // `used` is tested first. Once the connection has been dropped, `connection` may point to
        // a socket that is gone and must not be read.
        PumpUntil([&] {
            return !g_SocketTable[index.back()].used ||
                   connection->m_framedPending.count == int32_t(start.size());
        });
        // The rule under test: the sum held stays within the limit after each client, also after
        // one was dropped.
        EXPECT_LE(s->m_held, s->m_heldTotalLimit) << i;
        // Taken in each round, so that the next LoggedIn finds only its own connect event.
        for (NetEvent& e : TakeEvents()) left.push_back(e);
    }
    ASSERT_EQ(left.size(), 3u);
    for (size_t i = 0; i < left.size(); ++i) {
        EXPECT_EQ(left[i].Int("type"), 2);
        // The newcomers are dropped, in the order they came; the three that were there first keep
        // their connections.
        EXPECT_EQ(left[i].Int("socket"), index[3 + i]);
    }
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(g_SocketTable[index[i]].used) << i;
    EXPECT_EQ(s->m_held, 3 * int64_t(start.size()));
    EXPECT_TRUE(console.Has("Client(" + std::to_string(index[3]) + ") dropped: it holds "));
    // The memory they made the server take stays within about twice the total.
    EXPECT_LT(MemLiveLargeBytes(), before + 2 * uint64_t(s->m_heldTotalLimit) + (1 << 20));

    // A finished packet is delivered and gives its room back.
    ASSERT_TRUE(Feed(*clients[0], std::string(kAnnounced - 900 * 1024, 'p')));
    // The missing 51200 bytes complete the 972800 that were announced, and the packet comes out as
    // one event.
    const std::vector<NetEvent> data = PumpEvents(1);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].Int("size"), kAnnounced);
    EXPECT_EQ(s->m_held, 2 * int64_t(start.size()));
    // The buffer itself is released and not just emptied, so an idle connection keeps no large
    // block.
    EXPECT_EQ(g_SocketTable[index[0]].socket->m_framedPending.capacity, 0);

    // One connection alone may not pass its own limit.
    Feed(*clients[0], Packet(std::string(2 << 20, 'q')).substr(0, 12 + (1 << 20) + 1));
    // 12 + 1048576 + 1 bytes were offered, 13 over the limit of one connection. With the 1843224
    // held by the other two the total would be 2891813, still allowed, so it is the connection's
    // own limit that drops it.
    const std::vector<NetEvent> dropped = PumpEvents(1);
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].Int("type"), 2);
    EXPECT_EQ(dropped[0].Int("socket"), index[0]);
    // What the dropped connection held is taken off the sum again.
    EXPECT_EQ(s->m_held, 2 * int64_t(start.size()));
    // The others are served on.
    ASSERT_TRUE(Feed(*clients[1], std::string(kAnnounced - 900 * 1024, 'p')));
    // Client 1 was holding its unfinished packet through all the drops, and it still arrives
    // whole.
    EXPECT_EQ(PumpEvents(1).size(), 1u);
}

}  // namespace
