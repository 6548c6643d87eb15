// The debugger server as a debugger sees it: the real player runs a packed game (header byte 0 is
// 0, its port word a free port) with its frame loop going, and the test client of
// support/DebuggerClient.h connects, ends the start-up wait with an empty breakpoint list and
// talks to it over loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/DebuggerClient.h"

using namespace dbgtest;

namespace {

// obj_quiet has no events; obj_ticker counts its steps and prints them; the room has no creation
// code, its instance has one; a script, a timeline with one moment.
const char kGame[] = DEBUGGED_GAME_HEADER R"(
codes 17
  entry "txl_Object_obj_ticker_Step_0" tick
  entry "txl_Script_scr_twice" twice
  entry "txl_RoomCC_rm_main_0" inst
  entry "txl_Timeline_tl_one_0" moment
end
variables 17
  instances 1
end
functions 17
end
scripts
  script "scr_twice" 1
end
timelines
  timeline "tl_one"
  moment 7 code 3
end
objects 17
  object "obj_quiet"
  object "obj_ticker"
  event step code 0
end
rooms 17
  room "rm_main" width 64 height 48 speed 60
  instance 1 0 0 100001 code 2
end
strings)" TICKER_STEP_ASM R"(
asm twice
  pushi.e 2
  conv.i.v
  ret.v
end
asm inst
  pushi.e 0
  pop.v.i self.n
end
asm moment
  exit.i
end
)";

std::string Game(const char* headerReplacement = nullptr) {
    std::string text = kGame;
    if (headerReplacement) text.replace(text.find("  debug\n"), 8, headerReplacement);
    return text;
}

// The instance's creation code asks a question first: a modal dialog.
std::string DialogGame() {
    std::string text = kGame;
    const std::string from = "asm inst\n";
    text.replace(text.find(from), from.size(),
                 "asm inst\n  push.s \"really\"\n  conv.s.v\n  call.i show_question 1\n  popz.v\n");
    return text;
}

// The same game in the older format: console capture and an averaged frame rate.
std::string OlderGame() {
    std::string text = kGame;
    text.replace(text.find("  major 2\n"), 10, "  major 1\n");
    return text;
}

std::string OptionsWithDebugIp(uint16_t port) {
    return "[DEFAULT]\ndebugIP=127.0.0.1:" + std::to_string(port) + "\n";
}

uint32_t Command(const Bytes& reply) { return GetU32(reply, 8); }

size_t Find(const Bytes& haystack, const Bytes& needle, size_t from = 0) {
    auto it = std::search(haystack.begin() + std::min(from, haystack.size()), haystack.end(), needle.begin(), needle.end());
    return it == haystack.end() ? std::string::npos : size_t(it - haystack.begin());
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A started player with an attached client.
// Most tests run the plain game.
struct Session : PlayerSession {
    explicit Session(const char* name, const std::string& game = Game(), const RunSetup& setup = {})
        : PlayerSession(name, game, setup) {}
};

Bytes StatusReplyHead(uint32_t paused, uint32_t echo) {
    Bytes b;
    PutU32(b, paused);
    PutU32(b, echo);
    return b;
}

}  // namespace

TEST(DebuggerServer, TakenPortsAreSkippedAndTheGameWaitsForItsDebugger) {
    const uint16_t base = FreePortRun(3);
    ASSERT_NE(base, 0);
    HeldPort first(base), second(uint16_t(base + 1));
    ASSERT_GE(first.fd, 0);
    ASSERT_GE(second.fd, 0);
    Player player("ports", Game(), base);
    ASSERT_TRUE(player.packed);
    ASSERT_TRUE(player.WaitForOutput("[DbgServer]" + std::to_string(base + 2)));
    const std::string out = player.Output();
    EXPECT_EQ(Count(out, "Creating Debugger server port:"), 3u) << out;
    EXPECT_NE(out.find("Creating Debugger server port:" + std::to_string(base) + "\n"), std::string::npos);
    ASSERT_TRUE(player.WaitForOutput("Waiting for debugger to connect..."));
    // No step runs before the breakpoint list arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(player.Output().find("\n1\n"), std::string::npos);
    Client client;
    ASSERT_TRUE(client.Attach(uint16_t(base + 2)));
    EXPECT_TRUE(player.WaitForOutput("Debugger connected"));
    EXPECT_TRUE(player.WaitForOutput("\n3\n")) << player.Output();
}

TEST(DebuggerServer, AQuitWhileWaitingForTheDebuggerEndsTheGame) {
    const uint16_t port = FreePortRun(1);
    ASSERT_NE(port, 0);
    Player player("quitwait", Game(), port);
    ASSERT_TRUE(player.packed);
    ASSERT_TRUE(player.WaitForOutput("Waiting for debugger to connect..."));
    // SIGTERM, then SIGKILL after two seconds: the player must end on the first.
    const int status = player.Stop();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // No step ran: the game ended before its first frame.
    EXPECT_EQ(player.Output().find("\n1\n"), std::string::npos) << player.Output();
}

TEST(DebuggerServer, NoServerAndNoPingWhenTheHeaderForbidsDebugging) {
    UdpPeer peer;
    Player player("forbidden", Game("  debug_byte 1\n"), FreePortRun(1),
                  {{}, {}, {{"options.ini", OptionsWithDebugIp(peer.port)}}});
    ASSERT_TRUE(player.packed);
    EXPECT_TRUE(player.WaitForOutput("\n2\n")) << player.Output();
    EXPECT_TRUE(peer.Collect(1200).empty());
    EXPECT_EQ(player.Output().find("Creating Debugger server"), std::string::npos);
}

TEST(DebuggerServer, PingsTheDebugHostEveryHalfSecondUntilTheHello) {
    UdpPeer peer;
    Session s("ping", Game(), {{}, {}, {{"options.ini", OptionsWithDebugIp(peer.port)}}});
    ASSERT_TRUE(s.player.packed);
    Bytes expected;
    PutU32(expected, 0xDEADC0DEu);
    PutU32(expected, 12);
    PutU32(expected, 8);
    const Bytes ping = Text("TRX:Ping");
    expected.insert(expected.end(), ping.begin(), ping.end());
    // From the moment the game waits for its debugger (a loaded machine may take a while to get there).
    ASSERT_TRUE(s.player.WaitForOutput("Waiting for debugger to connect"));
    const auto pings = peer.Collect(1700);
    ASSERT_GE(pings.size(), 2u);
    ASSERT_LE(pings.size(), 5u);
    // Sent half a second apart: two to five in 1.7 s (an unpaced sender would put dozens here). The
    // gaps themselves are not judged: one starved frame on a loaded machine brings two close together.
    for (size_t i = 0; i < pings.size(); ++i) EXPECT_EQ(pings[i].second, expected);
    ASSERT_TRUE(s.Attach());
    ASSERT_TRUE(s.player.WaitForOutput("DebuggerDestroyIPSocket"));
    peer.Collect(100);  // one may have been on its way
    EXPECT_TRUE(peer.Collect(1200).empty());
}

TEST(DebuggerServer, StatusEchoesAndPauseAndResumeShowInIt) {
    Session s("status");
    ASSERT_TRUE(s.Attach());
    ASSERT_TRUE(s.player.WaitForOutput("\n3\n"));
    Bytes reply = s.Ask(Status(0x12345678u));
    ASSERT_GE(reply.size(), 28u);
    // A newer-format game: the frame rates of the frames since the start (at most 128), then the
    // frames counted in the last whole second.
    const uint32_t rates = GetU32(reply, 20);
    EXPECT_GE(rates, 1u);
    EXPECT_LE(rates, 128u);
    EXPECT_EQ(GetU32(reply, 4), reply.size());
    EXPECT_EQ(Command(reply), 1u);
    EXPECT_EQ(Bytes(reply.begin() + 12, reply.begin() + 20), StatusReplyHead(0, 0x12345678u));
    ASSERT_TRUE(s.client.Send(Request(3)));
    reply = s.Ask(Status(7));
    EXPECT_EQ(Bytes(reply.begin() + 12, reply.begin() + 20), StatusReplyHead(1, 7));
    // Paused: no step runs, so the counter stands still.
    const std::string before = s.player.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Count(s.player.Output(), "\n"), Count(before, "\n"));
    ASSERT_TRUE(s.client.Send(Request(4)));
    reply = s.Ask(Status(8));
    EXPECT_EQ(Bytes(reply.begin() + 12, reply.begin() + 20), StatusReplyHead(0, 8));
}

TEST(DebuggerServer, UnknownCommandsAreLoggedAndAnswerNothing) {
    Session s("unknown");
    ASSERT_TRUE(s.Attach());
    for (uint32_t command : {0u, 5u, 22u}) ASSERT_TRUE(s.client.Send(Request(command)));
    // The next bytes on the connection are the status reply's.
    const Bytes reply = s.Ask(Status(99));
    ASSERT_GE(reply.size(), 20u);
    EXPECT_EQ(Command(reply), 1u);
    EXPECT_EQ(GetU32(reply, 16), 99u);
    for (uint32_t command : {0u, 5u, 22u})
        EXPECT_NE(s.player.Output().find("ProcessDebugPacket called with unknown command " + std::to_string(command) + "\n"),
                  std::string::npos)
            << command;
}

TEST(DebuggerServer, ABatchIsAnsweredInOneReplyAndNoPickSelectsNothing) {
    Session s("batch");
    ASSERT_TRUE(s.Attach());
    Bytes reply = s.Ask(Request(15));
    Bytes expected;
    PutU32(expected, 0xBE11C0DEu);
    PutU32(expected, 16);
    PutU32(expected, 15);
    PutU32(expected, 0xFFFFFFFFu);
    EXPECT_EQ(reply, expected);

    Bytes batch;
    PutU32(batch, 3);
    PutU32(batch, 15);
    PutU32(batch, 1);
    PutU32(batch, 0xABCD);
    PutU32(batch, 0);
    PutU32(batch, 15);
    reply = s.Ask(Request(19, batch));
    ASSERT_GE(reply.size(), 48u);
    EXPECT_EQ(GetU32(reply, 4), reply.size());
    EXPECT_EQ(Command(reply), 19u);
    EXPECT_EQ(GetU32(reply, 12), 3u);
    EXPECT_EQ(GetU32(reply, 16), 15u);
    EXPECT_EQ(GetU32(reply, 20), 0xFFFFFFFFu);
    EXPECT_EQ(GetU32(reply, 24), 1u);
    EXPECT_EQ(GetU32(reply, 32), 0xABCDu);  // the status body's echo word
    EXPECT_EQ(GetU32(reply, reply.size() - 8), 15u);
    EXPECT_EQ(GetU32(reply, reply.size() - 4), 0xFFFFFFFFu);
    // Nothing else was sent.
    EXPECT_TRUE(s.client.Receive(1, 300).empty());
}

TEST(DebuggerServer, QuitClosesTheServerOnceTheDebuggerHasLeft) {
    Session s("quit");
    ASSERT_TRUE(s.Attach());
    ASSERT_TRUE(s.client.Send(Request(20)));
    ASSERT_TRUE(s.player.WaitForOutput("Got Debugger quit command"));
    // Still served while the debugger stays.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Command(s.Ask(Status(1))), 1u);
    EXPECT_EQ(s.player.Output().find("Killing debug server"), std::string::npos);
    s.client.Close();
    ASSERT_TRUE(s.player.WaitForOutput("Killing debug server"));
    Client again;
    EXPECT_FALSE(again.Connect(s.port, 500));
}

TEST(DebuggerServer, RequestsAreCutByTheirSizeAndBadOnesLeaveTheConnectionUsable) {
    Session s("stream");
    ASSERT_TRUE(s.Attach());
    // One request over two writes.
    const Bytes status = Status(0x51);
    ASSERT_TRUE(s.client.Send(Bytes(status.begin(), status.begin() + 10)));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(s.client.Send(Bytes(status.begin() + 10, status.end())));
    EXPECT_EQ(GetU32(s.client.Reply(), 16), 0x51u);
    // Two requests in one write.
    Bytes two = Status(0x61);
    const Bytes second = Status(0x62);
    two.insert(two.end(), second.begin(), second.end());
    ASSERT_TRUE(s.client.Send(two));
    EXPECT_EQ(GetU32(s.client.Reply(), 16), 0x61u);
    EXPECT_EQ(GetU32(s.client.Reply(), 16), 0x62u);

    struct Case {
        const char* name;
        Bytes bytes;
        Bytes reply;  // expected whole reply, empty: none
    };
    Bytes wrongTag = Status(1);
    wrongTag[0] = 0x00;
    Bytes hugeBatch;
    PutU32(hugeBatch, 1000000);
    Bytes emptyBatch;
    PutU32(emptyBatch, 0xBE11C0DEu);
    PutU32(emptyBatch, 16);
    PutU32(emptyBatch, 19);
    PutU32(emptyBatch, 0);
    Bytes hugeBreakpoints;
    PutU32(hugeBreakpoints, 0xFFFFFFFFu);
    PutU64(hugeBreakpoints, 64);
    const Case cases[] = {
        {"wrong tag", wrongTag, {}},
        {"status without its parameters", Request(1), {}},
        {"batch counting past its bytes", Request(19, hugeBatch), emptyBatch},
        {"breakpoint list counting past its bytes", Request(9, hugeBreakpoints), {}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(s.client.Send(c.bytes)) << c.name;
        if (!c.reply.empty()) {
            EXPECT_EQ(s.client.Reply(), c.reply) << c.name;
        } else if (GetU32(c.bytes, 12) == 1 && GetU32(c.bytes, 0) == 0xBE11C0DEu) {
            // Parameters read past the end of the request are 0.
            EXPECT_EQ(GetU32(s.client.Reply(), 16), 0u) << c.name;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Bytes next = s.Ask(Status(0x77));
        // On a busy machine the server may read the request in one piece with the bad bytes
        // before it, and a request without a tag is dropped with all it arrived with. Unanswered,
        // it was dropped (a late answer cannot come): the connection must serve the next one.
        if (next.empty()) next = s.Ask(Status(0x77));
        ASSERT_GE(next.size(), 20u) << c.name;
        EXPECT_EQ(GetU32(next, 16), 0x77u) << c.name;
    }
}

TEST(DebuggerServer, TheKeepAliveThreadAnswersWhileAModalDialogHoldsTheGame) {
    const std::string zenity =
        "#!/bin/sh\ntouch started\nwhile [ ! -e release ]; do sleep 0.05; done\nexit 0\n";
    Session s("dialog", DialogGame(),
              {{}, {"PATH=" + (WorkFolder("dialog") / "bin").string() + ":" +
                        std::getenv("PATH"),
                    "DISPLAY=:99", "WAYLAND_DISPLAY="},
               {{"bin/zenity", zenity}}});
    ASSERT_TRUE(s.Attach());
    bool started = false;
    for (int i = 0; i < 500 && !started; ++i) {
        started = std::filesystem::exists(s.player.Work() / "started");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(started);
    for (uint32_t echo : {0x101u, 0x102u}) {
        const Bytes reply = s.Ask(Status(echo));
        ASSERT_GE(reply.size(), 20u);
        EXPECT_EQ(GetU32(reply, 16), echo);
    }
    EXPECT_EQ(s.player.Output().find("\n1\n"), std::string::npos);  // the game is held
    std::ofstream(s.player.Work() / "release") << "x";
    EXPECT_TRUE(s.player.WaitForOutput("\n2\n"));
    // The main thread serves the connection again.
    EXPECT_EQ(GetU32(s.Ask(Status(3)), 16), 3u);
}

TEST(DebuggerServer, GameDataDescribesTheLoadedGame) {
    Session s("gamedata");
    ASSERT_TRUE(s.Attach());
    const Bytes reply = s.Ask(Request(2));
    ASSERT_GE(reply.size(), 24u);
    EXPECT_EQ(GetU32(reply, 4), reply.size());
    EXPECT_EQ(Command(reply), 2u);
    const Bytes version = {0x5F, 0x52, 0x45, 0x56, 15, 0, 0, 0, 6, 0, 0, 0};
    EXPECT_EQ(Bytes(reply.begin() + 12, reply.begin() + 24), version);

    // obj_quiet: index 0, visible, no sprite or mask, depth 0, no parent, its name, fifteen
    // empty event groups; then obj_ticker's step event names its code entry and address.
    Bytes quiet;
    for (uint32_t v : {0u, 2u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0u, 0xFFFFFFFFu, 10u}) PutU32(quiet, v);
    const Bytes name = Text("obj_quiet");
    quiet.insert(quiet.end(), name.begin(), name.end());
    quiet.push_back(0);
    for (int i = 0; i < 15; ++i) PutU32(quiet, 0);
    EXPECT_EQ(Find(reply, quiet), Find(reply, Bytes{0x5F, 0x4A, 0x42, 0x4F}) + 8);
    Bytes step;
    PutU32(step, 1);  // one step event
    PutU32(step, 0);  // subtype
    PutU32(step, 0);  // code index
    PutU64(step, uint64_t(1) << 32);
    EXPECT_NE(Find(reply, step), std::string::npos);

    Bytes script = {0x54, 0x52, 0x43, 0x53};
    PutU32(script, 1);
    PutU32(script, 1);
    PutU64(script, uint64_t(2) << 32);
    PutU64(script, uint64_t(2) << 32);
    EXPECT_NE(Find(reply, script), std::string::npos);

    // The room has no creation code; its instance has (code entry 2), unnamed without a debug file.
    Bytes rooms = {0x44, 0x4F, 0x43, 0x43};
    PutU32(rooms, 1);
    PutU32(rooms, 8);
    const Bytes room = Text("rm_main");
    rooms.insert(rooms.end(), room.begin(), room.end());
    rooms.push_back(0);
    PutU32(rooms, 0xFFFFFFFFu);
    PutU32(rooms, 1);
    PutU32(rooms, 2);
    PutU64(rooms, uint64_t(3) << 32);
    PutU32(rooms, 7);
    const Bytes null = Text("<null>");
    rooms.insert(rooms.end(), null.begin(), null.end());
    rooms.push_back(0);
    PutU32(rooms, 100001);
    EXPECT_NE(Find(reply, rooms), std::string::npos);

    Bytes timeline = {0x4E, 0x4C, 0x4D, 0x54};
    PutU32(timeline, 1);
    PutU32(timeline, 7);
    const Bytes tl = Text("tl_one");
    timeline.insert(timeline.end(), tl.begin(), tl.end());
    timeline.push_back(0);
    PutU32(timeline, 1);
    PutU32(timeline, 7);
    PutU32(timeline, 3);
    PutU64(timeline, uint64_t(4) << 32);
    EXPECT_EQ(Find(reply, timeline) + timeline.size(), reply.size());

    // Without a debug-information file the blob is the tag, the size 12 and a zero word.
    Bytes blob;
    PutU32(blob, 0xBE11C0DEu);
    PutU32(blob, 12);
    PutU32(blob, 0);
    EXPECT_EQ(s.Ask(Request(21)), blob);
}

TEST(DebuggerServer, RestartRunsTheGameAgainAndTellsTheDebugger) {
    Session s("restart");
    ASSERT_TRUE(s.Attach());
    ASSERT_TRUE(s.player.WaitForOutput("\n3\n"));
    s.Ask(Status(1));  // empties the message queue
    ASSERT_TRUE(s.client.Send(Request(14)));
    // The instance is made again and counts from 1.
    const size_t ones = Count(s.player.Output(), "\n1\n");
    for (int i = 0; i < 250 && Count(s.player.Output(), "\n1\n") == ones; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GT(Count(s.player.Output(), "\n1\n"), ones);
    // A newer-format game's status carries the queued messages: "Game restarted", type 2.
    const Bytes reply = s.Ask(Status(2));
    Bytes message;
    message.push_back(2);
    message.push_back(0);
    PutU32(message, 15);
    const Bytes text = Text("Game restarted");
    message.insert(message.end(), text.begin(), text.end());
    message.push_back(0);
    EXPECT_NE(Find(reply, message), std::string::npos);
}

TEST(DebuggerServer, AnOlderGameAveragesItsFrameRateAndCapturesItsConsole) {
    Session s("older", OlderGame());
    ASSERT_TRUE(s.Attach());
    ASSERT_TRUE(s.player.WaitForOutput("\n3\n"));
    // Two requests in one write are served in one poll: no frame lies between them.
    Bytes two = Status(1);
    const Bytes second = Status(2);
    two.insert(two.end(), second.begin(), second.end());
    ASSERT_TRUE(s.client.Send(two));
    const Bytes first = s.client.Reply();
    const Bytes next = s.client.Reply();
    ASSERT_GE(first.size(), 24u);
    ASSERT_GE(next.size(), 24u);
    EXPECT_GT(int32_t(GetU32(first, 20)), 0);
    EXPECT_EQ(GetU32(next, 20), 0x80000000u);
    // The console capture: the steps' messages since the start.
    EXPECT_NE(Find(first, Text("\n3\n")), std::string::npos);
}

TEST(DebuggerServer, FiveTakenPortsLeaveTheGameWithoutADebugger) {
    const uint16_t base = FreePortRun(5);
    ASSERT_NE(base, 0);
    std::vector<std::unique_ptr<HeldPort>> held;
    for (int i = 0; i < 5; ++i) held.push_back(std::make_unique<HeldPort>(uint16_t(base + i)));
    Player player("noports", Game(), base);
    ASSERT_TRUE(player.packed);
    // Nothing waits: the game runs at once.
    EXPECT_TRUE(player.WaitForOutput("\n2\n")) << player.Output();
    const std::string out = player.Output();
    EXPECT_EQ(Count(out, "Creating Debugger server port:"), 5u);
    EXPECT_NE(out.find("Creating Debugger server port:" + std::to_string(base + 4) + "\n"), std::string::npos);
    EXPECT_NE(out.find("[DbgServer]Failed\n"), std::string::npos);
    EXPECT_EQ(out.find("Waiting for debugger"), std::string::npos);
}

TEST(DebuggerServer, ADebugHostWithoutAPortIsPingedAtPortZero) {
    Session s("pingnoport", Game(), {{}, {}, {{"options.ini", "[DEFAULT]\ndebugIP=127.0.0.1\n"}}});
    ASSERT_TRUE(s.player.packed);
    EXPECT_TRUE(s.player.WaitForOutput("PingIP 127.0.0.1 Port:0\n"));
}

TEST(DebuggerServer, TheFrameRateHistoryHoldsAtMost128Frames) {
    Session s("history");
    ASSERT_TRUE(s.Attach());
    ASSERT_TRUE(s.player.WaitForOutput("\n150\n", 20000));
    const Bytes reply = s.Ask(Status(1));
    ASSERT_GE(reply.size(), 24u);
    EXPECT_EQ(GetU32(reply, 20), 128u);
    float first = 0;
    std::memcpy(&first, reply.data() + 24, 4);
    EXPECT_GT(first, 0.0f);
    // The reply emptied it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_LT(GetU32(s.Ask(Status(2)), 20), 128u);
}

// Frames of known cost: each step prints the fps_real it reads (the rate of the frame drawn
// before it), spins 10 ms inside its own drawn frame and restarts the room, whose start (after
// the frame is drawn, before the next one begins) spins 60 ms in the instance's create event.
const char kCostlyFrames[] = DEBUGGED_GAME_HEADER R"(
codes 17
  entry "create" create
  entry "step" step
end
variables 17
  globals 1
  instances 1
end
functions 17
end
objects 17
  object "obj_costly"
  event create code 0
  event step code 1
end
rooms 17
  room "rm_costly" width 64 height 48 speed 60
  instance 0 0 0 100001
end
strings
asm create
  push.s "starts"
  conv.s.v
  call.i variable_global_exists 1
  conv.v.b
  bt counted
  pushi.e 0
  pop.v.i global.starts
counted:
  pushg.v starts
  pushi.e 1
  add.i.v
  pop.v.v global.starts
  pushg.v starts
  call.i show_debug_message 1
  popz.v
  call.i get_timer 0
  pop.v.v self.t0
room_spin:
  call.i get_timer 0
  push.v self.t0
  sub.v.v
  push.i 60000
  set.i.v lt
  bt room_spin
end
asm step
  push.s "fps_real "
  conv.s.v
  pushi.e 4
  conv.i.v
  pushi.e 0
  conv.i.v
  pushb.v fps_real
  call.i string_format 3
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  call.i get_timer 0
  pop.v.v self.t0
frame_spin:
  call.i get_timer 0
  push.v self.t0
  sub.v.v
  push.i 10000
  set.i.v lt
  bt frame_spin
  call.i room_restart 0
  popz.v
end
)";

// The rates the game printed, in step order.
std::vector<double> PrintedRates(const std::string& output) {
    std::vector<double> rates;
    const std::string mark = "\nfps_real ";
    for (size_t at = output.find(mark); at != std::string::npos; at = output.find(mark, at + 1))
        rates.push_back(std::strtod(output.c_str() + at + mark.size(), nullptr));
    return rates;
}

TEST(DebuggerServer, TheFrameRateHistoryHoldsTheRealRateOfEachDrawnFrame) {
    Session s("realrate", kCostlyFrames);
    ASSERT_TRUE(s.Attach());
    ASSERT_TRUE(s.player.WaitForOutput("\n6\n"));
    const Bytes reply = s.Ask(Status(1));
    ASSERT_GE(reply.size(), 24u);
    const uint32_t n = GetU32(reply, 20);
    ASSERT_GE(n, 4u);
    ASSERT_GE(reply.size(), 24u + 4u * n);
    // Two more frames, so that the step after the last entry's frame has printed its rate.
    ASSERT_TRUE(s.player.WaitForOutput("\n8\n"));
    const std::vector<double> printed = PrintedRates(s.player.Output());
    for (uint32_t i = 0; i < n; ++i) {
        float rate = 0;
        std::memcpy(&rate, reply.data() + 24 + 4 * i, 4);
        // Every entry is a drawn frame's own rate, the first one too: never 0, never more than
        // a frame that spins 10 ms can reach, and one the game read as fps_real (the 60 ms of the
        // room's start between two frames are no part of it).
        EXPECT_GT(rate, 0.0f) << "entry " << i;
        EXPECT_LE(rate, 100.5f) << "entry " << i;
        const bool read = std::any_of(printed.begin(), printed.end(),
                                      [&](double p) { return std::fabs(p - double(rate)) < 0.00051; });
        EXPECT_TRUE(read) << "entry " << i << ": " << rate;
    }
}

TEST(DebuggerServer, AStepLetsAPausedGameRunOn) {
    Session s("step");
    ASSERT_TRUE(s.Attach());
    ASSERT_TRUE(s.player.WaitForOutput("\n2\n"));
    ASSERT_TRUE(s.client.Send(Request(3)));
    EXPECT_EQ(GetU32(s.Ask(Status(1)), 12), 1u);
    const size_t lines = Count(s.player.Output(), "\n");
    Bytes mode;
    PutU32(mode, 1);
    ASSERT_TRUE(s.client.Send(Request(6, mode)));
    // Outside any script the step starts from nowhere: the game is no longer paused and runs.
    EXPECT_EQ(GetU32(s.Ask(Status(2)), 12), 0u);
    for (int i = 0; i < 250 && Count(s.player.Output(), "\n") == lines; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GT(Count(s.player.Output(), "\n"), lines);
}
