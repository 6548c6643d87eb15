// Reliable UDP: what a receiving socket accepts, drops and acknowledges (against a python peer
// that computes its checksums with zlib), and the resend timer on a clock the test moves.
#include "NetworkFixture.h"
#include "services/ReliableUdp.h"

namespace {

// These tests drive one UDP socket entry that has the reliable layer switched on, frame by frame
// through Network_Update. ReliableSocket makes the entry, Datagram builds checksummed bytes as a
// peer would send them, and Arrive sends such bytes and runs one frame to read them. The layer's
// queue and clock live outside the fixture, so both are put back around each test. Tests about
// timing install FakeNow and move s_now by hand. It counts microseconds, so 3000000 is the
// three-second resend period.
int64_t s_now = 0;
int64_t FakeNow() { return s_now; }

class ReliableUdpTest : public NetworkTest {
protected:
    void SetUp() override {
        NetworkTest::SetUp();
        // Numbering starts afresh too: the acknowledgement test relies on its first datagram being
        // number 1.
        ReliableUdp_Reset();
    }
    void TearDown() override {
        // FakeNow must not outlive the test: s_now stands still unless a test moves it, so a later
        // test would wait on a stopped clock.
        ReliableUdp_SetClock(nullptr);
        ReliableUdp_Reset();
        NetworkTest::TearDown();
    }
    // A UDP socket entry with the layer on; its port in `port`.
    static int ReliableSocket(int* port) {
        // Port 0 lets the system pick a free port, which is why the caller gets it back through
        // `port`. The checks here are EXPECT because ASSERT cannot be used in a function that
        // returns a value.
        const int index = Network_CreateSocketExt(kSocketUdp, 0);
        EXPECT_GE(index, 0);
        g_SocketTable[index].socket->m_reliable = true;
        *port = g_SocketTable[index].socket->LocalPort();
        return index;
    }
    // Sends the bytes to the socket entry and lets one frame read them.
    static void Arrive(int index, PlainSocket& from, const std::string& bytes) {
        ASSERT_TRUE(from.Write(bytes));
        // Polling the entry's own handle makes sure the datagram is there before the frame runs,
        // so a single Network_Update is enough. A failed ASSERT leaves this helper only; the test
        // goes on.
        pollfd p{g_SocketTable[index].socket->m_handle, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 5000), 1);
        Network_Update();
    }
    // The head is 12 bytes: the checksum word at 0, the type byte at 4 (5 to 7 stay zero) and the
    // sequence word at 8. The payload follows at 12.
    static std::string Datagram(uint8_t type, uint32_t sequence, const std::string& payload) {
        std::string d = Bytes({0, 0, 0}, payload);
        d[4] = char(type);
        Framed_WriteWord(reinterpret_cast<uint8_t*>(d.data()) + 8, sequence);
        // The checksum comes last, taken over the whole datagram while its own four bytes are
        // still zero. Changing the type, sequence or payload afterwards would make it wrong.
        Framed_WriteWord(reinterpret_cast<uint8_t*>(d.data()),
                         ReliableUdp_Checksum(reinterpret_cast<const uint8_t*>(d.data()), int32_t(d.size())));
        return d;
    }
};

TEST_F(ReliableUdpTest, APythonPeerIsAcknowledgedOnceAndDamageIsDropped) {
    int port = 0;
    const int index = ReliableSocket(&port);
    // The peer gets the entry's port as its extra argument and prints its own port as its first
    // line.
    PeerProcess peer("rely_peer.py", "send", std::to_string(port));
    const int peerPort = peer.Port();
    ASSERT_GT(peerPort, 0);
    // Pumped until the peer has its acknowledgement list (about a second after its datagrams).
    const std::string acks = peer.Line(10000, true);
    // Number 7 reaches the socket twice, as the console check below shows, yet the peer finds it
    // acknowledged a single time.
    EXPECT_EQ(acks, "acks 7");
    EXPECT_EQ(peer.Line(), "from-port " + std::to_string(port));
    const std::vector<NetEvent> got = TakeEvents();
    // One event for the whole exchange: the repeat, the datagram with the wrong checksum and the
    // one of unknown type raise none.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Int("type"), 3);
    EXPECT_EQ(got[0].Int("id"), index);
    EXPECT_EQ(got[0].payload, "hello");
    EXPECT_EQ(got[0].Int("port"), peerPort);
    const std::string from = "127.0.0.1:" + std::to_string(peerPort);
    EXPECT_EQ(console.CountOf("Already received packet 7 from " + from + "\n"), 1u);
    EXPECT_TRUE(console.Has("RELY: crc on incoming packet from " + from + " does not match, discarding!\n"));
    EXPECT_TRUE(console.Has("RELY: malformed packet from " + from + " (unknown type).  discarding!\n"));
}

TEST_F(ReliableUdpTest, UnacknowledgedDatagramsAreAllResentInTheFirstFrameAfterThreeSeconds) {
    s_now = 1000000;
    // Installed before the first send, so that the send times come from s_now as well.
    ReliableUdp_SetClock(FakeNow);
    int port = 0;
    const int index = ReliableSocket(&port);
    PlainSocket receiver(true);
    ASSERT_TRUE(receiver.Connect(port));  // binds it; the datagrams come back to its port
    const int to = receiver.LocalPort();
    for (int i = 0; i < 10; ++i) {
        const std::string payload = "n" + std::to_string(i);
        // The answer counts the payload alone: 2 for "n0".
        EXPECT_EQ(Network_SendUdp(index, "127.0.0.1", to, reinterpret_cast<const uint8_t*>(payload.data()),
                                  int32_t(payload.size()), true),
                  int32_t(payload.size()));
    }
    // One read takes one datagram, so this counts datagrams until 200 ms pass without another.
    auto drain = [&] {
        int count = 0;
        while (receiver.ReadSome(200).size() > 0) ++count;
        return count;
    };
    EXPECT_EQ(drain(), 10);
    s_now += 3000000;  // exactly the period: not yet
    Network_Update();
    EXPECT_EQ(drain(), 0);
    // The datagrams are now 3001000 old, just past the period, and one frame resends the whole
    // batch.
    s_now += 1000;
    Network_Update();
    EXPECT_EQ(drain(), 10);
    // Resending does not take a datagram off the queue; only an acknowledgement does, as the next
    // test shows.
    EXPECT_EQ(ReliableUdp_QueuedCount(), 10);
    // A second round: a datagram that was resent once is still resent when nobody answers.
    s_now += 3001000;
    Network_Update();
    EXPECT_EQ(drain(), 10);
}

TEST_F(ReliableUdpTest, AcknowledgementsCancelOnlyTheirOwnPeersDatagrams) {
    int port = 0;
    const int index = ReliableSocket(&port);
    PlainSocket target(true), stranger(true);
    // Connecting a datagram socket binds it to a port of its own and sets where Write sends to.
    // The two clients thus differ only in their port.
    ASSERT_TRUE(target.Connect(port));
    ASSERT_TRUE(stranger.Connect(port));
    const uint8_t data[] = {1, 2, 3};
    ASSERT_EQ(Network_SendUdp(index, "127.0.0.1", target.LocalPort(), data, 3, true), 3);
    ASSERT_EQ(ReliableUdp_QueuedCount(), 1);
    // The sequence 500 belongs to the acknowledgement itself. The payload is the list of numbers
    // it confirms, here just 1, the datagram queued above.
    const std::string ackOfOne = Datagram(kRelyAcks, 500, Bytes({1}));
    // The right number from the wrong port: the queued datagram must stay.
    Arrive(index, stranger, ackOfOne);
    EXPECT_EQ(ReliableUdp_QueuedCount(), 1);
    // Shorter than its head: malformed, not read past its end.
    Arrive(index, target, std::string("\x01\x02\x03\x04\x01\x00\x00", 7));
    // The same list from the peer the datagram was sent to empties the queue.
    Arrive(index, target, Datagram(kRelyAcks, 501, Bytes({1})));
    EXPECT_EQ(ReliableUdp_QueuedCount(), 0);
    EXPECT_TRUE(console.Has("RELY: malformed packet from 127.0.0.1:" + std::to_string(target.LocalPort())));
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(ReliableUdpTest, TwoHundredFiftyFourUnacknowledgedDatagramsAreAcknowledgedAtOnce) {
    s_now = 1000000;
    ReliableUdp_SetClock(FakeNow);  // the one-second timer never runs
    int port = 0;
    const int index = ReliableSocket(&port);
    PlainSocket sender(true);
    ASSERT_TRUE(sender.Connect(port));
    for (uint32_t n = 1; n <= 254; ++n) {
        // The sequences run from 1001 to 1254. Each datagram gets a frame of its own, so an early
        // acknowledgement would show in the round that caused it.
        Arrive(index, sender, Datagram(kRelyData, 1000 + n, "x"));
        const bool full = n == 254;
        // Up to the 253rd a look without waiting is enough, since the frame has already run. The
        // 254th may take up to two seconds to come.
        const std::string list = sender.ReadSome(full ? 2000 : 0);
        ASSERT_EQ(list.empty(), !full) << n;
        if (!full) continue;
        // 12 + 4 * 254 = 1028 bytes, a head and one word for each datagram, in the order of
        // arrival. That fits the 4096 bytes ReadSome takes at once.
        ASSERT_EQ(list.size(), 12u + 4 * 254);
        EXPECT_EQ(uint8_t(list[4]), kRelyAcks);
        for (uint32_t i = 0; i < 254; ++i)
            EXPECT_EQ(Framed_ReadWord(reinterpret_cast<const uint8_t*>(list.data()) + 12 + 4 * i), 1001 + i);
    }
    // Nothing took events during the loop, so they are all still on the request list: holding back
    // acknowledgements does not hold back the data.
    EXPECT_EQ(TakeEvents().size(), 254u);
}

}  // namespace
