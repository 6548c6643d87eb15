// Which peers the debugger server talks to: loopback always, the "debugIP" host when one is named
// (by its address or by a name that resolves to it), nobody else: a peer can run code in the game.
#include <gtest/gtest.h>

#include "debug/server/DebugServer.h"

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
