// Which peers the debugger server talks to: loopback always, the "debugIP" host when one is named
// (by its address or by a name that resolves to it), nobody else: a peer can run code in the game.
#include <gtest/gtest.h>

#include "debug/server/DebugServer.h"
#include "platform/Console.h"
#include "services/Socket.h"
#include "services/SocketServer.h"
#include "support/DebuggerClient.h"
#include "support/LineConsole.h"

TEST(DebuggerPeer, OnlyLoopbackAndTheDebugHostAreServed) {
    struct Case {
        const char* debugIp;
        const char* peer;
        bool allowed;
    };
    const Case cases[] = {
        {"", "127.0.0.1", true},         {"", "127.8.9.10", true},        {"", "10.0.0.7", false},
        {"", "", false},                 {"10.0.0.7", "10.0.0.7", true},  {"10.0.0.7", "10.0.0.8", false},
        {"10.0.0.7", "127.0.0.1", true}, {"localhost", "127.0.0.1", true},
    };
    const std::string saved = g_DebuggerState.debugIp;
    for (const Case& c : cases) {
        g_DebuggerState.debugIp = c.debugIp;
        EXPECT_EQ(Debugger_PeerAllowed(c.peer), c.allowed) << c.debugIp << " / " << c.peer;
    }
    EXPECT_FALSE(Debugger_PeerAllowed(nullptr));
    g_DebuggerState.debugIp = saved;
}

// The refusal as a peer meets it: a debugger server whose check turns the peer down sends
// "QV:BYE" instead of its greeting, says so on the release console and closes the connection.
TEST(DebuggerPeer, ARefusedPeerGetsByeAndTheConnectionCloses) {
    LineConsole lines;
    tagIConsole* saved = g_ReleaseConsole;
    g_ReleaseConsole = &lines;
    kqServer server(false);
    server.m_bindIp = 0x7F000001u;
    server.m_acceptPeer = [](const char*) { return false; };
    ASSERT_EQ(server.Open(0, 0, 1, true), 0);
    dbgtest::Client client;
    ASSERT_TRUE(client.Connect(uint16_t(server.m_listen->m_port)));
    for (int i = 0; i < 100; ++i) {
        server.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(client.Receive(6, 1000), dbgtest::Text("QV:BYE"));
    EXPECT_TRUE(client.ClosedWithin(1000));
    EXPECT_EQ(server.m_clientCount, 0);
    server.Close();
    g_ReleaseConsole = saved;
    EXPECT_TRUE(lines.Has("Debugger connection refused from 127.0.0.1\n")) << lines.text;
}
