// The "Networking.." family through the builtin table: registration, index and buffer checks,
// the settings, and the results of the UDP sends.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "builtins/Function_Network.h"
#include "builtins/RegistrationCheck.h"
#include "ds/Buffer_Table.h"
#include "services/Network.h"
#include "services/ReliableUdp.h"
#include "services/Socket.h"
#include "support/BuiltinCall.h"
#include "support/LineConsole.h"
#include "vm/Code_Function.h"

namespace {

// Drives the network builtins by name through the function table and checks their returned
// numbers, error texts and effects on global state. The fixture empties the table and registers
// only this family, then the tests go through Call, which gives back both a result and an error
// text. The socket table, the reliable UDP state and the function table are process-wide, so
// TearDown clears them between tests. The timeout setting is not part of that and is put back by
// the test that changes it.
RValue Num(double d) { return ArgReal(d); }

class NetworkBuiltinsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The order test compares entries by position and checks the total, so nothing registered
        // earlier may remain in the table.
        CodeFunction_FreeTable();
        Builtins_RegisterNetwork();
    }
    void TearDown() override {
        // Tests leave their sockets open. One fills the whole table and expects indexes from 0,
        // which only works if every test starts with an empty table.
        FreeAllSockets();
        ReliableUdp_Reset();
        if (buffer >= 0) DeleteBuffer(buffer);
        CodeFunction_FreeTable();
    }
    static BuiltinOutcome Call(const char* name, std::vector<RValue> args) { return CallBuiltin(name, std::move(args)); }
    // A buffer of 16 bytes.
    int MakeBuffer() {
        // The id is kept so that TearDown can delete it. There is room for one, so call this at
        // most once per test.
        buffer = CreateBuffer(16, kBufferKindFixed, 1);
        return buffer;
    }

    int buffer = -1;
    LineConsole console{&g_DebugConsole};
};

TEST_F(NetworkBuiltinsTest, TheFamilyIsRegisteredInTableOrder) {
    const std::vector<std::pair<const char*, int32_t>> expected = {
        {"network_create_socket", 1},     {"network_create_socket_ext", 2}, {"network_create_server", 3},
        {"network_create_server_raw", 3}, {"network_connect", 3},           {"network_connect_raw", 3},
        {"network_connect_async", 3},     {"network_connect_raw_async", 3}, {"network_send_packet", 3},
        {"network_send_raw", 3},          {"network_send_broadcast", 4},    {"network_send_udp", 5},
        {"network_send_udp_raw", 5},      {"network_resolve", 1},           {"network_destroy", 1},
        {"network_set_timeout", 3},       {"network_set_config", 2},
    };
    ExpectRegisteredOnce(expected);
    // An ASSERT, so that the loop below never asks for a name past the end of a shorter table. It
    // also catches additional entries.
    ASSERT_EQ(BuiltinFunctionCount(), int32_t(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_STREQ(BuiltinFunctionName(int32_t(i)), expected[i].first);
}

TEST_F(NetworkBuiltinsTest, TheTableHoldsOneThousandAndTwentyFourEntries) {
    // Indexes are handed out upwards from 0, so call i must return i until the table is full.
    for (int i = 0; i < kSocketTableSize; ++i) ASSERT_EQ(Call("network_create_socket", {Num(0)}).Real(), i);
    const BuiltinOutcome full = Call("network_create_socket", {Num(0)});
    EXPECT_EQ(full.error, "Cannot allocate any more sockets");
    EXPECT_EQ(full.Real(), -1);
}

TEST_F(NetworkBuiltinsTest, ServerLimitsAndSettingsRaiseTheirTexts) {
    // This call and the next pin the boundary: 1015 clients are refused, 1014 are accepted.
    EXPECT_EQ(Call("network_create_server", {Num(0), Num(0), Num(1015)}).error,
              "Maximum number of clients for server must be less than 1014 on this platform");
    const BuiltinOutcome server = Call("network_create_server", {Num(0), Num(0), Num(1014)});
    ASSERT_EQ(server.error, "");
    ASSERT_GE(server.Real(), 0);
    const BuiltinOutcome unknown = Call("network_set_config", {Num(7), Num(0)});
    EXPECT_EQ(unknown.error, "network_set_config : unknown parameter");
    EXPECT_EQ(unknown.Real(), -1);
    // Settings 2 and 3 take a socket index as their value. Servers share the index range with
    // sockets, so a server's index is valid here but is refused with its own text.
    EXPECT_EQ(Call("network_set_config", {Num(2), Num(server.Real())}).error,
              "unable to enable reliable UDP on a server it must be a socket");
    EXPECT_EQ(Call("network_set_config", {Num(3), Num(server.Real())}).error,
              "unable to disable reliable UDP on a server it must be a socket");
    // Free or out-of-range entries are left alone.
    EXPECT_EQ(Call("network_set_config", {Num(2), Num(1024)}).Real(), 0);
    EXPECT_EQ(Call("network_set_config", {Num(0), Num(1234)}).Real(), 0);
    EXPECT_EQ(g_network_timeout, 1234);
    // The timeout is a global that TearDown does not touch; left at 1234 it would carry over into
    // later tests. The EXPECT above does not return on failure, so this line is still reached.
    g_network_timeout = 50000;
}

TEST_F(NetworkBuiltinsTest, ConnectsRefuseEveryIndexThatIsNotAClientSocket) {
    const double server = Call("network_create_server", {Num(0), Num(0), Num(2)}).Real();
    ASSERT_GE(server, 0);
    for (const char* name : {"network_connect", "network_connect_raw", "network_connect_async", "network_connect_raw_async"}) {
        // Four kinds of bad index: below the range, one past the last entry (1023), in range but
        // unused, and in use by a server.
        for (double index : {-1.0, 1024.0, 500.0, server}) {
            const BuiltinOutcome o = Call(name, {Num(index), ArgText("127.0.0.1"), Num(1)});
            EXPECT_EQ(o.error, "Illegal socket index") << name << " " << index;
            EXPECT_EQ(o.Real(), -1) << name;
        }
    }
    const double socket = Call("network_create_socket", {Num(0)}).Real();
    // The index is valid this time, so the error comes from passing two arguments where three are
    // registered.
    EXPECT_EQ(Call("network_connect", {Num(socket), ArgText("127.0.0.1")}).error, "Illegal argument count");
}

TEST_F(NetworkBuiltinsTest, UdpSendsCountTheirHeaderUnlessReliableAndSizesAreCutToTheBuffer) {
    const int b = MakeBuffer();
    const double socket = Call("network_create_socket", {Num(1)}).Real();
    ASSERT_GE(socket, 0);
    const int receiver = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in sa is still 0, so the system picks a free one; getsockname then reads it back
    // for the sends.
    ASSERT_EQ(::bind(receiver, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    socklen_t n = sizeof sa;
    getsockname(receiver, reinterpret_cast<sockaddr*>(&sa), &n);
    const double port = ntohs(sa.sin_port);
    auto send = [&](const char* name, double size) {
        return Call(name, {Num(socket), ArgText("127.0.0.1"), Num(port), Num(b), Num(size)}).Real();
    };
    // Ten bytes of payload plus a 12-byte header give 22. The raw variant adds no header and
    // returns 10.
    EXPECT_EQ(send("network_send_udp", 10), 22);
    EXPECT_EQ(send("network_send_udp_raw", 10), 10);
    EXPECT_EQ(send("network_send_udp_raw", 1000), 16);  // cut to the buffer's 16 bytes
    // Setting 2 turns on reliable mode for this socket. The same send that returned 22 now returns
    // 10, the payload alone.
    EXPECT_EQ(Call("network_set_config", {Num(2), Num(socket)}).Real(), 0);
    EXPECT_EQ(send("network_send_udp", 10), 10);
    EXPECT_EQ(Call("network_send_udp", {Num(1024), ArgText("127.0.0.1"), Num(port), Num(b), Num(4)}).Real(), -1);
    EXPECT_EQ(Call("network_send_broadcast", {Num(socket), Num(port), Num(9999), Num(4)}).error, "Illegal Buffer ID");
    ::close(receiver);
}

TEST_F(NetworkBuiltinsTest, DestroyingAServerFreesItsEntry) {
    const double server = Call("network_create_server", {Num(0), Num(0), Num(2)}).Real();
    ASSERT_GE(server, 0);
    const BuiltinOutcome destroyed = Call("network_destroy", {Num(server)});
    EXPECT_EQ(RValue_Kind(&destroyed.result), VALUE_UNDEFINED);
    // Reads the table directly, because the builtin returns undefined and so gives no sign of
    // success.
    EXPECT_FALSE(g_SocketTable[int(server)].used);
    // A bad index raises no script error to compare; the refusal is looked for in the debug
    // console.
    Call("network_destroy", {Num(-1)});
    EXPECT_TRUE(console.Has("FreeSocket: Specified socket -1 invalid\n"));
}

}  // namespace
