// Breakpoints over the wire: the real player on a packed game, a breakpoint list sent by the test
// client, the game held where it stopped, resumed, restarted and left by its debugger.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/DebuggerClient.h"
#include "gamepack/CodeChunk.h"
#include "support/ReceivedCodeBytes.h"

using namespace dbgtest;

namespace {

// Entry 0 is the room's creation code, which prints "created"; obj_ticker counts its steps.
const char kGame[] = DEBUGGED_GAME_HEADER R"(
codes 17
  entry "txl_RoomCreation_rm_main" created
  entry "txl_Object_obj_ticker_Step_0" tick
  entry "txl_RoomCC_rm_main_0" inst
end
variables 17
  instances 1
end
functions 17
end
objects 17
  object "obj_ticker"
  event step code 1
end
rooms 17
  room "rm_main" width 64 height 48 speed 60 code 0
  instance 0 0 0 100001 code 2
end
strings
asm created
  push.s "created"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end)" TICKER_STEP_ASM R"(
asm inst
  pushi.e 0
  pop.v.i self.n
end
)";

// The step raises an error on its second line (no line information: one line to a debugger).
std::string ErrorGame() {
    std::string text = kGame;
    const std::string from = "asm tick\n";
    text.replace(text.find(from), from.size(),
                 "asm tick\n  pushi.e 0\n  conv.i.v\n  pushi.e 0\n  conv.i.v\n  push.s \"boom\"\n  conv.s.v\n"
                 "  call.i show_error 2\n  popz.v\n");
    return text;
}

constexpr uint64_t CodeAddress(uint32_t codeIndex) { return (uint64_t(codeIndex) + 1) << 32; }
constexpr uint64_t kRoomCreation = CodeAddress(0);
constexpr uint64_t kTick = CodeAddress(1);

struct Breakpoint {
    uint64_t address;
    uint32_t enabled = 1;
    Bytes condition = {};
};
Bytes Breakpoints(std::initializer_list<Breakpoint> entries) {
    Bytes p;
    PutU32(p, uint32_t(entries.size()));
    for (const Breakpoint& e : entries) {
        PutU64(p, e.address);
        PutU32(p, e.enabled);
        PutU32(p, uint32_t(e.condition.size()));
        p.insert(p.end(), e.condition.begin(), e.condition.end());
    }
    return Request(9, p);
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Line information beside the game ("game.kqdebug"): the step's first line counts (0 to 24), its
// second prints (24 to the end); the other codes have none.
RunSetup WithLines() {
    gamepack::CodeDebugInfo none;
    none.hasLineTable = false;
    gamepack::CodeDebugInfo tick;
    tick.lines = {{0, 0}, {24, 7}};
    tick.source = "n += 1\nshow(n)\n";
    const std::vector<uint8_t> file = gamepack::BuildDebugInfoFile({none, tick, none});
    return {{}, {}, {{"game.kqdebug", std::string(file.begin(), file.end())}}};
}

struct Session : PlayerSession {
    explicit Session(const char* name, const std::string& game = kGame, const RunSetup& setup = {})
        : PlayerSession(name, game, setup) {}
    // Connects and sends the list in place of the empty one that ends the start-up wait.
    bool AttachWith(const Bytes& breakpoints) {
        return player.packed && client.Connect(port) && client.Handshake() && client.Send(breakpoints);
    }
    bool Paused() { return GetU32(Ask(Status(0)), 12) == 1; }
    // Whether the status says `paused` within `ms`.
    bool PausedWithin(bool paused, int ms = 10000) {
        for (int waited = 0; waited < ms; waited += 20) {
            if (Paused() == paused) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // The code address and next-instruction offset of the paused script.
    std::pair<uint64_t, uint32_t> Where() {
        Bytes p;
        PutU32(p, 0);
        const Bytes r = Ask(Request(11, p));
        // Header, paused, heap, pools, then the code's address and offset.
        const size_t at = 12 + 4 + 4 + 8;
        return {GetU32(r, at) | uint64_t(GetU32(r, at + 4)) << 32, GetU32(r, at + 8)};
    }
};

}  // namespace

TEST(DebuggerBreakpoints, RoomCreationStopsBeforeItsFirstInstructionAndRunsOnceOnResume) {
    Session s("bp-room");
    ASSERT_TRUE(s.AttachWith(Breakpoints({{kRoomCreation, 1}})));
    ASSERT_TRUE(s.PausedWithin(true));
    EXPECT_EQ(s.Where(), std::make_pair(kRoomCreation, 0u));
    EXPECT_EQ(Count(s.player.Output(), "created"), 0u);
    ASSERT_TRUE(s.client.Send(Request(4)));
    ASSERT_TRUE(s.player.WaitForOutput("\n3\n")) << s.player.Output();
    EXPECT_EQ(Count(s.player.Output(), "created"), 1u);
    EXPECT_FALSE(s.Paused());

    // A restart runs without the breakpoints until the game starts again, then stops there anew.
    ASSERT_TRUE(s.client.Send(Request(14)));
    ASSERT_TRUE(s.PausedWithin(true));
    EXPECT_EQ(s.Where(), std::make_pair(kRoomCreation, 0u));
    EXPECT_EQ(Count(s.player.Output(), "created"), 1u);
    ASSERT_TRUE(s.client.Send(Request(4)));
    ASSERT_TRUE(s.PausedWithin(false));
    for (int i = 0; i < 250 && Count(s.player.Output(), "created") < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Count(s.player.Output(), "created"), 2u);
}

TEST(DebuggerBreakpoints, RemovedAndDisconnectedBreakpointsLeaveNoBreakWordBehind) {
    Session s("bp-leave");
    ASSERT_TRUE(s.AttachWith(Breakpoints({{kTick + 8, 1}})));
    // The step stops every frame at its second instruction.
    ASSERT_TRUE(s.PausedWithin(true));
    EXPECT_EQ(s.Where(), std::make_pair(kTick, 8u));
    ASSERT_TRUE(s.client.Send(Request(4)));
    ASSERT_TRUE(s.PausedWithin(true));
    EXPECT_EQ(s.Where(), std::make_pair(kTick, 8u));
    // Removed while the game is held on it: the game runs on.
    ASSERT_TRUE(s.client.Send(Breakpoints({{kTick + 8, 0}})));
    ASSERT_TRUE(s.client.Send(Request(4)));
    const size_t lines = Count(s.player.Output(), "\n");
    for (int i = 0; i < 250 && Count(s.player.Output(), "\n") < lines + 5; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(Count(s.player.Output(), "\n"), lines + 5) << s.player.Output();
    EXPECT_FALSE(s.Paused());

    // Set again, and the debugger goes away while the game is held: a stale break word would
    // hold the game at the next step for good.
    ASSERT_TRUE(s.client.Send(Breakpoints({{kTick, 1}, {kTick + 8, 1}})));
    ASSERT_TRUE(s.PausedWithin(true));
    s.client.Close();
    ASSERT_TRUE(s.player.WaitForOutput("Debugger disconnected"));
    Client again;
    ASSERT_TRUE(again.Connect(s.port) && again.Handshake());
    const size_t before = Count(s.player.Output(), "\n");
    for (int i = 0; i < 250 && Count(s.player.Output(), "\n") < before + 5; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(Count(s.player.Output(), "\n"), before + 5) << s.player.Output();
    ASSERT_TRUE(again.Send(Status(0)));
    EXPECT_EQ(GetU32(again.Reply(), 12), 0u);
}

TEST(DebuggerBreakpoints, AnErrorWhileAStepIsPendingHoldsTheGame) {
    Session s("bp-error", ErrorGame());
    ASSERT_TRUE(s.AttachWith(Breakpoints({{kTick, 1}})));
    ASSERT_TRUE(s.PausedWithin(true));
    // Step over: the code has no new line before the error, which must hold the game all the same.
    Bytes over;
    PutU32(over, 1);
    ASSERT_TRUE(s.client.Send(Request(6, over)));
    ASSERT_TRUE(s.player.WaitForOutput("boom"));
    ASSERT_TRUE(s.PausedWithin(true));
    Bytes flags;
    PutU32(flags, 0);
    const Bytes state = s.Ask(Request(11, flags));
    const Bytes text = Text("boom");
    EXPECT_NE(std::search(state.begin(), state.end(), text.begin(), text.end()), state.end());
    EXPECT_FALSE(s.client.ClosedWithin(300));
    // Resumed, the error ends the game.
    ASSERT_TRUE(s.client.Send(Request(4)));
    EXPECT_TRUE(s.client.ClosedWithin(10000));
}

TEST(DebuggerBreakpoints, AConditionNamingAnInstanceVariableStopsOnceItHolds) {
    Session s("bp-condition");
    // n == 3 at the start of a step: the fourth.
    const Bytes condition = Encode(Received("push.v self.n\npushi.e 3\nset.i.v eq\nconv.b.v\nret.v\n", ReceivedCodeUse::kCondition));
    ASSERT_TRUE(s.AttachWith(Breakpoints({{kTick, 1, condition}})));
    ASSERT_TRUE(s.PausedWithin(true));
    EXPECT_EQ(s.Where(), std::make_pair(kTick, 0u));
    EXPECT_NE(s.player.Output().find("\n3\n"), std::string::npos);
    EXPECT_EQ(s.player.Output().find("\n4\n"), std::string::npos);
    ASSERT_TRUE(s.client.Send(Request(4)));
    ASSERT_TRUE(s.player.WaitForOutput("\n8\n")) << s.player.Output();
    EXPECT_FALSE(s.Paused());
}

TEST(DebuggerBreakpoints, StepsFollowTheLinesTheGameShipsWith) {
    Session s("bp-steps", kGame, WithLines());
    ASSERT_TRUE(s.AttachWith(Breakpoints({{kTick, 1}})));
    ASSERT_TRUE(s.PausedWithin(true));
    const size_t printed = Count(s.player.Output(), "\n");
    Bytes mode;
    PutU32(mode, 1);
    // Over: the next line of the step, before it prints.
    ASSERT_TRUE(s.client.Send(Request(6, mode)));
    ASSERT_TRUE(s.PausedWithin(true));
    EXPECT_EQ(s.Where(), std::make_pair(kTick, 24u));
    EXPECT_EQ(Count(s.player.Output(), "\n"), printed);
    // Into: past the print, the next new line anywhere is the next step's first.
    mode = {0, 0, 0, 0};
    ASSERT_TRUE(s.client.Send(Request(6, mode)));
    ASSERT_TRUE(s.player.WaitForOutput("\n1\n"));
    ASSERT_TRUE(s.PausedWithin(true));
    EXPECT_EQ(s.Where(), std::make_pair(kTick, 0u));
    EXPECT_EQ(s.player.Output().find("\n2\n"), std::string::npos);
}
