// Watches and images through the wire: the real player runs a small packed game whose room
// creation code sets global.g to 5 and fills a 4 x 4 surface with red; the test client sends
// received code and asks for the surface's pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/DebuggerClient.h"
#include "support/ReceivedCodeBytes.h"

using namespace dbgtest;

namespace {

// Each test starts a player on this game, attaches and waits for "ready", which the room code
// prints last, so global.g and the surface exist before any request goes out. Replies are then
// checked by byte offset: the word at 4 is the reply's whole size, the one at 8 repeats the
// request number (10 for watches, 18 for images), the one at 12 counts the entries, and the
// entries start at 16. F64 and Text decode the two kinds of watch value.
const char kGame[] = DEBUGGED_GAME_HEADER R"(
codes 17
  entry "txl_RoomCC_rm_main_0" inst
end
variables 17
  instances 1
end
functions 17
end
objects 17
  object "obj_idle"
end
rooms 17
  room "rm_main" width 64 height 48 speed 60
  instance 0 12 34 100001 code 0
end
strings
asm inst
  pushi.e 5
  conv.i.v
  pop.v.v global.g
  pushi.e 4
  conv.i.v
  pushi.e 4
  conv.i.v
  call.i surface_create 2
  pop.v.v global.surf
  push.v global.surf
  call.i surface_set_target 1
  popz.v
  pushi.e 255
  conv.i.v
  call.i draw_clear 1
  popz.v
  call.i surface_reset_target 0
  popz.v
  push.s "ready"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
)";

// Uses memcpy since a value may lie at an odd offset, such as 71 in the first test. A reply too
// short gives 0 instead of a read past its end.
double F64(const Bytes& b, size_t at) {
    double d = 0;
    if (at + 8 <= b.size()) std::memcpy(&d, b.data() + at, 8);
    return d;
}

// The length word counts the closing zero, so 19 stands for the 18 characters of "Unable to
// evaluate". A length of 0 is turned away first because n - 1 would wrap around.
std::string Text(const Bytes& b, size_t at) {
    const uint32_t n = GetU32(b, at);
    if (n == 0 || at + 4 + n > b.size()) return "<bad string>";
    return std::string(reinterpret_cast<const char*>(b.data() + at + 4), n - 1);
}

}  // namespace

TEST(DebuggerWatches, WatchesAnswerTheirValuesInRequestOrder) {
    PlayerSession s("watches", kGame);
    ASSERT_TRUE(s.Attach());
    ASSERT_TRUE(s.player.WaitForOutput("ready"));
    // The watch that fails sits in the middle, so the third entry shows that a failure does not
    // end the request.
    const Bytes reply = s.Ask(Request(
        10, Watches({{1, Received("push.d 1\npush.d 2\nadd.d.d\nconv.d.v\nret.v\n")},
                     {2, Received("push.s \"text\"\nconv.s.v\npush.d 2\nconv.d.v\ndiv.v.v\nret.v\n")},
                     {3, Received("push.v global.g\npush.s \"abcd\"\nconv.s.v\ncall.i string_length 1\nadd.v.v\nret.v\n")}})));
    ASSERT_GE(reply.size(), 12u);
    EXPECT_EQ(GetU32(reply, 4), reply.size());
    EXPECT_EQ(GetU32(reply, 8), 10u);
    EXPECT_EQ(GetU32(reply, 12), 3u);
    EXPECT_EQ(GetU32(reply, 16), 1u);
    EXPECT_EQ(GetU32(reply, 20), 0u);  // a number
    EXPECT_EQ(F64(reply, 24), 3.0);
    EXPECT_EQ(GetU32(reply, 32), 2u);
    EXPECT_EQ(GetU32(reply, 36), 1u);  // a string
    EXPECT_EQ(Text(reply, 40), "Unable to evaluate");
    // The second entry's text starts at 40 with a 4-byte length and 19 bytes of text. Nothing pads
    // it, so the third entry begins at 63.
    const size_t third = 40 + 4 + 19;
    EXPECT_EQ(GetU32(reply, third), 3u);
    EXPECT_EQ(GetU32(reply, third + 4), 0u);
    EXPECT_EQ(F64(reply, third + 8), 9.0);  // global.g + string_length("abcd")
    EXPECT_EQ(reply.size(), third + 16);
    // The game goes on after the watches.
    ASSERT_TRUE(s.Ask(Status(7)).size() > 12);
}

TEST(DebuggerWatches, ASurfaceIsReadBackAsTheGpuHoldsIt) {
    PlayerSession s("images", kGame);
    ASSERT_TRUE(s.Attach());
    ASSERT_TRUE(s.player.WaitForOutput("ready"));
    // The surface id is chosen by the player at run time, so a watch fetches it first.
    const Bytes id = s.Ask(Request(10, Watches({{1, Received("push.v global.surf\nret.v\n")}})));
    ASSERT_EQ(id.size(), 12u + 4 + 4 + 4 + 8);
    const int32_t surface = int32_t(F64(id, 24));

    // The request is a count followed by pairs: an id, then 0 if it names a surface or 1 if it
    // names a texture.
    Bytes p;
    PutU32(p, 3);
    PutU32(p, uint32_t(surface));
    PutU32(p, 0);
    PutU32(p, 9999);  // no such surface
    PutU32(p, 0);
    PutU32(p, 0xFFFFFFFFu);  // no such texture
    PutU32(p, 1);
    const Bytes reply = s.Ask(Request(18, p));
    ASSERT_GE(reply.size(), 16u);
    EXPECT_EQ(GetU32(reply, 4), reply.size());
    EXPECT_EQ(GetU32(reply, 8), 18u);
    EXPECT_EQ(GetU32(reply, 12), 3u);
    const int32_t texture = int32_t(GetU32(reply, 16));
    EXPECT_GE(texture, 0);
    EXPECT_EQ(int32_t(GetU32(reply, 20)), surface);
    EXPECT_EQ(GetU32(reply, 24), 4u);
    EXPECT_EQ(GetU32(reply, 28), 4u);
    ASSERT_EQ(GetU32(reply, 32), 64u);
    // The pixels are 4 x 4 x 4 = 64 bytes from offset 36. The fourth byte of each pixel is left
    // unchecked.
    for (size_t px = 0; px < 16; ++px) {
        const size_t at = 36 + px * 4;
        ASSERT_LT(at + 4, reply.size() + 1);
        EXPECT_EQ(reply[at], 255) << "red of pixel " << px;
        EXPECT_EQ(reply[at + 1], 0) << "green of pixel " << px;
        EXPECT_EQ(reply[at + 2], 0) << "blue of pixel " << px;
    }
    // An image that cannot be found still takes its place in the answer, as a single word of all
    // ones. The two words follow the pixels at 36 + 64 = 100.
    EXPECT_EQ(GetU32(reply, 100), 0xFFFFFFFFu);
    EXPECT_EQ(GetU32(reply, 104), 0xFFFFFFFFu);
    EXPECT_EQ(reply.size(), 108u);

    // The same pixels asked for by the surface's texture id, with no surface named.
    Bytes q;
    PutU32(q, 1);
    PutU32(q, uint32_t(texture));
    PutU32(q, 1);
    const Bytes byTexture = s.Ask(Request(18, q));
    ASSERT_EQ(byTexture.size(), 12u + 4 + 20 + 64);
    EXPECT_EQ(int32_t(GetU32(byTexture, 16)), texture);
    EXPECT_EQ(GetU32(byTexture, 20), 0xFFFFFFFFu);
    EXPECT_TRUE(std::equal(byTexture.begin() + 36, byTexture.end(), reply.begin() + 36));
}

TEST(DebuggerWatches, CodeReadingSlotsAsAnotherKindIsUnableToEvaluateAndTheGameGoesOn) {
    PlayerSession s("watches_slots", kGame);
    ASSERT_TRUE(s.Attach());
    ASSERT_TRUE(s.player.WaitForOutput("ready"));
    // Four doubles read as two values: a string kind word beside a pointer that is no string.
    const char* doublesAsValues =
        ".word 0xC0000000\n.word 0\n.word 1\n"
        ".word 0xC0000000\n.word 0x41414141\n.word 0x41414141\n"
        ".word 0xC0000000\n.word 0\n.word 1\n"
        ".word 0xC0000000\n.word 0x41414141\n.word 0x41414141\n"
        "div.v.v\nret.v\n";
    // Four 8-byte doubles fill exactly the two 16-byte values div.v.v takes, so the stack's depth
    // alone cannot tell this code from valid code.
    const Bytes reply = s.Ask(Request(10, Watches({{4, Received(doublesAsValues)}})));
    ASSERT_GE(reply.size(), 12u);
    EXPECT_EQ(GetU32(reply, 12), 1u);
    EXPECT_EQ(GetU32(reply, 16), 4u);
    EXPECT_EQ(GetU32(reply, 20), 1u);  // a string
    EXPECT_EQ(Text(reply, 24), "Unable to evaluate");
    ASSERT_TRUE(s.Ask(Status(7)).size() > 12);
}
