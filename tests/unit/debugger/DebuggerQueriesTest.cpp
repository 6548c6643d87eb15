// The state queries as a debugger sees them: the real player runs a small packed game and the
// test client asks for instances, structs and the paused state, reading each reply to its end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/DebuggerClient.h"

using namespace dbgtest;

namespace {

// One instance of obj_ticker (id 100001) at (12, 34) counting its steps in self.n.
const char kGame[] = DEBUGGED_GAME_HEADER R"(
codes 17
  entry "txl_Object_obj_ticker_Step_0" tick
  entry "txl_RoomCC_rm_main_0" inst
end
variables 17
  instances 1
end
functions 17
end
objects 17
  object "obj_quiet"
  object "obj_ticker"
  event step code 0
end
rooms 17
  room "rm_main" width 64 height 48 speed 60
  instance 1 12 34 100001 code 1
end
strings)" TICKER_STEP_ASM R"(
asm inst
  pushi.e 0
  pop.v.i self.n
end
)";

struct Session : PlayerSession {
    explicit Session(const char* name) : PlayerSession(name, kGame) {}
};

// Reads a reply body in order; a read past the end fails the cursor.
struct Cursor {
    const Bytes& b;
    size_t at;
    bool ok = true;
    uint32_t U32() {
        if (at + 4 > b.size()) ok = false;
        const uint32_t v = GetU32(b, at);
        at += 4;
        return v;
    }
    uint64_t U64() {
        const uint64_t lo = U32();
        return lo | (uint64_t(U32()) << 32);
    }
    float F32() {
        const uint32_t bits = U32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    std::string String() {
        const uint32_t n = U32();
        if (n == 0 || at + n > b.size()) {
            ok = false;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(b.data() + at), n - 1);
        at += n;
        return s;
    }
    // One value of the wire; only the kinds these games produce.
    void SkipValue() {
        const uint32_t kind = U32() & 0x00FFFFFFu;
        if (kind == 0 || kind == 13 || kind == 2 || kind == 3 || kind == 10) at += 8;
        else if (kind == 1) String();
        else if (kind == 6) at += 12;
        else if (kind == 7) at += 4;
    }
};

}  // namespace

TEST(DebuggerQueries, InstancesAnswerTheirRecordAndUnknownIdsAnswerZero) {
    Session s("instances");
    ASSERT_TRUE(s.Attach());
    ASSERT_TRUE(s.client.Send(NoBreakpoints()));
    ASSERT_TRUE(s.player.WaitForOutput("\n3\n"));
    ASSERT_TRUE(s.client.Send(Request(3)));  // paused: the record stands still while read
    Bytes p;
    for (uint32_t id : {5u, 100001u, 0xFFFFFFFFu}) PutU32(p, id);
    const Bytes reply = s.Ask(Request(7, [&] {
        Bytes q;
        PutU32(q, 3);
        q.insert(q.end(), p.begin(), p.end());
        return q;
    }()));
    ASSERT_GE(reply.size(), 16u);
    EXPECT_EQ(GetU32(reply, 4), reply.size());
    EXPECT_EQ(GetU32(reply, 8), 7u);
    Cursor c{reply, 12};
    EXPECT_EQ(c.U32(), 3u);
    EXPECT_EQ(c.U32(), 5u);
    EXPECT_EQ(c.U32(), 0u);
    EXPECT_EQ(c.U32(), 100001u);
    ASSERT_EQ(c.U32(), 1u);
    const size_t record = c.at;
    EXPECT_EQ(c.U32(), 100001u);  // 1 id
    EXPECT_EQ(c.U32(), 1u);       // 2 object index
    EXPECT_EQ(c.F32(), 12.0f);    // 3-4 position
    EXPECT_EQ(c.F32(), 34.0f);
    c.at = record + 4 * 13;
    EXPECT_EQ(c.U32(), 0xFFFFFFFFu);  // 14 no sprite
    EXPECT_EQ(c.F32(), 1.0f);         // 15 image alpha
    c.at = record + 4 * 22;
    for (int alarm = 0; alarm < 12; ++alarm) EXPECT_EQ(c.U32(), 0xFFFFFFFFu) << "alarm " << alarm;  // 23-34
    EXPECT_EQ(c.U32(), 0xFFFFFFFFu);  // 35 no path state
    EXPECT_EQ(c.F32(), 0.0f);         // 36
    c.at = record + 4 * 41;
    EXPECT_EQ(c.F32(), 12.0f);  // 42-43 start position
    EXPECT_EQ(c.F32(), 34.0f);
    c.at = record + 4 * 52;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c.U32(), 0u) << "sprite extent " << i;  // 53-56 no sprite
    for (int i = 0; i < 18; ++i) EXPECT_EQ(c.U32(), 0u) << "physics word " << i;  // 57-74 no body
    EXPECT_EQ(c.U32(), 0xFFFFFFFFu);  // 75 no timeline
    EXPECT_EQ(c.U32(), 0u);
    EXPECT_EQ(c.F32(), -1.0f);
    EXPECT_EQ(c.F32(), -1.0f);
    EXPECT_EQ(c.U32(), 0u);
    c.F32();  // 80 layer id (a newer-format game)
    // 81: the instance's own variables: n, counted by its steps.
    const uint32_t vars = c.U32();
    ASSERT_GE(vars, 1u);
    bool counted = false;
    for (uint32_t i = 0; i < vars && c.ok; ++i) {
        c.U32();
        const size_t valueAt = c.at;
        const uint32_t kind = GetU32(reply, valueAt) & 0x00FFFFFFu;
        if (kind == 0) {
            double d;
            std::memcpy(&d, reply.data() + valueAt + 4, 8);
            counted = counted || d >= 1.0;
        }
        c.SkipValue();
    }
    EXPECT_TRUE(counted);
    EXPECT_EQ(c.U32(), 0xFFFFFFFFu);  // a negative id names no instance
    EXPECT_EQ(c.U32(), 0u);
    EXPECT_TRUE(c.ok);
    EXPECT_EQ(c.at, reply.size());
}

TEST(DebuggerQueries, HandlesThatNameNoLiveObjectAreAnsweredAsHandleZero) {
    Session s("structs");
    ASSERT_TRUE(s.Attach());
    Bytes p;
    PutU32(p, 3);
    PutU64(p, 0);
    PutU64(p, 0x1000);            // never issued
    PutU64(p, 0xDEADBEEF00000010ull);  // not even a plausible address
    const Bytes reply = s.Ask(Request(8, p));
    Bytes expected;
    PutU32(expected, 0xBE11C0DEu);
    PutU32(expected, 12 + 4 + 3 * 12);
    PutU32(expected, 8);
    PutU32(expected, 3);
    for (int i = 0; i < 3; ++i) {
        PutU64(expected, 0);
        PutU32(expected, 0);
    }
    EXPECT_EQ(reply, expected);
    // A count beyond the handles sent is cut to them.
    Bytes lying;
    PutU32(lying, 1000);
    PutU64(lying, 0);
    const Bytes cut = s.Ask(Request(8, lying));
    EXPECT_EQ(GetU32(cut, 12), 1u);
    EXPECT_EQ(cut.size(), 12u + 4u + 12u);
}

TEST(DebuggerQueries, ThePausedStateBetweenFramesHasNoCodeAndListsTheRoom) {
    Session s("callstack");
    ASSERT_TRUE(s.Attach());
    ASSERT_TRUE(s.client.Send(NoBreakpoints()));
    ASSERT_TRUE(s.player.WaitForOutput("\n2\n"));
    // Running: globals, the six table sizes, the instance list.
    Bytes flags;
    PutU32(flags, 1 | 8);
    Bytes reply = s.Ask(Request(11, flags));
    {
        Cursor c{reply, 12};
        EXPECT_EQ(c.U32(), 0u);  // not paused
        const uint32_t globals = c.U32();
        for (uint32_t i = 0; i < globals && c.ok; ++i) {
            c.U32();
            c.SkipValue();
        }
        for (int i = 0; i < 6; ++i) c.U32();  // table sizes: the engine's own maps count too
        EXPECT_EQ(c.U32(), 1u);
        EXPECT_EQ(c.U32(), 100001u);
        EXPECT_EQ(c.U32(), 1u);
        EXPECT_TRUE(c.ok);
        EXPECT_EQ(c.at, reply.size());
    }
    ASSERT_TRUE(s.client.Send(Request(3)));
    flags.clear();
    PutU32(flags, 0x7F);
    reply = s.Ask(Request(11, flags));
    Cursor c{reply, 12};
    EXPECT_EQ(c.U32(), 1u);  // paused
    c.U32();                 // heap
    c.U64();                 // pools
    EXPECT_EQ(c.U64(), 0xFFFFFFFFFFFFFFFFull);  // no script runs between frames
    const uint32_t globals = c.U32();
    for (uint32_t i = 0; i < globals && c.ok; ++i) {
        c.U32();
        c.SkipValue();
    }
    c.String();  // captured console
    for (int i = 0; i < 6; ++i) c.U32();
    EXPECT_EQ(c.U32(), 1u);  // the room's one instance
    EXPECT_EQ(c.U32(), 100001u);
    EXPECT_EQ(c.U32(), 1u);
    EXPECT_EQ(c.U32(), 38u);  // render states, colour, alpha, 0
    for (int i = 0; i < 35; ++i) c.U32();
    EXPECT_EQ(c.U32(), 0xFFFFFFu);  // the default draw colour
    EXPECT_EQ(c.U32(), 255u);       // and alpha
    EXPECT_EQ(c.U32(), 0u);
    const uint32_t textures = c.U32();
    const uint32_t surfaces = c.U32();
    c.at += 4 * textures + 8 * surfaces;
    EXPECT_EQ(c.String(), "");  // no pending error
    EXPECT_TRUE(c.ok);
    EXPECT_EQ(c.at, reply.size());
}
